#pragma once

// The write cache of the physical drives behind a controller: bit 0 of the
// parameter block's drive configuration flags, changed by one read and one
// write of the block.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

class BMICDevice;

namespace Operations {

// "ATTR_NAME_DRIVE_WRITE_CACHE": ENABLED sets the bit, any other text clears
// it; every other byte of the block goes back as read. Without the argument:
// "ATTR_VALUE_STATUS_ARGUMENT_MISSING" and nothing is sent. Available on a
// healthy, configured controller that reports the setting.
class WriteSetDriveWriteCache : public Schema::VisitorStorageSystem,
                                public Schema::VisitorArrayController,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
 public:
  WriteSetDriveWriteCache() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& device) override;
  Core::OperationReturn Visit(Schema::ArrayController& device) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Core::OperationReturn Set(BMICDevice& transport);
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_DRIVE_WRITE_CACHE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
