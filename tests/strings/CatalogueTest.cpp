// Rules that every catalogue table obeys and that the readers rely on: key
// syntax, key order, versions, placeholders and bytes. The rules between the
// English and the translated tables are in TranslationRulesTest.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "strings/EnglishTables.h"
#include "strings/LanguageRegistry.h"
#include "tests/strings/support/CatalogueText.h"
#include "tests/strings/support/ReleasedEnglishTexts.h"

namespace {

// Fixes the registry's order and wiring. EngineKeysTest takes LanguageRegistry[0] as English, so
// that entry must stay first. The LANG_CODE row is read through the registry entry, so a language
// wired to another language's table 1 shows up as a wrong code.
TEST(Catalogue, RegistryListsTheSevenLanguagesWithEnglishFirst) {
  const char* const codes[] = {"en", "de", "es", "fr", "it", "ja", "zh"};
  // The loop is bounded by kLanguageCount, not by the list above, so a language added to the
  // registry needs its code added to the list at the same position.
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    EXPECT_STREQ(LanguageRegistry[i].code, codes[i]);
    EXPECT_STREQ(FindStringEntry(LanguageTable(LanguageRegistry[i], 1), "LANG_CODE")->text, codes[i]);
  }
  // These compare addresses, not contents: the English entry must refer to the very arrays of
  // EnglishTables.h, each in its own table number.
  EXPECT_EQ(English().table1, kEnglishInterfaceTexts);
  EXPECT_EQ(English().table1Count, kEnglishInterfaceTextCount);
  EXPECT_EQ(English().table2, kEnglishAttributeTexts);
  EXPECT_EQ(English().table2Count, kEnglishAttributeTextCount);
  EXPECT_EQ(English().table3, kEnglishHelpTexts);
  EXPECT_EQ(English().table3Count, kEnglishHelpTextCount);
  EXPECT_EQ(English().table4, kEnglishOperationTexts);
  EXPECT_EQ(English().table4Count, kEnglishOperationTextCount);
}

TEST(Catalogue, EveryTableHasValidUniqueKeysInByteOrderAndValidVersions) {
  // regex_match needs the whole key to match, so a lower-case letter or a leading digit or
  // underscore fails.
  const std::regex key("[A-Z][A-Z0-9_]*");
  // Exactly six digits, with an optional DNT_ before them: "094001" and "DNT_092001" pass, "94001"
  // does not.
  const std::regex version("(DNT_)?[0-9]{6}");
  for (const LanguageTables& language : LanguageRegistry) {
    for (int number = 1; number <= 4; ++number) {
      // Starts afresh for each table, because keys are ordered within a table and not from one
      // table to the next.
      const char* previous = nullptr;
      for (const StringEntry& row : LanguageTable(language, number)) {
        SCOPED_TRACE(std::string(language.code) + " table " + std::to_string(number) + " " + row.key);
        ASSERT_NE(row.text, nullptr);
        EXPECT_TRUE(std::regex_match(row.key, key));
        EXPECT_TRUE(std::regex_match(row.version, version));
        if (previous != nullptr) {
          // Strictly less proves order and uniqueness at once, since a repeated key compares as 0.
          // In byte order "_" follows capitals and digits, so STR_ARRAYS comes before
          // STR_ARRAY_NAME.
          EXPECT_LT(std::strcmp(previous, row.key), 0) << "after " << previous;
        }
        previous = row.key;
      }
    }
  }
}

// A key found in one English table cannot also be in another, so code that searches the tables in
// turn may stop at the first hit. Some families, such as HELP_ and STR_, are allowed in several
// tables, so a prefix alone does not tell the table.
TEST(Catalogue, EnglishKeysAreUniqueAcrossTablesAndBelongToTheirTablesFamilies) {
  const std::map<int, std::vector<std::string>> families = {
      {1,
       {"LANG_", "GUI_ATTR_NAME_", "GUI_ATTR_VALUE_", "GUI_LINK_", "GUI_NAME_", "GUI_VALUE_", "HELP_", "STR_",
        "ASSOCIATION_"}},
      {2, {"ATTR_NAME_", "ATTR_VALUE_", "GUI_ARRAY_", "GUI_LOGICAL_", "GUI_ATTR_NAME_", "GUI_ATTR_VALUE_"}},
      {3, {"HELP_", "STR_"}},
      {4, {"OPERATION_", "GUI_OP_", "GUI_OPERATION_", "STR_OP_HINT_"}},
  };
  std::set<std::string> seen;
  for (int number = 1; number <= 4; ++number) {
    for (const StringEntry& row : LanguageTable(English(), number)) {
      const std::string key = row.key;
      EXPECT_TRUE(seen.insert(key).second) << key << " is in two tables";
      bool inFamily = false;
      // rfind with position 0 can match only at the start, which makes this a prefix test; one
      // matching prefix is enough.
      for (const std::string& prefix : families.at(number)) inFamily |= key.rfind(prefix, 0) == 0;
      EXPECT_TRUE(inFamily) << key << " in table " << number;
    }
  }
}

// Counts per table and family; a row added or removed means updating its
// count here. The ATTR_NAME_, ATTR_VALUE_ and OPERATION_ families include the
// rows of keys that the engine uses (versions 095001 to 097001) and the model names of
// the code names that discovery sets.
TEST(Catalogue, EnglishCountsPerTableAndFamily) {
  struct Family {
    int table;
    const char* prefix;
    std::size_t rows;
  };
  // Longest prefix wins, so "STR_OP_HINT_" rows do not count as "STR_".
  const Family expected[] = {
      {1, "LANG_", 4},           {1, "GUI_ATTR_NAME_", 14}, {1, "GUI_ATTR_VALUE_", 2},
      {1, "GUI_LINK_", 23},      {1, "GUI_NAME_", 34},      {1, "GUI_VALUE_", 11},
      {1, "HELP_", 1},           {1, "ASSOCIATION_", 1},    {1, "STR_MSG_", 178},
      {1, "STR_OP_HINT_", 2},    {1, "STR_", 844},          {2, "ATTR_NAME_", 627},
      {2, "ATTR_VALUE_", 1310},  {2, "GUI_ARRAY_", 2},      {2, "GUI_ATTR_NAME_", 2},
      {2, "GUI_ATTR_VALUE_", 2}, {2, "GUI_LOGICAL_", 5},    {3, "HELP_", 368},
      {3, "STR_", 123},          {4, "OPERATION_", 145},    {4, "GUI_OP_", 27},
      {4, "GUI_OPERATION_", 3},  {4, "STR_OP_HINT_", 75},
  };
  // The table number is part of the key because STR_OP_HINT_, for one, is counted separately in
  // tables 1 and 4.
  std::map<std::pair<int, std::string>, std::size_t> counted;
  for (int number = 1; number <= 4; ++number) {
    for (const StringEntry& row : LanguageTable(English(), number)) {
      const Family* best = nullptr;
      for (const Family& family : expected) {
        // A table 1 key that starts with "STR_MSG_" matches both "STR_" and "STR_MSG_"; the longer
        // prefix takes the row whatever the order of the list.
        if (family.table == number && std::string_view(row.key).starts_with(family.prefix) &&
            (best == nullptr || std::strlen(family.prefix) > std::strlen(best->prefix))) {
          best = &family;
        }
      }
      // Stops the test at a key of no listed family, before best is dereferenced below.
      ASSERT_NE(best, nullptr) << row.key;
      ++counted[{number, best->prefix}];
    }
  }
  // Walks the expected families rather than the counted ones, so a family that has lost all its
  // rows is compared as 0. The inner parentheses keep the comma in the braces from splitting the
  // macro's arguments.
  for (const Family& family : expected) {
    EXPECT_EQ((counted[{family.table, family.prefix}]), family.rows)
        << "table " << family.table << " " << family.prefix;
  }
  // Each total is the sum of its table's families above, for example 368 + 123 = 491 for table 3,
  // so both must change together.
  EXPECT_EQ(kEnglishInterfaceTextCount, 1114u);
  EXPECT_EQ(kEnglishAttributeTextCount, 1948u);
  EXPECT_EQ(kEnglishHelpTextCount, 491u);
  EXPECT_EQ(kEnglishOperationTextCount, 250u);
}

TEST(Catalogue, EnglishVersionTags) {
  std::map<std::string, std::vector<std::string>> byVersion;
  for (int number = 1; number <= 4; ++number) {
    for (const StringEntry& row : LanguageTable(English(), number)) byVersion[row.version].push_back(row.key);
  }
  // Indexing adds an absent version with an empty list. The loss of one of these two versions
  // therefore shows here and not in the set comparison below.
  EXPECT_EQ(byVersion["DNT_092001"],
            std::vector<std::string>{"OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"});
  EXPECT_EQ(byVersion["094001"], std::vector<std::string>{"OPERATION_READ_SSD_CACHE_STATS"});
  std::set<std::string> versions;
  for (const auto& [version, keys] : byVersion) versions.insert(version);
  EXPECT_EQ(versions,
            (std::set<std::string>{"092001", "093001", "094001", "095001", "096001", "097001", "DNT_092001"}));
}

// A translation carries the version of the English text it translates, and
// the translation export tells a translator of each row whose English
// version has moved on: an English text that differs from the wording its
// version was given with carries a later version, or no translator learns
// of the change.
TEST(Catalogue, AnEnglishTextChangedFromItsGivenWordingHasALaterVersion) {
  // Without its prefix a version is six digits, so comparing text gives numeric order. With the
  // prefix left on, "DNT_092001" would sort after any plain version, as "D" follows the digits.
  const auto digits = [](std::string_view version) {
    return version.starts_with("DNT_") ? version.substr(4) : version;
  };
  // Gathers the offending keys so that one failure lists them all.
  std::string unversioned;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < kReleasedEnglishTextCount; ++i) {
    const ReleasedText& given = kReleasedEnglishTexts[i];
    const StringEntry* row = nullptr;
    for (int number = 1; number <= 4 && row == nullptr; ++number)
      row = FindStringEntry(LanguageTable(English(), number), given.key);
    // A given key that English no longer has is not an error, but it does not count as kept
    // either, so many removals would fail the share checked at the end.
    if (row == nullptr) continue;
    if (std::string_view(row->text) == given.text) {
      ++kept;
      continue;
    }
    // An equal version fails too: a text given under 093001 and since reworded needs 094001 or
    // later.
    if (digits(row->version) <= digits(given.version))
      unversioned += std::string("\n  ") + given.key + " " + row->version;
  }
  EXPECT_EQ(unversioned, "") << "texts changed under the version of their given wording";
  // Most rows keep the wording they were given.
  EXPECT_GT(kept, kReleasedEnglishTextCount * 9 / 10);
}

TEST(Catalogue, EnglishTextsAreIsoLatin1WithRealLineBreaksAndWellFormedPlaceholders) {
  for (int number = 1; number <= 4; ++number) {
    for (const StringEntry& row : LanguageTable(English(), number)) {
      SCOPED_TRACE(row.key);
      const std::string_view text = row.text;
      for (std::size_t i = 0; i < text.size(); ++i) {
        // char may be signed, in which case bytes from 0x80 up would be negative and escape the
        // range checks.
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F) << "C1 control byte at " << i;
        EXPECT_FALSE(byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t') << "control byte at " << i;
        if (byte == '\r') {
          // For a carriage return at the very end, substr yields an empty view, so it fails like
          // one followed by another character. A line feed alone is accepted.
          EXPECT_EQ(text.substr(i + 1, 1), "\n") << "carriage return without line feed";
        }
        // Only a backslash before n, r or t counts as an unconverted escape; other backslashes are
        // ordinary text.
        if (byte == '\\' && i + 1 < text.size()) {
          EXPECT_EQ(std::string_view("nrt").find(text[i + 1]), std::string_view::npos)
              << "escape sequence written as two characters";
        }
      }
      std::string error;
      for (const std::string& placeholder : Placeholders(text, &error)) {
        // Character 1 is the digit after "<", as in "<3errorcode>", so the highest argument number
        // allowed is 4.
        EXPECT_LE(placeholder[1], '4') << placeholder;
      }
      EXPECT_EQ(error, "") << "malformed placeholder";
    }
  }
}

TEST(Catalogue, HelpTextsAreNeverEmptyAndHoldNoPlaceholders) {
  for (const StringEntry& row : LanguageTable(English(), 3)) {
    // Needed only for the call; the previous test checks the error text for table 3 as well.
    std::string error;
    EXPECT_NE(row.text[0], '\0') << row.key;
    EXPECT_TRUE(Placeholders(row.text, &error).empty()) << row.key;
  }
}

}  // namespace
