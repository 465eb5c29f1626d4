// The capability-mask operation: switch setting, the experimental switch's
// companion, failures and the argument description.

#include <gtest/gtest.h>

#include "discovery/CapabilityMask.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiscoveryTest;

namespace {

const char kExperimental[] = "ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL";
const char kAlignment[] = "ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT";
const char kOffline[] = "ATTR_NAME_CAPABILITY_MASK_OFFLINE";
const char kGeneric[] = "ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER";

class CapabilityMask : public ::testing::Test {
 protected:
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
};

TEST_F(CapabilityMask, DescriptionAtLoadMarksEveryDisableCurrent) {
  const Common::shared_ptr<Core::Capability> description = m_operation->GetCapabilities(m_root);
  for (const char* name : {kExperimental, kAlignment, kOffline, kGeneric}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(std::vector<std::string>({Value(name, "_ENABLE"), Value(name, "_DISABLE")}),
              Offered(description, name));
    EXPECT_EQ(std::vector<std::string>({Value(name, "_DISABLE")}), Current(description, name));
    EXPECT_EQ(std::vector<std::string>({Value(name, "_DISABLE")}), Defaults(description, name));
  }
}

TEST_F(CapabilityMask, ExperimentalCarriesAlignmentUnlessALaterArgumentSetsIt) {
  EXPECT_TRUE(
      Perform({{kExperimental, Value(kExperimental, "_ENABLE")}, {kAlignment, Value(kAlignment, "_DISABLE")}})
          .IsSuccess());
  EXPECT_TRUE(GetCapabilityMaskExperimental());
  EXPECT_FALSE(GetCapabilityMaskLDAlignment());

  Perform({{kAlignment, Value(kAlignment, "_ENABLE")}, {kExperimental, Value(kExperimental, "_DISABLE")}});
  EXPECT_FALSE(GetCapabilityMaskExperimental());
  EXPECT_FALSE(GetCapabilityMaskLDAlignment());
}

TEST_F(CapabilityMask, UnknownValueIsIgnored) {
  EXPECT_TRUE(Perform({{kGeneric, "ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_MAYBE"}}).IsSuccess());
  EXPECT_FALSE(IsGenericControllerCapabilityEnabled());
  EXPECT_TRUE(Perform({}).IsSuccess());
}

TEST_F(CapabilityMask, ForeignArgumentFailsAfterEarlierOnesTookEffect) {
  const Core::OperationReturn failed =
      Perform({{kOffline, Value(kOffline, "_ENABLE")}, {"ATTR_NAME_SOMETHING_ELSE", "x"}});
  EXPECT_STREQ("ATTR_VALUE_STATUS_FAILURE", failed.GetValueString("ATTR_NAME_STATUS").CStr());
  EXPECT_TRUE(GetCapabilityMaskOffline());

  AddArgument(*m_operation, kOffline, Value(kOffline, "_DISABLE"));
  AddArgument(*m_operation, kGeneric, Value(kGeneric, "_ENABLE"), Core::DeviceOperation::ADD);
  EXPECT_FALSE(m_root->Perform(m_operation).IsSuccess());
  EXPECT_FALSE(GetCapabilityMaskOffline());
  EXPECT_FALSE(IsGenericControllerCapabilityEnabled());

  Perform({{kOffline, Value(kOffline, "_ENABLE")}});
  EXPECT_EQ(std::vector<std::string>({Value(kOffline, "_ENABLE")}),
            Current(m_operation->GetCapabilities(m_root), kOffline));
}

}  // namespace
