#pragma once

// The registry of the seven languages of the message catalogue and read-only
// lookups over their tables. Everything here is constant data, complete
// before any code runs; any thread may read it without a lock.
//
// Each language has four tables, numbered as the readers use them:
//   1  interface texts and messages   (ordinary map)
//   2  attribute names and values      (ordinary and help map)
//   3  help texts                      (help map)
//   4  operation names and hints       (ordinary and help map)
// A translated table holds only keys of the English table with the same
// number; a key it lacks shows in English.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "strings/StringEntry.h"

struct LanguageTables {
  const char* code;  // two-letter lower-case ISO 639 code
  const StringEntry* table1;
  uint64_t table1Count;
  const StringEntry* table2;
  uint64_t table2Count;
  const StringEntry* table3;
  uint64_t table3Count;
  const StringEntry* table4;
  uint64_t table4Count;
};

// Entry 0 is English, the base that every language's maps start from; then
// "de", "es", "fr", "it", "ja", "zh". Readers search from entry 0 and use
// kLanguageCount as the number of entries (there is no terminating entry).
inline constexpr std::size_t kLanguageCount = 7;
extern const LanguageTables LanguageRegistry[kLanguageCount];

// The tables an ordinary map and a help map load, in loading order.
inline constexpr int kOrdinaryMapTables[3] = {1, 2, 4};
inline constexpr int kHelpMapTables[3] = {2, 3, 4};

// One table as a range of rows in key order.
struct StringTable {
  const StringEntry* rows;
  std::size_t count;

  const StringEntry* begin() const { return rows; }
  const StringEntry* end() const { return rows + count; }
};

// Table 1 to 4 of a language; any other number gives an empty table.
StringTable LanguageTable(const LanguageTables& language, int number);

// The row of the key (compared byte for byte), or null.
const StringEntry* FindStringEntry(StringTable table, std::string_view key);

// The first registry entry whose code equals the given code byte for byte
// ("EN" is not "en"), or null.
const LanguageTables* FindLanguageTables(std::string_view code);

// The charset of a language's texts: the text of its LANG_CHARSET row in
// table 1, or the empty text when the table lacks that row.
const char* LanguageCharset(const LanguageTables& language);
