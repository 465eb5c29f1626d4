#pragma once

// Settings of a redundant controller pair kept in its redundant controller
// parameters (read 0x82, written back whole with 0x81): which controller of
// the pair serves a logical drive, and how the pair changes paths in
// asymmetrical active-active mode.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_IO_SLOT": "0" or "1", the I/O slot of the controller that is to
// serve the logical drive; any other text is refused. Both ownership maps
// (current and preferred) take the drive's bit.
class WriteSetPreferredPath : public Schema::VisitorLogicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
 public:
  WriteSetPreferredPath() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_PREFERRED_PATH"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "ATTR_NAME_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE": EXPLICIT or IMPLICIT (bit 0
// of wMoreSlotControlFlags); any other text is refused.
class WriteSetAsymmetricalActiveActiveSubmode : public Schema::VisitorStorageSystem,
                                                public Core::DeviceOperation,
                                                public Core::CapabilityPublisher {
 public:
  WriteSetAsymmetricalActiveActiveSubmode() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override {
    return "OPERATION_WRITE_SET_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE";
  }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
