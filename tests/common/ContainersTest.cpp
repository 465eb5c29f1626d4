/*
 * Exercises the list, map, pair and stack containers, mostly by copying their contents into a
 * std::vector and comparing that with the expected order. The global operator new is replaced for
 * the whole program this links into, so a test can read the allocation count before and after a
 * step and tell whether a container took heap memory. Much of the rest checks state that could
 * outlive its owner: iterators across inserts, a list's own end after copies and relocation, and
 * the map's remembered lookup position after erase, clear, copy and assignment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "common/List.h"
#include "common/Map.h"
#include "common/Pair.h"
#include "common/Stack.h"
#include "common/String.h"

// Counts heap allocations so tests can see when a container allocates.
namespace {
// Only ever rises, as the deletes do not count down, so a test compares two readings and never
// relies on the absolute value.
size_t g_allocations = 0;
}

// A zero size asks malloc for one byte, since malloc(0) may return null and would then be taken
// for exhausted memory. Throwing on failure keeps the contract of operator new, which must not
// return null.
void* operator new(size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

// The replaced operator new allocates with malloc, which GCC cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }

// The form with a size must be replaced along with the plain one: memory that came from malloc has
// to go back through free, whichever delete the compiler picks.
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using Common::list;
using Common::map;
using Common::string;

// Reads through const_iterator, so each comparison made with it also covers iteration over a
// read-only list.
template <class T>
std::vector<T> Items(const list<T>& l) {
  std::vector<T> out;
  for (typename list<T>::const_iterator it = l.Begin(); it != l.End(); ++it) {
    out.push_back(*it);
  }
  return out;
}

// Gives the keys in iteration order, which is what the ordering tests compare; values are checked
// separately through Find.
template <class K, class V>
std::vector<K> Keys(const map<K, V>& m) {
  std::vector<K> out;
  for (typename map<K, V>::const_iterator it = m.Begin(); it != m.End(); ++it) {
    out.push_back(it->first);
  }
  return out;
}

list<int> IntsOf(std::initializer_list<int> values) {
  list<int> l;
  for (int v : values) {
    l.PushBack(v);
  }
  return l;
}

// ---- list -------------------------------------------------------------------

TEST(ListTest, UnusedListAllocatesNothing) {
  // The reading is compared again after the inner scope closes, so it covers the destructors as
  // well as the calls. The passing assertions in between must not allocate either, or that last
  // comparison would fail.
  const size_t before = g_allocations;
  {
    list<string> l;
    list<string> copy(l);
    EXPECT_EQ(before, g_allocations);
    // Nor does asking, clearing or destroying it.
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_EQ(0u, l.Size());
    copy.Clear();
    copy = l;
    map<string, int> unused;
    EXPECT_TRUE(unused.IsEmpty());
    EXPECT_EQ(0u, unused.Size());
  }
  EXPECT_EQ(before, g_allocations);
  // The counterpart: a first element does allocate, which also shows that the counter is live and
  // the equal readings above mean something.
  list<int> used;
  used.PushBack(1);
  EXPECT_GT(g_allocations, before);
}

TEST(ListTest, InsertEraseAndPositions) {
  list<int> l;
  EXPECT_TRUE(l.Begin() == l.End());
  l.PushBack(1);
  l.PushBack(3);
  list<int>::iterator three = l.Begin();
  ++three;
  // Insert places the value before the given position and returns the new element. The iterator
  // stays usable across the later insert at the front, as the erase through it below requires.
  list<int>::iterator two = l.Insert(three, 2);
  EXPECT_EQ(2, *two);
  l.Insert(l.Begin(), 0);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Items(l));
  EXPECT_EQ(4u, l.Size());

  // Erase returns the element after the removed one, here 3, so a loop that erases can go on from
  // the result.
  EXPECT_EQ(3, *l.Erase(two));
  EXPECT_EQ((std::vector<int>{0, 1, 3}), Items(l));
  l.PopFront();
  EXPECT_EQ((std::vector<int>{1, 3}), Items(l));

  // Erasing the end is refused rather than unlinking the sentinel.
  EXPECT_TRUE(l.Erase(l.End()) == l.End());
  EXPECT_EQ((std::vector<int>{1, 3}), Items(l));

  // Removing the sole element must leave the list as a new one: the returned position, Begin and
  // End all coincide and the size is back to 0.
  list<int> one;
  one.PushBack(7);
  EXPECT_TRUE(one.Erase(one.Begin()) == one.End());
  EXPECT_TRUE(one.Begin() == one.End());
  EXPECT_TRUE(one.IsEmpty());
  EXPECT_EQ(0u, one.Size());
}

TEST(ListTest, IteratorMoves) {
  list<int> l = IntsOf({1, 2, 3});
  list<int>::iterator it = l.Begin();
  // The postfix form returns the old position: old still reads 1 while it has moved on to 2.
  list<int>::iterator old = it++;
  EXPECT_EQ(1, *old);
  EXPECT_EQ(2, *it);
  list<int>::iterator last = l.End();
  // Stepping back from End must reach the last element, so the end position has to keep a link to
  // it.
  --last;
  EXPECT_EQ(3, *last);
  *last = 30;
  // An iterator converts to a const_iterator and the two compare with each other. The
  // static_assert below keeps the reverse from compiling, since it would give write access through
  // a read-only position.
  list<int>::const_iterator readOnly = last;
  EXPECT_EQ(30, *readOnly);
  EXPECT_TRUE(readOnly == last);
  EXPECT_TRUE(list<int>::iterator() == list<int>::iterator());
  static_assert(!std::is_convertible_v<list<int>::const_iterator, list<int>::iterator>);
}

TEST(ListTest, CopiesAreDeep) {
  list<int> original = IntsOf({1, 2});
  list<int> copy(original);
  *copy.Begin() = 9;
  copy.PushBack(3);
  EXPECT_EQ((std::vector<int>{1, 2}), Items(original));
  EXPECT_EQ((std::vector<int>{9, 2, 3}), Items(copy));
  EXPECT_EQ(3u, copy.Size());

  copy = original;
  EXPECT_EQ((std::vector<int>{1, 2}), Items(copy));
  EXPECT_EQ(2u, copy.Size());
  // Self-assignment must keep the elements; an assignment that cleared its target before reading
  // the source would end with an empty list here.
  const auto& copySelf = copy;
  copy = copySelf;
  EXPECT_EQ((std::vector<int>{1, 2}), Items(copy));
  EXPECT_EQ(2u, copy.Size());

  copy.Clear();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(0u, copy.Size());
  // A cleared list must be ready for use again, with both its links and its count reset: one push
  // gives exactly one element.
  copy.PushBack(5);
  EXPECT_EQ((std::vector<int>{5}), Items(copy));
  EXPECT_EQ(1u, copy.Size());
}

// A list's end lives in the list object: copies, and lists moved about by
// a growing vector, must each end at their own.
TEST(ListTest, CopiedAndRelocatedListsKeepTheirOwnEnd) {
  // The empty, single and longer lists differ in what their end links to: itself, one element on
  // both sides, or two different elements.
  const std::vector<std::vector<int>> cases = {{}, {1}, {1, 2, 3}};
  for (const std::vector<int>& items : cases) {
    // No capacity is reserved, so the vector moves its lists to new storage several times during
    // the 20 pushes.
    std::vector<list<int>> lists;
    for (size_t i = 0; i < 20; ++i) {
      list<int> l;
      for (int v : items) l.PushBack(v);
      lists.push_back(l);
    }
    // Each ends at its own end: a change to one shows in no other.
    std::vector<int> changed(items);
    // Mirrors the push and pop made on each list below: {1, 2, 3} becomes {2, 3, 9}, {1} becomes
    // {9}, and {} ends as {} again. Pushing first matters, as erasing begin() of an empty vector
    // is undefined.
    changed.push_back(9);
    changed.erase(changed.begin());
    for (list<int>& l : lists) {
      EXPECT_EQ(items, Items(l));
      l.PushBack(9);
      l.PopFront();
      EXPECT_EQ(changed, Items(l));
      EXPECT_EQ(changed.size(), l.Size());
    }
    // Copied before the front list is cleared, so the copy must hold its own elements; the last
    // list in the vector must not notice the clear either.
    const list<int> copy(lists.front());
    lists.front().Clear();
    EXPECT_TRUE(lists.front().IsEmpty());
    EXPECT_EQ(changed, Items(copy));
    EXPECT_EQ(changed, Items(lists.back()));
  }
}
TEST(ListTest, InsertRangeKeepsOrder) {
  list<int> source = IntsOf({1, 2, 3});
  list<int> target = IntsOf({0, 9});
  list<int>::iterator nine = target.Begin();
  ++nine;
  list<int>::iterator first = source.Begin();
  ++first;
  // The range is half open and goes in before the position: starting at 2, the source gives 2 and
  // 3, which land between 0 and 9 in their own order.
  target.InsertRange(nine, first, source.End());
  EXPECT_EQ((std::vector<int>{0, 2, 3, 9}), Items(target));
}

TEST(ListTest, FindAndFindFirst) {
  list<int> l = IntsOf({4, 5, 4});
  list<int>::iterator found = Common::Find(l.Begin(), l.End(), 4);
  EXPECT_TRUE(found == l.Begin());
  // The search resumes one past the first hit, so it starts at 5 and must find the second 4. A
  // miss is reported as the end passed in.
  EXPECT_TRUE(Common::Find(++found, l.End(), 4) != l.End());
  EXPECT_TRUE(Common::Find(l.Begin(), l.End(), 6) == l.End());

  list<unsigned short> drives;
  drives.PushBack(10);
  drives.PushBack(20);
  EXPECT_EQ(20, *Common::FindFirst(drives.Begin(), drives.End(), 20));
  EXPECT_TRUE(Common::FindFirst(drives.Begin(), drives.End(), 30) == drives.End());
}

// True for equal values on purpose: Sort exchanges neighbours for which the predicate is false, so
// a strict < would swap equals, as SortExchangesEqualNeighboursUnderStrictOrder shows.
bool Ascending(int a, int b) { return a <= b; }

TEST(ListTest, SortWithPredicate) {
  struct Case {
    std::vector<int> input;
    std::vector<int> sorted;
  };
  const Case cases[] = {
      {{}, {}},
      {{5}, {5}},
      {{2, 1}, {1, 2}},
      {{3, 1, 2, 1}, {1, 1, 2, 3}},
      {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    list<int> l;
    for (int v : c.input) {
      l.PushBack(v);
    }
    Common::Sort(l.Begin(), l.End(), Ascending);
    EXPECT_EQ(c.sorted, Items(l));
  }

  // Only the range is sorted; a functor taking elements by value works too.
  list<int> l = IntsOf({9, 3, 2, 1, 0});
  // The range runs from the second element up to, but not including, the last: 3, 2, 1. The outer
  // 9 and 0 must stay where they are.
  list<int>::iterator last = l.End();
  --last;
  struct Descending {
    bool operator()(int a, int b) const { return a >= b; }
  };
  Common::Sort(++l.Begin(), last, Descending());
  EXPECT_EQ((std::vector<int>{9, 3, 2, 1, 0}), Items(l));
  Common::Sort(l.Begin(), l.End(), Ascending);
  Common::Sort(l.Begin(), l.End(), Descending());
  EXPECT_EQ((std::vector<int>{9, 3, 2, 1, 0}), Items(l));
}

TEST(ListTest, SortExchangesEqualNeighboursUnderStrictOrder) {
  typedef Common::pair<int, char> Entry;
  list<Entry> l;
  l.PushBack(Entry(1, 'x'));
  l.PushBack(Entry(1, 'y'));
  // With <, comparing 1 to 1 gives false, which Sort takes as out of order, so the entry with 'y'
  // moves to the front. Code that needs equal entries to keep their order must pass a predicate
  // that accepts equality.
  Common::Sort(l.Begin(), l.End(), [](Entry a, Entry b) { return a.first < b.first; });
  EXPECT_EQ('y', l.Begin()->second);
}

TEST(ListTest, SortKeepsSharedStringsIntact) {
  list<string> l;
  l.PushBack("pear");
  l.PushBack("apple");
  l.PushBack("fig");
  // Taking the strings by value makes copies that are destroyed after each comparison, and the
  // texts in the list must survive that. The form !(b < a) is <= written with < alone, so equal
  // texts stay put.
  Common::Sort(l.Begin(), l.End(), [](string a, string b) { return !(b < a); });
  std::vector<std::string> out;
  for (list<string>::iterator it = l.Begin(); it != l.End(); ++it) {
    out.push_back(it->CStr());
  }
  EXPECT_EQ((std::vector<std::string>{"apple", "fig", "pear"}), out);
}

// ---- map --------------------------------------------------------------------

TEST(MapTest, EntriesInKeyOrder) {
  map<int, string> m;
  m.Insert(Common::MakePair(3, string("c")));
  m.Insert(Common::MakePair(1, string("a")));
  m.Insert(Common::MakePair(2, string("b")));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Keys(m));

  // Bytes decide the order, not the alphabet: 'B' is 0x42 and sorts before 'a', 0x61, while "a"
  // comes before "ab" as its prefix.
  map<string, int> byName;
  byName["a"] = 1;
  byName["B"] = 2;
  byName["ab"] = 3;
  std::vector<std::string> names;
  for (map<string, int>::iterator it = byName.Begin(); it != byName.End(); ++it) {
    names.push_back(it->first.CStr());
  }
  EXPECT_EQ((std::vector<std::string>{"B", "a", "ab"}), names);  // byte order
}

// A new key moves the entry, value and all, to its place in key order
// without a copy: first, middle, last and where it already stands.
TEST(MapTest, RekeyMovesTheEntryToItsPlace) {
  // Each case starts from the keys 10, 20, 30, 40. For example 10 to 25 passes over 20 and gives
  // {20, 25, 30, 40}, whereas 30 to 31 changes the key without moving the entry.
  struct {
    int from;
    int to;
    std::vector<int> keys;
  } const cases[] = {
      {30, 5, {5, 10, 20, 40}},   {10, 45, {20, 30, 40, 45}}, {10, 25, {20, 25, 30, 40}},
      {40, 35, {10, 20, 30, 35}}, {20, 15, {10, 15, 30, 40}}, {30, 31, {10, 20, 31, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    map<int, string> m;
    for (int key : {10, 20, 30, 40}) m.Insert(Common::MakePair(key, string(std::to_string(key).c_str())));
    // Read only after the map is filled, so it isolates Rekey; removing the entry and inserting a
    // new one would raise the count.
    const size_t before = g_allocations;
    m.Rekey(m.Find(c.from), c.to);
    EXPECT_EQ(before, g_allocations);
    EXPECT_EQ(c.keys, Keys(m));
    // The value was made from the old key, so finding that text under the new key proves it
    // travelled with the entry. The old key must then be absent and free to insert again, giving
    // five entries.
    EXPECT_EQ(string(std::to_string(c.from).c_str()), m.Find(c.to)->second);
    EXPECT_TRUE(m.Find(c.from) == m.End());
    m.Insert(Common::MakePair(c.from, string("back")));
    EXPECT_EQ(5u, Keys(m).size());
  }
}

TEST(MapTest, AppendTakesOnlyAKeyAfterTheLast) {
  map<int, string> m;
  EXPECT_TRUE(m.Append(Common::MakePair(10, string("a"))));
  EXPECT_TRUE(m.Append(Common::MakePair(20, string("b"))));
  // An equal key is refused just like a smaller one, and the stored value stays "b". Insert
  // differs: it replaces the value of a present key.
  EXPECT_FALSE(m.Append(Common::MakePair(20, string("again"))));
  EXPECT_FALSE(m.Append(Common::MakePair(15, string("before"))));
  EXPECT_EQ((std::vector<int>{10, 20}), Keys(m));
  EXPECT_EQ(string("b"), m.Find(20)->second);
}

TEST(MapTest, InsertOfPresentKeyReplacesValue) {
  map<string, int> m;
  Common::pair<map<string, int>::iterator, bool> first = m.Insert(Common::MakePair(string("k"), 1));
  EXPECT_TRUE(first.second);
  // The flag tells whether a new entry was made. For a present key it is false, yet the value is
  // overwritten in the same entry, so the earlier iterator still points to it.
  Common::pair<map<string, int>::iterator, bool> again = m.Insert(Common::MakePair(string("k"), 2));
  EXPECT_FALSE(again.second);
  EXPECT_TRUE(again.first == first.first);
  EXPECT_EQ(2, again.first->second);
  EXPECT_EQ(1u, m.Size());
}

TEST(MapTest, IndexInsertsDefaultOnce) {
  map<string, int> m;
  // Even a read through the index adds the key, with 0 for an int; use Find to ask without
  // changing the map.
  EXPECT_EQ(0, m["absent"]);
  EXPECT_EQ(1u, m.Size());
  m["absent"] = 5;
  EXPECT_EQ(5, m["absent"]);
  EXPECT_EQ(1u, m.Size());

  map<string, string> texts;
  EXPECT_TRUE(texts["x"].IsEmpty());
  EXPECT_FALSE(texts.IsEmpty());
}

// The memo must never answer a position that is stale.
TEST(MapTest, MemoFollowsInsertEraseAndClear) {
  map<string, int> m;
  EXPECT_TRUE(m.Find("k") == m.End());
  m.Insert(Common::MakePair(string("k"), 1));
  map<string, int>::iterator found = m.Find("k");
  ASSERT_TRUE(found != m.End());
  EXPECT_EQ(1, found->second);

  // Erase returns how many entries went, 0 or 1. The Find before it may have left the memo on "k",
  // so erasing must drop it or the next Find would answer a removed entry.
  EXPECT_EQ(0u, m.Erase("other"));
  EXPECT_EQ(1u, m.Erase("k"));
  EXPECT_TRUE(m.Find("k") == m.End());
  EXPECT_EQ(0u, m.Erase("k"));
  EXPECT_TRUE(m.IsEmpty());

  m["a"] = 1;
  m["b"] = 2;
  EXPECT_EQ(2, m.Find("b")->second);
  // Looks up "b" just before clearing, so a memo that survived Clear would still answer the old
  // entry with its value 2.
  m.Clear();
  EXPECT_TRUE(m.Find("b") == m.End());
  m["b"] = 3;
  EXPECT_EQ(3, m.Find("b")->second);

  // A lookup between two entries leaves the memo on the one looked up.
  m["a"] = 1;
  m["c"] = 4;
  EXPECT_EQ(1, m.Find("a")->second);
  EXPECT_EQ(4, m.Find("c")->second);
  // The memo stands on "c" while its neighbour "a" is erased; the lookup of "c" must still give 4.
  EXPECT_EQ(1u, m.Erase("a"));
  EXPECT_EQ(4, m.Find("c")->second);
  EXPECT_EQ((std::vector<string>{"b", "c"}), Keys(m));
}

TEST(MapTest, CopiesAreIndependent) {
  map<string, int> original;
  original["a"] = 1;
  original["b"] = 2;
  EXPECT_EQ(1, original.Find("a")->second);  // memo on original's entry

  // A memo carried over as it is would point into the original, and writing copy["a"] would then
  // change the original's value from 1 to 10.
  map<string, int> copy(original);
  copy["a"] = 10;
  EXPECT_EQ(1, original.Find("a")->second);
  EXPECT_EQ(10, copy.Find("a")->second);

  map<string, int> assigned;
  assigned["z"] = 0;
  // Puts the memo on "z", an entry the assignment discards, so the target must forget its
  // remembered position as well as its entries.
  EXPECT_TRUE(assigned.Find("z") != assigned.End());
  assigned = original;
  EXPECT_TRUE(assigned.Find("z") == assigned.End());
  EXPECT_EQ(2, assigned.Find("b")->second);
  const auto& assignedSelf = assigned;
  assigned = assignedSelf;
  EXPECT_EQ(2u, assigned.Size());
}

TEST(MapTest, ReadOnlyLookup) {
  // The key 0x80 lies above the range of a signed char, and the value type compares without regard
  // to case, so "Disk" equals "DISK". Lookup goes through a const reference, which cannot insert
  // the missing 0x81.
  map<unsigned char, Common::istring> bootNames;
  bootNames[0x80] = "Disk";
  const map<unsigned char, Common::istring>& view = bootNames;
  EXPECT_TRUE(view.Find(0x80)->second == "DISK");
  EXPECT_TRUE(view.Find(0x81) == view.End());
  EXPECT_FALSE(view.IsEmpty());
  EXPECT_EQ(1u, view.Size());
}

TEST(MapTest, PointerKeys) {
  // Addresses within one array rise with the index, which gives a defined expected order for
  // pointers; the entries go in as 2, 0, 1 and must come out as 0, 1, 2.
  int objects[3] = {};
  map<void*, int> handles;
  handles[&objects[2]] = 2;
  handles[&objects[0]] = 0;
  handles[&objects[1]] = 1;
  int expected = 0;
  for (map<void*, int>::iterator it = handles.Begin(); it != handles.End(); ++it) {
    EXPECT_EQ(&objects[expected], it->first);
    EXPECT_EQ(expected++, it->second);
  }
}

// ---- pair and stack ---------------------------------------------------------

TEST(PairTest, MakePairAndText) {
  // The string literals arrive as pointers, not arrays, so the pair holds only addresses and the
  // characters must outlive it.
  Common::pair<const char*, const char*> texts = Common::MakePair("name", "value");
  EXPECT_STREQ("value", texts.second);
  Common::pair<string, int> p(string("n"), 1);
  Common::pair<string, int> copy(p);
  copy.second = 2;
  EXPECT_EQ(1, p.second);
  p = copy;
  EXPECT_EQ(2, p.second);
  // ToString gives no contents even for a pair that holds values, so it cannot serve to print or
  // compare one.
  EXPECT_TRUE(p.ToString().IsEmpty());
  EXPECT_TRUE((map<int, int>().ToString().IsEmpty()));
}

TEST(StackTest, FirstInFirstOut) {
  // Top and Pop both work on the oldest element, so 1, 2, 3 come out in the order pushed. Code
  // that uses this type depends on that queue order; changing it to last in, first out would
  // reverse its results.
  Common::stack<unsigned short, Common::DefaultAllocator> s;
  s.Push(1);
  s.Push(2);
  s.Push(3);
  std::vector<unsigned short> out;
  for (int i = 0; i < 3; ++i) {
    out.push_back(s.Top());
    s.Pop();
  }
  EXPECT_EQ((std::vector<unsigned short>{1, 2, 3}), out);
  EXPECT_TRUE(s.ToString().IsEmpty());
}

}  // namespace
