// The default estate changed under the engine (a drive fails, logical drives
// are created and deleted through the engine's operations, a controller locks
// up): after each change the next re-enumeration gives the tree, the
// operations offered and the reasons of those that are not, that a tree
// built afresh over the same hardware gives. What the engine keeps between
// and within passes (the index of the tree, the judgements of controllers)
// must follow every change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/registry/support/DefaultEstate.h"

namespace ListingAfterChangesTest {

typedef Common::shared_ptr<Core::Device> DevicePtr;

std::string Str(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// The texts of the devices, by unique id (the controllers of a storage
// system each see its enclosure processors, under the same ids): a device's
// attributes, its associations, its available operations and its
// unavailable ones with their reasons.
typedef std::map<std::string, std::multiset<std::string>> TreeText;

void Describe(const DevicePtr& device, TreeText& tree) {
  std::string text;
  for (auto it = device->AttributesBegin(); it != device->AttributesEnd(); ++it) {
    text += Str(it->first) + "=" + Str(it->second.ToString()) + "\n";
  }
  for (auto it = device->AssociationsBegin(); it != device->AssociationsEnd(); ++it) {
    std::set<std::string> members;
    for (auto member = (*it)->DevicesBegin(); member != (*it)->DevicesEnd(); ++member) {
      members.insert(Str((*member)->GetValueString("ATTR_NAME_UNIQUE_ID")));
    }
    text += "association " + Str((*it)->Name()) + ":";
    for (const std::string& member : members) text += " " + member;
    text += "\n";
  }
  for (auto it = device->OperationsBegin(); it != device->OperationsEnd(); ++it) {
    text += "offers " + Str((*it)->Name()) + "\n";
  }
  for (auto it = device->UnavailableOperationsBegin(); it != device->UnavailableOperationsEnd(); ++it) {
    text += "refuses " + Str((*it)->GetValueString("ATTR_NAME_OPERATION_NAME")) + ": " +
            Str((*it)->GetValueString("ATTR_NAME_UNAVAILABLE_REASON")) + "\n";
  }
  tree[Str(device->GetValueString("ATTR_NAME_UNIQUE_ID"))].insert(text);
  for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) Describe(*it, tree);
}

// The tree as the last pass left it against a tree built afresh: the same
// devices, each described alike. The fresh tree stays for the next step.
void ExpectSameAsFresh(const DevicePtr& root, const std::string& when) {
  TreeText kept;
  Describe(root, kept);
  root->Reset();
  // Twice, as the kept tree has been: the controllers of a storage system
  // take turns at what they tell of the devices they share.
  RegistryTest::DefaultEstateRoot();
  RegistryTest::DefaultEstateRoot();
  TreeText fresh;
  Describe(root, fresh);
  for (const auto& [id, text] : fresh) {
    const auto found = kept.find(id);
    if (found == kept.end()) {
      ADD_FAILURE() << when << ": " << id << " is only in the fresh tree";
    } else {
      EXPECT_EQ(found->second, text) << when << ": " << id;
    }
  }
  for (const auto& entry : kept) {
    EXPECT_EQ(fresh.count(entry.first), 1u) << when << ": " << entry.first << " is only in the kept tree";
  }
}

// Performs the operation on the device with its default arguments.
void PerformWithDefaults(const DevicePtr& device, const char* name) {
  ASSERT_NE(device.Get(), nullptr) << name;
  const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(name);
  ASSERT_NE(operation.Get(), nullptr) << name << " is not offered";
  ASSERT_EQ(operation->SetDefaultArguments(device), 0) << name;
  const Core::OperationReturn result = device->Perform(operation);
  ASSERT_TRUE(result.IsSuccess()) << name << ": " << Str(result.GetValueString("ATTR_NAME_STATUS")) << " "
                                  << SelkSim::Control::LastRefusal();
}

TEST(ListingAfterChanges, EachPassAnswersWhatAFreshTreeAnswers) {
  const DevicePtr root = RegistryTest::DefaultEstateRoot();
  // Manual time: a rebuild started by the failed drive must not progress
  // between the kept tree's reading and the fresh one's.
  SelkSim::Control::AdvanceClock(0);
  const std::string controller = "AC:PWTLK0BRH6V0QK";
  ExpectSameAsFresh(root, "as discovered");

  // An array keeps its other logical drive. (An array whose last logical
  // drive the engine deletes stays in the tree, empty, for a new one.)
  PerformWithDefaults(RegistryTest::FindById(root, controller + ",LD:1"),
                      "OPERATION_WRITE_DELETE_LOGICAL_DRIVE");
  RegistryTest::DefaultEstateRoot();
  EXPECT_EQ(RegistryTest::FindById(root, controller + ",LD:1").Get(), nullptr);
  ExpectSameAsFresh(root, "a logical drive deleted");

  PerformWithDefaults(RegistryTest::FindById(root, controller + ",A:0"),
                      "OPERATION_WRITE_CREATE_LOGICAL_DRIVE");
  RegistryTest::DefaultEstateRoot();
  EXPECT_NE(RegistryTest::FindById(root, controller + ",LD:1").Get(), nullptr);
  ExpectSameAsFresh(root, "a logical drive created");

  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 2));
  RegistryTest::DefaultEstateRoot();
  ExpectSameAsFresh(root, "a data drive failed");

  ASSERT_TRUE(SelkSim::Control::LockUpController(0, 0x13));
  RegistryTest::DefaultEstateRoot();
  ExpectSameAsFresh(root, "the controller locked up");
}

}  // namespace ListingAfterChangesTest
