#pragma once

// The tape drives an array controller reaches (also tape drives that show
// themselves as CD drives for tape boot): a controller or storage system
// takes those outside its drive boxes, a drive cage those in its box. No log
// lines.

#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"

class BMICDevice;

namespace Operations {

// Available everywhere except on array controllers that are not local.
// Fails only when IDENTIFY CONTROLLER fails (then nothing is published); a
// position whose inquiry fails or is no tape or CD device is skipped, and a
// failed identify of a found tape leaves its address attributes to whatever
// the block holds.
class DiscoverTapeDrive : public Schema::VisitorArrayController,
                          public Schema::VisitorDriveCage,
                          public Schema::VisitorStorageSystem,
                          public Core::DeviceOperation {
 public:
  DiscoverTapeDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Core::OperationReturn Visit(Schema::DriveCage& cage) override;
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;

 private:
  Core::OperationReturn FindTapeDrives(Core::Device& device, BMICDevice& bmic);

  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_TAPE_DRIVES"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
