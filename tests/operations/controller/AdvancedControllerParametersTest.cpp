// The advanced controller settings on the simulated controller: each write
// is read back through the controller's sense commands (parameter block,
// monitor status), whose untouched bytes must come back as they were.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/DeviceLookup.h"
#include "operations/controller/AdvancedControllerParameters.h"
#include "selksim/Control.h"
#include "tests/operations/controller/support/ControllerBench.h"
#include "tests/support/OperationResults.h"
#include "tests/support/TempDir.h"

using namespace ControllerTest;
using namespace ControllerParameters;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// Only the first test looks the operation up by this name among those the controller offers. The
// others build it directly through NewOperation, so they also reach requests that the offer would
// have held back.
const char kOperation[] = "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS";

// The serial becomes part of the lookup id: "ADV-01" is found as "AC:ADV-01". The delay of 45 set
// here is the value later tests expect whenever a request fails, so changing it means changing
// their expectations too. The returned pointer may be empty, which is why each caller asserts on
// it first.
DevicePtr LoadBusyController(const std::string& serial) {
  LoadAndDiscover(Estate(serial, {{"parameters", HexOf(BusyBlock())}, {"mnpDelay", 45}}));
  return Find("AC:" + serial);
}

// No controller of the simulator says its firmware takes the RAID 1 write
// buffering and the inconsistency notices; this one does.
void SupportEveryFlag(const DevicePtr& controller) {
  // Each flag name is put into both the attribute's name and its value, so the first becomes
  // ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING with a value ending in _TRUE.
  // They are set on the device object alone; the simulator's own state is not touched.
  for (const char* flag : {"CONFIGURING_RAID1_WRITE_BUFFERING", "INCONSISTENCY_EVENT_NOTIFICATION_CONTROL"}) {
    controller->SetPrivateAttribute(Core::PrivateAttribute(
        (std::string("ATTR_NAME_FIRMWARE_SUPPORTS_") + flag).c_str(),
        Common::Any(
            Common::string((std::string("ATTR_VALUE_FIRMWARE_SUPPORTS_") + flag + "_TRUE").c_str()))));
  }
}

// Arguments are added to the operation object itself, so each request gets a new one and starts
// without the arguments of the request before it.
Common::shared_ptr<Core::DeviceOperation> NewOperation() {
  return Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteManageAdvancedControllerParameters());
}

// Nine arguments go in one request, so the test can tell from a single block whether any of them
// disturbs a neighbour's bits. Eight of them end up in the parameter block; the delay is kept
// apart from it and is read back by its own command.
TEST(AdvancedControllerParameters, EveryArgumentChangesOnlyItsOwnBitsAndTheDelayFollows) {
  const DevicePtr controller = LoadBusyController("ADV-01");
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::DeviceOperation> advanced = Offered(controller, kOperation);
  ASSERT_NE(nullptr, advanced.Get());
  EXPECT_EQ("", UnavailableReason(controller, advanced));
  const Block before = SenseParameters(controller);
  // Proves that the password really is in the block. Without this the later search for "PW12" in
  // the result would pass even if there had been nothing to leak.
  ASSERT_EQ(0, std::memcmp(before.data() + kPassword, "PW12", 4));

  // Must come before the request: without the firmware attributes the RAID 1 argument is refused,
  // as the next test shows, and nothing of the request would be applied.
  SupportEveryFlag(controller);
  const Core::OperationReturn done = PerformWith(
      controller, advanced,
      {{"ATTR_NAME_RAID1_WRITE_BUFFERING", "ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE"},
       {"ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION",
        "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE"},
       {"ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION",
        "ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED"},
       {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_ENABLED"},
       {"ATTR_NAME_INCONSISTENCY_REPAIR_POLICY", "ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED"},
       {"ATTR_NAME_QUEUE_DEPTH", "ATTR_VALUE_QUEUE_DEPTH_8"},
       {"ATTR_NAME_FIRMWARE_REQUEST_COALESCING", "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_FALSE"},
       {"ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS", "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED"},
       {"ATTR_NAME_MNP_DELAY", "30"}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  // The password never reaches the result.
  EXPECT_EQ(std::string::npos, Describe(done).find("PW12"));

  Block expected = before;
  // The five flag arguments own 0x40, 0x10, 0x08, 0x04 and 0x80, together 0xDC; 0x23 stands for
  // the bits none of them may touch, so the byte ends as 0xFF. Coalescing is stored the other way
  // round: its FALSE value is what sets 0x80.
  expected[kControllerConfigurationFlags] = 0x23 | 0x40 | 0x10 | 0x08 | 0x04 | 0x80;
  expected[kElevatorState] = 0;
  PutWord(expected, kQueueDepth, 8);
  // 0x40 belongs to failing drives with SMART errors, and 0x01 is a neighbour that has to stay,
  // giving 0x41.
  expected[kDriveConfigurationFlags] = 0x01 | 0x40;
  const Block after = SenseParameters(controller);
  // Comparing byte by byte names the offset of a mismatch, which a comparison of whole blocks
  // would leave the reader to find.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(expected[i], after[i]) << "byte " << i;
  EXPECT_EQ(30, SenseMnpDelay(controller));
  // The state the simulator keeps says the same.
  EXPECT_NE(std::string::npos, SelkSim::Control::ModelJson().find(HexOf(after)));
}

// One controller serves every row of the table, so each accepted row changes what the next one
// starts from. The refusal of an unsupported flag has to be tried first, before SupportEveryFlag
// makes the same argument acceptable.
TEST(AdvancedControllerParameters, EachValueAsItsRowSaysAndAnyOtherTextIsRefused) {
  const DevicePtr controller = LoadBusyController("ADV-02");
  ASSERT_NE(nullptr, controller.Get());
  // A flag the firmware does not take is not offered, and refused unsent.
  const Block unsupported = SenseParameters(controller);
  // The operation is built directly, so the refusal comes from its own check of the arguments when
  // it is performed and does not depend on a caller having read the capabilities.
  const Core::OperationReturn unoffered =
      PerformWith(controller, NewOperation(),
                  {{"ATTR_NAME_RAID1_WRITE_BUFFERING", "ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE"}});
  EXPECT_THAT(unoffered, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_RAID1_WRITE_BUFFERING", ResultText(unoffered, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ(HexOf(unsupported), HexOf(SenseParameters(controller)));
  SupportEveryFlag(controller);
  // A row is checked in one of three ways: by its offset if that is the queue depth, as a whole
  // byte if the mask is 0, otherwise by the masked bits alone. Refused rows use just the argument
  // and the value.
  const struct {
    const char* argument;
    const char* value;
    size_t offset;
    uint8_t mask;  // for a flag
    int expected;  // the flag's bits, or the byte (elevator), or the word (queue depth); -1 refused
  } cases[] = {
      {"ATTR_NAME_RAID1_WRITE_BUFFERING", "ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE",
       kControllerConfigurationFlags, 0x40, 0x40},
      {"ATTR_NAME_RAID1_WRITE_BUFFERING", "anything", kControllerConfigurationFlags, 0x40, -1},
      {"ATTR_NAME_FIRMWARE_REQUEST_COALESCING", "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_FALSE",
       kControllerConfigurationFlags, 0x80, 0x80},
      {"ATTR_NAME_FIRMWARE_REQUEST_COALESCING", "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_TRUE",
       kControllerConfigurationFlags, 0x80, 0},
      {"ATTR_NAME_FIRMWARE_REQUEST_COALESCING", "true", kControllerConfigurationFlags, 0x80, -1},
      {"ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS", "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED",
       kDriveConfigurationFlags, 0x40, 0x40},
      {"ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS", "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_DISABLED",
       kDriveConfigurationFlags, 0x40, 0},
      // The busy block's state 2 already reads disabled and stays as it is.
      {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_DISABLED", kElevatorState, 0, 2},
      {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_ENABLED", kElevatorState, 0, 0},
      {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_DISABLED", kElevatorState, 0, 1},
      {"ATTR_NAME_QUEUE_DEPTH", "ATTR_VALUE_QUEUE_DEPTH_32", kQueueDepth, 0, 32},
      {"ATTR_NAME_QUEUE_DEPTH", "ATTR_VALUE_QUEUE_DEPTH_2", kQueueDepth, 0, 2},
      {"ATTR_NAME_QUEUE_DEPTH", "ATTR_VALUE_QUEUE_DEPTH_64", kQueueDepth, 0, -1},
      {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_OFF", kElevatorState, 0, -1},
      {"ATTR_NAME_INCONSISTENCY_REPAIR_POLICY", "", kControllerConfigurationFlags, 0x04, -1},
  };
  // The order of the rows matters. The elevator state goes from 2, which already counts as
  // disabled and is kept, to 0 when enabled, and then to 1 when disabled again; with the enabling
  // row moved first, the expected 2 would no longer hold.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + " " + c.value);
    // Read afresh for each row, since the rows before it may have changed the block.
    const Block before = SenseParameters(controller);
    // A refused text names its argument, and nothing else given is applied.
    if (c.expected < 0) {
      // A valid argument goes along with the bad one to show that a request is refused as a whole.
      // Once the DISABLED row has cleared 0x40 in the drive flags, a later refused row that
      // applied its valid half would set that bit again and fail the comparison below.
      const Core::OperationReturn refused = PerformWith(
          controller, NewOperation(),
          {{"ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS", "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED"},
           {c.argument, c.value}});
      EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
      EXPECT_EQ(c.argument, ResultText(refused, "ATTR_NAME_ARGUMENT_NAME"));
      EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));
      // The -1 of a refused row is a marker and must not reach the code that writes the expected
      // value into a block.
      continue;
    }
    const Core::OperationReturn done = PerformWith(controller, NewOperation(), {{c.argument, c.value}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    Block expected = before;
    // The queue depth has to be tested before the mask: its rows also have mask 0 and would
    // otherwise be handled as a single byte, although the value is stored as a word.
    if (c.offset == kQueueDepth) {
      PutWord(expected, kQueueDepth, uint16_t(c.expected));
    } else if (c.mask == 0) {
      expected[c.offset] = uint8_t(c.expected);
    } else {
      // Clears the flag's own bit, then puts in the expected one. With mask 0x80, coalescing FALSE
      // ORs in 0x80 and TRUE ORs in 0, which leaves the bit clear; the other seven bits come from
      // the block read before.
      expected[c.offset] = uint8_t((before[c.offset] & ~c.mask) | c.expected);
    }
    // The whole block is compared, so a write that strays into any other byte fails the row as
    // well.
    EXPECT_EQ(HexOf(expected), HexOf(SenseParameters(controller)));
  }
}

TEST(AdvancedControllerParameters, DelaysOutsideTheRangeAreRefusedAndNothingIsWritten) {
  const DevicePtr controller = LoadBusyController("ADV-03");
  ASSERT_NE(nullptr, controller.Get());
  // Plain digits from 0 to 1440 pass, leading zeros included. Signs, spaces, trailing letters and
  // empty text are refused. 65541 is 65536 + 5 and would turn into 5 if it were cut to 16 bits
  // before the range check; the last text is too large even for 64 bits.
  const struct {
    const char* text;
    int stored;  // -1: refused
  } cases[] = {
      {"30", 30},     {"0030", 30},
      {"1440", 1440}, {"0", 0},
      {"  30", -1},   {"12abc", -1},
      {"abc", -1},    {"", -1},
      {"+5", -1},     {"1441", -1},
      {"2000", -1},   {"-1", -1},
      {"65541", -1},  {"99999999999999999999", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Block before = SenseParameters(controller);
    // The delay carries over from row to row. The accepted rows come first and end with 0, so that
    // is the value the refused rows must leave in place.
    const uint16_t delayBefore = SenseMnpDelay(controller);
    const Core::OperationReturn done = PerformWith(
        controller, NewOperation(),
        {{"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_DISABLED"}, {"ATTR_NAME_MNP_DELAY", c.text}});
    if (c.stored < 0) {
      EXPECT_THAT(done, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
      // The elevator argument is valid in every row, so the refusal has to name the delay and not
      // merely the first argument given.
      EXPECT_EQ("ATTR_NAME_MNP_DELAY", ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
      EXPECT_EQ(delayBefore, SenseMnpDelay(controller));
      EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));
    } else {
      EXPECT_THAT(done, Succeeded()) << Describe(done);
      EXPECT_EQ(c.stored, SenseMnpDelay(controller));
    }
  }
}

TEST(AdvancedControllerParameters, AFailedReadWritesNothingAndAFailedSetStopsTheDelay) {
  const DevicePtr controller = LoadBusyController("ADV-04");
  ASSERT_NE(nullptr, controller.Get());
  const Block before = SenseParameters(controller);
  const Arguments arguments = {{"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_ENABLED"},
                               {"ATTR_NAME_MNP_DELAY", "10"}};

  // Describing the capabilities also reads the controller, so a fault for the next command, armed
  // before the call, could be used up there. Arming it from a callback leaves it for the read that
  // the request itself makes.
  const Common::shared_ptr<Core::DeviceOperation> failing(
      new ArmedAfterDescription<Operations::WriteManageAdvancedControllerParameters>(
          [&] { FailNextCommands(controller, 1); }));  // the read
  Core::OperationReturn done = PerformWith(controller, failing, arguments);
  EXPECT_THAT(done, Failed());
  EXPECT_EQ("5", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
  EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));
  EXPECT_EQ(45, SenseMnpDelay(controller));

  // The read passes, the set fails: the delay is not sent.
  Common::shared_ptr<Core::DeviceOperation> operation = NewOperation();
  for (const auto& [name, value] : arguments) DiscoveryTest::AddArgument(*operation, name.c_str(), value);
  SelkSim::Control::Fault fault;
  // The result must show the sense key given here. Using 4 keeps this failure distinct from the 5
  // that the failed read reported above.
  fault.sense = SelkSim::Control::SenseData(4, 0x44);
  // Starts from an empty result, so that the sense key checked after the write cannot be the one
  // left by the failed read.
  done = Core::OperationReturn();
  {
    // Read first through the operation's own path, then fail the write.
    Block block{};
    // Read and Write are called directly here, without going through a request. The cast is to a
    // reference, so a device that is not a BMICDevice would throw instead of giving a null
    // pointer.
    ASSERT_TRUE(Read(dynamic_cast<BMICDevice&>(*controller), block, done));
  }
  // Armed only after the read has passed, which makes the write the next command and therefore the
  // one that fails.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(HandleOf(controller), 1, fault));
  Block changed = before;
  changed[kElevatorState] = 0;
  EXPECT_FALSE(Write(dynamic_cast<BMICDevice&>(*controller), changed, done));
  EXPECT_EQ("4", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
  EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));

  // No arguments: only the read, and success.
  EXPECT_THAT(PerformWith(controller, NewOperation()), Succeeded());
  EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));
}

// The delay is written after the block: when the controller refuses it, the
// block goes back as it was, so the request changes all or nothing.
TEST(AdvancedControllerParameters, ARefusedDelayPutsTheBlockBack) {
  const DevicePtr controller = LoadBusyController("ADV-06");
  ASSERT_NE(nullptr, controller.Get());
  const Block before = SenseParameters(controller);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(4, 0x44);
  // Ties the fault to the command that writes the delay. The commands sent before it, among them
  // the write of the block, pass, and so does the write that puts the block back.
  fault.bmicOpcode = 0x62;
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(HandleOf(controller), 1, fault));
  const Core::OperationReturn done =
      PerformWith(controller, NewOperation(),
                  {{"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_ENABLED"},
                   {"ATTR_NAME_QUEUE_DEPTH", "ATTR_VALUE_QUEUE_DEPTH_4"},
                   {"ATTR_NAME_MNP_DELAY", "10"}});
  EXPECT_THAT(done, Failed());
  EXPECT_EQ("4", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
  // Both the elevator state and the queue depth had been changed by the first write, so an equal
  // block shows that the whole of it was restored.
  EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));
  EXPECT_EQ(45, SenseMnpDelay(controller));
}

TEST(AdvancedControllerParameters, CapabilitiesFollowTheAttributesAndTheSwitch) {
  const DevicePtr controller = LoadBusyController("ADV-05");
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::DeviceOperation> advanced = NewOperation();
  controller->RemoveAttribute("ATTR_NAME_ELEVATOR_SORT");
  // The returned tree shows the state at the time of the call, so the test asks again after every
  // change to the attributes.
  Common::shared_ptr<Core::Capability> root = advanced->GetCapabilities(controller);
  EXPECT_EQ(
      (std::vector<std::string>{"ATTR_VALUE_ELEVATOR_SORT_ENABLED", "ATTR_VALUE_ELEVATOR_SORT_DISABLED"}),
      DiscoveryTest::Offered(root, "ATTR_NAME_ELEVATOR_SORT"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_ELEVATOR_SORT_DISABLED"},
            DiscoveryTest::Current(root, "ATTR_NAME_ELEVATOR_SORT"));
  // No read publishes the delay and the queue depth: the operation's own
  // reads of the controller mark what it holds.
  EXPECT_EQ((std::vector<std::string>{"45", "60"}), DiscoveryTest::Offered(root, "ATTR_NAME_MNP_DELAY"));
  EXPECT_EQ(std::vector<std::string>{"45"}, DiscoveryTest::Current(root, "ATTR_NAME_MNP_DELAY"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC"},
            DiscoveryTest::Current(root, "ATTR_NAME_QUEUE_DEPTH"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_TRUE"},
            DiscoveryTest::Defaults(root, "ATTR_NAME_FIRMWARE_REQUEST_COALESCING"));

  // The controller still holds 45, yet 60 is expected as current below: a published attribute
  // takes precedence over the operation's own read.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_MNP_DELAY", "60"));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_QUEUE_DEPTH", "ATTR_VALUE_QUEUE_DEPTH_16"));
  root = advanced->GetCapabilities(controller);
  // The offer is the current delay together with the default of 60. A current 45 gives 45 and 60,
  // while a current 60 gives a single entry and not the same value twice.
  EXPECT_EQ(std::vector<std::string>{"60"}, DiscoveryTest::Offered(root, "ATTR_NAME_MNP_DELAY"));
  EXPECT_EQ(std::vector<std::string>{"60"}, DiscoveryTest::Current(root, "ATTR_NAME_MNP_DELAY"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_QUEUE_DEPTH_16"},
            DiscoveryTest::Current(root, "ATTR_NAME_QUEUE_DEPTH"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC"},
            DiscoveryTest::Defaults(root, "ATTR_NAME_QUEUE_DEPTH"));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_MNP_DELAY", "30"));
  root = advanced->GetCapabilities(controller);
  EXPECT_EQ((std::vector<std::string>{"30", "60"}), DiscoveryTest::Offered(root, "ATTR_NAME_MNP_DELAY"));
  EXPECT_EQ(std::vector<std::string>{"60"}, DiscoveryTest::Defaults(root, "ATTR_NAME_MNP_DELAY"));

  // With the capability-mask switch on, the last four are not offered, yet
  // a request that names one is applied.
  ASSERT_TRUE(
      SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE"));
  // Taken while the switch is on and examined after it is off again, so a failed expectation
  // further down cannot leave the switch on for the tests that follow.
  root = advanced->GetCapabilities(controller);
  ASSERT_TRUE(
      SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_DISABLE"));
  EXPECT_TRUE(DiscoveryTest::Offered(root, "ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS").empty());
  EXPECT_TRUE(DiscoveryTest::Offered(root, "ATTR_NAME_FIRMWARE_REQUEST_COALESCING").empty());
  EXPECT_FALSE(DiscoveryTest::Offered(root, "ATTR_NAME_ELEVATOR_SORT").empty());
  EXPECT_THAT(PerformWith(controller, advanced,
                          {{"ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS",
                            "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED"}}),
              Succeeded());
  EXPECT_EQ(0x40, SenseParameters(controller)[kDriveConfigurationFlags] & 0x40);
}

TEST(AdvancedControllerParameters, SettingsSurviveARestartOfTheController) {
  ZavoTest::TempDir dir;
  // Set before the estate is loaded, so the simulator has a file for its state by the time it is
  // restarted.
  SelkSim::Control::SetStateFile(dir.Path() + "/state.json");
  DevicePtr controller = LoadBusyController("ADV-07");
  ASSERT_NE(nullptr, controller.Get());
  const Core::OperationReturn done =
      PerformWith(controller, NewOperation(),
                  {{"ATTR_NAME_QUEUE_DEPTH", "ATTR_VALUE_QUEUE_DEPTH_4"}, {"ATTR_NAME_MNP_DELAY", "120"}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  const Block written = SenseParameters(controller);
  std::string error;
  ASSERT_TRUE(SelkSim::Control::Restart(&error)) << error;
  EXPECT_EQ("", SelkSim::Control::StartupMessage());
  // The restarted controller keeps the block and the delay it was given.
  const json settings = json::parse(SelkSim::Control::ModelJson())["controllers"][0]["settings"];
  // Compared with the simulator's own state, because the controller object was looked up before
  // the restart.
  EXPECT_EQ(HexOf(written), settings["parameters"]);
  // Shows that the request had really changed the block; otherwise equal blocks before and after
  // would prove little.
  EXPECT_EQ(4, GetWord(written, kQueueDepth));
  EXPECT_EQ(120, settings["mnpDelay"]);
  SelkSim::Control::SetStateFile("");
}

TEST(AdvancedControllerParameters, FilterRefusesRemoteAndUnconfiguredControllers) {
  const DevicePtr controller = LoadBusyController("ADV-06");
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::DeviceOperation> advanced = NewOperation();
  EXPECT_EQ("", UnavailableReason(controller, advanced));
  // Location and status are both made unfit, and the reason given is the one for the location.
  // Taking the location away uncovers the status, and mending the status uncovers the missing
  // logical drives, so the three expectations also fix the order of the checks.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, advanced));
  controller->RemoveAttribute("ATTR_NAME_LOCATION");
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK",
            UnavailableReason(controller, advanced));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED",
            UnavailableReason(controller, advanced));
}

}  // namespace
