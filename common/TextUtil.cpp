#include "common/TextUtil.h"

#include <cstdio>

#include "common/Convert.h"

namespace Common {

namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

void AppendUnicodeEscape(std::string& out, unsigned code) {
  char buffer[8];
  std::snprintf(buffer, sizeof(buffer), "\\u%04X", code);
  out += buffer;
}

template <typename Predicate>
void SkipWhile(const string& text, size_t& index, bool forward, size_t maximum, Predicate skip) {
  for (size_t steps = 0; steps < maximum; ++steps) {
    if (forward ? index >= text.Length() : index == 0) return;
    if (!skip(text.CharAt(index))) return;
    forward ? ++index : --index;
  }
}

}  // namespace

void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return;
  for (size_t p = text.find(pattern); p != std::string::npos;
       p = text.find(pattern, p + replacement.size())) {
    text.replace(p, pattern.size(), replacement);
  }
}

void ReplaceAll(string& text, const string& pattern, const string& replacement) {
  if (pattern.IsEmpty()) return;
  for (size_t p = text.Find(pattern); p != string::npos; p = text.Find(pattern, p + replacement.Length())) {
    text.Replace(p, pattern.Length(), replacement);
  }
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

std::string EscapeForJavaScript(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      AppendUnicodeEscape(out, c);
    } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      // "</script>" inside a literal would end the script element.
      out += "<\\/";
      ++i;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // Line and paragraph separators end a string literal in older engines.
      AppendUnicodeEscape(out, static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028u : 0x2029u);
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string EscapeForCsv(const std::string& text) {
  std::string out(text);
  ReplaceAll(out, "\"", "\"\"");
  ReplaceAll(out, "\n", "\\n");
  ReplaceAll(out, "\r", "\\r");
  ReplaceAll(out, "\t", "\\t");
  return out;
}

std::string NewlinesToHtml(const std::string& text) {
  std::string out(text);
  ReplaceAll(out, "\n", "<BR/>");
  return out;
}

std::string HtmlToNewlines(const std::string& text) {
  std::string out(text);
  ReplaceAll(out, "<BR>", "\n");
  ReplaceAll(out, "<BR/>", "\n");
  ReplaceAll(out, "&nbsp;", " ");
  return out;
}

string IncrementNumberText(const string& text) {
  int32_t value;
  StringToInt32(value, text);
  return ToString(static_cast<uint32_t>(value) + 1u);
}

string PercentText(const string& text, int32_t decimals) {
  float value;
  StringToFloat(value, text);
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.*f", static_cast<int>(decimals), static_cast<double>(value));
  return string(buffer) + "%";
}

list<string> SplitText(const string& text, const string& delimiter) {
  list<string> pieces;
  if (delimiter.IsEmpty()) {
    pieces.PushBack(text);
    return pieces;
  }
  size_t start = 0;
  for (size_t p = text.Find(delimiter); p != string::npos; p = text.Find(delimiter, start)) {
    pieces.PushBack(text.Substring(start, p - start));
    start = p + delimiter.Length();
  }
  pieces.PushBack(text.Substring(start, text.Length() - start));
  return pieces;
}

void SkipBlanks(const string& text, size_t& index, bool forward) {
  SkipWhile(text, index, forward, static_cast<size_t>(-1), IsSpaceOrTab);
}

void NarrowToNonBlank(const string& text, size_t& start, size_t& end) {
  SkipBlanks(text, start, true);
  SkipBlanks(text, end, false);
}

void SkipRepeatedChar(const string& text, size_t& index, char c, bool forward, size_t maximum) {
  SkipWhile(text, index, forward, maximum, [c](char at) { return at == c; });
}

string& string::ReplaceAll(const string& pattern, const string& replacement) {
  Common::ReplaceAll(*this, pattern, replacement);
  return *this;
}

}  // namespace Common
