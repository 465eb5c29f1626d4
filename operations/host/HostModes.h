#pragma once

// The host mode an external storage system's controller keeps for each host
// initiator (ACCESS CONTROL IN/OUT, vendor service actions 0x18 and 0x19).
// Every command carries the management key and is sent once more with an
// empty key when the controller refuses it.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_HOST_MODE": the name of one of the modes the controller offers.
// An initiator the controller keeps no host record for is a failure: there
// is nothing to change.
class WriteManageHostMode : public Schema::VisitorInitiator,
                            public Core::DeviceOperation,
                            public Core::CapabilityPublisher {
 public:
  WriteManageHostMode() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Initiator& initiator) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_HOST_MODE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
