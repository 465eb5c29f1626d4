// The drive maps and per-drive arrays of the diagnostic payloads: which piece
// each reads for small and large controllers, over blocks built in code and
// over the simulated controller's replies, and the fixed 128-drive map.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "commands/ControllerCommand.h"
#include "diagnostics/DiagnosticDriveMaps.h"
#include "selk/Transports.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiscoveryTest;

namespace {

// Stands in for a controller where the maps need nothing but its two drive limits. Send refuses
// every request, so whatever a map shows in these tests must come from the block handed to it.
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

// A block of `size` bytes (at least the structure) as its copy_ptr.
template <class S>
Common::copy_ptr<S> Block(size_t size) {
  // Rounds up to whole structures so the allocation covers the size asked for, while the copy_ptr
  // is told the exact size. With a 512-byte structure, 812 bytes give (812 + 511) / 512 = 2
  // elements. The empty parentheses value-initialise the array, so bytes a test does not set read
  // as zero.
  const size_t elements = (size + sizeof(S) - 1) / sizeof(S);
  return Common::copy_ptr<S>(new S[elements](), size);
}

template <class S>
uint8_t* Bytes(Common::copy_ptr<S>& block) {
  return reinterpret_cast<uint8_t*>(block.Get());
}

// Writes the low byte first whatever the host's byte order, and drops bits above the width: 1000
// in two bytes becomes E8 03. The shift stays defined up to a width of 8.
void Put(uint8_t* at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) at[i] = uint8_t(value >> (8 * i));
}

// Reverses Put by walking from the highest byte down, so that the byte at the lowest address ends
// up as the low byte of the result.
uint64_t Get(const uint8_t* at, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i > 0; --i) value = (value << 8) | at[i - 1];
  return value;
}

// Which piece a surface-status array reads: every instance over one block,
// for a small and a large controller. The block carries each piece's index
// pattern so that the entries read tell where they came from.
TEST(DiagnosticDriveMaps, SurfaceStatusArraysReadTheLegacyOrTheExtendedPiece) {
  // One row per array: where its legacy piece starts, where the field holding its extended offset
  // lies, and the entry width in each form. The row order must match the reads array further down,
  // because the two are paired by index. The legacy pieces do not overlap; for example pass time
  // ends at 270 + 32 * 4 = 398, where pass count begins.
  const struct {
    const char* what;
    size_t legacyOffset;
    size_t legacyWidth;
    size_t offsetField;
    size_t extendedWidth;
    bool physical;
  } pieces[] = {
      {"analysis status", 1230, 1, 1394, 2, false},  {"pass time", 270, 4, 1398, 4, false},
      {"pass count", 398, 4, 1402, 4, false},        {"controller resets", 526, 2, 1406, 2, false},
      {"blocks reassigned", 590, 4, 1410, 4, false}, {"inconsistent block", 1262, 4, 1414, 8, false},
      {"current block", 718, 4, 1418, 8, true},
  };
  // Both limits exceed the legacy capacities of 32 logical and 128 physical drives, so both kinds
  // of array have to switch to their extended piece.
  const uint16_t kLarge = 64;
  const uint16_t kLargePhysical = 200;
  // Extended pieces appended behind the structure, one after another.
  size_t size = 1536;
  // Running offsets of the extended pieces: analysis status at 1536, pass time at 1536 + 64 * 2 =
  // 1664, pass count at 1920, and so on, with a block of 4672 bytes at the end. The size must be
  // complete before the block is allocated.
  std::vector<size_t> extended;
  for (const auto& p : pieces) {
    extended.push_back(size);
    size += (p.physical ? kLargePhysical : kLarge) * p.extendedWidth;
  }
  SurfaceStatusBlock block = Block<SenseSurfaceStatusTrait::Structure>(size);
  uint8_t* bytes = Bytes(block);
  for (size_t i = 0; i < std::size(pieces); ++i) {
    const auto& p = pieces[i];
    const size_t legacyEntries = p.physical ? 128 : 32;
    // Legacy entries count from 100 and extended ones from 1000, so one value tells the piece and
    // the index. The highest one-byte legacy value is 100 + 31 = 131, which still fits.
    for (size_t e = 0; e < legacyEntries; ++e)
      Put(bytes + p.legacyOffset + e * p.legacyWidth, 100 + e, p.legacyWidth);
    // The field holds the piece's distance from the start of the block, as four bytes with the low
    // byte first.
    Put(bytes + p.offsetField, extended[i], 4);
    const size_t extendedEntries = p.physical ? kLargePhysical : kLarge;
    for (size_t e = 0; e < extendedEntries; ++e)
      Put(bytes + extended[i] + e * p.extendedWidth, 1000 + e, p.extendedWidth);
  }
  // The legacy current-block piece at 102 is never read.
  Put(bytes + 102, 0xDEAD, 4);

  for (const bool large : {false, true}) {
    // The small controller sits exactly at 32 and 128, the largest limits that the legacy pieces
    // still hold.
    Limits controller(large ? kLarge : 32, large ? kLargePhysical : 128);
    SurfaceAnalysisStatusArray status(controller, block);
    SurfaceAnalysisPassTimeArray passTime(controller, block);
    SurfaceAnalysisPassCountArray passCount(controller, block);
    ControllerResetsArray resets(controller, block);
    BlocksReassignedArray reassigned(controller, block);
    InconsistentBlockArray inconsistent(controller, block);
    CurrentBlockArray current(controller, block);
    // The seven arrays are of different types, so what the checks need is copied into one plain
    // record. The maps stay in scope while the entry addresses are in use.
    struct Read {
      size_t count;
      size_t width;
      uint8_t* first;
      uint8_t* last;
    };
    auto read = [](auto& map) {
      const size_t n = map.BitCount();
      return Read{n, map.EntrySize(), map.EntryAddress(0), map.EntryAddress(n - 1)};
    };
    const Read reads[] = {read(status),     read(passTime),     read(passCount), read(resets),
                          read(reassigned), read(inconsistent), read(current)};
    for (size_t i = 0; i < std::size(pieces); ++i) {
      SCOPED_TRACE(std::string(pieces[i].what) + (large ? " (large)" : " (small)"));
      const auto& p = pieces[i];
      const size_t entries = large ? (p.physical ? kLargePhysical : kLarge) : (p.physical ? 128 : 32);
      const size_t width = large ? p.extendedWidth : p.legacyWidth;
      // Count and width are asserted first because the reads below take that many bytes from the
      // addresses.
      ASSERT_EQ(entries, reads[i].count);
      ASSERT_EQ(width, reads[i].width);
      const uint64_t base = large ? 1000 : 100;
      EXPECT_EQ(base, Get(reads[i].first, width));
      // The last entry proves the stride as well as the start: 100 + 32 - 1 = 131 for the small
      // analysis status, 1000 + 200 - 1 = 1199 for the large current block.
      EXPECT_EQ(base + entries - 1, Get(reads[i].last, width));
    }
  }
}

// An offset field pointing past the block, or a block cut short, leaves the
// map clear rather than reading beyond the block.
TEST(DiagnosticDriveMaps, APieceOutsideTheBlockLeavesTheMapClear) {
  // The 64 entries of 8 bytes need 512 bytes. From 1436 they would end at 1948, past the 1536 of
  // the block. From 0xFFFFFFF0 the end would wrap in 32 bits to 496 and look as if it were inside,
  // so the bounds check has to survive that sum.
  const struct {
    const char* what;
    size_t blockSize;
    uint64_t offset;
  } cases[] = {
      {"offset past the end", 1536, 5000},
      {"piece reaching past the end", 1536, 1536 - 100},
      {"offset near the top of the field", 1536, 0xFFFFFFF0u},
  };
  Limits controller(64, 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SurfaceStatusBlock block = Block<SenseSurfaceStatusTrait::Structure>(c.blockSize);
    // Filling with 0xFF makes any entry taken from the block non-zero. The fill must come before
    // the offset is written, or it would overwrite it.
    std::memset(Bytes(block), 0xFF, c.blockSize);
    Put(Bytes(block) + 1414, c.offset, 4);
    InconsistentBlockArray inconsistent(controller, block);
    ASSERT_EQ(64u, inconsistent.BitCount());
    for (size_t e = 0; e < 64; ++e) EXPECT_EQ(0u, Get(inconsistent.EntryAddress(e), 8)) << e;
  }
  // A block that ends before a fixed piece.
  MNPViolationsBlock shortBlock(new SenseMNPViolationsTrait::Structure[1](), 50);
  // The allocation is a whole structure but the block claims 50 bytes, so the stated size alone
  // marks the end. The 100 flags do not fit, and even entry 0, whose byte is present and set,
  // stays clear: a piece is taken whole or not at all.
  std::memset(Bytes(shortBlock), 0x01, 50);
  Limits hundred(32, 100);
  ThresholdViolationFlagsArray flags(hundred, shortBlock);
  ASSERT_EQ(100u, flags.BitCount());
  EXPECT_EQ(0, flags.EntryAddress(0)[0]);
}

TEST(DiagnosticDriveMaps, MNPViolationFlagsAndCacheMapFollowTheMaximum) {
  MNPViolationsBlock block = Block<SenseMNPViolationsTrait::Structure>(512 + 300);
  uint8_t* bytes = Bytes(block);
  bytes[99] = 1;
  bytes[150] = 1;  // beyond 100 drives: not an entry of the small form
  // A two-byte field at 256 points to the extended flags, one byte per drive. Drive 299 therefore
  // sits at 512 + 299 = 811, the last byte of the block.
  Put(bytes + 256, 512, 2);
  bytes[512 + 299] = 1;
  Limits hundred(32, 100);
  ThresholdViolationFlagsArray small(hundred, block);
  EXPECT_EQ(100u, small.BitCount());
  EXPECT_EQ(1, small.EntryAddress(99)[0]);
  // An index past the map's count gives a null address, although the byte at 150 is set in the
  // block.
  EXPECT_EQ(nullptr, small.EntryAddress(150));
  Limits many(32, 300);
  ThresholdViolationFlagsArray large(many, block);
  EXPECT_EQ(300u, large.BitCount());
  // The large form reads drive 99 at 512 + 99, which is zero; the flag set at byte 99 belongs to
  // the fixed piece and is not merged in.
  EXPECT_EQ(0, large.EntryAddress(99)[0]);
  EXPECT_EQ(1, large.EntryAddress(299)[0]);

  Common::copy_ptr<_CACHE_CONFIG_STATUS> cache = Block<_CACHE_CONFIG_STATUS>(512 + 5);
  // Bits 0 and 31 mark the two ends of the fixed 32-drive map. The extended map leaves bit 0
  // clear, so the two sources can be told apart.
  Put(Bytes(cache), 0x80000001u, 4);
  Put(Bytes(cache) + 9, 512, 2);
  Bytes(cache)[512 + 4] = 0x01;  // logical drive 32
  Limits thirtyTwo(32, 128);
  CacheDisabledDriveMap fixed(thirtyTwo, cache);
  EXPECT_EQ(32u, fixed.BitCount());
  EXPECT_TRUE(fixed.Test(0) && fixed.Test(31) && !fixed.Test(32));
  Limits thirtyThree(33, 128);
  CacheDisabledDriveMap extendedMap(thirtyThree, cache);
  // The extended map is counted in whole bytes: 33 drives need 5 bytes, hence 40 positions, which
  // is why the block has 5 bytes from 512.
  EXPECT_EQ(40u, extendedMap.BitCount());
  EXPECT_TRUE(extendedMap.Test(32) && !extendedMap.Test(0));
}

std::set<unsigned> Members(const DriveMap& map) { return MapMembers(map); }

// The bus parameters of the simulated controller's box: installed drives and
// drives on the bus, for a controller of 128 drives and one of 256.
TEST(DiagnosticDriveMaps, BusMapsOfTheSimulatedBox) {
  for (const unsigned maximum : {128u, 256u}) {
    SCOPED_TRACE(maximum);
    nlohmann::json controller = Controller("PENRITH", "D-MAP-01", 3);
    controller["maxPhysicalDrives"] = maximum;
    controller["enclosures"] = nlohmann::json::array({{{"port", "1I"}, {"box", 1}, {"bays", 8}}});
    // The gaps between 0, 3 and 5 would expose a map that numbers drives by their place in the
    // list instead of by their drive number.
    controller["physicalDrives"] = nlohmann::json::array({{{"number", 0}, {"port", "1I"}, {"box", 1}},
                                                          {{"number", 3}, {"port", "1I"}, {"box", 1}},
                                                          {{"number", 5}, {"port", "1I"}, {"box", 1}}});
    DevicePtr device = LoadOneController(OneControllerEstate(controller));
    ASSERT_NE(nullptr, device.Get());
    BMICDevice& bmic = dynamic_cast<BMICDevice&>(*device);
    ASSERT_EQ(maximum, bmic.GetMaxPhysicalDrives());
    // The block is taken after the command has succeeded, and both maps then read that one reply.
    SenseControllerCommand<SenseBusParametersTrait> sense(0, 0);
    ASSERT_TRUE(sense.Perform(bmic));
    const BusParametersBlock block = sense.WholeBlock();
    InstalledDriveMap installed(bmic, block);
    BusDriveMap bus(bmic, block);
    EXPECT_EQ(maximum, installed.BitCount());
    EXPECT_EQ(maximum, bus.BitCount());
    EXPECT_EQ((std::set<unsigned>{0, 3, 5}), Members(installed));
    EXPECT_EQ((std::set<unsigned>{0, 3, 5}), Members(bus));
  }
}

TEST(DriveBitMap, HoldsTheFirst128PositionsOfItsSource) {
  uint8_t source[32] = {};
  source[0] = 0x01;
  // The top bit of byte 15 is position 15 * 8 + 7 = 127, the last one the map holds.
  source[15] = 0x80;
  source[16] = 0xFF;  // beyond 128 positions
  const DriveBitMap map(source, 32);
  EXPECT_EQ(128u, map.Size());
  EXPECT_TRUE(map.Test(0));
  EXPECT_TRUE(map.Test(127));
  EXPECT_FALSE(map.Test(128));
  EXPECT_FALSE(map.Test(1));

  const uint8_t four[4] = {0, 0, 0, 0x80};
  DriveBitMap small(four, 4);
  EXPECT_TRUE(small.Test(31));
  // A source shorter than the map leaves the remaining positions clear. Four bytes fill positions
  // 0 to 31, and the bit set in the last of them is 3 * 8 + 7 = 31.
  for (size_t p = 32; p < 128; ++p) EXPECT_FALSE(small.Test(p)) << p;
  // Merging keeps the position already set, 31, and adds 0 and 127 from the other map.
  small |= map;
  EXPECT_TRUE(small.Test(0) && small.Test(31) && small.Test(127));
  EXPECT_FALSE(DriveBitMap().Test(0));
}

}  // namespace
