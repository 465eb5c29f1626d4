#pragma once

// The engine's own tree over a simulated external storage system: the
// start-up registration, a full re-enumeration after loading and after each
// change, and the operations a device offers, performed by their keys.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "tests/discovery/support/DiscoveryBench.h"

namespace HostTest {

typedef DiscoveryTest::DevicePtr DevicePtr;
typedef std::vector<std::pair<std::string, std::string>> Arguments;

// The port name of the server's own fibre adapter.
extern const char kLocalPort[];

// A storage system of the product id reached over fibre (through the
// server's adapter with port kLocalPort) or through a local controller, with
// two logical drives on four drives and the hosts given (scenario "hosts"
// entries).
nlohmann::json BoxEstate(const char* productId, const nlohmann::json& hosts, bool fibre = true);

// Loads the estate, enables the start-up operations (once per process) and
// re-enumerates the whole tree.
void LoadAndDiscover(const nlohmann::json& estate);
// Re-enumerates the whole tree, as the interface does after a write.
void Reenumerate();
// The first device of the type in the tree (walk order).
DevicePtr First(const char* type);
DevicePtr FindById(const std::string& uniqueId);
// The storage system's initiator with the identifier, or null.
DevicePtr Initiator(const std::string& id);
// Every initiator's (identifier, connection name), in tree order.
std::vector<std::pair<std::string, std::string>> ConnectionNames();

// The operation the device offers under that key; null when not offered.
Common::shared_ptr<Core::DeviceOperation> Offered(const DevicePtr& device, const char* operation);
// A new instance of the operation from the device class's catalogue, offered
// or not (for operations the start-up list does not enable).
Common::shared_ptr<Core::DeviceOperation> Catalogued(const DevicePtr& device, const char* operation);
// The filter's reason, or "" when the operation is available.
std::string UnavailableReason(const DevicePtr& device,
                              const Common::shared_ptr<Core::DeviceOperation>& operation);
// Performs the operation with the arguments (each SET unless given).
Core::OperationReturn PerformWith(const DevicePtr& device,
                                  const Common::shared_ptr<Core::DeviceOperation>& operation,
                                  const Arguments& arguments = {});
std::string ResultText(const Core::OperationReturn& result, const char* name);
std::string Describe(const Core::OperationReturn& result);

// The simulated estate as its state file holds it.
nlohmann::json Model();

}  // namespace HostTest
