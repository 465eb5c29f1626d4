#include "tests/strings/support/CatalogueText.h"

#include <cctype>
#include <cstring>

#include "strings/LanguageRegistry.h"

namespace {

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHtmlElement(std::string_view name) {
  static const std::set<std::string> elements = {"a",     "b",  "br", "div", "em",   "font",   "hr",  "i",
                                                 "img",   "li", "ol", "p",   "span", "strong", "sub", "sup",
                                                 "table", "td", "th", "tr",  "u",    "ul"};
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return elements.count(lower) != 0;
}

}  // namespace

std::vector<std::string> Placeholders(std::string_view text, std::string* malformed) {
  std::vector<std::string> found;
  for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
    if (open + 1 >= text.size() || !IsDigit(text[open + 1])) continue;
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
      if (end > name && IsHtmlElement(text.substr(name, end - name))) {
        found.emplace_back(text.substr(i, close + 1 - i));
        i = close;
      }
    } else if (text[i] == '&') {
      std::size_t end = i + 1;
      if (end < text.size() && text[end] == '#') ++end;
      while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
      if (end > i + 1 && end < text.size() && text[end] == ';') {
        found.emplace_back(text.substr(i, end + 1 - i));
        i = end;
      }
    }
  }
  return found;
}

bool IsTranslatable(const StringEntry& english) {
  return english.text[0] != '\0' && std::strncmp(english.version, "DNT_", 4) != 0 &&
         std::strcmp(english.key, "STR_MSG_DISABLED_INCOMPATIBLE_CACHE_MODULE") != 0;
}

std::set<std::string> TranslatableKeys(int table) {
  std::set<std::string> keys;
  for (const StringEntry& row : LanguageTable(LanguageRegistry[0], table)) {
    if (IsTranslatable(row)) keys.insert(row.key);
  }
  return keys;
}
