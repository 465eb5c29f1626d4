#pragma once

// The information read of a logical drive, and the pieces of it that the
// array read and the progress read share: the configuration and status
// blocks of one logical drive and the progress attributes of the background
// work the status reports. Not locked: reads run under the engine lock, one
// operation instance for every drive.

#include <cstdint>
#include <memory>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "common/CopyPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "core/PrivateAttributeSource.h"
#include "discovery/LogicalDriveReplies.h"
#include "schema/Visitors.h"

// What the controller reports about one logical drive: its configuration
// (SENSE LOGICAL DRIVE CONFIGURATION, 0x50) and status (SENSE LOGICAL DRIVE
// STATUS, 0x12), whole blocks as received (extended maps included). Sizes in
// 512-byte blocks.
struct LogicalDriveReport {
  // The configuration and status replies (shared: never changed).
  std::shared_ptr<const Operations::LogicalDriveReplies> replies;
  const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& Config() const { return replies->config; }
  const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& Status() const { return replies->status; }
  uint64_t dataOffset = 0;
  uint64_t blocksPerDrive = 0;
  // The drive's size as the host sees it: dwBlocksOnVolume, or
  // qwBigBlocksInLogicalDrive when that is all ones.
  uint64_t usableBlocks = 0;
};

// Sends both commands for logical drive `number` through `bmic` (device: the
// drive or its array, for the lookups of the 64-bit members). On the first
// failure the result carries it (PerformBmicCommandAndReport) and false comes
// back. freshStatus: the status bypasses the call cache and only its progress
// fields are merged into the cached copy.
bool ReadLogicalDriveReport(Common::shared_ptr<Core::Device> device, BMICDevice& bmic, uint16_t number,
                            bool freshStatus, LogicalDriveReport& report, Core::OperationReturn& result);

// Blocks per drive that the running background work (rebuild, transformation,
// rapid parity initialisation) still has to do: dwBlocksLeftToRecover, or the
// 64-bit member when that is all ones.
uint64_t BlocksLeft(const _LOGICAL_DRIVE_STATUS& status);

// Percent complete in hundredths (0-10000) of work over `total` blocks per
// drive with `left` to go; 0 when total is 0.
uint32_t ProgressHundredths(uint64_t total, uint64_t left);

// "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR" of a logical drive: the accelerated
// I/O path (the configuration's bypass flag, where the controller supports
// it), else the SSD cache of a drive that has one, else the controller cache
// on or off as read (cacheKnown); "" when none of them is known.
const char* LogicalDriveAccelerator(bool ioBypass, bool ssdCached, bool cacheKnown, bool cacheEnabled);

// "ATTR_NAME_STATUS" of the drive and the progress of what its status says
// runs: rebuild (recovering), transformation (expanding) or rapid parity
// initialisation (in progress, two decimals; queued: not started). The
// progress attributes of work that no longer runs are removed.
void PublishLogicalDriveProgress(Core::Device& drive, const LogicalDriveReport& report);

namespace Operations {

// Fails with the first failed configuration, status or identify command;
// nothing is published then. A controller without erase-state words or
// cache status leaves those attributes out.
class ReadLogicalDriveInfo : public Core::DeviceOperation,
                             public Core::PrivateAttributePublisher,
                             public Schema::VisitorLogicalDrive {
 public:
  ReadLogicalDriveInfo() : Core::DeviceOperation(15) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_LOGICAL_DRIVE_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

}  // namespace Operations
