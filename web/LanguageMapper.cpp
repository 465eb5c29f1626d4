/*
 * Builds the key-to-text maps that pages draw on and loads each at its first use: English rows
 * first, the language's own rows over them, the translator's file last. Lookups by key go through
 * a hashed index into the normal map, while walks in key order use the maps themselves.
 * GetLanguageMapper keeps one mapper per registered code. Rows of the translator's file pass
 * through MergeLine, which drops a bad row without ending the merge.
 */
#include "web/LanguageMapper.h"

#include <cstdio>
#include <cstdlib>

#include "strings/LanguageRegistry.h"

namespace ZAVOWEBCORE {

namespace {

void InsertTables(StringMap& map, const LanguageTables& language, const int (&tables)[3], bool replace) {
  for (int number : tables) {
    for (const StringEntry& row : LanguageTable(language, number)) {
      // With replace the last row for a key wins; without it the first one stays.
      if (replace) {
        map[row.key] = row.text;
      } else {
        map.emplace(row.key, row.text);
      }
    }
  }
}

std::string_view Trim(std::string_view text) {
  const char* blanks = " \n\r\t";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool IsKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// The tags the catalogue's own texts use for layout, exactly as they spell them.
constexpr std::string_view kCatalogueTags[] = {"<BR>", "<BR/>", "<br>", "<br/>", "<p>",  "</p>",
                                               "<UL>", "</UL>", "<ul>", "</ul>", "<LI>", "</LI>",
                                               "<li>", "</li>", "<OL>", "</OL>", "<b>",  "</b>"};

bool IsCatalogueTag(std::string_view text, size_t at) {
  for (std::string_view tag : kCatalogueTags) {
    if (text.compare(at, tag.size(), tag) == 0) return true;
  }
  return false;
}

// Markup would reach pages unescaped through the unformatted tags; angle
// brackets may only open the catalogue's placeholders ("<" digit name ">")
// and its own tags.
bool HasForeignMarkup(std::string_view text) {
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (IsCatalogueTag(text, at)) continue;
    // A less-than sign followed by a space counts as foreign too, so a row that uses one in
    // running text is dropped.
    if (at + 1 >= text.size() || text[at + 1] < '0' || text[at + 1] > '9') return true;
    size_t end = at + 2;
    while (end < text.size() &&
           ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
            (text[end] >= '0' && text[end] <= '9') || text[end] == '_')) {
      ++end;
    }
    if (end >= text.size() || text[end] != '>') return true;
  }
  return false;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so what was just written is not matched again:
  // four quotes in a row become two, not one.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string DecodeValue(std::string_view value) {
  // Only a value wholly in quotes is decoded; any other keeps its backslash sequences as typed.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string text(value.substr(1, value.size() - 2));
  ReplaceAll(text, "\"\"", "\"");
  ReplaceAll(text, "\\n", "\n");
  ReplaceAll(text, "\\r", "\r");
  ReplaceAll(text, "\\t", "\t");
  return text;
}

void MergeLine(std::string_view line, StringMap& target, const StringMap& reference, size_t versionWidth) {
  const size_t comma = line.find(',');
  if (comma == std::string_view::npos || comma == 0 || comma + 1 >= line.size()) return;
  // The first comma alone separates key from value; later ones belong to the text.
  const std::string_view key = Trim(line.substr(0, comma));
  if (!IsKey(key)) return;
  const std::string_view value = Trim(line.substr(comma + 1));
  if (value.empty()) return;
  const std::string text = DecodeValue(value);
  if (HasForeignMarkup(text)) return;
  const StringMap::const_iterator known = reference.find(std::string(key));
  if (known == reference.end()) return;
  std::string updated;
  // With a width of 4, a known text "0007Old" and a new one "New" give "0007New". A known text
  // shorter than the width adds nothing in front.
  if (versionWidth > 0 && known->second.size() >= versionWidth)
    updated = known->second.substr(0, versionWidth);
  updated += text;
  target[std::string(key)] = std::move(updated);
}

}  // namespace

LanguageMapper::LanguageMapper(std::string_view code) : m_code(code) {}

StringMap& LanguageMapper::Loaded(bool help) {
  StringMap& map = help ? m_help : m_normal;
  if (!map.empty()) return map;
  const int(&tables)[3] = help ? kHelpMapTables : kOrdinaryMapTables;
  InsertTables(map, LanguageRegistry[0], tables, false);
  if (m_code == "en") return map;
  if (const LanguageTables* language = FindLanguageTables(m_code)) InsertTables(map, *language, tables, true);
  // Comes after the tables because a row counts only if its key is already in the map. English
  // returned above, so no updates file is read for it here.
  MergeUpdatesFile(m_code, map, map, 0);
  return map;
}

Common::string LanguageMapper::MapString(const Common::string& key) {
  // The index holds views of the map's own strings, not copies. They stay valid because a std::map
  // does not move its nodes and this one is not changed once loaded.
  if (m_normalIndex.empty()) {
    const StringMap& map = Loaded(false);
    m_normalIndex.reserve(map.size());
    for (const auto& [name, text] : map) m_normalIndex.emplace(name, text);
  }
  const auto found = m_normalIndex.find(std::string_view(key.CStr(), key.Length()));
  if (found == m_normalIndex.end()) return key;
  return Common::string(found->second.data(), found->second.size());
}

// A begin and an end belong together only with the same value of help.
StringMap::const_iterator LanguageMapper::StringsBegin(bool help) { return Loaded(help).cbegin(); }
StringMap::const_iterator LanguageMapper::StringsEnd(bool help) { return Loaded(help).cend(); }

std::string RegisteredLanguageCode(std::string_view code) {
  const LanguageTables* language = FindLanguageTables(code);
  return language != nullptr ? std::string(language->code) : std::string("en");
}

Common::shared_ptr<LanguageMapper> GetLanguageMapper(std::string_view code) {
  static std::map<std::string, Common::shared_ptr<LanguageMapper>>* cache =
      new std::map<std::string, Common::shared_ptr<LanguageMapper>>();
  const std::string registered = RegisteredLanguageCode(code);
  // Looks up by the registered code, so unknown codes share the English mapper. The brackets
  // insert a null pointer for a new code, and the reference lets the next line fill it in place.
  Common::shared_ptr<LanguageMapper>& mapper = (*cache)[registered];
  if (mapper.Get() == nullptr) mapper = Common::shared_ptr<LanguageMapper>(new LanguageMapper(registered));
  return mapper;
}

std::string TranslatorDirectory() {
  const char* directory = std::getenv("ZAVO_TRANSLATIONS_DIR");
  return directory != nullptr ? std::string(directory) : std::string();
}

void MergeUpdatesFile(std::string_view code, StringMap& target, const StringMap& reference,
                      size_t versionWidth) {
  const LanguageTables* language = FindLanguageTables(code);
  const std::string directory = TranslatorDirectory();
  if (language == nullptr || directory.empty()) return;
  const std::string path = directory + "/ZAVO_Updates_" + language->code + ".csv";
  FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return;
  std::string line;
  bool overlong = false;  // lines over 8191 characters are skipped whole
  // End of file closes a line just as a newline does, so a last row without one is still merged. A
  // carriage return before the newline is taken off by Trim in MergeLine.
  for (int c = std::fgetc(file);; c = std::fgetc(file)) {
    if (c == EOF || c == '\n') {
      if (!line.empty() && !overlong) MergeLine(line, target, reference, versionWidth);
      line.clear();
      overlong = false;
      if (c == EOF) break;
    } else if (line.size() < 8191) {
      line += static_cast<char>(c);
    } else {
      overlong = true;
    }
  }
  std::fclose(file);
}

}  // namespace ZAVOWEBCORE
