#include "strings/LanguageRegistry.h"

#include <algorithm>
#include <cstring>

#include "strings/ChineseTables.h"
#include "strings/EnglishTables.h"
#include "strings/FrenchTables.h"
#include "strings/GermanTables.h"
#include "strings/SpanishTables.h"

namespace {

// Interim: each translated language holds only its language rows until its
// own tables are added; every other key shows in English.
const StringEntry kItalianLanguageRows[] = {
    {"092001", "LANG_CHARSET", "iso-8859-1"},
    {"092001", "LANG_CODE", "it"},
};
const StringEntry kJapaneseLanguageRows[] = {
    {"092001", "LANG_CHARSET", "x-sjis"},
    {"092001", "LANG_CODE", "ja"},
};

template <std::size_t N>
constexpr LanguageTables LanguageRowsOnly(const char* code, const StringEntry (&rows)[N]) {
  return {code, rows, N, nullptr, 0, nullptr, 0, nullptr, 0};
}

}  // namespace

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
    LanguageRowsOnly("it", kItalianLanguageRows),
    LanguageRowsOnly("ja", kJapaneseLanguageRows),
    {"zh", kChineseInterfaceTexts, kChineseInterfaceTextCount, kChineseAttributeTexts,
     kChineseAttributeTextCount, kChineseHelpTexts, kChineseHelpTextCount, kChineseOperationTexts,
     kChineseOperationTextCount},
};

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
  const StringEntry* row = std::lower_bound(
      table.begin(), table.end(), key,
      [](const StringEntry& entry, std::string_view wanted) { return std::string_view(entry.key) < wanted; });
  return row != table.end() && std::string_view(row->key) == key ? row : nullptr;
}

const LanguageTables* FindLanguageTables(std::string_view code) {
  for (const LanguageTables& language : LanguageRegistry) {
    if (code == language.code) {
      return &language;
    }
  }
  return nullptr;
}

const char* LanguageCharset(const LanguageTables& language) {
  const StringEntry* row = FindStringEntry(LanguageTable(language, 1), "LANG_CHARSET");
  return row != nullptr ? row->text : "";
}
