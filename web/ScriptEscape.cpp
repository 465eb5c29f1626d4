#include "web/ScriptEscape.h"

#include "common/TextUtil.h"

namespace ZAVOWEBCORE {

namespace {

bool IsShiftJisLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool IsShiftJisTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// Bytes that need a look: everything below 0x20, '"', '\\', '<', and the
// lead of U+2028/U+2029; in Shift-JIS also every byte from 0x80.
struct PlainTable {
  bool plain[2][256];
  PlainTable() {
    for (int sjis = 0; sjis < 2; ++sjis) {
      for (int c = 0; c < 256; ++c) {
        plain[sjis][c] = c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != 0xE2 && !(sjis && c >= 0x80);
      }
    }
  }
};
const PlainTable kPlain;

void AppendHexEscape(std::string& out, unsigned value) {
  static const char kHex[] = "0123456789abcdef";
  const char escape[6] = {'\\',
                          'u',
                          kHex[(value >> 12) & 15],
                          kHex[(value >> 8) & 15],
                          kHex[(value >> 4) & 15],
                          kHex[value & 15]};
  out.append(escape, 6);
}

}  // namespace

bool IsShiftJisCharset(std::string_view charset) {
  return charset == "x-sjis" || charset == "shift_jis" || charset == "Shift_JIS";
}

void AppendScriptValue(std::string& out, std::string_view text, bool shiftJis) {
  const bool* plain = kPlain.plain[shiftJis ? 1 : 0];
  const char* data = text.data();
  const size_t size = text.size();
  size_t run = 0;  // start of the plain run not yet appended
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (plain[c]) continue;
    if (c == '<' && !(i + 1 < size && data[i + 1] == '/')) continue;
    if (c == 0xE2 && !shiftJis &&
        !(i + 2 < size && static_cast<unsigned char>(data[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(data[i + 2]) == 0xA8 ||
           static_cast<unsigned char>(data[i + 2]) == 0xA9))) {
      continue;
    }
    if (shiftJis && c >= 0x80) {
      if (IsShiftJisLead(c) && i + 1 < size && IsShiftJisTrail(static_cast<unsigned char>(data[i + 1]))) ++i;
      continue;
    }
    out.append(data + run, i - run);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
        out += "<\\/";
        ++i;
        break;
      case 0xE2:
        AppendHexEscape(out, static_cast<unsigned char>(data[i + 2]) == 0xA8 ? 0x2028u : 0x2029u);
        i += 2;
        break;
      default:
        AppendHexEscape(out, c);
    }
    run = i + 1;
  }
  out.append(data + run, size - run);
}

std::string EscapeForScript(std::string_view text, std::string_view charset) {
  if (!IsShiftJisCharset(charset)) return Common::EscapeForJavaScript(std::string(text));
  std::string out;
  size_t run = 0;  // start of the single-byte run not yet written
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsShiftJisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
        IsShiftJisTrail(static_cast<unsigned char>(text[i + 1]))) {
      out += Common::EscapeForJavaScript(std::string(text.substr(run, i - run)));
      out.append(text.substr(i, 2));
      run = i + 2;
      ++i;
    }
  }
  out += Common::EscapeForJavaScript(std::string(text.substr(run)));
  return out;
}

}  // namespace ZAVOWEBCORE
