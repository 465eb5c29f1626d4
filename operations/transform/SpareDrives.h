#pragma once

// The spare drives of one array: the whole set replaced by the drives
// chosen, dedicated to the array or roaming where the controller supports
// that. An array with logical drives gets the new spare map in each of its
// logical drives' configurations; a pending array keeps it until its first
// logical drive is written.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_UNIQUE_ID" (multiple): the new spares, each an unassigned drive
// or a spare of an array (a request that leaves the list out keeps the
// spares it has: core/OfferedArguments.h); "ATTR_NAME_SPARE_REBUILD_MODE":
// dedicated or roaming (left out, the type the array has). No drive (the
// list emptied) removes every spare, and an array left without spares is
// dedicated again: its logical drives'
// roaming bit (bit 0 of bMoreUnitFlags, written where the controller
// supports roaming spares) is cleared with them.
class WriteManageSpareDrive : public Schema::VisitorArray,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
 public:
  WriteManageSpareDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_SPARE_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  Unoffered pUnofferedImpl(const Common::shared_ptr<Core::Device>& device, const Common::string& name,
                           const Common::string& value) override;
};

}  // namespace Operations
