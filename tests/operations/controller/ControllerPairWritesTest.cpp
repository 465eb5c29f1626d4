// Disabling a redundant partner and flushing (and disabling) the cache on
// the simulated controllers: the partner's state is read back by its own
// redundancy parameters, the cache's by the controller read of the next
// re-enumeration.

#include <gtest/gtest.h>

#include <string>

#include "core/DeviceFinder.h"
#include "discovery/DeviceTree.h"
#include "operations/controller/ControllerPairWrites.h"
#include "tests/operations/controller/support/SettingsBench.h"
#include "tests/support/OperationResults.h"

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

// Used in both directions: as the status given to the simulated controllers, and as the mask for
// byte 2 of what they return for 0x82.
constexpr uint8_t kActive = 0x04;

// The path goes through the first local controller, and the port shows up in the device name: DO-1
// on port 0 is found as AC:DO-1_P0. The partner is linked by serial number, so a pair needs two
// calls that name each other.
json RemoteController(const std::string& serial, unsigned port, const std::string& partner) {
  return json{{"serialNumber", serial},
              {"firmware", "0150"},
              {"paths", json::array({{{"host", "controller:0"}, {"port", port}}})},
              {"redundancy", {{"currentMode", 0x08}, {"status", kActive}, {"linkedSerialNumber", partner}}}};
}

// A box with two active controllers, reached through a local controller.
json PairedBox() {
  // The box's paths refer to controller:0, so this controller has to stay first in the list.
  json local = DiscoveryTest::Controller("PENRITH", "LOCAL-DO", 3);
  return json{{"controllers", json::array({local})},
              {"storageSystems",
               json::array({{{"productId", "TALLIS SAS 6000 "},
                             {"chassisSerialNumber", "BOX-DO"},
                             {"controllers", json::array({RemoteController("DO-1", 0, "DO-2"),
                                                          RemoteController("DO-2", 1, "DO-1")})}}})}};
}

// Returns the first match below the tree root, which is enough while the estate holds one device
// of the type, as PairedBox does with its storage system.
DevicePtr FindType(const char* type) {
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// A null value removes the attribute, so a table row can ask for absence as well as for a value.
// Skipping nulls instead would leave the previous row's value in force.
void Declare(const DevicePtr& device, const char* name, const char* value) {
  if (value == nullptr) {
    device->RemoveAttribute(name);
  } else {
    device->SetAttribute(Core::Attribute(name, value));
  }
}

// The order of the performs matters: the first takes DO-2 out of the active state, and the second
// then relies on DO-2 being inactive to get its rejection.
TEST(DisableOtherController, TheActiveControllerTakesItsPartnerOutAndARejectionIsAFailure) {
  LoadAndDiscover(PairedBox());
  const DevicePtr first = Find("AC:DO-1_P0");
  const DevicePtr second = Find("AC:DO-2_P1");
  ASSERT_NE(nullptr, first.Get());
  ASSERT_NE(nullptr, second.Get());
  // The two attributes the filter asks for are set by hand on the first controller.
  Declare(first, "ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE");
  Declare(first, "ATTR_NAME_SUPPORTS_DISABLE_OTHER_CONTROLLER",
          "ATTR_VALUE_SUPPORTS_DISABLE_OTHER_CONTROLLER_TRUE");
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteDisableOtherController());
  EXPECT_EQ("", UnavailableReason(first, operation));
  // The partner has to start out active, or the check after the perform would pass without
  // anything having been disabled.
  ASSERT_EQ(kActive, Sense(second, 0x82).at(2) & kActive);
  // Cleared after the sense above, so the count of 0x89 requests belongs to the perform alone.
  ClearCallLog();
  const Core::OperationReturn done = PerformWith(first, operation);
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  EXPECT_EQ(1u, Requests(0x89));
  // Both sides are read: the partner's active bit is gone, and the controller that sent the
  // command keeps its own.
  EXPECT_EQ(0, Sense(second, 0x82).at(2) & kActive);
  EXPECT_EQ(kActive, Sense(first, 0x82).at(2) & kActive);

  // The partner, no longer active, is refused by the controller: reported
  // as the failure it is.
  const Core::OperationReturn refused = PerformWith(second, operation);
  EXPECT_THAT(refused, Failed());
  // Sense key 5 is ILLEGAL REQUEST in SCSI. Finding it in the result shows that the controller
  // itself rejected the command and that its sense data reached the caller.
  EXPECT_EQ("5", ResultText(refused, "ATTR_NAME_SCSI_SENSE_KEY")) << Describe(refused);
  // So is a controller in the server, which has no partner.
  const DevicePtr local = Find("AC:LOCAL-DO");
  ASSERT_NE(nullptr, local.Get());
  Common::shared_ptr<Core::DeviceOperation> direct(new Operations::WriteDisableOtherController());
  EXPECT_THAT(PerformWith(local, direct), Failed());
}

// The rows follow the filter from outside in. A local controller is not applicable even when
// active, then come the missing redundant state and the wrong one. After that either a declared
// support is enough by itself, or controller name, storage system name and firmware decide
// together.
TEST(DisableOtherController, FilterOverLocationStateAndFirmware) {
  LoadAndDiscover(PairedBox());
  const DevicePtr controller = Find("AC:DO-1_P0");
  const DevicePtr system = FindType("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_NE(nullptr, controller.Get());
  ASSERT_NE(nullptr, system.Get());
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteDisableOtherController());
  // Shared by the rows that pass the location and state checks but have neither declared support
  // nor an accepted combination of names and firmware.
  const char* kNotSupported = "ATTR_VALUE_UNAVAILABLE_REASON_DISABLE_OTHER_NOT_SUPPORTED";
  const struct {
    // In these columns a null means that the attribute is absent from the device.
    const char* location;
    const char* state;
    const char* declared;
    const char* name;
    // The accepted rows sit close to a limit that depends on the names: 4.42 passes and 4.40 does
    // not for BRAMBLE_EL with KESTREL, 4.86 passes and 4.85 does not for TALLIS_SAS with OMBREL.
    const char* firmware;
    const char* systemName;
    // An empty reason means that the operation is available.
    const char* reason;
  } cases[] = {
      {"ATTR_VALUE_LOCATION_LOCAL", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE", nullptr, nullptr, nullptr, nullptr,
       "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"},
      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_CONTROLLER_NOT_REDUNDANT"},
      {"ATTR_VALUE_LOCATION_REMOTE", "ATTR_VALUE_REDUNDANT_STATE_STANDBY", nullptr, nullptr, nullptr, nullptr,
       "ATTR_VALUE_UNAVAILABLE_REASON_NOT_ACTIVE_OR_PRIMARY_ARRAY_CONTROLLER"},
      {nullptr, "ATTR_VALUE_REDUNDANT_STATE_PRIMARY", "ATTR_VALUE_SUPPORTS_DISABLE_OTHER_CONTROLLER_TRUE",
       nullptr, nullptr, nullptr, ""},
      {nullptr, "ATTR_VALUE_REDUNDANT_STATE_ACTIVE", nullptr, "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL", "4.42",
       "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL", ""},
      {nullptr, "ATTR_VALUE_REDUNDANT_STATE_ACTIVE", nullptr, "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL", "4.40",
       "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL", kNotSupported},
      {nullptr, "ATTR_VALUE_REDUNDANT_STATE_ACTIVE", nullptr, "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS", "4.86",
       "ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL", ""},
      {nullptr, "ATTR_VALUE_REDUNDANT_STATE_ACTIVE", nullptr, "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS", "4.85",
       "ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL", kNotSupported},
      {nullptr, "ATTR_VALUE_REDUNDANT_STATE_ACTIVE", nullptr, "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL",
       "v5.00", "ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL", kNotSupported},
      {nullptr, "ATTR_VALUE_REDUNDANT_STATE_ACTIVE", nullptr, "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL", "5.00",
       nullptr, kNotSupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // All six attributes are set or removed for each row, so no row depends on the one before it.
    Declare(controller, "ATTR_NAME_LOCATION", c.location);
    Declare(controller, "ATTR_NAME_REDUNDANT_STATE", c.state);
    Declare(controller, "ATTR_NAME_SUPPORTS_DISABLE_OTHER_CONTROLLER", c.declared);
    Declare(controller, "ATTR_NAME_CONTROLLER_NAME", c.name);
    Declare(controller, "ATTR_NAME_FIRMWARE_VERSION", c.firmware);
    // This name goes on the storage system and not on the controller, yet it changes the
    // controller's answer: the filter looks beyond the device it is asked about.
    Declare(system, "ATTR_NAME_STORAGE_SYSTEM_NAME", c.systemName);
    EXPECT_EQ(c.reason, UnavailableReason(controller, operation));
  }
}

// Checks the capabilities first, then performs both flags and follows each from the bytes sent to
// the cache status published afterwards.
TEST(FlushDisableCache, ADisableTurnsTheCacheOffAndAFlushLeavesItOn) {
  LoadAndDiscover(EstateWithArrays("FLUSH-01", OneArray({0})));
  const DevicePtr controller = Find("AC:FLUSH-01");
  ASSERT_NE(nullptr, controller.Get());
  // Catalogued, enabled on no class.
  EXPECT_EQ(nullptr, Offered(controller, "OPERATION_WRITE_FLUSH_DISABLE_CACHE").Get());
  // Built directly, since the controller does not offer the operation.
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteFlushDisableCache());
  EXPECT_EQ("", UnavailableReason(controller, operation));
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_CACHE_FLAG_DISABLE", "ATTR_VALUE_CACHE_FLAG_FLUSH"}),
            DiscoveryTest::Offered(operation->GetCapabilities(controller), "ATTR_NAME_CACHE_FLAG"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_CACHE_FLAG_FLUSH"},
            DiscoveryTest::Defaults(operation->GetCapabilities(controller), "ATTR_NAME_CACHE_FLAG"));
  // Flush is the default, but neither flag is marked current: they are actions to request, not a
  // state the controller is in.
  EXPECT_TRUE(DiscoveryTest::Current(operation->GetCapabilities(controller), "ATTR_NAME_CACHE_FLAG").empty());
  // The cache has to start out on, or the flush row could not show that it leaves it on.
  ASSERT_EQ("ATTR_VALUE_CACHE_STATUS_OK",
            std::string(controller->GetValueString("ATTR_NAME_CACHE_STATUS").CStr()));

  // Flush comes first on purpose: after a disable the status would no longer be OK, and the flush
  // row would fail.
  const struct {
    const char* flag;
    // Expected value of byte 0 in the block sent with 0xC2: 0 for a flush, 1 for a disable.
    uint8_t first;
    const char* status;
  } cases[] = {
      {"ATTR_VALUE_CACHE_FLAG_FLUSH", 0, "ATTR_VALUE_CACHE_STATUS_OK"},
      {"ATTR_VALUE_CACHE_FLAG_DISABLE", 1, "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    ClearCallLog();
    const Core::OperationReturn done = PerformWith(controller, operation, {{"ATTR_NAME_CACHE_FLAG", c.flag}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    // The whole 512-byte block is compared, so a stray value in any of the other 511 bytes fails
    // the test too.
    std::vector<uint8_t> expected(512, 0);
    expected[0] = c.first;
    EXPECT_EQ(expected, LastWrite(0xC2));
    // The status attribute comes from discovery, so it is read after a new enumeration.
    Reenumerate();
    EXPECT_EQ(c.status, std::string(controller->GetValueString("ATTR_NAME_CACHE_STATUS").CStr()));
  }
  // The cache configuration names the flush/disable command as the cause.
  EXPECT_EQ(2, Sense(controller, 0xC1).at(36));

  // A flag outside the two is refused, naming it, and nothing is sent.
  ClearCallLog();
  const Core::OperationReturn refused =
      PerformWith(controller, operation, {{"ATTR_NAME_CACHE_FLAG", "ATTR_VALUE_CACHE_FLAG_EMPTY"}});
  EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_CACHE_FLAG", ResultText(refused, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ(0u, Requests(0xC2));

  ClearCallLog();
  // The same operation object has just been performed with a flag. The missing-argument status
  // shows that an earlier perform's argument does not serve a later one.
  const Core::OperationReturn missing = PerformWith(controller, operation);
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_MISSING", ResultText(missing, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_NAME_CACHE_FLAG", ResultText(missing, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ(0u, Requests(0xC2));
}

// Uses two estates: one without a cache board, and one with the default cache where only the
// redundant state varies.
TEST(FlushDisableCache, FilterOverCacheBoardAndRedundantState) {
  LoadAndDiscover(EstateWithArrays("FLUSH-02", OneArray({0}), {{"cacheBoardPresent", false}}));
  const DevicePtr bare = Find("AC:FLUSH-02");
  ASSERT_NE(nullptr, bare.Get());
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteFlushDisableCache());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_BOARD_NOT_PRESENT", UnavailableReason(bare, operation));
  // Performed anyway, the controller refuses: reported.
  EXPECT_THAT(PerformWith(bare, operation, {{"ATTR_NAME_CACHE_FLAG", "ATTR_VALUE_CACHE_FLAG_FLUSH"}}),
              Failed());

  // A new load, because the board is part of the estate and the states below need a controller
  // that has one.
  LoadAndDiscover(EstateWithArrays("FLUSH-03", OneArray({0})));
  const DevicePtr controller = Find("AC:FLUSH-03");
  ASSERT_NE(nullptr, controller.Get());
  const struct {
    const char* state;
    const char* reason;
  } cases[] = {
      {"ATTR_VALUE_REDUNDANT_STATE_STANDBY",
       "ATTR_VALUE_UNAVAILABLE_REASON_NOT_ACTIVE_OR_PRIMARY_ARRAY_CONTROLLER"},
      {"ATTR_VALUE_REDUNDANT_STATE_SECONDARY",
       "ATTR_VALUE_UNAVAILABLE_REASON_NOT_ACTIVE_OR_PRIMARY_ARRAY_CONTROLLER"},
      {"ATTR_VALUE_REDUNDANT_STATE_ACTIVE", ""},
      {"ATTR_VALUE_REDUNDANT_STATE_PRIMARY", ""},
      {nullptr, ""},
  };
  // Standby and secondary are refused, active and primary pass. The last row removes the state,
  // and a controller without one may flush its cache too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Declare(controller, "ATTR_NAME_REDUNDANT_STATE", c.state);
    EXPECT_EQ(c.reason, UnavailableReason(controller, operation));
  }
}

}  // namespace
