// Over the default estate (several controllers, a storage system): the
// write operations' availability and argument descriptions worked out for
// every device within one pass's memos, as the tree script does, are what
// each device gives when asked alone. A memo answered for the wrong
// controller, or kept past a change, would show here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "core/OperationRegistry.h"
#include "core/PassMemo.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/registry/support/DefaultEstate.h"

namespace ChoicesInOnePass {

typedef Common::shared_ptr<Core::Device> DevicePtr;

std::string Str(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// Every write operation of every device: the filter's verdict, and the
// description when it is available. A device that several controllers see
// is asked once per place in the tree.
std::map<std::string, std::string> Answers(const DevicePtr& root) {
  std::map<std::string, std::string> answers;
  std::vector<DevicePtr> devices{root};
  for (size_t i = 0; i < devices.size(); ++i) {
    for (auto it = devices[i]->ChildrenBegin(); it != devices[i]->ChildrenEnd(); ++it) devices.push_back(*it);
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    const DevicePtr& device = devices[i];
    Core::OperationRegistry* registry = dynamic_cast<Core::OperationRegistry*>(device.Get());
    if (registry == nullptr) continue;
    for (auto it = registry->OperationsBegin(); it != registry->OperationsEnd(); ++it) {
      if ((*it)->Type() != Core::DeviceOperation::TYPE_WRITE) continue;
      const std::string key = std::to_string(i) + " " + Str(device->GetValueString("ATTR_NAME_UNIQUE_ID")) +
                              " " + Str((*it)->Name());
      const Core::FilterReturn verdict = (*it)->Filter()->Apply(device);
      std::string text = "available\n";
      if (!verdict.IsAvailable())
        text = "refused " + Str(verdict.GetValueString("ATTR_NAME_UNAVAILABLE_REASON")) + "\n";
      if (verdict.IsAvailable()) text += DiscoveryTest::CapabilityText(*(*it)->GetCapabilities(device));
      answers[key] = text;
    }
  }
  return answers;
}

void ExpectSameWithinOnePass(const DevicePtr& root, const std::string& when) {
  const std::map<std::string, std::string> alone = Answers(root);
  std::map<std::string, std::string> kept;
  {
    Core::PassMemo::Scope memo;
    kept = Answers(root);
  }
  ASSERT_EQ(alone.size(), kept.size()) << when;
  for (const auto& [key, text] : alone) EXPECT_EQ(text, kept[key]) << when << ": " << key;
}

TEST(ChoicesInOnePass, AreWhatEachDeviceGivesAlone) {
  const DevicePtr root = RegistryTest::DefaultEstateRoot();
  ExpectSameWithinOnePass(root, "as discovered");

  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 2));
  RegistryTest::DefaultEstateRoot();
  ExpectSameWithinOnePass(root, "a data drive failed");
}

}  // namespace ChoicesInOnePass
