#pragma once

// Scenario builders and tree queries for the discovery tests: small estates
// in code, loaded into the simulated library.

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "commands/DriveMap.h"
#include "common/SharedPtr.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"

namespace DiscoveryTest {

typedef Common::shared_ptr<Core::Device> DevicePtr;

// Performs a new operation of the type on the device.
template <class Operation>
Core::OperationReturn Perform(const DevicePtr& device) {
  return device->Perform(Common::shared_ptr<Core::DeviceOperation>(new Operation()));
}

// Loads the estate; fails the test when the simulator refuses it.
void Load(const nlohmann::json& estate);

// A local controller of the model with a serial number and a slot.
nlohmann::json Controller(const std::string& model, const std::string& serial, unsigned slot);
// An estate of that one local controller.
nlohmann::json OneControllerEstate(const nlohmann::json& controller);

// An estate with one of every kind discovery finds: two local controllers,
// one unsupported model, a locked-up controller, a fibre adapter, a host bus
// adapter board, an external storage system reached by two paths, other
// makers' controllers (one USB).
nlohmann::json EveryKind();

// The direct children of the device whose "ATTR_NAME_TYPE" is the type.
std::vector<DevicePtr> ChildrenOfType(const DevicePtr& device, const char* type);
// The child whose attribute has the value; empty when none.
DevicePtr ChildWith(const DevicePtr& device, const char* name, const std::string& value);
std::string Text(const DevicePtr& device, const char* name);

// A new root owned through its own self handle, outside the process's tree.
DevicePtr MakeRoot();
// A new root kept for the rest of the program.
DevicePtr KeptRoot();

// The estate's local controllers discovered under the root, each marked
// healthy ("ATTR_NAME_STATUS" OK) as the controller information read would.
std::vector<DevicePtr> HealthyControllers(const DevicePtr& root);
// Logical configuration builders: physical drives numbered 0 to count - 1;
// one array of a configuration (data drives, logical drives, spares); an
// estate of one controller with drives and arrays.
nlohmann::json NumberedDrives(unsigned count);
nlohmann::json ArrayOf(const std::vector<unsigned>& drives, const nlohmann::json& logicalDrives,
                       const std::vector<unsigned>& spares = {});
nlohmann::json ControllerEstate(const nlohmann::json& arrays, unsigned driveCount = 12);
// Loads the estate and answers its one local controller as discovery
// publishes it, under a root kept until the next call of either (a root that
// goes detaches its tree).
DevicePtr DiscoverOneController(const nlohmann::json& estate);
// The same, marked healthy.
DevicePtr LoadOneController(const nlohmann::json& estate);
// The loaded estate's first local controller, under a root kept for the rest
// of the program.
DevicePtr DiscoveredController();
// The drive numbers set in a map.
std::set<unsigned> MapMembers(const DriveMap& map);

// Re-enumerates the device's subtree running only the named discover
// operations (no reads, no associations). The operations must be enabled
// (EnableStartupOperations).
void ReenumerateOnly(const DevicePtr& device, const std::vector<std::string>& discoverOperations);
// Adds an argument (SET unless another action is given).
void AddArgument(Core::DeviceOperation& operation, const char* name, const std::string& value,
                 Core::DeviceOperation::EnAction action = Core::DeviceOperation::SET);

// The values an argument description offers, in order, and those marked
// current or default.
std::vector<std::string> Offered(const Common::shared_ptr<Core::Capability>& root, const char* argument);
std::vector<std::string> Current(const Common::shared_ptr<Core::Capability>& root, const char* argument);
std::vector<std::string> Defaults(const Common::shared_ptr<Core::Capability>& root, const char* argument);
// A whole description as text, a node a line (kind and attributes), children
// indented below it: for comparing two descriptions.
std::string CapabilityText(Core::Capability& root);

}  // namespace DiscoveryTest
