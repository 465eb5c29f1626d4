/*
 * Exercises a list of strings that can refuse duplicates and that converts to and from one text
 * with "*-*" between entries. The duplicate rule is fixed when a list is made and governs later
 * additions, whether they come one by one, from another list or from a text. Most checks copy the
 * entries into a std::vector, so that order and repeats are compared too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/StringList.h"

namespace {

using Common::string;
using Common::StringList;

std::vector<std::string> Entries(const StringList& l) {
  std::vector<std::string> out;
  for (StringList::const_iterator it = l.Begin(); it != l.End(); ++it) {
    // Built from pointer and length, so an entry with a zero byte would not be cut short.
    out.push_back(std::string(it->CStr(), it->Length()));
  }
  return out;
}

StringList ListOf(std::initializer_list<const char*> texts, bool allowDuplicates = true) {
  StringList l(allowDuplicates);
  for (const char* t : texts) {
    l.Add(t);
  }
  return l;
}

TEST(StringListTest, AddRefusesDuplicatesOnlyWhenAsked) {
  StringList unique = ListOf({"a", "b"}, false);
  unique.Add("b");
  EXPECT_EQ(2u, unique.Size());
  unique.Add("B");  // case counts
  EXPECT_EQ(3u, unique.Size());

  StringList any = ListOf({"a", "b"}, true);
  any.Add("b");
  EXPECT_EQ((std::vector<std::string>{"a", "b", "b"}), Entries(any));

  EXPECT_TRUE(any.Contains("a"));
  EXPECT_FALSE(any.Contains("A"));
  EXPECT_FALSE(any.Contains(""));
}

TEST(StringListTest, RemoveTakesEveryEqualEntry) {
  StringList l = ListOf({"a", "b", "a"});
  l.Remove("a");
  EXPECT_EQ((std::vector<std::string>{"b"}), Entries(l));
  // Removing an absent entry is allowed and changes nothing.
  l.Remove("missing");
  EXPECT_EQ(1u, l.Size());

  StringList many = ListOf({"x", "y", "z", "y"});
  many.RemoveAll(ListOf({"y", "q", "z"}));
  EXPECT_EQ((std::vector<std::string>{"x"}), Entries(many));

  StringList fromText = ListOf({"p", "q", "r"});
  fromText.RemoveAllFromText("r*-*p");
  EXPECT_EQ((std::vector<std::string>{"q"}), Entries(fromText));

  fromText.Clear();
  EXPECT_EQ(0u, fromText.Size());
  EXPECT_TRUE(fromText.Begin() == fromText.End());
}

TEST(StringListTest, AddAllFollowsDuplicateRule) {
  StringList unique = ListOf({"a"}, false);
  // The rule of the receiving list decides: the source holds "b" twice, yet only one arrives.
  unique.AddAll(ListOf({"a", "b", "b"}));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Entries(unique));
  unique.AddAllFromText("c*-*a*-*c");
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Entries(unique));
}

TEST(StringListTest, CombiningAListWithItself) {
  StringList l = ListOf({"a", "b"});
  // The walk has to end after the two original entries; following the list as it grows would never
  // finish.
  l.AddAll(l);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "a", "b"}), Entries(l));
  // The list that is read is the one being emptied, so entries must not be used after their
  // removal.
  l.RemoveAll(l);
  EXPECT_EQ(0u, l.Size());
}

TEST(StringListTest, EqualsIgnoresOrderAndChecksContainment) {
  EXPECT_TRUE(ListOf({"a", "b"}).Equals(ListOf({"b", "a"})));
  // Passes because the sizes match and each entry on the left occurs on the right; repeats are not
  // counted. The next case fails on size, the one after on the missing "c".
  EXPECT_TRUE(ListOf({"a", "a"}).Equals(ListOf({"a", "b"})));
  EXPECT_FALSE(ListOf({"a", "a"}).Equals(ListOf({"a", "b", "c"})));
  EXPECT_FALSE(ListOf({"a", "c"}).Equals(ListOf({"a", "b"})));
  EXPECT_TRUE(ListOf({}).Equals(ListOf({})));
}

TEST(StringListTest, Split) {
  struct Case {
    const char* text;
    bool allowDuplicates;
    std::vector<std::string> entries;
  };
  // Each separator ends one entry and starts another, so "a*-*" has an empty second entry and
  // "*-*" has two. Empty text is the exception and gives no entry at all. Only the full three
  // characters separate, which leaves "a*b-c" whole.
  const Case cases[] = {
      {"a*-*b", true, {"a", "b"}},
      {"a*-*", true, {"a", ""}},
      {"*-*", true, {"", ""}},
      {"*-*", false, {""}},
      {"", true, {}},
      {"single", true, {"single"}},
      {"a*-*a*-*b", false, {"a", "b"}},
      {"a*-**-*b", true, {"a", "", "b"}},
      {"a*b-c", true, {"a*b-c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StringList l(string(c.text), c.allowDuplicates);
    EXPECT_EQ(c.entries, Entries(l));
  }
}

TEST(StringListTest, Join) {
  EXPECT_STREQ("a*-*b", ListOf({"a", "b"}).Join("").CStr());
  EXPECT_STREQ("a, b", ListOf({"a", "b"}).Join(", ").CStr());
  EXPECT_STREQ("only", ListOf({"only"}).Join("").CStr());
  EXPECT_STREQ("", ListOf({}).Join("").CStr());
}

TEST(StringListTest, JoinThenSplitRoundTrips) {
  const std::vector<std::vector<const char*>> lists = {
      {"a", "b", "c"}, {"a", ""}, {"", "x"}, {"", ""}, {"one"},
  };
  for (const std::vector<const char*>& texts : lists) {
    StringList l;
    for (const char* t : texts) {
      l.Add(t);
    }
    // Splitting must bring back empty entries at either end, as in {"a", ""}, which travels as
    // "a*-*".
    StringList back(l.Join(""), true);
    EXPECT_EQ(Entries(l), Entries(back)) << l.Join("").CStr();
  }

  // The one exception: a single empty entry joins to the empty text.
  StringList lone = ListOf({""});
  EXPECT_EQ(0u, StringList(lone.Join(""), true).Size());
}

}  // namespace
