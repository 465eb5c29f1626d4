#pragma once

// Switching the logical drives of a solid-state array between the
// accelerated I/O path (the configurations carry the bypass flag and the
// controller cache is off for them) and independent mode (the flag cleared
// and the cache on again).

#include <cstdint>

#include "common/List.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

// Rewrites the controller's cache configuration status (0xC1 read, 0xC0
// write) so that the cache is on (enable) or off for the listed logical
// drives; every other logical drive keeps the state the device tree shows
// for it. The result carries a failed command's status.
Core::OperationReturn SetArrayAcceleratorForLogicalDrives(Common::shared_ptr<Core::Device> arrayController,
                                                          bool enable, const Common::list<uint16_t>& numbers);

namespace Operations {

// "ATTR_NAME_ACCELERATION_MODE": "ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH"
// or "ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT". Asking for the present mode
// sends nothing.
class WriteManageLogicalDriveAcceleration : public Schema::VisitorArray,
                                            public Core::DeviceOperation,
                                            public Core::CapabilityPublisher {
 public:
  WriteManageLogicalDriveAcceleration() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
