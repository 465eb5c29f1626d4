#pragma once

// The size under which a physical drive is sold, as a count of 512-byte
// blocks in powers of 1024: well-known drive sizes from a table, any other
// size by keeping one decimal of the size in powers of 1000 and re-expressing
// that number in powers of 1024, then rounding up to the next multiple of 10.

#include <cstdint>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"

// One row of the marketed-size table: the exact "ATTR_NAME_TOTAL_BLOCKS"
// text of a well-known drive and its marketed block count.
struct MarketingBlocksRow {
  const char* totalBlocks;
  const char* marketedBlocks;
};
inline constexpr std::size_t kMarketingBlocksRowCount = 32;
extern const MarketingBlocksRow kMarketingBlocksRows[kMarketingBlocksRowCount];

// The marketed block count of a total block count text: the table's value
// when the text is a key (byte for byte), else the formula.
Common::string MarketingBlocksOf(const Common::string& totalBlocks);

// The drive's marketed block count as decimal text; the empty text when the
// drive has no "ATTR_NAME_TOTAL_BLOCKS".
Common::string GetMarketingBlocks(const Common::shared_ptr<Core::Device>& drive);

// A non-negative double as an unsigned 64-bit count, truncated toward zero;
// NaN and negative values give 0, values beyond the range the largest count.
uint64_t ClampToUInt64(double value);
