#pragma once

// Hiding a logical drive from the host: bit 1 of the BIOS-disable flags in
// its configuration block, set or cleared for one drive or for every drive
// of an array. Catalogued for arrays and logical drives but not enabled at
// start-up.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_VOLUME_VISIBLE": "ATTR_VALUE_VOLUME_VISIBLE_TRUE" shows the
// volume, "ATTR_VALUE_VOLUME_VISIBLE_FALSE" hides it. On an array the first
// drive that fails ends the walk and its failure is the array's result.
class WriteSetVolumeVisibility : public Schema::VisitorLogicalDrive,
                                 public Schema::VisitorArray,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
 public:
  WriteSetVolumeVisibility() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override;
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_VOLUME_VISIBILITY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  // Reads every drive's configuration, then writes those that change.
  Core::OperationReturn SetVisibility(const Core::DeviceList& drives);
};

}  // namespace Operations
