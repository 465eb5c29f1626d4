/*
 * Catalogues what the program can discover, associate and read, and gives names to the SCSI and
 * low-level statuses that can come back. A constant table pairs device types with operation
 * classes; RegisterDiscoveryOperations registers the event source, passes the table to the shared
 * row loop, then adds the status names. One operation class may serve several device types, each
 * through its own row: ReadSCSICommand and WriteSCSICommand both appear for the array controller,
 * the logical drive, the physical drive and the SEP. The table itself has no side effects;
 * everything is entered through that one function, into registries kept elsewhere.
 */
#include "registry/DiscoveryCatalogue.h"

#include "commands/RawCommandOperations.h"
#include "commands/ScsiStatus.h"
#include "core/EventSource.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/Associations.h"
#include "discovery/BusRescan.h"
#include "discovery/CapabilityMask.h"
#include "discovery/DiscoveryMask.h"
#include "discovery/DiskExtentDiscovery.h"
#include "discovery/DriveCageDiscovery.h"
#include "discovery/DriveGroupDiscovery.h"
#include "discovery/ExpanderDiscovery.h"
#include "discovery/FailedControllerDiscovery.h"
#include "discovery/HostBusAdapterDiscovery.h"
#include "discovery/InitiatorDiscovery.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "discovery/NonTessarDriveDiscovery.h"
#include "discovery/OtherControllerDiscovery.h"
#include "discovery/PairedControllerDiscovery.h"
#include "discovery/PhyDiscovery.h"
#include "discovery/PhysicalDriveDiscovery.h"
#include "discovery/RemoteVolumeDiscovery.h"
#include "discovery/SEPDiscovery.h"
#include "discovery/StorageEnclosureDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "discovery/TapeDriveDiscovery.h"
#include "operations/read/ArrayRead.h"
#include "operations/read/BootableStatusRead.h"
#include "operations/read/ControllerInfoRead.h"
#include "operations/read/ExpandRebuildRead.h"
#include "operations/read/LogicalDriveRead.h"
#include "operations/read/PhysicalDriveRead.h"
#include "operations/read/SSDInfoRead.h"
#include "operations/read/StorageSystemRead.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DezOraz.h"
#include "schema/DriveCage.h"
#include "schema/DriveGroup.h"
#include "schema/HostBusAdapter.h"
#include "schema/LogicalDrive.h"
#include "schema/NonTessarDevices.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "selk/EventSourceSelk.h"

using namespace Operations;
using namespace Schema;

// clang-format off
const CatalogueRow kDiscoveryCatalogue[] = {
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", AssociationArrayControllerHostBusAdapter, "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_HOST_BUS_ADAPTER"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", AssociationArrayControllerLogicalDrive, "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_LOGICAL_DRIVE"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", AssociationArrayControllerPhysicalDrive, "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", DiscoverDiskExtent, "OPERATION_DISCOVER_DISK_EXTENTS"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", AssociationLogicalDriveInitiator, "OPERATION_ASSOCIATION_LOGICAL_DRIVE_INITIATOR"),
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", DiscoverArrayController, "OPERATION_DISCOVER_ARRAY_CONTROLLERS"),
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", DiscoverFailedArrayController, "OPERATION_DISCOVER_FAILED_ARRAY_CONTROLLERS"),
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", DiscoverNonTessarController, "OPERATION_DISCOVER_NON_TESSAR_CONTROLLERS"),
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", DiscoverHostBusAdapter, "OPERATION_DISCOVER_HOST_BUS_ADAPTERS"),
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", WriteAllowedControllerDiscovery, "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY"),
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", WriteBusRescanType, "OPERATION_WRITE_BUS_RESCAN_TYPE"),
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", WriteSetCapabilityMask, "OPERATION_WRITE_SET_CAPABILITY_MASK"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", AssociationStorageSystemInitiator, "OPERATION_ASSOCIATION_STORAGE_SYSTEM_INITIATOR"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", DiscoverInitiator, "OPERATION_DISCOVER_INITIATORS"),
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", AssociationArrayPhysicalDrive, "OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE"),
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", DiscoverLogicalDrive, "OPERATION_DISCOVER_LOGICAL_DRIVES"),
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", ReadArrayInfo, "OPERATION_READ_ARRAY_INFO"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", DiscoverRemoteVolumes, "OPERATION_DISCOVER_REMOTE_VOLUMES"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", DiscoverArray, "OPERATION_DISCOVER_ARRAYS"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", DiscoverExpander, "OPERATION_DISCOVER_EXPANDERS"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", DiscoverPhysicalDrive, "OPERATION_DISCOVER_PHYSICAL_DRIVES"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", DiscoverSEP, "OPERATION_DISCOVER_SEPS"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", DiscoverStorageEnclosure, "OPERATION_DISCOVER_STORAGE_ENCLOSURES"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", DiscoverTapeDrive, "OPERATION_DISCOVER_TAPE_DRIVES"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", DiscoverPairedController, "OPERATION_DISCOVER_PAIRED_CONTROLLERS"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", ReadArrayControllerInfo, "OPERATION_READ_ARRAY_CONTROLLER_INFO"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", ReadBMICCommand, "OPERATION_READ_BMIC_COMMAND"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", WriteBMICCommand, "OPERATION_WRITE_BMIC_COMMAND"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", WriteStorageReenumerate, "OPERATION_WRITE_REENUMERATE"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", ReadArrayControllerBootableStatus, "OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", DiscoverExternalArrayController, "OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", ReadSCSICommand, "OPERATION_READ_SCSI_COMMAND"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", WriteSCSICommand, "OPERATION_WRITE_SCSI_COMMAND"),
  CATALOGUE_ROW(NonTessarController, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", DiscoverNonTessarPhysicalDrive, "OPERATION_DISCOVER_NON_TESSAR_PHYSICAL_DRIVES"),
  CATALOGUE_ROW(DriveCage, "ATTR_VALUE_TYPE_DRIVE_CAGE", DiscoverPhysicalDrive, "OPERATION_DISCOVER_PHYSICAL_DRIVES"),
  CATALOGUE_ROW(DriveCage, "ATTR_VALUE_TYPE_DRIVE_CAGE", DiscoverTapeDrive, "OPERATION_DISCOVER_TAPE_DRIVES"),
  CATALOGUE_ROW(Expander, "ATTR_VALUE_TYPE_EXPANDER", DiscoverPhy, "OPERATION_DISCOVER_PHYS"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", DiscoverMirrorGroup, "OPERATION_DISCOVER_MIRROR_GROUPS"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", DiscoverParityGroup, "OPERATION_DISCOVER_PARITY_GROUPS"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", ReadExpandRebuildInfo, "OPERATION_READ_EXPAND_REBUILD_INFO"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", ReadLogicalDriveInfo, "OPERATION_READ_LOGICAL_DRIVE_INFO"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", ReadSCSICommand, "OPERATION_READ_SCSI_COMMAND"),
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", WriteSCSICommand, "OPERATION_WRITE_SCSI_COMMAND"),
  CATALOGUE_ROW(MirrorGroup, "ATTR_VALUE_TYPE_MIRROR_GROUP", AssociationMirrorGroupPhysicalDrive, "OPERATION_ASSOCIATION_MIRROR_GROUP_PHYSICAL_DRIVE"),
  CATALOGUE_ROW(DezOraz, "ATTR_VALUE_TYPE_MOD_ROOT", DiscoverStorageSystem, "OPERATION_DISCOVER_STORAGE_SYSTEMS"),
  CATALOGUE_ROW(ParityGroup, "ATTR_VALUE_TYPE_PARITY_GROUP", AssociationParityGroupPhysicalDrive, "OPERATION_ASSOCIATION_PARITY_GROUP_PHYSICAL_DRIVE"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", ReadPhysicalDriveInfo, "OPERATION_READ_PHYSICAL_DRIVE_INFO"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", ReadSSDInfo, "OPERATION_READ_EXTENDED_INFO"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", ReadSCSICommand, "OPERATION_READ_SCSI_COMMAND"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", WriteSCSICommand, "OPERATION_WRITE_SCSI_COMMAND"),
  CATALOGUE_ROW(NonTessarPhysicalDrive, "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", ReadSSDInfo, "OPERATION_READ_EXTENDED_INFO"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", DiscoverPhy, "OPERATION_DISCOVER_PHYS"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", AssociationPhysicalDrivePhysicalDrive, "OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE"),
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", DiscoverPhy, "OPERATION_DISCOVER_PHYS"),
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", ReadSCSICommand, "OPERATION_READ_SCSI_COMMAND"),
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", WriteSCSICommand, "OPERATION_WRITE_SCSI_COMMAND"),
  CATALOGUE_ROW(StorageEnclosure, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", DiscoverDriveCage, "OPERATION_DISCOVER_DRIVE_CAGES"),
  CATALOGUE_ROW(StorageEnclosure, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", DiscoverExpander, "OPERATION_DISCOVER_EXPANDERS"),
  CATALOGUE_ROW(StorageEnclosure, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", DiscoverSEP, "OPERATION_DISCOVER_SEPS"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", AssociationStorageSystemPhysicalDrive, "OPERATION_ASSOCIATION_STORAGE_SYSTEM_PHYSICAL_DRIVE"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", DiscoverArray, "OPERATION_DISCOVER_ARRAYS"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", DiscoverArrayController, "OPERATION_DISCOVER_ARRAY_CONTROLLERS"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", DiscoverPhysicalDrive, "OPERATION_DISCOVER_PHYSICAL_DRIVES"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", DiscoverStorageEnclosure, "OPERATION_DISCOVER_STORAGE_ENCLOSURES"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", DiscoverTapeDrive, "OPERATION_DISCOVER_TAPE_DRIVES"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", ReadBMICCommand, "OPERATION_READ_BMIC_COMMAND"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", ReadStorageSystemInfo, "OPERATION_READ_STORAGE_SYSTEM_INFO"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", WriteStorageReenumerate, "OPERATION_WRITE_REENUMERATE"),
  CATALOGUE_ROW(HostBusAdapter, "ATTR_VALUE_TYPE_HBA", DiscoverStorageEnclosure, "OPERATION_DISCOVER_STORAGE_ENCLOSURES"),
};
// clang-format on

const std::size_t kDiscoveryCatalogueSize = sizeof(kDiscoveryCatalogue) / sizeof(kDiscoveryCatalogue[0]);

// Works in three steps: the event source, the table rows, the status names. Nothing here checks
// for an earlier call or reports a failure to the caller, and each call allocates a new event
// source creator and a new creator for every row, so running it once is the caller's duty. An
// operation missing from the table is not entered by this function, even if its header is included
// above. A status name, by contrast, needs no table row, because it is entered by its codes and
// belongs to no device type.
void RegisterDiscoveryOperations() {
  // The name comes from the class's own NAME constant, so the registered name and the class can't
  // drift apart. The creator is allocated here and its pointer is handed over; this function keeps
  // no copy and never deletes it.
  RegisterEventSource(EventSourceSelk::NAME, new EventSourceCreator<EventSourceSelk>());
  // Each row is registered by its device type and its creator, so the same class under two types
  // yields two separate creators: DiscoverPhy gets one each for the expander, the physical drive
  // and the SEP. The loop passes over operationName, which can't be rebuilt from the class either:
  // ReadSSDInfo is listed as OPERATION_READ_EXTENDED_INFO, and WriteStorageReenumerate as
  // OPERATION_WRITE_REENUMERATE. To let a further device type use an operation, add a row for it;
  // the size constant follows from the array.
  RegisterCatalogueRows(kDiscoveryCatalogue, kDiscoveryCatalogueSize);
  // The codes follow the SCSI standard. In all five calls 0x02 is the CHECK CONDITION status,
  // which says that sense data explains the failure. Next come the sense key and the additional
  // sense code: here 0x05, ILLEGAL REQUEST, with 0x24, a bad field in the command block itself.
  // The last argument stands where the standard has the additional sense code qualifier. Keep the
  // order of the arguments when adding a call: they are all plain numbers, so the compiler would
  // not notice two of them swapped.
  SCSIStatus::AddStatusName(0xFFFF, 0x02, 0x05, 0x24, 0xFF, "ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB");
  // Same sense key as above, but 0x26 puts the bad field in the parameter data sent along with the
  // command, not in the command block. The two names let a reader of the status tell which of the
  // two buffers was refused.
  SCSIStatus::AddStatusName(0xFFFF, 0x02, 0x05, 0x26, 0xFF,
                            "ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST");
  // A change the target could not keep: out of space, write-protected, a
  // write error.
  SCSIStatus::AddStatusName(0xFFFF, 0x02, 0x07, 0x27, 0x07, "ATTR_VALUE_STATUS_CONFIGURATION_STORE_FULL");
  // Shares sense key 0x07, DATA PROTECT, and code 0x27 with the call before it; only the qualifier
  // tells them apart, 0x07 for a failed space allocation and 0x00 for plain write protection. Both
  // calls therefore give an exact qualifier: without it a full store and a protected one would
  // look the same.
  SCSIStatus::AddStatusName(0xFFFF, 0x02, 0x07, 0x27, 0x00, "ATTR_VALUE_STATUS_WRITE_PROTECTED");
  // Sense key 0x03 is MEDIUM ERROR and code 0x0C a write error: the target accepted the command
  // but could not put the data on the medium, unlike the two DATA PROTECT cases above.
  SCSIStatus::AddStatusName(0xFFFF, 0x02, 0x03, 0x0C, 0xFF, "ATTR_VALUE_STATUS_WRITE_ERROR");
  // Low-level statuses are entered by a single signed 32-bit number, with no sense data. The
  // constant has its top bit set and does not fit a positive int32_t, so the cast keeps the 32
  // bits and makes the value negative: 0x8000000D becomes -2147483635. A status held in a wider
  // type as the positive 2147483661 would not compare equal to it.
  SCSIStatus::AddLowLevelStatusName(int32_t(0x8000000Du), "ATTR_VALUE_STATUS_LOW_LEVEL_BUFFER_OVERRUN");
  // One below the overrun code, as 0x8000000C becomes -2147483636. The two differ in a single bit
  // but name opposite conditions, so take care not to swap them.
  SCSIStatus::AddLowLevelStatusName(int32_t(0x8000000Cu), "ATTR_VALUE_STATUS_LOW_LEVEL_BUFFER_UNDERRUN");
}
