#pragma once

// Replacing the failed data drives of an array by as many unassigned drives
// and having the controller rebuild its logical drives onto them (failed
// spares leave the array at the same time). The layout is planned on the
// array's model and committed in heal mode: a failed logical drive is written
// afresh, the others are changed.

#include <cstdint>

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class WriteHealArray : public Schema::VisitorArray,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
 public:
  WriteHealArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_HEAL_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  Unoffered pUnofferedImpl(const Common::shared_ptr<Core::Device>& device, const Common::string& name,
                           const Common::string& value) override;
};

}  // namespace Operations

// The smallest non-zero total block count of the array's spares; all ones
// without one.
uint64_t GetSmallestSpareTotalBlocks(const Common::shared_ptr<Core::Device>& array);
// No logical drive of the array is rebuilding, transforming, initializing
// parity or queued for a transformation. A status the controller does not
// report counts as busy.
bool HasNoTransformingLogicalDrive(Schema::Array& array);
// What keeps a logical drive of the array busy, as an unavailable reason:
// "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_REBUILDING" for a rebuild,
// "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE" for a
// parity initialization, "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING"
// for a transformation, queued or running, or a status that cannot be read;
// null when none is busy.
const char* BusyLogicalDriveReason(Schema::Array& array);
