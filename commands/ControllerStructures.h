#pragma once

// The controller payload structures the engine reads and writes by member,
// with only the members it names (the rest reserved); packed, little-endian.
// Their offsets are checked against the structure dictionary in the tests.
// Blocks the engine handles as bytes are ControllerBlock<N> in
// ControllerTraits.h.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The translated fixed-disk parameter table of a logical drive.
struct _DRIVE_PARAM_TABLE {
  uint16_t wMaxCylinders;
  uint8_t bMaxHeads;
  uint8_t bTranslationSignature;
  uint8_t bPhysSectorsPerTrack;
  uint16_t wPreCompCylinder;
  uint8_t bMaxECCBurst;
  uint8_t bDriveControl;
  uint16_t wMaxPhysicalCylinders;
  uint8_t bMaxPhysicalHeads;
  uint16_t wLandingZone;
  uint8_t bSectorsPerTrack;
  uint8_t bChecksum;
};

// A logical drive's configuration block (sense 0x50, set 0x51).
struct _LOGICAL_DRIVE_CONFIG {
  uint32_t dwSignature;
  uint16_t wCPCPort;
  uint8_t bDataDistributionMode;
  uint8_t bSurfaceAnalysisControl;
  uint16_t wPhysicalDrives;
  uint16_t wAssignedDrives;
  uint16_t wFaultToleranceMode;
  uint16_t wDrivesConsumedForFaultTolerance;
  uint64_t qwBigBlocksInLogicalDrive;
  uint16_t wBlockSize;
  uint8_t bMoreUnitFlags;
  uint8_t reserved1;
  uint8_t bFastParityInitialization;
  uint8_t bNumberOfParityGroups;
  _DRIVE_PARAM_TABLE logicalDriveParamTable;
  uint32_t dwDriveAssignmentMap;
  uint16_t wDistribution;
  uint32_t dwSpareAssignmentMap;
  uint8_t bBreakUpFlags;
  uint8_t bConfigurationFlags;
  uint32_t dwOtherVolumeSignature;
  uint16_t wOS;
  uint8_t bControllerOrder;
  uint8_t bAdditionalInfo;
  uint32_t dwDataOffset;
  uint8_t bBackedOutWriteDrives;
  uint8_t bParityDistributionMode;
  uint8_t bParityShiftFactor;
  uint8_t bBIOSDisableFlag;
  uint32_t dwBlocksOnVolume;
  uint32_t dwBlocksPerDrive;
  uint8_t bConfigModMajorVer;
  uint8_t bConfigModMinorVer;
  uint8_t bGUIMajorVer;
  uint8_t bGUIMinorVer;
  uint8_t bGUIOptions;
  uint8_t bLogicalDriveProperty;
  uint8_t bLogicalDriveAlignment;
  uint32_t dwBackupTimestamp;
  uint8_t bScratchPad[5];
  uint8_t pbBigDriveAssignmentMap[16];
  uint8_t pbBigSpareAssignmentMap[16];
  uint8_t reserved2[104];
  uint64_t qwExtendedOffsetToData;
  uint64_t qwExtendedBlocksPerDrive;
  uint16_t wOffsetToExtendedDriveAssignmentMap;
  uint16_t wOffsetToExtendedSpareAssignmentMap;
  uint8_t reserved3[14];
  uint8_t bLUCacheBits;
  uint8_t reserved4[2];
  uint16_t wLUCacheOtherUnitNumber;
  uint8_t reserved5[239];
};

// The controller's identify block (sense 0x11).
struct _IDENTIFY_CONTROLLER {
  uint8_t reserved1[41];
  uint8_t bControllerFlags;
  uint8_t reserved2[76];
  uint8_t pbFeaturesSupported[11];
  uint8_t reserved3[16];
  uint8_t bMoreControllerFlags;
  uint8_t reserved4[38];
  uint32_t dwYetMoreControllerFlags;
  uint8_t reserved5[42];
  uint16_t wMaximumRAID45StripeSize;
  uint16_t wMaximumRAID6StripeSize;
  uint8_t reserved6[278];
};

// A logical drive's status block (sense 0x12).
struct _LOGICAL_DRIVE_STATUS {
  uint8_t bUnitStatus;
  uint8_t reserved1[420];
  uint32_t dwBlocksLeftToRecover;
  uint8_t reserved3[110];
  uint8_t bMediaExchanged;
  uint8_t reserved4[1];
  uint8_t bExpandFailure;
  uint8_t bUnitFlags;
  uint8_t reserved2[449];
  uint64_t qwBigBlocksLeftToRecover;
  uint8_t reserved5[540];
};

// A physical drive's status block (identify physical drive, 0x15).
struct _PHYSICAL_DRIVE_STATUS {
  uint8_t reserved0[2];
  uint16_t wBlockSize;
  uint32_t dwTotalBlocks;
  uint32_t dwReservedBlocks;
  uint8_t reserved1[90];
  uint8_t bLastFailureReason;
  uint8_t reserved2a[1];
  uint8_t bMoreDeviceFlags;
  uint8_t reserved2b[9];
  uint8_t bPhysicalBox;
  uint8_t bPhysicalBay;
  uint32_t dwRPM;
  uint8_t bDeviceType;
  uint8_t reserved3a[1];
  uint64_t qwBIGTotalBlockCount;
  uint8_t reserved3b[8];
  uint32_t dwRISSize;
  uint8_t reserved3c[1079];
  uint8_t bKelpieSupport;
  uint16_t wExtraDeviceFlags;
  uint8_t bNegotiatedLinkRate[256];
  uint8_t reserved4a[315];
  uint8_t bLogicalBlocksPerPhysicalBlock;
  uint8_t reserved4b[62];
  uint16_t wPowerOnHours;
  uint16_t wPercentEnduranceUsed;
  uint8_t reserved4c[186];
};

// The redundant controller parameters (sense 0x82).
struct _REDUNDANT_CONTROLLER_PARAMETERS {
  uint8_t reserved1[8];
  uint8_t bSlotControlFlags;
  uint8_t reserved2[115];
  uint32_t dwCurrentLunOwnership;
  uint8_t reserved3[8];
  uint16_t wOffsetToExtendedCurrentLunOwnership;
  uint8_t reserved4[374];
};

#pragma pack(pop)

static_assert(sizeof(_DRIVE_PARAM_TABLE) == 16);
static_assert(sizeof(_LOGICAL_DRIVE_CONFIG) == 512);
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, logicalDriveParamTable) == 30);
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, dwDataOffset) == 66);
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, bConfigModMajorVer) == 82);
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, dwBackupTimestamp) == 89);
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, pbBigDriveAssignmentMap) == 98);
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, qwExtendedOffsetToData) == 234);
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, wOffsetToExtendedSpareAssignmentMap) == 252);
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, bLUCacheBits) == 268);
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, wLUCacheOtherUnitNumber) == 271);
static_assert(sizeof(_IDENTIFY_CONTROLLER) == 512);
static_assert(offsetof(_IDENTIFY_CONTROLLER, pbFeaturesSupported) == 118);
static_assert(offsetof(_IDENTIFY_CONTROLLER, bMoreControllerFlags) == 145);
static_assert(offsetof(_IDENTIFY_CONTROLLER, dwYetMoreControllerFlags) == 184);
static_assert(offsetof(_IDENTIFY_CONTROLLER, wMaximumRAID45StripeSize) == 230);
static_assert(sizeof(_LOGICAL_DRIVE_STATUS) == 1536);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, dwBlocksLeftToRecover) == 421);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, bMediaExchanged) == 535);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, bExpandFailure) == 537);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, qwBigBlocksLeftToRecover) == 988);
static_assert(sizeof(_PHYSICAL_DRIVE_STATUS) == 2048);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, wBlockSize) == 2);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, dwReservedBlocks) == 8);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, bLastFailureReason) == 102);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, bMoreDeviceFlags) == 104);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, bPhysicalBox) == 114);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, dwRPM) == 116);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, qwBIGTotalBlockCount) == 122);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, dwRISSize) == 138);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, bKelpieSupport) == 1221);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, bLogicalBlocksPerPhysicalBlock) == 1795);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, wPowerOnHours) == 1858);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, wPercentEnduranceUsed) == 1860);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, bDeviceType) == 120);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, wExtraDeviceFlags) == 1222);
static_assert(offsetof(_PHYSICAL_DRIVE_STATUS, bNegotiatedLinkRate) == 1224);
static_assert(sizeof(_REDUNDANT_CONTROLLER_PARAMETERS) == 512);
static_assert(offsetof(_REDUNDANT_CONTROLLER_PARAMETERS, dwCurrentLunOwnership) == 124);
static_assert(offsetof(_REDUNDANT_CONTROLLER_PARAMETERS, wOffsetToExtendedCurrentLunOwnership) == 136);
