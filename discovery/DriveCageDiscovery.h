#pragma once

// The drive cages (bay groups) of a storage enclosure: one per (port, box)
// address of the enclosure that answers SENSE BUS PARAMETERS, with its bay
// map, port name, inquiry texts, bay count and, on controllers without SAS
// features, its duplex position. The cages are the parents of the drives in
// their bays.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Always available; always succeeds (an address that does not answer gets no
// cage, without a report).
class DiscoverDriveCage : public Schema::VisitorStorageEnclosure, public Core::DeviceOperation {
 public:
  DiscoverDriveCage() : Core::DeviceOperation(7) {}

  Core::OperationReturn Visit(Schema::StorageEnclosure& enclosure) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_DRIVE_CAGES"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

}  // namespace Operations
