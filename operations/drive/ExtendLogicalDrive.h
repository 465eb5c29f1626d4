#pragma once

// Growing a logical drive into its array's free space: the sizes it can take
// (from its present size up to the largest the controller allows with all
// of the array's free space), when it may grow at all, and the new size
// planned on the array's layout model and committed.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_USEABLE_BLOCKS": the new usable size in blocks, decimal. A
// request in the largest size's 2048-block unit becomes the largest size;
// one below the present size or above the largest is refused.
class WriteExtendLogicalDrive : public Schema::VisitorLogicalDrive,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
 public:
  WriteExtendLogicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kLogical, false, true};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
