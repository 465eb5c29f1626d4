/*
 * Composes simulated estates as JSON, loads them into the simulator, performs discovery on a root
 * device and picks the results out of the device tree by attribute. The builders only put JSON
 * together; nothing reaches the simulator before Load, so an estate has to be loaded before a
 * discovery is performed. Devices are found among the direct children of the device given, under
 * that device's lock. The remaining helpers drive a narrowed re-enumeration and flatten drive maps
 * and capability trees into containers or text that a test can compare.
 */
#include "tests/discovery/support/DiscoveryBench.h"

#include <gtest/gtest.h>

#include <set>

#include "core/DeviceLock.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "schema/DezOraz.h"
#include "selksim/Control.h"
#include "tests/support/OperationResults.h"

namespace DiscoveryTest {

using nlohmann::json;

// ASSERT_TRUE leaves only this function, so after a refused estate the caller goes on, with the
// failure and the simulator's error text already recorded.
void Load(const json& estate) {
  std::string error;
  ASSERT_TRUE(SelkSim::Control::LoadScenarioText(estate.dump(), &error)) << error;
}

json Controller(const std::string& model, const std::string& serial, unsigned slot) {
  // The PCI bus follows from the slot: slot 3 gives bus 5. Controllers in one estate need
  // different slots, or they share an address.
  return json{{"model", model},
              {"serialNumber", serial},
              {"firmware", "2.10"},
              {"location", {{"kind", "slot"}, {"slot", slot}}},
              {"pci", {{"domain", 0}, {"bus", slot + 2}, {"device", 0}, {"function", 0}}}};
}

json OneControllerEstate(const json& controller) { return json{{"controllers", json::array({controller})}}; }

json EveryKind() {
  json locked = Controller("QUESSEL", "LOCKED01", 5);
  locked["lockupCode"] = 0x1234;
  json remoteA = {{"serialNumber", "KCTL-A"}, {"paths", json::array({{{"host", "fibre:0"}}})}};
  json remoteB = {{"serialNumber", "KCTL-B"}, {"paths", json::array({{{"host", "fibre:0"}}})}};
  // The four controllers take slots 3 to 6 and so buses 5 to 8, which leaves 9, 10 and 11 to the
  // adapters written out below. A controller added in slot 7 would land on the fibre adapter's bus
  // 9. The blanks in the product id and in one description are part of the data, so what a test
  // sees depends on whether the reader trims them.
  return json{
      {"library", {{"version", "Selk 9.40.2"}}},
      {"controllers", json::array({Controller("PENRITH", "PCTL-0001", 3), Controller("LOWRY", "PCTL-0002", 4),
                                   Controller("DUNMORE", "PCTL-OLD", 6), locked})},
      {"fibreAdapters",
       json::array({{{"nodeWwn", "2000001B32A0B0C0"},
                     {"portWwn", "2100001B32A0B0C0"},
                     {"pci", {{"domain", 0}, {"bus", 9}, {"device", 0}, {"function", 0}}}}})},
      {"hostBusAdapters", json::array({{{"serialNumber", "HBA-0001"}, {"firmware", "1.20"}}})},
      {"storageSystems", json::array({{{"productId", "KESTREL 2000    "},
                                       {"chassisSerialNumber", "CHASSIS-77"},
                                       {"controllers", json::array({remoteA, remoteB})}}})},
      {"otherControllers", json::array({{{"pci", {{"bus", 10}, {"device", 3}, {"function", 0}}},
                                         {"description", "  Other RAID  "},
                                         {"deviceName", "oraid0"},
                                         {"subsystemId", 0x11223344}},
                                        {{"pci", {{"bus", 11}, {"device", 0}, {"function", 0}}},
                                         {"description", "xHCI usb host"}}})},
  };
}

// The lock is held for the whole walk. The result holds shared pointers in the order of the child
// list, so it stays usable after the lock is released.
std::vector<DevicePtr> ChildrenOfType(const DevicePtr& device, const char* type) {
  std::vector<DevicePtr> found;
  Core::DeviceLock lock(*device);
  for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_TYPE", type)) {
      found.push_back(*it);
    }
  }
  return found;
}

// The walk stops at the first match, so when several children have the value the earliest in the
// child list is returned.
DevicePtr ChildWith(const DevicePtr& device, const char* name, const std::string& value) {
  Core::DeviceLock lock(*device);
  for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
    if ((*it)->HasAttributeValue(name, value.c_str())) {
      return *it;
    }
  }
  return DevicePtr();
}

std::string Text(const DevicePtr& device, const char* name) { return device->GetValueString(name).CStr(); }

DevicePtr MakeRoot() { return (new Schema::DezOraz())->GetSelf(); }

DevicePtr KeptRoot() {
  // Never destroyed: a root that goes detaches its devices, which tests may
  // still hold.
  static std::vector<DevicePtr>* roots = new std::vector<DevicePtr>();
  // Each call adds another root. The caller gets a copy of the handle, so later growth of the
  // vector does not disturb it.
  roots->push_back(MakeRoot());
  return roots->back();
}

// The operation's result is dropped here, so a failed discovery shows only as missing controllers.
// The status is set afterwards because the controllers are in the tree only once discovery has
// published them.
std::vector<DevicePtr> HealthyControllers(const DevicePtr& root) {
  Perform<Operations::DiscoverArrayController>(root);
  std::vector<DevicePtr> controllers = ChildrenOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  for (const DevicePtr& controller : controllers) {
    controller->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  }
  return controllers;
}

json NumberedDrives(unsigned count) {
  // Starting from an explicit array makes a count of 0 an empty list; a default JSON value would
  // be null.
  json drives = json::array();
  for (unsigned i = 0; i < count; ++i) drives.push_back({{"number", i}});
  return drives;
}

json ArrayOf(const std::vector<unsigned>& drives, const json& logicalDrives,
             const std::vector<unsigned>& spares) {
  return {{"drives", drives}, {"spares", spares}, {"logicalDrives", logicalDrives}};
}

json ControllerEstate(const json& arrays, unsigned driveCount) {
  json controller = Controller("PENRITH", "PCTL-LOGICAL", 3);
  controller["physicalDrives"] = NumberedDrives(driveCount);
  controller["arrays"] = arrays;
  return OneControllerEstate(controller);
}

DevicePtr DiscoverOneController(const json& estate) {
  // The holder is allocated once and never deleted, so the last root is not torn down while the
  // program exits.
  static DevicePtr* root = new DevicePtr();
  // The previous root is still alive while the new estate loads. The assignment that follows
  // releases it, so devices from an earlier call must not be relied on afterwards.
  Load(estate);
  *root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverArrayController>(*root), ZavoTest::Succeeded());
  const std::vector<DevicePtr> controllers = ChildrenOfType(*root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  EXPECT_EQ(1u, controllers.size());
  // With no controller the caller gets an empty pointer, and with several the first; either way
  // the expectation above has already recorded the failure.
  return controllers.empty() ? DevicePtr() : controllers[0];
}

DevicePtr LoadOneController(const json& estate) {
  const DevicePtr controller = DiscoverOneController(estate);
  // Discovery may have returned an empty pointer, which is passed on unchanged.
  if (controller.Get() != nullptr) {
    controller->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  }
  return controller;
}

// Loads nothing itself: it discovers whatever estate was loaded last. When no controller is found,
// at(0) throws std::out_of_range instead of returning an empty pointer.
DevicePtr DiscoveredController() {
  const DevicePtr root = KeptRoot();
  Perform<Operations::DiscoverArrayController>(root);
  return ChildrenOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").at(0);
}

std::set<unsigned> MapMembers(const DriveMap& map) {
  std::set<unsigned> members;
  for (size_t i = 0; i < map.BitCount(); ++i) {
    if (map.Test(i)) members.insert(unsigned(i));
  }
  return members;
}

namespace {

class OnlyNamedDiscoveries : public Core::Device::ReenumeratePredicate {
 public:
  explicit OnlyNamedDiscoveries(const std::vector<std::string>& names)
      : m_names(names.begin(), names.end()) {}
  // The device is ignored, so a listed name is accepted at whatever level of the subtree it is
  // asked about. Names must match exactly.
  bool ShouldDiscover(const DevicePtr&, const Common::string& operation) override {
    return m_names.count(operation.CStr()) != 0;
  }
  bool ShouldRead(const DevicePtr&, const Common::string&) override { return false; }
  bool ShouldAssociate(const DevicePtr&, const Common::string&) override { return false; }

 private:
  std::set<std::string> m_names;
};

}  // namespace

// An empty list refuses every discovery. The predicate lives only for the duration of this call.
void ReenumerateOnly(const DevicePtr& device, const std::vector<std::string>& discoverOperations) {
  OnlyNamedDiscoveries predicate(discoverOperations);
  device->Reenumerate(predicate);
}

void AddArgument(Core::DeviceOperation& operation, const char* name, const std::string& value,
                 Core::DeviceOperation::EnAction action) {
  operation.AddArgument(Core::DeviceOperation::Argument(action, Core::Attribute(name, value.c_str())));
}

namespace {

// Looks two levels deep: a child of the root describes an argument, and its own children are the
// values. A null flag takes every value; otherwise the flag attribute only has to be present,
// whatever it holds. With values A and B where only B has the default flag, Offered gives A and B
// and Defaults gives B.
std::vector<std::string> Instances(const Common::shared_ptr<Core::Capability>& root, const char* argument,
                                   const char* flag) {
  std::vector<std::string> values;
  for (Core::CapabilityList::iterator it = root->CapabilitiesBegin(); it != root->CapabilitiesEnd(); ++it) {
    if (!(*it)->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, argument)) {
      continue;
    }
    for (Core::CapabilityList::iterator i = (*it)->CapabilitiesBegin(); i != (*it)->CapabilitiesEnd(); ++i) {
      if (flag == nullptr || (*i)->HasAttribute(flag)) {
        // The value is stored under the argument's own name, so the same string selects the
        // description and reads the value.
        values.push_back((*i)->GetValueString(argument).CStr());
      }
    }
  }
  return values;
}

}  // namespace

std::vector<std::string> Offered(const Common::shared_ptr<Core::Capability>& root, const char* argument) {
  return Instances(root, argument, nullptr);
}

std::vector<std::string> Current(const Common::shared_ptr<Core::Capability>& root, const char* argument) {
  return Instances(root, argument, Core::Capability::ATTR_NAME_CURRENT_VALUE);
}

std::vector<std::string> Defaults(const Common::shared_ptr<Core::Capability>& root, const char* argument) {
  return Instances(root, argument, Core::Capability::ATTR_NAME_DEFAULT_VALUE);
}

namespace {

// Writes the node before its children, each level indented two spaces more. Attributes and
// children keep their stored order, so the same content in another order gives a different text.
void WriteCapability(Core::Capability& node, const std::string& indent, std::string& out) {
  const Common::string kind = node.Kind();
  out += indent + std::string(kind.CStr(), kind.Length());
  for (auto it = node.AttributesBegin(); it != node.AttributesEnd(); ++it) {
    const Common::string value = it->second.ToString();
    out += " " + std::string(it->first.CStr(), it->first.Length()) + "=" +
           std::string(value.CStr(), value.Length());
  }
  out += "\n";
  for (auto it = node.CapabilitiesBegin(); it != node.CapabilitiesEnd(); ++it)
    WriteCapability(**it, indent + "  ", out);
}

}  // namespace

std::string CapabilityText(Core::Capability& root) {
  std::string out;
  WriteCapability(root, "", out);
  return out;
}

}  // namespace DiscoveryTest
