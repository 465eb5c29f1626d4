// Erasing drives on the simulated controller: the erase runs on the
// simulator's clock and the next re-enumeration shows its status, pattern
// and progress; stopping ends it with one end request and returns the drive
// to use, and a completed erase is returned to use.
// The filters refuse drives that hold a logical drive's data.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "operations/drive/DriveErase.h"
#include "schema/LogicalDrive.h"
#include "selk/CacheState.h"
#include "selk/Transports.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

constexpr int64_t kSecond = 1000;
// 100,000,000 blocks at 2^20 blocks a simulated second.
constexpr int64_t kWholeDrive = 100 * kSecond;

// Drives 0-2 hold one array with one logical drive, 3 is its spare, 4-7 are
// unassigned. Erase words exist on controllers of more than 128 drives.
json EraseEstate(const std::string& serial, unsigned maxPhysicalDrives = 256) {
  json estate = Estate(
      serial, json::array({DiscoveryTest::ArrayOf(
                  {0, 1, 2}, json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 2000000}}}), {3})}));
  estate["controllers"][0]["maxPhysicalDrives"] = maxPhysicalDrives;
  return estate;
}

std::string Attr(const DevicePtr& device, const char* name) { return device->GetValueString(name).CStr(); }

// The Erase Drive requests (0xE4) that reached the library since its call
// log was last cleared.
size_t EraseRequests() {
  size_t count = 0;
  for (const Control::LibraryCall& call : Control::CallLog()) {
    if (call.kind == Control::CallKind::Control && call.code == SELK_CONTROL_BMIC && call.opcode == 0xE4)
      ++count;
  }
  return count;
}

TEST(EraseDrive, APhysicalDriveErasesOnTheClockAndIsReturnedToUse) {
  LoadAndDiscover(EraseEstate("ERASE-01"));
  const DevicePtr drive = Find("AC:ERASE-01,PD:5");
  ASSERT_NE(nullptr, drive.Get());
  const Common::shared_ptr<Core::DeviceOperation> erase = Offered(drive, "OPERATION_WRITE_ERASE_DRIVE");
  ASSERT_NE(nullptr, erase.Get());
  EXPECT_EQ("", UnavailableReason(drive, erase));
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_ERASE_PATTERN_2", "ATTR_VALUE_ERASE_PATTERN_3",
                                      "ATTR_VALUE_ERASE_PATTERN_4"}),
            DiscoveryTest::Offered(erase->GetCapabilities(drive), "ATTR_NAME_ERASE_PATTERN"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_ERASE_PATTERN_2"},
            DiscoveryTest::Defaults(erase->GetCapabilities(drive), "ATTR_NAME_ERASE_PATTERN"));

  const Core::OperationReturn started =
      PerformWith(drive, erase, {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_3"}});
  ASSERT_THAT(started, Succeeded()) << Describe(started);
  Control::AdvanceClock(kWholeDrive / 4);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ERASING", Attr(drive, "ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_3", Attr(drive, "ATTR_NAME_ERASE_PATTERN"));
  EXPECT_EQ("26", Attr(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));
  // Running: no second erase, no enable; a stop is offered.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_NOT_ERASEABLE_FROM_STATUS",
            UnavailableReason(drive, erase));
  Common::shared_ptr<Core::DeviceOperation> enable(new Operations::WriteEnableErasedDrive());
  Common::shared_ptr<Core::DeviceOperation> stop(new Operations::WriteStopDriveErase());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_YET_COMPLETED", UnavailableReason(drive, enable));
  EXPECT_EQ("", UnavailableReason(drive, stop));

  Control::AdvanceClock(kWholeDrive);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_COMPLETED", Attr(drive, "ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_COMPLETED", UnavailableReason(drive, stop));
  const Common::shared_ptr<Core::DeviceOperation> offered =
      Offered(drive, "OPERATION_WRITE_ENABLE_ERASED_DRIVE");
  ASSERT_NE(nullptr, offered.Get());
  const Core::OperationReturn enabled = PerformWith(drive, offered);
  ASSERT_THAT(enabled, Succeeded()) << Describe(enabled);
  Reenumerate();
  EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Attr(drive, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_RUNNING", UnavailableReason(drive, enable));
}

// One Stop sends one end request, which ends the erase and returns the
// drive to use.
TEST(EraseDrive, OneStopEndsTheEraseAndReturnsTheDriveToUse) {
  LoadAndDiscover(EraseEstate("ERASE-02"));
  const DevicePtr drive = Find("AC:ERASE-02,PD:6");
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
  ASSERT_THAT(PerformWith(drive, erase, {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_2"}}),
              Succeeded());
  Control::AdvanceClock(kSecond);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ERASING", Attr(drive, "ATTR_NAME_ERASE_STATUS"));
  const Common::shared_ptr<Core::DeviceOperation> stop = Offered(drive, "OPERATION_WRITE_STOP_DRIVE_ERASE");
  ASSERT_NE(nullptr, stop.Get());
  Control::ClearCallLog();
  const Core::OperationReturn stopped = PerformWith(drive, stop);
  ASSERT_THAT(stopped, Succeeded()) << Describe(stopped);
  EXPECT_EQ(1u, EraseRequests());
  Reenumerate();
  EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_ERASE_STATUS")) << Attr(drive, "ATTR_NAME_ERASE_STATUS");
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Attr(drive, "ATTR_NAME_STATUS"));
  EXPECT_EQ(nullptr, Offered(drive, "OPERATION_WRITE_STOP_DRIVE_ERASE").Get());
  // The drive may be erased again at once.
  Common::shared_ptr<Core::DeviceOperation> again(new Operations::WriteEraseDrive());
  EXPECT_EQ("", UnavailableReason(drive, again));
  const Core::OperationReturn restarted =
      PerformWith(drive, again, {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_4"}});
  EXPECT_THAT(restarted, Succeeded()) << Describe(restarted);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_4", Attr(drive, "ATTR_NAME_ERASE_PATTERN"));
  // A sanitize erase cannot be stopped.
  drive->SetAttribute(Core::Attribute("ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_CANNOT_BE_STOPPED", UnavailableReason(drive, stop));
}

// An erase the controller ended by itself, or one queued behind another,
// takes the same one Stop: each drive is back in use and no other drive's
// erase is touched.
TEST(EraseDrive, OneStopEndsAnEraseInEveryState) {
  json estate = EraseEstate("ERASE-09");
  json& drives = estate["controllers"][0]["physicalDrives"];
  drives[4]["erase"] = {{"state", "aborted"}};
  drives[5]["erase"] = {{"state", "failed"}};
  drives[6]["erase"] = {{"state", "queued"}};
  drives[7]["erase"] = {{"state", "erasing"}};
  LoadAndDiscover(estate);
  const struct {
    unsigned drive;
    const char* before;
  } cases[] = {
      {4, "ATTR_VALUE_ERASE_STATUS_ABORTED"},
      {5, "ATTR_VALUE_ERASE_STATUS_FAILED"},
      {6, "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const DevicePtr drive = Find("AC:ERASE-09,PD:" + std::to_string(c.drive));
    ASSERT_NE(nullptr, drive.Get());
    EXPECT_EQ(c.before, Attr(drive, "ATTR_NAME_ERASE_STATUS"));
    const Common::shared_ptr<Core::DeviceOperation> stop = Offered(drive, "OPERATION_WRITE_STOP_DRIVE_ERASE");
    ASSERT_NE(nullptr, stop.Get());
    Control::ClearCallLog();
    const Core::OperationReturn stopped = PerformWith(drive, stop);
    ASSERT_THAT(stopped, Succeeded()) << Describe(stopped);
    EXPECT_EQ(1u, EraseRequests());
    Reenumerate();
    EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_ERASE_STATUS")) << Attr(drive, "ATTR_NAME_ERASE_STATUS");
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Attr(drive, "ATTR_NAME_STATUS"));
  }
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ERASING", Attr(Find("AC:ERASE-09,PD:7"), "ATTR_NAME_ERASE_STATUS"));
}

TEST(EraseDrive, PatternArgumentsAsTheControllerReceivesThem) {
  LoadAndDiscover(EraseEstate("ERASE-03"));
  const struct {
    unsigned drive;
    const char* pattern;  // nullptr: no argument
    const char* status;
    const char* shown;  // the pattern the next read shows; "" none
  } cases[] = {
      {4, nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", ""},
      // A text outside the list is refused: the drive is not erased at all.
      {5, "not a pattern", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", ""},
      {5, "ATTR_VALUE_ERASE_PATTERN_", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", ""},
      // A sanitize method the drive does not support is no pattern of it.
      {5, "ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", ""},
      // The low-level format pattern is taken, though never offered.
      {4, "ATTR_VALUE_ERASE_PATTERN_1", "ATTR_VALUE_STATUS_SUCCESS", "ATTR_VALUE_ERASE_PATTERN_1"},
      {6, "ATTR_VALUE_ERASE_PATTERN_4", "ATTR_VALUE_STATUS_SUCCESS", "ATTR_VALUE_ERASE_PATTERN_4"},
      // The spare holds no data until it stands in.
      {3, "ATTR_VALUE_ERASE_PATTERN_3", "ATTR_VALUE_STATUS_SUCCESS", "ATTR_VALUE_ERASE_PATTERN_3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern ? c.pattern : "(none)") + " on " + std::to_string(c.drive));
    const DevicePtr drive = Find("AC:ERASE-03,PD:" + std::to_string(c.drive));
    ASSERT_NE(nullptr, drive.Get());
    Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
    Arguments arguments;
    if (c.pattern != nullptr) arguments.push_back({"ATTR_NAME_ERASE_PATTERN", c.pattern});
    const Core::OperationReturn result = PerformWith(drive, erase, arguments);
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    Reenumerate();
    EXPECT_EQ(c.shown, Attr(drive, "ATTR_NAME_ERASE_PATTERN"));
  }
}

// The pattern is one value, set: given with another kind, or twice with two
// values, the request says no one pattern and nothing is erased.
TEST(EraseDrive, APatternGivenOtherThanOnceAndSetIsRefused) {
  LoadAndDiscover(EraseEstate("ERASE-08"));
  typedef Core::DeviceOperation::EnAction Action;
  const std::vector<std::vector<std::pair<Action, const char*>>> cases = {
      {{Action::CLEAR, "ATTR_VALUE_ERASE_PATTERN_2"}},
      {{Action::ADD, "ATTR_VALUE_ERASE_PATTERN_2"}},
      {{Action::REMOVE, "ATTR_VALUE_ERASE_PATTERN_3"}},
      {{Action::CLEAR, "ATTR_VALUE_ERASE_PATTERN_4"}, {Action::SET, "ATTR_VALUE_ERASE_PATTERN_2"}},
      {{Action::SET, "ATTR_VALUE_ERASE_PATTERN_2"}, {Action::SET, "ATTR_VALUE_ERASE_PATTERN_4"}},
      {{Action::SET, "ATTR_VALUE_ERASE_PATTERN_1"}, {Action::ADD, "ATTR_VALUE_ERASE_PATTERN_1"}},
  };
  const DevicePtr drive = Find("AC:ERASE-08,PD:4");
  ASSERT_NE(nullptr, drive.Get());
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
    for (const auto& [action, pattern] : cases[c])
      DiscoveryTest::AddArgument(*erase, "ATTR_NAME_ERASE_PATTERN", pattern, action);
    const Core::OperationReturn result = drive->Perform(erase);
    EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(result, "ATTR_NAME_STATUS"))
        << Describe(result);
    EXPECT_EQ("ATTR_NAME_ERASE_PATTERN", ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
    Reenumerate();
    EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_ERASE_STATUS"));
  }
  // Given twice alike, it is one value.
  Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
  for (int i = 0; i < 2; ++i)
    DiscoveryTest::AddArgument(*erase, "ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_3");
  const Core::OperationReturn result = drive->Perform(erase);
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_3", Attr(drive, "ATTR_NAME_ERASE_PATTERN"));
}

TEST(EraseDrive, DrivesHoldingALogicalDrivesDataAreRefused) {
  LoadAndDiscover(EraseEstate("ERASE-04"));
  const DevicePtr member = Find("AC:ERASE-04,PD:1");
  ASSERT_NE(nullptr, member.Get());
  Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
  // The array is OK, and still its member is not offered.
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Attr(Find("AC:ERASE-04,A:0"), "ATTR_NAME_STATUS"));
  EXPECT_EQ(nullptr, Offered(member, "OPERATION_WRITE_ERASE_DRIVE").Get());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE",
            UnavailableReason(member, erase));
  // Performed anyway, the controller refuses it and the data stays.
  const Core::OperationReturn forced =
      PerformWith(member, erase, {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_2"}});
  EXPECT_THAT(forced, Failed());
  Reenumerate();
  EXPECT_FALSE(member->HasAttribute("ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Attr(Find("AC:ERASE-04,LD:0"), "ATTR_NAME_STATUS"));

  // A failed drive is not erasable; an active spare holds data.
  const DevicePtr spare = Find("AC:ERASE-04,PD:3");
  ASSERT_TRUE(Control::FailDrive(0, 2));
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_NOT_ERASEABLE_FROM_STATUS",
            UnavailableReason(Find("AC:ERASE-04,PD:2"), erase));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE", UnavailableReason(spare, erase));
}

// The controller refuses the stop: the failure is reported and the erase
// goes on to its end.
TEST(EraseDrive, ARefusedStopIsReportedAndTheEraseGoesOn) {
  LoadAndDiscover(EraseEstate("ERASE-07"));
  const DevicePtr drive = Find("AC:ERASE-07,PD:6");
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
  ASSERT_THAT(PerformWith(drive, erase, {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_2"}}),
              Succeeded());
  Control::AdvanceClock(kSecond);
  Reenumerate();
  const Common::shared_ptr<Core::DeviceOperation> stop = Offered(drive, "OPERATION_WRITE_STOP_DRIVE_ERASE");
  ASSERT_NE(nullptr, stop.Get());
  void* handle = dynamic_cast<ConcreteBMICDevice&>(*Find("AC:ERASE-07")).GetHandle();
  SelkCache::ClearHandleCaches(handle, true);
  Control::Fault fault;
  fault.sense = Control::SenseData(0x05, 0x24);
  fault.bmicOpcode = 0xE4;
  ASSERT_TRUE(Control::FailNextCommands(handle, 1, fault));
  const Core::OperationReturn refused = PerformWith(drive, stop);
  EXPECT_THAT(refused, Failed());
  EXPECT_EQ("5", ResultText(refused, "ATTR_NAME_SCSI_SENSE_KEY"));
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ERASING", Attr(drive, "ATTR_NAME_ERASE_STATUS"));
  Control::AdvanceClock(kWholeDrive);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_COMPLETED", Attr(drive, "ATTR_NAME_ERASE_STATUS"));
}

// Without erase words the controller can only fail an erase: it is not
// offered, and a request made all the same fails and sends nothing.
TEST(EraseDrive, AControllerWithoutEraseWordsFailsTheRequestAndSendsNothing) {
  LoadAndDiscover(EraseEstate("ERASE-05", 128));
  const DevicePtr drive = Find("AC:ERASE-05,PD:5");
  ASSERT_NE(nullptr, drive.Get());
  EXPECT_EQ(nullptr, Offered(drive, "OPERATION_WRITE_ERASE_DRIVE").Get());
  Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED", UnavailableReason(drive, erase));
  const Core::OperationReturn result =
      PerformWith(drive, erase, {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_2"}});
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILURE", ResultText(result, "ATTR_NAME_STATUS"));
  Common::shared_ptr<Core::DeviceOperation> enable(new Operations::WriteEnableErasedDrive());
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILURE", ResultText(PerformWith(drive, enable), "ATTR_NAME_STATUS"));
}

TEST(EraseDrive, TheLastLogicalDriveOfAnArrayIsErasedAndItsMarkTakenBack) {
  LoadAndDiscover(EraseEstate("ERASE-06"));
  const DevicePtr logical = Find("AC:ERASE-06,LD:0");
  const DevicePtr array = Find("AC:ERASE-06,A:0");
  ASSERT_NE(nullptr, logical.Get());
  ASSERT_NE(nullptr, array.Get());
  Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
  // The array read names its only logical drive as the last deletable one.
  EXPECT_EQ("0", DiscoveryTest::Text(array, "ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE"));
  EXPECT_EQ("", UnavailableReason(logical, erase));
  array->SetAttribute(Core::Attribute("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", "1"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_LOGICAL_DRIVE_IN_ARRAY",
            UnavailableReason(logical, erase));

  const Core::OperationReturn started =
      PerformWith(logical, erase, {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_2"}});
  ASSERT_THAT(started, Succeeded()) << Describe(started);
  auto marked = [&logical]() {
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(0, 0, 0);
    Schema::LogicalDrive& drive = dynamic_cast<Schema::LogicalDrive&>(*logical);
    EXPECT_TRUE(sense.Perform(drive));
    return (sense.Data()->bBIOSDisableFlag & 0x02) != 0;
  };
  EXPECT_TRUE(marked());
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ERASING", Attr(logical, "ATTR_NAME_ERASE_STATUS"));
  // Its spare was released with the erase.
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Attr(Find("AC:ERASE-06,PD:3"), "ATTR_NAME_DRIVE_TYPE"));
  Control::AdvanceClock(kWholeDrive);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_COMPLETED", Attr(logical, "ATTR_NAME_ERASE_STATUS"));
  Common::shared_ptr<Core::DeviceOperation> enable(new Operations::WriteEnableErasedDrive());
  EXPECT_EQ("", UnavailableReason(logical, enable));
  const Core::OperationReturn enabled = PerformWith(logical, enable);
  ASSERT_THAT(enabled, Succeeded()) << Describe(enabled);
  EXPECT_FALSE(marked());
  Reenumerate();
  EXPECT_FALSE(logical->HasAttribute("ATTR_NAME_ERASE_STATUS"));
}

}  // namespace
