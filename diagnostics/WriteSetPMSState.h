#pragma once

// "OPERATION_WRITE_SET_PMS_STATE": switches an array controller's
// performance monitoring on ("ATTR_NAME_PMS_STATE" =
// "ATTR_VALUE_PMS_STATE_ENABLED", command 0xA7) or off ("..._DISABLED",
// 0xA9). A missing or unknown value answers the argument status and sends
// nothing. A refused start also carries "ATTR_NAME_OPERATION_FAILURE_REASON":
// "ATTR_VALUE_OPERATION_FAILURE_REASON_PMS_ALREADY_ENABLED" when the
// controller answered ILLEGAL REQUEST with ASC 0x20, else
// "ATTR_VALUE_STATUS_NOT_SUPPORTED"; a refused stop only the command's status.
//
// Write kind, pass flags 7; offered on local controllers of the families that
// monitor performance, when they have logical drives. No per-call state.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "schema/Visitors.h"

namespace Operations {

class WriteSetPMSState : public Schema::VisitorArrayController,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
 public:
  WriteSetPMSState() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& device) override;
  using Core::DeviceOperation::Visit;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_PMS_STATE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
