/*
 * Takes catalogue texts apart into the pieces that tests compare, looks rows up in the language
 * tables, and converts bytes between charsets with iconv. The scanners walk a text by index and
 * return copies of what they find. A failed conversion comes back as an ordinary string beginning
 * "iconv:", and RoundTrip and FromUtf8 test for that prefix before they use a result. Entry 0 of
 * the registry serves as English, and a failed lookup gives "<missing>" instead of an error.
 */
#include "tests/strings/support/CatalogueText.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "strings/LanguageRegistry.h"

namespace {

// The cast keeps bytes from 0x80 up within the range std::isalpha accepts; a negative char would
// be undefined behaviour.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHtmlElement(std::string_view name) {
  static const std::set<std::string> elements = {"a",     "b",  "br", "div", "em",   "font",   "hr",  "i",
                                                 "img",   "li", "ol", "p",   "span", "strong", "sub", "sup",
                                                 "table", "td", "th", "tr",  "u",    "ul"};
  // The element names are held in lower case, so "BR" and "br" both match.
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return elements.count(lower) != 0;
}

}  // namespace

std::vector<std::string> Placeholders(std::string_view text, std::string* malformed) {
  std::vector<std::string> found;
  for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
    if (open + 1 >= text.size() || !IsDigit(text[open + 1])) continue;
    // Exactly one digit is stepped over, then letters. "<1name>" is a placeholder, while "<1>"
    // stops with end still at open + 2 and "<12a>" stops at the second digit, so both are
    // malformed.
    std::size_t end = open + 2;
    while (end < text.size() && IsLetter(text[end])) ++end;
    if (end == open + 2 || end >= text.size() || text[end] != '>') {
      *malformed = std::string(text.substr(open, 12));
      return found;
    }
    found.emplace_back(text.substr(open, end + 1 - open));
  }
  return found;
}

std::vector<std::string> Markup(std::string_view text) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i);
      if (close == std::string_view::npos) break;
      std::size_t name = i + 1;
      if (name < close && text[name] == '/') ++name;
      std::size_t end = name;
      while (end < close && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
      // When the name is no element, i stays on the "<" and the scan goes on with the next
      // character, so a reference inside such a slot is still found.
      if (end > name && IsHtmlElement(text.substr(name, end - name))) {
        found.emplace_back(text.substr(i, close + 1 - i));
        // Continues after the ">", so an ampersand inside a tag's attributes is not listed a
        // second time.
        i = close;
      }
    } else if (text[i] == '&') {
      std::size_t end = i + 1;
      if (end < text.size() && text[end] == '#') ++end;
      while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
      // "&deg;" and "&#176;" pass. "&Remote" fails because no semicolon follows its letters, and
      // "&;" because nothing stands between the two signs.
      if (end > i + 1 && end < text.size() && text[end] == ';') {
        found.emplace_back(text.substr(i, end + 1 - i));
        i = end;
      }
    }
  }
  return found;
}

bool IsTranslatable(const StringEntry& english, std::string_view) {
  return english.text[0] != '\0' && std::strncmp(english.version, "DNT_", 4) != 0;
}

std::set<std::string> TranslatableKeys(int table, std::string_view code) {
  std::set<std::string> keys;
  for (const StringEntry& row : LanguageTable(LanguageRegistry[0], table)) {
    if (IsTranslatable(row, code)) keys.insert(row.key);
  }
  return keys;
}

std::string ShiftJisSingleBytes(std::string_view text, std::string* fault) {
  std::string singles;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80 || (lead >= 0xA0 && lead <= 0xDF)) {
      singles += static_cast<char>(lead);  // ASCII, or a half-width katakana the caller refuses
      continue;
    }
    // JIS X 0208 rows 1-8 and 16-84; 0x85-0x87 and 0xEB up are vendor and user rows.
    const bool jisLead =
        (lead >= 0x81 && lead <= 0x84) || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA);
    // A text that ends on a lead byte gets the trail 0, which lies below 0x40 and so takes the
    // fault branch.
    const unsigned char trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (!jisLead || trail < 0x40 || trail > 0xFC || trail == 0x7F) {
      *fault = "byte pair " + std::to_string(lead) + " " + std::to_string(trail) + " at " +
               std::to_string(i) + " is no JIS X 0208 character";
      return singles;
    }
    // Steps over the trail byte. The bytes 0x83 0x5C 0x41 therefore give only "A", and 0x5C is
    // never looked at on its own.
    ++i;
  }
  return singles;
}

std::string Convert(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string("iconv: no conversion from ") + from;
  // Room for four output bytes per input byte, plus 16: a text of 3 bytes gets 28. The copy is
  // needed because iconv takes a pointer to non-const input.
  std::string input(text), out(text.size() * 4 + 16, '\0');
  char* source = input.data();
  char* target = out.data();
  std::size_t left = input.size(), room = out.size();
  const std::size_t done = iconv(cd, &source, &left, &target, &room);
  iconv_close(cd);
  // iconv moves source forward as it converts, so its distance from the start is the offset where
  // it stopped.
  if (done == static_cast<std::size_t>(-1)) {
    return "iconv: " + std::string(std::strerror(errno)) + " at byte " +
           std::to_string(source - input.data());
  }
  // iconv counted room down to the unused bytes; cutting them off leaves just the converted text.
  out.resize(out.size() - room);
  return out;
}

std::string RoundTrip(std::string_view text, const char* charset) {
  const std::string unicode = Convert(text, "UTF-8", charset);
  return unicode.starts_with("iconv:") ? unicode : Convert(unicode, charset, "UTF-8");
}

std::string FromUtf8(std::string_view utf8, const char* charset) {
  std::string bytes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      bytes += utf8[i++];
      continue;
    }
    // Every byte of a multi-byte UTF-8 character is 0x80 or higher, so a run that ends at an ASCII
    // byte or at the end of the text never cuts a character in two.
    std::size_t end = i;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) >= 0x80) ++end;
    // One failed run replaces the whole result with a "<not ...>" text, which makes a comparison
    // show the characters that the charset lacks.
    const std::string run = Convert(utf8.substr(i, end - i), charset, "UTF-8");
    if (run.starts_with("iconv:"))
      return "<not " + std::string(charset) + ": " + std::string(utf8.substr(i, end - i)) + ">";
    bytes += run;
    i = end;
  }
  return bytes;
}

std::string TranslatedText(std::string_view code, int table, const char* key) {
  const LanguageTables* language = FindLanguageTables(code);
  // An unknown language and an absent key both end as a null row, so the caller cannot tell them
  // apart.
  const StringEntry* row =
      language != nullptr ? FindStringEntry(LanguageTable(*language, table), key) : nullptr;
  return row != nullptr ? row->text : "<missing>";
}

const LanguageTables& English() { return LanguageRegistry[0]; }

std::string EnglishText(int table, const char* key) {
  const StringEntry* row = FindStringEntry(LanguageTable(English(), table), key);
  return row != nullptr ? row->text : "<missing>";
}

std::string Latin1(std::string_view utf8) { return FromUtf8(utf8, "ISO-8859-1"); }
