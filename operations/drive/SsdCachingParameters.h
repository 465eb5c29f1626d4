#pragma once

// The caching parameters of an SSD-cached logical drive (the data drive of a
// caching pair): the cache write policy and the limits on concurrent reads
// and writes, sent as the change-parameters form of the SSD cache command.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_CACHE_WRITE_POLICY" (a listed policy), "ATTR_NAME_MAX_LU_WRITE_COMMANDS"
// and "ATTR_NAME_MAX_LU_READ_COMMANDS" (decimal 0 to 64); all optional, what is
// not given comes from the drive's configuration (limits 0). A value outside
// those is refused and nothing is sent.
class WriteManageSSDCaching : public Schema::VisitorLogicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
 public:
  WriteManageSSDCaching() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
