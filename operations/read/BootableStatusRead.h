#pragma once

// Whether an array controller is first in the system ROM's controller boot
// order. Available only when the system has ROM variables. Not locked.

#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"

namespace Operations {

// Publishes "ATTR_NAME_IS_BOOT_CONTROLLER" for a controller with a known
// slot and a subsystem id; sends no controller command; always succeeds.
class ReadArrayControllerBootableStatus : public Core::DeviceOperation,
                                          public Schema::VisitorArrayController {
 public:
  ReadArrayControllerBootableStatus() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
