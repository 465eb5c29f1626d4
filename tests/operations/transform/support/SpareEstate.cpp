/*
 * Builds the JSON for a simulated controller, loads it into the simulator and hands back the
 * device the engine's tree holds for it; the other helpers perform operations on such devices and
 * read the outcome as plain text. LoadController keeps the new serial number in g_serial and
 * Rescan looks the controller up by it, so a load has to come before a Rescan, and Rescan follows
 * the latest load. After a write, call Rescan before reading drives, arrays or spares from the
 * tree. Lookups that find nothing mostly answer with an empty value instead of stopping the test.
 */
#include "tests/operations/transform/support/SpareEstate.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/DeviceInterfaces.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/DeviceOperation.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "schema/Array.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"

using nlohmann::json;

namespace SpareTest {

namespace {
std::string g_serial;
}

json Drive(unsigned number, const char* interfaceName, bool solidState, uint64_t blocks) {
  return json{{"number", number},
              {"interface", interfaceName},
              {"media", solidState ? "solidState" : "rotating"},
              {"blocks", blocks}};
}

json Drives(unsigned count, const char* interfaceName, bool solidState) {
  json drives = json::array();
  for (unsigned n = 0; n < count; ++n) drives.push_back(Drive(n, interfaceName, solidState));
  return drives;
}

json Array(const std::vector<unsigned>& drives, const std::vector<std::string>& raids, uint64_t blocks,
           const std::vector<unsigned>& spares) {
  json logical = json::array();
  for (const std::string& raid : raids) logical.push_back({{"raid", raid}, {"blocks", blocks}});
  return DiscoveryTest::ArrayOf(drives, logical, spares);
}

DevicePtr LoadController(const json& drives, const json& arrays, const json& state) {
  // The counter lasts for the whole process: the first load is SPARE-1, the second SPARE-2. A
  // device still in the tree from an earlier load therefore cannot be found under the new id.
  static int serial = 0;
  g_serial = "SPARE-" + std::to_string(++serial);
  json controller = DiscoveryTest::Controller("PENRITH", g_serial, 3);
  controller["physicalDrives"] = drives;
  controller["arrays"] = arrays;
  // A null state leaves the key out of the scenario altogether instead of writing a JSON null.
  if (!state.is_null()) controller["state"] = state;
  ::unsetenv("SELKSIM_STATE");
  SelkSim::Control::SetStateFile("");
  DiscoveryTest::Load(DiscoveryTest::OneControllerEstate(controller));
  // Registration runs on the first load only, once the estate is in the simulator and before
  // Rescan looks for the controller.
  static bool started = false;
  if (!started) {
    started = true;
    EnableStartupOperations(false);
  }
  return Rescan();
}

DevicePtr Rescan() {
  const DevicePtr root = GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  // After a load the new serial is not in the tree yet, so the first search fails and the whole
  // tree is rescanned. After a write the controller is found at once and only the part from it
  // downwards is enumerated again. If both searches fail, the null pointer is returned for the
  // caller to check.
  DevicePtr controller = Find(root, "AC:" + g_serial);
  if (controller.Get() == nullptr) {
    RescanDeviceTree(false, everything);
    controller = Find(root, "AC:" + g_serial);
  }
  if (controller.Get() != nullptr) ReenumerateDevice(controller, false, everything);
  return controller;
}

void* ControllerHandle(const DevicePtr& controller) {
  // A dynamic_cast of a null pointer gives null, so a missing controller and a device of another
  // type both end in a null handle.
  ConcreteBMICDevice* device = dynamic_cast<ConcreteBMICDevice*>(controller.Get());
  return device != nullptr ? device->GetHandle() : nullptr;
}

// Three outcomes: empty when the operation is offered, the listed reason when the device names it
// as unavailable, and "not listed" when it is in neither place. The device must not be null.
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
    // ADD_FAILURE marks the test as failed but lets it run on, so a failure status is returned for
    // the caller's own checks.
    ADD_FAILURE() << operation << " is not offered: " << Unavailable(device, operation);
    return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
  }
  const Common::shared_ptr<Core::DeviceOperation> op = device->GetOperation(operation);
  for (const auto& argument : arguments)
    DiscoveryTest::AddArgument(*op, argument.first.c_str(), argument.second);
  return device->Perform(op);
}

Common::shared_ptr<Core::Capability> Tree(const DevicePtr& device, const char* operation) {
  // An operation that is not offered gives an empty capability instead of null, so OfferedBelow
  // can walk the result and simply finds nothing.
  if (!device->HasOperation(operation)) return Common::shared_ptr<Core::Capability>(new Core::Capability());
  return device->GetOperation(operation)->GetCapabilities(device);
}

std::vector<std::string> OfferedBelow(const Common::shared_ptr<Core::Capability>& root, const char* argument,
                                      const std::string& value, const char* inner) {
  // Walks two levels: the root's children stand for arguments, and their children for the values
  // of that argument. The first value equal to the wanted one decides, and the inner argument's
  // choices are read below it. An empty result can mean that the argument or the value is absent
  // as well as that nothing is offered below it.
  for (Core::CapabilityList::iterator it = root->CapabilitiesBegin(); it != root->CapabilitiesEnd(); ++it) {
    if (!(*it)->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, argument)) continue;
    for (Core::CapabilityList::iterator i = (*it)->CapabilitiesBegin(); i != (*it)->CapabilitiesEnd(); ++i) {
      if ((*i)->GetValueString(argument) == value.c_str()) return DiscoveryTest::Offered(*i, inner);
    }
  }
  return {};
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

std::string DriveId(const DevicePtr& controller, unsigned number) {
  // For a controller with the id AC:SPARE-1, drive 3 becomes "AC:SPARE-1,PD:3". DriveType searches
  // by this exact text.
  return Text(controller, "ATTR_NAME_UNIQUE_ID") + ",PD:" + std::to_string(number);
}

std::string DriveType(const DevicePtr& controller, unsigned number) {
  return Text(Find(controller, DriveId(controller, number)), "ATTR_NAME_DRIVE_TYPE");
}

std::string Text(const DevicePtr& device, const char* name) {
  // A null device and a missing attribute both read as empty, which lets DriveType pass on the
  // result of Find unchecked.
  return device.Get() != nullptr && device->HasAttribute(name) ? device->GetValueString(name).CStr() : "";
}

std::string ResultText(const Core::OperationReturn& result, const char* name) {
  return result.HasAttribute(name) ? result.GetValueString(name).CStr() : "";
}

std::set<unsigned> Spares(const DevicePtr& array) {
  Schema::Array* found = dynamic_cast<Schema::Array*>(array.Get());
  // Something that is not an array gives the same empty set as an array without spares.
  if (found == nullptr) return {};
  return DiscoveryTest::MapMembers(found->GetSpareDriveMap());
}

}  // namespace SpareTest
