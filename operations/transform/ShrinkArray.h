#pragma once

// Taking data drives out of an array while every logical drive stays: the
// logical drives are laid out again on the drives that remain (each keeping
// its parity groups, or, for RAID 50 and 60 on a controller with several
// parity groups, giving up whole groups). Which drives may go, and how many,
// follows from the logical drives' RAID levels; the perform checks the
// request against the same rules and against the array's own data drives.

#include <cstdint>

#include "commands/DriveMap.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class WriteShrinkArray : public Schema::VisitorArray,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
 public:
  WriteShrinkArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;
  // Why the description would offer nothing (its "ATTR_NAME_UNAVAILABLE_REASON"),
  // or null when it offers a choice; worked out without describing them.
  const char* UnavailableReason(const Common::shared_ptr<Core::Device>& device);

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SHRINK_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

// The data drives that must stay under the logical drive, and the step in
// which drives may leave it, for an array of dataDrives drives. A level the
// rules do not know, or a RAID 50/60 without parity groups, needs 65535.
uint16_t GetShrinkMinimumDriveCount(Core::Device& logicalDrive, uint16_t dataDrives, bool removeParityGroups);
uint16_t GetShrinkDriveIncrement(Core::Device& logicalDrive, uint16_t dataDrives, bool removeParityGroups);
// Every spare of the array is at least as large as the smallest data drive
// that stays.
bool SparesFitRemainingDrives(Core::Device& array, const Common::shared_ptr<Core::Device>& controlling,
                              const DriveMap& removed);
