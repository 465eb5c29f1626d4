#pragma once

// Moving every logical drive of an array onto another set of drives of the
// same number: the user names the drives that are to hold the array (its
// current data drives or unassigned drives of its interface large enough
// for what the array uses of each drive); the layout is planned on the
// array's model and the controller copies the data over.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class WriteMoveArray : public Schema::VisitorArray,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
 public:
  WriteMoveArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;
  // Why the description would offer nothing (its "ATTR_NAME_UNAVAILABLE_REASON"),
  // or null when it offers a choice; worked out without describing them.
  const char* UnavailableReason(const Common::shared_ptr<Core::Device>& device);

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MOVE_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  Unoffered pUnofferedImpl(const Common::shared_ptr<Core::Device>& device, const Common::string& name,
                           const Common::string& value) override;
};

}  // namespace Operations
