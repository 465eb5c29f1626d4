/*
 * Gives values their text form: the base class answers an empty text, and a time, held as seconds,
 * becomes colon-joined local date and clock fields.
 */
#include "common/Convertible.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/Locale.h"

namespace Common {

string Convertible::ToString() const { return string(); }

time::time() : m_seconds(Platform::GetClock().WallSeconds()) {}

time::time(int64_t seconds) : m_seconds(seconds) {}

string time::ToString() const {
  Platform::LocalTime local{};
  if (!Platform::ToLocalTime(m_seconds, local)) {
    return string();
  }
  char text[64];
  int length = std::snprintf(text, sizeof text, "%04d:%02d:%02d:%02d:%02d:%02d", local.year, local.month,
                             local.day, local.hour, local.minute, local.second);
  // A negative length is a formatting error, and 64 or more means a cut text.
  if (length < 0 || static_cast<size_t>(length) >= sizeof text) {
    return string();
  }
  return string(text, static_cast<size_t>(length));
}

}  // namespace Common
