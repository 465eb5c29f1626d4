#pragma once

// The engine's own tree over a small simulated estate: the start-up
// registration, a full re-enumeration after loading and after each change,
// and the operations a device offers, performed by their keys.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "tests/discovery/support/DiscoveryBench.h"

namespace DriveTest {

typedef DiscoveryTest::DevicePtr DevicePtr;
typedef std::vector<std::pair<std::string, std::string>> Arguments;

// One controller of the model with drives 0..driveCount-1 (bays 1..) and the
// arrays; its unique id is "AC:" + serial.
nlohmann::json Estate(const std::string& serial, const nlohmann::json& arrays, unsigned driveCount = 8,
                      const std::string& model = "PENRITH");

// Loads the estate, enables the start-up operations (once per process) and
// re-enumerates the whole tree.
void LoadAndDiscover(const nlohmann::json& estate);
// Re-enumerates the whole tree, as the interface does after a write.
void Reenumerate();
DevicePtr Find(const std::string& uniqueId);

// The operation the device offers under that key, with the arguments set;
// null when the device does not offer it.
Common::shared_ptr<Core::DeviceOperation> Offered(const DevicePtr& device, const char* operation);
// The filter's reason, or "" when the operation is available.
std::string UnavailableReason(const DevicePtr& device,
                              const Common::shared_ptr<Core::DeviceOperation>& operation);
// Performs the operation with the arguments (each SET).
Core::OperationReturn PerformWith(const DevicePtr& device,
                                  const Common::shared_ptr<Core::DeviceOperation>& operation,
                                  const Arguments& arguments = {});
std::string ResultText(const Core::OperationReturn& result, const char* name);
// Every attribute of the result and the simulator's last refusal, for
// failure messages.
std::string Describe(const Core::OperationReturn& result);

}  // namespace DriveTest
