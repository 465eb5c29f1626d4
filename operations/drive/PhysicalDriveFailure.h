#pragma once

// Marks one physical drive failed on its controller (Fail Physical Drive,
// 0xF1); a spare of its array then takes over, as on a real failure.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// The drive travels as its device number, plus 128 unless the controller has
// SAS features. Available unless the controller's virtual state holds
// unsaved writes.
class WriteFailPhysicalDrive : public Schema::VisitorPhysicalDrive, public Core::DeviceOperation {
 public:
  WriteFailPhysicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_FAIL_PHYSICAL_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
