/*
 * Resolves a reply's charset name to the double-byte scheme that the common escaper needs, and
 * wraps that escaper in two styles. EscapeForScript resolves the name on each call, while
 * AppendScriptValue takes a scheme already resolved, so a caller with many values can look it up
 * once.
 */
#include "web/ScriptEscape.h"

#include <cctype>

namespace ZAVOWEBCORE {

namespace {

// The labels that browsers map to their Shift_JIS and GBK decoders (GB18030
// shares the GBK decoder), in lower case.
constexpr std::string_view kShiftJisLabels[] = {"csshiftjis", "ms932", "ms_kanji",    "shift-jis",
                                                "shift_jis",  "sjis",  "windows-31j", "x-sjis"};
constexpr std::string_view kGbkLabels[] = {"chinese",   "csgb2312", "csiso58gb231280", "gb18030",
                                           "gb2312",    "gb_2312",  "gb_2312-80",      "gbk",
                                           "iso-ir-58", "x-gbk"};

std::string Label(std::string_view name) {
  const char* blanks = " \t\n\r\f";
  const size_t first = name.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::string();
  // For " GBK " first is 1 and the last non-blank is 3, so 3 - 1 + 1 = 3 characters stay.
  name = name.substr(first, name.find_last_not_of(blanks) - first + 1);
  std::string label(name);
  // std::tolower is undefined for negative values, which a plain char above 0x7F can be; hence the
  // cast to unsigned char.
  for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return label;
}

}  // namespace

Common::ScriptCharset ScriptCharsetOf(std::string_view charsetName) {
  const std::string label = Label(charsetName);
  for (std::string_view known : kShiftJisLabels) {
    if (label == known) return Common::ScriptCharset::kShiftJis;
  }
  for (std::string_view known : kGbkLabels) {
    if (label == known) return Common::ScriptCharset::kGbk;
  }
  return Common::ScriptCharset::kSingleByte;
}

std::string EscapeForScript(std::string_view text, std::string_view charsetName) {
  std::string out;
  // Leaves an eighth for added backslashes, 900 bytes for 800 of text; the string still grows
  // beyond that when needed.
  out.reserve(text.size() + text.size() / 8);
  Common::AppendJavaScriptEscaped(out, text, ScriptCharsetOf(charsetName), Common::ScriptEscapeStyle::kText);
  return out;
}

void AppendScriptValue(std::string& out, std::string_view text, Common::ScriptCharset charset) {
  Common::AppendJavaScriptEscaped(out, text, charset, Common::ScriptEscapeStyle::kValue);
}

}  // namespace ZAVOWEBCORE
