#pragma once

// The logical drives of an array: one per host volume of a logical drive
// number in the array's map. Sends no controller command.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Always succeeds. When the running re-enumeration started above the array,
// the host volumes are read afresh from the library; when the array itself is
// re-enumerated (or no re-enumeration runs), its logical drives come from the
// volume list that array discovery stored in it. A logical drive number
// without a host volume gives no logical drive.
class DiscoverLogicalDrive : public Core::DeviceOperation, public Schema::VisitorArray {
 public:
  DiscoverLogicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_LOGICAL_DRIVES"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

}  // namespace Operations
