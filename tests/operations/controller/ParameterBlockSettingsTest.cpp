// Settings kept in the controller parameter block, changed on the simulated
// controller: each write is read back by the controller information read of
// the next re-enumeration (Sense Controller Parameters), and the block sent
// is compared with the block the controller held before.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "operations/controller/ArrayAccelerator.h"
#include "operations/controller/ControllerPairWrites.h"
#include "operations/controller/DriveWriteCache.h"
#include "operations/controller/HbaMode.h"
#include "operations/controller/SpareMode.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/operations/controller/support/SettingsBench.h"
#include "tests/support/OperationResults.h"
#include "tests/support/TempDir.h"

using namespace SettingsTest;
using DriveTest::Describe;
using DriveTest::Find;
using DriveTest::LoadAndDiscover;
using DriveTest::Offered;
using DriveTest::PerformWith;
using DriveTest::Reenumerate;
using DriveTest::ResultText;
using DriveTest::UnavailableReason;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// Positions in the 512-byte parameter block. The HBA mode tests expect a change at byte 123 alone,
// and the drive write cache tests at byte 125 alone.
constexpr size_t kNVRAMFlags = 123;
constexpr size_t kDriveConfigurationFlags = 125;

std::string Text(const DevicePtr& device, const char* name) { return device->GetValueString(name).CStr(); }

// The block sent equals the one read before but for the byte at `changed`,
// which holds `expected`.
void ExpectOnlyByteChanged(const std::vector<uint8_t>& before, const std::vector<uint8_t>& sent,
                           size_t changed, uint8_t expected) {
  // The sizes are checked first because the loop indexes both blocks up to 511. A failed ASSERT
  // here leaves this helper but not the test that called it.
  ASSERT_EQ(512u, before.size());
  ASSERT_EQ(512u, sent.size());
  EXPECT_EQ(expected, sent[changed]);
  // The rest of the block has to go back exactly as it was read, since the write sends the whole
  // block and a byte that is not carried over would reset some other setting.
  for (size_t i = 0; i < 512; ++i) {
    if (i != changed) EXPECT_EQ(before[i], sent[i]) << "byte " << i;
  }
}

TEST(DriveWriteCache, EachValueReadsBackAndOnlyTheCacheBitChanges) {
  // The estate turns on predictive spare rebuild, which shares a byte with the drive write cache.
  // Without it the byte would hold nothing else and an overwrite of its neighbours would go
  // unnoticed.
  LoadAndDiscover(EstateWithArrays("DWC-01", OneArray({0}), {{"predictiveSpareRebuild", true}}));
  const DevicePtr controller = Find("AC:DWC-01");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ("ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED", Text(controller, "ATTR_NAME_DRIVE_WRITE_CACHE"));
  const struct {
    const char* value;
    // The cache is bit 0, so with bit 7 kept the byte is 0x80 when disabled and 0x81 when enabled.
    // Writing the byte whole would give 0x00 and 0x01 instead. The controller starts enabled, so
    // each row is a real change.
    uint8_t written;  // predictive spare rebuild (bit 7) stays
    const char* shown;
  } cases[] = {
      {"ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED", 0x80, "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED"},
      {"ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED", 0x81, "ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Common::shared_ptr<Core::DeviceOperation> operation =
        Offered(controller, "OPERATION_WRITE_SET_DRIVE_WRITE_CACHE");
    ASSERT_NE(nullptr, operation.Get());
    EXPECT_EQ("", UnavailableReason(controller, operation));
    // Read before the log is cleared, so this read is not in the log when the operation's own
    // commands are examined.
    const std::vector<uint8_t> before = Sense(controller, 0x64);
    ClearCallLog();
    const Core::OperationReturn done =
        PerformWith(controller, operation, {{"ATTR_NAME_DRIVE_WRITE_CACHE", c.value}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    ExpectOnlyByteChanged(before, LastWrite(0x63), kDriveConfigurationFlags, c.written);
    // The device object's attributes are filled by the controller read, so they are checked after
    // a new enumeration and not straight after the write.
    Reenumerate();
    EXPECT_EQ(c.shown, Text(controller, "ATTR_NAME_DRIVE_WRITE_CACHE"));
    EXPECT_TRUE(controller->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                                     "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED"));
  }
  // A value outside the two is refused, naming the argument, before the
  // block is read or written.
  ClearCallLog();
  const Core::OperationReturn refused =
      PerformWith(controller, Offered(controller, "OPERATION_WRITE_SET_DRIVE_WRITE_CACHE"),
                  {{"ATTR_NAME_DRIVE_WRITE_CACHE", "ATTR_VALUE_DRIVE_WRITE_CACHE_ON"}});
  EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_DRIVE_WRITE_CACHE", ResultText(refused, "ATTR_NAME_ARGUMENT_NAME"));
  // The misspelled value must not fall back to either state: no write goes out, and the cache
  // stays enabled as the last row left it.
  EXPECT_EQ(0u, Requests(0x63));
  EXPECT_EQ("ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED", Text(controller, "ATTR_NAME_DRIVE_WRITE_CACHE"));
}

TEST(DriveWriteCache, CapabilitiesMarkTheCurrentStateAndDisabledAsDefault) {
  LoadAndDiscover(EstateWithArrays("DWC-02", OneArray({0}), {{"driveWriteCache", false}}));
  const DevicePtr controller = Find("AC:DWC-02");
  ASSERT_NE(nullptr, controller.Get());
  // GetCapabilities is called directly and nothing is performed, so the marks depend on the
  // attributes of the device object, which the test edits between calls.
  Operations::WriteSetDriveWriteCache operation;
  const char* argument = "ATTR_NAME_DRIVE_WRITE_CACHE";
  const std::vector<std::string> both = {"ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED",
                                         "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED"};
  EXPECT_EQ(both, DiscoveryTest::Offered(operation.GetCapabilities(controller), argument));
  EXPECT_EQ(std::vector<std::string>{both[1]},
            DiscoveryTest::Current(operation.GetCapabilities(controller), argument));
  controller->SetAttribute(Core::Attribute(argument, "ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED"));
  EXPECT_EQ(std::vector<std::string>{both[0]},
            DiscoveryTest::Current(operation.GetCapabilities(controller), argument));
  // The current value is now enabled while the default stays disabled, which shows that the two
  // marks are set independently.
  EXPECT_EQ(std::vector<std::string>{both[1]},
            DiscoveryTest::Defaults(operation.GetCapabilities(controller), argument));
  // With the attribute gone the description falls back to disabled as the current value.
  controller->RemoveAttribute(argument);
  EXPECT_EQ(std::vector<std::string>{both[1]},
            DiscoveryTest::Current(operation.GetCapabilities(controller), argument));
}

TEST(DriveWriteCache, RefusedWhereNotOfferedAndNothingWrittenWithoutAnArgumentOrAfterAFailedRead) {
  // Not configured, though the setting is reported.
  LoadAndDiscover(EstateWithArrays("DWC-03", json::array()));
  DevicePtr controller = Find("AC:DWC-03");
  ASSERT_NE(nullptr, controller.Get());
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetDriveWriteCache());
  // The setting is reported here, so the refusal comes from the controller having no arrays. The
  // next controller has the opposite combination, an array but no reported setting, and gives a
  // different reason.
  EXPECT_TRUE(controller->HasAttribute("ATTR_NAME_DRIVE_WRITE_CACHE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED",
            UnavailableReason(controller, operation));

  // The firmware keeps the setting to itself: not reported, not offered.
  LoadAndDiscover(EstateWithArrays("DWC-04", OneArray({0}), {{"driveWriteCacheFixed", true}}));
  controller = Find("AC:DWC-04");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_FALSE(controller->HasAttribute("ATTR_NAME_DRIVE_WRITE_CACHE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, operation));

  LoadAndDiscover(EstateWithArrays("DWC-05", OneArray({0})));
  controller = Find("AC:DWC-05");
  ASSERT_NE(nullptr, controller.Get());
  ClearCallLog();
  const Core::OperationReturn missing = PerformWith(controller, operation);
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_MISSING", ResultText(missing, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_NAME_DRIVE_WRITE_CACHE", ResultText(missing, "ATTR_NAME_ARGUMENT_NAME"));
  // The two counts are added so that one check covers both the read and the write: a missing
  // argument is found before any command for the block is sent.
  EXPECT_EQ(0u, Requests(0x64) + Requests(0x63));

  // A reply kept from an earlier read could satisfy the operation without a command, and the fault
  // armed next would then never be met.
  ForgetCachedReplies(controller);
  SelkSim::Control::FailControlOpcode(LibraryHandleOf(controller), 0x64, 0x80000001u);
  operation = Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteSetDriveWriteCache());
  const Core::OperationReturn failed = PerformWith(
      controller, operation, {{"ATTR_NAME_DRIVE_WRITE_CACHE", "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED"}});
  // The fault has to be cleared before Reenumerate, which reads the same parameter block to fill
  // in the attributes checked below.
  SelkSim::Control::ClearCallFaults();
  EXPECT_THAT(failed, Failed());
  EXPECT_TRUE(failed.HasAttribute("ATTR_NAME_LOW_LEVEL_STATUS")) << Describe(failed);
  // The block is written back from what was read, so without a good read there is nothing valid to
  // send. The log has not been cleared since the missing-argument request, so the zero covers that
  // one too.
  EXPECT_EQ(0u, Requests(0x63));
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED", Text(controller, "ATTR_NAME_DRIVE_WRITE_CACHE"));
}

TEST(HbaMode, SwitchesBothBitsAndTheControllerReadShowsIt) {
  LoadAndDiscover(EstateWithArrays("HBA-01", OneArray({0})));
  const DevicePtr controller = Find("AC:HBA-01");
  ASSERT_NE(nullptr, controller.Get());
  // Catalogued, enabled on no class: never offered.
  EXPECT_EQ(nullptr, Offered(controller, "OPERATION_WRITE_SET_HBA_MODE").Get());
  // Offered does not return this operation, so the test builds it itself. It still reports no
  // reason against running.
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetHBAMode());
  EXPECT_EQ("", UnavailableReason(controller, operation));
  const struct {
    const char* value;
    // Enabling sets bits 2 and 3 together, 0x04 + 0x08 = 0x0C, and disabling clears both. The last
    // row enables again to show that the bits can be set after having been cleared.
    uint8_t written;
    const char* shown;
  } cases[] = {
      {"ATTR_VALUE_HBA_MODE_ENABLE", 0x0C, "ATTR_VALUE_HBA_MODE_ENABLED_TRUE"},
      {"ATTR_VALUE_HBA_MODE_DISABLE", 0x00, "ATTR_VALUE_HBA_MODE_ENABLED_FALSE"},
      {"ATTR_VALUE_HBA_MODE_ENABLE", 0x0C, "ATTR_VALUE_HBA_MODE_ENABLED_TRUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::vector<uint8_t> before = Sense(controller, 0x64);
    ClearCallLog();
    operation = Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteSetHBAMode());
    const Core::OperationReturn done = PerformWith(controller, operation, {{"ATTR_NAME_HBA_MODE", c.value}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    ExpectOnlyByteChanged(before, LastWrite(0x63), kNVRAMFlags, c.written);
    Reenumerate();
    EXPECT_EQ(c.shown, Text(controller, "ATTR_NAME_HBA_MODE_ENABLED"));
    const bool enabled = c.written != 0;
    // After the new enumeration the description has to follow the controller: the current mark
    // moves with each write, while the default checked next stays on disable.
    EXPECT_EQ(
        std::vector<std::string>{enabled ? "ATTR_VALUE_HBA_MODE_ENABLE" : "ATTR_VALUE_HBA_MODE_DISABLE"},
        DiscoveryTest::Current(operation->GetCapabilities(controller), "ATTR_NAME_HBA_MODE"));
    EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_HBA_MODE_DISABLE"},
              DiscoveryTest::Defaults(operation->GetCapabilities(controller), "ATTR_NAME_HBA_MODE"));
  }
  // A value outside the two is refused before anything is sent.
  ClearCallLog();
  operation = Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteSetHBAMode());
  const Core::OperationReturn refused =
      PerformWith(controller, operation, {{"ATTR_NAME_HBA_MODE", "ATTR_VALUE_HBA_MODE_OFF"}});
  EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_HBA_MODE", ResultText(refused, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ(0u, Requests(0x64));
  EXPECT_EQ(0u, Requests(0x63));
  // Without the argument the block is read and nothing is written.
  ForgetCachedReplies(controller);
  ClearCallLog();
  operation = Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteSetHBAMode());
  EXPECT_THAT(PerformWith(controller, operation), Succeeded());
  // Unlike the drive write cache, which refuses a missing argument before reading, this operation
  // succeeds after one read and no write. The cached replies were dropped first, since otherwise
  // the read might not appear in the log.
  EXPECT_EQ(1u, Requests(0x64));
  EXPECT_EQ(0u, Requests(0x63));
}

TEST(HbaMode, AControllerWithoutSupportIsRefusedAndOffersNoArgument) {
  LoadAndDiscover(EstateWithArrays("HBA-02", OneArray({0}), json::object(), "JARROW"));
  const DevicePtr controller = Find("AC:HBA-02");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ("ATTR_VALUE_HBA_MODE_SUPPORTED_FALSE", Text(controller, "ATTR_NAME_HBA_MODE_SUPPORTED"));
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetHBAMode());
  // A controller without the mode is turned away in two places: the reason says it is not
  // supported, and the description below has no values to choose from.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED", UnavailableReason(controller, operation));
  EXPECT_TRUE(DiscoveryTest::Offered(operation->GetCapabilities(controller), "ATTR_NAME_HBA_MODE").empty());
}

// Each setting is kept in the simulated controller's state: the library
// restarted from its state file holds them all.
TEST(ControllerSettings, SurviveARestartFromTheStateFile) {
  LoadAndDiscover(EstateWithArrays("KEEP-01", OneArray({0, 1}), {{"noBatteryWriteCacheSupported", true}}));
  // The directory has to outlive the restart, because the simulator reads its state back from the
  // file inside it.
  ZavoTest::TempDir dir;
  SelkSim::Control::SetStateFile(dir.Path() + "/state.json");
  const DevicePtr controller = Find("AC:KEEP-01");
  ASSERT_NE(nullptr, controller.Get());
  const struct {
    // The table holds plain pointers, and the loop hands each one to a shared pointer that deletes
    // it. A row must therefore be used exactly once.
    Core::DeviceOperation* operation;
    const char* argument;
    const char* value;
  } writes[] = {
      {new Operations::WriteSetHBAMode(), "ATTR_NAME_HBA_MODE", "ATTR_VALUE_HBA_MODE_ENABLE"},
      {new Operations::WriteSetDriveWriteCache(), "ATTR_NAME_DRIVE_WRITE_CACHE",
       "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED"},
      {new Operations::WriteSetSpareMode(), "ATTR_NAME_SPARE_MODE",
       "ATTR_VALUE_SPARE_MODE_PREDICTIVE_SPARE_REBUILD"},
      {new Operations::WriteManageArrayAccelerator(), "ATTR_NAME_NO_BATTERY_WRITE_CACHE",
       "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED"},
      {new Operations::WriteManageArrayAccelerator(), "ATTR_NAME_UNIQUE_ID", "AC:KEEP-01,LD:1"},
      {new Operations::WriteFlushDisableCache(), "ATTR_NAME_CACHE_FLAG", "ATTR_VALUE_CACHE_FLAG_DISABLE"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.value);
    const Common::shared_ptr<Core::DeviceOperation> operation(w.operation);
    const Core::OperationReturn done = PerformWith(controller, operation, {{w.argument, w.value}});
    // An EXPECT keeps the loop going after a failed write, so the remaining operations still get
    // an owner and are released.
    EXPECT_THAT(done, Succeeded()) << Describe(done);
  }
  std::string error;
  // The outcome, the message and the model are collected first and checked after the state file is
  // switched off. An ASSERT ahead of that would end the test with the file still set for the tests
  // that follow.
  const bool restarted = SelkSim::Control::Restart(&error);
  const std::string message = SelkSim::Control::StartupMessage();
  const json after = json::parse(SelkSim::Control::ModelJson());
  SelkSim::Control::SetStateFile("");
  ASSERT_TRUE(restarted) << error;
  EXPECT_EQ("", message);
  const json& kept = after["controllers"][0];
  // The settings come back from different parts of the model: the first four from the state
  // object, the write cache without battery from the configuration flags, and the accelerator
  // change from the list of drives with caching off.
  EXPECT_EQ(true, kept["state"]["hbaMode"]);
  EXPECT_EQ(false, kept["state"]["driveWriteCache"]);
  EXPECT_EQ(true, kept["state"]["predictiveSpareRebuild"]);
  EXPECT_EQ(1, kept["state"]["cacheDisabled"]);
  EXPECT_EQ(0x02, kept["cacheConfigurationFlags"]);
  const std::vector<unsigned> off = kept["cacheOff"].get<std::vector<unsigned>>();
  // After the write that named AC:KEEP-01,LD:1 the list must hold 0 and must not hold 1. Checking
  // both rules out a result where caching was switched off for the two alike.
  EXPECT_NE(off.end(), std::find(off.begin(), off.end(), 0u));
  EXPECT_EQ(off.end(), std::find(off.begin(), off.end(), 1u));
}

}  // namespace
