// The structure dump engine over payloads laid out from the dictionary: plain
// members with their value texts, reserved members left out, nested
// structures with one instance per element, and the member lookup.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/StructureDictionary.h"
#include "diagnostics/StructureDump.h"
#include "tests/diagnostics/support/DiagnosticTree.h"

using namespace DiagnosticTest;

namespace {

// Lays raw bytes out in blocks, has DumpStructure turn them into attribute nodes under a parent
// node, and compares names, types, sizes, offsets and value texts with literals. The dictionary is
// shared by the suite and has to be loaded before a structure name can be resolved, so the suite
// setup does that once. Nodes are then reached through FindMemberByName or Children, and its own
// test pins how that lookup treats duplicates, unnamed nodes and misses. The last test covers the
// status-to-key functions for fan and power supply modules, which need no tree.
class StructureDumpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InitialiseDictionary(); }
};

// IDENTIFY_LOGICAL_DRIVE with a few members set.
std::vector<unsigned char> IdentifyLogicalDrive() {
  // The DumpStructure overload without a length gets a bare pointer, so the block has to cover the
  // full 512 bytes of the structure.
  std::vector<unsigned char> block(512, 0);
  block[0] = 0x00;
  // Words are little-endian in the block: bytes 00 02 read back as 0x0200, which is 512.
  block[1] = 0x02;  // wBlockSize 512
  const uint32_t blocks = 0x01020304;
  // Copied in host byte order, so the expected text 0x01020304 holds on a little-endian host.
  // Offset 2 is not aligned for a 4-byte store, hence memcpy.
  std::memcpy(&block[2], &blocks, 4);
  block[6] = 0x10;  // logicalDriveParamTable.wMaxCylinders low byte
  // The table starts at block offset 6 and this member sits 2 bytes into it, so 6 + 2 = 8.
  block[8] = 0xFF;  // .bMaxHeads
  std::memcpy(&block[30], "payroll", 7);
  // Set to a nonzero value so that leaving the member out is shown to depend on its being
  // reserved, not on its being zero.
  block[23] = 0xAA;  // reserved3
  return block;
}

TEST_F(StructureDumpTest, PlainMembersCarryNameTypeSizeOffsetAndValueText) {
  std::vector<unsigned char> block = IdentifyLogicalDrive();
  NodePtr node = StructureNode("IDENTIFY_LOGICAL_DRIVE");
  DumpStructure("IDENTIFY_LOGICAL_DRIVE", block.data(), node);

  EXPECT_EQ("512", Attr(node, "ATTR_NAME_SIZE"));
  EXPECT_EQ("IDENTIFY_LOGICAL_DRIVE", Attr(node, "ATTR_NAME_NAME"));
  // Reserved members make no node; the rest keep dictionary order.
  EXPECT_EQ((std::vector<std::string>{"wBlockSize", "dwBlocksOnVolume", "logicalDriveParamTable",
                                      "bFaultToleranceMode", "bBIOSDisableFlag", "dwVolumeIdentifier",
                                      "sVolumeLabel", "qwBigBlocksInLogicalDrive", "bPage83Identifier"}),
            ChildNames(node));

  const struct {
    const char* member;
    const char* type;
    const char* size;
    const char* offset;
    // A std::string rather than a char pointer, because the volume label keeps its zero bytes: 7
    // characters of text plus 57 zeros make the declared 64. Comparing as a C string would stop
    // after "payroll".
    std::string value;
  } cases[] = {
      {"wBlockSize", "WORD", "2", "0", "0x0200"},
      {"dwBlocksOnVolume", "DWORD", "4", "2", "0x01020304"},
      {"bFaultToleranceMode", "BYTE", "1", "22", "0x00"},
      {"sVolumeLabel", "char []", "64", "30", std::string("payroll") + std::string(57, '\0')},
      {"bPage83Identifier", "BYTE []", "16", "102",
       "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    NodePtr member = FindMemberByName(node, c.member);
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    // Compares the whole key list, so an additional attribute on a plain member fails here as well
    // as a lost one.
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_OFFSET", "ATTR_NAME_SIZE",
                                        "ATTR_NAME_TYPE", "ATTR_NAME_VALUE"}),
              Keys(member));
    EXPECT_EQ(c.type, Attr(member, "ATTR_NAME_TYPE"));
    EXPECT_EQ(c.size, Attr(member, "ATTR_NAME_SIZE"));
    EXPECT_EQ(c.offset, Attr(member, "ATTR_NAME_OFFSET"));
    EXPECT_EQ(c.value, Attr(member, "ATTR_NAME_VALUE"));
    EXPECT_TRUE(Children(member).empty());
  }
}

TEST_F(StructureDumpTest, ANestedMemberHasOneInstancePerElementWithRelativeOffsets) {
  // One element: the parameter table of IDENTIFY_LOGICAL_DRIVE.
  std::vector<unsigned char> block = IdentifyLogicalDrive();
  NodePtr node = StructureNode("IDENTIFY_LOGICAL_DRIVE");
  DumpStructure("IDENTIFY_LOGICAL_DRIVE", block.data(), node);
  NodePtr table = FindMemberByName(node, "logicalDriveParamTable");
  EXPECT_EQ("ATTR_NAME_MEMBER_STRUCTURE", Kind(table));
  // No ATTR_NAME_VALUE here: a nested structure's values sit on the members below its instances.
  EXPECT_EQ(
      (std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_OFFSET", "ATTR_NAME_SIZE", "ATTR_NAME_TYPE"}),
      Keys(table));
  EXPECT_EQ("DRIVE_PARAM_TABLE", Attr(table, "ATTR_NAME_TYPE"));
  EXPECT_EQ("6", Attr(table, "ATTR_NAME_OFFSET"));
  // Stops the test before the index on the next line if there is no instance.
  ASSERT_EQ(1u, Children(table).size());
  NodePtr instance = Children(table)[0];
  EXPECT_EQ("ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", Kind(instance));
  EXPECT_EQ("0", Attr(instance, "ATTR_NAME_OFFSET"));
  EXPECT_EQ("16", Attr(instance, "ATTR_NAME_SIZE"));
  // Byte 6 holds 0x10 and byte 7 is zero, which gives the word 0x0010.
  EXPECT_EQ("0x0010", Attr(FindMemberByName(instance, "wMaxCylinders"), "ATTR_NAME_VALUE"));
  EXPECT_EQ("0", Attr(FindMemberByName(instance, "wMaxCylinders"), "ATTR_NAME_OFFSET"));
  EXPECT_EQ("0xFF", Attr(FindMemberByName(instance, "bMaxHeads"), "ATTR_NAME_VALUE"));
  // Counted from the start of the instance: block offset 8 less the table's 6.
  EXPECT_EQ("2", Attr(FindMemberByName(instance, "bMaxHeads"), "ATTR_NAME_OFFSET"));

  // An array of structures: fourteen elements of 1,740 bytes, each read from
  // its own place.
  std::vector<unsigned char> profile(24368, 0);
  // Sets just the low byte of each dwDate. Element 13 starts at 13 * 1740 = 22620 and gets 14, so
  // reading every element from the first one's place would show 1 throughout.
  for (int i = 0; i < 14; ++i) profile[size_t(i) * 1740] = uint8_t(i + 1);  // dwDate of element i
  NodePtr total = StructureNode("VOLUME_PROFILE_DATA_TOTAL");
  DumpStructure("VOLUME_PROFILE_DATA_TOTAL", profile.data(), total);
  NodePtr data = FindMemberByName(total, "volumeProfileData");
  EXPECT_EQ("VOLUME_PROFILE_DATA []", Attr(data, "ATTR_NAME_TYPE"));
  // Bytes of the whole array, 14 * 1740 = 24360. The block is 8 bytes longer.
  EXPECT_EQ("24360", Attr(data, "ATTR_NAME_SIZE"));
  std::vector<NodePtr> instances = Children(data);
  ASSERT_EQ(14u, instances.size());
  for (size_t i = 0; i < instances.size(); ++i) {
    SCOPED_TRACE(i);
    // An instance's offset counts from the start of the array, while the dwDate offset checked
    // below counts from the instance and so stays 0.
    EXPECT_EQ(std::to_string(i * 1740), Attr(instances[i], "ATTR_NAME_OFFSET"));
    EXPECT_EQ("1740", Attr(instances[i], "ATTR_NAME_SIZE"));
    NodePtr date = FindMemberByName(instances[i], "dwDate");
    EXPECT_EQ("0", Attr(date, "ATTR_NAME_OFFSET"));
    char expected[16];
    // Eight uppercase hex digits: index 9 expects 0x0000000A.
    std::snprintf(expected, sizeof expected, "0x%08X", unsigned(i + 1));
    EXPECT_EQ(expected, Attr(date, "ATTR_NAME_VALUE"));
  }
  // Instance members are not found from the structure's node.
  EXPECT_EQ("", Kind(FindMemberByName(total, "dwDate")));
}

TEST_F(StructureDumpTest, ATypeWithoutProxyOrStructureIsDumpedAsHex) {
  std::vector<unsigned char> block(256, 0);
  const unsigned char info[8] = {0x0D, 0x00, 0x05, 0x02, 0x1F, 0x00, 0x00, 0x00};
  std::memcpy(block.data(), info, 8);
  NodePtr node = StructureNode("SCSI_STANDARD_INQUIRY_DATA");
  DumpStructure("SCSI_STANDARD_INQUIRY_DATA", block.data(), node);
  NodePtr member = FindMemberByName(node, "deviceInfo");
  EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
  // The type text is a fixed placeholder, yet the value still shows the member's 8 bytes in block
  // order, without joining them into words.
  EXPECT_EQ("[unknown]", Attr(member, "ATTR_NAME_TYPE"));
  EXPECT_EQ("0x0D 0x00 0x05 0x02 0x1F 0x00 0x00 0x00", Attr(member, "ATTR_NAME_VALUE"));
}

TEST_F(StructureDumpTest, TheParentKeepsItsChildrenAndGainsItsSize) {
  std::vector<unsigned char> block(512, 0);
  // A parent whose value is a text ends up with a map of the size alone.
  NodePtr text(new Core::AttributeComposite("ATTR_NAME_STRUCTURE", Core::AttributeValue("not a map")));
  DumpStructure("MNP_STATUS", block.data(), text);
  // The text value has been replaced by a map, because the size attribute needs a map to go into.
  EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_SIZE"}), Keys(text));
  EXPECT_EQ((std::vector<std::string>{"wCurrentDrive", "wTimerRemaining", "wMNPDelay"}), ChildNames(text));

  // A second dump replaces the size and appends a second set of members.
  DumpStructure("NO_PAYLOAD", block.data(), text);
  EXPECT_EQ("512", Attr(text, "ATTR_NAME_SIZE"));
  // Children from the first dump are not cleared, so a caller who wants one structure per node
  // must pass a fresh node for each dump.
  EXPECT_EQ((std::vector<std::string>{"wCurrentDrive", "wTimerRemaining", "wMNPDelay", "EMPTY"}),
            ChildNames(text));
}

TEST_F(StructureDumpTest, AShortBlockIsDumpedPaddedWithZeros) {
  const unsigned char head[3] = {0x34, 0x12, 0x77};
  NodePtr node = StructureNode("MNP_STATUS");
  // The result is false when the block is shorter than the structure, but the nodes are still
  // produced. The full 512 bytes below give true.
  EXPECT_FALSE(DumpStructure("MNP_STATUS", head, 3, node));
  EXPECT_EQ("0x1234", Attr(FindMemberByName(node, "wCurrentDrive"), "ATTR_NAME_VALUE"));
  // The block ends in the middle of this word: its low byte is 0x77 and the high byte comes from
  // the padding, giving 0x0077.
  EXPECT_EQ("0x0077", Attr(FindMemberByName(node, "wTimerRemaining"), "ATTR_NAME_VALUE"));
  EXPECT_EQ("0x0000", Attr(FindMemberByName(node, "wMNPDelay"), "ATTR_NAME_VALUE"));

  std::vector<unsigned char> whole(512, 0x01);
  NodePtr full = StructureNode("MNP_STATUS");
  EXPECT_TRUE(DumpStructure("MNP_STATUS", whole.data(), whole.size(), full));
  EXPECT_EQ("0x0101", Attr(FindMemberByName(full, "wMNPDelay"), "ATTR_NAME_VALUE"));
}

TEST_F(StructureDumpTest, FindMemberByNameTakesTheFirstMatchOrAnEmptyDetachedNode) {
  NodePtr parent = StructureNode("X");
  // Adds a child to the parent and returns it, so the lookups can be compared by node identity. A
  // null name leaves the name attribute out altogether instead of storing an empty one.
  auto add = [&](const char* kind, const char* name) {
    Core::AttributeMap map;
    if (name != nullptr) map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(name)));
    NodePtr child(new Core::AttributeComposite(kind, Core::AttributeValue(map)));
    parent->Add(child);
    return child;
  };
  NodePtr unnamed = add("ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", nullptr);
  NodePtr first = add("ATTR_NAME_MEMBER", "wValue");
  add("ATTR_NAME_MEMBER", "wValue");
  NodePtr nested = add("ATTR_NAME_MEMBER_STRUCTURE", "paths");

  EXPECT_EQ(first.Get(), FindMemberByName(parent, "wValue").Get());
  EXPECT_EQ(nested.Get(), FindMemberByName(parent, "paths").Get());
  // A node without a name attribute matches an empty name, so searching for "" can return an
  // instance node.
  EXPECT_EQ(unnamed.Get(), FindMemberByName(parent, "").Get());
  NodePtr missing = FindMemberByName(parent, "absent");
  // A miss gives a real node with an empty kind and no attributes, so its attributes can be read
  // without a null check.
  ASSERT_NE(nullptr, missing.Get());
  EXPECT_EQ("", Kind(missing));
  EXPECT_TRUE(Keys(missing).empty());
  // Still the four nodes added above: the node returned for a miss was not attached to the parent.
  EXPECT_EQ(4u, Children(parent).size());
}

TEST_F(StructureDumpTest, ModuleStatusKeysFollowTheTwoLowBits) {
  const struct {
    uint8_t status;
    const char* fan;
    const char* power;
  } cases[] = {
      {0x00, "ATTR_VALUE_FAN_MODULE_STATUS_OK", "ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_OK"},
      {0x01, "ATTR_VALUE_FAN_MODULE_STATUS_DEGRADED", "ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_DEGRADED"},
      {0xFE, "ATTR_VALUE_FAN_MODULE_STATUS_FAILED", "ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_FAILED"},
      {0x07, "ATTR_VALUE_FAN_MODULE_STATUS_MISSING", "ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_MISSING"},
  };
  // The upper six bits are ignored: 0xFE & 3 is 2, failed, and 0x07 & 3 is 3, missing.
  for (const auto& c : cases) {
    // Printed as an int because a uint8_t would be streamed as a character.
    EXPECT_STREQ(c.fan, DumpFanModuleStatus(c.status)) << int(c.status);
    EXPECT_STREQ(c.power, DumpPowerSupplyModuleStatus(c.status)) << int(c.status);
  }
}

}  // namespace
