// Filling rules, on dictionaries of the test's own. This binary registers no
// type proxies, as before start-up has made them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diagnostics/StructureDictionary.h"
#include "tests/support/Strings.h"

namespace {

using ZavoTest::Bytes;

// Built with append: GCC 12 misreports "x" + std::to_string(i) under -O2 (-Wrestrict).
std::string Named(const char* prefix, std::size_t i) {
  std::string name(prefix);
  name.append(std::to_string(i));
  return name;
}

// Copies the names into strings in dictionary order, so that a list can be compared with a plain
// vector.
std::vector<std::string> Names(const StructureLayout& layout) {
  std::vector<std::string> names;
  Common::list<const char*> list = layout.MemberNames();
  for (auto it = list.Begin(); it != list.End(); ++it) names.emplace_back(*it);
  return names;
}

// Each test gets a fresh fixture and with it an empty dictionary, so indexes and counts start at
// zero and nothing carries over from another test.
class StructureDictionaryFillTest : public testing::Test {
 protected:
  std::unique_ptr<StructureDictionary> m_dictionary = std::make_unique<StructureDictionary>();
  StructureDictionary& D() { return *m_dictionary; }
};

// The rule looks for "TS_" and, when it is found at any position, removes characters 0 to 2 of the
// text instead of the match itself. Only a match at position 0 therefore removes the prefix
// proper.
TEST_F(StructureDictionaryFillTest, PrefixRuleDropsTheFirstThreeCharactersWhereverTsOccurs) {
  struct Case {
    const char* passed;
    const char* stored;
  };
  const Case cases[] = {
      {"TS_BYTE", "BYTE"},     {"TS_WORD []", "WORD []"},
      {"char []", "char []"},  {"DRIVE_PARAM_TABLE", "DRIVE_PARAM_TABLE"},
      {"ATS_X", "_X"},          // found at 1: the first three go, whatever they are
      {"ABTS_BYTE", "S_BYTE"},  // found at 2
      {"XYZTS_Q", "TS_Q"},      // found at 3: the prefix itself stays
  };
  ASSERT_TRUE(D().AddStructure("S"));
  std::uint64_t offset = 0;
  const std::uint64_t size = 1;
  for (const Case& c : cases) {
    ASSERT_TRUE(D().AddStructureMember("S", c.passed, offset, size, c.passed));
    // Members are appended, so the one just added is at MemberCount() - 1.
    EXPECT_STREQ(D().MemberAt(D().MemberCount() - 1).type, c.stored) << c.passed;
    ++offset;
  }
}

// A refusal is told by false and changes nothing: the member count stays at 0 and the size of the
// known structure is untouched.
TEST_F(StructureDictionaryFillTest, MembersAndSizesNeedAKnownStructure) {
  const std::uint64_t zero = 0, four = 4;
  ASSERT_TRUE(D().AddStructure("KNOWN"));
  EXPECT_FALSE(D().AddStructureMember("UNKNOWN", "m", zero, four, "TS_DWORD"));
  EXPECT_EQ(D().MemberCount(), 0u);
  EXPECT_FALSE(D().SetStructureSize("UNKNOWN", four));
  EXPECT_EQ(D().StructureAt(0).size, 0u);
  EXPECT_TRUE(D().SetStructureSize("KNOWN", four));
  EXPECT_EQ(D().StructureAt(0).size, 4u);
  // Names are case-sensitive.
  EXPECT_EQ(D().FindStructure("known"), StructureDictionary::kNotFound);
}

// Adding an equal name is accepted and takes up a slot, but lookups by name stop at the first
// match. Sizes and members given by name therefore all go to index 0, and the second structure can
// only be reached by its index.
TEST_F(StructureDictionaryFillTest, LookupsTakeTheFirstOfTwoEqualNames) {
  const std::uint64_t zero = 0, one = 1, two = 2, five = 5;
  ASSERT_TRUE(D().AddStructure("TWICE"));
  ASSERT_TRUE(D().AddStructure("TWICE"));
  EXPECT_EQ(D().StructureCount(), 2u);
  D().SetStructureSize("TWICE", five);
  EXPECT_EQ(D().StructureAt(0).size, 5u);
  EXPECT_EQ(D().StructureAt(1).size, 0u);
  D().AddStructureMember("TWICE", "a", zero, one, "TS_BYTE");
  EXPECT_EQ(D().MemberAt(0).structure, 0u);

  D().AddStructureMember("TWICE", "a", one, two, "TS_WORD");
  // Both start values differ from the expected 1 and 0, so the checks below prove that the call
  // wrote them.
  std::uint64_t size = 0, offset = 9;
  Common::string type;
  bool isStructure = true;
  StructureLayout(D(), "TWICE", nullptr).GetMemberInfo("a", type, size, offset, isStructure);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(offset, 0u);
}

// Each member stores the index of its structure, so the members of one structure need not lie next
// to each other. The order within a structure is the order of adding.
TEST_F(StructureDictionaryFillTest, MembersAddedLaterStillBelongToTheirStructure) {
  const std::uint64_t zero = 0, one = 1;
  D().AddStructure("A");
  D().AddStructure("B");
  D().AddStructureMember("A", "a1", zero, one, "TS_BYTE");
  D().AddStructureMember("B", "b1", zero, one, "TS_BYTE");
  D().AddStructureMember("A", "a2", one, one, "TS_BYTE");
  EXPECT_EQ(Names(StructureLayout(D(), "A", nullptr)), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(Names(StructureLayout(D(), "B", nullptr)), (std::vector<std::string>{"b1"}));
}

TEST_F(StructureDictionaryFillTest, FullTablesAndOverlongTextsAreRefused) {
  const std::uint64_t zero = 0, one = 1;
  // The limit is 63 characters; 64 is the first length refused, for structure names, member names
  // and types alike.
  const std::string longest(63, 'N');
  const std::string overlong(64, 'N');
  EXPECT_FALSE(D().AddStructure(overlong.c_str()));
  EXPECT_FALSE(D().AddStructure(nullptr));
  ASSERT_TRUE(D().AddStructure(longest.c_str()));
  EXPECT_EQ(D().FindStructure(longest.c_str()), 0u);
  EXPECT_FALSE(D().AddStructureMember(longest.c_str(), overlong.c_str(), zero, one, "TS_BYTE"));
  // The type length is checked after the prefix is dropped or fails either way: 67 characters are
  // passed and 64 would remain.
  EXPECT_FALSE(D().AddStructureMember(longest.c_str(), "m", zero, one, ("TS_" + overlong).c_str()));
  EXPECT_EQ(D().MemberCount(), 0u);

  // Starts at 1 because the 63-character name already holds slot 0.
  for (std::size_t i = 1; i < StructureDictionary::kStructureCapacity; ++i) {
    ASSERT_TRUE(D().AddStructure(Named("S", i).c_str()));
  }
  EXPECT_FALSE(D().AddStructure("ONE_TOO_MANY"));
  EXPECT_EQ(D().StructureCount(), StructureDictionary::kStructureCapacity);

  // All members go to one structure, which shows that the limit counts the whole dictionary. They
  // also share one offset, so overlaps are not refused when filling.
  for (std::size_t i = 0; i < StructureDictionary::kMemberCapacity; ++i) {
    ASSERT_TRUE(D().AddStructureMember("S1", Named("m", i).c_str(), zero, one, "TS_BYTE"));
  }
  EXPECT_FALSE(D().AddStructureMember("S1", "oneTooMany", zero, one, "TS_BYTE"));
  EXPECT_EQ(D().MemberCount(), StructureDictionary::kMemberCapacity);
}

// Without a proxy, a member shows as its bytes in memory order: the WORD reads "0x01 0x02" and not
// as one number. Reserved bytes are shown as well, whereas a registered proxy gives them an empty
// text.
TEST_F(StructureDictionaryFillTest, WithoutRegisteredProxiesBaseTypesShowAsUnknownHex) {
  const std::uint64_t zero = 0, two = 2, four = 4;
  D().AddStructure("S");
  D().AddStructureMember("S", "w", zero, two, "TS_WORD");
  D().AddStructureMember("S", "r", two, two, "TS_RESERVED");
  D().SetStructureSize("S", four);
  unsigned char bytes[4] = {0x01, 0x02, 0x03, 0x04};
  StructureLayout layout(D(), "S", bytes);
  Common::string type;
  std::uint64_t size = 0, offset = 0;
  bool isStructure = true;
  layout.GetMemberInfo("w", type, size, offset, isStructure);
  EXPECT_EQ(Bytes(type), "[unknown]");
  EXPECT_FALSE(isStructure);
  EXPECT_EQ(Bytes(layout.MemberText("w")), "0x01 0x02");
  EXPECT_EQ(Bytes(layout.MemberText("r")), "0x03 0x04");
}

TEST_F(StructureDictionaryFillTest, MembersReachingPastTheStructureAreNeverTouched) {
  const std::uint64_t zero = 0, two = 2, four = 4;
  D().AddStructure("S");
  D().AddStructureMember("S", "inside", zero, two, "TS_BYTE []");
  // Begins inside the structure but ends at 2 + 4 = 6, past its size of 4. Adding it succeeds; the
  // bound is applied when its text is read or set.
  D().AddStructureMember("S", "outside", two, four, "TS_BYTE []");
  D().SetStructureSize("S", four);
  unsigned char bytes[4] = {0x01, 0x02, 0x03, 0x04};
  StructureLayout layout(D(), "S", bytes);
  EXPECT_EQ(Bytes(layout.MemberText("inside")), "0x01 0x02");
  EXPECT_EQ(Bytes(layout.MemberText("outside")), "");
  // Nothing is written at all, not even the two bytes that lie inside the structure.
  layout.SetMemberFromText("outside", Common::string("0xFF 0xFF 0xFF 0xFF"));
  EXPECT_EQ(bytes[2], 0x03);
  EXPECT_EQ(bytes[3], 0x04);
}

}  // namespace
