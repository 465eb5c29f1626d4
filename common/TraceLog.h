#pragma once
// The engine's diagnostic log: time-stamped lines written to every
// registered output stream, in order of registration. With no stream
// registered nothing is written. Not locked: streams are registered and
// cleared before tracing starts, and written without a lock.

#include <cstddef>
#include <cstdint>

#include "common/SharedPtr.h"
#include "common/Stream.h"
#include "common/String.h"

namespace Common {

// Adds a stream; one registered twice receives every line twice.
void RegisterTraceStream(const shared_ptr<OutputStream>& stream);
// Drops every stream (the last holder of a stream deletes it).
void ClearTraceStreams();
// While suppressed, traced lines are lost.
void SuppressTrace();
void ResumeTrace();

// Writes "[" + local time as ctime writes it, without the line feed + "] " +
// message + "\r\n" to every stream.
void TraceLine(const char* message);
// The string's text up to its first zero byte.
void TraceLine(const string& message);
// printf-style; the message is cut at 2047 characters. Data must reach the
// message as an argument, never as the format.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A hexadecimal dump of the bytes as trace lines: a header, a rule, then rows
// of sixteen bytes with their offset and their printable characters.
void TraceHexDump(const void* bytes, size_t length);

// Decimal parse into one byte: leading white space, one optional sign, digits
// up to the first non-digit, kept modulo 256; "-" negates modulo 256. No
// digit gives 0.
void StringToInt8(uint8_t& value, const string& text);

}  // namespace Common
