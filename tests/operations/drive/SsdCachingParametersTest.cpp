// The caching parameters of an SSD-cached data drive on the simulated
// controller: the pair is made with the engine's own caching operations,
// each change is read back from the cache drive's settings (0xC1) and the
// data drive's configuration (0x50), and refused values change nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/CacheCommands.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "operations/drive/SsdCachingParameters.h"
#include "schema/LogicalDrive.h"
#include "selk/CacheState.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// kPolicy is used both as an argument of the operation and as an attribute read from the drives in
// the tree, while kWrites and kReads are used only as arguments.
constexpr const char* kPolicy = "ATTR_NAME_CACHE_WRITE_POLICY";
constexpr const char* kWrites = "ATTR_NAME_MAX_LU_WRITE_COMMANDS";
constexpr const char* kReads = "ATTR_NAME_MAX_LU_READ_COMMANDS";
constexpr const char* kReadOnly = "ATTR_VALUE_CACHE_WRITE_POLICY_READONLY";
constexpr const char* kWriteThrough = "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH";
constexpr const char* kNoLoad = "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGHNOLOAD";
constexpr const char* kBackSafe = "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKSAFE";
constexpr const char* kBackUnsafe = "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKUNSAFE";

// The value name is built from the switch's own name: the first 10 characters, "ATTR_NAME_", are
// dropped, so ATTR_NAME_CAPABILITY_MASK_ZAVO with on set gives
// ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE. A name without that prefix would be cut in the wrong
// place. A failed ASSERT returns from this helper only, and the calling test goes on.
void Switch(const char* name, bool on) {
  const std::string value = std::string("ATTR_VALUE_") + (name + 10) + (on ? "_ENABLE" : "_DISABLE");
  ASSERT_TRUE(SetCapabilityMaskSwitch(name, value.c_str()));
}

// Data drive 0 (RAID 5 on drives 0-2) cached by drive 1 on the solid-state
// drives 3 and 4, write-through as every pair starts.
std::string CachedEstate(const std::string& serial) {
  json estate = Estate(
      serial,
      json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", 8355840}}}))}),
      5);
  // The media has to be set before the estate is loaded. Drives 3 and 4 are in no array, which
  // leaves them free for the caching array.
  for (unsigned n : {3u, 4u}) {
    estate["controllers"][0]["physicalDrives"][n]["media"] = "solidState";
  }
  LoadAndDiscover(estate);
  const std::string id = "AC:" + serial;
  const DevicePtr controller = Find(id);
  // Arguments is a list of pairs and not a map, so the same name can be given twice, once for each
  // solid-state drive.
  EXPECT_THAT(PerformWith(controller, Offered(controller, "OPERATION_WRITE_CREATE_CACHING_ARRAY"),
                          {{"ATTR_NAME_UNIQUE_ID", id + ",PD:3"}, {"ATTR_NAME_UNIQUE_ID", id + ",PD:4"}}),
              Succeeded());
  // The new array can be looked up as A:1 only once the tree has been read again; the caching
  // logical drive is then created on it and tied to LD:0.
  Reenumerate();
  const DevicePtr cacheArray = Find(id + ",A:1");
  EXPECT_THAT(PerformWith(cacheArray, Offered(cacheArray, "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE"),
                          {{"ATTR_NAME_PRIMARY_LUN_TO_CACHE", id + ",LD:0"},
                           {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                           {"ATTR_NAME_USEABLE_BLOCKS", "2097152"}}),
              Succeeded());
  Reenumerate();
  return id;
}

// A read that fails leaves its fields at -1, a value no expected row holds, so it shows up as a
// mismatch and not as a plausible setting.
struct Settings {
  int policy = -1;  // the cache drive's, and the data drive's configuration
  int configPolicy = -1;
  int writes = -1;
  int reads = -1;
};

// Both commands are sent through the data drive, which must already be in the tree. The first
// yields the pair's policy and its two limits, the second the policy in the drive's own
// configuration. They are independent, so one failing still leaves the other's fields filled.
Settings Read(const std::string& id) {
  Settings settings;
  const DevicePtr data = Find(id + ",LD:0");
  SenseControllerCacheConfigStatusBase pair(1, 0);
  if (pair.Perform(static_cast<BMICDevice&>(dynamic_cast<Schema::LogicalDrive&>(*data)))) {
    settings.policy = pair.GetData()[4];
    settings.writes = pair.GetData()[11];
    settings.reads = pair.GetData()[12];
  }
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(0, 0, 0);
  if (config.Perform(static_cast<BMICDevice&>(dynamic_cast<Schema::LogicalDrive&>(*data))))
    settings.configPolicy = config.GetData()[274];
  return settings;
}

// The rows run in order on one pair, and each starts from what the row before it left. Policies
// read back as numbers: 2 for write-through at the start, 5 for kNoLoad and 3 for kBackSafe. An
// omitted policy stays as it was, but an omitted limit goes back to 0: "nothing given" turns {5,
// 5, 64, 64} into {5, 5, 0, 0}. Inserting or moving a row therefore changes what the later ones
// must expect.
TEST(ManageSSDCaching, ArgumentsAtAndPastTheirLimits) {
  Switch("ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG", true);
  const std::string id = CachedEstate("SSDC-01");
  const DevicePtr data = Find(id + ",LD:0");
  ASSERT_NE(nullptr, data.Get());
  Settings start = Read(id);
  ASSERT_EQ(2, start.policy);
  EXPECT_EQ(2, start.configPolicy);
  const Common::shared_ptr<Core::DeviceOperation> caching =
      Offered(data, "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS");
  ASSERT_NE(nullptr, caching.Get());
  // Refused rows repeat the settings of the last accepted one, {3, 3, 1, 0}. The wrap rows guard
  // against a limit being cut to one byte before it is checked: 300 - 256 = 44 and 256 - 256 = 0
  // would both pass the limit of 64.
  const struct {
    const char* name;
    Arguments arguments;
    const char* status;
    const char* invalid;  // the argument named, "" for none
    Settings after;
  } cases[] = {
      {"policy only", {{kPolicy, kNoLoad}}, "ATTR_VALUE_STATUS_SUCCESS", "", {5, 5, 0, 0}},
      {"limits at the top",
       {{kWrites, "64"}, {kReads, "64"}},
       "ATTR_VALUE_STATUS_SUCCESS",
       "",
       {5, 5, 64, 64}},
      {"nothing given", {}, "ATTR_VALUE_STATUS_SUCCESS", "", {5, 5, 0, 0}},
      {"all three",
       {{kPolicy, kBackSafe}, {kWrites, "1"}, {kReads, "0"}},
       "ATTR_VALUE_STATUS_SUCCESS",
       "",
       {3, 3, 1, 0}},
      {"one past",
       {{kPolicy, kReadOnly}, {kWrites, "65"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       kWrites,
       {3, 3, 1, 0}},
      {"would wrap to 44", {{kReads, "300"}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", kReads, {3, 3, 1, 0}},
      {"would wrap to 0", {{kWrites, "256"}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", kWrites, {3, 3, 1, 0}},
      {"signed", {{kWrites, "-1"}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", kWrites, {3, 3, 1, 0}},
      {"not a number", {{kReads, "5a"}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", kReads, {3, 3, 1, 0}},
      {"empty", {{kReads, ""}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", kReads, {3, 3, 1, 0}},
      {"unknown policy",
       {{kPolicy, "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       kPolicy,
       {3, 3, 1, 0}},
      // The operation names the last of its own refusals; a choice its
      // description does not offer is refused before it reads any.
      {"the last invalid number is named",
       {{kWrites, "65"}, {kReads, "100"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       kReads,
       {3, 3, 1, 0}},
      {"an unoffered choice is named first",
       {{kReads, "100"}, {kPolicy, "x"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       kPolicy,
       {3, 3, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One operation object serves all rows, so this also checks that arguments of an earlier row
    // do not linger in a later one.
    const Core::OperationReturn done = PerformWith(data, caching, c.arguments);
    EXPECT_EQ(c.status, ResultText(done, "ATTR_NAME_STATUS")) << Describe(done);
    EXPECT_EQ(c.invalid, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
    // Refused rows are re-enumerated too, so that their settings are compared with a new read and
    // not with an answer cached before the operation ran.
    Reenumerate();
    const Settings now = Read(id);
    EXPECT_EQ(c.after.policy, now.policy);
    EXPECT_EQ(c.after.configPolicy, now.configPolicy);
    EXPECT_EQ(c.after.writes, now.writes);
    EXPECT_EQ(c.after.reads, now.reads);
  }
  // The switch is set without naming a device, so it is turned off again here to keep it from
  // reaching the tests that follow.
  Switch("ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG", false);
}

TEST(ManageSSDCaching, AvailabilityAndCapabilities) {
  Switch("ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG", true);
  const std::string id = CachedEstate("SSDC-02");
  const DevicePtr data = Find(id + ",LD:0");
  const DevicePtr cache = Find(id + ",LD:1");
  ASSERT_NE(nullptr, data.Get());
  ASSERT_NE(nullptr, cache.Get());
  // Constructed directly because Offered() returns null where a device does not offer the
  // operation, and this test also asks about such cases.
  Common::shared_ptr<Core::DeviceOperation> caching(new Operations::WriteManageSSDCaching());
  EXPECT_EQ("", UnavailableReason(data, caching));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_CACHING_VOLUME", UnavailableReason(cache, caching));

  // The vectors compare element by element, so the order of the choices is checked as well as
  // their presence.
  EXPECT_EQ(std::vector<std::string>({kBackSafe, kBackUnsafe, kReadOnly, kWriteThrough, kNoLoad}),
            DiscoveryTest::Offered(caching->GetCapabilities(data), kPolicy));
  // The default is read-only even though the pair is currently write-through: default and current
  // value are separate marks.
  EXPECT_EQ(std::vector<std::string>{kReadOnly},
            DiscoveryTest::Defaults(caching->GetCapabilities(data), kPolicy));
  EXPECT_EQ(std::vector<std::string>{"0"}, DiscoveryTest::Offered(caching->GetCapabilities(data), kWrites));
  EXPECT_EQ(std::vector<std::string>{"0"}, DiscoveryTest::Offered(caching->GetCapabilities(data), kReads));
  // Only the attribute in the tree is changed, not the simulated drive, so there must be no
  // re-enumeration before the check. RAID 0 removes kBackSafe alone. The saved level is put back
  // because the count of five policies below depends on it.
  const Common::string raid = data->GetValueString("ATTR_NAME_RAID");
  data->SetAttribute(Core::Attribute("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"));
  EXPECT_EQ(std::vector<std::string>({kBackUnsafe, kReadOnly, kWriteThrough, kNoLoad}),
            DiscoveryTest::Offered(caching->GetCapabilities(data), kPolicy));
  data->SetAttribute(Core::Attribute("ATTR_NAME_RAID", raid));

  // This switch withdraws the write limit but leaves all five policies on offer.
  Switch("ATTR_NAME_CAPABILITY_MASK_ZAVO", true);
  EXPECT_TRUE(DiscoveryTest::Offered(caching->GetCapabilities(data), kWrites).empty());
  EXPECT_EQ(5u, DiscoveryTest::Offered(caching->GetCapabilities(data), kPolicy).size());
  Switch("ATTR_NAME_CAPABILITY_MASK_ZAVO", false);

  // With the debug switch off the filter refuses the drive, yet GetCapabilities still answers, now
  // without the two write-back policies.
  Switch("ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG", false);
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED", UnavailableReason(data, caching));
  EXPECT_EQ(std::vector<std::string>({kReadOnly, kWriteThrough, kNoLoad}),
            DiscoveryTest::Offered(caching->GetCapabilities(data), kPolicy));
}

// Both drives of the pair read the pair's policy, and the form marks it
// current, so that a form sent unchanged keeps it; a drive of no pair reads
// none.
TEST(ManageSSDCaching, ThePolicyReadIsTheOneMarkedCurrent) {
  Switch("ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG", true);
  const std::string id = CachedEstate("SSDC-04");
  const DevicePtr data = Find(id + ",LD:0");
  ASSERT_NE(nullptr, data.Get());
  Common::shared_ptr<Core::DeviceOperation> caching(new Operations::WriteManageSSDCaching());
  // Write-through comes first because the pair starts with it, so that round checks the policy
  // without any write having been made.
  for (const char* policy : {kWriteThrough, kNoLoad, kBackUnsafe, kReadOnly}) {
    SCOPED_TRACE(policy);
    // This compares addresses, not text, which works because the list holds the very pointer
    // kWriteThrough.
    if (policy != kWriteThrough) {
      ASSERT_THAT(PerformWith(Find(id + ",LD:0"), caching, {{kPolicy, policy}}), Succeeded());
      Reenumerate();
    }
    for (const char* drive : {",LD:0", ",LD:1"}) {
      EXPECT_EQ(policy, DiscoveryTest::Text(Find(id + drive), kPolicy)) << drive;
    }
    // The data drive is looked up again so that the capabilities come from the tree as it is after
    // the latest change.
    EXPECT_EQ(std::vector<std::string>{policy},
              DiscoveryTest::Current(caching->GetCapabilities(Find(id + ",LD:0")), kPolicy));
  }
  // Dissolved, neither drive of the pair carries a policy any more.
  Common::shared_ptr<Core::DeviceOperation> remove =
      Offered(Find(id + ",LD:1"), "OPERATION_WRITE_DELETE_LOGICAL_DRIVE");
  ASSERT_NE(nullptr, remove.Get());
  ASSERT_THAT(PerformWith(Find(id + ",LD:1"), remove, {}), Succeeded());
  Reenumerate();
  // HasAttribute tells a policy that is gone from one that is merely empty.
  EXPECT_FALSE(Find(id + ",LD:0")->HasAttribute(kPolicy));
  Switch("ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG", false);
}

// The debug switch stays off here, so the operation is constructed directly; kNoLoad is among the
// choices that remain without the switch.
TEST(ManageSSDCaching, AFailedConfigurationReadReportsFailedAlone) {
  const std::string id = CachedEstate("SSDC-03");
  const DevicePtr data = Find(id + ",LD:0");
  ASSERT_NE(nullptr, data.Get());
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x04, 0x44);
  // The configuration read was answered from the call cache since the last
  // re-enumeration; it must reach the controller to fail there.
  void* handle = dynamic_cast<ConcreteBMICDevice&>(*Find(id)).GetHandle();
  SelkCache::ClearHandleCaches(handle, true);
  // The fault is armed for one command only, right before the operation, so that its configuration
  // read meets it and the reads after it succeed. An earlier command to the controller would use
  // it up.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
  Common::shared_ptr<Core::DeviceOperation> caching(new Operations::WriteManageSSDCaching());
  const Core::OperationReturn done = PerformWith(data, caching, {{kPolicy, kNoLoad}});
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILED", ResultText(done, "ATTR_NAME_STATUS"));
  // The fault carries sense data, but the result must report the failure without it.
  EXPECT_EQ("", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
  Reenumerate();
  // Still 2, the write-through policy of the start: after the failed read, kNoLoad, which would
  // read back as 5, was not written.
  EXPECT_EQ(2, Read(id).policy);
}

}  // namespace
