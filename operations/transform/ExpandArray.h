#pragma once

// Adding unassigned drives to a data array: every logical drive keeps its
// size and is spread over the larger drive set (or, for RAID 50 and 60 on a
// controller with several parity groups, grows by whole groups). The drives
// offered and the counts allowed come from the argument description; the
// perform checks the request against it again before planning. A request
// that names no drive fails ("ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES")
// with nothing planned or sent; a drive given with another kind than SET is
// refused ("ATTR_VALUE_STATUS_ARGUMENT_INVALID").

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class WriteExpandArray : public Schema::VisitorArray,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
 public:
  WriteExpandArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;
  // The description; without describe the drives are not listed (what the
  // filter reads holds all the same).
  Common::shared_ptr<Core::Capability> Describe(const Common::shared_ptr<Core::Device>& device,
                                                bool describe);

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_EXPAND_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  Unoffered pUnofferedImpl(const Common::shared_ptr<Core::Device>& device, const Common::string& name,
                           const Common::string& value) override;
};

}  // namespace Operations
