/*
 * Converts between counts of 512-byte blocks and sizes in other units, and builds the size texts.
 * A typed value is parsed to a double, turned into blocks by UnitsToBlocks, and from there becomes
 * either a text or a number in a wanted unit. Both text forms end in Fill, which derives the
 * numeric value from the finished number text. The conversions from double to blocks pass through
 * Truncate, so the range limits live in one place.
 */
#include "common/Capacity.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include "common/Convert.h"

namespace {

constexpr uint64_t kBlocksPerKB = 2;
constexpr uint64_t kBlocksPerMB = 2048;
constexpr uint64_t kBlocksPerGB = uint64_t{1} << 21;
// The 64-bit operand is needed: 2^31 does not fit a signed 32-bit int.
constexpr uint64_t kBlocksPerTB = uint64_t{1} << 31;
constexpr uint64_t kMaxBlocks = std::numeric_limits<uint64_t>::max();

// The decimal unit words of the marketing form.
const char* DecimalUnitWord(CapacityUnit unit) {
  switch (unit) {
    case CapacityUnit::TB:
      return "TB";
    case CapacityUnit::GB:
      return "GB";
    default:
      return "MB";
  }
}

const char* UnitWord(CapacityUnit unit) {
  switch (unit) {
    case CapacityUnit::TB:
      return "TiB";
    case CapacityUnit::GB:
      return "GiB";
    case CapacityUnit::KB:
      return "KiB";
    default:
      return "MiB";
  }
}

// Text and value of a record from its number text; the value is the text read
// back, so it is exactly the number shown.
void Fill(CapacityText& out, const char* number, CapacityUnit unit, const char* word) {
  out.text = Common::string(number) + " " + word;
  Common::StringToDouble(out.value, Common::string(number));
  out.unit = unit;
}

// Toward zero, without the undefined conversion of out-of-range doubles.
uint64_t Truncate(double value) {
  // Negated because NaN fails ordered comparisons; a test for value <= 0.0 would let it through to
  // the cast.
  if (!(value > 0.0)) return 0;  // negatives and NaN
  // The bound is 2^64, which a double holds exactly; 2^64 - 1 would round up to it.
  if (value >= 18446744073709551616.0) return kMaxBlocks;
  return static_cast<uint64_t>(value);
}

// blocks / per in units of 1/scale, rounded half up: in integers, so that a
// tie rounds the same way as the pages round it, and without overflow.
uint64_t RoundedHalfUp(uint64_t blocks, uint64_t per, uint64_t scale) {
  // Dividing before scaling keeps the products small. For 3907029168 blocks in tenths of a TiB the
  // quotient 1 gives 10, and the remainder 1759545520 gives (35190910400 + 2147483648) /
  // 4294967296 = 8, together 18, shown as "1.8".
  return blocks / per * scale + (blocks % per * scale * 2 + per) / (2 * per);
}

// The number is kept as text so that "1.05" or "36" appears exactly as written. The unit must be
// MB, GB or TB, since DecimalUnitWord words anything else as MB.
struct MarketedSize {
  uint64_t blocks;
  const char* number;
  CapacityUnit unit;
};

// Exact block counts of well-known drive sizes and the size each is sold as.
constexpr MarketedSize kMarketedSizes[] = {
    {636508, "330", CapacityUnit::MB},     {644700, "330", CapacityUnit::MB},
    {1082808, "550", CapacityUnit::MB},    {1091000, "550", CapacityUnit::MB},
    {2042808, "1.05", CapacityUnit::GB},   {2051000, "1.05", CapacityUnit::GB},
    {4110000, "2.1", CapacityUnit::GB},    {8371888, "4.3", CapacityUnit::GB},
    {8377808, "4.3", CapacityUnit::GB},    {8380080, "4.3", CapacityUnit::GB},
    {8386000, "4.3", CapacityUnit::GB},    {17765308, "9.1", CapacityUnit::GB},
    {17765332, "9.1", CapacityUnit::GB},   {71132960, "36", CapacityUnit::GB},
    {117210240, "60", CapacityUnit::GB},   {117231408, "60", CapacityUnit::GB},
    {143374738, "72", CapacityUnit::GB},   {195371568, "100", CapacityUnit::GB},
    {234441648, "120", CapacityUnit::GB},  {286749488, "146", CapacityUnit::GB},
    {292968750, "150", CapacityUnit::GB},  {312581808, "160", CapacityUnit::GB},
    {390721968, "200", CapacityUnit::GB},  {488397168, "250", CapacityUnit::GB},
    {585929308, "300", CapacityUnit::GB},  {585937500, "300", CapacityUnit::GB},
    {781250000, "400", CapacityUnit::GB},  {781422768, "400", CapacityUnit::GB},
    {879097968, "450", CapacityUnit::GB},  {976773168, "500", CapacityUnit::GB},
    {1172123568, "600", CapacityUnit::GB}, {1465149168, "750", CapacityUnit::GB},
    {1562824368, "800", CapacityUnit::GB}, {1953525168, "1", CapacityUnit::TB},
    {3907029168, "2", CapacityUnit::TB},   {5860533168, "3", CapacityUnit::TB},
};

}  // namespace

namespace Common {
// Counts above 2^53 may be rounded to a neighbouring double.
double ToDouble(uint64_t value) { return static_cast<double>(value); }
}  // namespace Common

double BlocksToTB(uint64_t blocks) { return Common::ToDouble(blocks) / kBlocksPerTB; }
// Scaling by a power of two adds no rounding, so only a fraction of a block is lost; 1.5 gives
// 3221225472.
uint64_t TBToBlocks(double value) { return Truncate(value * kBlocksPerTB); }
double BlocksToGB(uint64_t blocks) { return Common::ToDouble(blocks) / kBlocksPerGB; }
uint64_t GBToBlocks(double value) { return Truncate(value * kBlocksPerGB); }
double BlocksToMB(uint64_t blocks) { return Common::ToDouble(blocks) / kBlocksPerMB; }
uint64_t MBToBlocks(double value) { return Truncate(value * kBlocksPerMB); }

uint64_t MBToBlocksRoundedUp(double value) {
  const uint64_t blocks = MBToBlocks(value);
  // The test subtracts from the maximum because adding to blocks first could wrap. The sum is not
  // brought down to a multiple of 2048: 1.5 gives 3072 + 2047 = 5119.
  return blocks > kMaxBlocks - (kBlocksPerMB - 1) ? kMaxBlocks : blocks + (kBlocksPerMB - 1);
}

// The shift drops an odd block, so 3 blocks give 1, whereas FormatBinaryCapacity rounds the same
// count to "2 KiB".
uint64_t BlocksToKB(uint64_t blocks) { return blocks >> 1; }
uint64_t KBToBlocks(double value) { return Truncate(value * kBlocksPerKB); }

uint64_t ParseBlockCount(const Common::string& text) {
  // Needs no initial value: the parser assigns it on every path.
  uint64_t blocks;
  Common::StringToUInt64(blocks, text);
  return blocks;
}

double ParseCapacityValue(const Common::string& text) {
  double value;
  Common::StringToDouble(value, text);
  return value;
}

void FormatBinaryCapacity(uint64_t blocks, CapacityText& out) {
  char number[64];
  // Tenths of the unit, shown whole when the tenth reads 0.
  const auto tenths = [&number](uint64_t count) {
    if (count % 10 == 0) {
      std::snprintf(number, sizeof(number), "%" PRIu64, count / 10);
    } else {
      std::snprintf(number, sizeof(number), "%" PRIu64 ".%" PRIu64, count / 10, count % 10);
    }
  };
  CapacityUnit unit;
  // The unit is chosen from the unrounded count, so a count just under a limit keeps the smaller
  // unit: 2^31 - 1 blocks round to 10240 tenths of a GiB and read "1024 GiB".
  if (blocks >= kBlocksPerTB) {
    tenths(RoundedHalfUp(blocks, kBlocksPerTB, 10));
    unit = CapacityUnit::TB;
  } else if (blocks >= kBlocksPerGB) {
    tenths(RoundedHalfUp(blocks, kBlocksPerGB, 10));
    unit = CapacityUnit::GB;
  } else if (blocks >= kBlocksPerMB) {
    std::snprintf(number, sizeof(number), "%" PRIu64, RoundedHalfUp(blocks, kBlocksPerMB, 1));
    unit = CapacityUnit::MB;
  } else if (blocks > 0) {
    // Rounding a tie up makes a single block read "1 KiB", so a size above zero does not show as
    // 0.
    std::snprintf(number, sizeof(number), "%" PRIu64, RoundedHalfUp(blocks, kBlocksPerKB, 1));
    unit = CapacityUnit::KB;
  } else {
    std::snprintf(number, sizeof(number), "0");
    unit = CapacityUnit::MB;
  }
  Fill(out, number, unit, UnitWord(unit));
}

void LookupMarketedDriveSize(uint64_t blocks, CapacityText& out, bool& found) {
  for (const MarketedSize& size : kMarketedSizes) {
    // Only the exact count matches; for other counts FormatMarketedCapacity falls back to the
    // decimal text.
    if (size.blocks == blocks) {
      Fill(out, size.number, size.unit, DecimalUnitWord(size.unit));
      found = true;
      return;
    }
  }
  found = false;
}

void FormatDecimalCapacity(uint64_t blocks, CapacityText& out) {
  // Worked in double, since blocks * 512 could wrap in 64 bits.
  const uint64_t megabytes = Truncate(Common::ToDouble(blocks) * 512.0 / 1000000.0);
  char number[64];
  if (megabytes < 1000) {
    std::snprintf(number, sizeof(number), "%" PRIu64, megabytes);
    Fill(out, number, CapacityUnit::MB, DecimalUnitWord(CapacityUnit::MB));
  } else {
    // The tenth is the hundreds digit of the remaining MB and is shown even when it is 0: 1000204
    // MB gives "1000.2 GB" and 1000 MB gives "1.0 GB".
    std::snprintf(number, sizeof(number), "%" PRIu64 ".%" PRIu64, megabytes / 1000, megabytes % 1000 / 100);
    Fill(out, number, CapacityUnit::GB, DecimalUnitWord(CapacityUnit::GB));
  }
}

void FormatMarketedCapacity(uint64_t blocks, CapacityText& out) {
  bool found = false;
  LookupMarketedDriveSize(blocks, out, found);
  if (!found) FormatDecimalCapacity(blocks, out);
}

Common::string FormatCapacity(uint64_t blocks, int32_t mode) {
  CapacityText text;
  // Mode 2, which UnitsToBlocks treats specially for MiB, has no meaning of its own here and
  // selects the binary form.
  if (mode == kMarketingForm) {
    FormatMarketedCapacity(blocks, text);
  } else {
    FormatBinaryCapacity(blocks, text);
  }
  return text.text;
}

Common::string FormatCapacity(const Common::string& blocks, int32_t mode) {
  return FormatCapacity(ParseBlockCount(blocks), mode);
}

uint64_t UnitsToBlocks(double value, CapacityUnit unit, int32_t mode) {
  switch (unit) {
    case CapacityUnit::Blocks:
      return Truncate(value);
    case CapacityUnit::TB:
      return TBToBlocks(value);
    case CapacityUnit::GB:
      return GBToBlocks(value);
    case CapacityUnit::MB:
      return mode == 2 ? MBToBlocksRoundedUp(value) : MBToBlocks(value);
    case CapacityUnit::KB:
      return KBToBlocks(value);
    default:
      return 0;
  }
}

uint64_t UnitsToBlocks(const Common::string& value, CapacityUnit unit, int32_t mode) {
  return UnitsToBlocks(ParseCapacityValue(value), unit, mode);
}

Common::string FormatCapacityFromUnits(double value, CapacityUnit unit) {
  return FormatCapacity(UnitsToBlocks(value, unit, 0));
}

Common::string FormatCapacityFromUnits(const Common::string& value, CapacityUnit unit) {
  return FormatCapacityFromUnits(ParseCapacityValue(value), unit);
}

double CapacityInUnit(uint64_t blocks, CapacityUnit& unit) {
  switch (unit) {
    case CapacityUnit::Blocks:
      return Common::ToDouble(blocks);
    case CapacityUnit::TB:
      return BlocksToTB(blocks);
    case CapacityUnit::GB:
      return BlocksToGB(blocks);
    case CapacityUnit::MB:
      return BlocksToMB(blocks);
    case CapacityUnit::KB:
      return Common::ToDouble(BlocksToKB(blocks));
    case CapacityUnit::Automatic: {
      CapacityText text;
      FormatBinaryCapacity(blocks, text);
      // Only this case writes to unit, so a caller must set it to Automatic again before asking
      // for the next size. For 1953525168 blocks the answer is 931.5 with unit GB.
      unit = text.unit;
      return text.value;
    }
    default:
      return 0.0;
  }
}

double CapacityInUnit(const Common::string& blocks, CapacityUnit& unit) {
  return CapacityInUnit(ParseBlockCount(blocks), unit);
}

void CapacityInUnitFromUnits(double value, CapacityUnit unit, CapacityUnit& wanted, double& result) {
  result = CapacityInUnit(UnitsToBlocks(value, unit, 0), wanted);
}

void CapacityInUnitFromUnits(const Common::string& value, CapacityUnit unit, CapacityUnit& wanted,
                             double& result) {
  CapacityInUnitFromUnits(ParseCapacityValue(value), unit, wanted, result);
}
