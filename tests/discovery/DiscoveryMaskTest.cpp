// The discovery mask, its operation and the name tests that read it. The
// mask is process-wide: the first test sees the state at load.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryMask.h"
#include "discovery/FailedControllerDiscovery.h"
#include "discovery/OtherControllerDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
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
      // Every perform replaces the whole mask: a type left out is the empty
      // type, which allows no name, whatever the lists hold.
      {"no mask type under an allow list", nullptr, {kPenrith}, false, false},
      {"empty deny list again", kDisabled, {}, true, true},
      {"no mask type under a deny list", nullptr, {kPenrith}, false, false},
      {"no mask type, no list", nullptr, {}, false, false},
  };
  for (const MaskCase& mask : cases) {
    SCOPED_TRACE(mask.what);
    PerformMask(mask);
    EXPECT_EQ(mask.penrithAllowed, IsControllerNameAllowed(kPenrith));
    EXPECT_EQ(mask.otherAllowed, IsControllerNameAllowed("ATTR_VALUE_CONTROLLER_NAME_LOWRY"));
  }
}

// The description says the mask in force: the type only while it is one of
// the two (the empty type a write without one leaves allows nothing, and
// is neither), each list's names.
TEST(DiscoveryMask, DescribesOnlyTheTypeInForce) {
  const struct {
    const char* type;
    std::vector<std::string> current;
  } cases[] = {{kEnabled, {kEnabled}}, {nullptr, {}}, {kDisabled, {kDisabled}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type != nullptr ? c.type : "no type");
    PerformMask({"", c.type, {kPenrith}, false, false});
    Operations::WriteAllowedControllerDiscovery operation;
    const Common::shared_ptr<Core::Capability> description = operation.GetCapabilities(MakeRoot());
    EXPECT_EQ(c.current, Current(description, "ATTR_NAME_MASK_TYPE"));
    EXPECT_EQ(std::vector<std::string>({kDisabled}), Defaults(description, "ATTR_NAME_MASK_TYPE"));
    EXPECT_EQ(std::vector<std::string>({kPenrith}), Current(description, "ATTR_NAME_CONTROLLER_NAME"));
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

// Which of the devices shown under the mask in force another mask would
// show otherwise (leave out, name otherwise, or give other controllers), as
// a write of that mask would be read: by every name their discovery tests.
TEST(DiscoveryMask, AnotherMaskChangesTheDevicesWhoseNamesItJudgesOtherwise) {
  PerformMask({"the initial mask", kDisabled, {}, true, true});
  Load(EveryKind());
  const DevicePtr root = MakeRoot();
  Perform<Operations::DiscoverArrayController>(root);
  Perform<Operations::DiscoverFailedArrayController>(root);
  Perform<Operations::DiscoverStorageSystem>(root);
  Perform<Operations::DiscoverNonTessarController>(root);
  std::vector<DevicePtr> shown;
  for (const char* type : {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER",
                           "ATTR_VALUE_TYPE_STORAGE_SYSTEM", "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER"}) {
    const std::vector<DevicePtr> found = ChildrenOfType(root, type);
    ASSERT_FALSE(found.empty()) << type;
    shown.insert(shown.end(), found.begin(), found.end());
  }
  typedef std::pair<std::string, std::string> Named;
  const auto controller = [](const std::string& model) {
    return Named("ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_" + model);
  };
  const Named kestrel("ATTR_NAME_STORAGE_SYSTEM_NAME", kKestrel);
  const std::string penrith = "AC:PCTL-0001", lowry = "AC:PCTL-0002", older = "AC:PCTL-OLD";
  const std::string locked = "FAC:4";  // by its slot
  const std::string system = "SS:CHASSIS-77";
  const struct {
    const char* what;
    const char* type;
    std::vector<Named> names;
    std::set<std::string> changed;
  } cases[] = {
      {"the mask in force", kDisabled, {}, {}},
      {"a deny list of a model nobody has", kDisabled, {controller("ZENNOR")}, {}},
      {"one local model denied", kDisabled, {controller("PENRITH")}, {penrith}},
      {"the locked-up controller's model denied", kDisabled, {controller("QUESSEL")}, {locked}},
      {"the storage system's model denied", kDisabled, {kestrel}, {system}},
      {"its controllers' model denied", kDisabled, {controller("KESTREL")}, {system}},
      {"only every shown model",
       kEnabled,
       {controller("PENRITH"), controller("LOWRY"), controller("DUNMORE"), controller("QUESSEL"),
        controller("KESTREL"), kestrel},
       {}},
      {"only the storage system", kEnabled, {kestrel}, {penrith, lowry, older, locked, system}},
      // No type: nothing is allowed, so every device with a name its
      // discovery tests is hidden.
      {"no mask type", nullptr, {}, {penrith, lowry, older, locked, system}},
      {"no mask type, one local model listed",
       nullptr,
       {controller("PENRITH")},
       {penrith, lowry, older, locked, system}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Operations::WriteAllowedControllerDiscovery operation;
    if (c.type != nullptr) AddArgument(operation, "ATTR_NAME_MASK_TYPE", c.type);
    for (const auto& [kind, name] : c.names) AddArgument(operation, kind.c_str(), name);
    const Discovery::DiscoveryMask mask =
        Discovery::DiscoveryMask::FromArguments(operation.ArgumentsBegin(), operation.ArgumentsEnd());
    std::set<std::string> changed;
    for (const DevicePtr& device : shown) {
      const bool changes = Discovery::MaskChangesDevice(mask, *device);
      if (changes) changed.insert(Text(device, "ATTR_NAME_UNIQUE_ID"));
      // The write of that mask reaches the work on what it changes: it would
      // hide it or show it otherwise.
      EXPECT_EQ(operation.ReachOf(*device), changes ? Core::DeviceOperation::RootReach::kHides
                                                    : Core::DeviceOperation::RootReach::kNone)
          << Text(device, "ATTR_NAME_UNIQUE_ID");
    }
    EXPECT_EQ(c.changed, changed);
  }
  // Reading a mask changes none.
  EXPECT_TRUE(IsControllerNameAllowed(kPenrith));
}

TEST(BusTypeName, NamesTheFiveCodesAndNothingElse) {
  EXPECT_STREQ("ATTR_VALUE_BUS_TYPE_ISA", BusTypeName(0).CStr());
  EXPECT_STREQ("ATTR_VALUE_BUS_TYPE_PCI", BusTypeName(2).CStr());
  EXPECT_STREQ("ATTR_VALUE_BUS_TYPE_FIBRE", BusTypeName(4).CStr());
  EXPECT_TRUE(BusTypeName(5).IsEmpty());
  EXPECT_TRUE(BusTypeName(5).IsEmpty());
}

}  // namespace
