#pragma once

// Split-mirror backups: a mirrored array split with its other copies kept as
// a hidden, time-stamped backup, and the later end of such a backup (joined
// back either way, or made an ordinary volume).

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "operations/transform/SplitArray.h"
#include "schema/Visitors.h"

namespace Operations {

// Splits every logical drive of the array: the chosen drives stay with it,
// the other copies become a hidden backup under the lowest free number,
// marked as a backup and stamped with the time of the split.
class WriteCreateSplitMirrorBackup : public WriteSplitArray {
 public:
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "ATTR_NAME_SPLIT_MIRROR_ACTION" on a primary array whose backup is present:
// re-mirror keeping the primary's data, roll back to the backup's data, or
// activate the backup; on an orphaned backup array only activation.
class WriteManageSplitMirrorBackup : public Schema::VisitorArray,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
 public:
  WriteManageSplitMirrorBackup() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

  // The backup array of a primary on the same controller: same interface,
  // as many logical drives, pairwise crossed signatures, healthy, matching
  // levels and geometry, and backups on the other side. Empty when none.
  Common::shared_ptr<Core::Device> FindMatchingArray(const Common::shared_ptr<Core::Device>& array);
  // Two RAID 0 drives, or a RAID 0 and a RAID 1/1+0 drive, of equal size
  // once the mirrored one's is halved.
  bool LogicalDrivesMatch(const Common::shared_ptr<Core::Device>& controller, const Core::Device& a,
                          const Core::Device& b) const;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_SPLIT_MIRROR_BACKUP"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
