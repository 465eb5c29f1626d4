#pragma once

// The information read of an array: its free space and where the next
// logical drive goes, the alignment of its logical drives, its type,
// interface, acceleration mode and status, derived from the configuration
// and status of its logical drives and the identify blocks of its drives.
// Sizes are 512-byte blocks, the alignment size is bytes.

#include <cstdint>

#include "common/List.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/PrivateAttributeSource.h"
#include "schema/Visitors.h"

// The space arithmetic of one array, kept apart from the commands. Each
// logical drive occupies [dataOffset, dataOffset + blocksPerDrive) on every
// data drive.
struct ArraySpaceInput {
  struct Extent {
    uint64_t dataOffset;
    uint64_t blocksPerDrive;
  };
  Common::list<Extent> extents;
  uint64_t usableBlocksPerDrive = 0;  // of the smallest data drive
  uint16_t dataDrives = 0;
  uint64_t alignmentBlocks = 1;
};

struct ArraySpace {
  uint64_t nextDataOffset = 0;      // end of the last logical drive
  uint64_t freeBlocks = 0;          // behind it, on all data drives together
  uint64_t blocksForAlignment = 0;  // of those, lost moving the next offset to a boundary
  bool nextOffsetAligned = true;
  bool unalignedLogicalDrives = false;
  bool spaceBetweenDrives = false;  // a gap between two logical drives
};

ArraySpace ComputeArraySpace(const ArraySpaceInput& input);

// The alignment new logical drives of an array get when none of its logical
// drives asks for a coarser one: 1 MiB.
constexpr uint32_t kDefaultAlignmentBytes = 1u << 20;

namespace Operations {

// Fails with the first failed configuration or status command of its logical
// drives; nothing is published then. A drive whose identify fails counts as
// having no usable blocks.
class ReadArrayInfo : public Core::DeviceOperation,
                      public Core::CapabilityPublisher,
                      public Core::PrivateAttributePublisher,
                      public Schema::VisitorArray {
 public:
  ReadArrayInfo() : Core::DeviceOperation(15) {}
  Core::OperationReturn Visit(Schema::Array& array) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_ARRAY_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

}  // namespace Operations
