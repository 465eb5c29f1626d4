#pragma once

// Changing a logical drive's RAID level, stripe size and, for parity levels,
// its parity groups, distribution and shift in place: the combinations its
// array can hold (levels the controller offers that suit the drive count,
// group counts that divide the drives, stripe sizes that fit the free space,
// the transformation cache and the safe full-stripe size), planned on the
// array's layout model and committed. The controller restripes on its own
// time; the drive shows the new layout from the commit on. Under every level
// the drive's own stripe size is the default where that level offers it; a
// stripe size class without it carries "ATTR_NAME_DEFAULT_VALUE_REASON".

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_RAID" and "ATTR_NAME_STRIPE_SIZE" (both required),
// "ATTR_NAME_PARITY_GROUP_COUNT" (RAID 50 and 60), and for parity levels
// "ATTR_NAME_PARITY_DISTRIBUTION" and "ATTR_NAME_PARITY_SHIFT". A stripe size
// of 0, a level the array's drives cannot hold or a group count that does
// not divide them is refused before anything is planned.
class WriteMigrateLogicalDrive : public Schema::VisitorLogicalDrive,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
 public:
  WriteMigrateLogicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kLogical};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
