#pragma once

// The host disk extents (partitions) of a logical drive, from the library's
// extent objects under the drive's host volume. Sends no controller command.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Always succeeds: failed library calls only mean fewer extents. Offsets and
// sizes are published in 512-byte blocks, rounded down. The walk ends at the
// library's end of list, or after kMaxExtents indexes when it never says so.
class DiscoverDiskExtent : public Core::DeviceOperation, public Schema::VisitorLogicalDrive {
 public:
  static constexpr uint32_t kMaxExtents = 4096;

  DiscoverDiskExtent() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_DISK_EXTENTS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

}  // namespace Operations
