#pragma once

// What the operations that put an array's logical drives onto another drive
// set share (replacing, moving, healing and shrinking an array): the common
// availability checks, drive sizes and lookups, and the drive choices their
// argument descriptions offer, against which a request is checked again.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/Filter.h"
#include "core/OperationReturn.h"
#include "operations/create/DriveUse.h"

namespace Schema {
class PhysicalDrive;
}

namespace Reshape {

// The array controller of the device's controlling device reports the
// advanced capacity expansion firmware ("ATTR_NAME_ACE_SUPPORTED").
bool AceSupported(const Common::shared_ptr<Core::Device>& device);
// The array controller reports several parity groups per logical drive.
bool ParityGroupsSupported(const Common::shared_ptr<Core::Device>& device);
// Predictive spare rebuild is enabled on the device (a controller).
bool PredictiveSpareRebuild(const Common::shared_ptr<Core::Device>& device);

// What a heal or a move asks of each drive it puts the array on beside its
// own: an unassigned drive of the array's interface that may take part,
// with room for what the array uses of each of its drives.
DriveUse::Need ArrayMemberNeed(const Common::shared_ptr<Core::Device>& array,
                               const Common::shared_ptr<Core::Device>& controlling);

// The checks replace, move and shrink run first, in order: a data array,
// no caching drives, logical drives present, controller status,
// transformation capability, cache status, the array's status (OK, or also
// spares too small when spareTooSmallPasses), the expansion firmware, and no
// failed logical drive. The first failure decides.
Core::FilterReturn CheckArrayReshapeable(const Common::shared_ptr<Core::Device>& array,
                                         bool spareTooSmallPasses);

// The filter of replace, move and shrink: the checks above, then the reason
// the operation's own argument description would give (it offers nothing).
template <class Operation>
class ReshapeArrayFilter : public Core::Filter {
 public:
  ReshapeArrayFilter(Operation* operation, bool spareTooSmallPasses)
      : m_operation(operation), m_spareTooSmallPasses(spareTooSmallPasses) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = CheckArrayReshapeable(device, m_spareTooSmallPasses);
    if (!result.IsAvailable()) return result;
    if (const char* reason = m_operation->UnavailableReason(device)) result.SetUnavailable(reason);
    return result;
  }

  Operation* m_operation;
  bool m_spareTooSmallPasses;
};

// "ATTR_NAME_TOTAL_BLOCKS" less "ATTR_NAME_RIS_BLOCKS" (unsigned, wrapping as
// the controller's counts do); 0 when either is missing.
uint64_t UsableBlocks(Core::Device& drive);
bool HasBlockCounts(Core::Device& drive);
// The first device at or below the controlling device with that unique id.
Common::shared_ptr<Core::Device> FindBelow(const Common::shared_ptr<Core::Device>& controlling,
                                           const Common::string& uniqueId);
// The drives and their facts, as the rule of which drive may take part in
// an array reads them (operations/create/DriveUse.h).
using DriveUse::DriveFacts;
using DriveUse::DriveFactsList;
using DriveUse::DrivesBelow;
using DriveUse::PhysicalDrives;

// The devices of one of the array's associations ("ASSOCIATION_...").
Core::DeviceList Associated(Core::Device& array, const char* association);

// The data drives of the array; 0 for a device that is not an array.
uint16_t DataDriveCount(const Common::shared_ptr<Core::Device>& array);

// Fails the result with the reason ("ATTR_NAME_OPERATION_FAILURE_REASON").
void Fail(Core::OperationReturn& result, const char* reason);

// The unique ids offered under the first class named name at or below the
// node (empty when there is no such class).
std::set<std::string> OfferedIds(const Common::shared_ptr<Core::Capability>& node, const char* name);

}  // namespace Reshape

// The blocks from the start of each drive to the end of the array's last
// logical drive (the one with the highest data offset; of equal offsets the
// later one); 0 for an array without logical drives.
uint64_t GetArrayUsedBlocksPerDrive(const Common::shared_ptr<Core::Device>& array);
