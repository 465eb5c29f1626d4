// The model-name rows of the message catalogue and the code names that
// discovery sets describe the same models: every code name has a model name
// (the engine-key test checks that direction), and every model-name row is a
// code name that discovery can set.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "strings/LanguageRegistry.h"
#include "tables/VendorTables.h"

namespace {

std::set<std::string> CodeNames() {
  std::set<std::string> names = {"ATTR_VALUE_CONTROLLER_NAME_GENERIC"};
  for (const auto& row : VendorTables::kControllerModelRows) names.insert(row.codeName);
  for (const auto& row : VendorTables::kStorageSystemModelRows) names.insert(row.codeName);
  return names;
}

TEST(ModelNames, EveryModelNameRowIsACodeNameOfDiscovery) {
  const std::set<std::string> codeNames = CodeNames();
  std::set<std::string> named;
  for (const StringEntry& row : LanguageTable(LanguageRegistry[0], 2)) {
    const std::string key = row.key;
    if (key.starts_with("ATTR_VALUE_CONTROLLER_NAME_") ||
        key.starts_with("ATTR_VALUE_STORAGE_SYSTEM_NAME_")) {
      EXPECT_TRUE(codeNames.count(key)) << key << " names no model that discovery knows";
      EXPECT_NE(row.text[0], '\0') << key;
      named.insert(key);
    }
  }
  EXPECT_EQ(named, codeNames);
}

}  // namespace
