// Switching the spare mode on the simulated controller: the mode is read
// back by the controller information read of the next re-enumeration, the
// RAID 0 logical drives' spare assignments by reading their configuration,
// and the mode decided on the block read now, whatever the tree last said.

#include <gtest/gtest.h>

#include <string>

#include "operations/controller/SpareMode.h"
#include "schema/Array.h"
#include "selksim/Control.h"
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
using ZavoTest::Succeeded;

namespace {

constexpr size_t kSpareModeDriveFlags = 125;
constexpr char kPredictive[] = "ATTR_VALUE_SPARE_MODE_PREDICTIVE_SPARE_REBUILD";
constexpr char kLegacy[] = "ATTR_VALUE_SPARE_MODE_LEGACY";

// A RAID 0 and a RAID 5 logical drive on drives 0-2 with drive 6 as spare.
json SparedArray() {
  return json::array(
      {DiscoveryTest::ArrayOf({0, 1, 2},
                              json::array({{{"number", 0}, {"raid", "0"}, {"blocks", 2000000}},
                                           {{"number", 1}, {"raid", "5"}, {"blocks", 2000000}}}),
                              {6})});
}

// The spare bits of a logical drive's configuration as the controller holds
// it: the 32-drive member and the 128-drive member.
bool HasSpares(const DevicePtr& controller, uint16_t logicalDrive) {
  const std::vector<uint8_t> config = Sense(controller, 0x50, logicalDrive);
  EXPECT_EQ(512u, config.size());
  bool any = false;
  for (size_t i = 52; i < 56 && i < config.size(); ++i) any = any || config[i] != 0;
  for (size_t i = 114; i < 130 && i < config.size(); ++i) any = any || config[i] != 0;
  return any;
}

bool ShowsPredictive(const DevicePtr& controller) {
  return controller->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                              "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
}

Core::OperationReturn SetMode(const DevicePtr& controller, const std::string& mode) {
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetSpareMode());
  return PerformWith(controller, operation, {{"ATTR_NAME_SPARE_MODE", mode}});
}

TEST(SpareMode, SwitchesBothWaysAndEmptiesOnlyTheRaid0SpareAssignments) {
  LoadAndDiscover(EstateWithArrays("SPM-01", SparedArray()));
  const DevicePtr controller = Find("AC:SPM-01");
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::DeviceOperation> offered =
      Offered(controller, "OPERATION_WRITE_SET_SPARE_MODE");
  ASSERT_NE(nullptr, offered.Get());
  EXPECT_EQ("", UnavailableReason(controller, offered));
  EXPECT_EQ(std::vector<std::string>{kLegacy},
            DiscoveryTest::Current(offered->GetCapabilities(controller), "ATTR_NAME_SPARE_MODE"));
  ASSERT_TRUE(HasSpares(controller, 0));
  ASSERT_TRUE(HasSpares(controller, 1));

  const struct {
    const char* mode;
    uint8_t written;  // the drive write cache bit stays
    bool predictive;
  } cases[] = {{kPredictive, 0x81, true}, {kLegacy, 0x01, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::vector<uint8_t> before = Sense(controller, 0x64);
    ClearCallLog();
    const Core::OperationReturn done = SetMode(controller, c.mode);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    const std::vector<uint8_t> sent = LastWrite(0x63);
    ASSERT_EQ(512u, sent.size());
    for (size_t i = 0; i < 512; ++i) {
      EXPECT_EQ(i == kSpareModeDriveFlags ? c.written : before[i], sent[i]) << "byte " << i;
    }
    // Only the RAID 0 drive's configuration is rewritten.
    EXPECT_EQ(1u, Requests(0x51));
    Reenumerate();
    EXPECT_EQ(c.predictive, ShowsPredictive(controller));
    EXPECT_EQ(std::vector<std::string>{c.mode},
              DiscoveryTest::Current(offered->GetCapabilities(controller), "ATTR_NAME_SPARE_MODE"));
    EXPECT_FALSE(HasSpares(controller, 0));
    EXPECT_TRUE(HasSpares(controller, 1));
  }
  // The mode already in force: nothing is written.
  ClearCallLog();
  EXPECT_THAT(SetMode(controller, kLegacy), Succeeded());
  EXPECT_EQ(0u, Requests(0x63) + Requests(0x51));
}

TEST(SpareMode, DecidesOnTheBlockReadNotOnTheTreesLastWord) {
  LoadAndDiscover(EstateWithArrays("SPM-02", SparedArray()));
  const DevicePtr controller = Find("AC:SPM-02");
  ASSERT_NE(nullptr, controller.Get());
  // The tree says predictive, the controller legacy: asking for predictive
  // switches it on.
  controller->SetPrivateAttribute(
      Core::PrivateAttribute("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                             Common::Any(Common::string("ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED"))));
  EXPECT_THAT(SetMode(controller, kPredictive), Succeeded());
  ASSERT_EQ(512u, Sense(controller, 0x64).size());
  EXPECT_EQ(0x80, Sense(controller, 0x64)[kSpareModeDriveFlags] & 0x80);
  // The tree says legacy, the controller predictive: asking for predictive
  // leaves it on and writes nothing.
  controller->SetPrivateAttribute(
      Core::PrivateAttribute("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                             Common::Any(Common::string("ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED"))));
  ClearCallLog();
  EXPECT_THAT(SetMode(controller, kPredictive), Succeeded());
  EXPECT_EQ(0u, Requests(0x63));
  Reenumerate();
  EXPECT_TRUE(ShowsPredictive(controller));
}

// Two RAID 0 logical drives with a spare, so that a switch writes two
// configurations before the parameter block.
json TwoRaid0Drives() {
  return json::array(
      {DiscoveryTest::ArrayOf({0, 1, 2},
                              json::array({{{"number", 0}, {"raid", "0"}, {"blocks", 2000000}},
                                           {{"number", 1}, {"raid", "0"}, {"blocks", 2000000}}}),
                              {6})});
}

// A step the controller refuses half way leaves every logical drive with its
// spares and the mode as it was, and the failure is reported.
TEST(SpareMode, ARefusedStepPutsBackTheSparesAlreadyEmptied) {
  const struct {
    const char* what;
    const char* serial;
    int16_t opcode;
    uint32_t passFirst;
  } cases[] = {
      {"the second configuration write", "SPM-05", 0x51, 1},
      {"the parameter block write", "SPM-06", 0x63, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadAndDiscover(EstateWithArrays(c.serial, TwoRaid0Drives()));
    const DevicePtr controller = Find(std::string("AC:") + c.serial);
    ASSERT_NE(nullptr, controller.Get());
    ASSERT_TRUE(HasSpares(controller, 0));
    ASSERT_TRUE(HasSpares(controller, 1));
    const uint8_t flags = Sense(controller, 0x64).at(kSpareModeDriveFlags);
    SelkSim::Control::Fault fault;
    fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
    fault.bmicOpcode = c.opcode;
    fault.passFirst = c.passFirst;
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(LibraryHandleOf(controller), 1, fault));
    const Core::OperationReturn done = SetMode(controller, kPredictive);
    EXPECT_THAT(done, Failed());
    EXPECT_EQ("5", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
    ForgetCachedReplies(controller);
    EXPECT_TRUE(HasSpares(controller, 0));
    EXPECT_TRUE(HasSpares(controller, 1));
    EXPECT_EQ(flags, Sense(controller, 0x64).at(kSpareModeDriveFlags));
    Reenumerate();
    EXPECT_FALSE(ShowsPredictive(controller));
  }
}

TEST(SpareMode, ArgumentErrorsSendNothing) {
  LoadAndDiscover(EstateWithArrays("SPM-03", SparedArray()));
  const DevicePtr controller = Find("AC:SPM-03");
  ASSERT_NE(nullptr, controller.Get());
  const struct {
    const char* mode;  // nullptr: no argument
    const char* status;
  } cases[] = {
      {nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"},
      {"ATTR_VALUE_SPARE_MODE_ROAMING", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ClearCallLog();
    Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetSpareMode());
    const Core::OperationReturn done =
        c.mode == nullptr ? PerformWith(controller, operation) : SetMode(controller, c.mode);
    EXPECT_EQ(c.status, ResultText(done, "ATTR_NAME_STATUS"));
    EXPECT_EQ("ATTR_NAME_SPARE_MODE", ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
    EXPECT_EQ(0u, Requests(0x64) + Requests(0x63) + Requests(0x50) + Requests(0x51));
  }
}

TEST(SpareMode, FilterOverSupportModeAndArrays) {
  LoadAndDiscover(EstateWithArrays("SPM-04", SparedArray(), {{"predictiveSpareRebuild", true}}));
  const DevicePtr controller = Find("AC:SPM-04");
  const DevicePtr array = Find("AC:SPM-04,A:0");
  ASSERT_NE(nullptr, controller.Get());
  ASSERT_NE(nullptr, array.Get());
  Schema::Array* arrayDevice = dynamic_cast<Schema::Array*>(array.Get());
  ASSERT_NE(nullptr, arrayDevice);
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetSpareMode());
  EXPECT_EQ("", UnavailableReason(controller, operation));

  // Roaming spares with a RAID 0 drive, while predictive spare rebuild is on.
  arrayDevice->SetSpareRebuildMode(1);
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ROAMING_SPARE_ARRAY_HAS_RAID_0_DRIVE",
            UnavailableReason(controller, operation));
  arrayDevice->SetSpareRebuildMode(0);

  array->SetAttribute(
      Core::Attribute("ATTR_NAME_IS_ARRAY_TRANSFORMING", "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING", UnavailableReason(controller, operation));
  array->RemoveAttribute("ATTR_NAME_IS_ARRAY_TRANSFORMING");

  // A spare in use in an array with a RAID 0 drive.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ACTIVE_SPARE", UnavailableReason(controller, operation));
  // In legacy mode only the transformation test applies.
  controller->SetPrivateAttribute(
      Core::PrivateAttribute("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                             Common::Any(Common::string("ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED"))));
  EXPECT_EQ("", UnavailableReason(controller, operation));

  controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
      Common::Any(Common::string("ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_FALSE"))));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED", UnavailableReason(controller, operation));
}

}  // namespace
