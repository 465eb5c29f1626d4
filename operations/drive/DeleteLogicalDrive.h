#pragma once

// Deleting one logical drive: the controller's follow-up settings when it is
// the last one, the deletion itself (caching pair, data signatures,
// configuration), the array's later logical drives moved down into the hole,
// and the array's spares released when nothing left on it can use them.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_CACHE_DESTROY_TYPE" (write-back caching logical drives only):
// "ATTR_VALUE_CACHE_DESTROY_TYPE_FORCED" (also when absent) or
// "ATTR_VALUE_CACHE_DESTROY_TYPE_SAFE".
class WriteDeleteLogicalDrive : public Schema::VisitorLogicalDrive,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
 public:
  WriteDeleteLogicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>& device) const override;
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
