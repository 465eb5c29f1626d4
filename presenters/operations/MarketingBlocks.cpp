#include "presenters/operations/MarketingBlocks.h"

#include <cmath>
#include <limits>

#include "common/Convert.h"

const MarketingBlocksRow kMarketingBlocksRows[kMarketingBlocksRowCount] = {
    {"644700", "675840"},         {"636508", "675840"},         {"1091000", "1126400"},
    {"1082808", "1126400"},       {"2051000", "2202010"},       {"2042808", "2202010"},
    {"4110000", "4404020"},       {"8386000", "9017758"},       {"8380080", "9017758"},
    {"8377808", "9017758"},       {"8371888", "9017758"},       {"17765332", "19084088"},
    {"17765308", "19084088"},     {"71132960", "75497478"},     {"117210240", "125829120"},
    {"117231408", "125829120"},   {"143374738", "150994948"},   {"234441648", "251658240"},
    {"286749488", "306184198"},   {"292968750", "314572800"},   {"312581808", "335544320"},
    {"488397168", "524288000"},   {"585937500", "629145600"},   {"585929308", "629145600"},
    {"781250000", "838860800"},   {"879097968", "943718400"},   {"976773168", "1048576000"},
    {"1172123568", "1258291200"}, {"1465149168", "1572864000"}, {"1953525168", "2147483648"},
    {"3907029168", "4294967296"}, {"5860533168", "6442450944"},
};

namespace {

// The largest multiple of 10 that an unsigned 64-bit count holds.
constexpr uint64_t kLargestRoundCount = std::numeric_limits<uint64_t>::max() / 10 * 10;

}  // namespace

uint64_t ClampToUInt64(double value) {
  if (!(value > 0.0)) return 0;  // NaN too
  // 2^64 is exact as a double; every double below it converts.
  if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

Common::string MarketingBlocksOf(const Common::string& totalBlocks) {
  for (const MarketingBlocksRow& row : kMarketingBlocksRows) {
    if (totalBlocks == row.totalBlocks) return Common::string(row.marketedBlocks);
  }
  double x = 0.0;
  Common::StringToDouble(x, totalBlocks);
  x *= 512.0;
  int k = 0;
  // An infinite size never gets below 1000; it is as large as a count gets.
  if (std::isinf(x)) return Common::ToString(x > 0 ? kLargestRoundCount : uint64_t(10));
  while (x >= 1000.0) {
    x /= 1000.0;
    ++k;
  }
  // Keep exactly one decimal of the six that "%f" writes: cut, not rounded.
  Common::string text = Common::ToString(x);
  const size_t point = text.Find('.');
  if (point != Common::string::npos && point + 2 <= text.Length()) text = text.Substring(0, point + 2);
  Common::StringToDouble(x, text);
  for (int i = 0; i < k; ++i) x *= 1024.0;
  x /= 512.0;
  uint64_t n = ClampToUInt64(x);
  // Next multiple of 10 above n, even when n is one already; at the top of
  // the range the largest multiple of 10.
  if (n >= kLargestRoundCount) return Common::ToString(kLargestRoundCount);
  n += 10 - n % 10;
  return Common::ToString(n);
}

Common::string GetMarketingBlocks(const Common::shared_ptr<Core::Device>& drive) {
  if (drive.Get() == nullptr || !drive->HasAttribute("ATTR_NAME_TOTAL_BLOCKS")) return Common::string();
  return MarketingBlocksOf(drive->GetValueString("ATTR_NAME_TOTAL_BLOCKS"));
}
