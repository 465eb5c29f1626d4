/*
 * Checks the process-wide pool behind GlobalStaticAllocator, mainly by comparing the layout text
 * it dumps with the exact free lists expected after a series of Allocate and Free calls.
 * LayoutReader turns that text into a PoolLayout, and small helpers place a returned pointer
 * relative to the pool's start. The PoolTest fixture examines the whole pool before and after each
 * of its tests, so a test must give back all it took before it ends. Later tests reach the pool
 * through class-level new and delete, and the last two cover separate allocation policies without
 * the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/Allocator.h"
#include "common/SharedPtr.h"
#include "common/Stream.h"
#include "common/TraceLog.h"

namespace AllocatorTest {

namespace {

using Common::GlobalStaticAllocator;

// Each block carries a two-byte prefix, so the largest request one segment can serve is 65535 - 2
// = 65533 bytes.
constexpr unsigned kSegmentSize = 0xFFFF;
constexpr unsigned kSegmentCount = 10;
constexpr unsigned kPoolSize = kSegmentSize * kSegmentCount;

// ---- The pool as DumpLayout describes it ----

struct FreeNode {
  unsigned size;
  // Distance in bytes from this node to the next free one, not an offset from the segment's start;
  // 0 marks the last node. Free nodes at offsets 0, 24 and 48 therefore read 24, 24 and 0.
  unsigned next;
  bool operator==(const FreeNode&) const = default;
};

struct SegmentLayout {
  unsigned index = 0;
  unsigned address = 0;
  // The number the pool itself reports, kept apart from nodes so that a test can check both.
  unsigned count = 0;
  std::vector<FreeNode> nodes;
  // Total of the free node sizes: nodes of 12, 12 and 65487 bytes give 65511.
  unsigned freeSpace = 0;
};

struct PoolLayout {
  unsigned address = 0;
  std::vector<SegmentLayout> segments;
};

// Strict reader of the layout text: fails the test on any deviation from the
// format (including white space).
class LayoutReader {
 public:
  explicit LayoutReader(std::string text) : m_text(std::move(text)) {}

  // Consumes the tag only if it stands at the current position and otherwise stays put, which lets
  // Layout ask whether another segment or node follows.
  bool Accept(const std::string& tag) {
    if (m_text.compare(m_pos, tag.size(), tag) == 0) {
      m_pos += tag.size();
      return true;
    }
    return false;
  }

  void Expect(const std::string& tag) {
    EXPECT_TRUE(Accept(tag)) << "expected " << tag << " at " << m_text.substr(m_pos, 40);
  }

  // Reads one hexadecimal element. The position moves on by the number of characters stoul took;
  // if stoul throws, that number is still 0, so the failure is recorded, the closing tag is looked
  // for at the same place and 0 is returned.
  unsigned Element(const std::string& name) {
    Expect("<" + name + ">0x");
    size_t used = 0;
    unsigned value = 0;
    try {
      value = static_cast<unsigned>(std::stoul(m_text.substr(m_pos), &used, 16));
    } catch (...) {
      ADD_FAILURE() << "no number for " << name;
    }
    m_pos += used;
    Expect("</" + name + ">");
    return value;
  }

  bool AtEnd() const { return m_pos == m_text.size(); }

 private:
  std::string m_text;
  size_t m_pos = 0;
};

std::string LayoutText() {
  // The vector starts zero-filled, so the conversion to a string below finds a terminator even if
  // the dump writes nothing.
  std::vector<char> buffer(1 << 20);
  EXPECT_TRUE(GlobalStaticAllocator::DumpLayout(buffer.data(), buffer.size()));
  return buffer.data();
}

// Takes a fresh snapshot on every call; a layout obtained earlier does not follow later
// allocations.
PoolLayout Layout() {
  LayoutReader reader(LayoutText());
  PoolLayout layout;
  reader.Expect("<MemoryPool>");
  layout.address = reader.Element("Address");
  while (reader.Accept("<Segment>")) {
    SegmentLayout segment;
    segment.index = reader.Element("Index");
    segment.address = reader.Element("Address");
    segment.count = reader.Element("FreeListCount");
    while (reader.Accept("<FreeListNode>")) {
      FreeNode node;
      node.size = reader.Element("Size");
      node.next = reader.Element("NextOffset");
      reader.Expect("</FreeListNode>");
      segment.nodes.push_back(node);
    }
    segment.freeSpace = reader.Element("FreeSpace");
    reader.Expect("</Segment>");
    layout.segments.push_back(segment);
  }
  reader.Expect("</MemoryPool>");
  // Text after the closing tag would otherwise go unnoticed.
  EXPECT_TRUE(reader.AtEnd());
  return layout;
}

// The layout is read into 32-bit numbers, so pointers are cut to the same width before they are
// compared with it.
unsigned Low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// Offset of an address from the start of the pool (low 32 bits).
unsigned PoolOffset(const void* p) { return Low32(p) - Layout().address; }

// One comparison covers both ends: an address one byte below the pool wraps to offset 4294967295,
// which is also not below 655350.
bool InPool(const void* p) { return PoolOffset(p) < kPoolSize; }

// Reads the two bytes in front of a block, low byte first. They hold the block size without the
// prefix itself, so a request of 10 gives 10, while a request of 0 gives 2 because blocks have at
// least four bytes.
unsigned Prefix(const void* p) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  return bytes[-2] | (bytes[-1] << 8);
}

bool AllZero(const void* p, size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  return std::all_of(bytes, bytes + n, [](unsigned char b) { return b == 0; });
}

// Pristine means that every segment has a single free node covering all of it. Segments lie back
// to back, so segment 3 starts 196605 bytes into the pool.
void ExpectPristine(const PoolLayout& layout) {
  ASSERT_EQ(kSegmentCount, layout.segments.size());
  for (unsigned i = 0; i < kSegmentCount; ++i) {
    const SegmentLayout& segment = layout.segments[i];
    EXPECT_EQ(i, segment.index);
    EXPECT_EQ(layout.address + i * kSegmentSize, segment.address);
    EXPECT_EQ(1u, segment.count) << "segment " << i;
    EXPECT_EQ(std::vector<FreeNode>({{kSegmentSize, 0}}), segment.nodes) << "segment " << i;
    EXPECT_EQ(kSegmentSize, segment.freeSpace);
  }
}

// Every test starts and must end with every segment free: the pool is
// process-wide, so a block left behind would also spoil the following tests.
class PoolTest : public testing::Test {
 protected:
  void SetUp() override { ExpectPristine(Layout()); }
  // Runs after the test body, when its local objects are already gone, so memory held by a local
  // shared pointer counts as returned.
  void TearDown() override { ExpectPristine(Layout()); }

  // Fills segments 1 to 9 with one whole-segment block each, so that only
  // segment 0 serves requests; requires segment 0 to hold no whole free
  // segment.
  void FillOtherSegments() {
    // Each request needs a whole segment, so segment 0 is passed over even when it has as few free
    // nodes as the others. The check on the offset also proves that the segments fill in ascending
    // order.
    for (unsigned i = 1; i < kSegmentCount; ++i) {
      void* block = GlobalStaticAllocator::Allocate(kSegmentSize - 2);
      ASSERT_EQ(i * kSegmentSize + 2, PoolOffset(block));
      m_fillers.push_back(block);
    }
  }

  void FreeFillers() {
    for (void* block : m_fillers) {
      GlobalStaticAllocator::Free(block);
    }
    m_fillers.clear();
  }

  // TearDown does not release these, so a test that calls FillOtherSegments must call FreeFillers
  // before it ends.
  std::vector<void*> m_fillers;
};

TEST_F(PoolTest, LayoutTextOfAFreshSegment) {
  const std::string text = LayoutText();
  char expected[256];
  // The literal text pins down details the reader lets through: stoul would accept upper-case
  // digits as well, but here 0xffff has to be lower case.
  std::snprintf(expected, sizeof expected,
                "<Segment><Index>0x3</Index><Address>0x%x</Address>"
                "<FreeListCount>0x1</FreeListCount><FreeListNode><Size>0xffff</Size>"
                "<NextOffset>0x0</NextOffset></FreeListNode><FreeSpace>0xffff</FreeSpace>"
                "</Segment>",
                Layout().address + 3 * kSegmentSize);
  EXPECT_NE(std::string::npos, text.find(expected)) << text.substr(0, 400);
  EXPECT_EQ(0u, text.find("<MemoryPool><Address>0x"));
}

TEST_F(PoolTest, DumpLayoutIntoTooSmallBufferFailsWithEmptyText) {
  char buffer[64];
  // Filling the buffer first ensures that the terminator found below was written by DumpLayout.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(GlobalStaticAllocator::DumpLayout(buffer, sizeof buffer));
  EXPECT_EQ('\0', buffer[0]);
  EXPECT_FALSE(GlobalStaticAllocator::DumpLayout(nullptr, 0));
}

TEST_F(PoolTest, BlockSizeIsRequestPlusPrefixAndAtLeastFour) {
  struct Case {
    size_t request;
    unsigned block;
  };
  // The block size is the larger of 4 and the request plus 2: requests 0, 1 and 2 all take four
  // bytes, and 3 takes five. Each case frees its block, so the next one starts again at offset 0.
  for (Case c : {Case{0, 4}, Case{1, 4}, Case{2, 4}, Case{3, 5}, Case{10, 12}}) {
    SCOPED_TRACE(c.request);
    void* p = GlobalStaticAllocator::Allocate(c.request);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(2u, PoolOffset(p)) << "a fresh pool serves from the start of segment 0";
    EXPECT_EQ(c.block - 2, Prefix(p));
    const PoolLayout layout = Layout();
    EXPECT_EQ(std::vector<FreeNode>({{kSegmentSize - c.block, 0}}), layout.segments[0].nodes);
    for (const SegmentLayout& segment : layout.segments) {
      EXPECT_EQ(1u, segment.count);
    }
    GlobalStaticAllocator::Free(p);
  }
}

TEST_F(PoolTest, BlocksAreHandedOutZeroFilledAndReusedZeroFilled) {
  auto* p = static_cast<unsigned char*>(GlobalStaticAllocator::Allocate(100));
  ASSERT_TRUE(AllZero(p, 100));
  // Leaves the block dirty, so that the second allocation, which gets the same address, shows
  // whether the old content was cleared.
  std::memset(p, 0xAB, 100);
  GlobalStaticAllocator::Free(p);
  auto* q = static_cast<unsigned char*>(GlobalStaticAllocator::Allocate(100));
  EXPECT_EQ(p, q);
  EXPECT_TRUE(AllZero(q, 100));
  GlobalStaticAllocator::Free(q);
}

// 65533 bytes plus the prefix use up segment 0 exactly, so no free node remains and its list is
// empty.
TEST_F(PoolTest, LargestRequestTakesAWholeSegment) {
  void* p = GlobalStaticAllocator::Allocate(kSegmentSize - 2);
  EXPECT_EQ(2u, PoolOffset(p));
  EXPECT_EQ(kSegmentSize - 2, Prefix(p));
  const SegmentLayout segment = Layout().segments[0];
  EXPECT_EQ(0u, segment.count);
  EXPECT_TRUE(segment.nodes.empty());
  EXPECT_EQ(0u, segment.freeSpace);
  GlobalStaticAllocator::Free(p);
}

// 65534 bytes plus the prefix would need 65536, one more than a segment has. The layout is
// compared while the block is live, to show that the pool took no part.
TEST_F(PoolTest, RequestLargerThanASegmentComesFromTheHeap) {
  auto* p = static_cast<unsigned char*>(GlobalStaticAllocator::Allocate(kSegmentSize - 1));
  ASSERT_NE(nullptr, p);
  EXPECT_FALSE(InPool(p));
  EXPECT_TRUE(AllZero(p, kSegmentSize - 1));
  p[kSegmentSize - 2] = 1;  // the whole area is usable
  ExpectPristine(Layout());
  GlobalStaticAllocator::Free(p);
}

TEST_F(PoolTest, ExhaustedSegmentsPassRequestsOnUntilTheHeapServesThem) {
  std::vector<void*> blocks;
  for (unsigned i = 0; i < kSegmentCount; ++i) {
    void* p = GlobalStaticAllocator::Allocate(kSegmentSize - 2);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(i * kSegmentSize + 2, PoolOffset(p)) << "segment " << i;
    blocks.push_back(p);
  }
  for (const SegmentLayout& segment : Layout().segments) {
    EXPECT_EQ(0u, segment.count);
  }

  // A full pool no longer answers null: small requests come from the heap.
  for (size_t request : {size_t{0}, size_t{1}, size_t{64}}) {
    auto* p = static_cast<unsigned char*>(GlobalStaticAllocator::Allocate(request));
    ASSERT_NE(nullptr, p);
    EXPECT_FALSE(InPool(p));
    EXPECT_TRUE(AllZero(p, request));
    std::memset(p, 0xCD, request);
    GlobalStaticAllocator::Free(p);
  }

  GlobalStaticAllocator::Free(blocks[4]);
  void* reused = GlobalStaticAllocator::Allocate(8);
  EXPECT_EQ(4 * kSegmentSize + 2, PoolOffset(reused)) << "freed pool space is used again";
  GlobalStaticAllocator::Free(reused);
  // This block was already released above and must not be freed a second time by the loop.
  blocks.erase(blocks.begin() + 4);
  for (void* p : blocks) {
    GlobalStaticAllocator::Free(p);
  }
}

// The hole of 32 bytes could hold the 12-byte block, but the choice of segment comes before the
// search for a node. Segment 0 has two free nodes and segment 1 has one, so the block lands at
// 65535 + 2.
TEST_F(PoolTest, SegmentWithFewestFreeNodesIsChosen) {
  // Two free nodes in segment 0 (a hole before a used block): the next
  // request goes to segment 1, which has one.
  void* hole = GlobalStaticAllocator::Allocate(30);
  void* used = GlobalStaticAllocator::Allocate(30);
  GlobalStaticAllocator::Free(hole);
  EXPECT_EQ(2u, Layout().segments[0].count);
  void* p = GlobalStaticAllocator::Allocate(10);
  EXPECT_EQ(kSegmentSize + 2, PoolOffset(p));
  GlobalStaticAllocator::Free(p);
  GlobalStaticAllocator::Free(used);
}

TEST_F(PoolTest, FreeNodeIsTakenOnlyWhenItFitsExactlyOrLeavesRoomForANode) {
  // Segment 0: a free hole of 20 bytes at offset 0, a used block, then the
  // rest of the segment at offset 24.
  void* hole = GlobalStaticAllocator::Allocate(18);
  void* used = GlobalStaticAllocator::Allocate(2);
  // Must come before the hole is released. With every other segment full, segment 0 serves the
  // requests below although it has two free nodes.
  FillOtherSegments();
  GlobalStaticAllocator::Free(hole);
  const std::vector<FreeNode> before = {{20, 24}, {kSegmentSize - 24, 0}};
  ASSERT_EQ(before, Layout().segments[0].nodes);

  struct Case {
    size_t request;   // block = request + 2
    unsigned offset;  // of the block within segment 0
  };
  // The hole has 20 bytes. Request 18 needs exactly 20; requests 17, 16 and 15 would leave 1, 2 or
  // 3 bytes, too few for a node, so they go on to offset 24; request 14 leaves 4 and fits.
  for (Case c : {Case{18, 0}, Case{17, 24}, Case{16, 24}, Case{15, 24}, Case{14, 0}}) {
    SCOPED_TRACE(c.request);
    void* p = GlobalStaticAllocator::Allocate(c.request);
    EXPECT_EQ(c.offset + 2, PoolOffset(p));
    GlobalStaticAllocator::Free(p);
    // Freeing must restore both nodes exactly, so that each case meets the same starting point.
    EXPECT_EQ(before, Layout().segments[0].nodes);
    EXPECT_EQ(2u, Layout().segments[0].count);
  }

  FreeFillers();
  GlobalStaticAllocator::Free(used);
}

TEST_F(PoolTest, ReleasedNeighboursMergeInAnyOrder) {
  const std::vector<std::vector<int>> orders = {{0, 2, 1}, {0, 1, 2}, {1, 0, 2},
                                                {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(testing::PrintToString(order));
    // A guard block before the three keeps them off the segment's start.
    void* guard = GlobalStaticAllocator::Allocate(10);
    void* blocks[3];
    for (void*& block : blocks) {
      block = GlobalStaticAllocator::Allocate(10);
    }
    // Four blocks of 12 bytes lie at 0, 12, 24 and 36, and the pointer follows the last one's
    // prefix, hence 38.
    EXPECT_EQ(38u, PoolOffset(blocks[2]));
    for (int i : order) {
      GlobalStaticAllocator::Free(blocks[i]);
    }
    const SegmentLayout segment = Layout().segments[0];
    EXPECT_EQ(1u, segment.count);
    // Whatever the order, the three blocks and the rest of the segment end as one node right after
    // the guard.
    EXPECT_EQ(std::vector<FreeNode>({{kSegmentSize - 12, 0}}), segment.nodes);
    GlobalStaticAllocator::Free(guard);
  }
}

TEST_F(PoolTest, MergeJoinsOnlyAdjacentNodes) {
  void* a = GlobalStaticAllocator::Allocate(10);  // offset 0
  void* b = GlobalStaticAllocator::Allocate(10);  // 12
  void* c = GlobalStaticAllocator::Allocate(10);  // 24
  void* d = GlobalStaticAllocator::Allocate(10);  // 36, rest at 48
  GlobalStaticAllocator::Free(a);
  GlobalStaticAllocator::Free(c);
  SegmentLayout segment = Layout().segments[0];
  EXPECT_EQ(3u, segment.count);
  // The nodes lie at 0, 24 and 48. The used blocks b and d keep them apart, and both links read 24
  // because they are distances.
  EXPECT_EQ(std::vector<FreeNode>({{12, 24}, {12, 24}, {kSegmentSize - 48, 0}}), segment.nodes);
  EXPECT_EQ(kSegmentSize - 24, segment.freeSpace);

  GlobalStaticAllocator::Free(d);  // joins c and the rest
  segment = Layout().segments[0];
  EXPECT_EQ(2u, segment.count);
  EXPECT_EQ(std::vector<FreeNode>({{12, 24}, {kSegmentSize - 24, 0}}), segment.nodes);
  // Closes the last gap, joining a, b and the rest into one whole segment again, as TearDown
  // requires.
  GlobalStaticAllocator::Free(b);
}

// Null, a stack address and a pointer into the middle of a live heap buffer must all leave the
// pool unchanged, which TearDown confirms.
TEST_F(PoolTest, AddressesNotHandedOutAreIgnored) {
  int local = 0;
  GlobalStaticAllocator::Free(nullptr);
  GlobalStaticAllocator::Free(&local);
  std::vector<char> heap(64);
  GlobalStaticAllocator::Free(heap.data() + 8);
  EXPECT_EQ(0, local);
}

TEST_F(PoolTest, HeapUsageCountsThePoolAndLiveHeapBlocks) {
  auto* capture = new Common::OutputStreamToBuffer;
  // The shared pointer takes over the stream. The raw pointer is for reading only and is not used
  // after the trace streams are cleared.
  Common::RegisterTraceStream(Common::shared_ptr<Common::OutputStream>(capture));
  auto usageLine = [&] {
    GlobalStaticAllocator::TraceHeapUsage();
    const std::string text = capture->CStr();
    // The capture may hold earlier reports too, so the search runs from the end to find the
    // latest.
    const size_t at = text.rfind("Total Heap Usage: ");
    return at == std::string::npos ? std::string() : text.substr(at);
  };

  EXPECT_EQ("Total Heap Usage: 655350\n\r\n", usageLine());
  // Larger than a segment, so it comes from the heap and adds its requested 100000 bytes to the
  // pool's constant 655350.
  void* big = GlobalStaticAllocator::Allocate(100000);
  EXPECT_EQ("Total Heap Usage: 755350\n\r\n", usageLine());
  GlobalStaticAllocator::Free(big);
  EXPECT_EQ("Total Heap Usage: 655350\n\r\n", usageLine());
  Common::ClearTraceStreams();
}

TEST_F(PoolTest, PoolIsSafeToUseFromSeveralThreads) {
  // Each thread marks its blocks with its own byte: a block handed out twice,
  // or not zero-filled, shows as a foreign or missing mark.
  std::atomic<int> notZeroFilled{0};
  std::atomic<int> overwritten{0};
  // Each thread keeps up to 16 blocks between rounds and releases the oldest first, so blocks of 0
  // to 96 bytes from all three threads are live together and freed in a different order than a
  // stack would. Failures are counted in atomics and judged after the joins.
  auto churn = [&](unsigned char mark) {
    std::vector<std::pair<unsigned char*, size_t>> held;
    auto release = [&] {
      const auto [block, size] = held.front();
      if (!std::all_of(block, block + size, [mark](unsigned char b) { return b == mark; })) ++overwritten;
      GlobalStaticAllocator::Free(block);
      held.erase(held.begin());
    };
    for (int round = 0; round < 2000; ++round) {
      const size_t size = static_cast<size_t>(round % 97);
      auto* block = static_cast<unsigned char*>(GlobalStaticAllocator::Allocate(size));
      if (!AllZero(block, size)) ++notZeroFilled;
      std::memset(block, mark, size);
      held.emplace_back(block, size);
      if (held.size() > 16) release();
    }
    while (!held.empty()) release();
  };
  std::thread first(churn, 0x11);
  std::thread second(churn, 0x22);
  churn(0x33);
  first.join();
  second.join();
  EXPECT_EQ(0, notZeroFilled.load());
  EXPECT_EQ(0, overwritten.load());
}

// ---- Class-level allocation ----

class Pooled : public GlobalStaticAllocator {
 public:
  explicit Pooled(int* destroyed = nullptr) : m_destroyed(destroyed) {}
  virtual ~Pooled() {
    if (m_destroyed != nullptr) {
      ++*m_destroyed;
    }
  }

  int* m_destroyed;
  // A value other than zero shows that the constructor ran, as the memory itself arrives
  // zero-filled.
  double m_value = 2.5;
  long double m_wide = 1.0L;  // the strictest fundamental alignment
};

TEST_F(PoolTest, ObjectsLiveInThePoolSuitablyAligned) {
  // Several objects are alive at once, so that one address that happens to be aligned cannot hide
  // a misaligned neighbour.
  Pooled* objects[5];
  for (Pooled*& object : objects) {
    object = new Pooled;
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(InPool(object));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(object) % alignof(std::max_align_t));
    EXPECT_EQ(2.5, object->m_value);
  }
  for (Pooled* object : objects) {
    delete object;
  }

  int destroyed = 0;
  Pooled* array = new Pooled[3]{Pooled(&destroyed), Pooled(&destroyed), Pooled(&destroyed)};
  // Only destructors run by the array delete are to be counted.
  destroyed = 0;
  EXPECT_TRUE(InPool(array));
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(array) % alignof(std::max_align_t));
  delete[] array;
  EXPECT_EQ(3, destroyed);
}

TEST_F(PoolTest, SharedPointerReturnsItsObjectToThePool) {
  int destroyed = 0;
  {
    Common::shared_ptr<Pooled> held(new Pooled(&destroyed));
    Common::shared_ptr<Pooled> copy(held);
    EXPECT_TRUE(InPool(held.Get()));
  }
  // Two owners, one destruction; that the memory went back as well is checked by TearDown.
  EXPECT_EQ(1, destroyed);
}

// With all ten segments taken, class-level new has to fall back to the heap, and delete has to
// recognise such an object, with the same alignment as in the pool.
TEST_F(PoolTest, ObjectsAreStillMadeWhenThePoolIsFull) {
  std::vector<void*> blocks;
  for (unsigned i = 0; i < kSegmentCount; ++i) {
    blocks.push_back(GlobalStaticAllocator::Allocate(kSegmentSize - 2));
  }
  int destroyed = 0;
  Pooled* object = new Pooled(&destroyed);
  ASSERT_NE(nullptr, object);
  EXPECT_FALSE(InPool(object));
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(object) % alignof(std::max_align_t));
  EXPECT_EQ(2.5, object->m_value);
  delete object;
  EXPECT_EQ(1, destroyed);
  for (void* p : blocks) {
    GlobalStaticAllocator::Free(p);
  }
}

// ---- Heap policies ----

struct Local : Common::LocalStaticAllocator<Local, 2, 8> {
  int value = 7;
};

TEST(LocalStaticAllocatorTest, CapacityIsNotEnforced) {
  std::vector<Local*> objects;
  // All five objects stay alive together, so none can be served from the memory of an earlier one.
  for (int i = 0; i < 5; ++i) {
    objects.push_back(new Local);
    ASSERT_NE(nullptr, objects.back());
    EXPECT_EQ(7, objects.back()->value);
  }
  for (Local* object : objects) {
    delete object;
  }
}

TEST(DefaultAllocatorTest, DestroyRunsTheDestructorWithoutFreeing) {
  struct Base {
    virtual ~Base() = default;
  };
  struct Derived : Base {
    explicit Derived(int* destroyed) : m_destroyed(destroyed) {}
    ~Derived() override { ++*m_destroyed; }
    int* m_destroyed;
  };

  int destroyed = 0;
  void* storage = Common::DefaultAllocator::Allocate(sizeof(Derived));
  Base* element = new (storage) Derived(&destroyed);
  // Called through the base type, so the virtual destructor must reach Derived. The storage is
  // released separately, through the pointer that Allocate returned.
  Common::DefaultAllocator::Destroy(element);
  EXPECT_EQ(1, destroyed);
  Common::DefaultAllocator::Deallocate(storage);  // still ours to free
}

}  // namespace

}  // namespace AllocatorTest
