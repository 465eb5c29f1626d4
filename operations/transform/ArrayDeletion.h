#pragma once

// Deleting an array with all of its logical drives. A data array that is
// the last one beside the SSD caching array takes the caching array with
// it; the controller's last array has the controller follow-ups applied
// before anything is deleted.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class WriteDeleteArray : public Schema::VisitorArray, public Core::DeviceOperation {
 public:
  WriteDeleteArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_DELETE_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kTopLevel, false, true};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
