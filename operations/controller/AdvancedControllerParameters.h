#pragma once

// The advanced settings of a controller or storage system: RAID 1 write
// buffering, surface-analysis inconsistency events, degraded performance
// optimization, elevator sort, the RAID 6/60 inconsistency repair policy,
// queue depth, request coalescing and failing drives with SMART errors (one
// read-modify-write of the parameter block), and the monitor and performance
// delay (Set MNP Delay, 0x62, after the block).

#include "commands/DeviceInterfaces.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Absent arguments leave their settings alone. A value outside its closed
// list, or a delay that is not a whole number of 0 to 1440 minutes:
// "ATTR_VALUE_STATUS_ARGUMENT_INVALID" naming it, and nothing is written. A
// block that ends as read is not written; a refused delay puts the block
// back as read. The capabilities mark as current what the controller holds:
// the device's attribute where a read publishes it, else what the parameter
// block and the monitor status (0x72) read now say.
class WriteManageAdvancedControllerParameters : public Schema::VisitorStorageSystem,
                                                public Schema::VisitorArrayController,
                                                public Core::DeviceOperation,
                                                public Core::CapabilityPublisher {
 public:
  WriteManageAdvancedControllerParameters() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Core::OperationReturn Perform(BMICDevice& device);
  Common::string pNameImpl() const override {
    return "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS";
  }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kLogical};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
