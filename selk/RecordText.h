#pragma once

// Texts of the fixed fields of the library's records.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/Convert.h"
#include "common/String.h"

namespace Selk {

// Text of a fixed field up to its first NUL.
inline Common::string FieldText(const char* field, size_t size) {
  return Common::string(field, strnlen(field, size));
}

// Upper-case hexadecimal digits of the bytes, without separators.
inline Common::string HexText(const uint8_t* bytes, size_t count) {
  return Common::BytesToHex(bytes, count, Common::string());
}

}  // namespace Selk
