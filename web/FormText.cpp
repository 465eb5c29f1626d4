/*
 * Cuts query text at separators and turns a fixed set of percent escapes back into characters. The
 * decoder and the checker share one list of escapes, so a text the checker accepts is one in which
 * the decoder leaves no escape standing. Nothing is kept between calls.
 */
#include "web/FormText.h"

namespace ZAVOWEBCORE {

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  // An empty separator would be found at the same place for ever, so it is answered before the
  // loop.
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
  // 0x25, the percent sign, is not listed, so decoding cannot yield the start of another escape.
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

bool HoldsOnlyDecodedEscapes(std::string_view text) {
  for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    // A percent sign with fewer than two characters after it, as in "100%", fails the whole text.
    if (at + 2 >= text.size()) return false;
    const int high = HexDigit(text[at + 1]);
    const int low = HexDigit(text[at + 2]);
    if (high < 0 || low < 0 || !IsDecodedEscape(high * 16 + low)) return false;
  }
  return true;
}

}  // namespace ZAVOWEBCORE
