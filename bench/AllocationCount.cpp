/*
 * Counts heap allocations by standing in for the allocation operators. The forms of new defined
 * here end in one of two helpers, which raise a shared counter and then take memory from malloc or
 * aligned_alloc. Memory of either kind may go back through free, so the forms of delete are all
 * the same call.
 */
#include "bench/AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "common/BlockPool.h"

namespace {

// Relaxed: a count, read by the measuring thread after the work it counts.
std::atomic<uint64_t> g_allocations{0};

void* Allocate(std::size_t bytes) {
  // Counted before the attempt, so a request that fails is in the count too.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, while operator new owes a
  // non-null pointer even for zero bytes.
  if (void* memory = std::malloc(bytes != 0 ? bytes : 1)) {
    return memory;
  }
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t bytes, std::align_val_t alignment) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t align = static_cast<std::size_t>(alignment);
  // Rounded up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 give 163 / 64 *
  // 64 = 128. Zero bytes stay 0, so one whole alignment unit is requested instead.
  const std::size_t rounded = (bytes + align - 1) / align * align;
  if (void* memory = std::aligned_alloc(align, rounded != 0 ? rounded : align)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

namespace BenchEstates {

uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

uint64_t PoolBlockCount() { return Common::BlockPool::BlocksHandedOut(); }

}  // namespace BenchEstates

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program, so failure becomes null.
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  return AllocateAligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  return AllocateAligned(bytes, alignment);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
