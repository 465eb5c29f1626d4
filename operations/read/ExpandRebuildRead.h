#pragma once

// The progress read of a logical drive, performed on demand (it runs in no
// pass of a re-enumeration): the drive's status and the progress of its
// rebuild, transformation or rapid parity initialisation, read past the call
// cache so that a poll sees the controller's current count.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Fails with the failed configuration or status command; nothing is
// published then.
class ReadExpandRebuildInfo : public Core::DeviceOperation, public Schema::VisitorLogicalDrive {
 public:
  ReadExpandRebuildInfo() : Core::DeviceOperation(0) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_EXPAND_REBUILD_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

}  // namespace Operations
