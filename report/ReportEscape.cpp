#include "report/ReportEscape.h"

#include <cstdio>
#include <cstring>
#include <string>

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
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2, minimum = 0x80, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3, minimum = 0x800, value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4, minimum = 0x10000, value = lead & 0x07u;
  } else {
    return 0;
  }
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
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return count;
}

// True when no byte of the text is a control byte or one of special: most
// texts need no escape and are then shared as they are.
bool NeedsNoEscape(const Common::string& text, const char* special, bool highBytesToo) {
  const char* bytes = text.CStr();
  for (size_t i = 0; i < text.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || (highBytesToo && c >= 0x80) || (c != 0 && std::strchr(special, c) != nullptr)) {
      return false;
    }
  }
  return true;
}

Common::string FromStd(const std::string& text) { return Common::string(text.data(), text.size()); }

}  // namespace

Common::string EscapeForXml(const Common::string& text) {
  if (NeedsNoEscape(text, "&<>\"'", false)) {
    return text;
  }
  std::string out;
  for (size_t i = 0; i < text.Length(); ++i) {
    const char c = text.CharAt(i);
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
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "&#xFFFD;";
        } else {
          out += c;
        }
    }
  }
  return FromStd(out);
}

Common::string EscapeForHtml(const Common::string& text) {
  if (NeedsNoEscape(text, "&<>\"'", false)) {
    return text;
  }
  std::string out;
  for (size_t i = 0; i < text.Length(); ++i) {
    const char c = text.CharAt(i);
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
  return FromStd(out);
}

Common::string EscapeForHtmlScriptArgument(const Common::string& text) {
  if (NeedsNoEscape(text, "&<>\"'\\", false)) {
    return text;
  }
  std::string script;
  for (size_t i = 0; i < text.Length(); ++i) {
    const char c = text.CharAt(i);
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
