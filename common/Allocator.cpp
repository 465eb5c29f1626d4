/*
 * Hands out zeroed memory from one pool block cut into ten segments, and falls back to the heap
 * when the pool cannot serve a request. Each segment keeps its free nodes in address order, linked
 * by 16-bit offsets written into the free memory itself; a block in use carries a 2-byte prefix
 * with its usable size. Allocate and Free hold one process-wide lock, under which they carve the
 * pool on first need. The class operators new and delete sit on top of that pair and add
 * alignment.
 */
#include "common/Allocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "common/Synchronization.h"
#include "common/TraceLog.h"

namespace Common {

namespace {

using Synchronization::ProcessMutex;
using Synchronization::ScopedMutexLock;

// The largest value a 16-bit field holds, so a node's size and the offset to the next node in the
// same segment fit their header fields.
constexpr size_t kSegmentSize = 0xFFFF;
constexpr size_t kSegmentCount = 10;
constexpr size_t kPoolSize = kSegmentSize * kSegmentCount;
constexpr size_t kPrefixSize = 2;
// A free node's header (size, next offset); also the smallest block.
constexpr size_t kNodeSize = 4;
// 65533 bytes: with the 2-byte prefix such a request fills a whole segment.
constexpr size_t kLargestRequest = kSegmentSize - kPrefixSize;
constexpr size_t kObjectAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

struct SegmentEntry {
  unsigned char* firstFree;  // null when the segment has no free node
  // Must equal the number of nodes on the list: TakeNode and Merge lower it, ReturnToPool raises
  // it, and TakeFromPool picks segments by it.
  uint16_t FreeListCount;
};

// Never destroyed: pool objects may be released by static destructors.
struct PoolState {
  unsigned char* block = nullptr;
  SegmentEntry segments[kSegmentCount] = {};
  bool initialised = false;
  // Bytes held from the heap: the pool block plus live overflow blocks.
  long long totalHeapUsage = 0;
  // Overflow blocks served from the heap, with their sizes.
  std::unordered_map<const void*, size_t> heapBlocks;
};

// Takes no lock itself; code that reads or changes the state holds PoolLock.
PoolState& State() {
  static PoolState* state = new PoolState;
  return *state;
}

ProcessMutex& PoolLock() {
  static ProcessMutex* lock = new ProcessMutex;
  return *lock;
}

// The lock exists from load time, before any allocation.
[[maybe_unused]] const bool g_poolLockCreated = (PoolLock(), State(), true);

// Free-node headers and block prefixes are little-endian 16-bit fields at any
// byte address.
uint16_t Read16(const unsigned char* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

void Write16(unsigned char* at, size_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

uint16_t NodeSize(const unsigned char* node) { return Read16(node); }

// The offset counts from this node, not from the segment start; 0 ends the list. Moving a node's
// start therefore means adjusting both its own offset and the one that leads to it.
uint16_t NodeNext(const unsigned char* node) { return Read16(node + 2); }

unsigned char* NextNode(unsigned char* node) {
  const uint16_t next = NodeNext(node);
  return next != 0 ? node + next : nullptr;
}

void CarveWhenNeeded(PoolState& pool) {
  if (pool.initialised) {
    return;
  }
  pool.block = static_cast<unsigned char*>(std::malloc(kPoolSize));
  if (pool.block == nullptr) {
    // Leaves initialised false, so requests go to the heap meanwhile and the next call tries to
    // carve again.
    return;
  }
  pool.totalHeapUsage += static_cast<long long>(kPoolSize);
  for (size_t i = 0; i < kSegmentCount; ++i) {
    unsigned char* segment = pool.block + i * kSegmentSize;
    std::memset(segment, 0, kSegmentSize);
    // A fresh segment is a single free node of 65535 bytes with no successor.
    Write16(segment, kSegmentSize);
    Write16(segment + 2, 0);
    pool.segments[i] = {segment, 1};
  }
  pool.initialised = true;
}

// Hands out the first `need` bytes of node, the free node after previous (null
// when node is the segment's first).
void* TakeNode(SegmentEntry& segment, unsigned char* previous, unsigned char* node, size_t need) {
  const uint16_t size = NodeSize(node);
  const uint16_t next = NodeNext(node);
  if (size > need) {
    // Splits the node and keeps its tail on the list, so the node count stays the same. With size
    // 100, next 300 and need 12, the tail starts 12 bytes on with size 88 and next 288, and the
    // previous node's offset grows by 12.
    unsigned char* rest = node + need;
    Write16(rest, size - need);
    Write16(rest + 2, next != 0 ? next - need : 0);
    if (previous != nullptr) {
      Write16(previous + 2, NodeNext(previous) + need);
    } else {
      segment.firstFree = rest;
    }
  } else {
    if (previous != nullptr) {
      // Joins the two offsets to skip the taken node: 40 to reach it and 300 beyond it become 340.
      Write16(previous + 2, next != 0 ? NodeNext(previous) + next : 0);
    } else {
      segment.firstFree = next != 0 ? node + next : nullptr;
    }
    --segment.FreeListCount;
  }
  // Clears the old node header too, so the caller gets zeroed memory as from calloc. The prefix
  // must be written after this.
  std::memset(node, 0, need);
  Write16(node, need - kPrefixSize);
  return node + kPrefixSize;
}

// Tries each segment once, the one with the fewest free nodes first; null when
// no segment holds a node that fits without leaving a remainder smaller than a
// node header.
void* TakeFromPool(PoolState& pool, size_t bytes) {
  // Requests of 0 to 2 bytes take 4, so that the block can hold a node header once it is freed; 10
  // bytes take 12.
  const size_t need = bytes + kPrefixSize < kNodeSize ? kNodeSize : bytes + kPrefixSize;
  bool tried[kSegmentCount] = {};
  for (size_t round = 0; round < kSegmentCount; ++round) {
    size_t chosen = kSegmentCount;
    for (size_t i = 0; i < kSegmentCount; ++i) {
      const uint16_t count = pool.segments[i].FreeListCount;
      // Equal counts go to the lower index. A full segment has count 0 and is tried first, but its
      // empty list ends the search there at once.
      if (!tried[i] && count < 0xFFFF &&
          (chosen == kSegmentCount || count < pool.segments[chosen].FreeListCount)) {
        chosen = i;
      }
    }
    if (chosen == kSegmentCount) {
      return nullptr;
    }
    tried[chosen] = true;
    SegmentEntry& segment = pool.segments[chosen];
    unsigned char* previous = nullptr;
    for (unsigned char* node = segment.firstFree; node != nullptr; node = NextNode(node)) {
      const size_t size = NodeSize(node);
      // An exact fit or a remainder of at least 4 bytes: for a need of 12, sizes 12 and 16 will
      // do, while 14 is passed over because 2 spare bytes cannot hold a header.
      if (size == need || size >= need + kNodeSize) {
        return TakeNode(segment, previous, node, need);
      }
      previous = node;
    }
  }
  return nullptr;
}

void* TakeFromHeap(PoolState& pool, size_t bytes) {
  // Asks for at least one byte, because calloc may return null for size 0, which would look like a
  // failure.
  const size_t size = bytes != 0 ? bytes : 1;
  void* block = std::calloc(size, 1);
  if (block != nullptr) {
    pool.heapBlocks[block] = size;
    pool.totalHeapUsage += static_cast<long long>(size);
  }
  return block;
}

// Index of the segment whose range holds the address, or kSegmentCount.
size_t SegmentOf(const PoolState& pool, uintptr_t address) {
  if (!pool.initialised) {
    return kSegmentCount;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(pool.block);
  if (address < start || address - start >= kPoolSize) {
    return kSegmentCount;
  }
  return (address - start) / kSegmentSize;
}

// At most two steps from node: absorbs the next free node while it begins
// right after the current one.
void Merge(SegmentEntry& segment, unsigned char* node) {
  // Two steps cover both neighbours of a returned block. Starting at the previous node, the first
  // step absorbs the block or moves on to it, and the second tries the node after it.
  for (int step = 0; step < 2 && node != nullptr; ++step) {
    const uint16_t size = NodeSize(node);
    const uint16_t next = NodeNext(node);
    // Both values count from this node, so equality means that the next one starts exactly where
    // this one ends.
    if (next != 0 && next == size) {
      const unsigned char* absorbed = node + next;
      const uint16_t absorbedNext = NodeNext(absorbed);
      Write16(node, size + NodeSize(absorbed));
      // The absorbed node's offset counted from its own start, so the distance to it is added: 12
      // and 288 give 300.
      Write16(node + 2, absorbedNext != 0 ? next + absorbedNext : 0);
      --segment.FreeListCount;
    } else {
      node = NextNode(node);
    }
  }
}

void ReturnToPool(SegmentEntry& segment, unsigned char* block) {
  // Read before the memset below wipes the prefix. The stored size excludes the prefix, which is
  // added back here.
  const size_t size = Read16(block) + kPrefixSize;
  std::memset(block, 0, size);

  unsigned char* previous = nullptr;
  // Finds the last free node below the block, keeping the list in address order; Merge can only
  // join neighbours because of that order.
  for (unsigned char* node = segment.firstFree; node != nullptr && node < block; node = NextNode(node)) {
    previous = node;
  }
  if (previous != nullptr) {
    // Fetched before the previous node's offset is redirected to the block, or the rest of the
    // list would be lost.
    unsigned char* after = NextNode(previous);
    Write16(block + 2, after != nullptr ? after - block : 0);
    Write16(previous + 2, block - previous);
  } else {
    unsigned char* first = segment.firstFree;
    Write16(block + 2, first != nullptr && first > block ? first - block : 0);
    segment.firstFree = block;
  }
  Write16(block, size);
  ++segment.FreeListCount;
  Merge(segment, previous != nullptr ? previous : block);
}

void AppendElement(std::string& text, const char* name, unsigned int value) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%x", value);
  text += '<';
  text += name;
  text += '>';
  text += number;
  text += "</";
  text += name;
  text += '>';
}

// Drops the upper half of a 64-bit address, as AppendElement prints an unsigned int.
unsigned int Low32(const void* address) {
  return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(address) & 0xFFFFFFFFu);
}

}  // namespace

void* GlobalStaticAllocator::Allocate(size_t bytes) {
  ScopedMutexLock<ProcessMutex> guard(PoolLock());
  PoolState& pool = State();
  CarveWhenNeeded(pool);
  // Larger requests, an uncarved pool and a pool without a fitting node all end at the heap; null
  // comes back only if that fails too.
  if (pool.initialised && bytes <= kLargestRequest) {
    if (void* block = TakeFromPool(pool, bytes)) {
      return block;
    }
  }
  return TakeFromHeap(pool, bytes);
}

void GlobalStaticAllocator::Free(void* address) {
  if (address == nullptr) {
    return;
  }
  ScopedMutexLock<ProcessMutex> guard(PoolLock());
  PoolState& pool = State();
  CarveWhenNeeded(pool);
  // A pool block starts at its prefix, 2 bytes before the caller's address. Heap blocks have no
  // prefix, so their lookup below uses the address as given.
  const uintptr_t block = reinterpret_cast<uintptr_t>(address) - kPrefixSize;
  const size_t index = SegmentOf(pool, block);
  if (index < kSegmentCount) {
    ReturnToPool(pool.segments[index], pool.block + (block - reinterpret_cast<uintptr_t>(pool.block)));
    return;
  }
  auto found = pool.heapBlocks.find(address);
  // An address found in neither place is ignored.
  if (found != pool.heapBlocks.end()) {
    pool.totalHeapUsage -= static_cast<long long>(found->second);
    pool.heapBlocks.erase(found);
    std::free(address);
  }
}

bool GlobalStaticAllocator::DumpLayout(char* buffer, size_t size) {
  std::string text;
  {
    ScopedMutexLock<ProcessMutex> guard(PoolLock());
    PoolState& pool = State();
    CarveWhenNeeded(pool);
    text += "<MemoryPool>";
    AppendElement(text, "Address", Low32(pool.block));
    for (size_t i = 0; i < kSegmentCount && pool.initialised; ++i) {
      const SegmentEntry& segment = pool.segments[i];
      text += "<Segment>";
      AppendElement(text, "Index", static_cast<unsigned int>(i));
      AppendElement(text, "Address", Low32(pool.block + i * kSegmentSize));
      AppendElement(text, "FreeListCount", segment.FreeListCount);
      // Free nodes do not overlap within a segment, so their sum is at most 65535 and fits 16
      // bits.
      uint16_t freeSpace = 0;
      for (unsigned char* node = segment.firstFree; node != nullptr; node = NextNode(node)) {
        text += "<FreeListNode>";
        AppendElement(text, "Size", NodeSize(node));
        AppendElement(text, "NextOffset", NodeNext(node));
        text += "</FreeListNode>";
        freeSpace = static_cast<uint16_t>(freeSpace + NodeSize(node));
      }
      AppendElement(text, "FreeSpace", freeSpace);
      text += "</Segment>";
    }
    text += "</MemoryPool>";
  }
  if (buffer == nullptr || size == 0) {
    return false;
  }
  // The terminator needs a byte as well, so a text exactly as long as the buffer is refused and
  // the buffer gets an empty string.
  if (text.size() >= size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

void GlobalStaticAllocator::TraceHeapUsage() {
  long long usage = 0;
  {
    // The lock covers just the read and is released before Trace runs.
    ScopedMutexLock<ProcessMutex> guard(PoolLock());
    usage = State().totalHeapUsage;
  }
  Trace("Total Heap Usage: %d\n", static_cast<int>(usage));
}

// Pool blocks sit at any byte address, so objects get a block with room to
// move up to the next alignment boundary; the byte just before the object
// holds the distance back to the block.
void* GlobalStaticAllocator::operator new(size_t bytes) noexcept {
  if (bytes > SIZE_MAX - kObjectAlignment) {
    // Since this operator is noexcept, a null return makes the new expression yield null without
    // running a constructor.
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(Allocate(bytes + kObjectAlignment));
  if (block == nullptr) {
    return nullptr;
  }
  // Ranges from 1 to the alignment, never 0, so the byte before the object lies inside the block.
  // With an alignment of 16, a block address ending in hex 2 moves by 14, and one already aligned
  // moves by 16.
  const size_t shift = kObjectAlignment - reinterpret_cast<uintptr_t>(block) % kObjectAlignment;
  unsigned char* object = block + shift;
  object[-1] = static_cast<unsigned char>(shift);
  return object;
}

void* GlobalStaticAllocator::operator new[](size_t bytes) noexcept { return operator new(bytes); }

void GlobalStaticAllocator::operator delete(void* object) noexcept {
  if (object == nullptr) {
    return;
  }
  auto* start = static_cast<unsigned char*>(object);
  // Steps back by the stored distance to the address Allocate returned, the only one Free can
  // recognise.
  Free(start - start[-1]);
}

void GlobalStaticAllocator::operator delete[](void* object) noexcept { operator delete(object); }

}  // namespace Common
