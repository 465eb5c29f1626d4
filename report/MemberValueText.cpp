/*
 * Turns raw member and attribute values into the text a report shows beside them. For structure
 * members, GetMemberValueText finds a rule by name and sometimes offset, reads the value as
 * hexadecimal and adds the unit; empty text means there is nothing to add. For attribute pairs,
 * GetMetaValueText tries one source of wording after another, and associations are resolved to
 * device names by a search of the device tree. The prefix helpers cut attribute keys down to the
 * part worth showing, and the last two functions format the report's time.
 */
#include "report/MemberValueText.h"

#include <cstdio>
#include <cstring>

#include "common/Capacity.h"
#include "common/Convert.h"
#include "common/StringMapper.h"
#include "core/DeviceFinder.h"
#include "core/DisplayNames.h"
#include "discovery/DeviceTree.h"
#include "platform/Clock.h"
#include "report/ReportDeviceNames.h"
#include "report/ReportVocabulary.h"

namespace KORVCOMMON {

namespace {

enum class MemberRule : int32_t {
  kBytesPerBlock,
  kMarketedCapacity,
  kCapacity,
  kKilobytes,
  kMegabytes,
  kTenthsOfSecond,
  kMinutes,
  kMicroseconds,
  kPercent,
  kDecimal,
  kWorldWideName,
};

// The offset is compared as text, so it must be spelled as callers pass it: "98" does not match
// "0x62".
struct MemberRuleRow {
  const char* name;
  const char* offset;  // null: any offset
  MemberRule rule;
};

// Names that need their offset tell apart members of different structures:
// "wTimerRemaining" of SURFACE_STATUS (tenths of a second, offset 98) and of
// MNP_STATUS (minutes, offset 2); "bPortName" of SUBSYSTEM_PARAMETERS.
const MemberRuleRow kMemberRules[] = {
    {"wBlockSize", nullptr, MemberRule::kBytesPerBlock},
    {"dwTotalBlocks", nullptr, MemberRule::kMarketedCapacity},
    {"dwRISSize", nullptr, MemberRule::kCapacity},
    {"dwExpansionMemorySize", nullptr, MemberRule::kKilobytes},
    {"wDaughterboardSizeInMB", nullptr, MemberRule::kMegabytes},
    {"dwMaximumSafeFullStripeSizeMB", nullptr, MemberRule::kMegabytes},
    {"wSurfaceDelay", nullptr, MemberRule::kTenthsOfSecond},
    {"wTimerRemaining", "98", MemberRule::kTenthsOfSecond},
    {"dwDuration", nullptr, MemberRule::kTenthsOfSecond},
    {"dwElapsed", nullptr, MemberRule::kTenthsOfSecond},
    {"wTimerRemaining", "2", MemberRule::kMinutes},
    {"wMNPDelay", nullptr, MemberRule::kMinutes},
    {"dwMaxCoalesceDelay", nullptr, MemberRule::kMicroseconds},
    {"bPercentWriteCache", nullptr, MemberRule::kPercent},
    {"bPercentReadCache", nullptr, MemberRule::kPercent},
    {"bDefaultPercentReadCache", nullptr, MemberRule::kPercent},
    {"bDefaultPercentWriteCache", nullptr, MemberRule::kPercent},
    {"bInitializationPercentageComplete", nullptr, MemberRule::kPercent},
    {"bSASAddress", nullptr, MemberRule::kWorldWideName},
    {"bWWID", nullptr, MemberRule::kWorldWideName},
    {"bWWIDNumber", nullptr, MemberRule::kWorldWideName},
    {"bPortName", "36", MemberRule::kWorldWideName},
};

// Counts and indexes shown in decimal; in strcmp order for the binary search.
const char* const kDecimalMembers[] = {
    "bBackedOutWriteDrives",
    "bBayCount",
    "bBoxIndex",
    "bBussesForICL",
    "bCacheBatteryCount",
    "bConfiguredLogicalDrives",
    "bControllerSlotNumber",
    "bDrivesPerBus",
    "bEnclosureCount",
    "bEntrySize",
    "bExpanderCount",
    "bExternalPortCount",
    "bFibreChipCount",
    "bInternalPortCount",
    "bMaxCoalesceCommands",
    "bMaxErrorLogEntries",
    "bMemorySizeShiftFactor",
    "bMinimumRequestsForImplicitPathChange",
    "bPCISlot",
    "bPhysicalBay",
    "bPhysicalBox",
    "bSCSIBus",
    "bSCSIChipCount",
    "bSCSIID",
    "bSCSIInitiatorID",
    "bSCSILUN",
    "bSCSITargetID",
    "bSEPCount",
    "bSnapshotRISCounter",
    "dwErrorsLogged",
    "dwFixedStructureLength",
    "dwHotPlugCount",
    "dwIRQDeglitchCount",
    "dwInitiatorCount",
    "dwInterruptCount",
    "dwMaximumBlocks",
    "dwTotalStructureLength",
    "wAlarmCount",
    "wBadTargetCount",
    "wBatteryCount",
    "wBusFaults",
    "wDriveRebuildCount",
    "wEntryCount",
    "wExtendedLogicalUnitCount",
    "wFailedBatteries",
    "wMaxDriverRequests",
    "wMaximumLogicalDevicesSupported",
    "wMaximumPhysicalDevicesSupported",
    "wMaximumPhysicalDrivesPerLogicalUnit",
    "wPHYCount",
    "wParityReadErrors",
    "wParityWriteErrors",
    "wSeekCount",
    "wSpinRetries",
};

// Binary search over the half-open range from low to high, so an entry out of order may not be
// found. In strcmp order capitals come before small letters, which is why "dwIRQDeglitchCount"
// precedes "dwInitiatorCount".
bool IsDecimalMember(const Common::string& name) {
  size_t low = 0;
  size_t high = sizeof kDecimalMembers / sizeof kDecimalMembers[0];
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int order = std::strcmp(kDecimalMembers[middle], name.CStr());
    if (order == 0) return true;
    // A negative result means the middle entry sorts before the name, so the search goes on above
    // it.
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

// The length test comes first so that memcmp cannot read past the end of a shorter text.
bool StartsWith(const Common::string& text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return text.Length() >= length && std::memcmp(text.CStr(), prefix, length) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Returns -1 for any other character, which ReadHex uses to find the end of the number.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a hexadecimal number as "%llx" does; false when no digit is read.
bool ReadHex(const Common::string& text, uint64_t& value) {
  const char* at = text.CStr();
  const char* end = at + text.Length();
  while (at < end && IsBlank(*at)) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
  }
  // "0x" counts as a prefix only when a digit follows; "0x" alone reads 0.
  if (end - at >= 3 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && HexDigit(at[2]) >= 0) at += 2;
  value = 0;
  bool any = false;
  for (; at < end && HexDigit(*at) >= 0; ++at) {
    // Stops at the first character that is no hex digit, so of a list such as "0x1F 0x20" only the
    // first element counts: 1, then 1 * 16 + 15 = 31. With more than 16 significant digits only
    // the low 64 bits remain.
    value = value * 16 + static_cast<uint64_t>(HexDigit(*at));
    any = true;
  }
  // Unsigned arithmetic wraps, so "-1" reads as 18446744073709551615.
  if (negative) value = 0 - value;
  return any;
}

Common::string Decimal(uint64_t value) { return Common::ToString(value); }

// Expects eight bytes written like "0x50 0x01 ...", five characters apart. The digit pairs stand
// at positions 2, 7 and so on up to 37, so the text needs at least 39 characters, and a shorter
// one gives empty text. The example starts the result with "5001". The characters between the
// pairs are not checked.
Common::string WorldWideName(const Common::string& value) {
  if (value.Length() < 39) return Common::string();
  Common::string digits;
  for (size_t position = 2; position <= 37; position += 5) digits += value.Substring(position, 2);
  return digits;
}

// Null when the box holds something other than an attribute pair, so callers must test the result.
const Core::Attribute* MetaPair(const Core::AttributeValue& metaValue) {
  return Common::AnyCast<Core::Attribute>(metaValue.Box());
}

const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// 0 for Sunday; proleptic Gregorian calendar.
int Weekday(int year, int month, int day) {
  // One offset per month. The month indexes this table directly, so it must lie between 1 and 12.
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the previous year, so that a leap day affects only the dates
  // after it.
  if (month < 3) year -= 1;
  // For 1 March 2024: 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday.
  const int weekday = (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
  // The remainder of a negative sum is negative in C++, and the result is used as an array index.
  return weekday < 0 ? weekday + 7 : weekday;
}

}  // namespace

// Text without a hex digit gives "0", because ReadHex sets the value to zero before it reads. "1F"
// gives "31".
Common::string HexTextToDecimal(const Common::string& text) {
  uint64_t value = 0;
  ReadHex(text, value);
  return Decimal(value);
}

Common::string GetMemberValueText(const Common::string& memberName, const Common::string& valueText,
                                  const Common::string& offsetText) {
  const MemberRuleRow* row = nullptr;
  // The first matching row wins. A "wTimerRemaining" at an offset other than 98 or 2 matches no
  // row, and as it is not a decimal member either, it gets empty text.
  for (const MemberRuleRow& candidate : kMemberRules) {
    if (memberName == candidate.name && (candidate.offset == nullptr || offsetText == candidate.offset)) {
      row = &candidate;
      break;
    }
  }
  // Tried only when no rule row matched, so a rule with a unit takes precedence over plain
  // decimal.
  const bool decimal = row == nullptr && (StartsWith(memberName, "dwOffsetTo") ||
                                          StartsWith(memberName, "wOffsetTo") || IsDecimalMember(memberName));
  if (row == nullptr && !decimal) return Common::string();
  // Must come before the number is read: this value is a list of bytes, and ReadHex would take
  // only the first.
  if (row != nullptr && row->rule == MemberRule::kWorldWideName) return WorldWideName(valueText);

  // The vocabulary shows a long all-zero array in words; its first element
  // is 0. Any other text without a leading number has nothing to show.
  uint64_t value = 0;
  // The words are tested first because their initial "A" is itself a hex digit: ReadHex would read
  // 10 where the value is 0.
  if (!StartsWith(valueText, "All Zeroes") && !ReadHex(valueText, value)) return Common::string();
  const Common::string number = Decimal(value);
  // Has to return before the switch, since row is null for these members.
  if (decimal) return number;

  switch (row->rule) {
    case MemberRule::kBytesPerBlock:
      return number + " Bytes Per Block";
    case MemberRule::kMarketedCapacity:
      // A drive's total blocks (of PHYSICAL_DRIVE_STATUS, the one structure
      // that has them) read as the size it is sold as.
      return FormatCapacity(value, kMarketingForm);
    case MemberRule::kCapacity:
      return FormatCapacity(value);
    case MemberRule::kKilobytes:
      return FormatCapacityFromUnits(number, CapacityUnit::KB);
    case MemberRule::kMegabytes:
      return FormatCapacityFromUnits(number, CapacityUnit::MB);
    case MemberRule::kTenthsOfSecond:
      // Whole seconds only, as the division drops the remainder: 0x0F is 15 tenths and gives "1
      // second(s)".
      return Decimal(value / 10) + " second(s)";
    case MemberRule::kMinutes:
      return number + " minute(s)";
    case MemberRule::kMicroseconds:
      return number + " microseconds";
    case MemberRule::kPercent:
      return number + "%";
    default:
      return Common::string();
  }
}

Common::string GetMetaValueText(const Core::AttributeValue& metaValue,
                                const Common::shared_ptr<Core::Device>& device) {
  const Core::Attribute* pair = MetaPair(metaValue);
  if (pair == nullptr) return Common::string();
  const Common::string& name = pair->first;
  const Common::string value = pair->second.ToString();

  Common::string text = GetValueDescription(name, value, Common::string());
  // A description equal to the raw value is taken to mean that none exists, and the later steps
  // are tried. The same test is used again after FormatAttributeValue.
  if (text != value) return text;
  if (name == "ATTR_NAME_ROTATIONAL_SPEED") return value + " RPM";
  if (name == "ATTR_NAME_ASSOCIATION") {
    const Common::string deviceName = GetAssociatedDeviceName(pair->second.AsMap(), device);
    // When no device is found, the raw text of the association is shown instead of nothing.
    return deviceName.IsEmpty() ? value : deviceName;
  }
  // Without a device the type is empty, and the value is still formatted.
  const Common::string type =
      device.Get() != nullptr ? device->GetValueString("ATTR_NAME_TYPE") : Common::string();
  text = FormatAttributeValue(name, value, type, Common::shared_ptr<KORVCOMMON::StringMapper>());
  // The last resort makes words from the value's own key, with the prefix removed.
  if (text == value) text = WordsFromKey(StripValuePrefix(name, value), " ");
  return text;
}

Common::string GetMetaValueLabel(const Core::AttributeValue& metaValue) {
  const Core::Attribute* pair = MetaPair(metaValue);
  if (pair == nullptr) return Common::string();
  return WordsFromKey(StripNamePrefix(pair->first), " ");
}

Common::string GetAssociatedDeviceName(const Core::AttributeMap& association,
                                       const Common::shared_ptr<Core::Device>& device) {
  // A finder without criteria matches its start device: an empty association
  // names nothing.
  if (device.Get() == nullptr || association.Begin() == association.End()) return Common::string();
  // Searches from the top-level device down, not from the given device, so that the association
  // can name a device elsewhere in the same tree.
  Core::DeviceFinder finder(FindTopLevelDevice(device));
  for (Core::AttributeMap::const_iterator it = association.Begin(); it != association.End(); ++it) {
    finder.AddAttribute(*it);
  }
  const Common::shared_ptr<Core::Device> found = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  // The root of the tree is no device worth naming, so it counts as not found. The null test must
  // come first, as the type is read from the result.
  if (found.Get() == nullptr || found->GetValueString("ATTR_NAME_TYPE") == "ATTR_VALUE_TYPE_MOD_ROOT") {
    return Common::string();
  }
  return GetReportDeviceName(found);
}

// Returns the value unchanged unless both texts have their prefixes and at least one character
// would be left after the cut. Whether the name's own part recurs in the value is not checked.
Common::string StripValuePrefix(const Common::string& name, const Common::string& value) {
  if (name.Length() + 1 >= value.Length() || !StartsWith(name, "ATTR_NAME_") ||
      !StartsWith(value, "ATTR_VALUE_")) {
    return value;
  }
  // The added 1 makes up for "ATTR_VALUE_" being one character longer than "ATTR_NAME_". For
  // ATTR_NAME_STATUS, 16 characters long, ATTR_VALUE_STATUS_INFORMATIONAL is cut at 17, which
  // leaves "_INFORMATIONAL" with its underscore.
  return value.Substring(name.Length() + 1, static_cast<size_t>(-1));
}

Common::string StripNamePrefix(const Common::string& name) {
  // 10 is the length of "ATTR_NAME_", and the largest size_t as the count asks for all the rest.
  return StartsWith(name, "ATTR_NAME_") ? name.Substring(10, static_cast<size_t>(-1)) : name;
}

Common::string FormatReportTime(const Platform::LocalTime& time) {
  // A month out of range becomes January, because it indexes both the offsets in Weekday and the
  // month names.
  const int month = time.month >= 1 && time.month <= 12 ? time.month : 1;
  const char* weekday = kWeekdays[Weekday(time.year, month, time.day)];
  char buffer[120];
  // Converts to the 12-hour clock: 0 becomes 12 AM, 12 stays 12 PM, and 13 becomes 1 PM.
  const unsigned hour = time.hour == 0 ? 12u
                                       : (time.hour > 12 ? static_cast<unsigned>(time.hour - 12)
                                                         : static_cast<unsigned>(time.hour));
  // Gives, for example, "Friday March 01, 2024 1:05:09PM": the hour has no leading zero and no
  // space precedes AM or PM.
  std::snprintf(buffer, sizeof buffer, "%s %s %02d, %04d %u:%02u:%02u%s", weekday, kMonths[month - 1],
                time.day, time.year, hour, static_cast<unsigned>(time.minute),
                static_cast<unsigned>(time.second), time.hour < 12 ? "AM" : "PM");
  return Common::string(buffer);
}

// Empty text when the clock's time cannot be converted to local time.
Common::string GetReportTimeText() {
  Platform::LocalTime local{};
  if (!Platform::ToLocalTime(Platform::GetClock().WallSeconds(), local)) return Common::string();
  return FormatReportTime(local);
}

}  // namespace KORVCOMMON
