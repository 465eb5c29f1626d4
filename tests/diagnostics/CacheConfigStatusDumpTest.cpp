// The cache configuration status dumper over replies built in code, on a
// controller with logical drives below it: the per-drive accelerator state,
// the sizes by the shift factor, the board, flags and disable code, the NVRAM
// status, the extended map of large controllers (one that passes the reply's
// end included), a failed read, and the simulated controller's own reply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/CacheConfigStatusDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "registry/Startup.h"
#include "selk/Transports.h"
#include "tests/diagnostics/support/ControllerTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;

namespace {

// A value placed into the reply: byte offset, value and width in bytes. Members not named keep
// their zero, which itself has a meaning for some of them, such as an enabled board.
struct CacheField {
  size_t offset;
  uint64_t value;
  size_t width;
};

// Fixture that gives each dump a new controller with chosen logical drives below it. The drives
// matter as much as the reply: the accelerator maps are shown only for drives that exist in the
// tree, so a test that forgets them gets empty maps.
class CacheConfigStatusDumpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InitialiseDictionary(); }

  // Dumps a 512-byte reply with the fields set (a longer one when a field
  // lies beyond) on a controller with the logical drives; answers the
  // structure node, empty when the dumper made none.
  NodePtr Dump(const std::vector<CacheField>& fields, const std::vector<unsigned>& logicalDrives = {},
               uint16_t maxLogical = 32) {
    std::vector<uint8_t> reply(512, 0);
    for (const CacheField& f : fields) PutLittle(reply, f.offset, f.value, f.width);
    m_controller = MakeControllerTree(logicalDrives, {});
    m_controller->reply = reply;
    // The controller's limit, not the number of drives in the tree, decides whether the extended
    // map is dumped; the default of 32 keeps it out.
    m_controller->maxLogical = maxLogical;
    m_root = StructureNode("root");
    DumpCacheConfigStatus(m_operation, m_controller, m_root);
    std::vector<NodePtr> children = Children(m_root);
    return children.size() == 1 ? children[0] : NodePtr();
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
  TreeController* m_controller = nullptr;
  NodePtr m_root;
};

TEST_F(CacheConfigStatusDumpTest, PresentLogicalDrivesShowTheirAcceleratorState) {
  // 0x22 sets bits 1 and 5, and a set bit means the accelerator is disabled for that drive. The
  // drives are handed over as 5, 0, 1 but expected as 0, 1, 5, so the output follows the bit order
  // and not the order in the tree.
  NodePtr structure = Dump({{0, 0x22, 4}}, {5, 0, 1});
  ASSERT_NE(nullptr, structure.Get());
  NodePtr map = FindMemberByName(structure, "dwCacheDisabledMap");
  const std::string A = "ATTR_VALUE_ARRAY_ACCELERATOR_";
  EXPECT_EQ((std::vector<std::string>{"0:" + A + "ENABLED", "1:" + A + "DISABLED", "5:" + A + "DISABLED"}),
            Positions(map));
  for (const NodePtr& position : Children(map)) {
    EXPECT_EQ("ATTR_NAME_BIT_POSITION", Kind(position));
    EXPECT_EQ("ATTR_NAME_ARRAY_ACCELERATOR", Meta(position).first);
    // The association names the logical drive by the same number as the bit position.
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"ATTR_NAME_DRIVE_NUMBER", Attr(position, "ATTR_NAME_VALUE")},
                  {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}}),
              SubMap(position, "ATTR_NAME_ASSOCIATION"));
  }

  // Every bit is set but the controller has no logical drives, so no position may be shown.
  structure = Dump({{0, 0xFFFFFFFF, 4}});
  EXPECT_TRUE(Children(FindMemberByName(structure, "dwCacheDisabledMap")).empty());
}

TEST_F(CacheConfigStatusDumpTest, MembersGetTheirMeaning) {
  const std::string D = "ATTR_VALUE_CACHE_DISABLE_CODE_";
  // Sizes are reported in 512-byte blocks. The byte at 217 is the shift factor: 10 multiplies by
  // 1024, so 256 becomes 256 * 1024 * 2 = 524288, while 0 and 9 both leave the size unscaled and
  // give 256 * 2 = 512. The largest raw size, 0xFFFF, gives 134215680, which shows that the
  // product is not cut to 16 bits. Each row checks one member of an otherwise zero reply.
  const struct {
    const char* what;
    std::vector<CacheField> fields;
    const char* member;
    // An empty pair means the member must have no meta value. That is so for a disable code when
    // the flags at 32 have neither 0x2, temporary, nor 0x4, permanent: code 5 alone says nothing.
    // Once the cache is disabled, even code 0 has a meaning, and codes such as 14 and 40 read as
    // UNKNOWN with a warning.
    std::pair<std::string, std::string> meta;
    // The NVRAM rows also show precedence: 0x41 holds both 0x40 and 0x01 and reads as a checksum
    // error with a warning, though 0x01 alone is a critical NVRAM failure.
    const char* status;  // "" for none
  } cases[] = {
      {"large sizes",
       {{217, 10, 1}, {4, 256, 2}},
       "wReadCacheSize",
       {"ATTR_NAME_CACHE_SIZE_READ", "524288"},
       ""},
      {"shift 0", {{217, 0, 1}, {4, 256, 2}}, "wReadCacheSize", {"ATTR_NAME_CACHE_SIZE_READ", "512"}, ""},
      {"shift 9", {{217, 9, 1}, {6, 256, 2}}, "wWriteCacheSize", {"ATTR_NAME_CACHE_SIZE_WRITE", "512"}, ""},
      {"largest size",
       {{217, 10, 1}, {38, 0xFFFF, 2}},
       "wTotalMemorySize",
       {"ATTR_NAME_CACHE_SIZE_TOTAL", "134215680"},
       ""},
      {"not battery backed",
       {{218, 3, 2}},
       "wNonBatteryBackedMemorySize",
       {"ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC", "6"},
       ""},
      {"available",
       {{217, 10, 1}, {222, 1, 2}},
       "wTotalAvailableMemorySize",
       {"ATTR_NAME_CACHE_SIZE_TOTAL", "2048"},
       ""},
      {"board disabled",
       {{8, 1, 1}},
       "bDisableFlag",
       {"ATTR_NAME_CACHE_BOARD", "ATTR_VALUE_CACHE_BOARD_DISABLED"},
       "ATTR_VALUE_STATUS_INFORMATIONAL"},
      {"board enabled", {}, "bDisableFlag", {"ATTR_NAME_CACHE_BOARD", "ATTR_VALUE_CACHE_BOARD_ENABLED"}, ""},
      {"code without a disabled cache", {{36, 5, 2}}, "wCacheDisableCode", {}, ""},
      {"temporary, code 0",
       {{32, 0x2, 4}},
       "wCacheDisableCode",
       {"ATTR_NAME_CACHE_DISABLE_CODE", D + "TEMPORARY_DISABLE_CONFIG_SIGNATURE_MISMATCH"},
       "ATTR_VALUE_STATUS_CRITICAL"},
      {"temporary, code 1",
       {{32, 0x2, 4}, {36, 1, 2}},
       "wCacheDisableCode",
       {"ATTR_NAME_CACHE_DISABLE_CODE", D + "TEMPORARY_DISABLE_BATTERY_LOW_VOLTAGE"},
       "ATTR_VALUE_STATUS_WARNING"},
      {"temporary, code 14",
       {{32, 0x2, 4}, {36, 14, 2}},
       "wCacheDisableCode",
       {"ATTR_NAME_CACHE_DISABLE_CODE", D + "UNKNOWN"},
       "ATTR_VALUE_STATUS_WARNING"},
      {"permanent, code 40",
       {{32, 0x4, 4}, {36, 40, 2}},
       "wCacheDisableCode",
       {"ATTR_NAME_CACHE_DISABLE_CODE", D + "UNKNOWN"},
       "ATTR_VALUE_STATUS_WARNING"},
      {"permanent, code 29",
       {{32, 0x4, 4}, {36, 29, 2}},
       "wCacheDisableCode",
       {"ATTR_NAME_CACHE_DISABLE_CODE", D + "PERMANENT_DISABLE_LUMERAL_HARDWARE_FAILURE"},
       "ATTR_VALUE_STATUS_CRITICAL"},
      {"permanent, code 31",
       {{32, 0x4, 4}, {36, 31, 2}},
       "wCacheDisableCode",
       {"ATTR_NAME_CACHE_DISABLE_CODE", D + "PERMANENT_DISABLE_INCOMPATIBLE_CACHE_MODULE"},
       "ATTR_VALUE_STATUS_WARNING"},
      {"nvram checksum",
       {{216, 0x41, 1}},
       "bNVRAMLoadStatus",
       {"ATTR_NAME_NVRAM_LOAD_STATUS", "ATTR_VALUE_NVRAM_LOAD_STATUS_CHECKSUM_ERROR"},
       "ATTR_VALUE_STATUS_WARNING"},
      {"nvram failure 1",
       {{216, 0x01, 1}},
       "bNVRAMLoadStatus",
       {"ATTR_NAME_NVRAM_LOAD_STATUS", "ATTR_VALUE_NVRAM_LOAD_STATUS_NVRAM_FAILURE"},
       "ATTR_VALUE_STATUS_CRITICAL"},
      {"nvram failure 0x80",
       {{216, 0x80, 1}},
       "bNVRAMLoadStatus",
       {"ATTR_NAME_NVRAM_LOAD_STATUS", "ATTR_VALUE_NVRAM_LOAD_STATUS_NVRAM_FAILURE"},
       "ATTR_VALUE_STATUS_CRITICAL"},
      {"nvram fine", {}, "bNVRAMLoadStatus", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodePtr structure = Dump(c.fields);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, c.member);
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    EXPECT_EQ(c.meta, Meta(member));
    // Attr gives an empty string for an attribute that is not there, so "" in the table also
    // asserts that no status was set.
    EXPECT_EQ(c.status, Attr(member, "ATTR_NAME_STATUS"));
  }
}

TEST_F(CacheConfigStatusDumpTest, SetCacheFlagsGetANodeEach) {
  // With all 32 bits set, just the bits that have a meaning appear. Bit 18, bits 20 to 29 and bit
  // 31 are passed over without a node.
  NodePtr structure = Dump({{32, 0xFFFFFFFF, 4}});
  NodePtr flags = FindMemberByName(structure, "dwCacheFlags");
  std::vector<std::string> bits;
  for (const NodePtr& bit : Children(flags)) {
    EXPECT_EQ("ATTR_NAME_CACHE_FLAG", Meta(bit).first);
    bits.push_back(Attr(bit, "ATTR_NAME_VALUE"));
  }
  EXPECT_EQ((std::vector<std::string>{"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",
                                      "10", "11", "12", "13", "14", "15", "16", "17", "19", "30"}),
            bits);
  // The size is asserted before indexing because the child index is not the bit number: index 19
  // is bit 30, the last one listed.
  ASSERT_EQ(20u, Children(flags).size());
  EXPECT_FALSE(Has(Children(flags)[0], "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_WARNING", Attr(Children(flags)[1], "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_CRITICAL", Attr(Children(flags)[19], "ATTR_NAME_STATUS"));
  // The disable code of a cache disabled both ways.
  EXPECT_EQ("ATTR_NAME_CACHE_DISABLE_CODE", Meta(FindMemberByName(structure, "wCacheDisableCode")).first);

  structure = Dump({{32, 0x88, 4}});
  EXPECT_EQ((std::vector<std::string>{
                "3:ATTR_VALUE_CACHE_FLAG_VALID_DATA_FOUND_AT_RESET:ATTR_VALUE_STATUS_INFORMATIONAL",
                "7:ATTR_VALUE_CACHE_FLAG_OBSOLETE_DATA_DISCARDED:ATTR_VALUE_STATUS_INFORMATIONAL"}),
            Positions(FindMemberByName(structure, "dwCacheFlags")));
  // Bits 18 and 31 on their own: flags without a meaning leave the list empty and do not turn up
  // as unknown entries.
  structure = Dump({{32, 0x00040000 | 0x80000000u, 4}});
  EXPECT_TRUE(Children(FindMemberByName(structure, "dwCacheFlags")).empty());
}

TEST_F(CacheConfigStatusDumpTest, LargeControllersShowTheExtendedMap) {
  // The map's bit count is the drive limit rounded up to whole bytes, so 33 drives give 40 bits in
  // 5 bytes and drive 39 still shows. The size keeps that full count when the reply is too short,
  // and the cut tells how many bits were really there: 516 - 512 = 4 bytes, or 32 bits. An offset
  // of 600 is past the end altogether, so the value is empty and the cut is 0.
  const struct {
    const char* what;
    uint16_t maxLogical;
    uint32_t total;  // the reply's length
    uint16_t offset;
    const char* size;  // "" for no extended member
    const char* value;
    std::vector<std::string> positions;
    const char* cut;  // "" when whole
  } cases[] = {
      {"32 drives", 32, 512, 512, "", "", {}, ""},
      {"33 drives", 33, 520, 512, "40", "0x01 0x00 0x00 0x00 0x80", {"0:D", "1:E", "33:E", "39:D"}, ""},
      {"64 drives",
       64,
       520,
       512,
       "64",
       "0x01 0x00 0x00 0x00 0x80 0x00 0x00 0x40",
       {"0:D", "1:E", "33:E", "39:D", "62:D"},
       ""},
      {"64 drives, map past the end", 64, 516, 512, "64", "0x01 0x00 0x00 0x00", {"0:D", "1:E"}, "32"},
      {"64 drives, offset past the end", 64, 516, 600, "64", "", {}, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Offset 9 holds the start of the extended map and 16 the reply's stated length. The 32-bit
    // map at 0 disables drive 1 only, the reverse of what the extended map says about drives 0 and
    // 1, so a dumper that mixed up the two maps would be caught.
    std::vector<CacheField> fields = {{9, c.offset, 2}, {16, c.total, 4}, {0, 0x00000002, 4}};
    // Least significant bit first: 0x01 in byte 0 disables drive 0, 0x80 in byte 4 drive 39, and
    // 0x40 in byte 7 drive 62.
    std::vector<uint8_t> map = {0x01, 0, 0, 0, 0x80, 0, 0, 0x40};
    // Bytes at or past the stated length are left out, because a field there would make the buffer
    // longer than the length it claims and the cut rows would no longer be short.
    for (size_t i = 0; i < map.size() && 512 + i < c.total; ++i) fields.push_back({512 + i, map[i], 1});
    // The last byte fixes the buffer's length at the total. It repeats what the map already has
    // there: 0x40 at 519 for a total of 520, zero at 515 for 516, so no drive changes state.
    if (c.total > 512) fields.push_back({c.total - 1, c.total >= 520 ? 0x40u : 0u, 1});
    // Drive 64 is in the tree but one past the largest map, whose positions end at 63, so it must
    // not be listed in any row.
    NodePtr structure = Dump(fields, {0, 1, 33, 39, 62, 64}, c.maxLogical);
    ASSERT_NE(nullptr, structure.Get());
    // The 32-bit map still shows drives 0 and 1 from its own bits.
    EXPECT_EQ((std::vector<std::string>{"0:ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED",
                                        "1:ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED"}),
              Positions(FindMemberByName(structure, "dwCacheDisabledMap")));
    std::vector<NodePtr> members = Children(structure);
    NodePtr last = members.back();
    // Without an extended map, the last member has to be some other one; the remaining checks
    // apply only when the map exists.
    if (std::string(c.size).empty()) {
      EXPECT_NE("bExtendedCacheDisabledMap", Attr(last, "ATTR_NAME_NAME"));
      continue;
    }
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(last));
    EXPECT_EQ("bExtendedCacheDisabledMap", Attr(last, "ATTR_NAME_NAME"));
    EXPECT_EQ("BYTE []", Attr(last, "ATTR_NAME_TYPE"));
    EXPECT_EQ(c.size, Attr(last, "ATTR_NAME_SIZE"));
    EXPECT_EQ(std::to_string(c.offset), Attr(last, "ATTR_NAME_OFFSET"));
    EXPECT_EQ(c.value, Attr(last, "ATTR_NAME_VALUE"));
    EXPECT_EQ(c.cut, Attr(last, "ATTR_NAME_CUT_AT_BLOCK_END"));
    std::vector<std::string> positions;
    // Shortens each entry to the drive number and one letter, D for the disabled text and E
    // otherwise, so the table stays readable.
    for (const std::string& p : Positions(last)) {
      const std::string text = p.substr(p.find(':') + 1);
      positions.push_back(p.substr(0, p.find(':')) +
                          (text == "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED" ? ":D" : ":E"));
    }
    EXPECT_EQ(c.positions, positions);
  }
}

TEST_F(CacheConfigStatusDumpTest, AFailedReadLeavesOnlyItsStatus) {
  m_controller = MakeControllerTree({0}, {});
  // Makes every command fail, unlike failingOpcodes, which picks single ones. This dumper sends
  // just one command, so nothing finer is needed.
  m_controller->failing = true;
  m_root = StructureNode("root");
  DumpCacheConfigStatus(m_operation, m_controller, m_root);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr failed = Children(m_root)[0];
  EXPECT_EQ("CACHE_CONFIG_STATUS", Attr(failed, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(failed, "ATTR_NAME_SIZE"));
  // The first of the five children is the error itself; the count also shows that no members were
  // dumped from a reply that never came.
  ASSERT_EQ(5u, Children(failed).size());
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(failed)[0]));
  // A single request means that the dumper neither retries nor sends anything else after the
  // failure.
  ASSERT_EQ(1u, m_controller->requests.size());
  EXPECT_EQ(0xC1, m_controller->requests[0].opcode);
}

// The simulated controller of two logical drives, the second with its cache
// turned off, as the array controller's visit would dump it.
TEST_F(CacheConfigStatusDumpTest, DumpsTheSimulatedController) {
  // Startup operations are switched off before the controller is loaded, and the array and logical
  // drive discoveries are run by hand below. The logical drives have to be in the tree before the
  // dump, since the accelerator map leaves out drives it cannot find there.
  EnableStartupOperations(false);
  nlohmann::json estate = DiscoveryTest::ControllerEstate(nlohmann::json::array({DiscoveryTest::ArrayOf(
      {0, 1}, nlohmann::json::array({{{"number", 0}, {"raid", "1"}, {"blocks", 4194304}},
                                     {{"number", 1}, {"raid", "1"}, {"blocks", 4194304}}}))}));
  estate["controllers"][0]["cacheMB"] = 1024;
  // A limit of 32 keeps this controller below the point where the extended map appears, so the
  // 32-bit map is the one that shows the drives.
  estate["controllers"][0]["maxLogicalDrives"] = 32;
  estate["controllers"][0]["cacheOff"] = nlohmann::json::array({1});
  const DiscoveryTest::DevicePtr controller = DiscoveryTest::LoadOneController(estate);
  ASSERT_NE(nullptr, controller.Get());
  DiscoveryTest::ReenumerateOnly(controller,
                                 {"OPERATION_DISCOVER_ARRAYS", "OPERATION_DISCOVER_LOGICAL_DRIVES"});
  m_root = StructureNode("root");
  DumpCacheConfigStatus(m_operation, dynamic_cast<BMICDevice*>(controller.Get()), m_root);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr structure = Children(m_root)[0];
  // The simulated controller's reply has the same 512 bytes as the replies built by hand.
  EXPECT_EQ("512", Attr(structure, "ATTR_NAME_SIZE"));
  EXPECT_EQ((std::vector<std::string>{"0:ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED",
                                      "1:ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED"}),
            Positions(FindMemberByName(structure, "dwCacheDisabledMap")));
  // 1,024 MB in 512-byte blocks.
  EXPECT_EQ("2097152", Meta(FindMemberByName(structure, "wTotalMemorySize")).second);
  // Turning the cache off for drive 1 shows only in the per-drive map; the board as a whole still
  // counts as enabled.
  EXPECT_EQ("ATTR_VALUE_CACHE_BOARD_ENABLED", Meta(FindMemberByName(structure, "bDisableFlag")).second);
}

}  // namespace
