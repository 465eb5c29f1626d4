#pragma once

// A controller estate for the creation tests: one controller of the SSD
// caching firmware family with numbered drives, loaded into the simulator and
// discovered through the engine's start-up registration into the process
// tree. Each load uses a new controller serial number, so nothing of an
// earlier test is carried over.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/SharedPtr.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

namespace CreateTest {

inline constexpr char kCreateArray[] = "OPERATION_WRITE_CREATE_ARRAY";

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef std::vector<std::pair<std::string, std::string>> Arguments;

nlohmann::json Drive(unsigned number, const char* interfaceName = "SAS", bool solidState = false,
                     uint64_t blocks = 100000000);
// Drives 0 to count - 1 of one kind.
nlohmann::json Drives(unsigned count, const char* interfaceName = "SAS", bool solidState = false);

// Loads the controller of the model (its "physicalDrives" and "arrays" as the
// scenario takes them) and answers it as the re-enumerated tree shows it.
DevicePtr LoadController(nlohmann::json drives, nlohmann::json arrays = nlohmann::json::array(),
                         const char* model = "PENRITH");
// Loads an external storage system of those drives and arrays, reached
// through the server's fibre adapter, and answers the system as the
// re-enumerated tree shows it.
DevicePtr LoadStorageSystem(nlohmann::json drives, nlohmann::json arrays = nlohmann::json::array());
// Re-enumerates the whole tree and answers the loaded controller (or
// storage system) again.
DevicePtr Rescan();

// The available operation of the device with the arguments (SET), performed;
// a failure when the device does not offer it.
Core::OperationReturn PerformOn(const DevicePtr& device, const char* operation, const Arguments& arguments);
// Why the device does not offer the operation ("" when it does).
std::string Unavailable(const DevicePtr& device, const char* operation);
Common::shared_ptr<Core::Capability> Tree(const DevicePtr& device, const char* operation);

std::vector<DevicePtr> Arrays(const DevicePtr& controller);
std::vector<DevicePtr> LogicalDrives(const DevicePtr& device);
DevicePtr Find(const DevicePtr& root, const std::string& uniqueId);
std::string Text(const DevicePtr& device, const char* name);
std::string ResultText(const Core::OperationReturn& result, const char* name);

// The offered values for the level (and parity groups): the default stripe
// size, default sectors and the largest size with the reason it has, read
// from the creation tree.
struct Offer {
  std::string stripe, sectors, maximum, maximumReason;
};
bool DefaultOffer(const Common::shared_ptr<Core::Capability>& tree, const std::string& raid,
                  const std::string& groups, Offer& offer);
// The same for a chosen stripe size and sectors per track.
bool OfferAt(const Common::shared_ptr<Core::Capability>& tree, const std::string& raid,
             const std::string& stripe, const std::string& sectors, Offer& offer);

}  // namespace CreateTest
