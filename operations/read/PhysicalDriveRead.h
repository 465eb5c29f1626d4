#pragma once

// The information read of a physical drive of the family: what its controller
// reports about it (IDENTIFY PHYSICAL DRIVE, and the drive-erase state on a
// controller that keeps one), as the drive's public attributes.

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "common/String.h"
#include "core/DeviceOperation.h"
#include "operations/read/EraseState.h"
#include "schema/Visitors.h"

namespace Operations {

// The drive's "ATTR_NAME_STATUS": ERASE_IN_PROGRESS while the controller
// reports any erase state for it or holds it offline for an erase (last
// failure reason 128 or 131); NOT_SUPPORTED when bKelpieSupport is nonzero;
// FAILED with any other last failure reason; PREDICTIVE_FAILURE when SMART is
// supported (bMoreDeviceFlags bit 0) and has recorded a predicted failure
// (bit 1 or 3); else OK.
Common::string PhysicalDriveStatusName(const _PHYSICAL_DRIVE_STATUS& status, const DriveEraseState& erase);

// "OPERATION_READ_PHYSICAL_DRIVE_INFO", pass flags 7. When IDENTIFY PHYSICAL
// DRIVE succeeds it publishes STATUS, INTERFACE, TOTAL_BLOCKS (512-byte
// blocks: qwBIGTotalBlockCount, or dwTotalBlocks when that is 0, in blocks of
// wBlockSize), RIS_BLOCKS (dwRISSize, or dwReservedBlocks when that is 0),
// BLOCK_SIZE (wBlockSize bytes; 512 when 0), NATIVE_BLOCK_SIZE (block size x
// bLogicalBlocksPerPhysicalBlock), BOX and BAY (decimal, "_UNKNOWN" for
// 0xFF), RPI_CAPABLE (bit 0x4000 of wExtraDeviceFlags); the ERASE_ attributes
// when the controller reports more than 128 physical drives (the only layout
// with per-drive erase words) and the drive's word shows an erase; and, for a
// solid-state interface, the wear gauge of the reply (SSDInfoRead.h). A failed
// identify is the result and publishes nothing; a failed erase-state read
// leaves the erase attributes out.
class ReadPhysicalDriveInfo : public Core::DeviceOperation, public Schema::VisitorPhysicalDrive {
 public:
  ReadPhysicalDriveInfo() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_PHYSICAL_DRIVE_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

}  // namespace Operations
