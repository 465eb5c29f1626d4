#pragma once
// The request's query text: splitting at separators and the decoding of the
// form escapes the interface sends. Stateless; nothing here fails.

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

// One query item split at "=": the undecoded item, its decoded name and its
// decoded value (up to the item's second "=").
struct QueryItem {
  std::string raw;
  std::string name;
  std::string value;
};

// The items of the query split at "&" that have a "=", in order; items
// without one (empty items included) are dropped.
std::vector<QueryItem> SplitQuery(std::string_view query);
// The same for one item; false when it has no "=".
bool SplitQueryItem(std::string_view item, QueryItem& out);

}  // namespace ZAVOWEBCORE
