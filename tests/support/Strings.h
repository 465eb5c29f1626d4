#pragma once
// The engine's strings in test messages and comparisons, zero bytes included.

#include <ostream>
#include <string>

#include "common/String.h"

namespace Common {

// GoogleTest finds the printers through the string's namespace.
inline void PrintTo(const string& s, std::ostream* os) {
  *os << '"' << std::string(s.CStr(), s.Length()) << '"';
}
inline void PrintTo(const istring& s, std::ostream* os) {
  *os << "i\"" << std::string(s.CStr(), s.Length()) << '"';
}

}  // namespace Common

namespace ZavoTest {

// Every byte of the string up to its length.
inline std::string Bytes(const Common::string& s) { return std::string(s.CStr(), s.Length()); }

}  // namespace ZavoTest
