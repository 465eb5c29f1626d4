// The pause, resume, join/split and change-configuration commands as the
// transport receives them: what travels, at what size, and that a set
// command keeps its own copy of the caller's block.

#include <gtest/gtest.h>

#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "tests/commands/support/RecordingTransports.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

// Keeps the bytes of each request besides its fields.
class CapturingController : public CommandTest::RecordingBmicDevice {
 public:
  explicit CapturingController(SELK_HANDLE handle) : RecordingBmicDevice(handle) {}
  // Copies the data before forwarding, while the request still shows what the command passed in.
  // The base class logs the same request in sent, so entry i of data, nullData and sent describe
  // one request.
  bool Send(BmicRequest& request) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(request.data);
    data.emplace_back(bytes == nullptr ? std::vector<uint8_t>()
                                       : std::vector<uint8_t>(bytes, bytes + request.length));
    // Recorded separately, because an empty copy alone cannot tell a null pointer from a buffer of
    // length zero.
    nullData.push_back(request.data == nullptr);
    return RecordingBmicDevice::Send(request);
  }
  std::vector<std::vector<uint8_t>> data;
  std::vector<bool> nullData;
};

// Provides a simulated controller with one logical drive on two physical drives. The tests look at
// the recorded requests and do not check what Perform returns.
class JoinSplitCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    nlohmann::json controller = SelkBench::ControllerWith({SelkBench::Drive(), SelkBench::Drive()});
    controller["arrays"] =
        nlohmann::json::array({SelkBench::Array({0, 1}, {}, {SelkBench::Logical(0, "1", 4096000)})});
    SelkBench::Load({{"controllers", {controller}}});
    handle_ = SelkBench::Controllers()[0];
  }
  SELK_HANDLE handle_ = nullptr;
};

TEST_F(JoinSplitCommandsTest, PauseAndResumeCarryNoData) {
  CapturingController controller(handle_);
  // The first argument travels as the block number, so 1 and 0 let the checks below tell the two
  // commands apart by more than their opcode.
  NoTransferControllerCommand<PauseBackgroundActivityTrait> pause(1, 0);
  NoTransferControllerCommand<ResumeBackgroundActivityTrait> resume(0, 0);
  pause.Perform(controller);
  resume.Perform(controller);
  ASSERT_EQ(2u, controller.sent.size());
  const struct {
    uint8_t opcode;
    uint32_t blockNumber;
  } expected[] = {{0x98, 1}, {0x99, 0}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].opcode, controller.sent[i].opcode);
    EXPECT_EQ(expected[i].blockNumber, controller.sent[i].blockNumber);
    // Direction 2 goes with a request without data, while the set commands in the next test travel
    // with direction 1.
    EXPECT_EQ(2u, controller.sent[i].direction);
    EXPECT_EQ(0u, controller.sent[i].length);
    EXPECT_TRUE(controller.nullData[i]);
  }
}

TEST_F(JoinSplitCommandsTest, SetCommandsSendTheWholeBlockAsItWasWhenBuilt) {
  // A block grown past the structure, as a large controller's sense returns.
  const size_t grown = sizeof(_LOGICAL_DRIVE_CONFIG) + 64;
  // Two structures are allocated to have room for the 64 extra bytes, and the second argument
  // gives the size that counts. It must not exceed the allocation.
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block(new _LOGICAL_DRIVE_CONFIG[2](), grown);
  // Marks the last byte of the grown block, which lies past the structure. It arrives only if the
  // command sends the full byte size and not sizeof the structure.
  reinterpret_cast<uint8_t*>(block.Get())[grown - 1] = 0xA5;
  block.Get()->bBreakUpFlags = 1;
  // Both commands are built before the block is changed below. They must therefore send flag 1 and
  // the end byte 0xA5, not the later 2 and 0.
  SetLogicalDriveCommand<JoinSplitLogicalDriveTrait> split(3, block, 0, 0);
  SetLogicalDriveCommand<ChangeLogicalDriveConfigurationTrait> change(4, block, 0, 0);
  // Later changes to the caller's block reach neither command.
  block.Get()->bBreakUpFlags = 2;
  reinterpret_cast<uint8_t*>(block.Get())[grown - 1] = 0;

  CapturingController controller(handle_);
  split.Perform(controller);
  change.Perform(controller);
  ASSERT_EQ(2u, controller.sent.size());
  const struct {
    uint8_t opcode;
    uint16_t address;
  } expected[] = {{0x5E, 3}, {0x54, 4}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].opcode, controller.sent[i].opcode);
    // The first constructor argument is the logical drive's number and travels as the address.
    EXPECT_EQ(expected[i].address, controller.sent[i].address);
    EXPECT_EQ(1u, controller.sent[i].direction);
    EXPECT_EQ(0u, controller.sent[i].blockNumber);
    ASSERT_EQ(grown, controller.data[i].size());
    EXPECT_EQ(1, controller.data[i][offsetof(_LOGICAL_DRIVE_CONFIG, bBreakUpFlags)]);
    EXPECT_EQ(0xA5, controller.data[i][grown - 1]);
  }
}

TEST_F(JoinSplitCommandsTest, AWholeBlockCopyHoldsTheBlockAndZerosPastIt) {
  const size_t grown = sizeof(_LOGICAL_DRIVE_CONFIG) + 64;
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block(new _LOGICAL_DRIVE_CONFIG[2](), grown);
  auto* bytes = reinterpret_cast<uint8_t*>(block.Get());
  // Fills the whole allocation, including the part beyond the grown size, so that a copy which
  // takes too many bytes shows up as 0x5A where a zero belongs.
  std::memset(bytes, 0x5A, 2 * sizeof(_LOGICAL_DRIVE_CONFIG));
  SetLogicalDriveCommand<JoinSplitLogicalDriveTrait> split(3, block, 0, 0);

  const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> whole = split.WholeBlock();
  ASSERT_EQ(grown, whole.ByteSize());
  const auto* copied = reinterpret_cast<const uint8_t*>(whole.Get());
  // Runs over the full two structures, so the copy must have storage that large even though its
  // byte size is smaller. The byte at grown - 1 is still 0x5A and the one at grown is already 0.
  for (size_t i = 0; i < 2 * sizeof(_LOGICAL_DRIVE_CONFIG); ++i) {
    ASSERT_EQ(i < grown ? 0x5A : 0, copied[i]) << i;
  }
}

}  // namespace
