#pragma once
// Readable texts beside the raw values of the diagnostic report: a member's
// value with its unit, the English text and label of an interpreted (meta)
// value, the display name of the device an association names, and the time
// text of the report's header.
//
// Stateless; nothing fails: a value without a rule gives the empty text.
// GetMetaValueText and GetAssociatedDeviceName read the device tree through
// the device finder and attribute access only; callers hold the engine lock
// as the report does around each device.

#include <cstdint>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeValue.h"
#include "core/Device.h"
#include "platform/Locale.h"

namespace KORVCOMMON {

// The readable text of a member's value (as GetValueDescription shows it)
// chosen by member name, and for "wTimerRemaining" and "bPortName" by the
// member's decimal byte offset too: counts in decimal, sizes, times and
// percentages with their unit, world-wide names as 16 hexadecimal digits.
// Empty when no rule applies.
Common::string GetMemberValueText(const Common::string& memberName, const Common::string& valueText,
                                  const Common::string& offsetText);

// The decimal text of the hexadecimal number at the start of the text
// (leading blanks, an optional "0x" or "0X"; reading stops at the first
// non-digit, so of an array only the first element counts): "0x0200" gives
// "512". A text without a leading hexadecimal number gives "0".
Common::string HexTextToDecimal(const Common::string& text);

// The text of a meta value (a Core::Attribute of attribute name and value):
// its English description, "<n> RPM" for rotational speed, the name of the
// associated device, the formatted value, or else words made from the value
// key. The device is the one whose diagnostic data is being written.
Common::string GetMetaValueText(const Core::AttributeValue& metaValue,
                                const Common::shared_ptr<Core::Device>& device);

// The words of the meta value's attribute name: "ATTR_NAME_FAN_MODULE_STATUS"
// gives "Fan Module Status".
Common::string GetMetaValueLabel(const Core::AttributeValue& metaValue);

// The report display name of the device that the association map identifies,
// searched within the top-level device of `device` (the device itself
// included). Empty when nothing matches, the match is the tree's root, or the
// device is empty.
Common::string GetAssociatedDeviceName(const Core::AttributeMap& association,
                                       const Common::shared_ptr<Core::Device>& device);

// The value key without the length of the name plus one character, when the
// name begins "ATTR_NAME_", the value "ATTR_VALUE_" and the value is longer:
// ("ATTR_NAME_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS_OK") gives
// "_OK". Otherwise the value unchanged.
Common::string StripValuePrefix(const Common::string& name, const Common::string& value);

// The name without a leading "ATTR_NAME_".
Common::string StripNamePrefix(const Common::string& name);

// The current local date and time (from Platform::GetClock) as the report's
// header prints it: "Tuesday March 06, 2012 3:05:09PM"; empty when the
// clock's time has no local form.
Common::string GetReportTimeText();
// The same text for a given local time.
Common::string FormatReportTime(const Platform::LocalTime& time);

}  // namespace KORVCOMMON
