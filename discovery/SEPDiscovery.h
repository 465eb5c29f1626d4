#pragma once

// The storage enclosure processors a local controller or a storage system
// reaches: on a controller those outside any enclosure (box index 0xFF), on
// an enclosure those of its box index, behind a host bus adapter the one the
// enclosure was found through. No log lines.

#include <cstdint>

#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"
#include "tables/Selk.h"

class BMICDevice;
class SCSIDevice;

namespace Operations {

// Available on local array controllers with SAS features, on enclosures of a
// host bus adapter and on enclosures that carry a box index; on every other
// device. A failed identify command of a candidate ends the walk and is the
// result (processors published before it stay); failed listing or version
// commands are not failures.
class DiscoverSEP : public Schema::VisitorArrayController,
                    public Schema::VisitorStorageEnclosure,
                    public Core::DeviceOperation {
 public:
  DiscoverSEP() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Core::OperationReturn Visit(Schema::StorageEnclosure& enclosure) override;

 private:
  Core::OperationReturn FindSEPs(Core::Device& device, BMICDevice& bmic, SCSIDevice& scsi, SELK_HANDLE handle,
                                 uint8_t boxIndex);
  Core::OperationReturn AddSEP(Core::Device& device, const Common::shared_ptr<Core::Device>& controlling,
                               BMICDevice& bmic, const Common::shared_ptr<Core::Device>& sep,
                               uint8_t boxIndex);

  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_SEPS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
