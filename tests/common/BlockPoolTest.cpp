#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "common/BlockPool.h"

namespace BlockPoolTest {

namespace {

using Common::BlockPool;

// Blocks this test took from the pool directly; each carries a pattern
// derived from its address and size over all its bytes.
struct Taken {
  unsigned char* block;
  size_t bytes;
};

unsigned char PatternByte(const Taken& taken, size_t i) {
  return static_cast<unsigned char>((reinterpret_cast<uintptr_t>(taken.block) >> 4) + taken.bytes + i);
}

Taken Take(size_t bytes) {
  Taken taken{static_cast<unsigned char*>(BlockPool::Allocate(bytes)), bytes};
  for (size_t i = 0; i < bytes; ++i) taken.block[i] = PatternByte(taken, i);
  return taken;
}

// The pattern is intact: no other block overlapped this one while it was out.
bool Intact(const Taken& taken) {
  for (size_t i = 0; i < taken.bytes; ++i) {
    if (taken.block[i] != PatternByte(taken, i)) return false;
  }
  return true;
}

void Give(const Taken& taken) { BlockPool::Free(taken.block, taken.bytes); }

// The pool's memory is in the depot, in a thread's lists or handed out; with
// every block given back and every thread but this one ended, what the pool
// carved beyond `before` lies in the depot, except what this thread keeps.
struct Balance {
  BlockPool::Holdings before = BlockPool::Held();
  long long Unaccounted() const {
    const BlockPool::Holdings now = BlockPool::Held();
    return Outside(now) - Outside(before);
  }
  static long long Outside(const BlockPool::Holdings& held) {
    return static_cast<long long>(held.slabBytes) - static_cast<long long>(held.depotBytes);
  }
};

TEST(BlockPoolTest, BlocksAtEachClassEdgeAreAlignedWholeAndCountedWhenPooled) {
  struct Case {
    size_t bytes;
    bool pooled;
  };
  const Case cases[] = {{0, true},   {1, true},    {15, true},    {16, true},    {17, true},  {31, true},
                        {32, true},  {33, true},   {128, true},   {240, true},   {241, true}, {255, true},
                        {256, true}, {257, false}, {1000, false}, {70000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const uint64_t countBefore = BlockPool::BlocksHandedOut();
    // Two at once, neighbours in the same class: neither spills into the other.
    const Taken first = Take(c.bytes);
    const Taken second = Take(c.bytes);
    EXPECT_EQ(c.pooled ? 2u : 0u, BlockPool::BlocksHandedOut() - countBefore);
    ASSERT_NE(nullptr, first.block);
    ASSERT_NE(first.block, second.block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first.block) % BlockPool::kGranule);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(second.block) % BlockPool::kGranule);
    EXPECT_TRUE(Intact(first));
    EXPECT_TRUE(Intact(second));
    Give(second);
    Give(first);
  }
  BlockPool::Free(nullptr, 16);
}

TEST(BlockPoolTest, AFreedBlockIsTheNextOneOfItsClassAndOnlyOfItsClass) {
  struct Case {
    size_t freed;
    size_t asked;
    bool reused;
  };
  const Case cases[] = {{16, 16, true},   {16, 1, true},     {17, 32, true},   {32, 33, false},
                        {256, 241, true}, {240, 241, false}, {100, 112, true}, {112, 113, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freed << " then " << c.asked);
    void* block = BlockPool::Allocate(c.freed);
    BlockPool::Free(block, c.freed);
    void* again = BlockPool::Allocate(c.asked);
    EXPECT_EQ(c.reused, again == block);
    BlockPool::Free(again, c.asked);
  }
}

TEST(BlockPoolTest, ManyBlocksStayApartAndComeBackWithoutNewSlabs) {
  std::vector<Taken> taken;
  const auto takeAll = [&taken] {
    for (size_t i = 0; i < 30000; ++i) taken.push_back(Take(1 + (i * 37) % BlockPool::kLargest));
  };
  takeAll();
  for (const Taken& t : taken) ASSERT_TRUE(Intact(t));
  for (const Taken& t : taken) Give(t);
  taken.clear();

  // The same again is served from what was given back.
  const size_t carved = BlockPool::Held().slabBytes;
  takeAll();
  for (const Taken& t : taken) ASSERT_TRUE(Intact(t));
  EXPECT_EQ(carved, BlockPool::Held().slabBytes);
  for (const Taken& t : taken) Give(t);
}

TEST(BlockPoolTest, AThreadKeepsABoundedShareAndGivesItAllBackWhenItEnds) {
  const Balance balance;
  long long keptWhileRunning = 0;
  std::thread worker([&] {
    std::vector<Taken> taken;
    for (size_t i = 0; i < 20000; ++i) taken.push_back(Take(1 + i % BlockPool::kLargest));
    for (const Taken& t : taken) Give(t);
    keptWhileRunning = balance.Unaccounted();
  });
  worker.join();
  EXPECT_GT(keptWhileRunning, 0);
  EXPECT_LE(keptWhileRunning, static_cast<long long>(BlockPool::ThreadLimitBytes()));
  EXPECT_EQ(0, balance.Unaccounted());
}

// Blocks taken on one thread, checked and freed on others while the taker
// goes on; every thread ends holding free blocks of its own.
TEST(BlockPoolTest, BlocksFreedOnOtherThreadsAllReturnToTheDepot) {
  constexpr size_t kFreers = 4;
  constexpr size_t kBlocksEach = 6000;
  const Balance balance;
  const uint64_t countBefore = BlockPool::BlocksHandedOut();
  std::vector<std::vector<Taken>> handed(kFreers);
  // One byte per freer: std::vector<bool> packs them into shared words.
  std::vector<char> intact(kFreers, 0);
  std::thread taker([&] {
    for (size_t i = 0; i < kFreers * kBlocksEach; ++i) {
      handed[i % kFreers].push_back(Take(1 + (i * 53) % BlockPool::kLargest));
    }
  });
  taker.join();
  std::vector<std::thread> freers;
  for (size_t f = 0; f < kFreers; ++f) {
    freers.emplace_back([&, f] {
      bool allIntact = true;
      for (const Taken& t : handed[f]) allIntact = Intact(t) && allIntact;
      // Each freer also takes and keeps a few of the freed blocks' kind.
      std::vector<Taken> own;
      for (size_t i = 0; i < handed[f].size(); ++i) {
        Give(handed[f][i]);
        if (i % 3 == 0) own.push_back(Take(handed[f][i].bytes));
      }
      for (const Taken& t : own) allIntact = Intact(t) && allIntact;
      for (const Taken& t : own) Give(t);
      intact[f] = allIntact;
    });
  }
  for (std::thread& t : freers) t.join();
  for (size_t f = 0; f < kFreers; ++f) EXPECT_TRUE(intact[f] != 0) << f;
  EXPECT_EQ(kFreers * kBlocksEach + kFreers * ((kBlocksEach + 2) / 3),
            BlockPool::BlocksHandedOut() - countBefore);
  EXPECT_EQ(0, balance.Unaccounted());
}

// A thread's other thread-local objects may take and free blocks after its
// lists went back to the depot: those go straight to and from the depot.
struct LateUser {
  void* held = nullptr;
  ~LateUser() {
    BlockPool::Free(held, 48);
    void* late = BlockPool::Allocate(48);
    BlockPool::Free(late, 48);
  }
};

TEST(BlockPoolTest, BlocksFreedAfterTheThreadsListsWentBackStillReturn) {
  const Balance balance;
  std::thread worker([] {
    // Made before the thread's first block, so destroyed after its lists.
    static thread_local LateUser lateUser;
    lateUser.held = BlockPool::Allocate(48);
  });
  worker.join();
  EXPECT_EQ(0, balance.Unaccounted());
}

}  // namespace

}  // namespace BlockPoolTest
