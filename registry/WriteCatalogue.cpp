/*
 * Holds the table that ties operation classes to the device types they may be offered on, and
 * hands it to the registry in one call. Each row joins a device class and its type string with an
 * operation class and its operation name. An operation offered on several device types needs one
 * row for each: WriteSetBootVolume has three, for the controller, the tree root and the storage
 * system. The two strings are what an enabling list uses to name a row, so they must match its
 * pairs exactly. Registration alone offers nothing on a device.
 */
#include "registry/WriteCatalogue.h"

#include "operations/controller/AdvancedControllerParameters.h"
#include "operations/controller/ArrayAccelerator.h"
#include "operations/controller/BootSettings.h"
#include "operations/controller/ControllerPairWrites.h"
#include "operations/controller/ControllerParameters.h"
#include "operations/controller/DriveWriteCache.h"
#include "operations/controller/HbaMode.h"
#include "operations/controller/SpareMode.h"
#include "operations/controller/SplitReadCache.h"
#include "operations/controller/TapeBootMode.h"
#include "operations/create/AutoConfiguration.h"
#include "operations/create/ClearConfiguration.h"
#include "operations/create/CreateArray.h"
#include "operations/create/CreateLogicalDrive.h"
#include "operations/create/UnassignedDriveConfiguration.h"
#include "operations/drive/DeleteLogicalDrive.h"
#include "operations/drive/DeviceBlink.h"
#include "operations/drive/DriveErase.h"
#include "operations/drive/EnclosureProcessorWrites.h"
#include "operations/drive/ExtendLogicalDrive.h"
#include "operations/drive/LogicalDriveWrites.h"
#include "operations/drive/MigrateLogicalDrive.h"
#include "operations/drive/MoveLogicalDrive.h"
#include "operations/drive/RedundantPathWrites.h"
#include "operations/drive/ReservedInformationSector.h"
#include "operations/drive/SsdCachingParameters.h"
#include "operations/host/BootDevice.h"
#include "operations/host/BoxName.h"
#include "operations/host/ConnectionNames.h"
#include "operations/host/EnclosureProcessorReads.h"
#include "operations/host/EnclosureSerialNumber.h"
#include "operations/host/HostModes.h"
#include "operations/host/Initiators.h"
#include "operations/host/SelectiveStoragePresentation.h"
#include "operations/host/StorageSystemLock.h"
#include "operations/host/VolumeVisibility.h"
#include "operations/transform/ArrayDeletion.h"
#include "operations/transform/ArrayLayoutWrites.h"
#include "operations/transform/ExpandArray.h"
#include "operations/transform/HealArray.h"
#include "operations/transform/JoinArray.h"
#include "operations/transform/LogicalDriveAcceleration.h"
#include "operations/transform/MirrorArray.h"
#include "operations/transform/MoveArray.h"
#include "operations/transform/ReplaceArray.h"
#include "operations/transform/ShrinkArray.h"
#include "operations/transform/SpareDrives.h"
#include "operations/transform/SplitArray.h"
#include "operations/transform/SplitMirrorBackup.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DezOraz.h"
#include "schema/DriveCage.h"
#include "schema/Initiator.h"
#include "schema/LogicalDrive.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TapeDrive.h"

using namespace Schema;

// The rows by operation class, each with the device types it is catalogued
// for.
// clang-format off
const CatalogueRow kWriteCatalogue[] = {
  // Operations::WriteAutoConfigureStorage
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteAutoConfigureStorage, "OPERATION_WRITE_AUTO_CONFIGURE_STORAGE"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteAutoConfigureStorage, "OPERATION_WRITE_AUTO_CONFIGURE_STORAGE"),
  // Operations::WriteClearConfiguration
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteClearConfiguration, "OPERATION_WRITE_CLEAR_CONFIGURATION"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteClearConfiguration, "OPERATION_WRITE_CLEAR_CONFIGURATION"),
  // Operations::WriteConfigureUnassignedPhysicalDrive
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteConfigureUnassignedPhysicalDrive, "OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteConfigureUnassignedPhysicalDrive, "OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE"),
  // Operations::WriteCreateArray
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteCreateArray, "OPERATION_WRITE_CREATE_ARRAY"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteCreateArray, "OPERATION_WRITE_CREATE_ARRAY"),
  // Operations::WriteCreateCachingArray
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteCreateCachingArray, "OPERATION_WRITE_CREATE_CACHING_ARRAY"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteCreateCachingArray, "OPERATION_WRITE_CREATE_CACHING_ARRAY"),
  // Operations::WriteConfigureUnusedSpace
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteConfigureUnusedSpace, "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE"),
  // Operations::WriteCreateLogicalDrive
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteCreateLogicalDrive, "OPERATION_WRITE_CREATE_LOGICAL_DRIVE"),
  // Operations::WriteCreateCachingLogicalDrive
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteCreateCachingLogicalDrive, "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteCreateCachingLogicalDrive, "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE"),
  // Operations::WriteRemoveArrayGaps
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteRemoveArrayGaps, "OPERATION_WRITE_REMOVE_ARRAY_GAPS"),
  // Operations::WriteAlignLogicalDrives
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteAlignLogicalDrives, "OPERATION_WRITE_ALIGN_LOGICAL_DRIVES"),
  // Operations::WriteDeleteArray
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteDeleteArray, "OPERATION_WRITE_DELETE_ARRAY"),
  // Operations::WriteExpandArray
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteExpandArray, "OPERATION_WRITE_EXPAND_ARRAY"),
  // Operations::WriteJoinArray
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteJoinArray, "OPERATION_WRITE_JOIN_ARRAY"),
  // Operations::WriteManageSpareDrive
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteManageSpareDrive, "OPERATION_WRITE_MANAGE_SPARE_DRIVE"),
  // Operations::WriteMirrorArray
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteMirrorArray, "OPERATION_WRITE_MIRROR_ARRAY"),
  // Operations::WriteReplaceArray
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteReplaceArray, "OPERATION_WRITE_REPLACE_ARRAY"),
  // Operations::WriteMoveArray
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteMoveArray, "OPERATION_WRITE_MOVE_ARRAY"),
  // Operations::WriteHealArray
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteHealArray, "OPERATION_WRITE_HEAL_ARRAY"),
  // Operations::WriteShrinkArray
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteShrinkArray, "OPERATION_WRITE_SHRINK_ARRAY"),
  // Operations::WriteSplitArray
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteSplitArray, "OPERATION_WRITE_SPLIT_ARRAY"),
  // Operations::WriteCreateSplitMirrorBackup
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteCreateSplitMirrorBackup, "OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP"),
  // Operations::WriteManageSplitMirrorBackup
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteManageSplitMirrorBackup, "OPERATION_WRITE_MANAGE_SPLIT_MIRROR_BACKUP"),
  // Operations::WriteManageLogicalDriveAcceleration
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteManageLogicalDriveAcceleration, "OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION"),
  // Operations::WriteDeviceBlink
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteDeviceBlink, "OPERATION_WRITE_DEVICE_BLINK"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteDeviceBlink, "OPERATION_WRITE_DEVICE_BLINK"),
  CATALOGUE_ROW(DriveCage, "ATTR_VALUE_TYPE_DRIVE_CAGE", Operations::WriteDeviceBlink, "OPERATION_WRITE_DEVICE_BLINK"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteDeviceBlink, "OPERATION_WRITE_DEVICE_BLINK"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", Operations::WriteDeviceBlink, "OPERATION_WRITE_DEVICE_BLINK"),
  CATALOGUE_ROW(StorageEnclosure, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", Operations::WriteDeviceBlink, "OPERATION_WRITE_DEVICE_BLINK"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteDeviceBlink, "OPERATION_WRITE_DEVICE_BLINK"),
  // Operations::WriteEraseDrive
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteEraseDrive, "OPERATION_WRITE_ERASE_DRIVE"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteEraseDrive, "OPERATION_WRITE_ERASE_DRIVE"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteEraseDrive, "OPERATION_WRITE_ERASE_DRIVE"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", Operations::WriteEraseDrive, "OPERATION_WRITE_ERASE_DRIVE"),
  // Operations::WriteDeleteLogicalDrive
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteDeleteLogicalDrive, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"),
  // Operations::WriteEnableErasedDrive
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteEnableErasedDrive, "OPERATION_WRITE_ENABLE_ERASED_DRIVE"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", Operations::WriteEnableErasedDrive, "OPERATION_WRITE_ENABLE_ERASED_DRIVE"),
  // Operations::WriteExtendLogicalDrive
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteExtendLogicalDrive, "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE"),
  // Operations::WriteMigrateLogicalDrive
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteMigrateLogicalDrive, "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE"),
  // Operations::WriteMoveLogicalDrive
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteMoveLogicalDrive, "OPERATION_WRITE_MOVE_LOGICAL_DRIVE"),
  // Operations::WriteReenableLogicalDrive
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteReenableLogicalDrive, "OPERATION_WRITE_REENABLE_LOGICAL_DRIVE"),
  // Operations::WriteRenumberLogicalDrive
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteRenumberLogicalDrive, "OPERATION_WRITE_REORDER_LOGICAL_DRIVE"),
  // Operations::WriteSetLogicalDriveName
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteSetLogicalDriveName, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME"),
  // Operations::WriteSetPreferredPath
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteSetPreferredPath, "OPERATION_WRITE_SET_PREFERRED_PATH"),
  // Operations::WriteStopDriveErase
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteStopDriveErase, "OPERATION_WRITE_STOP_DRIVE_ERASE"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", Operations::WriteStopDriveErase, "OPERATION_WRITE_STOP_DRIVE_ERASE"),
  // Operations::WriteManageSSDCaching
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteManageSSDCaching, "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"),
  // Operations::WriteModifyRIS
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", Operations::WriteModifyRIS, "OPERATION_WRITE_MODIFY_RIS"),
  // Operations::WriteSetSEPConfigurationMode
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", Operations::WriteSetSEPConfigurationMode, "OPERATION_WRITE_SET_SEP_CONFIGURATION_MODE"),
  // Operations::WriteSetSEPZoning
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", Operations::WriteSetSEPZoning, "OPERATION_WRITE_SET_SEP_ZONING"),
  // Operations::WriteSetAsymmetricalActiveActiveSubmode
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteSetAsymmetricalActiveActiveSubmode, "OPERATION_WRITE_SET_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE"),
  // Operations::WriteManageAdvancedControllerParameters
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteManageAdvancedControllerParameters, "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteManageAdvancedControllerParameters, "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS"),
  // Operations::WriteManageArrayAccelerator
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteManageArrayAccelerator, "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteManageArrayAccelerator, "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR"),
  // Operations::WriteManageControllerParameters
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteManageControllerParameters, "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteManageControllerParameters, "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS"),
  // Operations::WriteSetBootVolume
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteSetBootVolume, "OPERATION_WRITE_SET_BOOT_VOLUME"),
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", Operations::WriteSetBootVolume, "OPERATION_WRITE_SET_BOOT_VOLUME"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteSetBootVolume, "OPERATION_WRITE_SET_BOOT_VOLUME"),
  // Operations::WriteSetBootController
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteSetBootController, "OPERATION_WRITE_SET_BOOT_CONTROLLER"),
  // Operations::WriteSetHBAMode
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteSetHBAMode, "OPERATION_WRITE_SET_HBA_MODE"),
  // Operations::WriteSetSplitReadCache
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteSetSplitReadCache, "OPERATION_WRITE_SET_SPLIT_READCACHE"),
  // Operations::WriteDisableTapebootMode
  CATALOGUE_ROW(TapeDrive, "ATTR_VALUE_TYPE_TAPE_DRIVE", Operations::WriteDisableTapebootMode, "OPERATION_WRITE_DISABLE_TAPEBOOT_MODE"),
  // Operations::WriteEnableTapebootMode
  CATALOGUE_ROW(TapeDrive, "ATTR_VALUE_TYPE_TAPE_DRIVE", Operations::WriteEnableTapebootMode, "OPERATION_WRITE_ENABLE_TAPEBOOT_MODE"),
  // Operations::WriteSetSpareMode
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteSetSpareMode, "OPERATION_WRITE_SET_SPARE_MODE"),
  // Operations::WriteDisableOtherController
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteDisableOtherController, "OPERATION_WRITE_DISABLE_OTHER_CONTROLLER"),
  // Operations::WriteFlushDisableCache
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteFlushDisableCache, "OPERATION_WRITE_FLUSH_DISABLE_CACHE"),
  // Operations::WriteSetDriveWriteCache
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteSetDriveWriteCache, "OPERATION_WRITE_SET_DRIVE_WRITE_CACHE"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteSetDriveWriteCache, "OPERATION_WRITE_SET_DRIVE_WRITE_CACHE"),
  // Operations::WriteManageConnectionName
  CATALOGUE_ROW(Initiator, "ATTR_VALUE_TYPE_INITIATOR", Operations::WriteManageConnectionName, "OPERATION_WRITE_MANAGE_CONNECTION_NAME"),
  // Operations::WriteManageHostMode
  CATALOGUE_ROW(Initiator, "ATTR_VALUE_TYPE_INITIATOR", Operations::WriteManageHostMode, "OPERATION_WRITE_MANAGE_HOST_MODE"),
  // Operations::WriteManageSSPACL
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteManageSSPACL, "OPERATION_WRITE_MANAGE_SSP_ACL"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteManageSSPACL, "OPERATION_WRITE_MANAGE_SSP_ACL"),
  // Operations::WriteSetBootDevice
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", Operations::WriteSetBootDevice, "OPERATION_WRITE_SET_BOOT_DEVICE"),
  // Operations::WriteSetStorageEnclosureSerialNumber
  CATALOGUE_ROW(StorageEnclosure, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", Operations::WriteSetStorageEnclosureSerialNumber, "OPERATION_WRITE_SET_STORAGE_ENCLOSURE_SERIAL_NUMBER"),
  // Operations::WriteCreateInitiator
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteCreateInitiator, "OPERATION_WRITE_CREATE_INITIATOR"),
  // Operations::WriteManageSSPState
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteManageSSPState, "OPERATION_WRITE_MANAGE_SSP_STATE"),
  // Operations::WriteManageBoxName
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteManageBoxName, "OPERATION_WRITE_MANAGE_BOX_NAME"),
  // Operations::WriteLockStorageSystem
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteLockStorageSystem, "OPERATION_WRITE_LOCK_STORAGE_SYSTEM"),
  // Operations::WriteUnlockStorageSystem
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::WriteUnlockStorageSystem, "OPERATION_WRITE_UNLOCK_STORAGE_SYSTEM"),
  // Operations::WriteSetVolumeVisibility
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteSetVolumeVisibility, "OPERATION_WRITE_SET_VOLUME_VISIBILITY"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::WriteSetVolumeVisibility, "OPERATION_WRITE_SET_VOLUME_VISIBILITY"),
  // Operations::ReadSEPConfigurationMode
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", Operations::ReadSEPConfigurationMode, "OPERATION_READ_SEP_CONFIGURATION_MODE"),
  // Operations::ReadSEPZoning
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", Operations::ReadSEPZoning, "OPERATION_READ_SEP_ZONING"),
};
// clang-format on

const std::size_t kWriteCatalogueSize = sizeof(kWriteCatalogue) / sizeof(kWriteCatalogue[0]);

// Passes the whole table on in its written order. The count comes from sizeof over the array, so a
// new row is included without any other change. Operation names need not follow the class names:
// WriteRenumberLogicalDrive is catalogued as OPERATION_WRITE_REORDER_LOGICAL_DRIVE, and
// WriteManageSSDCaching as OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS, so search for the string
// from the row, not for one built from the class. The last two rows are reads, of the SEP
// configuration mode and zoning, and share the fate of the writes: where this call is skipped,
// they are not catalogued from here either.
void RegisterWriteOperations() { RegisterCatalogueRows(kWriteCatalogue, kWriteCatalogueSize); }
