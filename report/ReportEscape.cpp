/*
 * Rewrites a text so that it can stand inside XML, HTML, a script string within HTML, or JSON.
 * Each public function first scans the bytes and returns the text as it is when nothing needs
 * escaping; otherwise it builds the result in a std::string and converts it back. XML and JSON
 * share one UTF-8 check, while the script form runs its own pass and then the HTML one. Escape a
 * text once only: a second pass would turn "&amp;" into "&amp;amp;".
 */
#include "report/ReportEscape.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/TextUtil.h"

namespace KORVCOMMON {

namespace {

void AppendUnicodeEscape(std::string& out, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04X", value & 0xFFFFu);
  out += text;
}

// Length of the well-formed UTF-8 sequence at index (1 to 4), or 0.
size_t Utf8SequenceLength(const Common::string& text, size_t index) {
  const size_t length = text.Length();
  const unsigned char lead = static_cast<unsigned char>(text.CharAt(index));
  size_t count = 0;
  unsigned minimum = 0;
  unsigned value = 0;
  // Leads C0 and C1 are left out because they could only encode values below 0x80, and F5 upward
  // because they would exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2, minimum = 0x80, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3, minimum = 0x800, value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4, minimum = 0x10000, value = lead & 0x07u;
  } else {
    return 0;
  }
  // Checked before the trail bytes are read, so a sequence cut off at the end of the text yields 0
  // instead of reading past it.
  if (index + count > length) {
    return 0;
  }
  for (size_t i = 1; i < count; ++i) {
    const unsigned char trail = static_cast<unsigned char>(text.CharAt(index + i));
    if ((trail & 0xC0u) != 0x80u) {
      return 0;
    }
    value = (value << 6) | (trail & 0x3Fu);
  }
  // Rejects overlong forms, values past the Unicode range and surrogates. E0 80 80 decodes to 0,
  // below the minimum 0x800, so it is not accepted as three bytes.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return count;
}

// True when no byte of the text is a control byte or one of special: most
// texts need no escape and are then shared as they are.
bool NeedsNoEscape(const Common::string& text, const char* special, bool highBytesToo) {
  // Every special byte lies in 0x20 to 0x7F: one bit each. Reports run every
  // value through here, so no call per byte.
  uint64_t low = 0;
  uint64_t high = 0;
  for (const char* s = special; *s != 0; ++s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    // Each mask covers 64 codes: "&" is 0x26 and sets bit 6 of low, the backslash 0x5C sets bit
    // 60.
    if (c >= 0x20 && c < 0x60) low |= uint64_t(1) << (c - 0x20);
    if (c >= 0x60 && c < 0x80) high |= uint64_t(1) << (c - 0x60);
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.CStr());
  for (size_t i = 0; i < text.Length(); ++i) {
    const unsigned char c = bytes[i];
    if (c < 0x20) return false;
    if (c < 0x60) {
      if ((low >> (c - 0x20)) & 1) return false;
    } else if (c < 0x80) {
      if ((high >> (c - 0x60)) & 1) return false;
    } else if (highBytesToo) {
      return false;
    }
  }
  return true;
}

// A byte that is not part of a UTF-8 sequence, read as its Latin-1
// character.
void AppendXmlReference(std::string& out, unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "&#x%02X;", c);
  out += text;
}

// U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters.
bool IsUtf8NonCharacterFFFx(const Common::string& text, size_t index, size_t sequence) {
  // The sequence length is tested first, which guarantees that the two following bytes exist. EF
  // BF BE and EF BF BF are the two matches.
  return sequence == 3 && static_cast<unsigned char>(text.CharAt(index)) == 0xEF &&
         static_cast<unsigned char>(text.CharAt(index + 1)) == 0xBF &&
         static_cast<unsigned char>(text.CharAt(index + 2)) >= 0xBE;
}

Common::string FromStd(const std::string& text) { return Common::string(text.data(), text.size()); }

}  // namespace

Common::string EscapeForXml(const Common::string& text) {
  if (NeedsNoEscape(text, "&<>\"'", true)) {
    return text;
  }
  std::string out;
  size_t i = 0;
  while (i < text.Length()) {
    const unsigned char c = static_cast<unsigned char>(text.CharAt(i));
    if (c >= 0x80) {
      const size_t sequence = Utf8SequenceLength(text, i);
      // Only the one bad byte is consumed, so the next byte is tried as a new start. E2 followed
      // by "A" gives "&#xE2;A" and the "A" is not lost.
      if (sequence == 0) {
        AppendXmlReference(out, c);
        ++i;
      } else if (IsUtf8NonCharacterFFFx(text, i, sequence)) {
        out += "&#xFFFD;";
        i += sequence;
      } else {
        out.append(text.CStr() + i, sequence);
        i += sequence;
      }
      continue;
    }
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
        out += "&apos;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        // Tab, line feed and carriage return have their own cases above, so this catches the
        // remaining control bytes.
        if (c < 0x20) {
          out += "&#xFFFD;";
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return FromStd(out);
}

Common::string EscapeForHtml(const Common::string& text) {
  // High bytes need no slow path here, because this form does not check UTF-8.
  if (NeedsNoEscape(text, "&<>\"'", false)) {
    return text;
  }
  return FromStd(Common::EscapeForHtml(std::string_view(text.CStr(), text.Length())));
}

// The browser decodes the attribute's entities first and then parses the script, so the escapes go
// on in the reverse order: script first, HTML second. The other order would let a decoded quote
// end the string literal.
Common::string EscapeForHtmlScriptArgument(const Common::string& text) {
  if (NeedsNoEscape(text, "&<>\"'\\", false)) {
    return text;
  }
  std::string script;
  for (size_t i = 0; i < text.Length(); ++i) {
    const char c = text.CharAt(i);
    // The backslash is escaped along with the quotes; otherwise one in the text would combine with
    // the character after it.
    if (c == '\\' || c == '\'' || c == '"') {
      script += '\\';
      script += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      AppendUnicodeEscape(script, static_cast<unsigned char>(c));
    } else {
      script += c;
    }
  }
  return EscapeForHtml(FromStd(script));
}

Common::string EscapeForJson(const Common::string& text) {
  if (NeedsNoEscape(text, "\"\\", true)) {
    return text;
  }
  std::string out;
  size_t i = 0;
  while (i < text.Length()) {
    const unsigned char c = static_cast<unsigned char>(text.CharAt(i));
    if (c >= 0x80) {
      const size_t sequence = Utf8SequenceLength(text, i);
      if (sequence == 0) {
        AppendUnicodeEscape(out, c);
        ++i;
      } else {
        out.append(text.CStr() + i, sequence);
        i += sequence;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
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
      default:
        if (c < 0x20) {
          AppendUnicodeEscape(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return FromStd(out);
}

}  // namespace KORVCOMMON
