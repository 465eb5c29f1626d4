#pragma once

// Splitting a mirrored array into two arrays, and the split-mirror backups
// that keep one half as a hidden copy to return to later.

#include "commands/DriveMap.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Splits every RAID 1/1+0 (or triple-mirrored) logical drive of the array:
// the drives the "ATTR_NAME_UNIQUE_ID" arguments choose stay with it, one
// mirror level less; the other copies become a new logical drive under the
// controller's lowest free number, hidden from the host on request
// ("ATTR_NAME_HIDE_BACKUP_VOLUME").
class WriteSplitArray : public Schema::VisitorArray,
                        public Core::DeviceOperation,
                        public Core::CapabilityPublisher {
 public:
  WriteSplitArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

  // One choice per mirror pair, when every logical drive pairs its drives
  // alike (Mirror Drive Pair Info); false otherwise or when a read fails.
  bool AddMirrorPairCapabilities(const DriveMap& drives, const Core::DeviceList& logicalDrives,
                                 const Common::shared_ptr<Core::Device>& controller, Core::Capability& root);
  // Two of three per triple-mirror group, when every logical drive groups
  // its drives alike.
  bool AddMirrorGroupCapabilities(const DriveMap& drives, const Core::DeviceList& logicalDrives,
                                  const Common::shared_ptr<Core::Device>& controller, Core::Capability& root);

 protected:
  // The drives the arguments choose; marks the result when an argument names
  // no drive of the controller, or (checked again here, since the request
  // may not come from the offered choices) a drive that is not a data drive
  // of the array.
  PhysicalDriveMap ChosenDrives(Schema::Array& array, Core::OperationReturn& result);
  // The argument tree of an array, built by the builder the first logical
  // drive's level selects.
  Common::shared_ptr<Core::Capability> MirrorChoices(const Common::shared_ptr<Core::Device>& array);

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SPLIT_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// The unique id of the controller's physical drive of that device number;
// empty when there is none.
Common::string FindPhysicalDriveUniqueId(const Common::shared_ptr<Core::Device>& controller, uint16_t number);

}  // namespace Operations
