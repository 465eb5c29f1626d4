#pragma once
// Size texts and unit conversions. Every size in the engine is a count of
// 512-byte blocks; only display texts convert it.
//
// One convention for every size a user reads, on every page and form and in
// the diagnostic report: binary units, named as such. KiB is 1024 bytes (2
// blocks), MiB 1024 KiB, GiB 1024 MiB, TiB 1024 GiB. A size reads in the
// largest of these units it fills at least once, TiB and GiB to one decimal,
// MiB and KiB whole, the last digit the nearest (a tie rounding up), and a
// size whose decimal reads 0 shows none: "20 TiB", "100 GiB", "1.8 TiB".
// No size at all (0 blocks) reads "0 MiB". The pages show sizes and read
// typed sizes by the same rule (web/html/js/units.js), and what they send is
// a count of blocks, so a size typed in one unit and shown in another names
// the same bytes.
//
// One size is not of that convention: a physical drive's marketing size,
// the size it is sold as and that is printed on it, by which an
// administrator finds the drive (kMarketingForm). It is decimal and named
// so: MB is 10^6 bytes, GB 10^9, TB 10^12. A drive of a well-known size
// reads as it is sold ("146 GB", "1 TB"); any other reads in whole MB below
// 1000 MB, else in GB with one decimal, cut rather than rounded ("1000.2
// GB"). Only the drive's own size reads so (its label and size in the tree,
// its name and its total blocks in the diagnostic report); what a drive
// gives an array (its usable space) and every other size keep the
// convention above.
//
// The English unit words are these; the catalogue's "STR_KB", "STR_MB",
// "STR_GB" and "STR_TB" rows are the same units in each language.
//
// Stateless; nothing fails. Texts that are not numbers count as 0. Values
// turned into block counts are truncated toward zero; negative values give 0
// blocks and values beyond the 64-bit range the largest count.

#include <cstdint>

#include "common/String.h"

// The units of the convention: TB is TiB, GB GiB, MB MiB and KB KiB; in the
// marketing form TB, GB and MB are the decimal units.
enum class CapacityUnit : int32_t {
  Blocks = 0,
  TB = 1,
  GB = 2,
  MB = 3,
  KB = 4,
  // Input of CapacityInUnit only: the unit the convention would choose.
  Automatic = 5,
};

// What the formatter fills: the number text, one blank and the unit word;
// the number shown as a double; its unit (TB to KB, MB for nothing).
struct CapacityText {
  Common::string text;
  double value = 0.0;
  CapacityUnit unit = CapacityUnit::MB;
};

// The form argument of FormatCapacity that selects a drive's marketing size;
// any other value selects the convention.
inline constexpr int32_t kMarketingForm = 1;

// The size text of a block count, by the convention above, or with mode
// kMarketingForm its marketing size.
Common::string FormatCapacity(uint64_t blocks, int32_t mode = 0);
Common::string FormatCapacity(const Common::string& blocks, int32_t mode = 0);
// FormatCapacity of UnitsToBlocks(value, unit, 0).
Common::string FormatCapacityFromUnits(double value, CapacityUnit unit);
Common::string FormatCapacityFromUnits(const Common::string& value, CapacityUnit unit);

// The block count expressed in unit: Blocks to KB convert directly (KB as
// whole KiB); Automatic answers the number the convention shows and sets
// unit to the unit it shows it in; other codes answer 0.
double CapacityInUnit(uint64_t blocks, CapacityUnit& unit);
double CapacityInUnit(const Common::string& blocks, CapacityUnit& unit);
// CapacityInUnit(UnitsToBlocks(value, unit, 0), wanted) into result.
void CapacityInUnitFromUnits(double value, CapacityUnit unit, CapacityUnit& wanted, double& result);
void CapacityInUnitFromUnits(const Common::string& value, CapacityUnit unit, CapacityUnit& wanted,
                             double& result);

// The value in unit as a block count; MiB round up by 2047 blocks in mode 2.
// Codes outside Blocks to KB give 0.
uint64_t UnitsToBlocks(double value, CapacityUnit unit, int32_t mode);
uint64_t UnitsToBlocks(const Common::string& value, CapacityUnit unit, int32_t mode);

// The convention's text, number and unit of a block count.
void FormatBinaryCapacity(uint64_t blocks, CapacityText& out);
// The marketing size: LookupMarketedDriveSize, else FormatDecimalCapacity.
void FormatMarketedCapacity(uint64_t blocks, CapacityText& out);
// When blocks is exactly the count of one of the well-known drive sizes,
// fills out with the size it is sold as and sets found; otherwise clears
// found and leaves out as it was.
void LookupMarketedDriveSize(uint64_t blocks, CapacityText& out, bool& found);
// Whole decimal MB (10^6 bytes) below 1000 MB, else decimal GB with one
// decimal, both cut toward zero.
void FormatDecimalCapacity(uint64_t blocks, CapacityText& out);

// Lenient decimal parsers (see Common::StringToUInt64, StringToDouble).
uint64_t ParseBlockCount(const Common::string& text);
double ParseCapacityValue(const Common::string& text);

double BlocksToTB(uint64_t blocks);
uint64_t TBToBlocks(double value);
double BlocksToGB(uint64_t blocks);
uint64_t GBToBlocks(double value);
double BlocksToMB(uint64_t blocks);
uint64_t MBToBlocks(double value);
uint64_t MBToBlocksRoundedUp(double value);
// Whole KiB.
uint64_t BlocksToKB(uint64_t blocks);
uint64_t KBToBlocks(double value);

namespace Common {
// Converted as unsigned: values of 2^63 and more stay positive.
double ToDouble(uint64_t value);
}  // namespace Common
