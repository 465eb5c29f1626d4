// The MNP statistics commands as they reach a controller: the block number
// carries the drive number's low byte, the statistics set and the
// sub-function; the high byte of the drive number travels as the drive byte.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commands/MnpStatisticsCommands.h"

namespace {

class Recorder : public BMICDevice {
 public:
  std::vector<BmicRequest> sent;
  std::vector<std::vector<uint8_t>> data;

  uint8_t GetFlag() override { return 1; }
  uint16_t GetMaxLogicalDrives() override { return 64; }
  uint16_t GetMaxPhysicalDrives() override { return 512; }
  bool Send(BmicRequest& request) override {
    sent.push_back(request);
    const uint8_t* bytes = static_cast<const uint8_t*>(request.data);
    data.emplace_back(bytes, bytes + request.length);
    return true;
  }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}
};

TEST(MnpStatisticsCommands, RequestsCarryDriveSetAndSubFunction) {
  ControllerBlock<512> block{};
  block.bytes[208] = 7;
  const struct {
    const char* name;
    uint16_t drive;
    uint8_t opcode;
    uint32_t direction;
    uint32_t blockNumber;
    uint16_t address;
  } cases[] = {
      {"sense", 5, 0xA0, 0, 0x05010200u, 0},
      {"set", 5, 0xF3, 1, 0x05000800u, 0},
      {"reset", 5, 0xA0, 1, 0x05008400u, 0},
      // Device number 200 plus 128 on a controller without SAS features.
      {"sense of drive 328", 328, 0xA0, 0, 0x48010200u, 0x0100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder controller;
    bool sent = false;
    if (std::strcmp(c.name, "set") == 0) {
      SetMNPStatistics command(c.drive, 0, 8, block);
      sent = command.Perform(controller);
    } else if (std::strcmp(c.name, "reset") == 0) {
      ResetMNPStatistics command(c.drive, 0, 0x84, block);
      sent = command.Perform(controller);
    } else {
      SenseMNPStatistics command(c.drive, 1, 2);
      sent = command.Perform(controller);
    }
    ASSERT_TRUE(sent);
    ASSERT_EQ(1u, controller.sent.size());
    const BmicRequest& request = controller.sent[0];
    EXPECT_EQ(c.opcode, request.opcode);
    EXPECT_EQ(c.direction, request.direction);
    EXPECT_EQ(c.blockNumber, request.blockNumber);
    EXPECT_EQ(c.address, request.address);
    EXPECT_EQ(0u, request.extraParameter);
    ASSERT_EQ(512u, request.length);
    // A write carries the caller's block, never byte-swapped for the
    // storage-system transport.
    EXPECT_EQ(c.direction == 1 ? 7 : 0, controller.data[0][208]);
  }
}

TEST(MnpStatisticsCommands, ASenseSentAgainCarriesTheNewSubFunction) {
  Recorder controller;
  SenseMNPStatistics sense(131, 0, 2);
  ASSERT_TRUE(sense.Perform(controller));
  sense.SetSubfunction(8);
  ASSERT_TRUE(sense.Perform(controller));
  ASSERT_EQ(2u, controller.sent.size());
  EXPECT_EQ(0x83000200u, controller.sent[0].blockNumber);
  EXPECT_EQ(0x83000800u, controller.sent[1].blockNumber);
}

}  // namespace
