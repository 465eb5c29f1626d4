#pragma once

// The text area of a controller's serial output buffer (a ring the
// controller writes its log into), put back into reading order.

#include <cstdint>

#include "common/String.h"

// The text of a serial output buffer in reading order: the text area is
// the bytes from 1024 to the header's length; the newest text ends at the
// split offset. Unwrapped: the area's start up to the split. Wrapped: the
// bytes after the first line feed at or past the split up to the end (none
// when no line feed follows), then the area's start up to the split. False
// when the header's length or split offset do not fit the buffer of size
// bytes (nothing is read outside it). Header words in host order.
bool UnrollSerialOutput(const uint8_t* buffer, uint32_t size, Common::string& text);
