// The threshold-violation dump over the simulated controller (drives whose
// monitoring threshold tripped) and over built blocks: flag bits, the index
// base of controllers that count drives from 128, the extended array of
// large controllers and one that passes the block's end.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DeviceFinder.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/MNPViolationsDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/diagnostics/support/ScsiDumpBench.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;
using namespace DiscoveryTest;

namespace {

// A "SENSE_MNP_VIOLATIONS" block: flag bytes by index, the extended offset
// field and the total length.
std::vector<uint8_t> ViolationsBlock(const std::vector<std::pair<size_t, uint8_t>>& flags, size_t total = 512,
                                     uint16_t extendedOffset = 0) {
  std::vector<uint8_t> block(total, 0);
  // Bounds-checked, so a test that places a flag beyond the block throws instead of writing
  // outside it.
  for (const auto& [at, value] : flags) block.at(at) = value;
  // Written after the flags: the offset field sits at 256, directly behind the 256 flag bytes, so
  // an entry aimed at 256 or 257 would be overwritten. A value of 0 leaves the block without an
  // extended array.
  block[256] = uint8_t(extendedOffset);
  block[257] = uint8_t(extendedOffset >> 8);
  // The length goes in low byte first: 641 is 0x0281 and becomes 0x81, 0x02, 0, 0.
  for (int i = 0; i < 4; ++i) block[260 + i] = uint8_t(total >> (8 * i));
  return block;
}

// Each index node under the member: "index>device number|bit positions".
std::vector<std::string> ViolationEntries(const NodePtr& structure, const char* member) {
  std::vector<std::string> entries;
  for (const NodePtr& index : Children(FindMemberByName(structure, member))) {
    std::string text = Attr(index, "ATTR_NAME_VALUE") + ">";
    // Just the associated value is added, so the text reads "129>1". The key of the association is
    // not part of the comparison.
    for (const auto& [key, value] : SubMap(index, "ATTR_NAME_ASSOCIATION")) text += value;
    // A flag byte whose bits have no entry adds nothing here, which leaves an index with its
    // device number alone, such as "5>65413".
    for (const std::string& position : Positions(index)) text += "|" + position;
    entries.push_back(text);
  }
  return entries;
}

// A node and everything under it as text, for comparing two trees.
void FlattenViolations(const NodePtr& node, std::vector<std::string>& out, const std::string& indent = "") {
  // The line holds the node's kind and its attributes, and the indent grows by two blanks per
  // level, so two trees with equal lines agree in nesting and order as well as in content.
  std::string line = indent + Kind(node);
  for (const std::string& key : Keys(node)) line += " " + key + "=" + Attr(node, key.c_str());
  out.push_back(line);
  for (const NodePtr& child : Children(node)) FlattenViolations(child, out, indent + "  ");
}

// Gives each test its own operation and a Dump that runs the dumper into a fresh root and returns
// the one node it added.
class MNPViolationsDumpTest : public testing::Test {
 protected:
  void SetUp() override { InitialiseDictionary(); }

  NodePtr Dump(BMICDevice* device) {
    NodePtr root = StructureNode("root");
    DumpSenseMNPViolations(m_operation, device, root);
    // An EXPECT, since a fatal ASSERT cannot be used in a function that returns a value. The
    // return below therefore copes with an empty root and hands back the root itself.
    EXPECT_EQ(1u, Children(root).size());
    return Children(root).empty() ? root : Children(root)[0];
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
};

// Names of the flag meanings and their status as they appear in the tree. Position texts join bit,
// meaning and status with colons.
constexpr char kMnpSincePower[] = "ATTR_VALUE_THRESHOLD_VIOLATION_FLAG_EXCEEDED_SINCE_POWER";
constexpr char kMnpSinceFactory[] = "ATTR_VALUE_THRESHOLD_VIOLATION_FLAG_EXCEEDED_SINCE_FACTORY";
constexpr char kMnpWarning[] = "ATTR_VALUE_STATUS_WARNING";

// Checks the fixed array when indexes start 128 below device number 0, and that a set bit without
// a meaning still gives an index node.
TEST_F(MNPViolationsDumpTest, FlagBitsOfAControllerThatCountsFrom128) {
  // A transport that is no device of the tree: no controller says it counts
  // its drives from 0.
  ReplyController controller(ViolationsBlock({{0, 0x02}, {5, 0x04}, {129, 0x03}}));
  NodePtr structure = Dump(&controller);
  EXPECT_EQ("SENSE_MNP_VIOLATIONS", Attr(structure, "ATTR_NAME_NAME"));
  EXPECT_EQ("512", Attr(structure, "ATTR_NAME_SIZE"));
  // The device number is the index less 128 in 16 bits: 0 gives 65408, 5 gives 65413 and 129 gives
  // 1. Flag 0x02 is bit 1 and 0x03 is bits 0 and 1, while 0x04 sets bit 2, which has no position
  // node.
  EXPECT_EQ(
      (std::vector<std::string>{"0>65408|1:" + std::string(kMnpSinceFactory) + ":" + kMnpWarning, "5>65413",
                                "129>1|0:" + std::string(kMnpSincePower) + ":" + kMnpWarning +
                                    "|1:" + kMnpSinceFactory + ":" + kMnpWarning}),
      ViolationEntries(structure, "pbThresholdViolationFlags"));
  EXPECT_EQ(0xA3, controller.requests.at(0).opcode);
  // Child 2 is the index node of entry 129, the third flagged one, and its first child is bit 0.
  EXPECT_EQ("ATTR_NAME_THRESHOLD_VIOLATION_FLAG",
            Meta(Children(Children(FindMemberByName(structure, "pbThresholdViolationFlags"))[2])[0]).first);
  // An empty kind is how an absent member shows: this block has no extended array.
  EXPECT_EQ("", Kind(FindMemberByName(structure, "bExtendedThresholdViolationFlags")));
}

// Goes through the limits of the extended array: the drive count from which it appears, and what
// is shown when the block ends before the array does.
TEST_F(MNPViolationsDumpTest, ExtendedArrayOfLargeControllers) {
  const struct {
    const char* name;
    uint16_t maxPhysical;
    std::vector<uint8_t> block;
    // The array's size as text, or a null pointer when no extended member may appear. It follows
    // the controller's drive count, so it stays 300 even if the block holds 100 entries.
    const char* size;
    // Entries of the extended array count from device number 0, so index and number are equal,
    // unlike in the fixed array of the same controller.
    std::vector<std::string> entries;
    // The number of bytes shown when the array passes the block's end, empty when it fits. A block
    // of 612 bytes with offset 512 leaves 100, and offset 0xF000 behind a 512-byte block leaves 0.
    const char* cut;
  } cases[] = {
      {"128 drives: no extended array", 128, ViolationsBlock({{1, 1}}, 512 + 128, 512), nullptr, {}, ""},
      {"129 drives",
       129,
       ViolationsBlock({{512 + 128, 0x01}}, 512 + 129, 512),
       "129",
       {"128>128|0:" + std::string(kMnpSincePower) + ":" + kMnpWarning},
       ""},
      {"300 drives, 100 in the block: cut there",
       300,
       ViolationsBlock({{512 + 99, 0x02}}, 512 + 100, 512),
       "300",
       {"99>99|1:" + std::string(kMnpSinceFactory) + ":" + kMnpWarning},
       "100"},
      {"an offset past the block", 200, ViolationsBlock({}, 512, 0xF000), "200", {}, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyController controller(c.block);
    controller.maxPhysical = c.maxPhysical;
    NodePtr structure = Dump(&controller);
    NodePtr extended = FindMemberByName(structure, "bExtendedThresholdViolationFlags");
    // At 128 drives the member has to be absent even though the block carries an offset of 512 and
    // bytes behind it: the drive count decides.
    if (c.size == nullptr) {
      EXPECT_EQ("", Kind(extended));
      continue;
    }
    EXPECT_EQ(Children(structure).back().Get(), extended.Get()) << "appended after the members";
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(extended));
    EXPECT_EQ("BYTE []", Attr(extended, "ATTR_NAME_TYPE"));
    EXPECT_EQ(c.size, Attr(extended, "ATTR_NAME_SIZE"));
    EXPECT_EQ(c.cut, Attr(extended, "ATTR_NAME_CUT_AT_BLOCK_END"));
    EXPECT_EQ(c.entries, ViolationEntries(structure, "bExtendedThresholdViolationFlags"));
  }
  // The block ends three bytes into the array of 129, so the value text holds three bytes and the
  // last is the flag set at index 2.
  ReplyController small(ViolationsBlock({{512 + 2, 0x01}}, 512 + 3, 512));
  small.maxPhysical = 129;
  EXPECT_EQ(std::string("0x00 0x00 0x01"),
            Attr(FindMemberByName(Dump(&small), "bExtendedThresholdViolationFlags"), "ATTR_NAME_VALUE"));
}

// Runs the dump on a discovered controller and again through one of its drives, and expects
// identical trees.
TEST_F(MNPViolationsDumpTest, ASimulatedControllerAndItsDrivesShowTheSameBlock) {
  nlohmann::json controller = Controller("PENRITH", "D-MNP-01", 3);
  // More than 128 drives, so the dump carries the extended array although just three bays are
  // filled.
  controller["maxPhysicalDrives"] = 300;
  nlohmann::json bays = nlohmann::json::array();
  for (unsigned bay = 1; bay <= 3; ++bay) bays.push_back({{"bay", bay}, {"wear", {{"smartTrip", true}}}});
  controller["physicalDrives"] = bays;
  ScsiDumpTest::LoadAndDiscover(OneControllerEstate(controller));
  DevicePtr device = ScsiDumpTest::First("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_NE(nullptr, device.Get());
  NodePtr structure = Dump(dynamic_cast<BMICDevice*>(device.Get()));
  EXPECT_EQ("300", Attr(FindMemberByName(structure, "bExtendedThresholdViolationFlags"), "ATTR_NAME_SIZE"));
  // Every drive tripped: one entry per drive, by its device number.
  std::vector<unsigned> numbers;
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  Core::DeviceList found;
  finder.Find(found, Core::DeviceFinder::DIRECTION_DOWN);
  std::vector<DevicePtr> drives;
  for (Core::DeviceList::iterator it = found.Begin(); it != found.End(); ++it) drives.push_back(*it);
  for (const DevicePtr& drive : drives) {
    numbers.push_back(unsigned(std::stoul(Text(drive, "ATTR_NAME_DEVICE_NUMBER"))));
  }
  // Fatal and exact, since with no drive found the expected list would be empty and could match an
  // empty dump.
  ASSERT_EQ(3u, numbers.size());
  // The dump lists its entries by index, while the finder's order is that of the tree, so the
  // numbers are sorted before comparing.
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> tripped;
  for (unsigned number : numbers) {
    // Index and device number agree because the extended array counts from 0, and a tripped drive
    // shows bit 0.
    tripped.push_back(std::to_string(number) + ">" + std::to_string(number) + "|0:" + kMnpSincePower + ":" +
                      kMnpWarning);
  }
  EXPECT_EQ(tripped, ViolationEntries(structure, "bExtendedThresholdViolationFlags"));

  BMICDevice* forwarding = dynamic_cast<BMICDevice*>(drives[0].Get());
  ASSERT_NE(nullptr, forwarding);
  // Makes sure that the second dump goes through a different device object; otherwise the
  // comparison would set the controller against itself.
  ASSERT_NE(dynamic_cast<BMICDevice*>(device.Get()), forwarding);
  std::vector<std::string> fromController;
  std::vector<std::string> fromDrive;
  FlattenViolations(structure, fromController);
  // The drive passes the command on, so the block has to be the controller's own, flag for flag
  // and attribute for attribute.
  FlattenViolations(Dump(forwarding), fromDrive);
  EXPECT_EQ(fromController, fromDrive);
}

// A command that fails leaves a named node without a size, and its children are errors instead of
// structure members.
TEST_F(MNPViolationsDumpTest, AFailedReadLeavesOnlyItsStatus) {
  ReplyController controller(ViolationsBlock({{1, 1}}));
  controller.failing = true;
  NodePtr structure = Dump(&controller);
  EXPECT_EQ("SENSE_MNP_VIOLATIONS", Attr(structure, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(structure, "ATTR_NAME_SIZE"));
  for (const NodePtr& error : Children(structure)) EXPECT_EQ("ATTR_NAME_ERROR", Kind(error));
}

}  // namespace
