// Every write operation the default estate offers, with a value that one of
// the closed lists at the top of its arguments does not offer and its other
// arguments at their defaults: refused, naming that argument, before
// anything reaches the estate.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "selksim/Control.h"
#include "tests/registry/support/DefaultEstate.h"

namespace ClosedListsTest {

typedef Common::shared_ptr<Core::Device> DevicePtr;

// Copies by length, so the result doesn't depend on where a terminator falls.
std::string Str(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// Holds ids and names rather than pointers, because the test looks the device and its operation up
// afresh for each case.
struct Case {
  std::string device;
  std::string operation;
  std::string argument;
};

// Walks the device and then its children, adding one case per closed list. Only the direct
// children of an operation's capability tree are examined, so an operation with two closed lists
// there gives two cases and a list nested deeper gives none.
void Gather(const DevicePtr& device, std::vector<Case>& cases) {
  for (auto it = device->OperationsBegin(); it != device->OperationsEnd(); ++it) {
    if ((*it)->Type() != Core::DeviceOperation::TYPE_WRITE) continue;
    const Common::shared_ptr<Core::Capability> tree = (*it)->GetCapabilities(device);
    for (auto cls = tree->CapabilitiesBegin(); cls != tree->CapabilitiesEnd(); ++cls) {
      if (!(*cls)->HasAttributeValue(Core::Capability::ATTR_NAME_INSTANCE_RANGE,
                                     Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED))
        continue;
      cases.push_back({Str(device->GetValueString("ATTR_NAME_UNIQUE_ID")), Str((*it)->Name()),
                       Str((*cls)->GetValueString(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME))});
    }
  }
  for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) Gather(*it, cases);
}

TEST(ClosedLists, AValueNoListOffersIsRefusedBeforeAnythingIsSent) {
  std::vector<Case> cases;
  Gather(RegistryTest::DefaultEstateRoot(), cases);
  // Without a minimum, an estate that offered nothing would pass with the loop never entered.
  ASSERT_GT(cases.size(), 20u);
  const std::string estate = SelkSim::Control::ModelJson();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation + " " + c.argument + " on " + c.device);
    const DevicePtr device = RegistryTest::FindById(RegistryTest::DefaultEstateRoot(), c.device);
    if (device.Get() == nullptr) {
      ADD_FAILURE() << "no longer present";
      continue;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(c.operation.c_str());
    if (operation.Get() == nullptr) {
      ADD_FAILURE() << "no longer offered";
      continue;
    }
    // The bad value is set before the defaults are filled in; the test relies on that call leaving
    // it in place, since a default written over it would be a valid choice.
    operation->AddArgument(Core::DeviceOperation::Argument(
        Core::DeviceOperation::SET, Core::Attribute(c.argument.c_str(), "ATTR_VALUE_NOT_OFFERED")));
    operation->SetDefaultArguments(device);
    const Core::OperationReturn result = device->Perform(operation);
    EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", Str(result.GetValueString("ATTR_NAME_STATUS")));
    // The status alone could come from another argument being refused, so the name is compared
    // too.
    EXPECT_EQ(c.argument, Str(result.GetValueString("ATTR_NAME_ARGUMENT_NAME")));
    // Every case is compared with the one snapshot taken before the loop. Restarting after a
    // change keeps it from being reported again for the cases that follow; if the restart fails,
    // the assertion ends the whole test.
    if (SelkSim::Control::ModelJson() != estate) {
      ADD_FAILURE() << "the estate changed";
      std::string error;
      ASSERT_TRUE(SelkSim::Control::Restart(&error)) << error;
    }
  }
}

}  // namespace ClosedListsTest
