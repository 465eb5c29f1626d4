/*
 * Writes diagnostic lines to a shared list of output streams. Trace formats into a fixed stack
 * buffer and passes the result to TraceLine, which adds the time and writes to each registered
 * stream; TraceHexDump builds its rows on top of both. One atomic flag silences them all. A small
 * decimal parser stands apart from the log.
 */
#include "common/TraceLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/List.h"
#include "platform/Clock.h"
#include "platform/Locale.h"

namespace Common {

namespace {

constexpr size_t kMessageBuffer = 2048;

// Made on first use so that tracing works from other static initialisers.
list<shared_ptr<OutputStream>>& Streams() {
  static list<shared_ptr<OutputStream>> streams;
  return streams;
}

std::atomic<bool> suppressed{false};

bool IsPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// Nothing would be written: the message need not be formatted.
bool Unheard() { return suppressed || Streams().IsEmpty(); }

}  // namespace

void RegisterTraceStream(const shared_ptr<OutputStream>& stream) { Streams().PushBack(stream); }

void ClearTraceStreams() { Streams().Clear(); }

void SuppressTrace() { suppressed = true; }

void ResumeTrace() { suppressed = false; }

void TraceLine(const char* message) {
  if (suppressed) return;
  list<shared_ptr<OutputStream>>& streams = Streams();
  if (streams.IsEmpty()) return;
  // Taken once before the loop, so that all streams show the same stamp for one message.
  std::string time = Platform::CTimeText(Platform::GetClock().WallSeconds());
  for (auto it = streams.Begin(); it != streams.End(); ++it) {
    OutputStream& stream = **it;
    stream << "[" << time.c_str() << "] " << message << "\r\n";
  }
}

void TraceLine(const string& message) { TraceLine(message.CStr()); }

void Trace(const char* format, ...) {
  if (Unheard()) return;
  char message[kMessageBuffer] = {};
  va_list arguments;
  va_start(arguments, format);
  // Cut at the buffer, never past it.
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  TraceLine(message);
}

void TraceHexDump(const void* bytes, size_t length) {
  if (Unheard()) return;
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  Trace("      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF\n");
  Trace("      ----------------------------------------------------------------\n");
  std::string row;
  std::string characters;
  for (size_t i = 0; i < length; ++i) {
    char column[24];
    if (i % 16 == 0) {
      std::snprintf(column, sizeof column, " %03zX  ", i);
      row += column;
    }
    std::snprintf(column, sizeof column, "%02X ", data[i]);
    row += column;
    characters += IsPrintable(data[i]) ? static_cast<char>(data[i]) : '.';
    // length - 1 cannot wrap here, because the loop body does not run for a length of 0.
    if (i % 16 == 15 || i == length - 1) {
      // Pads a short last row so that its characters line up with the rows above.
      row.append(48, ' ');
      // The offset takes 6 columns and sixteen bytes take 16 * 3 = 48, so the characters start at
      // column 54.
      row.resize(54);
      // The row goes to TraceLine as plain text, since a '%' among the dumped characters would be
      // read as a conversion by Trace.
      TraceLine((row + characters).c_str());
      Trace("\n");
      row.clear();
      characters.clear();
    }
  }
}

void StringToInt8(uint8_t& value, const string& text) {
  const char* p = text.CStr();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  uint8_t result = 0;
  // The cast reduces at each digit: "300" goes 3, 30, then 300 - 256 = 44.
  for (; *p >= '0' && *p <= '9'; ++p) result = static_cast<uint8_t>(result * 10 + (*p - '0'));
  // "-1" parses to 1 and is stored as 255.
  value = negative ? static_cast<uint8_t>(-result) : result;
}

}  // namespace Common
