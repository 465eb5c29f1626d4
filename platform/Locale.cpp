/*
 * Derives the user's language from the environment and turns epoch seconds into local time, as
 * text or as fields. The conversions use localtime_r with a struct of their own, so concurrent
 * calls share no result buffer.
 */
#include "platform/Locale.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace Platform {

std::string LocaleLanguage() {
  const char* value = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* set = std::getenv(variable);
    // An empty variable counts as unset, but the first non-empty one ends the search even if
    // unusable: LC_ALL=C with LANG=de_DE gives "en".
    if (set && *set) {
      value = set;
      break;
    }
  }
  if (!value) return "en";
  auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  // The order keeps the reads inside the string: value[1] is read only after a letter, value[2]
  // only after two. "de_DE.UTF-8" gives "de", while "POSIX" fails on its third character.
  if (!isLetter(value[0]) || !isLetter(value[1])) return "en";
  char after = value[2];
  if (after != '\0' && after != '_' && after != '.' && after != '@') return "en";
  std::string language{static_cast<char>(std::tolower(static_cast<unsigned char>(value[0]))),
                       static_cast<char>(std::tolower(static_cast<unsigned char>(value[1])))};
  return language;
}

std::string LocalTimeText(int64_t seconds, const char* format) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&t, &local)) return {};
  char buffer[128];
  // Callers' formats are checked at their call sites (the declaration's attribute).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  size_t length = std::strftime(buffer, sizeof buffer, format, &local);
#pragma GCC diagnostic pop
  // strftime returns 0 when the text and its terminator exceed 128 bytes, which yields an empty
  // string.
  return std::string(buffer, length);
}

std::string CTimeText(int64_t seconds) { return LocalTimeText(seconds, "%a %b %d %H:%M:%S %Y"); }

bool ToLocalTime(int64_t seconds, LocalTime& out) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&t, &local)) return false;
  // struct tm counts years from 1900 and months from 0, so 80 and 0 become 1980 and 1.
  out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  return true;
}

void DebugOutput(const char* text) {
  if (text && std::getenv("ZAVO_DEBUG_OUTPUT")) std::fputs(text, stderr);
}

}  // namespace Platform
