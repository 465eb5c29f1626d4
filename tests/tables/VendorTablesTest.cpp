// The model tables shared by the engine and the simulator keep the rules
// the discovery relies on, whatever rows they hold.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tables/VendorTables.h"

namespace {

using namespace VendorTables;

// Tells numeric keys from product id text. An empty key has no non-digit either, so without the
// first test it would pass as a number; as it is, it goes on to fail the 16-character check.
bool IsDecimal(const std::string& key) {
  return !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
}

TEST(VendorTablesTest, ControllerModelRowsKeepTheirShape) {
  std::map<std::string, std::string> nameOfKey;
  std::map<std::string, std::string> familyOfName;
  size_t numeric = 0;
  std::map<std::string, size_t> productFamilies;
  for (const ControllerModelRow& row : kControllerModelRows) {
    std::string key = row.key;
    std::string name = row.codeName;
    std::string family = row.firmwareFamily;
    EXPECT_EQ(name.rfind("ATTR_VALUE_CONTROLLER_NAME_", 0), 0u) << name;
    EXPECT_EQ(family.rfind("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_", 0), 0u) << family;
    if (IsDecimal(key)) {
      ++numeric;
      EXPECT_TRUE(key.size() == 9 || key.size() == 10) << key;
      // Ten digits can still exceed 32 bits: 4294967295 fits, 4294967296 does not.
      EXPECT_LE(std::stoull(key), 0xFFFFFFFFull) << key;
    } else {
      // Padding blanks count towards the 16 characters, and the quotes make them visible in a
      // failure message.
      EXPECT_EQ(key.size(), 16u) << "'" << key << "'";
      ++productFamilies[family];
    }
    // emplace leaves an existing entry alone and returns it, so a repeated key is compared with
    // the name from its first row.
    auto [at, added] = nameOfKey.emplace(key, name);
    if (!added) {
      EXPECT_EQ(at->second, name) << "a repeated key keeps its name: " << key;
    }
    auto [f, fresh] = familyOfName.emplace(name, family);
    if (!fresh) {
      EXPECT_EQ(f->second, family) << "one family per code name: " << name;
    }
  }
  // This counts rows, while the maps below count distinct keys and names. With the 12 product rows
  // checked below there are at least 69 rows for 68 keys, so at least one key repeats.
  EXPECT_EQ(numeric, 57u);
  EXPECT_EQ(nameOfKey.size(), 68u);
  EXPECT_EQ(familyOfName.size(), 43u);
  // These are rows per family, repeats included; a family that has none reads as 0 and fails here.
  EXPECT_EQ(productFamilies["ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE"], 9u);
  EXPECT_EQ(productFamilies["ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK"], 3u);
  std::set<std::string> families;
  for (const auto& [name, family] : familyOfName) families.insert(family);
  EXPECT_EQ(families.size(), 10u);
  EXPECT_EQ(families.count("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TESSAR"), 0u);
  for (const char* named :
       {"TALLIS_SAS", "BRAMBLE_EL", "BRAMBLE_CL", "KESTREL", "DRAVIN", "PETTREL", "QUESSEL"}) {
    EXPECT_EQ(familyOfName.count(std::string("ATTR_VALUE_CONTROLLER_NAME_") + named), 1u) << named;
  }
  // Indexing adds an entry when the name is missing, so this has to stay after the size check and
  // the loop over familyOfName.
  EXPECT_EQ(familyOfName["ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS"],
            "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK");
  EXPECT_EQ(nameOfKey.count(std::to_string(kSlotSuffixSubsystemId)), 1u)
      << "the slot-suffix id is a key of the table";
}

TEST(VendorTablesTest, BoardIdsAndAdapterRanges) {
  // The two 16-bit halves trade places: 0x7A5E and 0x0801 become 0x0801 and 0x7A5E. Doing it twice
  // must give the first value back.
  EXPECT_EQ(BoardIdFromSubsystemId(0x7A5E0801u), 0x08017A5Eu);
  EXPECT_EQ(BoardIdFromSubsystemId(BoardIdFromSubsystemId(0x12345678u)), 0x12345678u);
  std::set<std::string> keys;
  for (const ControllerModelRow& row : kControllerModelRows) keys.insert(row.key);
  // The range is half open: first id plus count is already outside, and both neighbours are
  // checked after the loop.
  for (uint32_t i = 0; i < kHostBusAdapterSubsystemIdCount; ++i) {
    uint32_t id = kHostBusAdapterFirstSubsystemId + i;
    EXPECT_TRUE(IsHostBusAdapterSubsystemId(id));
    EXPECT_EQ(keys.count(std::to_string(id)), 0u) << "an adapter is no array controller";
  }
  EXPECT_FALSE(IsHostBusAdapterSubsystemId(kHostBusAdapterFirstSubsystemId - 1));
  EXPECT_FALSE(
      IsHostBusAdapterSubsystemId(kHostBusAdapterFirstSubsystemId + kHostBusAdapterSubsystemIdCount));

  std::map<NvramGeneration, size_t> generations;
  std::set<uint32_t> generationKeys;
  for (const NvramGenerationRow& row : kNvramGenerationRows) {
    ++generations[row.generation];
    // insert reports false for an id seen before, so each id has one generation and the counts
    // below are of distinct ids.
    EXPECT_TRUE(generationKeys.insert(row.key).second) << row.key;
    EXPECT_EQ(keys.count(std::to_string(row.key)), 1u) << "a controller model's subsystem id: " << row.key;
  }
  // Moving a row between two of these generations breaks two counts; adding a row to one of them
  // breaks one.
  EXPECT_EQ(generations[NvramGeneration::kDunmore], 1u);
  EXPECT_EQ(generations[NvramGeneration::kQuorn], 3u);
  EXPECT_EQ(generations[NvramGeneration::kTarrow], 22u);
  EXPECT_EQ(generations[NvramGeneration::kMirefold], 14u);
}

TEST(VendorTablesTest, StorageSystemAndEnclosureProductIds) {
  std::set<std::string> products;
  std::set<std::string> names;
  for (const StorageSystemModelRow& row : kStorageSystemModelRows) {
    EXPECT_EQ(std::string(row.productId).size(), 16u) << row.productId;
    // Product ids must be unique here, but code names may repeat, which is why only the distinct
    // names are counted.
    EXPECT_TRUE(products.insert(row.productId).second) << row.productId;
    names.insert(row.codeName);
  }
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(names.count("ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL"), 1u);
  EXPECT_EQ(names.count("ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_LFF"), 1u);
  // Every external controller's product id names its storage system too.
  for (const ControllerModelRow& row : kControllerModelRows) {
    if (!IsDecimal(row.key)) {
      // The match is exact, padding included. It goes one way only: a storage system without a
      // controller row passes.
      EXPECT_EQ(products.count(row.key), 1u) << row.key;
    }
  }
  for (const char* board : kEnclosureBoardProductIds) EXPECT_EQ(std::string(board).size(), 16u) << board;
}

}  // namespace
