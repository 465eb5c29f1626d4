// The controller command base: its retry rule on the process clock, the
// outcome report, and the physical-drive addressing.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commands/BmicCommand.h"
#include "core/OperationReturn.h"
#include "platform/Clock.h"

namespace {

// Answers each send with the next scripted (scsi status, sense key, asc);
// (0, 0, 0) succeeds.
class ScriptedController : public BMICDevice {
 public:
  struct Answer {
    uint8_t scsiStatus, senseKey, asc;
  };
  std::vector<Answer> answers;
  std::vector<BmicRequest> sent;
  uint8_t flag = 0;

  uint8_t GetFlag() override { return flag; }
  uint16_t GetMaxLogicalDrives() override { return 32; }
  uint16_t GetMaxPhysicalDrives() override { return 128; }
  bool Send(BmicRequest& request) override {
    sent.push_back(request);
    const Answer answer =
        answers.empty() ? Answer{0, 0, 0} : answers[std::min(sent.size(), answers.size()) - 1];
    request.scsiStatus = answer.scsiStatus;
    request.senseKey = answer.senseKey;
    request.asc = answer.asc;
    return answer.scsiStatus == 0;
  }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}
};

TEST(BmicCommand, RetriesOnlyWhatTheControllerAsksToRepeat) {
  const struct {
    const char* name;
    ScriptedController::Answer answer;
    uint8_t retryLimit;
    size_t attempts;
    int64_t waited;
  } cases[] = {
      {"unit attention", {2, 6, 0}, 3, 4, 8000},
      {"not ready, becoming ready", {2, 2, 4}, 2, 3, 6000},
      {"illegal request, asc 4", {2, 5, 4}, 1, 2, 4000},
      {"not ready, other asc", {2, 2, 5}, 3, 1, 0},
      {"medium error", {2, 3, 0}, 3, 1, 0},
      {"single attempt", {2, 6, 0}, 0, 1, 0},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    Platform::VirtualClock clock;
    Platform::ScopedClock use(clock);
    ScriptedController controller;
    controller.answers = {entry.answer};
    SenseControllerCommand<IdentifyControllerTrait> command(0, 0);
    command.SetRetryLimit(entry.retryLimit);
    EXPECT_FALSE(command.Perform(controller));
    EXPECT_EQ(entry.attempts, controller.sent.size());
    EXPECT_EQ(entry.waited, clock.Elapsed());
  }

  Platform::VirtualClock clock;
  Platform::ScopedClock use(clock);
  ScriptedController controller;
  controller.answers = {{2, 6, 0}, {0, 0, 0}};
  SenseControllerCommand<IdentifyControllerTrait> command(0, 0);
  EXPECT_TRUE(command.Perform(controller));
  EXPECT_EQ(2u, controller.sent.size());
  EXPECT_EQ(0x11, controller.sent[0].opcode);
  EXPECT_EQ(512u, controller.sent[0].length);
}

TEST(BmicCommand, TheReportRunsOnlyWhileTheResultIsASuccess) {
  ScriptedController controller;
  controller.answers = {{2, 3, 0x11}};
  SenseControllerCommand<IdentifyControllerTrait> command(0, 0);
  command.SetRetryLimit(0);
  Core::OperationReturn result;
  EXPECT_FALSE(PerformBmicCommandAndReport(command, controller, result));
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILURE"));
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_SCSI_STATUS", "2"));
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_SCSI_SENSE_KEY", "3"));
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_SCSI_ASC", "17"));
  EXPECT_FALSE(result.HasAttribute("ATTR_NAME_LOW_LEVEL_STATUS"));

  // Once failed, nothing more is sent.
  EXPECT_FALSE(PerformBmicCommandAndReport(command, controller, result));
  EXPECT_EQ(1u, controller.sent.size());

  ScriptedController good;
  Core::OperationReturn fine;
  EXPECT_TRUE(PerformBmicCommandAndReport(command, good, fine));
  EXPECT_TRUE(fine.IsSuccess());
}

TEST(BmicCommand, PhysicalDriveIndexTravelsInTheBlockNumberAndDriveByte) {
  for (uint8_t flag : {0, 1}) {
    ScriptedController controller;
    controller.flag = flag;
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> command(0x0105, 0);
    command.Perform(controller);
    command.Perform(controller);
    ASSERT_EQ(2u, controller.sent.size());
    for (const BmicRequest& request : controller.sent) {
      EXPECT_EQ(1, request.address);
      EXPECT_EQ(flag != 0 ? 5u : 0x05000000u, request.blockNumber);
      EXPECT_EQ(2048u, request.length);
    }
  }
}

}  // namespace
