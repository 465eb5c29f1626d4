#pragma once

// The engine's own tree over one simulated controller with numbered drives:
// the start-up registration, a full re-enumeration after loading and after
// each change (as the interface does after a write), the arrays and logical
// drives as the tree shows them, and the operations they offer.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "tables/Selk.h"
#include "tests/discovery/support/DiscoveryBench.h"

namespace TransformTest {

typedef DiscoveryTest::DevicePtr DevicePtr;
typedef std::vector<std::pair<std::string, std::string>> Arguments;

// One controller with drives 0..driveCount-1 of `blocks` blocks each and the
// arrays (as the scenario takes them); its unique id is "AC:" + serial.
nlohmann::json Estate(const std::string& serial, const nlohmann::json& arrays, unsigned driveCount = 8,
                      uint64_t blocks = 100000000);
// Loads the estate, enables the start-up operations (once per process) and
// re-enumerates the whole tree.
void LoadAndDiscover(const nlohmann::json& estate);
void Reenumerate();
DevicePtr Find(const std::string& uniqueId);
DevicePtr Controller(const std::string& serial);
SELK_HANDLE ControllerHandle(const std::string& serial);

// The arrays of the controller in tree order, and the logical drives below a
// device in walk order.
std::vector<DevicePtr> Arrays(const std::string& serial);
std::vector<DevicePtr> LogicalDrives(const DevicePtr& device);
// The logical drive with that number under the controller.
DevicePtr LogicalDrive(const std::string& serial, unsigned number);
std::string Text(const DevicePtr& device, const char* name);
uint64_t Number(const DevicePtr& device, const char* name);
// The data drive numbers of an array.
std::vector<unsigned> DataDrives(const DevicePtr& array);

// The operation the device offers under that key; null when it does not.
Common::shared_ptr<Core::DeviceOperation> Offered(const DevicePtr& device, const char* operation);
// The filter's reason, or "" when the operation is available.
std::string UnavailableReason(const DevicePtr& device, const char* operation);
// Performs the offered operation with the arguments (each SET).
Core::OperationReturn PerformWith(const DevicePtr& device, const char* operation,
                                  const Arguments& arguments = {});
std::string ResultText(const Core::OperationReturn& result, const char* name);
// Every attribute of the result and the simulator's last refusal.
std::string Describe(const Core::OperationReturn& result);

// The controller commands, sent as the engine sends them.
bool PauseBackground(const std::string& serial);
bool ResumeBackground(const std::string& serial);

}  // namespace TransformTest
