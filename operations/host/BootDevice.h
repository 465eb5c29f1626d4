#pragma once

// The device the server boots from first: moves one device of the system
// ROM's boot device order to the front. Catalogued for the root but not
// enabled at start-up.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_BOOT_DEVICE_ORDER": the name of the device to boot first.
class WriteSetBootDevice : public Schema::VisitorDezOraz,
                           public Core::DeviceOperation,
                           public Core::CapabilityPublisher {
 public:
  WriteSetBootDevice() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::DezOraz& root) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_BOOT_DEVICE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
