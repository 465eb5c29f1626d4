#include "web/FormText.h"

namespace ZAVOWEBCORE {

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDecodedEscape(int byte) {
  switch (byte) {
    case 0x5C:
    case 0x3A:
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x28:
    case 0x29:
    case 0x2B:
    case 0x2C:
    case 0x2F:
    case 0x40:
    case 0x3C:
    case 0x3D:
    case 0x3E:
      return true;
    default:
      return false;
  }
}

}  // namespace

// One pass over the text: the same result as replacing the escapes one kind
// after another, since none of them produces the start of another.
std::string DecodeFormText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
      continue;
    }
    if (c == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0 && IsDecodedEscape(high * 16 + low)) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

bool SplitQueryItem(std::string_view item, QueryItem& out) {
  const size_t equals = item.find('=');
  if (equals == std::string_view::npos) return false;
  const size_t next = item.find('=', equals + 1);
  out.raw.assign(item);
  out.name = DecodeFormText(item.substr(0, equals));
  out.value =
      DecodeFormText(item.substr(equals + 1, next == std::string_view::npos ? next : next - equals - 1));
  return true;
}

std::vector<QueryItem> SplitQuery(std::string_view query) {
  std::vector<QueryItem> items;
  if (query.empty()) return items;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    QueryItem item;
    if (SplitQueryItem(query.substr(start, end - start), item)) items.push_back(std::move(item));
    start = end + 1;
  }
  return items;
}

}  // namespace ZAVOWEBCORE
