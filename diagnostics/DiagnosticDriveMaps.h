#pragma once

// The drive maps and per-drive arrays that the diagnostic interpreters read
// out of four payloads (bus parameters, cache configuration status, MNP
// violations, surface status), and a fixed 128-drive bit map.
//
// Each instance chooses its piece of the block by the controller's maximum
// drive count (at most 128 physical or 32 logical drives: the fixed piece;
// more: the extended piece whose offset the block holds) and copies it.
// Nothing outside the block is read: a piece that does not lie inside it
// leaves the map clear (all entries 0). Entry i of an array lies at
// EntryAddress(i); bit i of a map is Test(i). Value objects; not locked.

#include <cstddef>
#include <cstdint>

#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerStructures.h"
#include "commands/ControllerTraits.h"
#include "commands/DriveMap.h"
#include "common/CopyPtr.h"

typedef Common::copy_ptr<_SENSE_BUS_PARAMETERS> BusParametersBlock;
typedef Common::copy_ptr<SenseMNPViolationsTrait::Structure> MNPViolationsBlock;
typedef Common::copy_ptr<SenseSurfaceStatusTrait::Structure> SurfaceStatusBlock;

// SENSE BUS PARAMETERS: the drives installed in the box, and those on its bus.
typedef PhysicalDriveDriveMapTemplate3<BusParametersBlock, 37, 4, 216, 16, 405, 2> InstalledDriveMap;
typedef PhysicalDriveDriveMapTemplate3<BusParametersBlock, 200, 4, 232, 16, 407, 2> BusDriveMap;

// CACHE CONFIGURATION STATUS: the logical drives whose cache is disabled
// (CacheDisabledDriveMap of the command layer: the 32-bit member read as one
// integer, or the extended map).

// SENSE MNP VIOLATIONS: a threshold-violation flag byte per physical drive.
typedef PhysicalDriveByteArrayTemplate2<MNPViolationsBlock, 0, 256, 256, 2> ThresholdViolationFlagsArray;

// SURFACE STATUS, per logical drive: analysis status (byte, word when
// extended), pass time, pass count, controller resets, blocks reassigned and
// the inconsistent block (dword, qword when extended).
typedef LogicalDriveByteWordArrayTemplate2<SurfaceStatusBlock, 1230, 32, 1394, 4> SurfaceAnalysisStatusArray;
typedef LogicalDriveDWordArrayTemplate2<SurfaceStatusBlock, 270, 128, 1398, 4> SurfaceAnalysisPassTimeArray;
typedef LogicalDriveDWordArrayTemplate2<SurfaceStatusBlock, 398, 128, 1402, 4> SurfaceAnalysisPassCountArray;
typedef LogicalDriveWordArrayTemplate2<SurfaceStatusBlock, 526, 64, 1406, 4> ControllerResetsArray;
typedef LogicalDriveDWordArrayTemplate2<SurfaceStatusBlock, 590, 128, 1410, 4> BlocksReassignedArray;
typedef LogicalDriveDWordQWordArrayTemplate2<SurfaceStatusBlock, 1262, 128, 1414, 4> InconsistentBlockArray;
// SURFACE STATUS, per physical drive: the block the analysis is at (dword,
// qword when extended).
typedef PhysicalDriveDWordDWordQWordArrayTemplate3<SurfaceStatusBlock, 102, 128, 718, 512, 1418, 4>
    CurrentBlockArray;

// A bit map of 128 drive positions that owns its 16 bytes.
class DriveBitMap {
 public:
  static constexpr std::size_t kBytes = 16;

  // All clear.
  DriveBitMap();
  // The first min(length, 16) bytes of source; the rest clear.
  DriveBitMap(const void* source, const std::size_t& length);

  std::size_t Size() const { return kBytes * 8; }
  // Bit position % 8 of byte position / 8; false from 128 on.
  bool Test(const std::size_t& position) const;
  DriveBitMap& operator|=(const DriveBitMap& other);

 private:
  std::uint8_t m_bytes[kBytes];
};
