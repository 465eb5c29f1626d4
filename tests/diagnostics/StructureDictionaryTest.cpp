/*
 * Checks the global structure dictionary against the row tables it is filled from, and against
 * layout rules that the rows have to keep. The fixture fills the dictionary and registers the type
 * proxies once, and after that the tests only read it. StructureLayout lays one structure over a
 * caller's bytes: member information comes from the dictionary, while texts are made from the
 * bytes and written back into them. A layout over a null pointer serves for sizes, types and
 * offsets only. The last test joins these parts by taking every member from bytes to text and
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/StructureDictionary.h"
#include "diagnostics/TypeProxy.h"
#include "tables/StructureRows.h"
#include "tests/support/Strings.h"

namespace {

using ZavoTest::Bytes;

class StructureDictionaryTest : public testing::Test {
 protected:
  // GoogleTest can run the suite set-up again in the same process when tests are repeated. The
  // static flag keeps the filling of the global dictionary and the proxy registration to one call
  // each, since the dictionary takes equal names a second time without refusing them.
  static void SetUpTestSuite() {
    static bool initialised = false;
    if (!initialised) {
      InitializeStructureDictionary(false);
      RegisterTypeProxies();
      initialised = true;
    }
  }

  // Hands out a const reference, so a test cannot add to the dictionary that the other tests
  // share.
  static const StructureDictionary& Dictionary() { return StructureDictionary::Global(); }

  static std::vector<std::string> Names(const StructureLayout& layout) {
    std::vector<std::string> names;
    Common::list<const char*> list = layout.MemberNames();
    for (auto it = list.Begin(); it != list.End(); ++it) names.emplace_back(*it);
    return names;
  }
};

// Strips a closing " []": "BYTE []" becomes "BYTE", and a type without it is returned as it is.
// Comparing the result with the input is how the layout test below recognises an array.
std::string ElementType(const std::string& type) {
  return type.size() > 3 && type.compare(type.size() - 3, 3, " []") == 0 ? type.substr(0, type.size() - 3)
                                                                         : type;
}

// The totals are fixed numbers, so a row added to or removed from the tables has to be followed
// here and in the counts by type, which add up to the same 1181.
TEST_F(StructureDictionaryTest, HoldsEveryStructureAndMemberInRowOrder) {
  ASSERT_EQ(Dictionary().StructureCount(), 73u);
  ASSERT_EQ(Dictionary().MemberCount(), 1181u);
  EXPECT_STREQ(Dictionary().StructureAt(0).name, "NO_PAYLOAD");
  EXPECT_STREQ(Dictionary().StructureAt(72).name, "PMS_PHYSICAL_DATA");
  EXPECT_FALSE(IsCommandTimingLogEnabled());

  for (std::size_t s = 0; s < StructureRows::kStructureRowCount; ++s) {
    const StructureRows::StructureRow& row = StructureRows::kStructureRows[s];
    EXPECT_STREQ(Dictionary().StructureAt(s).name, row.name);
    EXPECT_EQ(Dictionary().StructureAt(s).size, row.size) << row.name;
    // The members of a structure form one unbroken run in the rows, and the dictionary keeps row
    // order, so m serves as the index into both.
    for (std::size_t m = row.firstMember; m < row.firstMember + row.memberCount; ++m) {
      const MemberDefinition& member = Dictionary().MemberAt(m);
      EXPECT_EQ(member.structure, s);
      EXPECT_STREQ(member.name, StructureRows::kMemberRows[m].name);
      EXPECT_EQ(member.offset, StructureRows::kMemberRows[m].offset);
      EXPECT_EQ(member.size, StructureRows::kMemberRows[m].size);
      // The filling passes "TS_" on base types; none survives.
      EXPECT_STREQ(member.type, StructureRows::kMemberRows[m].type);
      EXPECT_STREQ(StructureRows::kMemberRows[m].structure, row.name);
    }
  }
}

TEST_F(StructureDictionaryTest, CountsByTypeMatchTheContents) {
  std::map<std::string, int> counts;
  for (std::uint64_t m = 0; m < Dictionary().MemberCount(); ++m) {
    const std::string type = Dictionary().MemberAt(m).type;
    // Array and single forms are counted apart, because the full type text is the key. Types that
    // name another structure all fall under "nested", arrays included; SCSI_DEVICE_INFO names none
    // and is counted by itself.
    const bool base = ElementType(type) == "BYTE" || ElementType(type) == "WORD" ||
                      ElementType(type) == "DWORD" || ElementType(type) == "QWORD" ||
                      ElementType(type) == "char" || ElementType(type) == "RESERVED" ||
                      type == "SCSI_DEVICE_INFO";
    ++counts[base ? type : "nested"];
  }
  const std::map<std::string, int> expected = {
      {"BYTE", 348},    {"WORD", 246},       {"DWORD", 235},  {"QWORD", 27},           {"char", 1},
      {"RESERVED", 12}, {"BYTE []", 80},     {"WORD []", 14}, {"DWORD []", 19},        {"QWORD []", 7},
      {"char []", 105}, {"RESERVED []", 64}, {"nested", 21},  {"SCSI_DEVICE_INFO", 2},
  };
  EXPECT_EQ(counts, expected);
}

// The rules the contents keep and that nothing else enforces; the dump engine
// and the simulator's replies rely on them.
TEST_F(StructureDictionaryTest, EveryStructureKeepsTheLayoutRules) {
  const std::map<std::string, std::uint64_t> widths = {{"BYTE", 1},  {"WORD", 2}, {"DWORD", 4},
                                                       {"QWORD", 8}, {"char", 1}, {"RESERVED", 1}};
  for (std::uint64_t s = 0; s < Dictionary().StructureCount(); ++s) {
    const StructureDefinition& structure = Dictionary().StructureAt(s);
    // The offset at which the next member has to start. A first member of 8 bytes at offset 0
    // means the second must be at 8, so gaps, overlaps and members out of offset order all fail.
    std::uint64_t end = 0;
    int members = 0;
    for (std::uint64_t m = 0; m < Dictionary().MemberCount(); ++m) {
      const MemberDefinition& member = Dictionary().MemberAt(m);
      // Goes through all members and filters by index, so this check does not depend on the
      // members of a structure lying together.
      if (member.structure != s) continue;
      ++members;
      const std::string where = std::string(structure.name) + "." + member.name;
      EXPECT_EQ(member.offset, end) << where << " is not packed";
      EXPECT_GT(member.size, 0u) << where;
      // Moved on before the early exits below, so members without a fixed width still count
      // towards packing and the final size.
      end = member.offset + member.size;

      const std::string type = member.type;
      const bool array = type != ElementType(type);
      const std::string element = ElementType(type);
      std::uint64_t width = 0;
      if (widths.count(element) != 0) {
        width = widths.at(element);
        if (element == "RESERVED" && !array) continue;  // reserved runs have any size
      } else if (element == "SCSI_DEVICE_INFO") {
        continue;  // names no structure; shown as hex
      } else {
        const std::uint64_t nested = Dictionary().FindStructure(element.c_str());
        // Has to stop the test, since the index is used with StructureAt further down.
        ASSERT_NE(nested, StructureDictionary::kNotFound) << where << " names an unknown type " << type;
        // A structure may only contain ones with a lower index. That rules out a structure holding
        // itself, directly or in a circle, so going down through nested members comes to an end.
        EXPECT_LT(nested, s) << where << " uses " << element << " before it is defined";
        width = Dictionary().StructureAt(nested).size;
        // A zero width would make the remainder below a division by zero.
        ASSERT_GT(width, 0u) << element;
      }
      if (array) {
        EXPECT_EQ(member.size % width, 0u) << where << " is not a whole number of " << element;
      } else {
        EXPECT_EQ(member.size, width) << where << " does not match the width of " << element;
      }
    }
    EXPECT_GT(members, 0) << structure.name;
    // The size has to equal the end of the last member, so trailing padding must be spelled out as
    // a member of its own.
    EXPECT_EQ(end, structure.size) << structure.name << " does not end at its last member";
  }
}

TEST_F(StructureDictionaryTest, NamedShapesOfTheContents) {
  // Both start at structure 0 and the loop at 1. The strict comparisons keep the first of several
  // equal sizes.
  std::uint64_t largest = 0, smallest = 0;
  for (std::uint64_t s = 1; s < Dictionary().StructureCount(); ++s) {
    if (Dictionary().StructureAt(s).size > Dictionary().StructureAt(largest).size) largest = s;
    if (Dictionary().StructureAt(s).size < Dictionary().StructureAt(smallest).size) smallest = s;
  }
  EXPECT_STREQ(Dictionary().StructureAt(largest).name, "FLASH_FBWC_PAYLOAD");
  EXPECT_EQ(Dictionary().StructureAt(largest).size, 49152u);
  EXPECT_STREQ(Dictionary().StructureAt(smallest).name, "LOCK_MANAGEMENT_BUFFER");
  EXPECT_EQ(Dictionary().StructureAt(smallest).size, 4u);

  EXPECT_EQ(StructureLayout("VOLUME_PROFILE_DATA_TOTAL", nullptr).Size(), 24368u);
  Common::string type;
  std::uint64_t size = 0, offset = 0;
  bool isStructure = false;
  StructureLayout("VOLUME_PROFILE_DATA_TOTAL", nullptr)
      .GetMemberInfo("volumeProfileData", type, size, offset, isStructure);
  EXPECT_EQ(Bytes(type), "VOLUME_PROFILE_DATA []");
  EXPECT_TRUE(isStructure);
  // The array takes 14 entries. The remainder check beside it is needed because the division alone
  // would hide a partial entry.
  EXPECT_EQ(size / StructureLayout("VOLUME_PROFILE_DATA", nullptr).Size(), 14u);
  EXPECT_EQ(size % StructureLayout("VOLUME_PROFILE_DATA", nullptr).Size(), 0u);

  struct Log {
    const char* structure;
    std::uint64_t entries;
  };
  for (const Log& log :
       {Log{"SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", 64}, Log{"PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", 20}}) {
    StructureLayout layout(log.structure, nullptr);
    // Entries are summed over all members of the entry type, at 20 bytes each, because a log may
    // spread them over more than one array. The 64 entries of the serial log make 1280 bytes, the
    // 20 of the parallel one 400.
    std::uint64_t entries = 0;
    for (const std::string& name : Names(layout)) {
      layout.GetMemberInfo(name.c_str(), type, size, offset, isStructure);
      if (Bytes(type) == "PHYSICAL_DRIVE_ERROR_LOG_ENTRY []") entries += size / 20;
    }
    EXPECT_EQ(entries, log.entries) << log.structure;
  }

  StructureLayout inquiry("PASS_THROUGH_SPECIAL_INQUIRY", nullptr);
  std::vector<std::uint64_t> nestedInquiries;
  for (const std::string& name : Names(inquiry)) {
    inquiry.GetMemberInfo(name.c_str(), type, size, offset, isStructure);
    // Nested members of 256 bytes are picked out by size, not by name. The three offsets lie 266
    // apart, which leaves 10 bytes between the end of one inquiry and the start of the next.
    if (isStructure && size == 256) nestedInquiries.push_back(offset);
  }
  EXPECT_EQ(nestedInquiries, (std::vector<std::uint64_t>{14, 280, 546}));
}

TEST_F(StructureDictionaryTest, GetMemberInfoReportsTypeSizeOffsetAndNesting) {
  struct Case {
    const char* structure;
    const char* member;
    const char* type;
    std::uint64_t size;
    std::uint64_t offset;
    bool isStructure;
  };
  const Case cases[] = {
      {"SUBSYSTEM_PARAMETERS", "internalPortInfo", "PHYSICAL_PORT_INFO []", 96, 496, true},
      {"SCSI_STANDARD_INQUIRY_DATA", "deviceInfo", "[unknown]", 8, 0, false},
      {"NO_PAYLOAD", "EMPTY", "BYTE []", 512, 0, false},
      {"PASS_THROUGH_SPECIAL_INQUIRY", "standardInquiryResponse", "SCSI_STANDARD_INQUIRY_DATA", 256, 14,
       true},
  };
  for (const Case& c : cases) {
    // Every start value differs from what the case expects, and the flag is set to the opposite,
    // so a call that left an output alone would be noticed.
    Common::string type("unset");
    std::uint64_t size = 1, offset = 1;
    bool isStructure = !c.isStructure;
    StructureLayout(c.structure, nullptr).GetMemberInfo(c.member, type, size, offset, isStructure);
    EXPECT_EQ(Bytes(type), c.type) << c.member;
    EXPECT_EQ(size, c.size) << c.member;
    EXPECT_EQ(offset, c.offset) << c.member;
    EXPECT_EQ(isStructure, c.isStructure) << c.member;
  }
}

TEST_F(StructureDictionaryTest, UnknownMembersAndStructuresTouchNothing) {
  unsigned char buffer[512];
  // A pattern that is not zero, because the text "0x00" is written below; a stray write would show
  // as a changed byte.
  std::memset(buffer, 0xA5, sizeof buffer);
  StructureLayout layout("IDENTIFY_CONTROLLER", buffer);

  // For an unknown member GetMemberInfo leaves all four outputs as they were. A caller therefore
  // has to initialise them and cannot tell a failure from the values alone.
  Common::string type("kept");
  std::uint64_t size = 7, offset = 9;
  bool isStructure = true;
  layout.GetMemberInfo("noSuchMember", type, size, offset, isStructure);
  EXPECT_EQ(Bytes(type), "kept");
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(offset, 9u);
  EXPECT_TRUE(isStructure);
  EXPECT_EQ(layout.MemberText("noSuchMember").Length(), 0u);
  layout.SetMemberFromText("noSuchMember", Common::string("0x00"));
  for (unsigned char byte : buffer) ASSERT_EQ(byte, 0xA5);

  // An unknown structure acts as one of size 0 without members. Even "EMPTY", which exists in
  // NO_PAYLOAD, is not found through it.
  StructureLayout unknown("NO_SUCH_STRUCTURE", buffer);
  EXPECT_EQ(unknown.Size(), 0u);
  EXPECT_EQ(unknown.MemberNames().Size(), 0u);
  EXPECT_EQ(unknown.MemberText("EMPTY").Length(), 0u);
  unknown.SetMemberFromText("EMPTY", Common::string("0x00"));
  for (unsigned char byte : buffer) ASSERT_EQ(byte, 0xA5);

  // A view made only for the size has no bytes to show.
  EXPECT_EQ(StructureLayout("NO_PAYLOAD", nullptr).MemberText("EMPTY").Length(), 0u);
}

TEST_F(StructureDictionaryTest, MemberTextGoesThroughTheMemberTypesProxy) {
  // SCSI_STANDARD_INQUIRY_DATA starts with the 8-byte deviceInfo, which has
  // no proxy and no structure, so it shows as hex bytes.
  unsigned char inquiry[256] = {};
  for (int i = 0; i < 8; ++i) inquiry[i] = static_cast<unsigned char>(0x0A + i);
  StructureLayout standard("SCSI_STANDARD_INQUIRY_DATA", inquiry);
  EXPECT_EQ(Bytes(standard.MemberText("deviceInfo")), "0x0A 0x0B 0x0C 0x0D 0x0E 0x0F 0x10 0x11");

  unsigned char erase[512] = {};
  // The four bytes are stored lowest first, so 78 56 34 12 reads as 0x12345678. The number text
  // always has the full width of its type, as the 0x0001 of the WORD shows.
  erase[0] = 0x78;  // wOffsetToPhysicalDriveEraseState, a DWORD
  erase[1] = 0x56;
  erase[2] = 0x34;
  erase[3] = 0x12;
  erase[8] = 0x01;   // wMaximumPhysicalDevicesSupported, a WORD
  erase[22] = 0xFF;  // reserved
  StructureLayout state("ERASE_STATE", erase);
  EXPECT_EQ(Bytes(state.MemberText("wOffsetToPhysicalDriveEraseState")), "0x12345678");
  EXPECT_EQ(Bytes(state.MemberText("wMaximumPhysicalDevicesSupported")), "0x0001");
  EXPECT_EQ(Bytes(state.MemberText("reserved")), "");
  // Setting a reserved member clears its bytes whatever the text says, so the 0xFF at byte 22
  // becomes 0.
  state.SetMemberFromText("reserved", Common::string("ignored"));
  EXPECT_EQ(erase[22], 0);

  unsigned char chars[512] = {'A', 'B'};
  const Common::string text = StructureLayout("CHAR_PAYLOAD", chars).MemberText("sDatax");
  EXPECT_EQ(text.Length(), 512u);
  // The text keeps embedded zeros and the full 512 characters. The expected string is built with a
  // length, since a bare literal would end at its zero.
  EXPECT_EQ(Bytes(text).substr(0, 3), std::string("AB\0", 3));
}

// Every member's text, written back over zeroed bytes, restores the member:
// numbers, characters, the hex fallback and nested structures alike; only
// reserved bytes come back as zeros.
TEST_F(StructureDictionaryTest, EveryMemberTextReadsBackIntoTheSameBytes) {
  for (std::uint64_t s = 0; s < Dictionary().StructureCount(); ++s) {
    const StructureDefinition& structure = Dictionary().StructureAt(s);
    // The pattern yields values from 1 to 255, so a byte that was not restored cannot pass for one
    // in the zeroed copy. Stepping by 7 repeats only after 255 bytes, which exposes shifted or
    // swapped bytes: for structure 0 it runs 1, 8, 15 and reaches 5 at byte 37.
    std::vector<unsigned char> original(structure.size);
    for (std::size_t i = 0; i < original.size(); ++i)
      original[i] = static_cast<unsigned char>(1 + (i * 7 + s) % 255);
    std::vector<unsigned char> copy(structure.size, 0);
    StructureLayout source(structure.name, original.data());
    StructureLayout target(structure.name, copy.data());
    for (std::uint64_t m = 0; m < Dictionary().MemberCount(); ++m) {
      const MemberDefinition& member = Dictionary().MemberAt(m);
      if (member.structure != s) continue;
      // The two views share the dictionary but lie over different buffers, so the text is the only
      // way for the bytes to get across.
      target.SetMemberFromText(member.name, source.MemberText(member.name));
      const bool reserved = ElementType(member.type) == "RESERVED";
      for (std::uint64_t i = member.offset; i < member.offset + member.size; ++i) {
        // Only the range of the member just written is compared, as later members of the copy are
        // still zero at this point.
        ASSERT_EQ(copy[i], reserved ? 0 : original[i])
            << structure.name << "." << member.name << " byte " << i;
      }
    }
  }
}

}  // namespace
