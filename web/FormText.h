#pragma once
// The request's query text: splitting at separators and the decoding of the
// form escapes the interface sends (web/RequestItems.h reads the query's
// items with them). Stateless; nothing here fails.

#include <string>
#include <string_view>
#include <vector>

namespace ZAVOWEBCORE {

// The pieces between occurrences of the separator, in order, empty pieces
// included; a text without the separator is one piece (also when empty). An
// empty separator gives the whole text.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);

// Decodes exactly these escapes, upper case only: %5C %3A %20 %21 %22 %23 %28
// %29 %2B %2C %2F %40 %3C %3D %3E, and "+" as a space. Every other "%"
// sequence (lower case, unknown, cut short) stays as it is. A decoded
// character is never decoded again: "%2B" gives "+", "%255C" gives "%5C".
std::string DecodeFormText(std::string_view text);
// Whether every "%" of the text begins one of the escapes DecodeFormText
// decodes.
bool HoldsOnlyDecodedEscapes(std::string_view text);

}  // namespace ZAVOWEBCORE
