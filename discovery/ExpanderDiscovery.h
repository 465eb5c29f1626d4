#pragma once

// The SAS expanders a local array controller reaches, from its extended
// physical-LUN report: each expander is identified through the controller
// (IDENTIFY PHYSICAL DRIVE) and published under the device whose box index
// matches the expander's: the controller for index 0xFF (outside any
// enclosure), the enclosure with that private "ATTR_NAME_BOX_INDEX"
// otherwise. Expanders not published again are dropped by the
// re-enumeration. Writes no log line; keeps nothing between visits.

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"
#include "tables/Selk.h"

namespace Operations {

class DiscoverExpander : public Schema::VisitorArrayController,
                         public Schema::VisitorStorageEnclosure,
                         public Core::DeviceOperation {
 public:
  DiscoverExpander() : Core::DeviceOperation(7) {}

  // A failed LUN report is a success with no expander; a failed identify
  // ends the walk and is the result (expanders published before it stay).
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  // "ATTR_VALUE_STATUS_FAILURE" when the enclosure's controlling device
  // lacks a controller or SCSI transport.
  Core::OperationReturn Visit(Schema::StorageEnclosure& enclosure) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_EXPANDERS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;

  Core::OperationReturn FindExpanders(Core::Device& device, BMICDevice& bmic, SCSIDevice& scsi,
                                      SELK_HANDLE handle, uint8_t boxIndex);
};

}  // namespace Operations
