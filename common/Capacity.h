#pragma once
// Size texts and unit conversions. Every size in the engine is a count of
// 512-byte blocks; only display texts convert it. Two display forms:
//  - 1024-based (mode other than 1): KB = 2 blocks, MB = 2048, GB = 2^21,
//    TB = 2^31; used for logical sizes.
//  - marketing (mode 1): the size a physical drive is sold under, from a table
//    of exact block counts, else decimal megabytes or gigabytes.
// Mode 2 is the 1024-based form that also rounds megabyte values up when they
// are turned into blocks (UnitsToBlocks).
//
// Stateless; nothing fails. Texts that are not numbers count as 0. Values
// turned into block counts are truncated toward zero; negative values give 0
// blocks and values beyond the 64-bit range the largest count.

#include <cstdint>

#include "common/String.h"

enum class CapacityUnit : int32_t {
  Blocks = 0,
  TB = 1,
  GB = 2,
  MB = 3,
  KB = 4,
  // Input of CapacityInUnit only: the unit the 1024-based form would choose.
  Automatic = 5,
};

// What every formatter fills: the number text, one blank and the unit word;
// the number shown as a double; its unit (TB to KB).
struct CapacityText {
  Common::string text;
  double value = 0.0;
  CapacityUnit unit = CapacityUnit::MB;
};

// The marketing form when mode is 1, else the 1024-based form.
Common::string FormatCapacity(uint64_t blocks, int32_t mode);
Common::string FormatCapacity(const Common::string& blocks, int32_t mode);
// FormatCapacity of UnitsToBlocks(value, unit, mode).
Common::string FormatCapacityFromUnits(double value, CapacityUnit unit, int32_t mode);
Common::string FormatCapacityFromUnits(const Common::string& value, CapacityUnit unit, int32_t mode);

// The block count expressed in unit. Mode 1 ignores the unit passed in and
// answers the marketing form's number, setting unit to its unit; Automatic
// does the same with the 1024-based form. Blocks to KB convert directly (KB
// as whole kilobytes); other codes answer 0.
double CapacityInUnit(uint64_t blocks, CapacityUnit& unit, int32_t mode);
double CapacityInUnit(const Common::string& blocks, CapacityUnit& unit, int32_t mode);
// CapacityInUnit(UnitsToBlocks(value, unit, mode), wanted, mode) into result.
void CapacityInUnitFromUnits(double value, CapacityUnit unit, CapacityUnit& wanted, double& result,
                             int32_t mode);
void CapacityInUnitFromUnits(const Common::string& value, CapacityUnit unit, CapacityUnit& wanted,
                             double& result, int32_t mode);

// The value in unit as a block count; megabytes round up by 2047 blocks in
// mode 2. Codes outside Blocks to KB give 0.
uint64_t UnitsToBlocks(double value, CapacityUnit unit, int32_t mode);
uint64_t UnitsToBlocks(const Common::string& value, CapacityUnit unit, int32_t mode);

// 1024-based form: above 1 TB tenths of "TB", above 1 GB tenths of "GB",
// above 1 MB whole "MB", 3 blocks to 1 MB whole "KB", below that "0 MB"; the
// last digit is the nearest, a tie rounding up. Each boundary value itself
// shows in the smaller unit.
void FormatBinaryCapacity(uint64_t blocks, CapacityText& out);
// LookupMarketedDriveSize, else FormatDecimalCapacity.
void FormatMarketedCapacity(uint64_t blocks, CapacityText& out);
// When blocks is exactly one of the known drive sizes, fills out and sets
// found; otherwise clears found and leaves out untouched.
void LookupMarketedDriveSize(uint64_t blocks, CapacityText& out, bool& found);
// Whole decimal megabytes (10^6 bytes) below 1000 MB, gigabytes with one
// decimal below 1000 GB, else terabytes with one decimal; truncated.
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
// Whole kilobytes.
uint64_t BlocksToKB(uint64_t blocks);
uint64_t KBToBlocks(double value);

namespace Common {
// Converted as unsigned: values of 2^63 and more stay positive.
double ToDouble(uint64_t value);
}  // namespace Common
