#pragma once

#include <cstddef>
#include <new>

#include "common/BlockPool.h"

namespace Common {

// Base of the classes whose objects are made and dropped on every request
// (streams, filters, association predicates). Their class-level new and delete
// (single objects and arrays) take memory from one process-wide pool of ten
// 65535-byte segments, carved on first use and never returned to the heap.
//
// Every function here takes the pool lock, so the pool may be used from any
// thread. A request the pool cannot serve (exhausted, too fragmented, or
// larger than 65533 bytes) is served from the heap instead, and Free returns
// such a block to the heap: callers never receive null while the heap has
// memory.
class GlobalStaticAllocator {
 public:
  // A zero-filled area of at least `bytes` bytes, or null only when the heap
  // is out of memory. Pool blocks are preceded by a 16-bit size prefix and
  // carry no alignment: they are byte storage. Objects of derived classes
  // are placed suitably aligned by the class-level new below.
  static void* Allocate(size_t bytes);
  // Releases an area from Allocate. Null, and any address Allocate did not
  // hand out, are ignored. Releasing an area twice is not supported.
  static void Free(void* address);

  // Writes the pool layout as XML text (NUL-terminated) into buffer, which
  // holds `size` bytes. False when the text does not fit; the buffer then
  // holds the empty text (when size > 0).
  static bool DumpLayout(char* buffer, size_t size);
  // Traces "Total Heap Usage: N": the bytes the pool holds from the heap
  // (the pool block once carved, plus the heap blocks it currently serves).
  static void TraceHeapUsage();

  // Class-level allocation of derived classes. Null (and no object made)
  // only when the heap is out of memory.
  static void* operator new(size_t bytes) noexcept;
  static void* operator new[](size_t bytes) noexcept;
  static void operator delete(void* object) noexcept;
  static void operator delete[](void* object) noexcept;
};

// Base of the device classes and some Core classes, naming a per-class
// capacity. Single objects come from the small-block pool (the heap beyond
// its largest size), arrays from the plain heap; neither number is enforced:
// any number of objects may exist. The sized delete gets the size of the
// object's own class through its virtual destructor, so derived classes may
// be larger than T.
template <class T, size_t Capacity, size_t Extra>
class LocalStaticAllocator {
 public:
  static void* operator new(size_t bytes) { return AllocateSmall(bytes); }
  static void* operator new[](size_t bytes) { return ::operator new(bytes); }
  static void operator delete(void* object, size_t bytes) noexcept { FreeSmall(object, bytes); }
  static void operator delete[](void* object) noexcept { ::operator delete(object); }
};

// The stateless heap allocator that the containers take as their allocator
// argument. No lock beyond the heap's own.
class DefaultAllocator {
 public:
  // Never null: running out of heap memory throws std::bad_alloc.
  static void* Allocate(size_t bytes) { return ::operator new(bytes); }
  static void Deallocate(void* address) noexcept { ::operator delete(address); }
  // Runs the element's destructor in place (its virtual destructor where it
  // has one) without freeing its storage.
  template <class T>
  static void Destroy(T* element) {
    element->~T();
  }
};

}  // namespace Common
