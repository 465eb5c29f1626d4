/*
 * Builds device trees for the read tests from the estate that is currently loaded, and looks
 * things up in them. The discovery helpers each start from a new root, so repeated calls do not
 * share a tree. DiscoverLogicalTree goes on from the controllers to arrays and then logical
 * drives, since each step runs on the devices the step before it found. The lookup helpers answer
 * an empty pointer or empty text instead of failing, which leaves the check to the test.
 */
#include "tests/operations/read/support/ReadEstate.h"

#include <vector>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/DiscoveryText.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/PhysicalDrive.h"

namespace ReadTest {

DevicePtr DiscoverControllers() {
  DevicePtr root = DiscoveryTest::MakeRoot();
  Perform<Operations::DiscoverArrayController>(root);
  return root;
}

nlohmann::json Drives(size_t count, uint64_t blocks) {
  nlohmann::json drives = nlohmann::json::array();
  for (size_t i = 0; i < count; ++i) drives.push_back({{"blocks", blocks}, {"bay", i + 1}});
  return drives;
}

LogicalTree DiscoverLogicalTree(bool ioBypassSupported) {
  LogicalTree tree;
  tree.root = DiscoverControllers();
  tree.controller = Child(tree.root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  // Without a controller the tree comes back with its root alone, so callers check the controller
  // first.
  if (tree.controller.Get() == nullptr) return tree;
  if (ioBypassSupported) {
    // Set before array and logical drive discovery, so the switch is already on the controller
    // when they run.
    tree.controller->SetPrivateAttribute(Core::PrivateAttribute(
        "ATTR_NAME_IO_BYPASS_SUPPORTED", Common::Any(Common::string("ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE"))));
  }
  Perform<Operations::DiscoverArray>(tree.controller);
  tree.arrays = DiscoveryTest::ChildrenOfType(tree.controller, "ATTR_VALUE_TYPE_ARRAY");
  for (const DevicePtr& array : tree.arrays) Perform<Operations::DiscoverLogicalDrive>(array);
  return tree;
}

DevicePtr DiscoverStorageSystems() {
  DevicePtr root = DiscoveryTest::MakeRoot();
  Perform<Operations::DiscoverStorageSystem>(root);
  return root;
}

DevicePtr AddDrive(const DevicePtr& controller, uint16_t number, uint32_t kind) {
  Discovery::PublishChild(*controller, new Schema::PhysicalDrive(nullptr, number, kind));
  return DiscoveryTest::ChildWith(controller, "ATTR_NAME_DEVICE_NUMBER", std::to_string(number));
}

DevicePtr Child(const DevicePtr& device, const char* type, size_t index) {
  const std::vector<DevicePtr> children = DiscoveryTest::ChildrenOfType(device, type);
  return index < children.size() ? children[index] : DevicePtr();
}

std::string Private(const DevicePtr& device, const char* name) {
  return device->GetPrivateAttribute(name).ToString().CStr();
}

std::string ResultText(const Core::OperationReturn& result, const char* name) {
  return result.HasAttribute(name) ? std::string(result.GetValueString(name).CStr()) : std::string();
}

}  // namespace ReadTest
