// The discovery mask, its operation and the name tests that read it. The
// mask is process-wide: the first test sees the state at load.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "discovery/CodeNames.h"
#include "discovery/DiscoveryMask.h"
#include "tables/VendorTables.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

const char kEnabled[] = "ATTR_VALUE_MASK_TYPE_ENABLED";
const char kDisabled[] = "ATTR_VALUE_MASK_TYPE_DISABLED";
const char kPenrith[] = "ATTR_VALUE_CONTROLLER_NAME_PENRITH";
const char kKestrel[] = "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL";

struct MaskCase {
  const char* what;
  const char* type;  // nullptr: no mask-type argument
  std::vector<std::string> controllers;
  bool penrithAllowed;
  bool otherAllowed;
  const char* refused = nullptr;  // the argument a refusal names; the mask stays
};

void PerformMask(const MaskCase& mask) {
  const Common::shared_ptr<Core::DeviceOperation> operation(
      new Operations::WriteAllowedControllerDiscovery());
  if (mask.type != nullptr) {
    AddArgument(*operation, "ATTR_NAME_MASK_TYPE", mask.type);
  }
  for (const std::string& name : mask.controllers) {
    AddArgument(*operation, "ATTR_NAME_CONTROLLER_NAME", name);
  }
  DevicePtr root = MakeRoot();
  const Core::OperationReturn result = root->Perform(operation);
  if (mask.refused == nullptr) {
    EXPECT_THAT(result, Succeeded());
  } else {
    EXPECT_THAT(result, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
    EXPECT_EQ(mask.refused, std::string(result.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  }
}

TEST(DiscoveryMask, AllowsEveryNameBeforeAnyPerform) {
  EXPECT_TRUE(IsControllerNameAllowed(kPenrith));
  EXPECT_TRUE(IsControllerNameAllowed(""));
  EXPECT_TRUE(IsStorageSystemNameAllowed(kKestrel));
}

TEST(DiscoveryMask, MaskTypeAndListsDecide) {
  const MaskCase cases[] = {
      {"allow list", kEnabled, {kPenrith}, true, false},
      {"empty allow list", kEnabled, {}, false, false},
      {"deny list", kDisabled, {kPenrith}, false, true},
      {"empty deny list", kDisabled, {}, true, true},
      {"allow list again", kEnabled, {kPenrith}, true, false},
      // Names and types the description does not offer leave the mask as it
      // was.
      {"a name spelt otherwise",
       kDisabled,
       {"attr_value_controller_name_penrith"},
       true,
       false,
       "ATTR_NAME_CONTROLLER_NAME"},
      {"unknown mask type", "ATTR_VALUE_MASK_TYPE_SOMETIMES", {}, true, false, "ATTR_NAME_MASK_TYPE"},
      {"no mask type", nullptr, {kPenrith}, false, false},
  };
  for (const MaskCase& mask : cases) {
    SCOPED_TRACE(mask.what);
    PerformMask(mask);
    EXPECT_EQ(mask.penrithAllowed, IsControllerNameAllowed(kPenrith));
    EXPECT_EQ(mask.otherAllowed, IsControllerNameAllowed("ATTR_VALUE_CONTROLLER_NAME_LOWRY"));
  }
}

TEST(DiscoveryMask, OnlyPlainEntriesOfTheLastPerformCount) {
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteAllowedControllerDiscovery());
  DevicePtr root = MakeRoot();
  AddArgument(*operation, "ATTR_NAME_MASK_TYPE", kEnabled);
  AddArgument(*operation, "ATTR_NAME_CONTROLLER_NAME", kPenrith);
  AddArgument(*operation, "ATTR_NAME_STORAGE_SYSTEM_NAME", kKestrel);
  root->Perform(operation);
  // A name added rather than set is a kind the lists do not take: nothing
  // changes.
  AddArgument(*operation, "ATTR_NAME_MASK_TYPE", kEnabled);
  AddArgument(*operation, "ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_LOWRY",
              Core::DeviceOperation::ADD);
  EXPECT_THAT(root->Perform(operation), HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_TRUE(IsControllerNameAllowed(kPenrith));
  EXPECT_FALSE(IsControllerNameAllowed("ATTR_VALUE_CONTROLLER_NAME_LOWRY"));
  EXPECT_TRUE(IsStorageSystemNameAllowed(kKestrel));
  EXPECT_FALSE(IsStorageSystemNameAllowed("ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL"));

  // A second perform replaces the whole mask.
  AddArgument(*operation, "ATTR_NAME_MASK_TYPE", kEnabled);
  root->Perform(operation);
  EXPECT_FALSE(IsControllerNameAllowed(kPenrith));
  EXPECT_FALSE(IsStorageSystemNameAllowed(kKestrel));
}

TEST(DiscoveryMask, StartupAllowListIsDescribedAsCurrent) {
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteAllowedControllerDiscovery());
  DevicePtr root = MakeRoot();
  AddArgument(*operation, "ATTR_NAME_MASK_TYPE", kEnabled);
  for (const char* name : VendorTables::kStartupAllowedControllerNames) {
    AddArgument(*operation, "ATTR_NAME_CONTROLLER_NAME", name);
  }
  for (const char* name : VendorTables::kStartupAllowedStorageSystemNames) {
    AddArgument(*operation, "ATTR_NAME_STORAGE_SYSTEM_NAME", name);
  }
  root->Perform(operation);

  const Common::shared_ptr<Core::Capability> description = operation->GetCapabilities(root);
  EXPECT_EQ(std::vector<std::string>({kEnabled}), Current(description, "ATTR_NAME_MASK_TYPE"));
  EXPECT_EQ(std::vector<std::string>({kDisabled}), Defaults(description, "ATTR_NAME_MASK_TYPE"));
  const std::vector<std::string> offered = Offered(description, "ATTR_NAME_CONTROLLER_NAME");
  EXPECT_EQ(43u, offered.size());
  EXPECT_EQ(offered.size(), std::set<std::string>(offered.begin(), offered.end()).size());
  EXPECT_EQ(offered.end(), std::find(offered.begin(), offered.end(), "ATTR_VALUE_CONTROLLER_NAME_GENERIC"));
  EXPECT_EQ(40u, Current(description, "ATTR_NAME_CONTROLLER_NAME").size());
  EXPECT_EQ(7u, Offered(description, "ATTR_NAME_STORAGE_SYSTEM_NAME").size());
  EXPECT_EQ(7u, Current(description, "ATTR_NAME_STORAGE_SYSTEM_NAME").size());
}

TEST(BusTypeName, NamesTheFiveCodesAndNothingElse) {
  EXPECT_STREQ("ATTR_VALUE_BUS_TYPE_ISA", BusTypeName(0).CStr());
  EXPECT_STREQ("ATTR_VALUE_BUS_TYPE_PCI", BusTypeName(2).CStr());
  EXPECT_STREQ("ATTR_VALUE_BUS_TYPE_FIBRE", BusTypeName(4).CStr());
  EXPECT_TRUE(BusTypeName(5).IsEmpty());
  EXPECT_TRUE(BusTypeName(5).IsEmpty());
}

}  // namespace
