#include "common/TextUtil.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/Convert.h"

namespace Common {

namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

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

namespace {

// Lead bytes of a double-byte character.
bool IsLead(ScriptCharset charset, unsigned char byte) {
  if (charset == ScriptCharset::kShiftJis)
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  return charset == ScriptCharset::kGbk && byte >= 0x81 && byte <= 0xFE;
}

// Whether the trail byte completes the lead into one character. Shift-JIS
// rows whose cell 0x5C is unassigned (browsers then decode the pair as
// U+FFFD followed by a real backslash) do not count: there the backslash is
// a character of its own.
bool IsTrail(ScriptCharset charset, unsigned char lead, unsigned char byte) {
  if (byte == 0x7F) return false;
  if (charset == ScriptCharset::kShiftJis) {
    if (byte == 0x5C) {
      switch (lead) {
        case 0x82:
        case 0x85:
        case 0x86:
        case 0x88:
        case 0xEB:
        case 0xEC:
        case 0xEF:
        case 0xFC:
          return false;
        default:
          return true;
      }
    }
    return byte >= 0x40 && byte <= 0xFC;
  }
  return byte >= 0x40 && byte <= 0xFE;
}

// Bytes that pass without a look: printable ASCII but '"', '\\' and '<';
// from 0x80 those that are no lead (and, single-byte, no 0xE2).
struct PlainBytes {
  bool plain[3][256];
  PlainBytes() {
    const ScriptCharset charsets[3] = {ScriptCharset::kSingleByte, ScriptCharset::kShiftJis,
                                       ScriptCharset::kGbk};
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 256; ++c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        plain[k][c] = c >= 0x20 && c != '"' && c != '\\' && c != '<' && !IsLead(charsets[k], byte) &&
                      !(k == 0 && c == 0xE2);
      }
    }
  }
};
const PlainBytes kPlainBytes;

// Whether the eight bytes are all printable ASCII other than '"', '\\' and
// '<' (plain in every charset), tested together.
bool AllPlainAscii(const char* bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const uint64_t below = (word - kOnes * 0x20) & ~word & kHigh;
  return ((word & kHigh) | below | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\')) |
          hasZero(word ^ (kOnes * '<'))) == 0;
}

bool IsPlainAsciiByte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<'; }

// The length of the text's leading run of bytes that AllPlainAscii passes:
// sixteen bytes at a time where the processor has the instructions, then
// eight, then one by one.
size_t PlainAsciiRun(const char* bytes, size_t size) {
  size_t at = 0;
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i less = _mm_set1_epi8('<');
    // Bits of the bytes that need a look: below 0x20 or from 0x80 (both
    // below 0x20 as signed bytes), quote, backslash and '<'.
    const auto special = [&](const char* block) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
      const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, quote)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, less)));
      return static_cast<unsigned>(_mm_movemask_epi8(found));
    };
    for (; at + 16 <= size; at += 16) {
      const unsigned bits = special(bytes + at);
      if (bits != 0) return at + static_cast<size_t>(__builtin_ctz(bits));
    }
    if (at == size) return at;
    // The last block overlaps the one before; its bytes before `at` are plain.
    const unsigned bits = special(bytes + size - 16);
    return bits == 0 ? size : size - 16 + static_cast<size_t>(__builtin_ctz(bits));
  }
#endif
  // Two words that may overlap cover a text of eight to sixteen bytes.
  if (size >= 8 && size <= 16 && AllPlainAscii(bytes) && AllPlainAscii(bytes + size - 8)) return size;
  while (at + 8 <= size && AllPlainAscii(bytes + at)) at += 8;
  while (at < size && IsPlainAsciiByte(static_cast<unsigned char>(bytes[at]))) ++at;
  return at;
}

void AppendEscape(std::string& out, unsigned code, ScriptEscapeStyle style) {
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kLower[] = "0123456789abcdef";
  const char* hex = style == ScriptEscapeStyle::kText ? kUpper : kLower;
  const char escape[6] = {
      '\\', 'u', hex[(code >> 12) & 15], hex[(code >> 8) & 15], hex[(code >> 4) & 15], hex[code & 15]};
  out.append(escape, 6);
}

}  // namespace

size_t PlainScriptLength(std::string_view text) { return PlainAsciiRun(text.data(), text.size()); }

void AppendJavaScriptEscaped(std::string& out, std::string_view text, ScriptCharset charset,
                             ScriptEscapeStyle style) {
  const char* data = text.data();
  const size_t size = text.size();
  // Most texts are plain throughout: appended at once.
  size_t i = PlainAsciiRun(data, size);
  if (i == size) {
    out.append(data, size);
    return;
  }
  const bool* plain = kPlainBytes.plain[static_cast<int>(charset)];
  size_t run = 0;  // start of the plain run not yet appended
  for (; i < size; ++i) {
    i += PlainAsciiRun(data + i, size - i);
    if (i == size) break;
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (plain[c]) continue;
    if (c == '<' && !(i + 1 < size && data[i + 1] == '/')) continue;
    if (charset != ScriptCharset::kSingleByte && c >= 0x80) {
      // A lead byte: with its trail it is one character, alone it is replaced.
      if (i + 1 < size && IsTrail(charset, c, static_cast<unsigned char>(data[i + 1]))) {
        ++i;
        continue;
      }
      out.append(data + run, i - run);
      AppendEscape(out, 0xFFFD, style);
      run = i + 1;
      continue;
    }
    if (c == 0xE2 && !(i + 2 < size && static_cast<unsigned char>(data[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(data[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(data[i + 2]) == 0xA9))) {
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
        if (style == ScriptEscapeStyle::kValue) out += "\\r";
        break;
      case '<':
        // "</script>" inside a literal would end the script element.
        out += "<\\/";
        ++i;
        break;
      case 0xE2:
        // Line and paragraph separators end a string literal in older engines.
        AppendEscape(out, static_cast<unsigned char>(data[i + 2]) == 0xA8 ? 0x2028u : 0x2029u, style);
        i += 2;
        break;
      default:
        if (c == '\t' && style == ScriptEscapeStyle::kValue) {
          out += "\\t";
        } else {
          AppendEscape(out, c, style);
        }
    }
    run = i + 1;
  }
  out.append(data + run, size - run);
}

std::string EscapeForJavaScript(const std::string& text, ScriptCharset charset) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  AppendJavaScriptEscaped(out, text, charset, ScriptEscapeStyle::kText);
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
