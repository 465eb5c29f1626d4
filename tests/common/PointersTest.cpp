/*
 * Exercises two owning pointers: shared_ptr, whose holders share one object and one reference
 * count, and copy_ptr, whose copies each own a separate block of bytes. Destruction is observed
 * through probes that raise an int on the test's stack, so a missing delete and a double delete
 * both show up as a wrong number. Such counters are declared before the pointers that lead to
 * them, because locals are destroyed in reverse order and a last holder may still delete its
 * object at the end of a scope.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/CopyPtr.h"
#include "common/SharedPtr.h"

namespace {

using Common::copy_ptr;
using Common::shared_ptr;

// Counts its own destruction.
struct Probe {
  explicit Probe(int* deletions) : m_deletions(deletions) {}
  virtual ~Probe() { ++*m_deletions; }
  // Not owned: the counter must outlive the probe, since the destructor writes through it.
  int* m_deletions;
};

struct DerivedProbe : Probe {
  DerivedProbe(int* deletions, int* derivedDeletions)
      : Probe(deletions), m_derivedDeletions(derivedDeletions) {}
  // Runs before ~Probe, so one complete deletion raises both counters by one. If only the base
  // destructor ran, this counter would stay at 0.
  ~DerivedProbe() override { ++*m_derivedDeletions; }
  int* m_derivedDeletions;
};

// ---- shared_ptr ----

TEST(SharedPtrTest, NullPointerHoldsNoCount) {
  shared_ptr<Probe> empty;
  EXPECT_EQ(nullptr, empty.Get());
  EXPECT_EQ(0, empty.ReferenceCount());
  // Copying a null pointer must not start a count, so both sides still report 0.
  shared_ptr<Probe> copy(empty);
  EXPECT_EQ(0, empty.ReferenceCount());
  EXPECT_TRUE(shared_ptr<Probe>() == empty);
  EXPECT_TRUE(shared_ptr<Probe>(static_cast<Probe*>(nullptr)) == empty);

  // Null and non-null pointers assigned both ways keep the counts right.
  int deletions = 0;
  shared_ptr<Probe> held(new Probe(&deletions));
  // Takes copy from null to a counted object; the count goes from 1 to 2 with nothing to release
  // on the left.
  copy = held;
  EXPECT_EQ(2, held.ReferenceCount());
  copy = empty;
  EXPECT_EQ(1, held.ReferenceCount());
  // held is the only holder by now, so assigning null to it deletes the probe.
  held = empty;
  EXPECT_EQ(1, deletions);
  EXPECT_EQ(0, held.ReferenceCount());
}

TEST(SharedPtrTest, LastHolderDeletesTheObjectOnce) {
  int deletions = 0;
  // The first holder lives on the heap so that it can be destroyed while second is still in scope.
  auto* first = new shared_ptr<Probe>(new Probe(&deletions));
  shared_ptr<Probe> second(*first);
  EXPECT_EQ(2, second.ReferenceCount());
  EXPECT_TRUE(*first == second);

  delete first;
  EXPECT_EQ(0, deletions);
  EXPECT_EQ(1, second.ReferenceCount());
  EXPECT_EQ(&deletions, second->m_deletions);

  second = shared_ptr<Probe>();
  EXPECT_EQ(1, deletions);
}

TEST(SharedPtrTest, AssignmentBetweenHoldersOfTheSameCountChangesNothing) {
  int deletions = 0;
  shared_ptr<Probe> a(new Probe(&deletions));
  shared_ptr<Probe> b(a);
  // Both sides already share one count of 2. Taking and releasing must cancel out, leaving neither
  // 3 nor 1.
  a = b;
  // The reference makes the next line a true self-assignment, with the same holder on both sides.
  const auto& aSelf = a;
  a = aSelf;
  EXPECT_EQ(2, a.ReferenceCount());
  EXPECT_EQ(0, deletions);
}

TEST(SharedPtrTest, AssignmentReleasesTheOldObjectAndSharesTheNew) {
  int oldDeletions = 0;
  int newDeletions = 0;
  shared_ptr<Probe> held(new Probe(&oldDeletions));
  shared_ptr<Probe> other(new Probe(&newDeletions));
  // Releases one object and takes up another in a single step: the old probe loses its only holder
  // and dies, while the new one goes from 1 holder to 2.
  held = other;
  EXPECT_EQ(1, oldDeletions);
  EXPECT_EQ(0, newDeletions);
  EXPECT_EQ(2, other.ReferenceCount());
  EXPECT_EQ(other.Get(), held.Get());
}

// A tree node whose child is reached through the node itself: assigning the
// child to the only holder of the node must not read the child after the
// node is gone.
struct TreeNode {
  explicit TreeNode(int* deletions) : m_deletions(deletions) {}
  ~TreeNode() { ++*m_deletions; }
  int* m_deletions;
  shared_ptr<TreeNode> child;
};

TEST(SharedPtrTest, AssigningAPointerOwnedByTheReleasedObject) {
  int deletions = 0;
  shared_ptr<TreeNode> node(new TreeNode(&deletions));
  TreeNode* child = new TreeNode(&deletions);
  node->child = shared_ptr<TreeNode>(child);
  // The right side is a member of the object that the left side is about to delete. The child
  // gains node as its second holder, then the parent dies together with its child member, and the
  // count falls back to 1. Only the parent is deleted, hence 1 and not 2.
  node = node->child;
  EXPECT_EQ(1, deletions);
  EXPECT_EQ(child, node.Get());
  EXPECT_EQ(1, node.ReferenceCount());
}

TEST(SharedPtrTest, DeletesThroughTheVirtualDestructor) {
  int deletions = 0;
  int derivedDeletions = 0;
  { shared_ptr<Probe> held(new DerivedProbe(&deletions, &derivedDeletions)); }
  EXPECT_EQ(1, deletions);
  EXPECT_EQ(1, derivedDeletions);
}

TEST(SharedPtrTest, DerivedPointerSharedAsItsBaseKeepsOneCount) {
  int deletions = 0;
  int derivedDeletions = 0;
  shared_ptr<Probe> base;
  {
    shared_ptr<DerivedProbe> derived(new DerivedProbe(&deletions, &derivedDeletions));
    // The converted pointer joins the existing count. With a count of its own, the object would be
    // deleted once for each count.
    base = derived;
    EXPECT_EQ(2, derived.ReferenceCount());
    shared_ptr<Probe> copy(derived);
    EXPECT_EQ(3, base.ReferenceCount());
  }
  // derived and copy are gone, which takes the count from 3 to 1; base alone keeps the object
  // alive.
  EXPECT_EQ(0, deletions);
  base = shared_ptr<Probe>();
  EXPECT_EQ(1, deletions);
  EXPECT_EQ(1, derivedDeletions);
}

// An object that hands out pointers to itself through a count cell it made.
struct SelfHandled : Probe {
  explicit SelfHandled(int* deletions) : Probe(deletions), m_selfCount(Common::NewCountCell()) {}
  // Each handle is built on the same cell. A handle made from the bare pointer would start a
  // second count and delete the object while others still hold it. The first handle reads 1, so
  // the object itself does not count as a holder.
  shared_ptr<Probe> GetSelf() { return shared_ptr<Probe>(this, m_selfCount); }
  int32_t* m_selfCount;
};

TEST(SharedPtrTest, SelfHandlesShareTheObjectsOwnCount) {
  int deletions = 0;
  auto* object = new SelfHandled(&deletions);
  shared_ptr<Probe> first = object->GetSelf();
  EXPECT_EQ(1, first.ReferenceCount());
  {
    shared_ptr<Probe> second = object->GetSelf();
    EXPECT_EQ(2, first.ReferenceCount());
  }
  EXPECT_EQ(0, deletions);
  first = shared_ptr<Probe>();  // the last holder deletes the object and frees the cell
  EXPECT_EQ(1, deletions);
}

struct CountedProbe : Probe, Common::CountedInPlace {
  explicit CountedProbe(int* deletions) : Probe(deletions) {}
  // m_selfCount is not listed here, so a copy starts with the null of its default initializer and
  // does not take over the source's cell.
  CountedProbe(const CountedProbe& other) : Probe(other), Common::CountedInPlace(other) {}
  int32_t* m_selfCount = nullptr;
};

struct DerivedCountedProbe : CountedProbe {
  using CountedProbe::CountedProbe;
};

// Objects that count in place: any order of release deletes once, a copy of
// the object is counted apart, and a self handle's own cell is still freed
// (the sanitizer build sees a leak or a bad free).
TEST(SharedPtrTest, ObjectsCountedInPlaceAreDeletedOnceWhateverTheOrder) {
  for (int order = 0; order < 3; ++order) {
    int deletions = 0;
    shared_ptr<DerivedCountedProbe> derived(new DerivedCountedProbe(&deletions));
    shared_ptr<CountedProbe> base(derived);
    // Copies the object, not the pointer, so the new probe must begin with a count of its own
    // although its source has two holders. Both probes share the deletions counter.
    shared_ptr<CountedProbe> copied(new CountedProbe(*base));
    EXPECT_EQ(2, derived.ReferenceCount());
    EXPECT_EQ(1, copied.ReferenceCount());
    if (order == 0) derived = shared_ptr<DerivedCountedProbe>();
    if (order == 1) base = shared_ptr<CountedProbe>();
    // Drops the only holder of the copied object, which dies at once, and makes a third holder of
    // the original: deletions is 1 and the count is 3.
    if (order == 2) copied = base;
    EXPECT_EQ(order == 2 ? 1 : 0, deletions);
    // Reads the count through a holder that is still set: in order 0 derived has been emptied, so
    // base is asked instead.
    EXPECT_EQ(order == 2 ? 3 : 1, order == 0 ? base.ReferenceCount() : derived.ReferenceCount());
    // One of these may already be null; releasing it again must change nothing. After all three,
    // the original and its copy have each been deleted once, which makes 2.
    derived = shared_ptr<DerivedCountedProbe>();
    base = shared_ptr<CountedProbe>();
    copied = shared_ptr<CountedProbe>();
    EXPECT_EQ(2, deletions) << order;
  }
  int deletions = 0;
  auto* object = new CountedProbe(&deletions);
  object->m_selfCount = Common::NewCountCell();
  // Here the count is kept in the given cell, although the type can count in place.
  shared_ptr<CountedProbe> self(object, object->m_selfCount);
  shared_ptr<CountedProbe> again(self);
  EXPECT_EQ(2, again.ReferenceCount());
  self = shared_ptr<CountedProbe>();
  again = shared_ptr<CountedProbe>();
  EXPECT_EQ(1, deletions);
}

TEST(SharedPtrTest, SwapExchangesObjectsAndKeepsCounts) {
  int deletions = 0;
  Probe* x = new Probe(&deletions);
  Probe* y = new Probe(&deletions);
  shared_ptr<Probe> a(x);
  shared_ptr<Probe> b(y);
  shared_ptr<Probe> alsoB(b);
  // The counts travel with the objects: y keeps its two holders, now a and alsoB, and x keeps its
  // one, now b.
  shared_ptr<Probe>::Swap(a, b);
  EXPECT_EQ(y, a.Get());
  EXPECT_EQ(x, b.Get());
  EXPECT_EQ(1, b.ReferenceCount());
  EXPECT_EQ(2, a.ReferenceCount());
  EXPECT_EQ(0, deletions);
}

// ---- copy_ptr ----

struct Block {
  uint32_t words[128];  // 512 bytes, like the controller's blocks
};

TEST(CopyPtrTest, DefaultIsOneZeroFilledBlock) {
  copy_ptr<Block> p;
  ASSERT_NE(nullptr, p.Get());
  EXPECT_EQ(sizeof(Block), p.ByteSize());
  Block zero{};
  EXPECT_EQ(0, std::memcmp(&zero, p.Get(), sizeof(Block)));
}

TEST(CopyPtrTest, CopiesAreIndependentBlocksWithEqualBytes) {
  copy_ptr<Block> a;
  a.Get()->words[5] = 42;
  copy_ptr<Block> b(a);
  ASSERT_NE(a.Get(), b.Get());
  EXPECT_EQ(42u, b.Get()->words[5]);
  b.Get()->words[5] = 7;
  EXPECT_EQ(42u, a.Get()->words[5]);

  copy_ptr<Block> c;
  c = a;
  EXPECT_NE(a.Get(), c.Get());
  EXPECT_EQ(42u, c.Get()->words[5]);
}

TEST(CopyPtrTest, ArrayBufferIsOwnedAndCopiedOverItsByteSize) {
  auto* bytes = new unsigned char[5]{1, 2, 3, 4, 5};
  // The size is in bytes, not elements, and the pointer takes over the buffer, which has to come
  // from new[].
  copy_ptr<unsigned char> a(bytes, 5);
  EXPECT_EQ(bytes, a.Get());
  EXPECT_EQ(5u, a.ByteSize());

  copy_ptr<unsigned char> b(a);
  ASSERT_NE(a.Get(), b.Get());
  EXPECT_EQ(0, std::memcmp(bytes, b.Get(), 5));
  b.Get()[4] = 9;  // the copy holds all five bytes
  EXPECT_EQ(5, a.Get()[4]);
}

TEST(CopyPtrTest, ArrayBufferOfStructuresLongerThanOne) {
  // A reply larger than the structure: 1.5 blocks' worth of bytes.
  const size_t size = sizeof(Block) + sizeof(Block) / 2;
  // The size is 512 + 256 = 768 bytes, which ends after words[63] of the second block, while the
  // allocation covers two whole blocks. The copy must therefore carry over the 99 in words[63] but
  // not the 5 in words[100].
  copy_ptr<Block> a(new Block[2](), size);
  a.Get()[1].words[63] = 99;
  a.Get()[1].words[100] = 5;  // past the byte size: not part of the block
  copy_ptr<Block> b(a);
  EXPECT_EQ(size, b.ByteSize());
  EXPECT_EQ(99u, b.Get()[1].words[63]);
  // The tail of the copy's second block is readable and zero: a copy allocates whole blocks and
  // leaves no stray bytes after the copied size.
  for (size_t i = 64; i < 128; ++i) EXPECT_EQ(0u, b.Get()[1].words[i]) << i;
}

TEST(CopyPtrTest, AssignmentBetweenFormsReleasesEachInItsOwnForm) {
  copy_ptr<unsigned char> array(new unsigned char[3]{7, 8, 9}, 3);
  copy_ptr<unsigned char> single;
  EXPECT_EQ(1u, single.ByteSize());

  copy_ptr<unsigned char> target;
  target = array;  // the single byte goes, an array copy comes
  EXPECT_EQ(3u, target.ByteSize());
  EXPECT_EQ(9, target.Get()[2]);
  target = single;  // the array copy goes as an array
  EXPECT_EQ(1u, target.ByteSize());
  EXPECT_EQ(0, *target.Get());

  unsigned char* before = array.Get();
  const auto& arraySelf = array;
  // Self-assignment must keep the very same buffer; freeing it before copying would read released
  // memory.
  array = arraySelf;
  EXPECT_EQ(before, array.Get());
  EXPECT_EQ(8, array.Get()[1]);
}

TEST(CopyPtrTest, NullBufferStaysNullWhenCopied) {
  copy_ptr<unsigned char> empty(nullptr, 0);
  copy_ptr<unsigned char> copy(empty);
  EXPECT_EQ(nullptr, copy.Get());
  copy_ptr<unsigned char> assigned;
  // The target's own default byte is given up and null takes its place, rather than a fresh
  // zero-filled block.
  assigned = empty;
  EXPECT_EQ(nullptr, assigned.Get());
}

}  // namespace
