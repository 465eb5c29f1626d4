// The code-name tables as discovery reads them, and the text helpers.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "discovery/CapabilityMask.h"
#include "discovery/CodeNames.h"
#include "tables/VendorTables.h"

namespace {

using Discovery::ControllerNameFromSubsystemId;
using Discovery::FirmwareFamilyFromControllerName;

// Checks that the model tables agree with each other and that the lookups built on them match keys
// exactly. The first test walks the rows, collecting keys and names into sets, and compares those
// with the lookup table and the start-up allow lists. The later ones cover misses, the generic
// name that an unknown key gets while the process-wide switch is on, and the helpers that turn
// fixed-width fields and numbers into text.
TEST(CodeNameTable, RowsKeysAndNamesAreConsistent) {
  std::set<std::string> keys;
  std::set<std::string> names;
  size_t productIdRows = 0;
  for (const VendorTables::ControllerModelRow& row : VendorTables::kControllerModelRows) {
    keys.insert(row.key);
    names.insert(row.codeName);
    // Product-id keys are told from the other keys by shape: 16 characters, not starting with a
    // digit.
    if (std::string(row.key).size() == 16 && !isdigit(static_cast<unsigned char>(row.key[0]))) {
      ++productIdRows;
    }
    // No name has two families.
    EXPECT_STREQ(row.firmwareFamily, FirmwareFamilyFromControllerName(row.codeName).CStr());
  }
  // Sets drop duplicates, so these count distinct values: 68 keys share 43 names, and the lookup
  // table must hold one entry for each key.
  EXPECT_EQ(68u, keys.size());
  EXPECT_EQ(43u, names.size());
  EXPECT_EQ(12u, productIdRows);
  EXPECT_EQ(68u, Discovery::ControllerNameTable().Size());

  // The start-up allow list: supported models only, generic excluded.
  std::set<std::string> allowed(std::begin(VendorTables::kStartupAllowedControllerNames),
                                std::end(VendorTables::kStartupAllowedControllerNames));
  EXPECT_EQ(40u, allowed.size());
  // One direction only: each allowed name must be in the table, which leaves 43 - 40 = 3 names off
  // the list. For storage systems below, the two sets must be equal.
  for (const std::string& name : allowed) {
    EXPECT_EQ(1u, names.count(name)) << name;
  }
  std::set<std::string> systems;
  for (const VendorTables::StorageSystemModelRow& row : VendorTables::kStorageSystemModelRows) {
    EXPECT_EQ(16u, std::string(row.productId).size());
    systems.insert(row.codeName);
  }
  EXPECT_EQ(std::set<std::string>(std::begin(VendorTables::kStartupAllowedStorageSystemNames),
                                  std::end(VendorTables::kStartupAllowedStorageSystemNames)),
            systems);
}

TEST(CodeNameTable, LookupsAreExact) {
  const VendorTables::ControllerModelRow& row = VendorTables::kControllerModelRows[0];
  EXPECT_STREQ(row.codeName, ControllerNameFromSubsystemId(row.key).CStr());
  // A leading space is enough to miss; the key is not trimmed.
  EXPECT_TRUE(ControllerNameFromSubsystemId(std::string(" ").append(row.key).c_str()).IsEmpty());
  EXPECT_TRUE(FirmwareFamilyFromControllerName("ATTR_VALUE_CONTROLLER_NAME_NOBODY").IsEmpty());
  EXPECT_TRUE(FirmwareFamilyFromControllerName("ATTR_VALUE_CONTROLLER_NAME_NOBODY").IsEmpty());

  const std::string productId = VendorTables::kStorageSystemModelRows[2].productId;
  EXPECT_STREQ(VendorTables::kStorageSystemModelRows[2].codeName,
               Discovery::StorageSystemNameFromProductId(productId.c_str()).CStr());
  std::string lower = productId;
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(Discovery::StorageSystemNameFromProductId(lower.c_str()).IsEmpty());
  EXPECT_TRUE(Discovery::StorageSystemNameFromProductId((productId + " ").c_str()).IsEmpty());
}

TEST(CodeNameTable, UnknownKeyIsGenericOnlyWithTheSwitch) {
  EXPECT_TRUE(ControllerNameFromSubsystemId("1").IsEmpty());
  SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER",
                          "ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_ENABLE");
  EXPECT_STREQ("ATTR_VALUE_CONTROLLER_NAME_GENERIC", ControllerNameFromSubsystemId("1").CStr());
  EXPECT_STREQ("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN",
               FirmwareFamilyFromControllerName("ATTR_VALUE_CONTROLLER_NAME_GENERIC").CStr());
  // The switch outlives the test, so it is turned off again; the checks above are non-fatal, so a
  // failure there still reaches this line.
  SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER",
                          "ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_DISABLE");
}

TEST(FixedFieldText, StopsAtTheFirstNulOrTheWidth) {
  // No terminator here, so only the width ends the text. In the next array the NUL at index 2 ends
  // it, and the C and D behind it are ignored.
  const char full[4] = {'A', 'B', 'C', 'D'};
  const char cut[5] = {'A', 'B', '\0', 'C', 'D'};
  EXPECT_STREQ("ABCD", Discovery::FixedFieldText(full, sizeof full).CStr());
  EXPECT_STREQ("AB", Discovery::FixedFieldText(cut, sizeof cut).CStr());
  EXPECT_TRUE(Discovery::FixedFieldText(full, 0).IsEmpty());
  // The largest 32-bit value, which would come out as -1 if it were formatted as signed.
  EXPECT_STREQ("4294967295", Discovery::DecimalText(0xFFFFFFFFu).CStr());
}

}  // namespace
