// The device-diagnostic read over every device of the default simulated
// estate after the start-up discovery: each answers its root, and the drive,
// enclosure, storage-system and tape visits collect what they should there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/DeviceLock.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;
using DiscoveryTest::DevicePtr;

namespace {

void DeCollect(const DevicePtr& device, std::vector<DevicePtr>& all) {
  all.push_back(device);
  std::vector<DevicePtr> children;
  {
    Core::DeviceLock lock(*device);
    for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
      children.push_back(*it);
    }
  }
  for (const DevicePtr& child : children) DeCollect(child, all);
}

TEST(DefaultEstateDiagnostics, EveryDeviceAnswersItsTreeAndTheDriveSideVisitsCollect) {
  unsetenv("SELKSIM_SCENARIO");
  unsetenv("SELKSIM_STATE");
  InitialiseDictionary();
  EnableStartupOperations(false);
  const DevicePtr root = GetDeviceTreeRoot();
  ASSERT_NE(nullptr, root.Get());
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  std::vector<DevicePtr> devices;
  DeCollect(root, devices);

  // The structures each class must show (in this order, among others).
  const std::map<std::string, std::vector<std::string>> expected = {
      {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
       {"PHYSICAL_DRIVE_STATUS", "SENSE_MNP_STATISTICS", "SENSE_MNP_STATISTICS", "MODE_SENSE_10",
        "VPD_PAGE_80", "VPD_PAGE_83"}},
      {"ATTR_VALUE_TYPE_TAPE_DRIVE",
       {"PHYSICAL_DRIVE_STATUS", "PASS_THROUGH_SPECIAL_INQUIRY", "VPD_PAGE_80"}},
      {"ATTR_VALUE_TYPE_SEP", {"PHYSICAL_DRIVE_STATUS"}},
      {"ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", {"PHYSICAL_DRIVE_INFO"}},
      {"ATTR_VALUE_TYPE_STORAGE_SYSTEM",
       {"CACHE_CONFIG_STATUS", "CONTROLLER_PARAMETERS", "MNP_STATUS", "SUBSYSTEM_PARAMETERS",
        "EXTERNAL_BOX_PARAMETERS", "CONNECTION_NAME_INTIATORID_ENTRIES"}},
  };
  std::map<std::string, int> visited;
  for (const DevicePtr& device : devices) {
    const std::string type = device->GetValueString("ATTR_NAME_TYPE").CStr();
    if (!device->HasOperation("OPERATION_READ_DEVICE_DIAGNOSTIC_INFO")) continue;
    SCOPED_TRACE(device->GetValueString("ATTR_NAME_UNIQUE_ID").CStr());
    const Core::OperationReturn result =
        device->Perform(device->GetOperation("OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"));
    EXPECT_TRUE(result.IsSuccess()) << result.GetValueString("ATTR_NAME_STATUS").CStr();
    const NodePtr tree = DiagnosticRoot(result);
    ASSERT_NE(nullptr, tree.Get());
    EXPECT_EQ(type, Attr(tree, "ATTR_NAME_TYPE"));
    ++visited[type];
    auto wanted = expected.find(type);
    if (wanted == expected.end()) continue;
    // Every wanted structure read successfully (a status node holds errors).
    const std::vector<NodePtr> children = Children(tree);
    size_t at = 0;
    for (const std::string& name : wanted->second) {
      while (at < children.size() && Attr(children[at], "ATTR_NAME_NAME") != name) ++at;
      ASSERT_LT(at, children.size()) << name;
      const std::vector<NodePtr> members = Children(children[at]);
      if (name != "PHYSICAL_DRIVE_INFO") ASSERT_FALSE(members.empty()) << name;
      if (!members.empty()) EXPECT_NE("ATTR_NAME_ERROR", Kind(members[0])) << name;
      ++at;
    }
  }
  for (const auto& [type, names] : expected) EXPECT_GT(visited[type], 0) << type;
  EXPECT_GT(visited["ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"], 0);
}

}  // namespace
