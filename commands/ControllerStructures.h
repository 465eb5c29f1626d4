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
  uint8_t reserved2[102];
  uint16_t wOtherVolumeDriveNumber;  // the partner of a join or split
  uint64_t qwExtendedOffsetToData;
  uint64_t qwExtendedBlocksPerDrive;
  uint16_t wOffsetToExtendedDriveAssignmentMap;
  uint16_t wOffsetToExtendedSpareAssignmentMap;
  uint8_t reserved3[14];
  uint8_t bLUCacheBits;
  uint8_t reserved4[2];
  uint16_t wLUCacheOtherUnitNumber;
  uint8_t bLUCacheCachingAlgorithm;
  uint8_t bLUCacheWritePolicy;  // the pair's; both drives of it report it
  uint8_t reserved5[237];
};

// bConfigurationFlags: the controller still holds the configuration the
// logical drive had before a transformation (sense 0x55 reads it).
constexpr uint8_t kOriginalConfigurationHeld = 0x02;
// bMoreUnitFlags: spares roam between arrays; I/O bypasses the controller.
constexpr uint8_t kRoamingSpares = 0x01;
constexpr uint8_t kIOBypass = 0x08;

// The controller's identify block (sense 0x11).
struct _IDENTIFY_CONTROLLER {
  uint8_t bConfiguredLogicalDrives;  // 0xFF: the count is wExtendedLogicalUnitCount
  uint32_t dwConfigurationSignature;
  char sRAMFirmwareRev[4];
  uint8_t reserved2[9];
  uint32_t dwDrivePresentMap;
  uint32_t dwExternalDriveMap;
  uint32_t dwBoardID;
  uint8_t reserved3[1];
  uint32_t dwNonDiskMap;
  uint8_t reserved4[6];
  uint8_t bControllerFlags;
  uint8_t reserved5[2];
  uint8_t bProtocolChipCount;
  uint32_t dwMaximumBlocks;
  uint32_t dwControllerClock;
  uint8_t bDrivesPerBus;
  uint8_t pbBigDrivePresentMap[16];
  uint8_t reserved7[16];
  uint8_t pbBigNonDiskMap[16];
  uint16_t wTaskFlags;
  uint8_t reserved8[13];
  uint8_t bDPXSupport;
  uint8_t pbFeaturesSupported[11];
  uint8_t reserved9[14];
  uint16_t wTotalAvailableMemorySize;
  uint8_t bMoreControllerFlags;
  uint8_t reserved10[6];
  uint16_t wMaximumLogicalDevicesSupported;
  uint16_t wExtendedLogicalUnitCount;
  uint16_t wMaximumPhysicalDevicesSupported;
  uint16_t wMaximumPhysicalDrivesPerLogicalUnit;
  uint8_t bEnclosureCount;
  uint8_t reserved11[1];
  uint16_t wOffsetToExtendedDrivePresentMap;
  uint8_t reserved12[2];
  uint16_t wOffsetToExtendedNonDiskMap;
  uint8_t reserved13[16];
  uint32_t dwYetMoreControllerFlags;
  uint8_t reserved14[4];
  uint32_t dwMaximumSafeFullStripeSizeMB;
  uint8_t reserved15[34];
  uint16_t wMaximumRAID45StripeSize;
  uint16_t wMaximumRAID6StripeSize;
  uint8_t reserved16[34];
  uint32_t dwEvenMoreControllerFlags;
  uint16_t wHostInitializationCode;
  uint16_t wKrilImageSize;
  uint8_t reserved17[4];
  uint16_t wOptionRomFWBuild;
  uint16_t wEncryptionStatus;
  uint32_t dwExtraControllerFlags;
  uint8_t reserved18[224];
};

// bMoreControllerFlags: SAS features. Such a controller addresses its boxes
// by enclosure index (up to bEnclosureCount), others by port and box.
constexpr uint8_t kSasFeatures = 0x20;

// A logical drive's status block (sense 0x12). The wOffsetTo members give
// the byte offset, from the start of the reply, of the extended form of the
// map or table they name (controllers with more than 128 drives).
struct _LOGICAL_DRIVE_STATUS {
  uint8_t bUnitStatus;  // LogicalDriveStatusName
  uint32_t dwDriveFailureMap;
  uint16_t wReadErrorCount[32];
  uint16_t wWriteErrorCount[32];
  uint8_t bDriveErrorData[256];
  uint8_t bDRQTimeOutCount[32];
  uint32_t dwBlocksLeftToRecover;
  uint8_t bDriveRebuilding;
  uint16_t wRemapCount[32];
  uint32_t dwReplacementDriveMap;
  uint32_t dwActiveSpareMap;
  uint8_t bSpareStatus;
  uint8_t bSpareToReplaceMap[32];
  uint32_t dwReplacedMarkedOKMap;
  uint8_t bMediaExchanged;
  uint8_t bCacheFailure;
  uint8_t bExpandFailure;
  uint8_t bUnitFlags;  // bit 7 with status 0: erase in progress
  uint8_t pbBigDriveFailureMap[16];
  uint16_t pwBigRemapCount[128];
  uint8_t pbBigReplacementDriveMap[16];
  uint8_t pbBigActiveSpareMap[16];
  uint8_t pbBigSpareToReplaceMap[128];
  uint8_t pbBigReplacedMarkedOKMap[16];
  uint8_t bBigDriveRebuilding;
  uint64_t qwBigBlocksLeftToRecover;
  uint16_t wNeverAccessedLBAZonesMap;
  uint16_t wUnwrittenLBAZonesMap;
  uint8_t bSourceResourceVolumeFlag;
  uint8_t bReplicaState;
  uint16_t wExtendedDriveRebuilding;
  uint16_t wOffsetToExtendedDriveFailureMap;
  uint16_t wOffsetToExtendedReplacementDriveMap;
  uint16_t wOffsetToExtendedActiveSpareMap;
  uint16_t wOffsetToExtendedReplacedMarkedOKMap;
  uint16_t wOffsetToExtendedSpareToReplaceMap;
  uint16_t wOffsetToExtendedRemapCount;
  uint16_t wOffsetToDriveRebuildPercentage;
  uint16_t wMaximumPhysicalDevicesSupported;
  uint32_t dwTotalStructureLength;  // the reply the controller can deliver
  uint16_t wOffsetToExtendedRedundantPathFailureMap;
  uint8_t bEncryptionFlags;
  uint8_t bRedundantCablingFlags;
  uint8_t pbBigRedundantPathFailureMap[16];
  uint32_t dwFixedStructureLength;
  uint8_t reserved1[488];
};

// The run of path members that the bus parameters and the physical drive
// status share (bRedundantPathPresentMap to bMultiPathBox8; the dictionary
// lists them as members of each, sMultiPathPort1 to 8 and bMultiPathBox1 to 8
// being the two arrays here).
struct _REDUNDANT_PATHS {
  uint8_t bRedundantPathPresentMap;  // bit n: path n present
  uint8_t bRedundantPathFailureMap;  // bit n: path n failed
  uint8_t bActivePathNumber;         // 0-based; 8 or more: none
  char sMultiPathPort[8][2];
  uint8_t bMultiPathBox[8];
};

// A physical drive's status block (identify physical drive, 0x15); the same
// block describes expanders, enclosure processors, tape drives and external
// controllers behind the controller.
struct _PHYSICAL_DRIVE_STATUS {
  uint8_t bSCSIBus;
  uint8_t bSCSIID;
  uint16_t wBlockSize;
  uint32_t dwTotalBlocks;
  uint32_t dwReservedBlocks;
  char sDriveModel[40];  // inquiry-style: vendor id (8), product id (16), ...
  char sDriveSerialNumber[40];
  char sDriveFirmwareRevision[8];
  uint8_t reserved1[2];
  uint8_t bLastFailureReason;
  uint8_t reserved2[1];
  uint8_t bMoreDeviceFlags;
  uint8_t reserved3[7];
  char sPhysicalPort[2];
  uint8_t bPhysicalBox;
  uint8_t bPhysicalBay;
  uint32_t dwRPM;
  uint8_t bDeviceType;
  uint8_t reserved4[1];
  uint64_t qwBIGTotalBlockCount;
  uint8_t reserved5[8];
  uint32_t dwRISSize;
  uint8_t bWWID[20];
  uint8_t reserved6[32];
  uint16_t wPHYCount;
  uint8_t bPHYConnectedDeviceType[256];
  uint8_t reserved7[256];
  uint16_t wPHYToAttachedDeviceIndex[256];
  uint8_t bBoxIndex;
  uint8_t bKelpieSupport;
  uint16_t wExtraDeviceFlags;
  uint8_t bNegotiatedLinkRate[256];
  uint8_t reserved8[256];
  _REDUNDANT_PATHS paths;
  uint8_t reserved9[32];
  uint8_t bLogicalBlocksPerPhysicalBlock;
  uint8_t reserved10[62];
  uint16_t wPowerOnHours;
  uint16_t wPercentEnduranceUsed;
  uint8_t reserved11[186];
};

// The redundant controller parameters (sense 0x82).
struct _REDUNDANT_CONTROLLER_PARAMETERS {
  uint8_t reserved1[1];
  uint8_t bCurrentControllerMode;
  uint8_t bControllerStatus;
  uint8_t bRedundantFailureReason;
  uint8_t reserved2[4];
  uint8_t bSlotControlFlags;
  uint8_t reserved3[39];
  char sLinkedControllerIdentifier[32];
  uint8_t reserved4[34];
  uint16_t wMoreSlotControlFlags;
  uint8_t reserved5[8];
  uint32_t dwCurrentLunOwnership;
  uint32_t dwPreferedLunOwnership;
  uint8_t reserved6[4];
  uint16_t wOffsetToExtendedCurrentLunOwnership;
  uint16_t wOffsetToExtendedPreferedLunOwnership;
  uint8_t reserved7[372];
};

// The inquiry data of a box as the bus parameters carry it.
struct _BOX_INQUIRY_DATA {
  uint8_t reserved1[8];
  char sVendorID[8];
  char sProductID[16];
  char sProductRevision[4];
};

// The environment alarms of a box.
struct _ALARM_STRUCTURE {
  uint8_t bAlarmStatus;
  uint8_t bTempStatus;
  uint8_t bValidAlarmBits;
  uint8_t reserved1[18];
};

// One box on a port (sense 0x65, by box index or by port and box).
struct _SENSE_BUS_PARAMETERS {
  _BOX_INQUIRY_DATA boxInquiryData;
  uint8_t bInquiryValid;
  uint8_t reserved1[68];
  uint8_t bPhysicalBox;
  uint8_t reserved2[1];
  _ALARM_STRUCTURE alarmData;
  uint16_t wConnectionFlags;
  uint8_t reserved3[70];
  uint32_t dwBusMap;
  uint8_t reserved4[9];
  uint8_t bSCSITargetID;
  char sPhysicalPort[2];
  uint8_t reserved5[16];
  uint8_t pbBigBusMap[16];
  uint8_t reserved6[18];
  uint8_t bBayCount;
  uint8_t reserved7[1];
  char sChassisSerialNumber[40];
  uint8_t reserved8[16];
  uint8_t bSEPCount;
  uint8_t reserved9[16];
  uint16_t wSEPDeviceNumbers[16];
  uint8_t reserved10[34];
  uint16_t wOffsetToExtendedBusMap;
  uint8_t reserved11[14];
  _REDUNDANT_PATHS paths;
  uint8_t reserved12[574];
};

// The controller's cache board and its configuration (sense 0xC1).
struct _CACHE_CONFIG_STATUS {
  uint32_t dwCacheDisabledMap;  // logical drives
  uint16_t wReadCacheSize;
  uint16_t wWriteCacheSize;
  uint8_t bDisableFlag;
  uint16_t wOffsetToExtendedCacheDisabledMap;
  uint8_t reserved2[4];
  uint8_t bCacheConfigurationFlags;
  uint32_t dwTotalStructureLength;
  uint8_t reserved6[12];
  uint32_t dwCacheFlags;
  uint16_t wCacheDisableCode;
  uint16_t wTotalMemorySize;
  uint16_t wBatteryCount;
  uint8_t reserved3[166];
  uint16_t wFailedBatteries;
  uint8_t bBoardPresent;
  uint8_t reserved4[6];
  uint8_t bMemorySizeShiftFactor;
  uint16_t wNonBatteryBackedMemorySize;
  uint8_t reserved7[10];
  uint8_t bCacheSupportFlags;
  uint8_t reserved5[281];
};

// The controller's settings (sense 0x64).
struct _CONTROLLER_PARAMETERS {
  uint8_t reserved1[82];
  char sHardwareName[32];
  uint8_t reserved2[9];
  uint8_t bNVRAMFlags;
  uint8_t reserved3[1];
  uint8_t bDriveConfigurationFlags;
  uint8_t reserved4[14];
  char sAccessID[16];
  char sPrimaryBootLUN[16];
  char sSecondaryBootLUN[16];
  uint8_t reserved5[324];
};

// One port of the controller: the port's SAS address.
struct _ADDITIONAL_PHYSICAL_PORT_INFO {
  uint8_t bSASAddress[8];
  uint8_t reserved1[24];
};

// Serial numbers and ports of the controller's subsystem (sense 0x66).
struct _SUBSYSTEM_PARAMETERS {
  uint8_t reserved1[4];
  char sChassisSerialNumber[32];
  uint8_t reserved2[8];
  char sControllerSerialNumber[32];
  char sCacheSerialNumber[32];
  uint8_t reserved3[384];
  uint8_t bInternalPortCount;
  uint8_t bExternalPortCount;
  uint8_t reserved4[214];
  _ADDITIONAL_PHYSICAL_PORT_INFO additionalInternalPortInfo[8];
  _ADDITIONAL_PHYSICAL_PORT_INFO additionalExternalPortInfo[8];
  uint8_t reserved5[380];
};

// The parameters of an external box (sense 0x67).
struct _EXTERNAL_BOX_PARAMETERS {
  uint8_t reserved1[44];
  _BOX_INQUIRY_DATA boxInquiryData;
  uint8_t reserved2[432];
};

// A SCSI device's standard inquiry data as the special inquiry carries it.
struct _SCSI_STANDARD_INQUIRY_DATA {
  uint8_t deviceInfo[8];  // the standard inquiry's first 8 bytes
  char sVendorID[8];
  char sProductID[16];
  char sProductRevisionLevel[4];
  uint8_t bVendorSpecific1[8];
  uint8_t bVendorSpecific2[12];
  uint8_t reserved1[200];
};

// The unit serial number page.
struct _SCSI_DEVICE_INFORMATION {
  uint8_t bDeviceType;
  uint8_t reserved1[3];
  char sSerialNumber[64];
  uint8_t reserved2[188];
};

// The maker's own inquiry page.
struct _SCSI_DRUMMEL_INQUIRY_DATA {
  uint8_t deviceInfo[8];
  char sVendorID[8];
  char sProductID[16];
  char sProductRevisionLevel[4];
  uint8_t reserved1[220];
};

// Three inquiries of a device behind the controller in one reply (0x92).
struct _PASS_THROUGH_SPECIAL_INQUIRY {
  uint8_t reserved1[14];
  _SCSI_STANDARD_INQUIRY_DATA standardInquiryResponse;
  uint8_t reserved2[10];
  _SCSI_DEVICE_INFORMATION deviceInformationResponse;
  uint8_t reserved3[10];
  _SCSI_DRUMMEL_INQUIRY_DATA drummelInquiryResponse;
};

// The mirror partner of each data drive of a logical drive (0x5D).
struct _MIRROR_DRIVE_PAIR_INFO {
  uint16_t pwPairedDrive[256];
  uint8_t reserved1[512];
};

// A logical drive's identity (sense 0x10).
struct _IDENTIFY_LOGICAL_DRIVE {
  uint8_t reserved1[30];
  char sVolumeLabel[64];
  uint8_t reserved2[8];
  uint8_t bPage83Identifier[16];  // the volume's lasting identity
  uint8_t reserved3[394];
};

// The erase progress of the controller's drives (0xE5): per-drive words at
// the offsets the header gives.
struct _ERASE_STATE {
  uint32_t wOffsetToPhysicalDriveEraseState;
  uint32_t wOffsetToLogicalDriveEraseState;
  uint8_t reserved1[504];
};

// The connection names a storage system keeps (read 0xD7): a count, then one
// entry per initiator. Not in the structure dictionary.
struct _SERVER_NAME_ENTRY {
  char sConnectionName[16];
  uint8_t bInitiatorIdentifier[16];  // raw (an 8-byte address first) or text
};
struct _SERVER_NAMES {
  uint16_t wCount;
  _SERVER_NAME_ENTRY entries[63];
  uint8_t reserved1[30];
};

// The devices logged in to a storage system's port (0xD8): a header with a
// big-endian count, then one 16-byte identifier per device (raw, an 8-byte
// address first, or text). Not in the structure dictionary.
struct _LOGGED_IN_DEVICES_HEADER {
  uint8_t bCount[4];
  uint8_t reserved1[4];
};
struct _LOGGED_IN_DEVICE {
  uint8_t bIdentifier[16];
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
static_assert(offsetof(_LOGICAL_DRIVE_CONFIG, bLUCacheWritePolicy) == 274);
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
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, bSpareStatus) == 498);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, bUnitFlags) == 538);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, pbBigActiveSpareMap) == 827);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, bBigDriveRebuilding) == 987);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, wOffsetToExtendedDriveFailureMap) == 1004);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, wOffsetToExtendedSpareToReplaceMap) == 1012);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, dwTotalStructureLength) == 1020);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, pbBigRedundantPathFailureMap) == 1028);
static_assert(offsetof(_LOGICAL_DRIVE_STATUS, dwFixedStructureLength) == 1044);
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
static_assert(offsetof(_REDUNDANT_CONTROLLER_PARAMETERS, wOffsetToExtendedPreferedLunOwnership) == 138);
static_assert(sizeof(_REDUNDANT_PATHS) == 27);
static_assert(sizeof(_BOX_INQUIRY_DATA) == 36);
static_assert(sizeof(_ALARM_STRUCTURE) == 21);
static_assert(sizeof(_SENSE_BUS_PARAMETERS) == 1024);
static_assert(sizeof(_CACHE_CONFIG_STATUS) == 512);
static_assert(offsetof(_CACHE_CONFIG_STATUS, bCacheConfigurationFlags) == 15);
static_assert(offsetof(_CACHE_CONFIG_STATUS, wTotalMemorySize) == 38);
static_assert(offsetof(_CACHE_CONFIG_STATUS, bCacheSupportFlags) == 230);
static_assert(sizeof(_CONTROLLER_PARAMETERS) == 512);
static_assert(sizeof(_ADDITIONAL_PHYSICAL_PORT_INFO) == 32);
static_assert(sizeof(_SUBSYSTEM_PARAMETERS) == 1600);
static_assert(sizeof(_EXTERNAL_BOX_PARAMETERS) == 512);
static_assert(sizeof(_SCSI_STANDARD_INQUIRY_DATA) == 256);
static_assert(sizeof(_SCSI_DEVICE_INFORMATION) == 256);
static_assert(sizeof(_SCSI_DRUMMEL_INQUIRY_DATA) == 256);
static_assert(sizeof(_PASS_THROUGH_SPECIAL_INQUIRY) == 802);
static_assert(sizeof(_MIRROR_DRIVE_PAIR_INFO) == 1024);
static_assert(sizeof(_IDENTIFY_LOGICAL_DRIVE) == 512);
static_assert(offsetof(_IDENTIFY_LOGICAL_DRIVE, bPage83Identifier) == 102);
static_assert(sizeof(_ERASE_STATE) == 512);
static_assert(sizeof(_SERVER_NAMES) == 2048);
static_assert(sizeof(_LOGGED_IN_DEVICES_HEADER) == 8);
static_assert(sizeof(_LOGGED_IN_DEVICE) == 16);
