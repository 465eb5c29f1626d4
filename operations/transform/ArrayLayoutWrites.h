#pragma once

// Transformations that lay an array's logical drives out again without
// arguments: closing the free space between them, and moving each onto its
// alignment boundary. Both plan on the array's model and commit it; the
// controller then moves the logical drives on its own clock.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Available on a data array with logical drives whose status says they are
// not contiguous.
class WriteRemoveArrayGaps : public Schema::VisitorArray, public Core::DeviceOperation {
 public:
  WriteRemoveArrayGaps() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_REMOVE_ARRAY_GAPS"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Available while logical-drive alignment is on, on a healthy data array
// with unaligned logical drives and free space for the alignment.
class WriteAlignLogicalDrives : public Schema::VisitorArray, public Core::DeviceOperation {
 public:
  WriteAlignLogicalDrives() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_ALIGN_LOGICAL_DRIVES"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
