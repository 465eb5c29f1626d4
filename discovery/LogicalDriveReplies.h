#pragma once

// A logical drive's configuration and status replies. A pass reads them for
// every logical drive several times over (the arrays, the drive maps, the
// drive itself), each reply as large as the controller's drive count: while
// a pass lasts and the cache keeps the controller's replies unchanged, they
// are read once per pass.
//
// Locking: called under the engine lock, like everything that walks the tree.

#include <cstdint>
#include <memory>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "common/CopyPtr.h"
#include "core/OperationReturn.h"

namespace Operations {

struct LogicalDriveReplies {
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> config;
  Common::copy_ptr<_LOGICAL_DRIVE_STATUS> status;
};

// Sends the configuration read, then the status read, of logical drive
// number through bmic, as PerformBmicCommandAndReport does: a failure ends
// the reads, is written into result and answers null; a result that holds a
// failure already sends nothing and answers zeroed blocks. Else the whole
// replies, shared with the pass's other readers (never changed once made).
std::shared_ptr<const LogicalDriveReplies> ReadLogicalDriveReplies(BMICDevice& bmic, uint16_t number,
                                                                   Core::OperationReturn& result);

// The layout a logical drive transforms from, read once its configuration
// (config) holds one: SENSE ORIGINAL CONFIGURATION. A transformation can
// end between the two reads, and the controller then refuses the original;
// the configuration read again past the cache tells: when it holds no
// original any more the answer is null with result untouched (nothing is
// moved from). Any other failure is written into result and answers null.
Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> ReadOriginalConfiguration(BMICDevice& bmic, uint16_t number,
                                                                  const _LOGICAL_DRIVE_CONFIG& config,
                                                                  Core::OperationReturn& result);

}  // namespace Operations
