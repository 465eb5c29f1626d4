// Controller commands against the simulated library: retry rules on the
// virtual clock, sizing from the reply, the outcome and its status name.

#include <gtest/gtest.h>

#include <cstring>

#include "commands/CommandTypes.h"
#include "commands/ScsiCommands.h"
#include "common/Convert.h"
#include "core/OperationReturn.h"
#include "platform/Clock.h"
#include "schema/PairedController.h"
#include "selksim/Control.h"
#include "tests/commands/support/RecordingTransports.h"
#include "tests/selksim/support/SelkBench.h"
#include "tests/support/OperationResults.h"

using ZavoTest::Failed;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

using CommandTest::RecordingBmicDevice;
using SelkSim::Control::Fault;

// One controller with two drives and a single logical drive, number 0, of 4096000 blocks. Other
// tests depend on these figures: two physical drives in the configuration, no logical drive 3, and
// block 4096000 as the first one past the end.
nlohmann::json MirroredEstate(uint16_t maxPhysical = 128) {
  nlohmann::json controller = SelkBench::ControllerWith({SelkBench::Drive(), SelkBench::Drive()});
  controller["maxPhysicalDrives"] = maxPhysical;
  controller["arrays"] =
      nlohmann::json::array({SelkBench::Array({0, 1}, {}, {SelkBench::Logical(0, "1", 4096000)})});
  return {{"controllers", {controller}}};
}

// Sets only the sense data and leaves the other fields at the defaults of Fault; the retry test
// reads the resulting SCSI status back as 2, CHECK CONDITION.
Fault CheckCondition(uint8_t key, uint8_t asc) {
  Fault fault;
  fault.sense = SelkSim::Control::SenseData(key, asc);
  return fault;
}

class BmicCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    SelkBench::Load(MirroredEstate());
    handle_ = SelkBench::Controllers()[0];
  }
  SELK_HANDLE handle_ = nullptr;
  Platform::VirtualClock clock_;
  // Declared after clock_, so it is constructed later and destroyed earlier; the clock in use
  // never outlives or precedes the object it refers to. It also lets the retry waits, up to 122000
  // units in one case, pass without real delay.
  Platform::ScopedClock useClock_{clock_};
};

// Retried are unit attention (key 6) with any additional code tried here, and keys 2 and 5 when
// the code is 4. Other codes under keys 2 and 5 end the command at its first attempt.
TEST_F(BmicCommandTest, RetriesOnlyWhatTheControllerAsksToRepeat) {
  const struct {
    const char* name;
    uint8_t key, asc;
    uint32_t failures;
    // Counts the repeats, not the attempts: a limit of 3 allows 4 attempts.
    uint8_t retryLimit;
    size_t attempts;
    // Each wait is 2000. Two failures before a success give 4000. A failure that persists is also
    // waited on after the last attempt, so 4 attempts take 8000 and 61 take 122000; with a limit
    // of 0 there is no wait at all.
    int64_t waited;
    bool success;
  } cases[] = {
      {"unit attention, then good", 6, 0x29, 2, 60, 3, 4000, true},
      {"not ready, becoming ready", 2, 4, 1, 60, 2, 2000, true},
      {"illegal request, asc 4", 5, 4, 1, 60, 2, 2000, true},
      {"persisting unit attention", 6, 0, 100, 3, 4, 8000, false},
      {"default limit: 61 attempts", 6, 0, 100, 60, 61, 122000, false},
      {"not ready, other asc", 2, 5, 1, 60, 1, 0, false},
      {"illegal request, invalid field", 5, 0x24, 1, 60, 1, 0, false},
      {"limit 0: one attempt, no wait", 6, 0, 1, 0, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device has not learned any transfer size, yet the counts below are pure attempts: this
    // controller's identify reply fits the first block, so a successful probe needs no second
    // exchange.
    RecordingBmicDevice device(handle_);
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle_, c.failures, CheckCondition(c.key, c.asc)));
    const int64_t before = clock_.Elapsed();
    SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
    identify.SetRetryLimit(c.retryLimit);
    EXPECT_EQ(identify.Perform(device), c.success);
    EXPECT_EQ(device.sent.size(), c.attempts);
    EXPECT_EQ(clock_.Elapsed() - before, c.waited);
    if (!c.success) {
      EXPECT_EQ(identify.GetScsiStatus(), 2);
      EXPECT_EQ(identify.GetSenseKey(), c.key);
      EXPECT_EQ(identify.GetASC(), c.asc);
    } else {
      EXPECT_EQ(identify.GetScsiStatus(), 0);
      // Shows that the data of the successful attempt reached the command, not just a good status.
      EXPECT_GT(ConfiguredLogicalDriveCount(*identify.Data()), 0);
    }
    SelkSim::Control::FailNextCommands(handle_, 1, Fault{});  // replaces what is left
    // Uses up the one fault just set; its own result does not matter. Without these two lines the
    // persisting case would leave 96 of its 100 faults to fail the next case.
    SenseControllerCommand<IdentifyControllerTrait>(0, 0).Perform(device);
  }
}

// The transports pass a command status on with a good SCSI status, and the
// command judges it: 2 and 3 count as success, any other fails the command.
TEST_F(BmicCommandTest, CommandStatusDecidesWhenTheScsiStatusIsGood) {
  const struct {
    uint16_t commandStatus;
    bool success;
  } cases[] = {{1, false}, {4, false}, {2, true}, {3, true}};
  // Faults are set per handle, so the SCSI half of the test needs the drive's own handle while the
  // controller half uses handle_.
  const SELK_HANDLE drive = SelkBench::Children(handle_, SELK_KIND_PHYSICAL_DRIVE).at(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandStatus);
    Fault fault;
    // Overrides the default so that the command status is the only sign of trouble.
    fault.scsiStatus = 0;
    fault.commandStatus = c.commandStatus;

    RecordingBmicDevice controller(handle_);
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle_, 1, fault));
    SenseControllerCommand<SenseControllerParametersTrait> parameters(0, 0);
    EXPECT_EQ(parameters.Perform(controller), c.success);
    EXPECT_EQ(controller.sent.size(), 1u) << "no retry without CHECK CONDITION";
    EXPECT_EQ(parameters.GetCommandStatus(), c.commandStatus);
    EXPECT_EQ(parameters.GetScsiStatus(), 0);

    // The same rule is checked on the SCSI path, since both kinds of command must judge the status
    // alike.
    CommandTest::RecordingScsiDevice disk(drive);
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(drive, 1, fault));
    uint8_t inquiry[95] = {};
    ReportStandardInquiry standard(inquiry);
    EXPECT_EQ(standard.Perform(disk), c.success);
    EXPECT_EQ(standard.GetCommandStatus(), c.commandStatus);
    EXPECT_EQ(standard.GetScsiStatus(), 0);
  }
}

// Answers the first attempt with CHECK CONDITION and later ones by touching
// nothing but the data: an attempt must not inherit the status before it.
class ForgetfulController : public RecordingBmicDevice {
 public:
  // The null handle is enough, because the Send override below answers by itself and never goes to
  // the library.
  ForgetfulController() : RecordingBmicDevice(nullptr) {}
  bool Send(BmicRequest& request) override {
    Record(request);
    // Record has already added this request, so a size of 1 means the first attempt.
    if (sent.size() == 1) {
      request.scsiStatus = 2;
      const std::vector<uint8_t> sense = SelkSim::Control::SenseData(6, 0x29);
      std::memcpy(request.sense, sense.data(), sense.size());
      request.senseLength = uint32_t(sense.size());
      return false;
    }
    // Success is returned with the status and sense fields untouched. If the command did not clear
    // them between attempts, the 2 and the sense data of the first attempt would still be there.
    return true;
  }
};

// Sense key 6 with code 0x29 is one of the conditions that are retried, which gives the second
// attempt that this test needs.
TEST_F(BmicCommandTest, EveryAttemptStartsWithClearedStatusAndSense) {
  ForgetfulController device;
  SenseControllerCommand<SenseControllerParametersTrait> command(0, 0);
  EXPECT_TRUE(command.Perform(device));
  EXPECT_EQ(device.sent.size(), 2u);
  EXPECT_EQ(command.GetScsiStatus(), 0);
  EXPECT_EQ(command.GetSenseKey(), 0);
  EXPECT_STREQ(command.GetStatusName(), "ATTR_VALUE_STATUS_SUCCESS");
}

TEST_F(BmicCommandTest, ACommandThatReachesNoTransportIsNotDelivered) {
  // The cast below selects the controller-command side of this object. With nothing above it to
  // forward to, the request is lost before any library call, and the command must report that as a
  // failure of its own kind instead of as a status from a device.
  Schema::PairedController orphan;  // a forwarder with no controller above it
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  EXPECT_FALSE(identify.Perform(static_cast<BMICDevice&>(orphan)));
  EXPECT_FALSE(identify.IsDelivered());
  EXPECT_EQ(identify.GetLowLevelStatus(), SCSIStatus::kNotDelivered);
  EXPECT_STREQ(identify.GetStatusName(), "ATTR_VALUE_STATUS_COMMAND_NOT_DELIVERED");
  Core::OperationReturn result;
  EXPECT_FALSE(PerformBmicCommandAndReport(identify, orphan, result));
  EXPECT_THAT(result, Failed());
  EXPECT_TRUE(result.HasAttribute("ATTR_NAME_LOW_LEVEL_STATUS"));
}

TEST_F(BmicCommandTest, LibraryFailuresAndUnderruns) {
  // The table is keyed by the signed value, so 0x8000000C is registered as -2147483636, the same
  // number the report prints below.
  SCSIStatus::AddLowLevelStatusName(int32_t(0x8000000Cu), "ATTR_VALUE_STATUS_LOW_LEVEL_BUFFER_UNDERRUN");
  RecordingBmicDevice device(handle_);
  Fault underrun;
  underrun.libraryStatus = 0x8000000C;

  // Data out: an underrun is a success and records nothing.
  LogicalDriveBlock block{};
  // An underrun means that fewer bytes moved than were offered. The test expects the direction to
  // decide what that is worth: harmless for this write, a failure for the read that follows, whose
  // data would be incomplete.
  SetLogicalDriveCommand<WriteLogicalDriveTrait> write(0, block, 7, 0);
  SelkSim::Control::FailNextCommands(handle_, 1, underrun);
  EXPECT_TRUE(write.Perform(device));
  EXPECT_EQ(write.GetLowLevelStatus(), 0);

  // Data in: a failure named from the low-level table.
  SenseLogicalDriveCommand<ReadLogicalDriveTrait> read(0, 7, 0);
  SelkSim::Control::FailNextCommands(handle_, 1, underrun);
  Core::OperationReturn result;
  EXPECT_FALSE(PerformBmicCommandAndReport(read, device, result));
  EXPECT_EQ(result.GetValueString("ATTR_NAME_LOW_LEVEL_STATUS"), "-2147483636");
  EXPECT_THAT(result, HasStatus("ATTR_VALUE_STATUS_LOW_LEVEL_BUFFER_UNDERRUN"));
  // A failure at the library level has no SCSI status to show, so the attribute is left out
  // instead of being reported as 0.
  EXPECT_FALSE(result.HasAttribute("ATTR_NAME_SCSI_STATUS"));

  Fault unknown;
  // No name is registered for this value, so the general communication error is used. The read
  // command is reused on purpose: its earlier underrun status must give way to the new one.
  unknown.libraryStatus = 0x80000042;
  SelkSim::Control::FailNextCommands(handle_, 1, unknown);
  EXPECT_FALSE(read.Perform(device));
  EXPECT_STREQ(read.GetStatusName(), "ATTR_VALUE_STATUS_COMMUNICATION_ERROR");
}

TEST_F(BmicCommandTest, OutcomeReportNamesTheStatus) {
  // 0xFFFF and 0xFF leave a field open. This row therefore matches any command status with SCSI
  // status 2, sense key 5 and code 0x24.
  SCSIStatus::AddStatusName(0xFFFF, 0x02, 0x05, 0x24, 0xFF, "ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB");
  SCSIStatus::AddStatusName(0xFFFF, 0x02, 0x05, 0x26, 0xFF,
                            "ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST");
  RecordingBmicDevice device(handle_);
  // Shows the order of the decisions. Command status 4 gives the plain failure name although a row
  // for 5/0x24 exists, and command status 2 is a success in spite of the sense data. None of these
  // sense pairs is retried, so the single injected fault settles the outcome.
  const struct {
    const char* name;
    uint16_t commandStatus;
    uint8_t key, asc;
    const char* status;
    bool reported;
  } cases[] = {
      {"invalid parameter list", 1, 5, 0x26, "ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST", false},
      {"command status 4 comes first", 4, 5, 0x24, "ATTR_VALUE_STATUS_FAILURE", false},
      {"command status 2 is success", 2, 3, 0x11, "ATTR_VALUE_STATUS_SUCCESS", true},
      {"unnamed medium error", 1, 3, 0x11, "ATTR_VALUE_STATUS_FAILURE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fault fault = CheckCondition(c.key, c.asc);
    fault.commandStatus = c.commandStatus;
    SelkSim::Control::FailNextCommands(handle_, 1, fault);
    SenseControllerCommand<SenseControllerParametersTrait> command(0, 0);
    Core::OperationReturn result;
    const bool ok = PerformBmicCommandAndReport(command, device, result);
    EXPECT_EQ(ok, c.reported);
    if (c.commandStatus == 2) {
      EXPECT_THAT(result, Succeeded()) << "a success is not reported";
      // A success leaves no status attributes in the result, so the checks below apply to failures
      // only.
      continue;
    }
    EXPECT_THAT(result, HasStatus(c.status));
    EXPECT_EQ(result.GetValueString("ATTR_NAME_SCSI_COMMAND_STATUS"), Common::ToString(c.commandStatus));
    EXPECT_EQ(result.GetValueString("ATTR_NAME_SCSI_STATUS"), "2");
    EXPECT_EQ(result.GetValueString("ATTR_NAME_SCSI_SENSE_KEY"), Common::ToString(c.key));
    EXPECT_EQ(result.GetValueString("ATTR_NAME_SCSI_ASC"), Common::ToString(c.asc));
  }
  // A result that already failed sends nothing and stays as it is.
  Core::OperationReturn failed(Common::string("ATTR_VALUE_STATUS_FAILURE"));
  const size_t before = device.sent.size();
  SenseControllerCommand<SenseControllerParametersTrait> command(0, 0);
  // The return value is true although nothing was sent, so a caller must look at the result itself
  // to see the earlier failure.
  EXPECT_TRUE(PerformBmicCommandAndReport(command, device, failed));
  EXPECT_EQ(device.sent.size(), before);
  EXPECT_THAT(failed, HasStatus("ATTR_VALUE_STATUS_FAILURE"));
}

// Rows are searched in order and the first match wins. Registering the pattern for command status
// 7 again removes its old row and adds the new one at the end, which leaves ABORTED first and
// SECOND_NAME last. Had the row been replaced in place, the first expectation would see
// SECOND_NAME.
TEST(StatusNames, RegisteringAPatternAgainMovesItLast) {
  SCSIStatus::AddStatusName(0x0007, 0xFF, 0xFF, 0xFF, 0xFF, "ATTR_VALUE_STATUS_FIRST_NAME");
  SCSIStatus::AddStatusName(0xFFFF, 0x02, 0x0B, 0xFF, 0xFF, "ATTR_VALUE_STATUS_ABORTED");
  SCSIStatus::AddStatusName(0x0007, 0xFF, 0xFF, 0xFF, 0xFF, "ATTR_VALUE_STATUS_SECOND_NAME");
  // Deriving from SCSIStatus gives access to the status members, so a lookup can be tried without
  // sending a command.
  struct Probe : SCSIStatus {
    Probe(uint16_t command, uint8_t scsi, uint8_t key) {
      m_commandStatus = command;
      m_scsiStatus = scsi;
      m_senseKey = key;
    }
  };
  // Both rows match; the re-registered one now comes after the other.
  EXPECT_STREQ(Probe(7, 2, 0x0B).GetStatusName(), "ATTR_VALUE_STATUS_ABORTED");
  // SCSI status 0 does not match the row that asks for 2, so only the re-registered row is left.
  EXPECT_STREQ(Probe(7, 0, 0).GetStatusName(), "ATTR_VALUE_STATUS_SECOND_NAME");
  EXPECT_FALSE(Probe(9, 0, 0).HasStatusName());
}

// An identify reply grows with the drives it describes. With 200 drives it no longer fits the
// 512-byte first block, so the command reads the total length from the reply and sends again with
// a block of that size.
TEST_F(BmicCommandTest, SensesAreSizedFromTheReplyAndRememberedPerTrait) {
  nlohmann::json estate = MirroredEstate(256);
  estate["controllers"][0]["physicalDrives"] = nlohmann::json::array();
  for (int i = 0; i < 200; ++i) estate["controllers"][0]["physicalDrives"].push_back(SelkBench::Drive());
  estate["controllers"][0]["arrays"] = nlohmann::json::array();
  SelkBench::Load(estate);
  // Loading replaced the estate, so the controller is looked up again; handle_ from SetUp belongs
  // to the earlier one.
  SELK_HANDLE handle = SelkBench::Controllers()[0];
  RecordingBmicDevice device(handle, 0, 32, 256);

  SenseControllerCommand<IdentifyControllerTrait> first(0, 0);
  ASSERT_TRUE(first.Perform(device));
  // The reply states its own total length as a little-endian 32-bit number at byte 196, and the
  // second transfer is expected to have just this length.
  const uint32_t total = ByteOrder::ReadLittle32(first.GetData() + 196);
  ASSERT_GT(total, 512u) << "the reply outgrows the structure";
  ASSERT_EQ(device.sent.size(), 2u) << "a probe, then the grown block";
  EXPECT_EQ(device.sent[0].length, 512u);
  EXPECT_EQ(device.sent[1].length, total);
  EXPECT_EQ(first.GetDataSize(), total);

  device.sent.clear();
  // A new command object on the same device: the learned size is kept with the device, not with
  // the command.
  SenseControllerCommand<IdentifyControllerTrait> second(0, 0);
  ASSERT_TRUE(second.Perform(device));
  ASSERT_EQ(device.sent.size(), 1u) << "the size is remembered";
  EXPECT_EQ(device.sent[0].length, total);

  // A reply that fits its first block: the probe is the answer.
  device.sent.clear();
  SenseControllerCommand<SenseSubsystemInformationTrait> subsystem(0, 0);
  // The return value is left unchecked, since only the number and the length of the exchanges
  // matter here.
  subsystem.Perform(device);
  EXPECT_EQ(device.sent.size(), 1u);
  EXPECT_EQ(device.sent[0].length, 1600u);
}

TEST_F(BmicCommandTest, AFailedProbeIsNotRemembered) {
  RecordingBmicDevice device(handle_);
  SelkSim::Control::FailNextCommands(handle_, 1, CheckCondition(6, 0x29));
  SenseControllerCommand<IdentifyControllerTrait> probe(0, 0);
  // Without this limit the unit attention would be retried, and the probe would succeed on its
  // second attempt.
  probe.SetRetryLimit(0);
  EXPECT_FALSE(probe.Perform(device));
  EXPECT_EQ(device.sent.size(), 1u) << "a failed probe is not sent again";
  // 0 stands for a size not yet learned. Storing one after a failure would make later commands
  // trust a length that no reply had given.
  EXPECT_EQ(device.GetTraitTransferSize(TraitKey<IdentifyControllerTrait>()), 0u);

  SenseControllerCommand<IdentifyControllerTrait> next(0, 0);
  EXPECT_TRUE(next.Perform(device));
  EXPECT_EQ(device.GetTraitTransferSize(TraitKey<IdentifyControllerTrait>()), 512u);
}

// Answers opcode 0xC1 with a total length of 1024 at offset 16.
class CacheController : public RecordingBmicDevice {
 public:
  CacheController() : RecordingBmicDevice(nullptr) {}
  bool Send(BmicRequest& request) override {
    Record(request);
    uint8_t* data = static_cast<uint8_t*>(request.data);
    // Zeroes the whole block so that the length at byte 16 is the only content; 0x04 in byte 17
    // counts 4 * 256 = 1024.
    std::memset(data, 0, request.length);
    data[17] = 0x04;  // 1024, little-endian
    return true;
  }
};

// Two traits share opcode 0xC1, but sizes are remembered per trait. If they were kept per opcode,
// the 1024 learned by the first command would wrongly become the transfer length of the second.
TEST_F(BmicCommandTest, TraitsOfOneOpcodeLearnTheirSizesApart) {
  CacheController device;
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> status(0, 0);
  ASSERT_TRUE(status.Perform(device));
  EXPECT_EQ(device.sent.size(), 2u);
  EXPECT_EQ(status.GetDataSize(), 1024u);

  // The SSD-cache trait of the same opcode has no length field: it keeps its
  // own size, and its address carries 1 in the low byte.
  device.sent.clear();
  SenseControllerCacheRamInfo ram(5);
  ASSERT_TRUE(ram.Perform(device));
  ASSERT_EQ(device.sent.size(), 1u);
  EXPECT_EQ(device.sent[0].length, 512u);
  // For the argument 5 the block number is 0x00030005: a 3 in the upper half and the argument in
  // the lower.
  EXPECT_EQ(device.sent[0].blockNumber, (3u << 16) | 5u);
  EXPECT_EQ(device.sent[0].address, 1u);
}

// A logical-drive command probes only on a controller past 32 logical or
// 128 physical drives, and then always sends again, even when the block the
// probe read was large enough; the size learned spares the next command its
// probe.
TEST_F(BmicCommandTest, LogicalDriveCommandsProbeBeyondTheSmallLimitsThenSend) {
  // The first row sits exactly on both limits and needs no probe; the other two go past one limit
  // each, which shows that either is enough.
  const struct {
    uint16_t maxLogical, maxPhysical;
    size_t first, next;  // exchanges of the first and of the next read
  } cases[] = {{32, 128, 1, 1}, {64, 128, 2, 1}, {32, 256, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxLogical << " logical, " << c.maxPhysical << " physical");
    RecordingBmicDevice device(handle_, 0, c.maxLogical, c.maxPhysical);
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(0, 0, 0);
    ASSERT_TRUE(config.Perform(device));
    EXPECT_EQ(device.sent.size(), c.first);
    // Probe and repeat have the same length, so the second exchange is not caused by a reply that
    // was too large.
    for (const auto& sent : device.sent) EXPECT_EQ(sent.length, 512u);
    EXPECT_EQ(config.Data()->wPhysicalDrives, 2);
    device.sent.clear();
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> next(0, 0, 0);
    ASSERT_TRUE(next.Perform(device));
    EXPECT_EQ(device.sent.size(), c.next);
    EXPECT_EQ(next.Data()->wPhysicalDrives, 2);
  }
}

// A data-in command whose structure is smaller than 512 bytes transfers 512
// bytes; the controller's answer fills the structure's part of the block.
TEST_F(BmicCommandTest, DataInBlocksSmallerThan512BytesTransfer512) {
  RecordingBmicDevice device(handle_);
  SensePhysicalDriveCommand<MNPParameterControlTrait, 0> control(0, 0);
  ASSERT_TRUE(control.Perform(device));
  ASSERT_EQ(device.sent.size(), 1u);
  EXPECT_EQ(device.sent[0].opcode, 0xA4);
  EXPECT_EQ(device.sent[0].length, 512u);
  // The buffer has the size of the transfer, not of the smaller structure, so the controller's 512
  // bytes have room.
  ASSERT_EQ(control.GetDataSize(), 512u);
  // The field is found by its name through the test bench instead of by a fixed number.
  EXPECT_EQ(control.GetData()[SelkBench::Offset("MNP_PARAMETER_CONTROL", "wSectorsRead")], 1)
      << "the drive's controls are read";
  // Every size this opcode takes again is the same.
  device.sent.clear();
  SensePhysicalDriveCommand<MNPParameterControlTrait, 0> again(0, 0);
  ASSERT_TRUE(again.Perform(device));
  ASSERT_EQ(device.sent.size(), 1u);
  EXPECT_EQ(device.sent[0].length, 512u);
}

// Drive 261 is 0x0105. Its low byte, 5, goes into the block number and its high byte, 1, into the
// address above bit 7. With flag 0 the block number is sent as 0x05000000, with flag 1 as 5.
TEST_F(BmicCommandTest, PhysicalDriveIndexIsReversedOnceForStorageSystems) {
  for (uint8_t flag : {0, 1}) {
    SCOPED_TRACE(int(flag));
    RecordingBmicDevice device(handle_, flag);
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> identify(261, 0);
    // The estate has just two drives, so the results are not checked; what counts is the request
    // each call sends. The same object performs twice because a reversal applied to a stored field
    // would undo itself the second time.
    identify.Perform(device);
    identify.Perform(device);
    ASSERT_EQ(device.sent.size(), 2u);
    const uint32_t expected = flag ? 5u : 0x05000000u;
    EXPECT_EQ(device.sent[0].blockNumber, expected);
    EXPECT_EQ(device.sent[1].blockNumber, expected) << "performing again does not reverse back";
    EXPECT_EQ(device.sent[0].address >> 8, 1);
  }
}

// Marks are placed at both ends of the block, so the comparison of all 512 bytes would notice a
// shortened transfer.
TEST_F(BmicCommandTest, LogicalDriveBlocksAreStoredByTheController) {
  RecordingBmicDevice device(handle_);
  LogicalDriveBlock block{};
  std::memcpy(block.bytes, "HBlk", 4);
  block.bytes[511] = 0x5A;
  ASSERT_TRUE((SetLogicalDriveCommand<WriteLogicalDriveTrait>(0, block, 3, 0).Perform(device)));
  SenseLogicalDriveCommand<ReadLogicalDriveTrait> read(0, 3, 0);
  ASSERT_TRUE(read.Perform(device));
  EXPECT_EQ(std::memcmp(read.GetData(), block.bytes, 512), 0);
  // Block 4 lies next to the one just written and still reads as zero, so the write stayed within
  // block 3.
  SenseLogicalDriveCommand<ReadLogicalDriveTrait> unwritten(0, 4, 0);
  ASSERT_TRUE(unwritten.Perform(device));
  EXPECT_EQ(unwritten.GetData()[0], 0);
  // Beyond the drive, or a drive that does not exist: ILLEGAL REQUEST.
  SenseLogicalDriveCommand<ReadLogicalDriveTrait> beyond(0, 4096000, 0);
  EXPECT_FALSE(beyond.Perform(device));
  EXPECT_EQ(beyond.GetSenseKey(), 5);
  SenseLogicalDriveCommand<ReadLogicalDriveTrait> missing(3, 0, 0);
  EXPECT_FALSE(missing.Perform(device));
}

// The byte is used as long as it is below 0xFF, even when the wide field disagrees: 7 wins over 9.
// At 0xFF it is a marker that the count no longer fits, and the wide field supplies it, here 300.
TEST(ConfiguredLogicalDrives, ReadsTheWideCountWhenTheByteIsFull) {
  _IDENTIFY_CONTROLLER identify = {};
  identify.bConfiguredLogicalDrives = 7;
  identify.wExtendedLogicalUnitCount = 9;
  EXPECT_EQ(ConfiguredLogicalDriveCount(identify), 7);
  identify.bConfiguredLogicalDrives = 0xFF;
  identify.wExtendedLogicalUnitCount = 300;
  EXPECT_EQ(ConfiguredLogicalDriveCount(identify), 300);
}

}  // namespace
