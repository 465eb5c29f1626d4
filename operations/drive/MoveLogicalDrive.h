#pragma once

// Moving one logical drive to another array of its controller: an existing
// data array with as many data drives and room enough, or a new array made of
// unassigned drives of one interface. The drive is appended to the target's
// layout and committed, then the source array closes the hole; a source
// array left without logical drives is marked removed.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_MOVE_TYPE": "ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY" with one
// "ATTR_NAME_UNIQUE_ID" naming the target array, or
// "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY" with one "ATTR_NAME_UNIQUE_ID" per drive
// of the new array (as many as the source array has data drives, of one
// interface). Every choice is checked against the offered ones again.
class WriteMoveLogicalDrive : public Schema::VisitorLogicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
 public:
  WriteMoveLogicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MOVE_LOGICAL_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kTopLevel, false, true};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  Unoffered pUnofferedImpl(const Common::shared_ptr<Core::Device>& device, const Common::string& name,
                           const Common::string& value) override;
};

}  // namespace Operations
