// The header-block wipe of a logical drive of the device tree, against the
// simulated controller's block store, and the numeric ordering of device
// lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "commands/CommandTypes.h"
#include "commands/DeviceListSort.h"
#include "core/DeviceSubscriber.h"
#include "schema/ArrayController.h"
#include "schema/DezOraz.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveHeaderBlocks.h"
#include "tests/commands/support/RecordingTransports.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using CommandTest::RecordingBmicDevice;
typedef Common::shared_ptr<Core::Device> DevicePtr;

// A controller of the tree whose BMIC side is the test transport.
class SimController : public Schema::ArrayController {
 public:
  // Keeps a bare pointer to the transport, which must outlive this controller.
  explicit SimController(RecordingBmicDevice& transport)
      : Schema::ArrayController(nullptr, 0, 32, 128, "SIM"), m_transport(&transport) {}
  // The header-block code finds its controller as the parent of the logical drive. Forwarding here
  // brings its requests to the recording transport and from there to the simulated block store.
  bool Send(BmicRequest& request) override { return m_transport->Send(request); }

 private:
  RecordingBmicDevice* m_transport;
};

// Takes ownership of a newly allocated device, publishes it under the parent and returns the
// shared pointer. The device must not be owned by anything else yet.
DevicePtr Attach(const DevicePtr& parent, Core::Device* device) {
  DevicePtr held(device);
  Core::DevicePublisher::Publish(*parent, held);
  return held;
}

// Joins two views of one drive: the simulator holds logical drive 0 with its blocks, and the
// device tree holds a LogicalDrive under a SimController. Tests set the size on the tree side,
// place blocks through the transport, run the wipe and then look at both the requests and the
// stored blocks.
class HeaderBlockTest : public testing::Test {
 protected:
  void SetUp() override {
    nlohmann::json controller = SelkBench::ControllerWith({SelkBench::Drive(), SelkBench::Drive()});
    controller["arrays"] =
        nlohmann::json::array({SelkBench::Array({0, 1}, {}, {SelkBench::Logical(0, "1", 4096000)})});
    SelkBench::Load({{"controllers", {controller}}});
    transport_ = std::make_unique<RecordingBmicDevice>(SelkBench::Controllers()[0]);
    root_ = (new Schema::DezOraz())->GetSelf();
    DevicePtr controllerDevice = Attach(root_, new SimController(*transport_));
    drive_ = Attach(controllerDevice, new Schema::LogicalDrive(0, "", "", "", "", nullptr, false, ""));
  }

  // Changes the attribute of the tree's drive and nothing else. The simulated drive keeps its
  // 4096000 blocks, so Write and Read still reach blocks beyond a small size set here.
  void SetSize(uint64_t blocks) {
    drive_->SetAttribute(Core::Attribute("ATTR_NAME_USEABLE_BLOCKS", std::to_string(blocks).c_str()));
  }
  // A block that begins with the text, its other bytes a pattern of the
  // block's number.
  static std::vector<uint8_t> Pattern(uint32_t block, const std::string& text) {
    std::vector<uint8_t> bytes(512);
    // The pattern differs between blocks and shows any byte that was changed by mistake. Byte 4,
    // the first after a four-letter marker, is 4 * 7 + 13 + 1 = 42 in block 1 and 55 in block 2.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + block * 13 + 1);
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
  }
  void Write(uint32_t block, const char* text) {
    LogicalDriveBlock data{};
    const std::vector<uint8_t> bytes = Pattern(block, text);
    std::memcpy(data.bytes, bytes.data(), sizeof data.bytes);
    ASSERT_TRUE((SetLogicalDriveCommand<WriteLogicalDriveTrait>(0, data, block, 0).Perform(*transport_)));
  }
  std::vector<uint8_t> ReadBlock(uint32_t block) {
    SenseLogicalDriveCommand<ReadLogicalDriveTrait> read(0, block, 0);
    EXPECT_TRUE(read.Perform(*transport_));
    return std::vector<uint8_t>(read.GetData(), read.GetData() + 512);
  }
  // Returns five bytes, not four, so that the zero written after the new marker is visible too.
  std::string Read(uint32_t block) {
    const std::vector<uint8_t> bytes = ReadBlock(block);
    return std::string(bytes.begin(), bytes.begin() + 5);
  }
  // Lists the blocks of the logged requests with this opcode in sending order. The helpers Write,
  // ReadBlock and Read use the same transport, so tests clear the log after preparing blocks.
  std::vector<uint32_t> BlocksSent(uint8_t opcode) {
    std::vector<uint32_t> blocks;
    for (const auto& sent : transport_->sent)
      if (sent.opcode == opcode) blocks.push_back(sent.blockNumber);
    return blocks;
  }
  Schema::LogicalDrive& Drive() { return *dynamic_cast<Schema::LogicalDrive*>(drive_.Get()); }

  // Declared before the tree pointers, so it is destroyed after them. SimController refers to it
  // without owning it.
  std::unique_ptr<RecordingBmicDevice> transport_;
  DevicePtr root_;
  DevicePtr drive_;
};

TEST_F(HeaderBlockTest, AFixedHeaderBlockEndsTheSearch) {
  SetSize(4096000);
  // The wipe reaches the controller through the drive's parent, so the tree must be linked
  // correctly for the checks below to mean anything.
  ASSERT_TRUE(drive_->HasParent());
  ASSERT_NE(dynamic_cast<BMICDevice*>(drive_->GetParent().Get()), nullptr);
  Write(1, "HBlk");
  transport_->sent.clear();
  DisableHeaderBlocks(Drive());
  // Both fixed blocks are looked at first, then block 1 is read again for its rewrite. No computed
  // place follows, because a fixed block carried the marker.
  EXPECT_EQ(BlocksSent(0x20), (std::vector<uint32_t>{1, 2, 1}));
  EXPECT_EQ(BlocksSent(0x30), (std::vector<uint32_t>{1}));
  // The explicit length keeps the terminating zero in the expected string.
  EXPECT_EQ(Read(1), std::string("DBlk\0", 5));
}

TEST_F(HeaderBlockTest, OnlyTheMarkerOfTheBlockChanges) {
  SetSize(4096000);
  Write(2, "HBlk");
  DisableHeaderBlocks(Drive());
  std::vector<uint8_t> expected = Pattern(2, "HBlk");
  // Five bytes are replaced, the marker and the zero after it. The remaining 507 must still be the
  // pattern.
  std::memcpy(expected.data(), "DBlk", 5);
  EXPECT_EQ(ReadBlock(2), expected);
}

// Blocks 1 and 2 are looked at whatever the size; a size that is known
// bounds every block read, one that is not known bounds none of them.
TEST_F(HeaderBlockTest, TheFixedBlocksUnderAKnownOrUnknownSize) {
  // Text that is not a number counts as an unknown size, just like a missing attribute. A known
  // size admits block numbers below it: with "2" block 1 is wiped and block 2 is not even read,
  // and with "0" nothing is read.
  const struct {
    const char* size;  // null: no attribute
    std::vector<uint32_t> read;
    std::vector<uint32_t> written;
  } cases[] = {
      {nullptr, {1, 2, 1, 2}, {1, 2}},
      {"many", {1, 2, 1, 2}, {1, 2}},
      {"2", {1, 1}, {1}},
      {"0", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size ? c.size : "no size");
    // Builds a new estate and a new tree for each case, so that neither the size attribute nor the
    // wiped blocks of the previous case remain.
    SetUp();
    if (c.size != nullptr) drive_->SetAttribute(Core::Attribute("ATTR_NAME_USEABLE_BLOCKS", c.size));
    Write(1, "HBlk");
    Write(2, "HBlk");
    transport_->sent.clear();
    DisableHeaderBlocks(Drive());
    EXPECT_EQ(BlocksSent(0x20), c.read);
    EXPECT_EQ(BlocksSent(0x30), c.written);
    for (uint32_t block : {1u, 2u}) {
      const bool wiped = std::find(c.written.begin(), c.written.end(), block) != c.written.end();
      // A block that was not wiped keeps "HBlk" and its own pattern byte. For block 2 that byte is
      // 55, the character 7.
      EXPECT_EQ(Read(block),
                wiped ? std::string("DBlk\0", 5) : std::string("HBlk") + char(Pattern(block, "")[4]));
    }
  }
}

TEST_F(HeaderBlockTest, ComputedPlacesFollowTheDriveSize) {
  SetSize(16065);
  transport_->sent.clear();
  DisableHeaderBlocks(Drive());
  // After the fixed blocks 1 and 2 come twelve computed pairs of neighbouring blocks. The pairs at
  // 69 and 67 come up twice and are read again each time, so the order and the repeats are part of
  // the expectation.
  EXPECT_EQ(BlocksSent(0x20), (std::vector<uint32_t>{1,  2,  79, 80, 73, 74, 69, 70, 67, 68,  117, 118, 91,
                                                     92, 77, 78, 71, 72, 69, 70, 67, 68, 111, 112, 89,  90}));
  EXPECT_TRUE(BlocksSent(0x30).empty());
  EXPECT_FALSE(IsHeaderBlock(Drive(), 79));
}

TEST_F(HeaderBlockTest, BothBlocksOfAComputedPairAreRewritten) {
  SetSize(16065);
  // The marker is placed in both halves of the pair at 73, to show that a hit in the first block
  // does not keep the second from being rewritten.
  Write(73, "HBlk");
  Write(74, "HBlk");
  EXPECT_TRUE(IsHeaderBlock(Drive(), 74));
  DisableHeaderBlocks(Drive());
  EXPECT_EQ(Read(73), std::string("DBlk\0", 5));
  EXPECT_EQ(Read(74), std::string("DBlk\0", 5));
  EXPECT_FALSE(IsHeaderBlock(Drive(), 74));
}

TEST_F(HeaderBlockTest, ATinyDriveReadsNoComputedBlock) {
  SetSize(100);
  transport_->sent.clear();
  DisableHeaderBlocks(Drive());
  // The two fixed blocks lie below the size of 100 and are read. The computed places lead to no
  // read at all on a drive this small.
  EXPECT_EQ(BlocksSent(0x20), (std::vector<uint32_t>{1, 2}));
}

TEST(DeviceListSort, OrdersByTheNumberTheAttributeHolds) {
  // The last case needs more than 32 bits: 4294967296 is 2 to the power of 32, so cut to 32 bits
  // it would become 0 and sort before 17.
  const struct {
    const char* name;
    std::vector<const char*> values;
    int32_t descending;
    std::vector<const char*> sorted;
  } cases[] = {
      {"empty", {}, 0, {}},
      {"one", {"5"}, 0, {"5"}},
      {"ascending", {"3", "1", "2"}, 0, {"1", "2", "3"}},
      {"descending", {"3", "1", "2"}, 1, {"3", "2", "1"}},
      {"block counts beyond 32 bits",
       {"4294967296", "3000000000", "17"},
       0,
       {"17", "3000000000", "4294967296"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceList devices;
    for (const char* value : c.values) {
      DevicePtr device(new Schema::LogicalDrive(0, "", "", "", "", nullptr, false, ""));
      device->SetAttribute(Core::Attribute("ATTR_NAME_TOTAL_BLOCKS", value));
      devices.PushBack(device);
    }
    DeviceAttributeOrder order;
    order.attributeName = Common::string("ATTR_NAME_TOTAL_BLOCKS");
    order.descending = c.descending;
    // Sorts in place between the two iterators. For the empty case they are equal, and the list
    // must stay empty.
    SortDeviceList(devices.Begin(), devices.End(), order);
    std::vector<std::string> sorted;
    for (DeviceList::iterator it = devices.Begin(); it != devices.End(); ++it)
      sorted.push_back((*it)->GetValueString("ATTR_NAME_TOTAL_BLOCKS").CStr());
    EXPECT_EQ(sorted, std::vector<std::string>(c.sorted.begin(), c.sorted.end()));
  }
}

}  // namespace
