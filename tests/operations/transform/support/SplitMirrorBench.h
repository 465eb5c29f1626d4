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
#include "tests/operations/drive/support/DriveBench.h"

namespace SplitMirrorTest {

// The bench of the drive operations' tests: the estate loaded and
// re-enumerated, operations found, filtered and performed.
using DriveTest::Describe;
using DriveTest::Find;
using DriveTest::LoadAndDiscover;
using DriveTest::Offered;
using DriveTest::PerformWith;
using DriveTest::Reenumerate;
using DriveTest::UnavailableReason;

typedef DiscoveryTest::DevicePtr DevicePtr;
typedef std::vector<std::pair<std::string, std::string>> Arguments;

// One controller (drives 0..driveCount-1 in bays 1..) with the arrays; its
// unique id is "AC:" + serial.
nlohmann::json Estate(const std::string& serial, const nlohmann::json& arrays, unsigned driveCount = 8);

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
