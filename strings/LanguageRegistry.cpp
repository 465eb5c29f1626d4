/*
 * Binds each language code to its four text tables and finds texts in them by key. A caller gets a
 * language from FindLanguageTables, picks one of its tables by number with LanguageTable and
 * searches that with FindStringEntry; LanguageCharset does the last two steps for one fixed key.
 * The pointers handed out lead into constant static data, so nobody frees them.
 */
#include "strings/LanguageRegistry.h"

#include <algorithm>
#include <cstring>

#include "strings/ChineseTables.h"
#include "strings/EnglishTables.h"
#include "strings/FrenchTables.h"
#include "strings/GermanTables.h"
#include "strings/ItalianTables.h"
#include "strings/JapaneseTables.h"
#include "strings/SpanishTables.h"

// constinit: readers at load time (before any dynamic initialiser) see the whole registry.
constinit const LanguageTables LanguageRegistry[kLanguageCount] = {
    {"en", kEnglishInterfaceTexts, kEnglishInterfaceTextCount, kEnglishAttributeTexts,
     kEnglishAttributeTextCount, kEnglishHelpTexts, kEnglishHelpTextCount, kEnglishOperationTexts,
     kEnglishOperationTextCount},
    {"de", kGermanInterfaceTexts, kGermanInterfaceTextCount, kGermanAttributeTexts, kGermanAttributeTextCount,
     kGermanHelpTexts, kGermanHelpTextCount, kGermanOperationTexts, kGermanOperationTextCount},
    {"es", kSpanishInterfaceTexts, kSpanishInterfaceTextCount, kSpanishAttributeTexts,
     kSpanishAttributeTextCount, kSpanishHelpTexts, kSpanishHelpTextCount, kSpanishOperationTexts,
     kSpanishOperationTextCount},
    {"fr", kFrenchInterfaceTexts, kFrenchInterfaceTextCount, kFrenchAttributeTexts, kFrenchAttributeTextCount,
     kFrenchHelpTexts, kFrenchHelpTextCount, kFrenchOperationTexts, kFrenchOperationTextCount},
    {"it", kItalianInterfaceTexts, kItalianInterfaceTextCount, kItalianAttributeTexts,
     kItalianAttributeTextCount, kItalianHelpTexts, kItalianHelpTextCount, kItalianOperationTexts,
     kItalianOperationTextCount},
    {"ja", kJapaneseInterfaceTexts, kJapaneseInterfaceTextCount, kJapaneseAttributeTexts,
     kJapaneseAttributeTextCount, kJapaneseHelpTexts, kJapaneseHelpTextCount, kJapaneseOperationTexts,
     kJapaneseOperationTextCount},
    {"zh", kChineseInterfaceTexts, kChineseInterfaceTextCount, kChineseAttributeTexts,
     kChineseAttributeTextCount, kChineseHelpTexts, kChineseHelpTextCount, kChineseOperationTexts,
     kChineseOperationTextCount},
};

// Tables are numbered from 1, in the order interface, attribute, help and operation texts. Any
// other number gives a null pointer with count 0.
StringTable LanguageTable(const LanguageTables& language, int number) {
  switch (number) {
    case 1:
      return {language.table1, static_cast<std::size_t>(language.table1Count)};
    case 2:
      return {language.table2, static_cast<std::size_t>(language.table2Count)};
    case 3:
      return {language.table3, static_cast<std::size_t>(language.table3Count)};
    case 4:
      return {language.table4, static_cast<std::size_t>(language.table4Count)};
    default:
      return {nullptr, 0};
  }
}

const StringEntry* FindStringEntry(StringTable table, std::string_view key) {
  // A binary search, so each table must be sorted by key in plain byte order, with "Z" before "a";
  // a row out of place may not be found.
  const StringEntry* row = std::lower_bound(
      table.begin(), table.end(), key,
      [](const StringEntry& entry, std::string_view wanted) { return std::string_view(entry.key) < wanted; });
  // lower_bound stops at the first key not below the wanted one: looking for "B" among "A" and "C"
  // lands on "C", hence the comparison.
  return row != table.end() && std::string_view(row->key) == key ? row : nullptr;
}

const LanguageTables* FindLanguageTables(std::string_view code) {
  for (const LanguageTables& language : LanguageRegistry) {
    // Compares the text exactly, so "EN" or "en-US" finds nothing and the caller gets null.
    if (code == language.code) {
      return &language;
    }
  }
  return nullptr;
}

const char* LanguageCharset(const LanguageTables& language) {
  const StringEntry* row = FindStringEntry(LanguageTable(language, 1), "LANG_CHARSET");
  // A language without this row yields an empty text, not null.
  return row != nullptr ? row->text : "";
}
