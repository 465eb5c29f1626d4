#pragma once

// The drive maps of the controller structures, each declared once. A map's
// places are the record's members: its 32-drive (or 4-byte) member, its
// 128-drive member and the member holding the offset of the extended map.
// The pointer holds a whole reply (BlockCommand::WholeBlock), which may run
// past the structure to the extended maps.

#include <cstddef>

#include "commands/ControllerStructures.h"
#include "commands/DriveMap.h"
#include "common/CopyPtr.h"

// A member's offset and size, as the templates take a place.
#define ZAVO_MAP_PLACE(S, M) offsetof(S, M), sizeof(S::M)

// IDENTIFY CONTROLLER: the drives present, and those that are not disks.
typedef PhysicalDriveDriveMapTemplate3<Common::copy_ptr<_IDENTIFY_CONTROLLER>,
                                       ZAVO_MAP_PLACE(_IDENTIFY_CONTROLLER, dwDrivePresentMap),
                                       ZAVO_MAP_PLACE(_IDENTIFY_CONTROLLER, pbBigDrivePresentMap),
                                       ZAVO_MAP_PLACE(_IDENTIFY_CONTROLLER, wOffsetToExtendedDrivePresentMap)>
    PresentDriveMap;
typedef PhysicalDriveDriveMapTemplate3<Common::copy_ptr<_IDENTIFY_CONTROLLER>,
                                       ZAVO_MAP_PLACE(_IDENTIFY_CONTROLLER, dwNonDiskMap),
                                       ZAVO_MAP_PLACE(_IDENTIFY_CONTROLLER, pbBigNonDiskMap),
                                       ZAVO_MAP_PLACE(_IDENTIFY_CONTROLLER, wOffsetToExtendedNonDiskMap)>
    NonDiskDriveMap;

// A logical drive's configuration: its data drives and its spares.
typedef PhysicalDriveDriveMapTemplate3<
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>, ZAVO_MAP_PLACE(_LOGICAL_DRIVE_CONFIG, dwDriveAssignmentMap),
    ZAVO_MAP_PLACE(_LOGICAL_DRIVE_CONFIG, pbBigDriveAssignmentMap),
    ZAVO_MAP_PLACE(_LOGICAL_DRIVE_CONFIG, wOffsetToExtendedDriveAssignmentMap)>
    DataDriveMap;
typedef PhysicalDriveDriveMapTemplate3<
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>, ZAVO_MAP_PLACE(_LOGICAL_DRIVE_CONFIG, dwSpareAssignmentMap),
    ZAVO_MAP_PLACE(_LOGICAL_DRIVE_CONFIG, pbBigSpareAssignmentMap),
    ZAVO_MAP_PLACE(_LOGICAL_DRIVE_CONFIG, wOffsetToExtendedSpareAssignmentMap)>
    SpareDriveMap;

// A logical drive's status: its failed drives, the spares standing in, and
// for each spare the data drive it replaces (a byte per drive, a word on
// large controllers).
typedef PhysicalDriveDriveMapTemplate3<
    Common::copy_ptr<_LOGICAL_DRIVE_STATUS>, ZAVO_MAP_PLACE(_LOGICAL_DRIVE_STATUS, dwDriveFailureMap),
    ZAVO_MAP_PLACE(_LOGICAL_DRIVE_STATUS, pbBigDriveFailureMap),
    ZAVO_MAP_PLACE(_LOGICAL_DRIVE_STATUS, wOffsetToExtendedDriveFailureMap)>
    FailedDriveMap;
typedef PhysicalDriveDriveMapTemplate3<Common::copy_ptr<_LOGICAL_DRIVE_STATUS>,
                                       ZAVO_MAP_PLACE(_LOGICAL_DRIVE_STATUS, dwActiveSpareMap),
                                       ZAVO_MAP_PLACE(_LOGICAL_DRIVE_STATUS, pbBigActiveSpareMap),
                                       ZAVO_MAP_PLACE(_LOGICAL_DRIVE_STATUS, wOffsetToExtendedActiveSpareMap)>
    ActiveSpareDriveMap;
typedef PhysicalDriveByteByteWordArrayTemplate3<
    Common::copy_ptr<_LOGICAL_DRIVE_STATUS>, ZAVO_MAP_PLACE(_LOGICAL_DRIVE_STATUS, bSpareToReplaceMap),
    ZAVO_MAP_PLACE(_LOGICAL_DRIVE_STATUS, pbBigSpareToReplaceMap),
    ZAVO_MAP_PLACE(_LOGICAL_DRIVE_STATUS, wOffsetToExtendedSpareToReplaceMap)>
    SpareToReplaceArray;

// SENSE BUS PARAMETERS: the drive numbers of a box's bays.
typedef PhysicalDriveDriveMapTemplate3<Common::copy_ptr<_SENSE_BUS_PARAMETERS>,
                                       ZAVO_MAP_PLACE(_SENSE_BUS_PARAMETERS, dwBusMap),
                                       ZAVO_MAP_PLACE(_SENSE_BUS_PARAMETERS, pbBigBusMap),
                                       ZAVO_MAP_PLACE(_SENSE_BUS_PARAMETERS, wOffsetToExtendedBusMap)>
    BayDriveMap;

// CACHE CONFIGURATION STATUS: the logical drives whose cache is off.
typedef LogicalDriveDriveMapTemplate2<Common::copy_ptr<_CACHE_CONFIG_STATUS>,
                                      ZAVO_MAP_PLACE(_CACHE_CONFIG_STATUS, dwCacheDisabledMap),
                                      ZAVO_MAP_PLACE(_CACHE_CONFIG_STATUS, wOffsetToExtendedCacheDisabledMap)>
    CacheDisabledDriveMap;

// REDUNDANT CONTROLLER PARAMETERS: the logical drives this controller owns.
typedef LogicalDriveDriveMapTemplate2<Common::copy_ptr<_REDUNDANT_CONTROLLER_PARAMETERS>,
                                      ZAVO_MAP_PLACE(_REDUNDANT_CONTROLLER_PARAMETERS, dwCurrentLunOwnership),
                                      ZAVO_MAP_PLACE(_REDUNDANT_CONTROLLER_PARAMETERS,
                                                     wOffsetToExtendedCurrentLunOwnership)>
    LunOwnershipDriveMap;
// ... and the logical drives it is to own (the preferred paths).
typedef LogicalDriveDriveMapTemplate2<
    Common::copy_ptr<_REDUNDANT_CONTROLLER_PARAMETERS>,
    ZAVO_MAP_PLACE(_REDUNDANT_CONTROLLER_PARAMETERS, dwPreferedLunOwnership),
    ZAVO_MAP_PLACE(_REDUNDANT_CONTROLLER_PARAMETERS, wOffsetToExtendedPreferedLunOwnership)>
    PreferredLunOwnershipDriveMap;

// ERASE STATE: a word per drive at the offsets the header holds (present on
// large controllers only).
typedef PhysicalDriveWordArrayTemplate1<Common::copy_ptr<_ERASE_STATE>,
                                        ZAVO_MAP_PLACE(_ERASE_STATE, wOffsetToPhysicalDriveEraseState)>
    PhysicalEraseWords;
typedef LogicalDriveWordArrayTemplate1<Common::copy_ptr<_ERASE_STATE>,
                                       ZAVO_MAP_PLACE(_ERASE_STATE, wOffsetToLogicalDriveEraseState)>
    LogicalEraseWords;

#undef ZAVO_MAP_PLACE
