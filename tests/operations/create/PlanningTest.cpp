// The planning rules of logical-drive creation where their arithmetic can go
// wrong: geometry, volume counts and sizes at their limits, alignment units
// beyond 16 bits, and free space smaller than the alignment reserve.

#include <gtest/gtest.h>

#include "operations/create/CreateLogicalDrive.h"
#include "operations/create/CreateLogicalDriveSupport.h"

using namespace LogicalDrivePlan;

namespace {

TEST(PlanVolumes, ChecksAndGeometry) {
  // exact: the 64-bit size written behind 65,535 cylinders (0: none, the
  // cylinders hold the size).
  const struct {
    const char* what;
    // A cylinder is 255 x sectors blocks. 816,000 / 8160 is exactly 100, so the cylinders hold the
    // size. 1,000,000 shared by two is 500,000 each, about 61.3 cylinders, so 65,535 is written
    // and the exact size goes beside it.
    uint8_t sectors;
    uint64_t blocks;
    bool perVolume;
    // The new volumes count together with those configured: 31 + 2 is refused. With 40 configured
    // the room left would be negative, which an unsigned subtraction would turn into a huge
    // number.
    uint16_t count, configured;
    // Applies to all volumes together. 2 x 5,000,000 just fits 10,000,000, while 2 x 5,000,001 is
    // one block over 10,000,001.
    uint64_t maximum;
    const char* reason;  // null: accepted
    uint16_t cylinders;
    uint64_t exact;
  } cases[] = {
      {"whole cylinders", 32, 816000, false, 1, 0, 10000000, nullptr, 100, 0},
      {"two volumes share the total", 32, 1000000, false, 2, 0, 10000000, nullptr, 65535, 500000},
      {"smallest 63-sector drive", 63, 32130, false, 1, 0, 10000000, nullptr, 2, 0},
      {"below the 32-sector minimum", 32, 32639, false, 1, 0, 10000000,
       "ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_SMALL", 0, 0},
      {"no volume", 32, 1000000, false, 0, 0, 10000000,
       "ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_SMALL", 0, 0},
      {"controller full", 32, 1000000, false, 2, 31, 10000000,
       "ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_BIG", 0, 0},
      {"more configured than allowed", 32, 1000000, false, 1, 40, 10000000,
       "ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_BIG", 0, 0},
      {"exactly the maximum", 32, 5000000, true, 2, 0, 10000000, nullptr, 65535, 5000000},
      {"one block past it", 32, 5000001, true, 2, 0, 10000001,
       "ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG", 0, 0},
      // 3 x 2^63 wraps to 2^63 in 64 bits, which would pass a product test.
      {"product past 2^64", 32, 1ull << 63, true, 3, 0, UINT64_MAX / 2,
       "ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG", 0, 0},
      {"65,535 whole cylinders of 32 sectors", 32, 534765600, false, 1, 0, UINT64_MAX, nullptr, 65535, 0},
      {"one block past them", 32, 534765601, false, 1, 0, UINT64_MAX, nullptr, 65535, 534765601},
      {"one block short of 65,536", 32, 534773759, false, 1, 0, UINT64_MAX, nullptr, 65535, 534773759},
      {"65,535 whole cylinders of 63 sectors", 63, 1052819775, false, 1, 0, UINT64_MAX, nullptr, 65535, 0},
      {"one block past those", 63, 1052819776, false, 1, 0, UINT64_MAX, nullptr, 65535, 1052819776},
      {"more cylinders than the table holds", 32, 600000000, false, 1, 0, UINT64_MAX, nullptr, 65535,
       600000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Zeroed for each case, so a field the plan does not write reads 0 and nothing carries over
    // from the case before.
    _LOGICAL_DRIVE_CONFIG block{};
    VolumeRequest request;
    request.sectors = c.sectors;
    request.blocks = c.blocks;
    request.perVolume = c.perVolume;
    request.count = c.count;
    request.configured = c.configured;
    request.maximum = c.maximum;
    // Preset to 1, so the accepted cases with two volumes show that the planned count is really
    // written back.
    uint16_t count = 1;
    const char* reason = nullptr;
    const bool accepted = PlanVolumes(block, request, count, reason);
    EXPECT_EQ(c.reason == nullptr, accepted);
    // After a refusal only the reason is compared. The zeros those cases give for cylinders and
    // exact size are placeholders and are not checked.
    if (c.reason != nullptr) {
      EXPECT_STREQ(c.reason, reason);
      continue;
    }
    EXPECT_EQ(c.count, count);
    EXPECT_EQ(c.cylinders, block.logicalDriveParamTable.wMaxCylinders);
    EXPECT_EQ(c.sectors, block.logicalDriveParamTable.bSectorsPerTrack);
    // The expected value depends on the sectors alone, not on the size or the number of volumes.
    EXPECT_EQ(c.sectors == 32 ? 0xFD00 : 0xFE00, block.wOS);
    EXPECT_EQ(c.exact, block.qwBigBlocksInLogicalDrive);
  }
}

TEST(AlignNextDataOffset, AlignmentUnitsBeyondSixteenBits) {
  const struct {
    // In bytes, while offsets are in blocks of 512: 1 MiB is 2048 blocks, so 2049 moves up to
    // 4096. 256 MiB is 524,288 blocks, the next multiple after 65,537.
    uint32_t alignmentBytes;
    uint64_t offset, expected;
  } cases[] = {
      {1u << 20, 2049, 4096},      {32u << 20, 1, 65536},  // 65536 blocks: 0 in 16 bits
      {256u << 20, 65537, 524288}, {0, 12345, 12345},      // below one block counts as one block
      {512, 12345, 12345},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alignmentBytes);
    uint64_t offset = c.offset;
    EXPECT_TRUE(AlignNextDataOffset(offset, 0, UINT64_MAX, 2, 100, c.alignmentBytes));
    EXPECT_EQ(c.expected, offset);
  }
  // The next volume must fit behind the gap.
  uint64_t offset = 2049;
  // The offset moves to 4096, and 1000 blocks on each of two drives end at 2 x (4096 + 1000) =
  // 10,192. That limit is just enough, and one block less is refused.
  EXPECT_TRUE(AlignNextDataOffset(offset, 0, 2 * 4096 + 2 * 1000, 2, 1000, 1u << 20));
  // The offset is changed in place by the call that succeeded, so it must be set back before the
  // next one.
  offset = 2049;
  EXPECT_FALSE(AlignNextDataOffset(offset, 0, 2 * 4096 + 2 * 1000 - 1, 2, 1000, 1u << 20));
  // The exponent counts blocks, not bytes: 1 MiB is 2048 = 2^11 blocks, and 512 bytes is one
  // block, 2^0.
  EXPECT_EQ(11, AlignmentExponent(1u << 20));
  EXPECT_EQ(0, AlignmentExponent(512));
}

// Attribute texts read as numbers: never above the maximum asked for, and
// inner zeros are digits like any other.
TEST(ParseDecimal, CapsAtTheMaximumWhateverItIs) {
  const struct {
    const char* text;
    // Too large a number gives the maximum and does not wrap: 2^64 stays at UINT64_MAX, and 65536
    // capped at 0xFFFF gives 65535, not 0. Text with anything but digits gives 0, so "1a" is not
    // read as 1.
    uint64_t maximum, value;
  } cases[] = {
      {"1024", UINT64_MAX, 1024},
      {"2096", UINT64_MAX, 2096},
      {"100", 1000, 100},
      {"1024", 1000, 1000},
      {"7", 5, 5},
      {"12", 0, 0},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, UINT64_MAX},
      {"65535", 0xFFFF, 65535},
      {"65536", 0xFFFF, 65535},
      {"", 10, 0},
      {"1a", 10, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.value, CreateSupport::ParseDecimal(c.text, c.maximum)) << c.text << " up to " << c.maximum;
}

TEST(UsableFreeBlocks, AReserveAtOrAboveTheFreeSpaceLeavesNone) {
  EXPECT_EQ(900u, UsableFreeBlocks(1000, 100));
  EXPECT_EQ(0u, UsableFreeBlocks(1000, 1000));
  // 1000 - 5000 in unsigned arithmetic would wrap to an enormous free space, so the result has to
  // stop at 0.
  EXPECT_EQ(0u, UsableFreeBlocks(1000, 5000));
}

TEST(ApplyRaidLevel, FaultToleranceFields) {
  const struct {
    const char* raid;
    uint16_t drives;
    uint8_t groups;
    uint16_t mode;
    uint8_t distribution;
    uint8_t parityGroups;
    // RAID 50 gives up one drive per group, 2 in all, and RAID 60 two per group, 4 in all. RAID
    // 10TMZ keeps three copies, so four of its six drives are consumed. RAID 61 is expected to
    // leave the field at 0.
    uint16_t consumed;
  } cases[] = {
      {"ATTR_VALUE_RAID_50", 6, 2, 3, 7, 2, 2},    {"ATTR_VALUE_RAID_60", 8, 2, 5, 7, 2, 4},
      {"ATTR_VALUE_RAID_6", 5, 1, 5, 2, 0, 2},     {"ATTR_VALUE_RAID_1TMZ", 3, 1, 6, 2, 0, 2},
      {"ATTR_VALUE_RAID_10TMZ", 6, 1, 6, 2, 0, 4}, {"ATTR_VALUE_RAID_61", 8, 1, 4, 2, 0, 0},
      {"ATTR_VALUE_RAID_0", 2, 1, 0, 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raid);
    _LOGICAL_DRIVE_CONFIG block{};
    // Set beforehand to tell a kept value from a written one: RAID 50 and RAID 60 change it to 7,
    // the other levels must leave the 2. Likewise the parity groups stay 0 for those levels,
    // although 1 is passed.
    block.bDataDistributionMode = 2;
    ApplyRaidLevel(block, c.raid, c.drives, c.groups);
    EXPECT_EQ(c.mode, block.wFaultToleranceMode);
    EXPECT_EQ(c.distribution, block.bDataDistributionMode);
    EXPECT_EQ(c.parityGroups, block.bNumberOfParityGroups);
    EXPECT_EQ(c.consumed, block.wDrivesConsumedForFaultTolerance);
  }
}

TEST(FreeNumbers, LowestUnusedNumbers) {
  Common::list<uint16_t> used;
  for (uint16_t n : {0, 1, 3}) used.PushBack(n);
  std::vector<uint16_t> found;
  // Three numbers are asked for with 0, 1 and 3 in use: 2 fills the gap, 3 is skipped, and 4 and 5
  // follow in rising order.
  const Common::list<uint16_t> numbers = FreeNumbers(used, 3);
  for (Common::list<uint16_t>::const_iterator it = numbers.Begin(); it != numbers.End(); ++it)
    found.push_back(*it);
  EXPECT_EQ((std::vector<uint16_t>{2, 4, 5}), found);
}

}  // namespace
