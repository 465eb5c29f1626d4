#pragma once

// One controller of the SSD caching firmware family (roaming spares, I/O
// bypass) with numbered drives and arrays, loaded into the simulator and
// discovered through the engine's start-up registration; every load takes a
// new serial number. The operations are performed by their keys on the
// devices that offer them, and results are read back by re-enumerating.

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/SharedPtr.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

namespace SpareTest {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef std::vector<std::pair<std::string, std::string>> Arguments;

nlohmann::json Drive(unsigned number, const char* interfaceName = "SAS", bool solidState = false,
                     uint64_t blocks = 100000000);
nlohmann::json Drives(unsigned count, const char* interfaceName = "SAS", bool solidState = false);
// An array of the drives with one logical drive per RAID text (each of the
// given size) and the spares.
nlohmann::json Array(const std::vector<unsigned>& drives, const std::vector<std::string>& raids,
                     uint64_t blocks = 20000000, const std::vector<unsigned>& spares = {});

// Loads the controller; state: its "state" object (empty for none).
DevicePtr LoadController(const nlohmann::json& drives, const nlohmann::json& arrays,
                         const nlohmann::json& state = nlohmann::json());
// Re-enumerates as the web front end does after a write; the controller again.
DevicePtr Rescan();
void* ControllerHandle(const DevicePtr& controller);

Core::OperationReturn PerformOn(const DevicePtr& device, const char* operation, const Arguments& arguments);
std::string Unavailable(const DevicePtr& device, const char* operation);
Common::shared_ptr<Core::Capability> Tree(const DevicePtr& device, const char* operation);

// The values of the argument offered below the given value of a root
// argument (a choice that opens further arguments).
std::vector<std::string> OfferedBelow(const Common::shared_ptr<Core::Capability>& root, const char* argument,
                                      const std::string& value, const char* inner);

std::vector<DevicePtr> Arrays(const DevicePtr& controller);
std::vector<DevicePtr> LogicalDrives(const DevicePtr& device);
DevicePtr Find(const DevicePtr& root, const std::string& uniqueId);
std::string DriveId(const DevicePtr& controller, unsigned number);
std::string DriveType(const DevicePtr& controller, unsigned number);
std::string Text(const DevicePtr& device, const char* name);
std::string ResultText(const Core::OperationReturn& result, const char* name);
// The drive numbers of the array's spare map.
std::set<unsigned> Spares(const DevicePtr& array);

}  // namespace SpareTest
