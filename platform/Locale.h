#pragma once
// The user's language and local time texts.

#include <cstdint>
#include <string>

namespace Platform {

// Two-letter lower-case ISO 639 language of the first of LC_ALL,
// LC_MESSAGES, LANG that is set (non-empty): its first two characters when
// they are letters followed by the end, '_', '.' or '@'. "C", "POSIX", an
// unset locale and anything else give "en".
std::string LocaleLanguage();

// The local time of `seconds` (since the epoch) as the C runtime's ctime
// writes it, without the line feed: "Wed Jan 02 02:03:55 1980". The day is
// zero-padded. Empty when the time cannot be converted.
std::string CTimeText(int64_t seconds);

// The local time of `seconds` formatted with strftime; empty on failure.
std::string LocalTimeText(int64_t seconds, const char* format) __attribute__((format(strftime, 2, 0)));

// Broken-down local time of `seconds`; false when it cannot be converted.
struct LocalTime {
  int year, month /* 1-12 */, day, hour, minute, second;
};
bool ToLocalTime(int64_t seconds, LocalTime& out);

// Text for a developer's debugger. Linux has no debugger channel, so the
// text goes to standard error when ZAVO_DEBUG_OUTPUT is set, else nowhere.
void DebugOutput(const char* text);

}  // namespace Platform
