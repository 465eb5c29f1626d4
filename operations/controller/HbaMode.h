#pragma once

// HBA mode of an array controller: bits 2 and 3 of the parameter block's
// NVRAM flags, changed by one read and one write of the block. Catalogued
// but enabled on no device class.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_HBA_MODE": ENABLE sets both bits, any other text clears both;
// without the argument the block is read and nothing is written. Available
// when the first array controller of the controlling device supports HBA
// mode.
class WriteSetHBAMode : public Schema::VisitorArrayController,
                        public Core::DeviceOperation,
                        public Core::CapabilityPublisher {
 public:
  WriteSetHBAMode() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_HBA_MODE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
