#pragma once

// Spare mode of an array controller: legacy spares or predictive spare
// rebuild, bit 7 of the parameter block's drive configuration flags. Every
// switch also empties the spare assignment of the controller's RAID 0
// logical drives.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Schema {
class ArrayController;
}

namespace Operations {

// "ATTR_NAME_SPARE_MODE": LEGACY or PREDICTIVE_SPARE_REBUILD; any other text
// "ATTR_VALUE_STATUS_ARGUMENT_INVALID", none "ATTR_VALUE_STATUS_ARGUMENT_MISSING"
// (nothing sent). The mode is decided on the parameter block read now, not
// on the attribute of the last read: a block that already holds the
// requested mode is left alone; otherwise the RAID 0 spare assignments are
// emptied first and the block with the requested bit is written only when
// all of them were. A refused block write puts the spare assignments back,
// so a failure changes nothing.
class WriteSetSpareMode : public Schema::VisitorArrayController,
                          public Core::DeviceOperation,
                          public Core::CapabilityPublisher {
 public:
  WriteSetSpareMode() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_SPARE_MODE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Reads and writes back, with the spare maps emptied, the configuration of
// every RAID 0 logical drive below the controller whose status is known and
// not failed. Each command is reported into the result; none is sent once
// the result has failed. When one fails, the configurations already written
// are put back as they were read, so no logical drive is left without its
// spares; the result keeps the failure.
void ClearRaid0SpareAssignments(Schema::ArrayController& controller, Core::OperationReturn& result);

}  // namespace Operations
