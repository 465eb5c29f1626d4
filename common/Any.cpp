/*
 * Gives Any its text for held numbers, through the fixed-width conversions, and for shared
 * pointers, through one helper that serves every pointee type.
 */
#include "common/Any.h"

#include <cstdint>
#include <cstdio>

#include "common/Convert.h"

namespace Common {

string AnyTraits<unsigned char>::ToString(unsigned char value) {
  // The qualifier matters: a bare ToString would find this member and call itself endlessly.
  return Common::ToString(static_cast<uint8_t>(value));
}

string AnyTraits<unsigned short>::ToString(unsigned short value) {
  return Common::ToString(static_cast<uint16_t>(value));
}

string AnyTraits<unsigned int>::ToString(unsigned int value) {
  return Common::ToString(static_cast<uint32_t>(value));
}

string AnyTraits<unsigned long long>::ToString(unsigned long long value) {
  return Common::ToString(static_cast<uint64_t>(value));
}

string AnyTraits<double>::ToString(double value) { return Common::ToString(value); }

string AnySharedPointerText(const void* object, int32_t count) {
  char text[32];
  // Address 0x7f0012345678 with count 2 gives "12345678:2"; at most 17 characters, so the buffer
  // always suffices.
  std::snprintf(text, sizeof text, "%x:%x",
                static_cast<unsigned int>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFFFFu),
                static_cast<unsigned int>(count));
  return string(text);
}

}  // namespace Common
