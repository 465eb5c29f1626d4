// Attribute values, attribute sets, publishing, private attributes and
// diagnostic tree nodes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/AttributeComposite.h"
#include "core/AttributeSource.h"
#include "core/AttributeValue.h"
#include "core/PrivateAttributeSource.h"

// The folder's files share a translation unit: this file's names stay its own.
namespace AttributeTestFile {

using Core::Attribute;
using Core::AttributeList;
using Core::AttributeMap;
using Core::AttributeSource;
using Core::AttributeValue;

namespace {

// The text is copied into a std::string, so the tests compare contents and a failed check prints
// both texts readably.
std::string Text(const AttributeValue& value) { return value.ToString().CStr(); }

// Texts are appended in the order given and duplicates stay, which the equality rows with repeated
// elements rely on.
AttributeList ListOf(std::initializer_list<const char*> texts) {
  AttributeList list;
  for (const char* text : texts) {
    list.PushBack(AttributeValue(text));
  }
  return list;
}

// Entries are rendered as "name=value" in the order the source iterates them. Nothing is sorted
// here, so comparing the result with an expected vector checks the set's order as well as its
// contents.
std::vector<std::string> Names(const AttributeSource& source) {
  std::vector<std::string> names;
  for (auto it = source.AttributesBegin(); it != source.AttributesEnd(); ++it) {
    names.push_back(std::string(it->first.CStr()) + "=" + it->second.ToString().CStr());
  }
  return names;
}

}  // namespace

TEST(AttributeValueTest, TextFormOfEveryHeldType) {
  AttributeMap map;
  map.Insert(Attribute("ATTR_NAME_A", "x"));
  Common::shared_ptr<Core::AttributeComposite> node(new Core::AttributeComposite("ATTR_NAME_NODE", "v"));
  AttributeValue pairHolder;
  pairHolder = Attribute("ATTR_NAME_A", "x");

  // The integer rows sit at the edges of their widths, such as 65535 for 16 bits, so a narrowing
  // or signed conversion would show. The 8-bit 7 must come out as the digit, not as the character
  // with code 7. Map and pair have no text, so their text alone can't tell them from a default
  // value or an empty list.
  struct Case {
    const char* what;
    AttributeValue value;
    std::string text;
  } cases[] = {
      {"default", AttributeValue(), ""},
      {"text", AttributeValue("ATTR_VALUE_X"), "ATTR_VALUE_X"},
      {"8-bit", AttributeValue(uint8_t(7)), "7"},
      {"16-bit", AttributeValue(uint16_t(65535)), "65535"},
      {"32-bit", AttributeValue(uint32_t(4294967295u)), "4294967295"},
      {"64-bit zero", AttributeValue(uint64_t(0)), "0"},
      {"64-bit max", AttributeValue(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {"double", AttributeValue(2.5), "2.500000"},
      {"list", AttributeValue(ListOf({"X", "Y"})), "X Y"},
      {"one-element list", AttributeValue(ListOf({"X"})), "X"},
      {"empty list", AttributeValue(AttributeList()), ""},
      {"map", AttributeValue(map), ""},
      {"pair", pairHolder, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.value), c.text) << c.what;
  }

  // A tree node's text names the node by its serial: the same however many
  // values hold it, another for another node (and for a copy), and nothing
  // of its address.
  AttributeValue first(node);
  // This text is taken before a second value holds the node. Comparing later texts with it shows
  // that the number of holders plays no part.
  const std::string before = Text(first);
  AttributeValue second(first);
  EXPECT_EQ("node:" + std::to_string(node->Serial()), before);
  EXPECT_EQ(before, Text(first));
  EXPECT_EQ(before, Text(second));
  // The copied node has the same name and value as the original, so only a serial of its own can
  // make the two texts differ.
  Common::shared_ptr<Core::AttributeComposite> copy(new Core::AttributeComposite(*node));
  EXPECT_NE(before, Text(AttributeValue(copy)));
  // The buffer takes the low 32 bits of the node's address in hex, at most eight digits and a
  // terminator. The mask and the cast make the argument match what %x expects.
  char address[32];
  std::snprintf(address, sizeof address, "%x",
                unsigned(reinterpret_cast<uintptr_t>(node.Get()) & 0xFFFFFFFFu));
  EXPECT_EQ(std::string::npos, before.find(address));
  // A null node pointer still has a text, with 0 in place of the serial, so ToString must not read
  // through the pointer.
  EXPECT_EQ("node:0", Text(AttributeValue(Common::shared_ptr<Core::AttributeComposite>())));
}

TEST(AttributeValueTest, EqualityFollowsTheHeldType) {
  // Two separate arrays are guaranteed different addresses. Two equal string literals could be
  // merged into one, and then the row for different addresses would fail.
  static char text[] = "ATTR_VALUE_X";
  static char sameText[] = "ATTR_VALUE_X";
  AttributeValue pointer;
  // Assigning a const char* stores the pointer itself, while constructing from a text stores a
  // string. That is why the pointer tests use assignment, and why a pointer and a string of the
  // same text compare unequal below.
  pointer = static_cast<const char*>(text);
  AttributeValue samePointer;
  samePointer = static_cast<const char*>(text);
  AttributeValue otherPointer;
  otherPointer = static_cast<const char*>(sameText);
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // Lists are equal when their sizes match and their elements occur in each other; repeats aren't
  // counted. So {a, a, b} equals {a, b, b}, both of size 3, while {a} and {a, a} differ by size
  // alone. Numbers must match in width too: a 32-bit 5 is not a 64-bit 5. The types of 5ul and
  // 5ull are distinct in C++, yet both must end up as the same held type.
  struct Case {
    const char* what;
    AttributeValue a;
    AttributeValue b;
    bool equal;
  } cases[] = {
      {"default and empty text", AttributeValue(), AttributeValue(""), true},
      {"equal texts", AttributeValue("A"), AttributeValue(Common::string("A")), true},
      {"texts differing in case", AttributeValue("A"), AttributeValue("a"), false},
      {"same pointer", pointer, samePointer, true},
      {"equal texts at different addresses", pointer, otherPointer, false},
      {"pointer against string of the same text", pointer, AttributeValue("ATTR_VALUE_X"), false},
      {"equal numbers of one width", AttributeValue(uint32_t(5)), AttributeValue(uint32_t(5)), true},
      {"equal numbers of different widths", AttributeValue(uint32_t(5)), AttributeValue(uint64_t(5)), false},
      {"64-bit numbers of either spelling", AttributeValue(5ul), AttributeValue(5ull), true},
      {"NaN", AttributeValue(nan), AttributeValue(nan), false},
      {"lists by containment", AttributeValue(ListOf({"a", "a", "b"})),
       AttributeValue(ListOf({"a", "b", "b"})), true},
      {"lists of different sizes", AttributeValue(ListOf({"a"})), AttributeValue(ListOf({"a", "a"})), false},
  };
  for (const Case& c : cases) {
    // Both operators are checked on each row, since != must be the exact opposite of ==, for NaN
    // as well.
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
  }

  // Against texts the text form counts, exactly.
  EXPECT_TRUE(pointer == "ATTR_VALUE_X");
  // The first text is a strict prefix of the second, so a comparison stopping at the shorter
  // length would wrongly find them equal.
  EXPECT_TRUE(AttributeValue("ATTR_VALUE_STATUS_WARNING") != "ATTR_VALUE_STATUS_WARNING_NO_ACCESS_ID");
  // Here the string stands on the left, which covers the reversed operand order. The comparison is
  // by characters, not by number, so "07" doesn't match 7.
  EXPECT_TRUE(Common::string("7") == AttributeValue(uint8_t(7)));
  EXPECT_FALSE(Common::string("07") == AttributeValue(uint8_t(7)));
  // A null text counts as the empty text: it equals "" but not the number 5, whose text is "5". A
  // map equals "" because it has no text form.
  const struct {
    const char* what;
    AttributeValue value;
    const char* text;
    bool equal;
  } texts[] = {
      {"a number's digits", AttributeValue(uint32_t(64)), "64", true},
      {"a number against more digits", AttributeValue(uint32_t(64)), "064", false},
      {"a long text", AttributeValue("ATTR_VALUE_INSTANCE_RANGE_CLOSED_AND_LONGER"),
       "ATTR_VALUE_INSTANCE_RANGE_CLOSED_AND_LONGER", true},
      {"a long text against its prefix", AttributeValue("ATTR_VALUE_INSTANCE_RANGE_CLOSED_AND_LONGER"),
       "ATTR_VALUE_INSTANCE_RANGE_CLOSED", false},
      {"the empty text against null", AttributeValue(""), nullptr, true},
      {"a number against null", AttributeValue(uint32_t(5)), nullptr, false},
      {"a map against the empty text", AttributeValue(AttributeMap()), "", true},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(t.value == t.text, t.equal) << t.what;
    EXPECT_EQ(t.value != t.text, !t.equal) << t.what;
  }
}

TEST(AttributeValueTest, ListAndMapAccessAndAssignment) {
  AttributeMap map;
  map.Insert(Attribute("ATTR_NAME_A", "x"));
  map.Insert(Attribute("ATTR_NAME_B", "y"));
  AttributeValue holdsMap(map);
  // Asking for a type the value doesn't hold gives an empty container instead of failing, so
  // callers can read without checking the type first.
  EXPECT_EQ(holdsMap.AsMap().Size(), 2u);
  EXPECT_TRUE(holdsMap.AsList().IsEmpty());
  EXPECT_EQ(AttributeValue(ListOf({"a", "b"})).AsList().Size(), 2u);
  EXPECT_TRUE(AttributeValue("x").AsMap().IsEmpty());

  // The held type follows the last assignment; self-assignment keeps the value.
  AttributeValue value(ListOf({"a"}));
  // The number replaces the list completely: the list accessor now finds nothing and the text is
  // that of the number.
  value = uint16_t(9);
  EXPECT_TRUE(value.AsList().IsEmpty());
  EXPECT_EQ(Text(value), "9");
  // Through this reference the value is assigned from its own storage, so an assignment that
  // released the old content before copying would lose the 9.
  const auto& valueSelf = value;
  value = valueSelf;
  EXPECT_EQ(Text(value), "9");

  // Copies are deep: changing the copy's list leaves the original alone.
  AttributeValue original(ListOf({"a"}));
  AttributeValue copy(original);
  copy = ListOf({"a", "b"});
  EXPECT_EQ(Text(original), "a");
}

TEST(AttributeSourceTest, SetsKeepOneSortedEntryPerName) {
  AttributeSource source;
  // Names are case-sensitive and sort by character code, capitals before small letters, hence A,
  // B, C, a. The second "A" overwrites 3 with 5 instead of adding an entry.
  source.SetAttribute(Attribute("C", "1"));
  source.SetAttribute(Attribute("a", "2"));
  source.SetAttribute(Attribute("A", "3"));
  source.SetAttribute(Attribute("B", "4"));
  source.SetAttribute(Attribute("A", "5"));
  EXPECT_EQ(Names(source), (std::vector<std::string>{"A=5", "B=4", "C=1", "a=2"}));

  EXPECT_EQ(std::string(source.GetValueString("ABSENT").CStr()), "");
  // An absent name reads as an empty text, yet it doesn't count as having the empty value. This
  // query can therefore tell absent from empty where GetValueString can't.
  EXPECT_FALSE(source.HasAttributeValue("ABSENT", ""));
  EXPECT_TRUE(source.HasAttributeValue("A", "5"));
  EXPECT_EQ(Text(source.GetValue("ABSENT")), "");
  // Removing a name that isn't there changes nothing; the check below sees only B gone.
  source.RemoveAttribute("ABSENT");
  source.RemoveAttribute("B");
  EXPECT_EQ(Names(source), (std::vector<std::string>{"A=5", "C=1", "a=2"}));

  // Assignment replaces the whole set.
  AttributeSource other;
  other.SetAttribute(Attribute("Z", "9"));
  source = other;
  EXPECT_EQ(Names(source), (std::vector<std::string>{"Z=9"}));
}

// A large set answers by a table of names that grows as names come and is
// dropped when one goes: every name is found, with its latest value, however
// queries and changes interleave.
TEST(AttributeSourceTest, LargeSetsFindEveryNameWhileTheyGrowAndShrink) {
  // With 300 names a case makes 300 first settings and 150 updates of the odd names, 450 changes
  // in all. A queryEvery of 1000 is never reached, so that case queries only in the final forced
  // check.
  struct Case {
    const char* what;
    int names;
    int queryEvery;  // after every so many changes
    bool removeHalf;
  } cases[] = {
      {"queried after each change", 300, 1, false},
      {"queried now and then", 300, 7, false},
      {"queried only at the end", 300, 1000, false},
      {"half removed, then set again", 120, 3, true},
  };
  // Names share a long prefix and differ only near the end; 137 gives
  // "ATTR_NAME_SHARED_PREFIX_7_137". The full number at the end keeps them unique, and none can
  // equal the absent name, which ends in letters.
  auto name = [](int i) {
    return "ATTR_NAME_SHARED_PREFIX_" + std::to_string(i % 10) + "_" + std::to_string(i);
  };
  for (const Case& c : cases) {
    AttributeSource source;
    // The model repeats every change in a std::map and serves as the reference for what the source
    // should answer.
    std::map<std::string, std::string> model;
    int changes = 0;
    // Unforced calls count changes and check on every queryEvery-th: with 7, calls 1 to 6 return
    // early and the 7th checks. A forced call skips the counter. Each check covers all names,
    // including those not yet set or already removed, which must be absent and read as empty.
    auto expectModel = [&](bool always) {
      if (!always && ++changes % c.queryEvery != 0) return;
      for (int i = 0; i < c.names; ++i) {
        const auto held = model.find(name(i));
        EXPECT_EQ(source.HasAttribute(name(i).c_str()), held != model.end()) << c.what << " " << name(i);
        EXPECT_EQ(Text(source.GetValue(name(i).c_str())), held != model.end() ? held->second : "")
            << c.what << " " << name(i);
      }
      EXPECT_FALSE(source.HasAttribute("ATTR_NAME_SHARED_PREFIX_0_ABSENT")) << c.what;
    };
    // The source and the model must both be changed before the check runs, or the comparison would
    // fail on the name just set.
    auto set = [&](int i, const std::string& value) {
      source.SetAttribute(Attribute(name(i).c_str(), value.c_str()));
      model[name(i)] = value;
      expectModel(false);
    };
    // The letter after the number marks the pass that wrote the value: name 5 goes from "5a" to
    // "5b", and in the removal case name 4 goes from "4a" to "4c". A stale value would thus be
    // noticed.
    for (int i = 0; i < c.names; ++i) set(i, std::to_string(i) + "a");
    if (c.removeHalf) {
      // Even names are removed with checks in between, then set again, so lookups must hold up
      // while the set shrinks and while it grows back.
      for (int i = 0; i < c.names; i += 2) {
        source.RemoveAttribute(name(i).c_str());
        model.erase(name(i));
        expectModel(false);
      }
      for (int i = 0; i < c.names; i += 2) set(i, std::to_string(i) + "c");
    }
    // Setting a present name changes its value in place.
    for (int i = 1; i < c.names; i += 2) set(i, std::to_string(i) + "b");
    expectModel(true);
    // The count shows that setting names repeatedly left no second entries behind.
    EXPECT_EQ(Names(source).size(), size_t(c.names)) << c.what;
  }
}

TEST(AttributeSourceTest, PublishDropsEmptyTextsUnlessForcedAndPublishToMerges) {
  AttributeSource target;
  target.SetAttribute(Attribute("B", "old"));
  target.SetAttribute(Attribute("C", "kept"));

  struct Case {
    Attribute attribute;
    bool force;
  } cases[] = {
      {Attribute("B", ""), false},               // empty: B stays "old"
      {Attribute("M", AttributeMap()), false},   // a map has no text
      {Attribute("L", AttributeList()), false},  // nor has an empty list
      {Attribute("E", ""), true},                // forced: written empty
  };
  for (const Case& c : cases) {
    Core::AttributePublisher::Publish(target, c.attribute, c.force);
  }
  // The dropped attributes M and L leave no entry at all, while the forced E exists with an empty
  // value.
  EXPECT_EQ(Names(target), (std::vector<std::string>{"B=old", "C=kept", "E="}));

  AttributeSource source;
  source.SetAttribute(Attribute("A", "new"));
  source.SetAttribute(Attribute("B", "new"));
  // Merging adds A and overwrites B, while C and E, which the source lacks, stay as they were.
  source.PublishTo(target);
  EXPECT_EQ(Names(target), (std::vector<std::string>{"A=new", "B=new", "C=kept", "E="}));
}

TEST(PrivateAttributeSourceTest, HoldsBoxedValuesByName) {
  Core::PrivateAttributeSource source;
  source.SetPrivateAttribute(Core::PrivateAttribute("K", Common::Any(uint32_t(5))));
  // Setting the same name again replaces the boxed value even when its type changes, here from a
  // number to a string.
  source.SetPrivateAttribute(Core::PrivateAttribute("K", Common::Any(Common::string("x"))));
  EXPECT_TRUE(source.HasPrivateAttributeValue("K", "x"));
  EXPECT_FALSE(source.HasPrivateAttributeValue("ABSENT", ""));
  // An absent name gives an empty box, not an error.
  EXPECT_TRUE(source.GetPrivateAttribute("ABSENT").IsEmpty());

  // The copy has its own entries, so clearing the source afterwards must leave "K" readable in it.
  Core::PrivateAttributeSource copy(source);
  source.ClearPrivateAttributes();
  EXPECT_FALSE(source.HasPrivateAttribute("K"));
  EXPECT_EQ(std::string(copy.GetPrivateAttribute("K").ToString().CStr()), "x");

  Core::PrivateAttributeSource target;
  copy.PublishPrivateTo(target);
  EXPECT_TRUE(target.HasPrivateAttributeValue("K", "x"));
}

TEST(AttributeCompositeTest, CopiesShareTheirChildren) {
  typedef Common::shared_ptr<Core::AttributeComposite> NodePtr;
  NodePtr root(new Core::AttributeComposite("ATTR_NAME_STRUCTURE", AttributeMap()));
  NodePtr shared(new Core::AttributeComposite("ATTR_NAME_MEMBER", "1"));
  root->Add(shared);

  // Copying a composite copies its list of children but not the child nodes. A child added to the
  // copy therefore doesn't appear under root, which still counts one.
  Core::AttributeComposite copy(*root);
  copy.Add(NodePtr(new Core::AttributeComposite("ATTR_NAME_LATE", "2")));
  size_t originalChildren = 0;
  for (auto it = root->AttributesBegin(); it != root->AttributesEnd(); ++it) {
    ++originalChildren;
  }
  EXPECT_EQ(originalChildren, 1u);

  // Both composites point to the same child, so a value written through this pointer is also seen
  // through the copy.
  shared->second = "changed";
  EXPECT_EQ(Text((*copy.AttributesBegin())->second), "changed");

  NodePtr stranger(new Core::AttributeComposite());
  // Remove gives the end iterator for a node that isn't a child, and also after taking out the
  // only child. The result alone doesn't tell the two apart, so the last check confirms that root
  // is now empty.
  EXPECT_TRUE(root->Remove(stranger) == root->AttributesEnd());
  EXPECT_TRUE(root->Remove(shared) == root->AttributesEnd());
  EXPECT_TRUE(root->AttributesBegin() == root->AttributesEnd());
}

}  // namespace AttributeTestFile
