/*
 * Puts a simulated array controller or external storage system into the process device tree and
 * lets the creation tests perform operations on it and read the capability trees it offers. A load
 * stores the new serial number in one of two file-wide strings, hands the estate to the simulator
 * and ends in Rescan, which uses those strings to find the device again. A load therefore has to
 * come before a Rescan, and the latest load decides which device is answered. The capability
 * helpers walk a creation tree from argument to value and pass a null node along, so that a
 * missing branch ends as a plain false.
 */
#include "tests/operations/create/support/CreateEstate.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/DeviceOperation.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"

using nlohmann::json;

namespace CreateTest {

namespace {

// Serial number of the controller loaded last. LoadStorageSystem leaves it as it was, so it counts
// only while g_chassis is empty.
std::string g_serial;
// The loaded storage system's chassis serial number; empty for a controller.
std::string g_chassis;

// Both loaders call this, but the start-up registration runs once in the process, on the first
// load. The later loads rely on Rescan to bring their devices into the tree.
void StartOnce() {
  static bool started = false;
  if (!started) {
    started = true;
    EnableStartupOperations(false);
  }
}

// Compares the chassis serial number of the storage systems below the root with that of the latest
// load, so another system in the tree is not mistaken for it. The empty pointer for no match tells
// Rescan that the tree does not show the system yet.
DevicePtr LoadedStorageSystem(const DevicePtr& root) {
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM"));
  Core::DeviceList systems;
  finder.Find(systems, Core::DeviceFinder::DIRECTION_DOWN);
  for (Core::DeviceList::iterator it = systems.Begin(); it != systems.End(); ++it) {
    if ((*it)->GetValueString("ATTR_NAME_CHASSIS_SERIAL_NUMBER") == g_chassis.c_str()) return *it;
  }
  return DevicePtr();
}

// A null node is handed straight back, so lookups can be nested without a check at each step and
// the caller tests the final result.
Common::shared_ptr<Core::Capability> ChildWith(const Common::shared_ptr<Core::Capability>& node,
                                               const char* name, const std::string& value) {
  if (node.Get() == nullptr) return node;
  Core::CapabilityFinder finder(node);
  finder.AddAttribute(Core::Attribute(name, value.c_str()));
  return finder.FindFirst();
}

// In the creation tree a class node names an argument and the nodes found from it carry that
// argument's values. The RAID 5 node is thus reached in two steps: ArgumentClass(tree,
// "ATTR_NAME_RAID"), then ChildWith on the result with "ATTR_NAME_RAID" and "5".
Common::shared_ptr<Core::Capability> ArgumentClass(const Common::shared_ptr<Core::Capability>& node,
                                                   const char* name) {
  return ChildWith(node, Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, name);
}

// Finds the value node marked as the default from a class node; a null class gives null, as does a
// class without a default.
Common::shared_ptr<Core::Capability> DefaultOf(const Common::shared_ptr<Core::Capability>& node) {
  return ChildWith(node, Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                   Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

// The check of blocks also covers null input: null sectors give null blocks, and both callers look
// sectors up from stripe, so a null stripe ends here too, before anything is dereferenced. On
// false the offer is unchanged.
bool ReadOffer(const Common::shared_ptr<Core::Capability>& stripe,
               const Common::shared_ptr<Core::Capability>& sectors, Offer& offer) {
  const Common::shared_ptr<Core::Capability> blocks = ArgumentClass(sectors, "ATTR_NAME_USEABLE_BLOCKS");
  if (blocks.Get() == nullptr) return false;
  offer.stripe = stripe->GetValueString("ATTR_NAME_STRIPE_SIZE").CStr();
  offer.sectors = sectors->GetValueString("ATTR_NAME_SECTORS").CStr();
  offer.maximum = blocks->GetValueString(Core::Capability::ATTR_NAME_MAXIMUM_VALUE).CStr();
  // The reason is optional in the tree. Without it maximumReason stays as the caller passed it, so
  // start from a fresh Offer.
  if (blocks->HasAttribute("ATTR_NAME_MAXIMUM_VALUE_REASON"))
    offer.maximumReason = blocks->GetValueString("ATTR_NAME_MAXIMUM_VALUE_REASON").CStr();
  return true;
}

}  // namespace

json Drive(unsigned number, const char* interfaceName, bool solidState, uint64_t blocks) {
  return json{{"number", number},
              {"interface", interfaceName},
              {"media", solidState ? "solidState" : "rotating"},
              {"blocks", blocks}};
}

// Leaves out the block count, so each drive takes the default declared for Drive. A count of 3
// gives drives 0, 1 and 2; a count of 0 gives an empty array.
json Drives(unsigned count, const char* interfaceName, bool solidState) {
  json drives = json::array();
  for (unsigned n = 0; n < count; ++n) drives.push_back(Drive(n, interfaceName, solidState));
  return drives;
}

DevicePtr LoadController(json drives, json arrays, const char* model) {
  static int serial = 0;
  // The counter is raised before use, so the first controller is CREATE-1. A new serial number
  // also means new unique IDs, which keeps lookups from hitting a device of an earlier load.
  g_serial = "CREATE-" + std::to_string(++serial);
  json controller = DiscoveryTest::Controller(model, g_serial, 3);
  controller["physicalDrives"] = drives;
  controller["arrays"] = arrays;
  // Rescan chooses by this string. If it kept the value of an earlier LoadStorageSystem, Rescan
  // would look for that storage system instead of this controller.
  g_chassis.clear();
  ::unsetenv("SELKSIM_STATE");
  SelkSim::Control::SetStateFile("");
  DiscoveryTest::Load(DiscoveryTest::OneControllerEstate(controller));
  StartOnce();
  return Rescan();
}

DevicePtr LoadStorageSystem(json drives, json arrays) {
  static int serial = 0;
  g_chassis = "CREATE-BOX-" + std::to_string(++serial);
  // Bays count from 1 in list order, so the drive at index 0 sits in bay 1. A bay the scenario had
  // set is overwritten, in this function's own copy of the list.
  for (size_t n = 0; n < drives.size(); ++n) drives[n]["bay"] = n + 1;
  // The system gets one controller, whose serial number is the chassis number with "-A" added. Its
  // path names the host "fibre:0", and the estate loaded further down supplies one fibre adapter.
  json system = {
      {"productId", "TALLIS SAS 6000 "},
      {"chassisSerialNumber", g_chassis},
      {"physicalDrives", drives},
      {"arrays", arrays},
      {"controllers", json::array({{{"serialNumber", g_chassis + "-A"},
                                    {"paths", json::array({{{"host", "fibre:0"}, {"port", 0}}})}}})}};
  ::unsetenv("SELKSIM_STATE");
  SelkSim::Control::SetStateFile("");
  // Handles of the estate before are gone once another is loaded: its
  // devices leave the tree first.
  DiscoveryTest::Load(json::object());
  StartOnce();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  DiscoveryTest::Load(
      {{"storageSystems", json::array({system})},
       {"fibreAdapters", json::array({{{"nodeWwn", "20000090FA0A0C01"}, {"portWwn", "10000090FA0A0C01"}}})}});
  return Rescan();
}

// As the web front end does after a request: the controller's own
// re-enumeration, which starts from a fresh call cache.
DevicePtr Rescan() {
  const DevicePtr root = GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  // A set chassis number means the latest load was a storage system. After a load the device is
  // usually not in the tree yet, so a failed lookup rescans the whole tree and looks once more; a
  // second miss is returned as a null pointer.
  if (!g_chassis.empty()) {
    DevicePtr system = LoadedStorageSystem(root);
    if (system.Get() == nullptr) {
      RescanDeviceTree(false, everything);
      system = LoadedStorageSystem(root);
    }
    if (system.Get() != nullptr) ReenumerateDevice(system, false, everything);
    return system;
  }
  // A controller's unique ID is "AC:" and its serial number, for example "AC:CREATE-1".
  DevicePtr controller = Find(root, "AC:" + g_serial);
  if (controller.Get() == nullptr) {
    RescanDeviceTree(false, everything);
    controller = Find(root, "AC:" + g_serial);
  }
  if (controller.Get() != nullptr) ReenumerateDevice(controller, false, everything);
  return controller;
}

// Gives three kinds of answer: an empty string when the operation is offered, the published reason
// when it is listed as unavailable, and "not listed" when the device mentions it in neither place.
std::string Unavailable(const DevicePtr& device, const char* operation) {
  if (device->HasOperation(operation)) return "";
  for (Core::UnavailableOperationList::iterator it = device->UnavailableOperationsBegin();
       it != device->UnavailableOperationsEnd(); ++it) {
    if ((*it)->GetValueString("ATTR_NAME_OPERATION_NAME") == operation)
      return (*it)->GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
  }
  return "not listed";
}

Core::OperationReturn PerformOn(const DevicePtr& device, const char* operation, const Arguments& arguments) {
  if (!device->HasOperation(operation)) {
    // ADD_FAILURE marks the test as failed but does not leave it, so a failure result is returned
    // for the caller to go on with.
    ADD_FAILURE() << operation << " is not offered: " << Unavailable(device, operation);
    return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
  }
  const Common::shared_ptr<Core::DeviceOperation> op = device->GetOperation(operation);
  for (const auto& argument : arguments)
    DiscoveryTest::AddArgument(*op, argument.first.c_str(), argument.second);
  return device->Perform(op);
}

// An operation that is not offered gives a new, empty capability instead of null, so the result
// can be dereferenced without a check.
Common::shared_ptr<Core::Capability> Tree(const DevicePtr& device, const char* operation) {
  if (!device->HasOperation(operation)) return Common::shared_ptr<Core::Capability>(new Core::Capability());
  return device->GetOperation(operation)->GetCapabilities(device);
}

std::vector<DevicePtr> Arrays(const DevicePtr& controller) {
  std::vector<DevicePtr> found;
  Core::DeviceList arrays = FindArrays(controller);
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) found.push_back(*it);
  return found;
}

std::vector<DevicePtr> LogicalDrives(const DevicePtr& device) {
  std::vector<DevicePtr> found;
  Core::DeviceList drives = FindLogicalDrives(device);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) found.push_back(*it);
  return found;
}

DevicePtr Find(const DevicePtr& root, const std::string& uniqueId) {
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", uniqueId.c_str()));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// A null device and a missing attribute both read as an empty string, so a test can compare
// directly, but it cannot tell those cases from an attribute that is empty.
std::string Text(const DevicePtr& device, const char* name) {
  return device.Get() != nullptr && device->HasAttribute(name) ? device->GetValueString(name).CStr() : "";
}

std::string ResultText(const Core::OperationReturn& result, const char* name) {
  return result.HasAttribute(name) ? result.GetValueString(name).CStr() : "";
}

// Walks from the RAID level through the parity group count, the default stripe size and the
// default sectors to the usable blocks. An empty groups string skips the parity group step, for
// levels whose stripe sizes are looked up from the level itself. A missing step gives false.
bool DefaultOffer(const Common::shared_ptr<Core::Capability>& tree, const std::string& raid,
                  const std::string& groups, Offer& offer) {
  Common::shared_ptr<Core::Capability> level =
      ChildWith(ArgumentClass(tree, "ATTR_NAME_RAID"), "ATTR_NAME_RAID", raid);
  if (level.Get() == nullptr) return false;
  if (!groups.empty())
    level = ChildWith(ArgumentClass(level, "ATTR_NAME_PARITY_GROUP_COUNT"), "ATTR_NAME_PARITY_GROUP_COUNT",
                      groups);
  const Common::shared_ptr<Core::Capability> stripe =
      DefaultOf(ArgumentClass(level, "ATTR_NAME_STRIPE_SIZE"));
  return ReadOffer(stripe, DefaultOf(ArgumentClass(stripe, "ATTR_NAME_SECTORS")), offer);
}

// Takes the same walk with the caller's values in place of the defaults. There is no parity group
// step, so the stripe sizes are looked up from the level node.
bool OfferAt(const Common::shared_ptr<Core::Capability>& tree, const std::string& raid,
             const std::string& stripe, const std::string& sectors, Offer& offer) {
  const Common::shared_ptr<Core::Capability> level =
      ChildWith(ArgumentClass(tree, "ATTR_NAME_RAID"), "ATTR_NAME_RAID", raid);
  const Common::shared_ptr<Core::Capability> size =
      ChildWith(ArgumentClass(level, "ATTR_NAME_STRIPE_SIZE"), "ATTR_NAME_STRIPE_SIZE", stripe);
  return ReadOffer(size, ChildWith(ArgumentClass(size, "ATTR_NAME_SECTORS"), "ATTR_NAME_SECTORS", sectors),
                   offer);
}

}  // namespace CreateTest
