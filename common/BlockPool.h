#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

// Sanitizer builds give the containers' small blocks to the plain heap, so that
// AddressSanitizer sees each block's bounds and lifetime and ThreadSanitizer
// each block's hand-over; the pool itself is still built and tested there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZAVO_SMALL_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZAVO_SMALL_BLOCKS_FROM_HEAP 1
#endif
#endif

namespace Common {

// What each thread keeps, for the inline fast paths of BlockPool.
namespace BlockPoolThread {

struct FreeBlock {
  FreeBlock* next;
  FreeBlock* nextBatch;  // in the depot's stack of whole batches
};

// Constant-initialised and trivially destructible, so reaching it costs no
// guard. Limits start at 0: the first free on a thread takes the slow path,
// which arms the thread's end.
struct ThreadLists {
  static constexpr size_t kClassCount = 16;
  FreeBlock* heads[kClassCount];
  uint32_t counts[kClassCount];
  uint32_t limits[kClassCount];
  // Read by other threads for the total; written by this one only.
  std::atomic<uint64_t> handedOut;
  ThreadLists* nextLive;
  ThreadLists* previousLive;
  bool live;
  bool ended;
};

extern constinit thread_local ThreadLists t_lists;

}  // namespace BlockPoolThread

// Small blocks for the engine's own containers and objects. A pass builds and
// drops trees of thousands of list nodes, strings and holders; the heap's
// per-thread cache keeps only a few blocks of each size, so such trees fall
// to its slow, locked path, which grows with the heap. Here each thread keeps
// free lists per size class, refilled from and spilled to a shared depot in
// batches under one lock; the depot carves new blocks from slabs taken from
// the heap. A block may be freed on any thread; a thread's lists go back to
// the depot when it ends. Memory once carved is never given back to the heap.
//
// Sizes above kLargest go to the heap. Blocks are aligned to kGranule.
// Callers free a block with the size they asked for.
class BlockPool {
 public:
  static constexpr size_t kGranule = 16;
  static constexpr size_t kLargest = 256;
  static constexpr size_t kClassCount = kLargest / kGranule;
  static constexpr size_t kSlabBytes = 2 * 1024 * 1024;

  // Never null: running out of heap memory throws std::bad_alloc. Inline:
  // most callers ask for a fixed size, whose class is then known when
  // compiling.
  static void* Allocate(size_t bytes) {
    if (bytes > kLargest) return ::operator new(bytes);
    const size_t sizeClass = ClassOf(bytes);
    BlockPoolThread::ThreadLists& lists = BlockPoolThread::t_lists;
    BlockPoolThread::FreeBlock* block = lists.heads[sizeClass];
    if (block == nullptr) [[unlikely]] {
      return AllocateSlow(sizeClass);
    }
    lists.heads[sizeClass] = block->next;
    --lists.counts[sizeClass];
    lists.handedOut.store(lists.handedOut.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return block;
  }
  // Null is ignored.
  static void Free(void* block, size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes > kLargest) {
      ::operator delete(block);
      return;
    }
    const size_t sizeClass = ClassOf(bytes);
    BlockPoolThread::ThreadLists& lists = BlockPoolThread::t_lists;
    if (lists.counts[sizeClass] >= lists.limits[sizeClass]) [[unlikely]] {
      FreeSlow(block, sizeClass);
      return;
    }
    BlockPoolThread::FreeBlock* freed = static_cast<BlockPoolThread::FreeBlock*>(block);
    freed->next = lists.heads[sizeClass];
    lists.heads[sizeClass] = freed;
    ++lists.counts[sizeClass];
  }

  // Blocks handed out by the pool since the program started, on all threads
  // (heap blocks above kLargest are not counted).
  static uint64_t BlocksHandedOut();

  struct Holdings {
    size_t slabBytes;   // carved from the heap so far
    size_t depotBytes;  // free in the depot, the slab's uncarved tail included
  };
  static Holdings Held();

  // The most one thread keeps in its lists: beyond it, a batch goes back to
  // the depot.
  static size_t ThreadLimitBytes();

 private:
  static_assert(kClassCount == BlockPoolThread::ThreadLists::kClassCount);
  static constexpr size_t ClassOf(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGranule; }
  // The thread's list of the class is empty, or full: through the depot.
  static void* AllocateSlow(size_t sizeClass);
  static void FreeSlow(void* block, size_t sizeClass) noexcept;
};

// Where the containers take their small blocks from.
inline void* AllocateSmall(size_t bytes) {
#ifdef ZAVO_SMALL_BLOCKS_FROM_HEAP
  return ::operator new(bytes);
#else
  return BlockPool::Allocate(bytes);
#endif
}

inline void FreeSmall(void* block, size_t bytes) noexcept {
#ifdef ZAVO_SMALL_BLOCKS_FROM_HEAP
  (void)bytes;
  ::operator delete(block);
#else
  BlockPool::Free(block, bytes);
#endif
}

}  // namespace Common
