#pragma once

// The engine's own tree over a small simulated estate for the join and split
// tests: start-up registration, full re-enumeration, operations performed by
// their keys, and the layout read back from the tree and the controller.

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/ControllerStructures.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "tests/discovery/support/DiscoveryBench.h"

namespace SplitMirrorTest {

typedef DiscoveryTest::DevicePtr DevicePtr;
typedef std::vector<std::pair<std::string, std::string>> Arguments;

// One controller (drives 0..driveCount-1 in bays 1..) with the arrays; its
// unique id is "AC:" + serial.
nlohmann::json Estate(const std::string& serial, const nlohmann::json& arrays, unsigned driveCount = 8);
// Loads the estate, enables the start-up operations (once per process) and
// re-enumerates the whole tree.
void LoadAndDiscover(const nlohmann::json& estate);
void Reenumerate();
DevicePtr Find(const std::string& uniqueId);

// The operation the device offers under that key; null when it does not.
Common::shared_ptr<Core::DeviceOperation> Offered(const DevicePtr& device, const char* operation);
// The filter's reason, "" when available.
std::string UnavailableReason(const DevicePtr& device,
                              const Common::shared_ptr<Core::DeviceOperation>& operation);
// Performs with the arguments (each SET), after clearing earlier ones.
Core::OperationReturn PerformWith(const DevicePtr& device,
                                  const Common::shared_ptr<Core::DeviceOperation>& operation,
                                  const Arguments& arguments = {});
std::string Describe(const Core::OperationReturn& result);

// One array as the tree shows it: its data drives (device numbers) and its
// logical drives (number, RAID level).
struct ArrayView {
  std::set<unsigned> drives;
  std::vector<std::pair<unsigned, std::string>> logicalDrives;
  bool operator==(const ArrayView& other) const {
    return drives == other.drives && logicalDrives == other.logicalDrives;
  }
};
std::ostream& operator<<(std::ostream& out, const ArrayView& view);
// The arrays below the controller, ordered by their lowest drive.
std::vector<ArrayView> Layout(const std::string& controllerId);
// The array whose data drives are these; null when none.
DevicePtr ArrayOn(const std::string& controllerId, const std::set<unsigned>& drives);
// The logical drive of that number below the controller; null when none.
DevicePtr LogicalDriveNumbered(const std::string& controllerId, unsigned number);
// The unique id of the controller's physical drive of that device number.
std::string DriveId(const std::string& controllerId, unsigned number);
// The controller's configuration block of a logical drive, read afresh.
_LOGICAL_DRIVE_CONFIG SensedConfiguration(const std::string& controllerId, unsigned number);

}  // namespace SplitMirrorTest
