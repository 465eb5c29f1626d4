#include "common/BlockPool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Common {

namespace BlockPoolThread {
constinit thread_local ThreadLists t_lists{};
}  // namespace BlockPoolThread

namespace {

constexpr size_t kClassCount = BlockPool::kClassCount;
// A batch is about this many bytes of blocks of one class; a thread keeps up
// to two batches per class.
constexpr size_t kBatchBytes = 4096;

using BlockPoolThread::FreeBlock;
using BlockPoolThread::t_lists;
using BlockPoolThread::ThreadLists;

constexpr size_t ClassOf(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / BlockPool::kGranule; }
constexpr size_t BlockSize(size_t sizeClass) { return (sizeClass + 1) * BlockPool::kGranule; }
constexpr uint32_t BatchCount(size_t sizeClass) {
  return static_cast<uint32_t>(kBatchBytes / BlockSize(sizeClass));
}

struct DepotClass {
  FreeBlock* batches = nullptr;  // whole batches, linked by nextBatch
  FreeBlock* loose = nullptr;    // single blocks, linked by next
  size_t batchCount = 0;
  size_t looseCount = 0;
};

struct Depot {
  std::mutex lock;
  DepotClass classes[kClassCount];
  unsigned char* slab = nullptr;
  size_t slabLeft = 0;
  size_t slabBytes = 0;
  ThreadLists* live = nullptr;
  // Blocks handed out by threads that have ended, and after their end.
  uint64_t endedHandedOut = 0;
};

// Never destroyed: blocks are freed by static destructors too.
Depot& TheDepot() {
  static Depot* depot = new Depot;
  return *depot;
}

// Slabs are aligned to and as large as a huge page, and asked to be backed
// by one: a pass walks trees spread over tens of megabytes, and with small
// pages the address translations miss more as the estate grows. Mapped
// apart from the heap: an aligned heap block of that size holds twice it.
void* MapSlab() {
  constexpr size_t bytes = BlockPool::kSlabBytes;
  void* mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t slab = (start + bytes - 1) & ~uintptr_t(bytes - 1);
  if (slab > start) munmap(mapped, slab - start);
  if (start + 2 * bytes > slab + bytes) munmap(reinterpret_cast<void*>(slab + bytes), start + bytes - slab);
  madvise(reinterpret_cast<void*>(slab), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(slab);
}

// Carves n blocks of the class; answers them linked. Under the lock.
FreeBlock* Carve(Depot& depot, size_t sizeClass, uint32_t n) {
  const size_t size = BlockSize(sizeClass);
  if (depot.slabLeft < size * n) {
    // The tail of the old slab becomes loose blocks of this class, and what
    // is left one block of the class that fits it (sizes and slabs are whole
    // granules), so nothing carved is lost.
    while (depot.slabLeft >= BlockPool::kGranule) {
      const size_t tailClass = depot.slabLeft >= size ? sizeClass : ClassOf(depot.slabLeft);
      DepotClass& home = depot.classes[tailClass];
      FreeBlock* block = reinterpret_cast<FreeBlock*>(depot.slab);
      block->next = home.loose;
      home.loose = block;
      ++home.looseCount;
      depot.slab += BlockSize(tailClass);
      depot.slabLeft -= BlockSize(tailClass);
    }
    void* slab = MapSlab();
    depot.slab = static_cast<unsigned char*>(slab);
    depot.slabLeft = BlockPool::kSlabBytes;
    depot.slabBytes += BlockPool::kSlabBytes;
  }
  FreeBlock* first = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    FreeBlock* block = reinterpret_cast<FreeBlock*>(depot.slab + size * (n - 1 - i));
    block->next = first;
    first = block;
  }
  depot.slab += size * n;
  depot.slabLeft -= size * n;
  return first;
}

// Up to one batch from the depot, else newly carved; answers the first block
// and sets count. Under the lock.
FreeBlock* TakeBatch(Depot& depot, size_t sizeClass, uint32_t& count) {
  DepotClass& home = depot.classes[sizeClass];
  const uint32_t batch = BatchCount(sizeClass);
  if (home.batches != nullptr) {
    FreeBlock* first = home.batches;
    home.batches = first->nextBatch;
    --home.batchCount;
    count = batch;
    return first;
  }
  if (home.loose != nullptr) {
    FreeBlock* first = home.loose;
    FreeBlock* last = first;
    count = 1;
    while (count < batch && last->next != nullptr) {
      last = last->next;
      ++count;
    }
    home.loose = last->next;
    home.looseCount -= count;
    last->next = nullptr;
    return first;
  }
  count = batch;
  return Carve(depot, sizeClass, batch);
}

void Arm(ThreadLists& lists);

// Blocks of a thread that has ended go straight to and from the depot.
void* TakeOne(size_t sizeClass) {
  Depot& depot = TheDepot();
  std::lock_guard<std::mutex> hold(depot.lock);
  ++depot.endedHandedOut;
  DepotClass& home = depot.classes[sizeClass];
  if (home.loose == nullptr) {
    uint32_t count = 0;
    home.loose = TakeBatch(depot, sizeClass, count);
    home.looseCount = count;
  }
  FreeBlock* block = home.loose;
  home.loose = block->next;
  --home.looseCount;
  return block;
}

void GiveOne(void* block, size_t sizeClass) {
  Depot& depot = TheDepot();
  std::lock_guard<std::mutex> hold(depot.lock);
  DepotClass& home = depot.classes[sizeClass];
  FreeBlock* freed = static_cast<FreeBlock*>(block);
  freed->next = home.loose;
  home.loose = freed;
  ++home.looseCount;
}

}  // namespace

[[gnu::noinline]] void* BlockPool::AllocateSlow(size_t sizeClass) {
  ThreadLists& lists = t_lists;
  if (lists.ended) {
    return TakeOne(sizeClass);
  }
  if (!lists.live) {
    Arm(lists);
  }
  Depot& depot = TheDepot();
  uint32_t count = 0;
  FreeBlock* first;
  {
    std::lock_guard<std::mutex> hold(depot.lock);
    first = TakeBatch(depot, sizeClass, count);
  }
  lists.heads[sizeClass] = first->next;
  lists.counts[sizeClass] = count - 1;
  lists.handedOut.store(lists.handedOut.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return first;
}

[[gnu::noinline]] void BlockPool::FreeSlow(void* block, size_t sizeClass) noexcept {
  ThreadLists& lists = t_lists;
  if (lists.ended) {
    GiveOne(block, sizeClass);
    return;
  }
  if (!lists.live) {
    Arm(lists);
  }
  if (lists.counts[sizeClass] >= lists.limits[sizeClass]) {
    // The oldest batch's worth goes back; the newest, warm blocks stay.
    const uint32_t batch = BatchCount(sizeClass);
    FreeBlock* keep = lists.heads[sizeClass];
    for (uint32_t i = 1; i < lists.counts[sizeClass] - batch; ++i) {
      keep = keep->next;
    }
    FreeBlock* spilled = keep->next;
    keep->next = nullptr;
    lists.counts[sizeClass] -= batch;
    Depot& depot = TheDepot();
    std::lock_guard<std::mutex> hold(depot.lock);
    DepotClass& home = depot.classes[sizeClass];
    spilled->nextBatch = home.batches;
    home.batches = spilled;
    ++home.batchCount;
  }
  FreeBlock* freed = static_cast<FreeBlock*>(block);
  freed->next = lists.heads[sizeClass];
  lists.heads[sizeClass] = freed;
  ++lists.counts[sizeClass];
}

// Gives the thread's lists back to the depot when the thread ends.
namespace {

struct ListsReturner {
  ~ListsReturner() {
    ThreadLists& lists = t_lists;
    Depot& depot = TheDepot();
    std::lock_guard<std::mutex> hold(depot.lock);
    for (size_t c = 0; c < kClassCount; ++c) {
      FreeBlock* first = lists.heads[c];
      if (first != nullptr) {
        FreeBlock* last = first;
        while (last->next != nullptr) last = last->next;
        DepotClass& home = depot.classes[c];
        last->next = home.loose;
        home.loose = first;
        home.looseCount += lists.counts[c];
      }
      lists.heads[c] = nullptr;
      lists.counts[c] = 0;
      lists.limits[c] = 0;
    }
    if (lists.previousLive != nullptr) {
      lists.previousLive->nextLive = lists.nextLive;
    } else {
      depot.live = lists.nextLive;
    }
    if (lists.nextLive != nullptr) lists.nextLive->previousLive = lists.previousLive;
    depot.endedHandedOut += lists.handedOut.load(std::memory_order_relaxed);
    lists.live = false;
    lists.ended = true;
  }
};

thread_local ListsReturner t_returner;

void Arm(ThreadLists& lists) {
  // Reaching the returner registers its destructor for this thread.
  [[maybe_unused]] ListsReturner* volatile returner = &t_returner;
  Depot& depot = TheDepot();
  std::lock_guard<std::mutex> hold(depot.lock);
  for (size_t c = 0; c < kClassCount; ++c) {
    lists.limits[c] = 2 * BatchCount(c);
  }
  lists.previousLive = nullptr;
  lists.nextLive = depot.live;
  if (depot.live != nullptr) depot.live->previousLive = &lists;
  depot.live = &lists;
  lists.live = true;
}

}  // namespace

uint64_t BlockPool::BlocksHandedOut() {
  Depot& depot = TheDepot();
  std::lock_guard<std::mutex> hold(depot.lock);
  uint64_t total = depot.endedHandedOut;
  for (ThreadLists* lists = depot.live; lists != nullptr; lists = lists->nextLive) {
    total += lists->handedOut.load(std::memory_order_relaxed);
  }
  return total;
}

BlockPool::Holdings BlockPool::Held() {
  Depot& depot = TheDepot();
  std::lock_guard<std::mutex> hold(depot.lock);
  Holdings held{depot.slabBytes, depot.slabLeft};
  for (size_t c = 0; c < kClassCount; ++c) {
    const DepotClass& home = depot.classes[c];
    held.depotBytes += (home.batchCount * BatchCount(c) + home.looseCount) * BlockSize(c);
  }
  return held;
}

size_t BlockPool::ThreadLimitBytes() {
  size_t total = 0;
  for (size_t c = 0; c < kClassCount; ++c) {
    total += 2 * BatchCount(c) * BlockSize(c);
  }
  return total;
}

}  // namespace Common
