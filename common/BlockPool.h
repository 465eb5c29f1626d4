#pragma once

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

  // Never null: running out of heap memory throws std::bad_alloc.
  static void* Allocate(size_t bytes);
  // Null is ignored.
  static void Free(void* block, size_t bytes) noexcept;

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
