#pragma once

// The box name of an external storage system: the hardware-name field of its
// controller parameters, which the storage system's information read shows
// as "ATTR_NAME_BOX_NAME" (the chassis serial number while it is empty).

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_BOX_NAME": the new name, up to 20 printable ASCII characters
// (anything else is refused); empty clears it.
class WriteManageBoxName : public Schema::VisitorStorageSystem,
                           public Core::DeviceOperation,
                           public Core::CapabilityPublisher {
 public:
  WriteManageBoxName() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_BOX_NAME"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
