#pragma once

#include <cstdint>

#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"

namespace Schema {

// A host disk extent (partition) on a logical drive. Offsets and sizes are in
// 512-byte blocks.
class DiskExtent
    : public Common::CloneableInherit<Core::Device, Common::shared_ptr<Core::Device>, DiskExtent>,
      public DeviceOperationRegistry<DiskExtent>,
      public Common::LocalStaticAllocator<DiskExtent, 1, 8> {
 public:
  // The mount point is published only when not empty.
  DiskExtent(uint32_t extentNumber, uint64_t offsetBlocks, uint64_t sizeBlocks,
             const Common::string& mountPoint);
  DiskExtent(const DiskExtent& other);
  ~DiskExtent() override;

  // A disk extent (by type text) with the same number text.
  bool IsSameDevice(const Core::Device& other) const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

 private:
  Common::string pUniqueIdImpl() override;
};

}  // namespace Schema
