// The capability-mask operation: switch setting, the experimental switch's
// companion, failures and the argument description.

#include <gtest/gtest.h>

#include <vector>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/CapabilityMask.h"
#include "discovery/StorageSystemDiscovery.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

const char kExperimental[] = "ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL";
const char kAlignment[] = "ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT";
const char kOffline[] = "ATTR_NAME_CAPABILITY_MASK_OFFLINE";
const char kGeneric[] = "ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER";
const char* const kSwitches[] = {kExperimental,
                                 "ATTR_NAME_CAPABILITY_MASK_ZAVO",
                                 kAlignment,
                                 kGeneric,
                                 kOffline,
                                 "ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG",
                                 "ATTR_NAME_CAPABILITY_MASK_TOLLARD_DEBUG"};

// The switches as the program found them, taken before any test ran.
const bool kOnAtLoad[] = {GetCapabilityMaskExperimental(), GetCapabilityMaskZavo(),
                          GetCapabilityMaskLDAlignment(),  GetCapabilityMaskGenericController(),
                          GetCapabilityMaskOffline(),      GetCapabilityMaskQuenbyDebug(),
                          GetCapabilityMaskTollardDebug()};

// The switches are process-wide: every test starts and ends with all of them
// off, whatever ran before it.
class CapabilityMask : public ::testing::Test {
 protected:
  void SetUp() override { AllOff(); }
  void TearDown() override { AllOff(); }

  Core::OperationReturn Perform(std::initializer_list<std::pair<const char*, std::string>> arguments,
                                Core::DeviceOperation::EnAction action = Core::DeviceOperation::SET) {
    for (const auto& argument : arguments) {
      AddArgument(*m_operation, argument.first, argument.second, action);
    }
    return m_root->Perform(m_operation);
  }
  static std::string Value(const char* name, const char* suffix) {
    return std::string("ATTR_VALUE_") + (name + 10) + suffix;
  }

  DevicePtr m_root = MakeRoot();
  Common::shared_ptr<Core::DeviceOperation> m_operation{new Operations::WriteSetCapabilityMask()};

 private:
  void AllOff() {
    Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetCapabilityMask());
    for (const char* name : kSwitches) AddArgument(*operation, name, Value(name, "_DISABLE"));
    ASSERT_THAT(m_root->Perform(operation), Succeeded());
  }
};

TEST(CapabilityMaskAtLoad, EverySwitchIsOff) {
  for (size_t i = 0; i < std::size(kSwitches); ++i) EXPECT_FALSE(kOnAtLoad[i]) << kSwitches[i];
}

TEST_F(CapabilityMask, DescriptionWithEverySwitchOffMarksEveryDisableCurrent) {
  const Common::shared_ptr<Core::Capability> description = m_operation->GetCapabilities(m_root);
  for (const char* name : {kExperimental, kAlignment, kOffline, kGeneric}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(std::vector<std::string>({Value(name, "_ENABLE"), Value(name, "_DISABLE")}),
              Offered(description, name));
    EXPECT_EQ(std::vector<std::string>({Value(name, "_DISABLE")}), Current(description, name));
    EXPECT_EQ(std::vector<std::string>({Value(name, "_DISABLE")}), Defaults(description, name));
  }
}

// The switches are set in the order the request gives them, and the
// experimental switch turns the alignment switch with it: an alignment
// switch named after it is as named, one named before it as the
// experimental switch sets it.
TEST_F(CapabilityMask, ExperimentalCarriesAlignmentInTheOrderGiven) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> arguments;
    bool experimental, alignment;
  } cases[] = {
      {"experimental on alone", {{kExperimental, "_ENABLE"}}, true, true},
      {"experimental off alone", {{kExperimental, "_DISABLE"}}, false, false},
      {"experimental on, then alignment off", {{kExperimental, "_ENABLE"}, {kAlignment, "_DISABLE"}}, true, false},
      {"alignment off, then experimental on", {{kAlignment, "_DISABLE"}, {kExperimental, "_ENABLE"}}, true, true},
      {"experimental off, then alignment on", {{kExperimental, "_DISABLE"}, {kAlignment, "_ENABLE"}}, false, true},
      {"alignment on, then experimental off", {{kAlignment, "_ENABLE"}, {kExperimental, "_DISABLE"}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool before : {false, true}) {
      Common::shared_ptr<Core::DeviceOperation> start(new Operations::WriteSetCapabilityMask());
      AddArgument(*start, kExperimental, Value(kExperimental, before ? "_ENABLE" : "_DISABLE"));
      ASSERT_THAT(m_root->Perform(start), Succeeded());
      Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetCapabilityMask());
      for (const auto& [name, suffix] : c.arguments) AddArgument(*operation, name, Value(name, suffix));
      EXPECT_THAT(m_root->Perform(operation), Succeeded());
      EXPECT_EQ(GetCapabilityMaskExperimental(), c.experimental) << "from " << before;
      EXPECT_EQ(GetCapabilityMaskLDAlignment(), c.alignment) << "from " << before;
    }
  }
}

// A value the switch does not offer is refused, naming the switch, and no
// switch changes.
TEST_F(CapabilityMask, UnknownValueIsRefused) {
  const Core::OperationReturn refused =
      Perform({{kOffline, Value(kOffline, "_ENABLE")},
               {kGeneric, "ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_MAYBE"}});
  EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ(kGeneric, std::string(refused.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  EXPECT_FALSE(IsGenericControllerCapabilityEnabled());
  EXPECT_FALSE(GetCapabilityMaskOffline());
  EXPECT_THAT(Perform({}), Succeeded());
}

TEST_F(CapabilityMask, AForeignArgumentIsRefusedBeforeAnySwitchChanges) {
  const Core::OperationReturn failed =
      Perform({{kOffline, Value(kOffline, "_ENABLE")}, {"ATTR_NAME_SOMETHING_ELSE", "x"}});
  EXPECT_THAT(failed, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_SOMETHING_ELSE", std::string(failed.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  EXPECT_FALSE(GetCapabilityMaskOffline());
  EXPECT_THAT(Perform({{kOffline, Value(kOffline, "_ENABLE")}}), Succeeded());
  EXPECT_TRUE(GetCapabilityMaskOffline());

  // A switch added rather than set is a kind the description does not
  // take: refused before any switch changes.
  AddArgument(*m_operation, kOffline, Value(kOffline, "_DISABLE"));
  AddArgument(*m_operation, kGeneric, Value(kGeneric, "_ENABLE"), Core::DeviceOperation::ADD);
  const Core::OperationReturn refused = m_root->Perform(m_operation);
  EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ(kGeneric, std::string(refused.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  EXPECT_TRUE(GetCapabilityMaskOffline());
  EXPECT_FALSE(IsGenericControllerCapabilityEnabled());

  Perform({{kOffline, Value(kOffline, "_ENABLE")}});
  EXPECT_EQ(std::vector<std::string>({Value(kOffline, "_ENABLE")}),
            Current(m_operation->GetCapabilities(m_root), kOffline));
}

// A write of the switches reaches the work on a device someone holds where
// it changes that device's discovery or its tasks: the generic-controller
// switch turned off hides the controller whose model the table does not
// know (shown as generic), and leaves a storage system and a controller of
// a known model as they are; a switch that tasks read (all but the
// generic-controller switch and the one no task reads) changes, once turned,
// what every device's tasks offer and plan. A value the write ignores, a
// switch left as it is (the experimental switch also sets the alignment
// switch) and a write refused at an argument before the switch reach
// nothing.
TEST_F(CapabilityMask, ItReachesTheDevicesWhoseDiscoveryOrTasksItChanges) {
  nlohmann::json estate = EveryKind();
  nlohmann::json unknown = Controller("PENRITH", "MYSTERY-1", 7);
  unknown.erase("model");
  unknown["subsystemId"] = 0x12345678;
  estate["controllers"].push_back(unknown);
  Load(estate);
  ASSERT_THAT(Perform({{kGeneric, Value(kGeneric, "_ENABLE")}}), Succeeded());
  const DevicePtr root = MakeRoot();
  DiscoveryTest::Perform<Operations::DiscoverArrayController>(root);
  DiscoveryTest::Perform<Operations::DiscoverStorageSystem>(root);
  const DevicePtr generic = ChildWith(root, "ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_GENERIC");
  const DevicePtr known = ChildWith(root, "ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_PENRITH");
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_NE(generic.Get(), nullptr);
  ASSERT_NE(known.Get(), nullptr);
  ASSERT_EQ(systems.size(), 1u);

  using Reach = Core::DeviceOperation::RootReach;
  const char* const unread = "ATTR_NAME_CAPABILITY_MASK_TOLLARD_DEBUG";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> arguments;
    Reach generic;
    Reach others;  // the known controller and the storage system
  } cases[] = {
      {"the switch off", {{kGeneric, Value(kGeneric, "_DISABLE")}}, Reach::kHides, Reach::kNone},
      {"off after another switch", {{kOffline, Value(kOffline, "_ENABLE")}, {kGeneric, Value(kGeneric, "_DISABLE")}},
       Reach::kHides, Reach::kChangesOffers},
      {"on, as it is", {{kGeneric, Value(kGeneric, "_ENABLE")}}, Reach::kNone, Reach::kNone},
      {"off, then on again", {{kGeneric, Value(kGeneric, "_DISABLE")}, {kGeneric, Value(kGeneric, "_ENABLE")}},
       Reach::kNone, Reach::kNone},
      {"a value the write ignores", {{kGeneric, Value(kGeneric, "_MAYBE")}}, Reach::kNone, Reach::kNone},
      {"other switches", {{kAlignment, Value(kAlignment, "_ENABLE")}, {kOffline, Value(kOffline, "_ENABLE")}},
       Reach::kChangesOffers, Reach::kChangesOffers},
      {"the experimental switch on", {{kExperimental, Value(kExperimental, "_ENABLE")}}, Reach::kChangesOffers,
       Reach::kChangesOffers},
      // In the order given: the alignment switch on, then the experimental
      // switch off, which turns it off again; the other way round it stays on.
      {"the alignment switch on, then the experimental switch off",
       {{kAlignment, Value(kAlignment, "_ENABLE")}, {kExperimental, Value(kExperimental, "_DISABLE")}},
       Reach::kNone, Reach::kNone},
      {"the experimental switch off, then the alignment switch on",
       {{kExperimental, Value(kExperimental, "_DISABLE")}, {kAlignment, Value(kAlignment, "_ENABLE")}},
       Reach::kChangesOffers, Reach::kChangesOffers},
      {"the experimental switch off, as it is", {{kExperimental, Value(kExperimental, "_DISABLE")}}, Reach::kNone,
       Reach::kNone},
      {"the switch no task reads", {{unread, Value(unread, "_ENABLE")}}, Reach::kNone, Reach::kNone},
      {"refused at an argument before it", {{"ATTR_NAME_SOMETHING_ELSE", "x"}, {kGeneric, Value(kGeneric, "_DISABLE")}},
       Reach::kNone, Reach::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Operations::WriteSetCapabilityMask operation;
    for (const auto& [name, value] : c.arguments) AddArgument(operation, name.c_str(), value);
    EXPECT_EQ(operation.ReachOf(*generic), c.generic);
    EXPECT_EQ(operation.ReachOf(*known), c.others);
    EXPECT_EQ(operation.ReachOf(*systems[0]), c.others);
  }
  // Asking changed no switch.
  EXPECT_TRUE(IsGenericControllerCapabilityEnabled());
  EXPECT_FALSE(GetCapabilityMaskOffline());
  EXPECT_FALSE(GetCapabilityMaskLDAlignment());
  EXPECT_FALSE(GetCapabilityMaskExperimental());
}

}  // namespace
