// The surface status dumper over replies built in code, on a controller with
// logical and physical drives below it: index nodes for present drives only,
// the drive-index mapping of the per-port array, the extended arrays of large
// controllers (one past the reply's end included), a failed read, and the
// simulated controller's own reply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "diagnostics/SurfaceStatusDump.h"
#include "registry/Startup.h"
#include "schema/ArrayController.h"
#include "tests/diagnostics/support/ControllerTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;

namespace {

// Builds surface status replies from lists of offset, value and width, serves them from a scripted
// controller with chosen drives below it, and checks the nodes DumpSurfaceStatus produces. Dump
// lays out the reply, the drive tree and the controller's limits, then returns the one structure
// node. Entries reduces a member's index nodes to short strings such as "3>LD3", meaning entry 3
// belongs to logical drive 3. Limits above 32 logical or 128 physical drives bring in the extended
// arrays, whose offsets and total length are read from the reply itself. The last tests cover a
// failed read and a simulated controller.
struct SurfaceField {
  size_t offset;
  uint64_t value;
  size_t width;
};

class SurfaceStatusDumpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InitialiseDictionary(); }

  NodePtr Dump(const std::vector<SurfaceField>& fields, const std::vector<unsigned>& logicalDrives,
               const std::vector<unsigned>& physicalDrives, uint16_t maxLogical = 32,
               uint16_t maxPhysical = 128, const char* drivesPerPort = nullptr) {
    // The fixed part of the reply is 1536 bytes, which is also where the tests place the first
    // extended array.
    std::vector<uint8_t> reply(1536, 0);
    for (const SurfaceField& f : fields) PutLittle(reply, f.offset, f.value, f.width);
    m_controller = MakeControllerTree(logicalDrives, physicalDrives);
    // With a null argument the attribute is not set at all, so the per-port mapping has no drive
    // count to work with.
    if (drivesPerPort != nullptr) {
      m_controller->SetAttribute(
          Core::Attribute("ATTR_NAME_DRIVES_PER_PORT", Core::AttributeValue(drivesPerPort)));
    }
    m_controller->reply = reply;
    m_controller->maxLogical = maxLogical;
    m_controller->maxPhysical = maxPhysical;
    m_root = StructureNode("root");
    DumpSurfaceStatus(m_operation, m_controller, m_root);
    std::vector<NodePtr> children = Children(m_root);
    // Gives an empty pointer unless the dump left exactly one node, so callers check for null
    // before using the result.
    return children.size() == 1 ? children[0] : NodePtr();
  }

  // "index>key value" of each index node under the member.
  static std::vector<std::string> Entries(const NodePtr& member) {
    std::vector<std::string> entries;
    for (const NodePtr& index : Children(member)) {
      EXPECT_EQ("ATTR_NAME_INDEX", Kind(index));
      // Checked here for every index node, so each test that calls Entries covers it.
      EXPECT_FALSE(Has(index, "ATTR_NAME_META_VALUE"));
      std::string key;
      // The association holds the drive's type and one number. The number's key tells the kinds
      // apart: ATTR_NAME_DRIVE_NUMBER gives LD, another key PD. A member without index nodes gives
      // an empty list.
      for (const auto& entry : SubMap(index, "ATTR_NAME_ASSOCIATION")) {
        if (entry.first != "ATTR_NAME_TYPE") key = entry.first == "ATTR_NAME_DRIVE_NUMBER" ? "LD" : "PD";
        if (entry.first != "ATTR_NAME_TYPE") key += entry.second;
      }
      entries.push_back(Attr(index, "ATTR_NAME_VALUE") + ">" + key);
    }
    return entries;
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
  // Kept after the dump so that a test can look at the requests the controller received.
  TreeController* m_controller = nullptr;
  NodePtr m_root;
};

TEST_F(SurfaceStatusDumpTest, PresentDrivesGetIndexNodes) {
  const struct {
    const char* what;
    std::vector<unsigned> logical;
    std::vector<unsigned> physical;
    // Affects just pdwCurrentBlock: with "16", physical drive 18 appears at index 9 while drive 2
    // stays at 2. The big array goes by drive number, so 18 stays at 18 there.
    const char* drivesPerPort;
    const char* member;
    // Drives beyond the end of an array are left out: logical drive 32 has no pass time entry,
    // drive 9 is missing from pdwInconsistentBlock, and physical drive 128 is missing from
    // pdwBigCurrentBlock.
    std::vector<std::string> entries;
  } cases[] = {
      {"inconsistent blocks", {0, 3, 9}, {}, nullptr, "pdwInconsistentBlock", {"0>LD0", "3>LD3"}},
      {"pass time", {0, 3, 9, 32}, {}, nullptr, "pdwSurfaceAnalysisPassTime", {"0>LD0", "3>LD3", "9>LD9"}},
      {"pass count", {0, 3}, {}, nullptr, "pdwSurfaceAnalysisPassCount", {"0>LD0", "3>LD3"}},
      {"resets", {31}, {}, nullptr, "pwControllerResets", {"31>LD31"}},
      {"reassigned", {0, 3}, {}, nullptr, "pdwBlocksReassigned", {"0>LD0", "3>LD3"}},
      {"big inconsistent", {0, 3, 9}, {}, nullptr, "pdwBigInconsistentBlock", {"0>LD0", "3>LD3", "9>LD9"}},
      {"no logical drives", {}, {2}, nullptr, "pdwSurfaceAnalysisPassTime", {}},
      {"current block", {}, {2, 40}, nullptr, "pdwCurrentBlock", {"2>PD2"}},
      {"big current block", {}, {2, 40, 128}, nullptr, "pdwBigCurrentBlock", {"2>PD2", "40>PD40"}},
      {"current block by port", {}, {18, 2}, "16", "pdwCurrentBlock", {"2>PD2", "9>PD18"}},
      {"big current block by number", {}, {18, 9}, "16", "pdwBigCurrentBlock", {"9>PD9", "18>PD18"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodePtr structure = Dump({}, c.logical, c.physical, 32, 128, c.drivesPerPort);
    ASSERT_NE(nullptr, structure.Get());
    EXPECT_EQ(c.entries, Entries(FindMemberByName(structure, c.member)));
    EXPECT_FALSE(Has(FindMemberByName(structure, "wCurrentVolume"), "ATTR_NAME_ASSOCIATION"));
    // The limits are exactly 32 and 128 here, so no extended array follows the last fixed member.
    EXPECT_EQ("dwOffsetToVolumeSurfaceAnalysis", Attr(Children(structure).back(), "ATTR_NAME_NAME"));
  }
}

TEST_F(SurfaceStatusDumpTest, LargeControllersShowTheExtendedArrays) {
  // Seven arrays from 1536 on, each as long as its entries need.
  const struct {
    const char* member;
    const char* type;
    size_t width;
    // True when the entries stand for physical drives, which selects both the entry count and the
    // PD or LD prefix expected below.
    bool physical;
  } arrays[] = {
      {"wExtendedSurfaceAnalysisStatus", "WORD []", 2, false},
      {"dwExtendedSurfaceAnalysisPassTime", "DWORD []", 4, false},
      {"dwExtendedSurfaceAnalysisPassCount", "DWORD []", 4, false},
      {"wExtendedControllerResets", "WORD []", 2, false},
      {"dwExtendedBlocksReassigned", "DWORD []", 4, false},
      {"qwExtendedInconsistentBlock", "QWORD []", 8, false},
      {"qwExtendedCurrentBlock", "QWORD []", 8, true},
  };
  // Each limit is just above the point where the extended arrays appear, 32 logical and 128
  // physical drives.
  const uint16_t maxLogical = 40;
  const uint16_t maxPhysical = 130;
  std::vector<SurfaceField> fields;
  size_t at = 1536;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 7; ++i) {
    offsets.push_back(at);
    // The seven array offsets are consecutive 4-byte fields, from 1394 for the first array to 1418
    // for the last.
    fields.push_back({1394 + 4 * i, at, 4});
    const size_t entries = arrays[i].physical ? maxPhysical : maxLogical;
    // Marks entry 1 with a value of its own per array, 0x11 for the first up to 0x77 for the last,
    // so that reading an array from another's offset is noticed.
    fields.push_back({at + arrays[i].width, 0x11 * (i + 1), arrays[i].width});  // entry 1
    // The arrays are packed without gaps: the first takes 40 * 2 = 80 bytes, so the second starts
    // at 1616.
    at += entries * arrays[i].width;
  }
  // The field after the offsets holds the total length of the reply, here 3536.
  fields.push_back({1422, at, 4});
  NodePtr structure = Dump(fields, {1, 39}, {1, 129}, maxLogical, maxPhysical);
  ASSERT_NE(nullptr, structure.Get());
  std::vector<NodePtr> members = Children(structure);
  ASSERT_GE(members.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(arrays[i].member);
    // The extended arrays are the last seven members, in table order, so they are counted back
    // from the end.
    NodePtr member = members[members.size() - 7 + i];
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    EXPECT_EQ(arrays[i].member, Attr(member, "ATTR_NAME_NAME"));
    EXPECT_EQ(arrays[i].type, Attr(member, "ATTR_NAME_TYPE"));
    const size_t entries = arrays[i].physical ? maxPhysical : maxLogical;
    // For these arrays the size is the number of entries, not bytes: 40 or 130.
    EXPECT_EQ(std::to_string(entries), Attr(member, "ATTR_NAME_SIZE"));
    EXPECT_EQ(std::to_string(offsets[i]), Attr(member, "ATTR_NAME_OFFSET"));
    EXPECT_FALSE(Has(member, "ATTR_NAME_CUT_AT_BLOCK_END"));
    const std::string value = Attr(member, "ATTR_NAME_VALUE");
    const std::string zero = "0x" + std::string(2 * arrays[i].width, '0');
    // The marker fills the lowest byte, so two digits fewer are padded: for width 2 the text is
    // 0x0011.
    std::string second = "0x" + std::string(2 * arrays[i].width - 2, '0');
    const char digits[] = "0123456789ABCDEF";
    second += digits[(i + 1) % 16];
    second += digits[(i + 1) % 16];
    // Compares the first three entries: three texts and the two spaces between them.
    EXPECT_EQ(zero + " " + second + " " + zero, value.substr(0, 3 * zero.size() + 2));
    // Each entry is followed by a space except the last, so 40 words of 6 characters give 40 * 7 -
    // 1 = 279.
    EXPECT_EQ(entries * (zero.size() + 1) - 1, value.size());
    // The status array gets no index nodes even though drives are present. The others mark entry 1
    // and the last one, 39 or 129.
    const std::vector<std::string> expected = i == 0 ? std::vector<std::string>{}
                                              : arrays[i].physical
                                                  ? std::vector<std::string>{"1>PD1", "129>PD129"}
                                                  : std::vector<std::string>{"1>LD1", "39>LD39"};
    EXPECT_EQ(expected, Entries(member));
  }

  // Exactly 32 and 128: none of them.
  structure = Dump(fields, {1}, {1}, 32, 128);
  // The reply still carries the seven offsets, so it is the controller's limits that decide
  // whether the arrays are shown.
  EXPECT_EQ("dwOffsetToVolumeSurfaceAnalysis", Attr(Children(structure).back(), "ATTR_NAME_NAME"));
  // 129 physical drives only: the current-block array alone.
  structure = Dump({{1418, 1536, 4}, {1422, 1536 + 129 * 8, 4}}, {}, {128}, 32, 129);
  // The two limits work separately: 32 logical drives keep the six logical arrays out, while 129
  // physical drives bring in this one.
  EXPECT_EQ("qwExtendedCurrentBlock", Attr(Children(structure).back(), "ATTR_NAME_NAME"));
  EXPECT_EQ("129", Attr(Children(structure).back(), "ATTR_NAME_SIZE"));
  // Drive numbers start at 0, so 128 is the last of the 129 entries.
  EXPECT_EQ((std::vector<std::string>{"128>PD128"}), Entries(Children(structure).back()));
}

TEST_F(SurfaceStatusDumpTest, AnArrayPastTheReplysEndIsCutAfterItsLastWholeEntry) {
  const struct {
    const char* what;
    // 0xFFFFFFFF is there for overflow: adding the array's 320 bytes in 32 bits would wrap to 319
    // and seem to lie inside the reply.
    uint32_t offset;
    // Total length claimed by the reply. With 1536 + 39 * 8 + 4 the last entry has just 4 of its 8
    // bytes, so 39 are shown.
    uint32_t total;
    // Number of whole entries that fit, or empty when nothing was cut. A "0" therefore means that
    // no entry could be read.
    const char* cut;
    size_t shown;
  } cases[] = {
      {"whole", 1536, 1536 + 40 * 8, "", 40},
      {"half an entry short", 1536, 1536 + 39 * 8 + 4, "39", 39},
      {"one entry", 1536, 1536 + 8, "1", 1},
      {"offset past the end", 4000, 1536 + 40 * 8, "0", 0},
      {"offset at 4 GiB", 0xFFFFFFFF, 1536 + 40 * 8, "0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // 1414 is the offset field of the sixth extended array, 1394 + 5 * 4, and 1422 the total
    // length. The limit of 40 logical drives makes the whole array 320 bytes long.
    NodePtr structure = Dump({{1414, c.offset, 4}, {1422, c.total, 4}}, {0, 38, 39}, {}, 40, 128);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, "qwExtendedInconsistentBlock");
    // Size and offset keep what the controller declares. The cut shows in its own attribute and in
    // the shorter value.
    EXPECT_EQ("40", Attr(member, "ATTR_NAME_SIZE"));
    EXPECT_EQ(std::to_string(c.offset), Attr(member, "ATTR_NAME_OFFSET"));
    EXPECT_EQ(c.cut, Attr(member, "ATTR_NAME_CUT_AT_BLOCK_END"));
    const std::string value = Attr(member, "ATTR_NAME_VALUE");
    // An entry takes 18 characters and a space, so 39 entries give 39 * 19 - 1 = 740. Zero is
    // handled apart because the unsigned subtraction would wrap.
    EXPECT_EQ(c.shown == 0 ? 0 : c.shown * 19 - 1, value.size());
    std::vector<std::string> expected;
    for (unsigned n : {0u, 38u, 39u}) {
      // A drive whose entry was cut off gets no index node: with 39 entries shown, drive 38 is
      // still marked and drive 39 is not.
      if (n < c.shown) expected.push_back(std::to_string(n) + ">LD" + std::to_string(n));
    }
    EXPECT_EQ(expected, Entries(member));
  }
}

TEST_F(SurfaceStatusDumpTest, AFailedReadLeavesOnlyItsStatus) {
  m_controller = MakeControllerTree({0}, {0});
  // Has to be set before the dump, which sends its request during the call.
  m_controller->failing = true;
  m_root = StructureNode("root");
  DumpSurfaceStatus(m_operation, m_controller, m_root);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr failed = Children(m_root)[0];
  EXPECT_EQ("SURFACE_STATUS", Attr(failed, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(failed, "ATTR_NAME_SIZE"));
  // The status takes the place of the structure under the same name, so the missing size and the
  // error child are what mark a failed read.
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(failed).at(0)));
  EXPECT_EQ(0x70, m_controller->requests.at(0).opcode);
}

// A simulated controller of 64 logical drives with two of them: the fixed
// and the extended arrays carry them.
TEST_F(SurfaceStatusDumpTest, DumpsTheSimulatedController) {
  // Switched off before the estate is loaded, so that the two discoveries named below supply the
  // drives this test needs.
  EnableStartupOperations(false);
  nlohmann::json estate = DiscoveryTest::ControllerEstate(nlohmann::json::array({DiscoveryTest::ArrayOf(
      {0, 1}, nlohmann::json::array({{{"number", 0}, {"raid", "1"}, {"blocks", 4194304}},
                                     {{"number", 1}, {"raid", "1"}, {"blocks", 4194304}}}))}));
  // More than 32, so the controller reports the extended arrays for logical drives.
  estate["controllers"][0]["maxLogicalDrives"] = 64;
  const DiscoveryTest::DevicePtr controller = DiscoveryTest::LoadOneController(estate);
  ASSERT_NE(nullptr, controller.Get());
  DiscoveryTest::ReenumerateOnly(controller,
                                 {"OPERATION_DISCOVER_ARRAYS", "OPERATION_DISCOVER_LOGICAL_DRIVES"});
  m_root = StructureNode("root");
  DumpSurfaceStatus(m_operation, dynamic_cast<BMICDevice*>(controller.Get()), m_root);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr structure = Children(m_root)[0];
  // The size covers the fixed part. The extended arrays behind it are not counted.
  EXPECT_EQ("1536", Attr(structure, "ATTR_NAME_SIZE"));
  EXPECT_EQ((std::vector<std::string>{"0>LD0", "1>LD1"}),
            Entries(FindMemberByName(structure, "pdwSurfaceAnalysisPassTime")));
  NodePtr extended = FindMemberByName(structure, "dwExtendedSurfaceAnalysisPassTime");
  // Sized by the controller's limit of 64, not by the two drives that exist. Just those two get
  // index nodes.
  EXPECT_EQ("64", Attr(extended, "ATTR_NAME_SIZE"));
  EXPECT_FALSE(Has(extended, "ATTR_NAME_CUT_AT_BLOCK_END"));
  EXPECT_EQ((std::vector<std::string>{"0>LD0", "1>LD1"}), Entries(extended));
  // The simulated controller does not claim the extended drive map: the
  // current volume stays untied until it does.
  NodePtr volume = FindMemberByName(structure, "wCurrentVolume");
  EXPECT_FALSE(Has(volume, "ATTR_NAME_ASSOCIATION"));
  // Fetches the controller's own identify data first, so that the feature flags set below differ
  // from the real ones in a single bit.
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  ASSERT_TRUE(identify.Perform(dynamic_cast<BMICDevice*>(controller.Get())));
  // Changes the fetched copy and leaves the other flags as they are. SetFeatureFlags then hands
  // the result to the controller object.
  identify.Data()->bMoreControllerFlags |= 0x40;
  dynamic_cast<Schema::ArrayController*>(controller.Get())->SetFeatureFlags(*identify.Data());
  // A fresh root, because a dump appends to its parent and the earlier structure would still be at
  // index 0.
  m_root = StructureNode("root");
  DumpSurfaceStatus(m_operation, dynamic_cast<BMICDevice*>(controller.Get()), m_root);
  volume = FindMemberByName(Children(m_root).at(0), "wCurrentVolume");
  // With the flag set, the member's value 0x0000 is taken as logical drive 0 and tied to it. The
  // value text itself is unchanged.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                {"ATTR_NAME_DRIVE_NUMBER", "0"}, {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}}),
            SubMap(volume, "ATTR_NAME_ASSOCIATION"));
  EXPECT_EQ("0x0000", Attr(volume, "ATTR_NAME_VALUE"));
}

}  // namespace
