// Drive maps: free-standing sizes, bit operations, and the layouts of the
// template family inside controller structures, including places that lie
// outside the block.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commands/ControllerStructures.h"
#include "commands/DriveMap.h"

namespace {

// A controller that only reports its limits.
class Limits : public BMICDevice {
 public:
  Limits(uint16_t logical, uint16_t physical) : m_logical(logical), m_physical(physical) {}
  uint8_t GetFlag() override { return 0; }
  uint16_t GetMaxLogicalDrives() override { return m_logical; }
  uint16_t GetMaxPhysicalDrives() override { return m_physical; }
  bool Send(BmicRequest&) override { return false; }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}

 private:
  uint16_t m_logical;
  uint16_t m_physical;
};

typedef Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> ConfigBlock;
typedef PhysicalDriveDriveMapTemplate3<ConfigBlock, 46, 4, 98, 16, 250, 2> DataDriveMap;

struct CacheConfigStatus {
  uint8_t bytes[512];
};
typedef Common::copy_ptr<CacheConfigStatus> CacheBlock;
typedef LogicalDriveDriveMapTemplate2<CacheBlock, 0, 4, 9, 2> CacheDisabledMap;

struct MaintenanceOperation {
  uint8_t bytes[512];
};
typedef Common::copy_ptr<MaintenanceOperation> MaintenanceBlock;
typedef PhysicalDriveByteArrayTemplate2<MaintenanceBlock, 8, 256, 264, 2> MaintenanceFlags;

struct EraseState {
  uint8_t bytes[512];
};
typedef PhysicalDriveWordArrayTemplate1<Common::copy_ptr<EraseState>, 0, 4> EraseStates;

struct SurfaceStatus {
  uint8_t bytes[1536];
};
typedef PhysicalDriveDWordDWordQWordArrayTemplate3<Common::copy_ptr<SurfaceStatus>, 102, 128, 718, 512, 1418,
                                                   4>
    CurrentBlocks;

TEST(FreeStandingMaps, SizesFollowTheControllerLimits) {
  const struct {
    uint16_t logical, physical;
    size_t logicalBytes, physicalBytes;
  } cases[] = {{32, 128, 4, 16}, {33, 129, 5, 17}, {1, 8, 4, 16}, {1024, 1024, 128, 128}};
  for (const auto& entry : cases) {
    Limits controller(entry.logical, entry.physical);
    EXPECT_EQ(entry.logicalBytes, LogicalDriveMap(controller).ByteCount()) << entry.logical;
    EXPECT_EQ(entry.physicalBytes, PhysicalDriveMap(controller).ByteCount()) << entry.physical;
  }
  EXPECT_EQ(2u, PhysicalDriveMap(size_t{9}).ByteCount());
  DriveMap empty;
  EXPECT_EQ(0u, empty.ByteCount());
  EXPECT_TRUE(empty.IsInteger());
  EXPECT_FALSE(empty.Test(0));
}

TEST(FreeStandingMaps, BitsAndCombinations) {
  Limits controller(32, 100);
  PhysicalDriveMap map(controller);
  map.Set(0, true);
  map.Set(9, true);
  map.Set(127, true);
  map.Set(200, true);  // beyond the map: ignored
  EXPECT_TRUE(map.Test(9));
  EXPECT_FALSE(map.Test(200));
  EXPECT_EQ(3u, map.Count());
  EXPECT_EQ(0x02, map.Bytes()[1]);
  map.ClearDrive(9);
  map.ClearDrive(500);
  EXPECT_EQ(2u, map.Count());

  // Invert reaches the bits above the highest supported drive too.
  PhysicalDriveMap inverted(controller);
  inverted.Invert();
  EXPECT_EQ(128u, inverted.Count());
  EXPECT_TRUE(inverted.Test(110));

  PhysicalDriveMap wide(controller);
  wide.Invert();
  PhysicalDriveMap narrow(size_t{32});
  wide &= narrow;
  EXPECT_EQ(96u, wide.Count());
  EXPECT_FALSE(wide.Test(31));
  EXPECT_TRUE(wide.Test(32));
  narrow |= inverted;
  EXPECT_EQ(32u, narrow.Count());

  PhysicalDriveMap copy(map);
  EXPECT_TRUE(copy == map);
  copy.Set(5, true);
  EXPECT_FALSE(copy == map);
  EXPECT_FALSE(map.Test(5));
  EXPECT_FALSE(PhysicalDriveMap(size_t{128}) == PhysicalDriveMap(size_t{120}));
  copy.ClearAll();
  EXPECT_EQ(0u, copy.Count());
}

// Large maps are counted and combined by words: every byte count around a
// word's edge, each pair of sizes, against the bits read one by one.
TEST(FreeStandingMaps, CountsAndCombinationsOfEverySize) {
  const size_t drives[] = {8, 56, 64, 72, 104, 512, 536};
  auto patterned = [](size_t count, unsigned seed) {
    PhysicalDriveMap map(count);
    for (size_t n = 0; n < count; ++n) map.Set(n, ((n * 7 + seed) % 5) < 2 || n == count - 1);
    return map;
  };
  auto bits = [](const DriveMap& map) {
    size_t set = 0;
    for (size_t n = 0; n < map.BitCount(); ++n) set += map.Test(n) ? 1 : 0;
    return set;
  };
  for (size_t a : drives) {
    const PhysicalDriveMap first = patterned(a, 1);
    EXPECT_EQ(bits(first), first.Count()) << a;
    for (size_t b : drives) {
      const PhysicalDriveMap second = patterned(b, 3);
      PhysicalDriveMap both(first), either(first);
      both &= second;
      either |= second;
      for (size_t n = 0; n < a; ++n) {
        const bool inSecond = n < b && second.Test(n);
        ASSERT_EQ(n < b ? first.Test(n) && inSecond : first.Test(n), both.Test(n))
            << a << " & " << b << " at " << n;
        ASSERT_EQ(first.Test(n) || inSecond, either.Test(n)) << a << " | " << b << " at " << n;
      }
      EXPECT_EQ(bits(both), both.Count()) << a << " & " << b;
      bool shared = false;
      for (size_t n = 0; n < a && n < b; ++n) shared = shared || (first.Test(n) && second.Test(n));
      EXPECT_EQ(shared, first.Intersects(second)) << a << " meets " << b;
      PhysicalDriveMap lone(b);
      lone.Set(b - 1, true);
      EXPECT_EQ(first.Test(b - 1), first.Intersects(lone)) << a << " meets the last of " << b;
      bool same = a == b;
      for (size_t n = 0; same && n < a; ++n) same = first.Test(n) == second.Test(n);
      EXPECT_EQ(same, first == second) << a << " == " << b;
    }
    PhysicalDriveMap last(a);
    last.Set(a - 1, true);
    EXPECT_FALSE(last == PhysicalDriveMap(a)) << a;
    last.ClearAll();
    EXPECT_TRUE(last == PhysicalDriveMap(a)) << a;
  }
}

// Walking the set bits with NextSet visits exactly the drives Test names, in
// order, from any starting point: sparse and dense maps, bits at byte and
// word edges, the last drive, maps of no bits and of a partial word.
TEST(FreeStandingMaps, NextSetVisitsExactlyTheSetBits) {
  struct Case {
    size_t drives;
    std::vector<size_t> set;
  };
  const Case cases[] = {
      {0, {}},
      {8, {}},
      {8, {0, 7}},
      {72, {63, 64, 71}},
      {2048, {}},
      {2048, {9, 2047}},
      {2048, {0, 1, 8, 15, 16, 520, 1023, 1024, 2040}},
      {536, {535}},
  };
  for (const Case& c : cases) {
    PhysicalDriveMap map(c.drives);
    for (size_t n : c.set) map.Set(n, true);
    for (size_t from = 0; from <= map.BitCount() + 1; ++from) {
      size_t expected = from;
      while (expected < map.BitCount() && !map.Test(expected)) ++expected;
      if (expected > map.BitCount()) expected = map.BitCount();
      ASSERT_EQ(expected, map.NextSet(from)) << c.drives << " drives from " << from;
    }
    std::vector<size_t> walked;
    for (size_t n = map.NextSet(0); n < map.BitCount(); n = map.NextSet(n + 1)) walked.push_back(n);
    EXPECT_EQ(c.set, walked) << c.drives << " drives";
  }
}

TEST(TemplateMaps, ConfigurationDriveMapInSmallAndExtendedLayouts) {
  // At most 128 drives: the 16-byte field at 98; the legacy field is cleared.
  Limits small(32, 128);
  ConfigBlock block;
  block.Get()->dwDriveAssignmentMap = 0xFFFFFFFFu;
  block.Get()->pbBigDriveAssignmentMap[2] = 0x01;
  DataDriveMap read(small, block);
  EXPECT_FALSE(read.IsExtended());
  EXPECT_EQ(16u, read.ByteCount());
  EXPECT_TRUE(read.Test(16));
  EXPECT_EQ(1u, read.Count());
  read.Set(100, true);
  EXPECT_TRUE(read.Store(block));
  EXPECT_EQ(0u, +block.Get()->dwDriveAssignmentMap);
  EXPECT_EQ(0x10, block.Get()->pbBigDriveAssignmentMap[12]);

  // More drives: the map lies where the offset field at 250 points, and the
  // small and legacy fields are cleared.
  Limits large(32, 129);
  ConfigBlock extended;
  extended.Get()->wOffsetToExtendedDriveAssignmentMap = 300;
  extended.Get()->dwDriveAssignmentMap = 0xFFFFFFFFu;
  std::memset(extended.Get()->pbBigDriveAssignmentMap, 0xFF, 16);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(extended.Get());
  bytes[300 + 16] = 0x01;  // drive 128
  DataDriveMap wide(large, extended);
  EXPECT_TRUE(wide.IsExtended());
  EXPECT_EQ(17u, wide.ByteCount());
  EXPECT_EQ(1u, wide.Count());
  EXPECT_TRUE(wide.Test(128));
  wide.Set(0, true);
  EXPECT_TRUE(wide.Store(extended));
  EXPECT_EQ(0u, +extended.Get()->dwDriveAssignmentMap);
  EXPECT_EQ(0, extended.Get()->pbBigDriveAssignmentMap[0]);
  EXPECT_EQ(0x01, bytes[300]);

  // Building from a free-standing map of the same controller.
  PhysicalDriveMap chosen(large);
  chosen.Set(3, true);
  DataDriveMap built(large, chosen);
  EXPECT_EQ(17u, built.ByteCount());
  EXPECT_TRUE(built.Test(3));
  EXPECT_TRUE(built.Store(extended));
  EXPECT_EQ(0x08, bytes[300]);
}

TEST(TemplateMaps, PlacesOutsideTheBlockAreNeitherReadNorWritten) {
  Limits large(32, 1024);  // 128 bytes
  ConfigBlock block;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(block.Get());
  const struct {
    const char* name;
    uint16_t offset;
  } cases[] = {{"map runs past the end", 400}, {"map starts past the end", 60000}, {"last byte fits", 384}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::memset(bytes, 0xEE, 512);
    block.Get()->wOffsetToExtendedDriveAssignmentMap = entry.offset;
    const bool fits = entry.offset + 128u <= 512u;
    DataDriveMap map(large, block);
    EXPECT_EQ(fits ? 128u * 6 : 0u, map.Count());  // 0xEE has six bits set
    map.ClearAll();
    map.Set(1, true);
    EXPECT_EQ(fits, map.Store(block));
    if (fits) {
      EXPECT_EQ(0x02, bytes[entry.offset]);
      EXPECT_EQ(0, bytes[entry.offset + 1]);
    }
    // A rejected store leaves the map's would-be place alone (and nothing
    // beyond the block is touched: the sanitizer build checks that).
    if (!fits && entry.offset < 512) {
      EXPECT_EQ(0xEE, bytes[entry.offset]);
    }
  }

  // An offset field that itself lies outside the block.
  struct Short {
    uint8_t bytes[8];
  };
  typedef PhysicalDriveDriveMapTemplate1<Common::copy_ptr<Short>, 7, 2> Beyond;
  Common::copy_ptr<Short> tiny;
  std::memset(tiny.Get()->bytes, 0xFF, 8);
  Beyond map(large, tiny);
  EXPECT_EQ(0u, map.Count());
  EXPECT_FALSE(map.Store(tiny));
}

TEST(TemplateMaps, LogicalDriveMapIsALittleEndianIntegerWhenSmall) {
  Limits small(32, 128);
  CacheBlock block;
  block.Get()->bytes[0] = 0x05;  // drives 0 and 2
  block.Get()->bytes[3] = 0x80;  // drive 31
  CacheDisabledMap map(small, block);
  EXPECT_TRUE(map.IsInteger());
  EXPECT_EQ(4u, map.ByteCount());
  EXPECT_TRUE(map.Test(2));
  EXPECT_TRUE(map.Test(31));
  EXPECT_EQ(3u, map.Count());

  Limits large(64, 128);
  CacheBlock extended;
  extended.Get()->bytes[0] = 0xFF;
  extended.Get()->bytes[9] = 100;
  extended.Get()->bytes[100 + 4] = 0x01;  // drive 32
  CacheDisabledMap wide(large, extended);
  EXPECT_FALSE(wide.IsInteger());
  EXPECT_EQ(8u, wide.ByteCount());
  EXPECT_EQ(1u, wide.Count());
  EXPECT_TRUE(wide.Test(32));
  wide.Store(extended);
  EXPECT_EQ(0, extended.Get()->bytes[0]);

  CacheDisabledMap none;
  EXPECT_EQ(0u, none.ByteCount());
}

TEST(TemplateMaps, PerDriveArrays) {
  // Physical-drive byte arrays: one byte per supported drive in the small
  // layout; the extended store clears the whole 256-byte small field.
  Limits small(32, 100);
  MaintenanceBlock block;
  block.Get()->bytes[8 + 99] = 7;
  MaintenanceFlags flags(small, block);
  EXPECT_EQ(100u, flags.ByteCount());
  EXPECT_EQ(100u, flags.BitCount());
  ASSERT_NE(nullptr, flags.EntryAddress(99));
  EXPECT_EQ(7, *flags.EntryAddress(99));
  EXPECT_EQ(nullptr, flags.EntryAddress(100));

  Limits large(32, 300);
  MaintenanceBlock wideBlock;
  std::memset(wideBlock.Get()->bytes + 8, 0xAA, 256);
  wideBlock.Get()->bytes[264] = 0x10;
  wideBlock.Get()->bytes[265] = 0x01;  // the map at 272 would run past the block
  MaintenanceFlags wide(large, wideBlock);
  EXPECT_EQ(300u, wide.ByteCount());
  EXPECT_FALSE(wide.Store(wideBlock));
  EXPECT_EQ(0, wideBlock.Get()->bytes[8]);

  // Three places with wider entries when extended.
  Limits many(32, 200);
  Common::copy_ptr<SurfaceStatus> surface;
  uint8_t* bytes = surface.Get()->bytes;
  bytes[1418] = 0x00;
  bytes[1419] = 0x01;  // the extended place at 256
  CurrentBlocks blocks(many, surface);
  EXPECT_TRUE(blocks.IsExtended());
  EXPECT_EQ(8u, blocks.EntrySize());
  EXPECT_EQ(200u, blocks.BitCount());
  Limits few(32, 128);
  CurrentBlocks smallBlocks(few, surface);
  EXPECT_EQ(4u, smallBlocks.EntrySize());
  EXPECT_EQ(128u, smallBlocks.BitCount());

  // Only an offset field: nothing below the limit.
  EraseStates states(few);
  EXPECT_EQ(0u, states.ByteCount());
  Common::copy_ptr<EraseState> erase;
  EXPECT_TRUE(states.Store(erase));
  EraseStates wideStates(many);
  EXPECT_EQ(400u, wideStates.ByteCount());
  EXPECT_EQ(200u, wideStates.BitCount());
}

}  // namespace
