#include "web/ScriptEscape.h"

#include "common/TextUtil.h"

namespace ZAVOWEBCORE {

namespace {

bool IsShiftJis(std::string_view charset) {
  return charset == "x-sjis" || charset == "shift_jis" || charset == "Shift_JIS";
}

bool IsShiftJisLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool IsShiftJisTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

}  // namespace

std::string EscapeForScript(std::string_view text, std::string_view charset) {
  if (!IsShiftJis(charset)) return Common::EscapeForJavaScript(std::string(text));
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

std::string EscapeForHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace ZAVOWEBCORE
