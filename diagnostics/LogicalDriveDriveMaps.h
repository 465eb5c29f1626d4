#pragma once

// The per-drive maps and arrays that a logical drive's diagnostic data reads
// out of its status and mirror-pair replies, beside those the command layer
// declares (SpareDriveMap, FailedDriveMap, ActiveSpareDriveMap,
// SpareToReplaceArray). Each chooses its area by the controller's maximum
// physical drive count (at most 128: the fixed area; more: the extended area
// at the offset the block holds) and copies it; an area that does not lie
// inside the block leaves the map clear. Value objects; not locked.

#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerStructures.h"
#include "commands/DriveMap.h"
#include "common/CopyPtr.h"

typedef Common::copy_ptr<_LOGICAL_DRIVE_STATUS> LogicalDriveStatusBlock;
typedef Common::copy_ptr<_MIRROR_DRIVE_PAIR_INFO> MirrorDrivePairBlock;

// LOGICAL DRIVE STATUS: the drives being replaced, those replaced and marked
// OK, the remap count of each drive (a word) and the drives whose redundant
// path failed.
typedef PhysicalDriveDriveMapTemplate3<LogicalDriveStatusBlock, 490, 4, 811, 16, 1006, 2> ReplacementDriveMap;
typedef PhysicalDriveDriveMapTemplate3<LogicalDriveStatusBlock, 531, 4, 971, 16, 1010, 2>
    ReplacedMarkedOKDriveMap;
typedef PhysicalDriveWordArrayTemplate3<LogicalDriveStatusBlock, 426, 64, 555, 256, 1014, 2> RemapCountArray;
typedef PhysicalDriveDriveMapTemplate2<LogicalDriveStatusBlock, 1028, 16, 1024, 2>
    RedundantPathFailureDriveMap;

// MIRROR DRIVE PAIR INFO: for each drive its mirror partner or parity group
// (256 words in the fixed area).
typedef PhysicalDriveWordArrayTemplate2<MirrorDrivePairBlock, 0, 512, 512, 2> PairedDriveArray;
