/*
 * Exercises Any, a box that holds one value of a permitted type, through its text, equality, cast,
 * copying and assignment. Element and Handle play types from a higher layer: Element supplies its
 * own ToString and equality so that lists, maps and pairs can hold it, while Handle becomes
 * holdable through a specialization of AnyTraits. Compile-time checks settle which types are
 * accepted, and the tests then pin down the less expected equality rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/Any.h"

namespace {

using Common::Any;
using Common::AnyCast;
using Common::string;

std::string Text(const Any& box) { return box.ToString().CStr(); }

// Stands in for an attribute value of a higher layer: a box with its own text
// and equality, which is all that lists, maps and pairs of it need.
struct Element {
  Element() = default;
  explicit Element(unsigned int value) : box(value) {}
  // Stores a string rather than the pointer, because a box compares text pointers by address.
  explicit Element(const char* text) : box(string(text)) {}
  string ToString() const { return box.ToString(); }
  bool operator==(const Element& other) const { return box == other.box; }
  Any box;
};

Common::list<Element> ElementsOf(std::initializer_list<unsigned int> values) {
  Common::list<Element> elements;
  for (unsigned int value : values) {
    elements.PushBack(Element(value));
  }
  return elements;
}

// A type of a higher layer made holdable by its own traits.
struct Handle {
  int id;
};

}  // namespace

// The unnamed namespace is closed around this specialization, since it has to be declared in a
// namespace that encloses Common. It also has to precede the first use of a box holding a Handle.
template <>
struct Common::AnyTraits<Handle> {
  // Any id other than 0 gives handle-1, so the text does not identify the object, whereas Equals
  // compares the ids themselves.
  static string ToString(const Handle& value) { return string("handle-") + (value.id ? "1" : "0"); }
  static bool Equals(const Handle& a, const Handle& b) { return a.id == b.id; }
};

namespace {

static_assert(Common::AnyHoldable<Handle>);
static_assert(!Common::AnyHoldable<int>, "signed numbers are not among the held types");
static_assert(!Common::AnyHoldable<Common::list<string>>, "list elements need a ToString member");
static_assert(!Common::AnyHoldable<Any>);

TEST(AnyTest, TextOfEachHeldType) {
  static const char kText[] = "plain text";
  char editable[] = "editable";
  struct Case {
    const char* name;
    Any box;
    const char* text;
  };
  // Characters print as numbers, doubles with six decimals and list elements with single spaces
  // between them. A pair gives empty text even though it holds values.
  const Case cases[] = {
      {"empty", Any(), ""},
      {"string", Any(string("abc")), "abc"},
      {"unsigned char", Any(static_cast<unsigned char>(200)), "200"},
      {"unsigned short", Any(static_cast<unsigned short>(65535)), "65535"},
      {"unsigned int", Any(4294967295u), "4294967295"},
      {"64-bit zero", Any(0ull), "0"},
      {"64-bit", Any(18446744073709551615ull), "18446744073709551615"},
      {"double", Any(1.5), "1.500000"},
      {"text pointer", Any(kText), "plain text"},
      {"editable text", Any(static_cast<char*>(editable)), "editable"},
      {"null text", Any(static_cast<const char*>(nullptr)), ""},
      {"list", Any(ElementsOf({1, 22, 333})), "1 22 333"},
      {"one-element list", Any(ElementsOf({4})), "4"},
      {"empty list", Any(ElementsOf({})), ""},
      {"map", Any(Common::map<string, Element>()), ""},
      {"pair", Any(Common::MakePair(string("k"), Element(1u))), ""},
      {"own type", Any(Handle{1}), "handle-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, Text(c.box)) << c.name;
  }
}

TEST(AnyTest, TextOfASharedPointerIsAddressAndCount) {
  Common::shared_ptr<Handle> object(new Handle{3});
  Any box(object);
  Common::shared_ptr<Handle> another(object);
  char expected[32];
  // The count is 3 for object, the copy in the box and another. The last was made after the box,
  // so the text reflects the count at the time of asking.
  std::snprintf(expected, sizeof expected, "%x:%x",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(object.Get())), 3u);
  EXPECT_EQ(expected, Text(box));
}

TEST(AnyTest, EqualityNeedsTheSameHeldTypeAndAnEqualValue) {
  EXPECT_TRUE(Any(5u) == Any(5u));
  EXPECT_FALSE(Any(5u) == Any(6u));
  // The held types are compared before the values, so 5 as unsigned int differs from 5 as a 64-bit
  // number.
  EXPECT_FALSE(Any(5u) == Any(5ull));
  EXPECT_FALSE(Any(static_cast<unsigned short>(5)) == Any(static_cast<unsigned char>(5)));
  EXPECT_TRUE(Any(string("abc")) == Any(string("abc")));
  EXPECT_FALSE(Any(string("abc")) == Any(string("abd")));
  EXPECT_TRUE(Any(2.25) == Any(2.25));
  EXPECT_TRUE(Any(string("abc")) != Any(string("abd")));

  const Any nan(std::nan(""));
  // The same box on both sides still compares unequal, so the value's own comparison decides, not
  // the identity of the box.
  EXPECT_FALSE(nan == nan);

  // An empty box equals nothing, not even another empty one; IsEmpty is the way to test for it.
  EXPECT_FALSE(Any() == Any());
  EXPECT_FALSE(Any() == Any(0u));
  EXPECT_FALSE(Any(0u) == Any());
}

TEST(AnyTest, TextPointersCompareByAddress) {
  const char first[] = "same";
  const char second[] = "same";
  EXPECT_FALSE(Any(first) == Any(second));
  EXPECT_TRUE(Any(first) == Any(static_cast<const char*>(first)));
}

TEST(AnyTest, SharedPointersCompareByObject) {
  Common::shared_ptr<Handle> object(new Handle{1});
  EXPECT_TRUE(Any(object) == Any(Common::shared_ptr<Handle>(object)));
  EXPECT_FALSE(Any(object) == Any(Common::shared_ptr<Handle>(new Handle{1})));
}

// The sizes must match, and then each left element is looked up in the right list, ignoring order
// and repeats. So {1, 1} equals {1, 2}, but {1, 2} does not equal {1, 1}, as 2 is not found: the
// result depends on which side is which.
TEST(AnyTest, ListsAreEqualWhenSizesMatchAndEveryElementIsFound) {
  struct Case {
    std::initializer_list<unsigned int> left;
    std::initializer_list<unsigned int> right;
    bool equal;
  };
  const Case cases[] = {
      {{1, 2}, {1, 2}, true}, {{1, 2}, {2, 1}, true},  {{1, 1}, {1, 2}, true}, {{1, 2}, {1, 1}, false},
      {{1, 2}, {1}, false},   {{1, 2}, {1, 3}, false}, {{}, {}, true},
  };
  for (const Case& c : cases) {
    const Any left(ElementsOf(c.left));
    const Any right(ElementsOf(c.right));
    EXPECT_EQ(c.equal, left == right) << Text(left) << " vs " << Text(right);
  }
}

TEST(AnyTest, MapsAreEqualWhenEveryEntryIsFound) {
  Common::map<string, Element> a;
  a[string("one")] = Element(1u);
  a[string("two")] = Element("2");
  Common::map<string, Element> b(a);
  EXPECT_TRUE(Any(a) == Any(b));

  b[string("two")] = Element(2u);  // same key, value of another type
  EXPECT_FALSE(Any(a) == Any(b));

  Common::map<string, Element> c(a);
  c[string("three")] = Element(3u);
  // Every entry of a is also in c, so the difference in size must count too.
  EXPECT_FALSE(Any(a) == Any(c));
}

// Equal contents are not enough for this map type: a second box made from the same map already
// differs.
TEST(AnyTest, MapOfSixteenBitNumbersEqualsOnlyItself) {
  Common::map<unsigned short, unsigned short> numbers;
  numbers[1] = 2;
  const Any box(numbers);
  EXPECT_TRUE(box == box);
  EXPECT_FALSE(box == Any(numbers));
  EXPECT_EQ("", Text(box));
}

TEST(AnyTest, PairsCompareBothMembers) {
  const auto pair = [](const char* key, unsigned int value) {
    return Any(Common::MakePair(string(key), Element(value)));
  };
  EXPECT_TRUE(pair("a", 1) == pair("a", 1));
  EXPECT_FALSE(pair("a", 1) == pair("b", 1));
  EXPECT_FALSE(pair("a", 1) == pair("a", 2));
}

TEST(AnyTest, CastAnswersTheHeldValueOnlyForItsExactType) {
  Any box(5u);
  ASSERT_NE(nullptr, AnyCast<unsigned int>(box));
  EXPECT_EQ(5u, *AnyCast<unsigned int>(box));
  EXPECT_EQ(nullptr, AnyCast<unsigned long long>(box));
  EXPECT_EQ(nullptr, AnyCast<unsigned short>(box));
  EXPECT_EQ(nullptr, AnyCast<unsigned int>(Any()));

  *AnyCast<unsigned int>(box) = 9;
  EXPECT_EQ("9", Text(box));

  const Any literal("text");
  ASSERT_NE(nullptr, AnyCast<const char*>(literal));
  EXPECT_STREQ("text", *AnyCast<const char*>(literal));
}

TEST(AnyTest, CopiesHoldTheirOwnValue) {
  Any original(string("before"));
  Any copy(original);
  *AnyCast<string>(copy) = "after";
  EXPECT_EQ("before", Text(original));
  EXPECT_EQ("after", Text(copy));

  Any assigned;
  assigned = original;
  EXPECT_TRUE(assigned == original);
  // Equal text but different addresses: assignment made a second string instead of sharing one.
  EXPECT_NE(AnyCast<string>(original), AnyCast<string>(assigned));

  assigned = Any();
  EXPECT_TRUE(assigned.IsEmpty());
}

TEST(AnyTest, AssignmentReplacesTheHeldValueAndType) {
  Any box(string("text"));
  box = 42ull;
  EXPECT_EQ(nullptr, AnyCast<string>(box));
  EXPECT_EQ("42", Text(box));
  box = static_cast<unsigned char>(7);
  EXPECT_TRUE(box == Any(static_cast<unsigned char>(7)));
}

TEST(AnyTest, AssignmentFromItselfOrItsOwnValueKeepsTheValue) {
  Any box(string("kept"));
  const Any& alias = box;
  box = alias;
  EXPECT_EQ("kept", Text(box));

  // The source lies inside the box being assigned, so it has to be copied before the old value is
  // destroyed.
  box = *AnyCast<string>(box);
  EXPECT_EQ("kept", Text(box));

  Any list(ElementsOf({1, 2}));
  list = *AnyCast<Common::list<Element>>(list);
  EXPECT_EQ("1 2", Text(list));
}

}  // namespace
