// Lookups over the registry and texts whose exact bytes the readers depend on.

#include <gtest/gtest.h>

#include <string>

#include "strings/LanguageRegistry.h"
#include "tests/strings/support/CatalogueText.h"

namespace {

// The English row of a key in the given table, or null.
const StringEntry* EnglishRow(int table, const char* key) {
  // An unknown table number gives an empty table, so both a wrong number and a wrong key end in
  // null. Callers test the pointer or use a key known to be there.
  return FindStringEntry(LanguageTable(English(), table), key);
}

// The parameter is a reference to an array of exactly three, so a map with another number of
// tables would not compile here.
bool InAnyOf(const int (&tables)[3], const char* key) {
  for (int table : tables) {
    // Presence is judged by the row, not its text: a key with an empty text, such as
    // GUI_VALUE_FALSE, still counts as found.
    if (EnglishRow(table, key) != nullptr) return true;
  }
  return false;
}

TEST(LanguageRegistry, FindsLanguagesByExactCode) {
  // Addresses are compared, so the lookup has to return the registry's own row, not an equal copy.
  // This also fixes the positions: a language inserted before "ja" shifts 5 and 6.
  EXPECT_EQ(FindLanguageTables("en"), &LanguageRegistry[0]);
  EXPECT_EQ(FindLanguageTables("ja"), &LanguageRegistry[5]);
  EXPECT_EQ(FindLanguageTables("zh"), &LanguageRegistry[6]);
  // Near misses of "en" by case, length and region suffix; matching by prefix or ignoring case
  // would let one of them through.
  for (const char* unknown : {"EN", "xx", "", "e", "eng", "en-US"}) {
    EXPECT_EQ(FindLanguageTables(unknown), nullptr) << unknown;
  }
}

TEST(LanguageRegistry, CharsetsComeFromTheLanguageRows) {
  // The comparison below is case-sensitive, so the upper-case German spelling is a different value
  // from the lower-case one of its neighbours.
  const std::pair<const char*, const char*> expected[] = {
      {"en", "iso-8859-1"}, {"de", "ISO-8859-1"}, {"es", "iso-8859-1"}, {"fr", "iso-8859-1"},
      {"it", "iso-8859-1"}, {"ja", "x-sjis"},     {"zh", "GB2312"},
  };
  for (const auto& [code, charset] : expected) {
    EXPECT_STREQ(LanguageCharset(*FindLanguageTables(code)), charset) << code;
  }
  // Four tables, each a null row pointer with count 0. The charset lookup must not touch the rows
  // and must give an empty string; EXPECT_STREQ treats null and "" as different.
  const LanguageTables noRows = {"xx", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
  EXPECT_STREQ(LanguageCharset(noRows), "");
}

TEST(LanguageRegistry, FindStringEntryComparesKeysByteForByte) {
  const StringTable table1 = LanguageTable(English(), 1);
  // ASSERT leaves the test here if the row is missing, before the next line dereferences it.
  ASSERT_NE(FindStringEntry(table1, "STR_OK"), nullptr);
  EXPECT_STREQ(FindStringEntry(table1, "STR_OK")->text, "OK");
  EXPECT_EQ(FindStringEntry(table1, "str_ok"), nullptr);
  EXPECT_EQ(FindStringEntry(table1, "STR_O"), nullptr);
  EXPECT_EQ(FindStringEntry(table1, "STR_OK "), nullptr);
  EXPECT_EQ(FindStringEntry(table1, ""), nullptr);
  // The first and the last row are found too.
  EXPECT_EQ(FindStringEntry(table1, table1.rows[0].key), &table1.rows[0]);
  // Guards the upper end of the search, where the last valid index is count - 1.
  EXPECT_EQ(FindStringEntry(table1, table1.rows[table1.count - 1].key), &table1.rows[table1.count - 1]);
  // Tables that do not exist are empty.
  EXPECT_EQ(LanguageTable(English(), 0).count, 0u);
  // 0 and 5 lie just outside the valid numbers 1 to 4.
  EXPECT_EQ(LanguageTable(English(), 5).count, 0u);
  EXPECT_EQ(FindStringEntry(LanguageTable(English(), 5), "STR_OK"), nullptr);
}

TEST(LanguageRegistry, OrdinaryAndHelpMapsSeeTheirTablesOnly) {
  // A help key is absent from the ordinary map's tables and a table-1 key from
  // the help map's; attribute and operation texts are in both.
  EXPECT_FALSE(InAnyOf(kOrdinaryMapTables, "HELP_GLOSSARY_RAID_5_DEFINITION"));
  // Finding the key here gives the absence above its meaning: a misspelt key would be absent
  // everywhere.
  EXPECT_TRUE(InAnyOf(kHelpMapTables, "HELP_GLOSSARY_RAID_5_DEFINITION"));
  EXPECT_TRUE(InAnyOf(kOrdinaryMapTables, "STR_ZAVO_NOT_ADMIN"));
  EXPECT_FALSE(InAnyOf(kHelpMapTables, "STR_ZAVO_NOT_ADMIN"));
  for (const char* shared : {"ATTR_NAME_STATUS", "ATTR_VALUE_RAID_5", "OPERATION_WRITE_CREATE_ARRAY"}) {
    EXPECT_TRUE(InAnyOf(kOrdinaryMapTables, shared)) << shared;
    EXPECT_TRUE(InAnyOf(kHelpMapTables, shared)) << shared;
  }
}

TEST(LanguageRegistry, TextsTheReadersRelyOn) {
  struct Case {
    int table;
    const char* key;
    const char* version;
    // A std::string, so that comparing it with the row's char pointer compares contents, not
    // addresses.
    std::string text;
  };
  const Case cases[] = {
      {1, "LANG_CODE", "092001", "en"},
      {1, "GUI_VALUE_FALSE", "092001", ""},  // empty text, unlike a missing key
      {1, "STR_ENDL", "092001", "\n"},
      {1, "STR_WARNING", "092001", "Warning: "},
      {1, "STR_NOTE", "092001", "Note: "},
      {1, "STR_OPERATION_MODE", "092001", "Operation Mode: "},
      {1, "STR_DEGREE_CELSIUS", "092001", "<0Temp>&deg;C"},
      {1, "STR_CACHE_ARRAY_NAME", "093001", "Vireo Array <1id> - <2ldcount> Vireo(s)"},
      {1, "STR_ZAVOTEK_COPYRIGHT", "092001", "\xA9 Copyright 2013 Velka. All rights reserved."},
      {1, "STR_MB", "097001", "MiB"},
      {1, "STR_DISABLED", "092001", "Disabled"},
      {1, "STR_UNITS_MINUTES", "092001", "min"},
      {2, "ATTR_NAME_IDENTIFIER", "092001", "Indentifier"},
      {2, "ATTR_NAME_BATTERY_PACK_COUNT", "092001", "Battery/Capacitor Pack Count "},
      {2, "ATTR_NAME_CACHE_LINE_SIZE", "093001", "Cache Line Size"},
      {2, "ATTR_VALUE_ELEVATOR_SORT_DISABLED", "092001", "Disabled"},
      {2, "ATTR_VALUE_LOCATION_HINT_NONE", "092001", "None"},
      {3, "HELP_RAID_CMP_DDG", "092001", "Diruvuzorav Udod Adazorar"},
      {3, "HELP_RAID_CMP_DPX", "092001", "Dupravel"},
      {3, "STR_KEYBOARD_SHORTCUTS", "092001", "Keyboard Shortcuts"},
      {4, "OPERATION_DISCOVER_ARRAYS", "092001", ""},
      {4, "OPERATION_WRITE_DELETE_ARRAY", "092001", "Delete"},
      {4, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE", "092001", "Delete"},
      {4, "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS", "DNT_092001", "Modify SSD Caching Parameters"},
      {4, "OPERATION_READ_SSD_CACHE_STATS", "094001", "View Vireo Statistics"},
  };
  for (const Case& c : cases) {
    const StringEntry* row = EnglishRow(c.table, c.key);
    // A missing key ends the whole test, so the cases after it are not reported in that run.
    ASSERT_NE(row, nullptr) << c.key;
    EXPECT_STREQ(row->version, c.version) << c.key;
    EXPECT_EQ(row->text, c.text) << c.key;
  }
  // Line ends and escapes are real bytes.
  const std::string usage = EnglishRow(1, "STR_CMD_ARGS")->text;
  // With start position 0, rfind can match only at the beginning, so 0 means "starts with" and a
  // later match does not count.
  EXPECT_EQ(usage.rfind("Usage:\r\nzavorun [option]\r\n", 0), 0u);
  EXPECT_NE(usage.find("-h, --help\t\tShow this page."), std::string::npos);
  const std::string path = EnglishRow(1, "STR_INVALID_FILE_PATH")->text;
  // The last three bytes are a backslash, a blank and a slash; the text must have at least three
  // for substr to be valid.
  EXPECT_EQ(path.substr(path.size() - 3), "\\ /");
  EXPECT_NE(path.find("\"<0fieldname>\""), std::string::npos);
}

}  // namespace
