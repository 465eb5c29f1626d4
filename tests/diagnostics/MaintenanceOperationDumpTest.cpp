// The maintenance operation dumper over replies built in code: index nodes
// for drives with flags, the index base of controllers without SAS features
// or the small drive map, the extended array of large controllers (one past
// the reply's end included), a failed read, and a blink started on the
// simulated controller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/MaintenanceOperationDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "tests/diagnostics/support/ControllerTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;

namespace {

// Builds a reply byte by byte, lets the dumper read it through a controller tree and returns the
// structure node. The last controller and root stay in the fixture, so a test can look at the
// requests sent or drive the dumper itself.
class MaintenanceOperationDumpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InitialiseDictionary(); }

  // Takes pairs of offset and byte value for an otherwise zeroed reply. The defaults, 128 drives
  // and 512 bytes, are the layout without an extended array.
  NodePtr Dump(const std::vector<std::pair<size_t, uint64_t>>& bytes, uint16_t maxPhysical = 128,
               size_t length = 512) {
    std::vector<uint8_t> reply(length, 0);
    for (const auto& b : bytes) PutLittle(reply, b.first, b.second, 1);
    // Written after the caller's bytes, so the length field at 268 matches the reply's real length
    // whatever was passed in.
    PutLittle(reply, 268, length, 4);
    m_controller = MakeControllerTree({}, {});
    m_controller->reply = reply;
    m_controller->maxPhysical = maxPhysical;
    m_root = StructureNode("root");
    DumpMaintenanceOperation(m_operation, m_controller, m_root);
    std::vector<NodePtr> children = Children(m_root);
    // Anything but exactly one child gives an empty node, which callers catch with an assert
    // before they look inside.
    return children.size() == 1 ? children[0] : NodePtr();
  }

  // "index>device number:bits" of each index node under the member.
  static std::vector<std::string> Drives(const NodePtr& member) {
    std::vector<std::string> drives;
    for (const NodePtr& index : Children(member)) {
      EXPECT_EQ("ATTR_NAME_INDEX", Kind(index));
      std::string text = Attr(index, "ATTR_NAME_VALUE") + ">";
      for (const auto& entry : SubMap(index, "ATTR_NAME_ASSOCIATION")) text += entry.second;
      text += ":";
      for (const NodePtr& bit : Children(index)) {
        EXPECT_EQ("ATTR_NAME_BIT_POSITION", Kind(bit));
        EXPECT_EQ("ATTR_NAME_MAINTENANCE_FLAGS", Meta(bit).first);
        // These bits carry a meaning but no status, so a status attribute on one of them counts as
        // a failure.
        EXPECT_FALSE(Has(bit, "ATTR_NAME_STATUS"));
        // Positions are joined without separators: flags 0x07 read "012" and 0x05 read "02".
        text += Attr(bit, "ATTR_NAME_VALUE");
      }
      drives.push_back(text);
    }
    return drives;
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
  TreeController* m_controller = nullptr;
  NodePtr m_root;
};

TEST_F(MaintenanceOperationDumpTest, DrivesWithFlagsGetIndexNodes) {
  // The tree's controller offers neither SAS features nor the small map:
  // entries count from device number -128.
  NodePtr structure = Dump({{8 + 130, 0x07}, {8 + 131, 0x08}, {8 + 255, 0x05}, {8 + 5, 0x02}});
  ASSERT_NE(nullptr, structure.Get());
  // The flags start at byte 8, and the device number is the entry less 128 in 16 bits: 130 gives
  // 2, 255 gives 127 and 5 gives 65413. Flag 0x08 is bit 3, which has no meaning, so entry 131 has
  // a node without bits.
  EXPECT_EQ((std::vector<std::string>{"5>65413:1", "130>2:012", "131>3:", "255>127:02"}),
            Drives(FindMemberByName(structure, "pbMaintenanceFlags")));
  const std::string M = "ATTR_VALUE_MAINTENANCE_FLAGS_";
  // Element 1 is the node of entry 130, the one with its three lowest bits set.
  EXPECT_EQ((std::vector<std::string>{"0:" + M + "BLINKING", "1:" + M + "POWER_SUPPLY_LOAD_TEST_A_RUNNING",
                                      "2:" + M + "POWER_SUPPLY_LOAD_TEST_B_RUNNING"}),
            Positions(Children(FindMemberByName(structure, "pbMaintenanceFlags")).at(1)));
  // The structure ends with its own last member, so nothing was appended for 128 drives.
  EXPECT_EQ("dwFixedStructureLength", Attr(Children(structure).back(), "ATTR_NAME_NAME"));

  structure = Dump({});
  EXPECT_TRUE(Children(FindMemberByName(structure, "pbMaintenanceFlags")).empty());
}

// Gives one reply both a flag in the fixed array and flags in the extended one, to show that the
// two count their drives from different bases.
TEST_F(MaintenanceOperationDumpTest, LargeControllersShowTheExtendedArray) {
  const struct {
    const char* what;
    uint16_t maxPhysical;
    size_t length;
    uint16_t offset;
    std::vector<std::string> drives;
    // How many entries were shown before the reply ended, or empty when the array fits: 612 - 512
    // leaves 100, and an offset of 700 in 641 bytes leaves 0.
    const char* cut;
  } cases[] = {
      {"129 drives", 129, 512 + 129, 512, {"0>0:0", "128>128:1"}, ""},
      {"200 drives, half in the reply", 200, 612, 512, {"0>0:0"}, "100"},
      {"offset past the end", 129, 512 + 129, 700, {}, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<size_t, uint64_t>> bytes = {
        {264, c.offset & 0xFF}, {265, c.offset >> 8}, {8 + 3, 0x01}};
    // Marks are set just where the reply reaches. With 641 bytes both fit, with 612 bytes only the
    // first. In the last case they are in the reply, but offset 700 points past them.
    if (512 < c.length) bytes.push_back({512, 0x01});
    if (512 + 128 < c.length) bytes.push_back({512 + 128, 0x02});
    NodePtr structure = Dump(bytes, c.maxPhysical, c.length);
    ASSERT_NE(nullptr, structure.Get());
    // Entry 3 of the fixed array still counts from its base.
    EXPECT_EQ((std::vector<std::string>{"3>65411:0"}),
              Drives(FindMemberByName(structure, "pbMaintenanceFlags")));
    NodePtr extended = Children(structure).back();
    EXPECT_EQ("bExtendedMaintenanceFlags", Attr(extended, "ATTR_NAME_NAME"));
    EXPECT_EQ("BYTE []", Attr(extended, "ATTR_NAME_TYPE"));
    EXPECT_EQ(std::to_string(c.maxPhysical), Attr(extended, "ATTR_NAME_SIZE"));
    EXPECT_EQ(std::to_string(c.offset), Attr(extended, "ATTR_NAME_OFFSET"));
    EXPECT_EQ(c.cut, Attr(extended, "ATTR_NAME_CUT_AT_BLOCK_END"));
    // The entries that lie inside the reply: 129 in the first case, the smaller of 200 and 100 in
    // the second, 0 in the third. Testing the offset first keeps the unsigned subtraction from
    // wrapping.
    const size_t shown = c.offset >= c.length ? 0 : std::min<size_t>(c.maxPhysical, c.length - c.offset);
    // A byte prints as "0x00" and a blank, five characters, less the last blank: 129 entries make
    // 644. Zero is handled apart, as 0 * 5 - 1 would wrap.
    EXPECT_EQ(shown == 0 ? 0 : shown * 5 - 1, Attr(extended, "ATTR_NAME_VALUE").size());
    EXPECT_EQ(c.drives, Drives(extended));
  }
  // 128 drives: no extended member.
  NodePtr structure = Dump({}, 128);
  EXPECT_NE("bExtendedMaintenanceFlags", Attr(Children(structure).back(), "ATTR_NAME_NAME"));
}

TEST_F(MaintenanceOperationDumpTest, AFailedReadLeavesOnlyItsStatus) {
  // Set up by hand and not through Dump, because the controller has to be marked as failing before
  // the dumper sends its command.
  m_controller = MakeControllerTree({}, {});
  m_controller->failing = true;
  m_root = StructureNode("root");
  DumpMaintenanceOperation(m_operation, m_controller, m_root);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr failed = Children(m_root)[0];
  EXPECT_EQ("MAINTENANCE_OPERATION", Attr(failed, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(failed, "ATTR_NAME_SIZE"));
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(failed).at(0)));
  EXPECT_EQ(0x17, m_controller->requests.at(0).opcode);
}

// A blink of drive 1 set on the simulated controller shows in the dump.
TEST_F(MaintenanceOperationDumpTest, DumpsABlinkOfTheSimulatedController) {
  nlohmann::json controller = DiscoveryTest::Controller("PENRITH", "D-MO-01", 3);
  controller["physicalDrives"] = DiscoveryTest::NumberedDrives(4);
  const DiscoveryTest::DevicePtr device =
      DiscoveryTest::LoadOneController(DiscoveryTest::OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  BMICDevice* bmic = dynamic_cast<BMICDevice*>(device.Get());
  std::vector<uint8_t> block(512, 0);
  PutLittle(block, 0, 600, 4);  // a minute, in tenths of a second
  // Drive 1's flag byte, with bit 0 for blinking. The block sent has its flags at the same offset
  // 8 as the block the dumper reads.
  block[8 + 1] = 0x01;
  SetControllerCommand<SetMaintenanceTrait> set(block.data(), block.size(), 0, 0);
  ASSERT_TRUE(set.Perform(bmic));

  // Asked of the controller rather than assumed, since the base depends on what the controller
  // offers.
  const uint16_t base = PerDriveIndexBase(bmic);
  m_root = StructureNode("root");
  DumpMaintenanceOperation(m_operation, bmic, m_root);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr structure = Children(m_root)[0];
  EXPECT_EQ("512", Attr(structure, "ATTR_NAME_SIZE"));
  // Entry 1 less the base in 16 bits: base 0 gives device number 1, while a base of 128 would give
  // 65409.
  EXPECT_EQ((std::vector<std::string>{"1>" + std::to_string(uint16_t(1 - base)) + ":0"}),
            Drives(FindMemberByName(structure, "pbMaintenanceFlags")));
}

}  // namespace
