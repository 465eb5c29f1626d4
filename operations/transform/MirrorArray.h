#pragma once

// Mirroring an array of RAID 0 logical drives onto as many unassigned drives
// as it has data drives: every logical drive becomes RAID 1 (one data drive)
// or RAID 1+0. Either planned on the array's model and committed (the
// controller transforms in place), or as a temporary RAID 0 copy on the new
// drives that is then joined with each logical drive.

#include "commands/DriveMap.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"

// Available when an array controller at or below the device's controlling
// device reports mirror drive pairs (it can join a split mirror).
class FilterReMirrorFromOfflineLDSupported : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

namespace Operations {

class WriteMirrorArray : public Schema::VisitorArray,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
 public:
  WriteMirrorArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

  // Whether each mirror type may be offered on the array; a refusal leaves
  // its reason in the result.
  bool CanExpandExisting(const Common::shared_ptr<Core::Device>& array, Core::FilterReturn& result) const;
  bool CanTempRemirror(const Common::shared_ptr<Core::Device>& array, Core::FilterReturn& result) const;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MIRROR_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  Unoffered pUnofferedImpl(const Common::shared_ptr<Core::Device>& device, const Common::string& name,
                           const Common::string& value) override;

  Core::OperationReturn ExpandExisting(Schema::Array& array, const Core::DeviceList& logicalDrives,
                                       const DriveMap& newDrives, uint32_t alignment);
  Core::OperationReturn TempRemirror(Schema::Array& array, const Core::DeviceList& logicalDrives,
                                     const DriveMap& newDrives);
};

}  // namespace Operations
