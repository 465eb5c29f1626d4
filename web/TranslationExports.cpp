/*
 * Compares a language's string tables with the English ones and writes the result as CSV lists or
 * as DECLARE header files. Tables are first loaded into maps sorted by key, whose values carry the
 * row's version in front of its text; the status lists come from walking two such maps side by
 * side. The header export instead lays the updates file over each table's map before writing it,
 * then lists the accepted updates from a map of plain texts.
 */
#include "web/TranslationExports.h"

#include "common/TextUtil.h"
#include "web/LanguageMapper.h"

namespace ZAVOWEBCORE {

namespace {

constexpr size_t kVersionWidth = 6;

// Versions must be exactly kVersionWidth characters, since readers split the value there: "000012"
// and "Save" become "000012Save". For a duplicate key emplace keeps the first row, so a
// lower-numbered table wins when several are loaded into one map.
void InsertVersionedRows(StringMap& map, StringTable table) {
  for (const StringEntry& row : table) map.emplace(row.key, std::string(row.version) + row.text);
}

void InsertRows(StringMap& map, StringTable table) {
  for (const StringEntry& row : table) map.emplace(row.key, row.text);
}

std::string Csv(const std::string& text) { return "\"" + Common::EscapeForCsv(text) + "\""; }

std::string TextOf(const std::string& versioned) {
  // The size test matters because substr throws when the start lies beyond the end.
  return versioned.size() > kVersionWidth ? versioned.substr(kVersionWidth) : std::string();
}

std::string EscapeForCString(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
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
        out += c;
    }
  }
  return out;
}

void WriteAdded(const std::string& key, const std::string& value, std::ostream& added,
                std::ostream& updates) {
  // The value starts with its version, so this tests the version column and not the text.
  if (value.starts_with("DNT_")) return;
  const std::string text = TextOf(value);
  if (text.empty()) return;
  const std::string line = key + "," + Csv(text) + "\r\n";
  added << line;
  updates << line;
}

}  // namespace

void WriteTranslationStatus(std::string_view code, std::ostream& unchanged, std::ostream& added,
                            std::ostream& updated, std::ostream& updates) {
  updated << "String Name, English Text, Old Translated Text\r\n";
  unchanged << "String Name, English Text, Translated Text\r\n";
  added << "String Name, English Text\r\n";
  updates << "String Name, Translated Text\r\n";
  StringMap english;
  for (int table = 1; table <= 4; ++table)
    InsertVersionedRows(english, LanguageTable(LanguageRegistry[0], table));
  StringMap translated;
  // An unregistered code leaves the map empty, and the English rows then go through WriteAdded in
  // the last loop.
  if (const LanguageTables* language = FindLanguageTables(code)) {
    for (int table = 1; table <= 4; ++table) InsertVersionedRows(translated, LanguageTable(*language, table));
  }
  auto e = english.cbegin();
  auto t = translated.cbegin();
  // Both maps are in key order, so the smaller key is known to be absent from the other map and
  // only its iterator moves on.
  while (e != english.cend() && t != translated.cend()) {
    if (t->first < e->first) {  // a key English lacks: nothing to report
      ++t;
      continue;
    }
    if (e->first != t->first) {
      WriteAdded(e->first, e->second, added, updates);
      ++e;
      continue;
    }
    if (!e->second.starts_with("DNT_")) {
      const std::string englishText = TextOf(e->second);
      // Only the versions are compared: English "000002Save" against "000001Sichern" goes to
      // updated with both texts, and to updates with the English one.
      if (e->second.compare(0, kVersionWidth, t->second, 0, kVersionWidth) != 0) {
        if (!englishText.empty()) {
          updated << e->first << "," << Csv(englishText) << "," << Csv(TextOf(t->second)) << "\r\n";
          updates << e->first << "," << Csv(englishText) << "\r\n";
        }
      } else {
        unchanged << e->first << "," << Csv(englishText) << "," << Csv(TextOf(t->second)) << "\r\n";
      }
    }
    ++e;
    ++t;
  }
  for (; e != english.cend(); ++e) WriteAdded(e->first, e->second, added, updates);
}

void WriteHeaderTable(std::ostream& out, std::string_view code, StringTable english, StringTable language) {
  StringMap reference;
  InsertVersionedRows(reference, english);
  StringMap rows;
  InsertVersionedRows(rows, language);
  MergeUpdatesFile(code, rows, reference, kVersionWidth);
  for (const auto& [key, value] : rows) {
    const std::string version = value.substr(0, kVersionWidth);
    // Pads the key to 50 characters: an 8-character key gets 42 blanks. The test keeps the
    // unsigned subtraction from wrapping for longer keys, which get none.
    const std::string gap(key.size() < 50 ? 50 - key.size() : 0, ' ');
    out << "DECLARE(VER_" << version << "," << key << "," << gap << "\"" << EscapeForCString(TextOf(value))
        << "\")\r\n";
  }
}

void WriteTranslationHeaders(std::string_view code, std::ostream& header1, std::ostream& header2,
                             std::ostream& header3, std::ostream& header4, std::ostream& updates) {
  const LanguageTables* language = FindLanguageTables(code);
  // Returns before anything is written, so even the updates heading is absent.
  if (code == "en" || language == nullptr) return;
  std::ostream* headers[4] = {&header1, &header2, &header3, &header4};
  for (int table = 1; table <= 4; ++table) {
    WriteHeaderTable(*headers[table - 1], code, LanguageTable(LanguageRegistry[0], table),
                     LanguageTable(*language, table));
  }
  StringMap english;
  for (int table = 1; table <= 4; ++table) InsertRows(english, LanguageTable(LanguageRegistry[0], table));
  StringMap accepted;
  // These maps hold texts without a version in front, hence the width of 0.
  MergeUpdatesFile(code, accepted, english, 0);
  updates << "String Name, Translated Text\r\n";
  for (const auto& [key, text] : accepted) updates << key << "," << Csv(text) << "\r\n";
}

}  // namespace ZAVOWEBCORE
