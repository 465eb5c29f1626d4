#pragma once

// Joining the two halves of a split mirror back into mirrored logical drives.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Joins each logical drive of the visited array with its counterpart (same
// position in data-offset order, crossed signatures) in the array that the
// "ATTR_NAME_UNIQUE_ID" arguments name; for each pair the drive that a
// logical-drive argument names is addressed and keeps its data, else the
// other array's drive. "ATTR_NAME_EXPOSE_JOIN_VOLUME" pauses background
// activity around the joins and shows a hidden joined drive to the host.
class WriteJoinArray : public Schema::VisitorArray,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
 public:
  WriteJoinArray() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_JOIN_ARRAY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;

  // Two plain (RAID 0) drives of equal size, or with n-way mirroring a plain
  // drive and a mirrored one of twice its size.
  bool IsJoinablePair(const Common::shared_ptr<Core::Device>& controller,
                      const Common::shared_ptr<Core::Device>& x,
                      const Common::shared_ptr<Core::Device>& y) const;
};

}  // namespace Operations
