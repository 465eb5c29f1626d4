// Every catalogue key that the engine's code names as a string literal has an
// English row (tests/strings/support/EngineSourceKeys.h finds them).

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "strings/LanguageRegistry.h"
#include "tests/strings/support/EngineSourceKeys.h"

namespace {

bool HasEnglishRow(const std::string& key) {
  for (int number = 1; number <= 4; ++number) {
    if (FindStringEntry(LanguageTable(LanguageRegistry[0], number), key) != nullptr) return true;
  }
  return false;
}

TEST(EngineKeys, ScannerFindsOnlyLiteralsOutsideComments) {
  const std::string source = R"src(
    // "STR_IN_LINE_COMMENT"
    /* "STR_IN_BLOCK_COMMENT" */
    const char* a = "STR_ONE";  char q = '"';  char e = '\'';
    const char* b = "say \"STR_QUOTED\"" "ATTR_NAME_" "OPERATION_TWO";
    int n = 1'000; auto r = R"x(STR_RAW")x"; auto w = u8R"(STR_WIDE_RAW)"; const char* c = L"GUI_THREE";
  )src";
  EXPECT_EQ(StringLiterals(source), (std::vector<std::string>{"STR_ONE", "say \\\"STR_QUOTED\\\"",
                                                              "ATTR_NAME_", "OPERATION_TWO", "GUI_THREE"}));
  EXPECT_TRUE(IsCatalogueKey("OPERATION_TWO"));
  EXPECT_FALSE(IsCatalogueKey("ATTR_NAME_"));  // a prefix to which code appends
  EXPECT_FALSE(IsCatalogueKey("STR_lower"));
}

// A literal that code completes with "_TRUE" or "_FALSE" is a flag stem, not
// a key: it needs no row of its own when both completions have one.
bool IsFlagStem(const std::string& literal) {
  return HasEnglishRow(literal + "_TRUE") && HasEnglishRow(literal + "_FALSE");
}

// Attribute names the device tree writer only matches: the drive counters it
// hides.
bool IsWriterListName(const std::string& key) {
  static const std::set<std::string> names = {"ATTR_NAME_STAMPED"};
  return key.rfind("ATTR_NAME_MNP_", 0) == 0 || names.count(key) != 0;
}

TEST(EngineKeys, EveryKeyTheEngineUsesHasAnEnglishText) {
  const std::map<std::string, std::set<std::string>> keys = EngineKeys(ZAVO_SOURCE_DIR);
  const std::set<std::string> propertyMapKeys = PropertyMapKeys(ZAVO_SOURCE_DIR);
  ASSERT_TRUE(propertyMapKeys.count("GUI_NAME_LABEL"));
  // The engine names hundreds of keys; a handful means the walk went wrong.
  ASSERT_GT(keys.size(), 300u);
  ASSERT_TRUE(keys.count("ATTR_VALUE_STATUS_OK"));
  std::string missing;
  for (const auto& [key, files] : keys) {
    if (propertyMapKeys.count(key)) continue;
    if (!HasEnglishRow(key) && !IsFlagStem(key) && !InterfaceNames().count(key) && !IsWriterListName(key))
      missing += "\n  " + key + "  (" + *files.begin() + ")";
  }
  EXPECT_EQ(missing, "") << "keys without an English row:";
}

}  // namespace
