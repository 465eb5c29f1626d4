/*
 * Turns attribute names and values into the text a report shows: a short tag for a name, an
 * English description for a value. Two constant tables are loaded once into the hash maps of a
 * single Vocabulary, and the lookups ask it first. A value without a row is worked out from its
 * form: a name is split into words, a number starting with 0x is lower-cased or summed up as
 * zeroes, and other text is cut at its first non-printable byte. The maps do not change once
 * built, so lookups from several threads need no lock.
 */
#include "report/ReportVocabulary.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>

namespace KORVCOMMON {
namespace {

// Renames one attribute for the report. A name without a row keeps its own text as the tag. Two
// names may share a tag, as both serial number attributes do with "serialNumber", so a tag cannot
// be turned back into the attribute it came from.
struct ReportTagRow {
  const char* name;
  const char* tag;
};

// An English description of one attribute value: the lookup key is the
// attribute name immediately followed by the value text.
struct ReportDescriptionRow {
  // Part of the key, so that one value can read differently under two attributes:
  // ATTR_VALUE_INTERFACE_SAS_SSD is "SAS Solid State" under ATTR_NAME_META_VALUE but "SAS SSD"
  // under ATTR_NAME_INTERFACE.
  const char* name;
  // Compared byte for byte, case included. No separator stands between name and value in the key,
  // so a new row must not join up to the same text as another pair.
  const char* value;
  // Returned by pointer from the lookup, so it has to outlive the process's last lookup; a string
  // literal does.
  const char* text;
};

// The four-channel board pair that the daughter-board and boot-controller
// flags speak of.
#define REPORT_CONTROLLER_MODEL "Tessar C410"
// A macro because the rows join it to the literals beside it at compile time, which a constant
// pointer could not do. It is undefined again after the table.
#define REPORT_EXPANSION_MODEL "Tessar C410 Expansion Module"

// The order of the rows has no effect on a lookup. Should a name be entered twice, the later row
// wins, because the constructor assigns over the earlier one.
const ReportTagRow ReportTagTable[] = {
    {"ATTR_NAME_ACCESS_ID", "accessID"},
    {"ATTR_NAME_BOX", "boxNumber"},
    {"ATTR_NAME_CHASSIS_SERIAL_NUMBER", "serialNumber"},
    {"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "serialNumber"},
    {"ATTR_NAME_DEVICE_NUMBER", "deviceNumber"},
    {"ATTR_NAME_DIAGNOSTIC_DATA", "Device"},
    {"ATTR_NAME_ERROR", "MetaProperty"},
    {"ATTR_NAME_INITIATOR_ID", "initiatorID"},
    {"ATTR_NAME_MEMBER", "MetaProperty"},
    {"ATTR_NAME_MEMBER_STRUCTURE", "MetaPropertyStructure"},
    {"ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", "MetaStructure"},
    {"ATTR_NAME_NAME", "id"},
    {"ATTR_NAME_PORT", "port"},
    {"ATTR_NAME_SIZE", "size"},
    {"ATTR_NAME_STATUS", "statusLevel"},
    {"ATTR_NAME_STRUCTURE", "MetaStructure"},
    {"ATTR_NAME_SUBSYSTEM_ID", "subSystemID"},
    {"ATTR_NAME_TYPE", "type"},
    {"ATTR_NAME_VALUE", "value"},
    {"ATTR_NAME_VARIATION", "variation"},
    {"ATTR_NAME_WWN_PORT", "wwnPort"},
};

// The grouping by attribute is for the reader; lookups do not depend on it, and of two rows with
// the same name and value the later one wins. Rows under ATTR_NAME_NAME override the words
// NameWords would make. Without its row, bPPCtoPCI would come out as "PP Cto PCI", and
// internalPortInfo as "Port Info", because the part before the first capital is dropped.
const ReportDescriptionRow ReportDescriptionTable[] = {
    // ATTR_NAME_CACHE_DISABLE_CODE
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_CACHE_READ_ERROR",
     "Cache is disabled because data could not be read from the cache"},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_CACHE_WRITE_ERROR",
     "Cache is disabled because data could not be written to the cache"},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_DISABLED_UNTIL_NEXT_SET_CONFIG",
     "Cache is disabled due to a Set Configuration command that was issued"},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_ECC_ERRORS_DETECTED_AT_POST",
     "Cache is disabled because a large number of ECC errors were detected while testing the cache during "
     "POST"},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_ECC_ERROR_MAX_REACHED",
     "Cache is disabled because the number of cache lines experiencing excessive ECC errors has reached a "
     "preset limit"},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_MIRROR_COMPARE_TEST_FAILURE",
     "Cache is disabled due to a failed mirror data compare test"},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_ACCELERATOR_NOT_ATTACHED",
     "Cache is temporarily disabled because the cache module is not attached"},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_BATTERY_LOW_VOLTAGE",
     "Cache is temporarily disabled due to low battery voltage"},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_CONFIG_SIGNATURE_MISMATCH",
     "Cache is temporarily disabled due to the configuration signature in the posted write memory not "
     "matching the one stored in the configuration data stored on the drives"},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_EXPAND_OPERATION",
     "Cache is temporarily disabled due to an expand operation occurring"},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_FLUSH_DISABLE_COMMAND",
     "Cache is temporarily disabled by the Flush/Disable Posted-Write Cache command"},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_LOW_RESOURCES",
     "Cache is temporarily disabled due to low resources"},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_PENALIZE_CONFIGURED_AS_BOOT_CONTROLLER",
     "Cache is temporarily disabled because the " REPORT_EXPANSION_MODEL
     " is configured as a boot controller, which is not a recommended configuration"},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_REDUNDANT_BATTERY_LOW_VOLTAGE",
     "Cache is temporarily disabled due to low battery voltage on the redundant controller"},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_REDUNDANT_CACHE_SIZE_MISMATCH",
     "Cache is temporarily disabled due to a cache size mismatch between the two controllers"},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_REDUNDANT_CONTROLLER_CACHE_FAILURE",
     "Cache is temporarily disabled due to a failure in the redundant controller's cache"},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_SNAPSHOT_OPERATION",
     "Cache is temporarily disabled due to a snapshot operation occurring"},
    // ATTR_NAME_CONTROLLER_FLAG
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_BIG_MAPS_SUPPORTED",
     "Firmware supports the new big drive assignment maps (128 bits) as well as the big physical drive "
     "numbering (0x80+)"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_BOOT_BLOCK_INSTALLED",
     "Boot block flash ROM installed"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_CONTROLLER_LOCKUP_OCCURED",
     "A controller lockup has occurred"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DAISY_CHAIN_SUPPORTED",
     "Firmware supports having more than one SCSI enclosure backplane on the same SCSI bus (i.e. daisy "
     "chaining supported)"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DEFERRED_DRIVE_FW_UPDATES_SUPPORTED",
     "Firmware supports deferred code load drive firmware updates"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DIAGNOSTIC_MODE",
     "The controller is in Diagnostic Mode and will therefore reject most commands"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_EXPAND_32MB_FIX",
     "Firmware has been upgraded to support capacity expansion operations that require more than 65535 "
     "sectors (32MB) to be relocated per expand iteration"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_EXTENDED_PHYSICAL_DRIVE_MAPS_SUPPORTED",
     "Controller supports variable-length extended physical drive map and drive numbering"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_GREATER_THAN_2TB_VOLUMES_SUPPORTED",
     "Firmware supports greater than 2TB logical volumes"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_ATTACHED",
     "Intelligent SCSI daughter board is attached"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH",
     "Firmware upgrade required on either the " REPORT_CONTROLLER_MODEL " or the " REPORT_EXPANSION_MODEL},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH_2",
     REPORT_CONTROLLER_MODEL " firmware upgrade required"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MDC_SUPPORTED",
     "Firmware supports mixed drive capacities"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MMR_CONTROLLER",
     "Controller is operating in minimum-memory mode"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MORE_THAN_7_SUPPORTED",
     "Firmware supports 15 drives per SCSI bus"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_PHY_TO_PHY_MAP_IS_SUPPORTED",
     "PHY-to-PHY map is supported"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_RAID_WITH_PARITY_NOT_SUPPORTED",
     "RAID with parity not supported"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_TAPEBOOT_SUPPORTED",
     "This is a SAS controller that supports Tapeboot"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_REORDER_LUNS_SUPPORTED",
     "Reorder logical drive operation is supported"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_SUPPORTED",
     "Controller implements SAS changes documented in the firmware spec"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SNAPSHOTS_SUPPORTED",
     "Firmware supports Snapshot commands"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SPLIT_MIRRORS_SUPPORTED",
     "Firmware supports basic splitting and resyncing of mirrored volumes"},
    // ATTR_NAME_DEVICE_FLAG
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_DISK_DRIVE_PRESENT", "Drive Present And Operational"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_DT_CLOCKING_MODE", "DT Clocking Mode"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_MNP_SINCE_FACTORY_RECORDS_SMART_PREDICTIVE_FAILURES",
     "SMART Predictive Failure Errors Are Recorded In The Factory MP Data For This Drive"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_MNP_SINCE_POWER_RECORDS_SMART_PREDICTIVE_FAILURES",
     "SMART Predictive Failure Errors Are Recorded In The Since Power MP Data For This Drive"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_PHY_TO_PHY_MAP_IS_SUPPORTED",
     "PHY To PHY Map Is Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_QAS_IS_ENABLED", "QAS Is Enabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_QAS_IS_SUPPORTED", "QAS Is Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_DISABLED",
     "SMART Predictive Failure Is Disabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_ENABLED",
     "SMART Predictive Failure Is Enabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_NOT_SUPPORTED",
     "SMART Predictive Failure Not Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_SUPPORTED",
     "SMART Predictive Failure Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_REPORTS_OVERHEAT",
     "Overheat Notification in SMART Log"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_ST_CLOCKING_MODE", "ST Clocking Mode"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_DT_AND_ST_CLOCKING",
     "DT And ST Clocking Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_ONLY_DT_CLOCKING",
     "Only DT Clocking Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_PACKETIZED_SCSI", "Supports Packetized SCSI"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_SCSI_ARBITRATION_FAIRNESS",
     "SCSI Arbitration Fairness"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_ULTRA2_SCSI_TRANSFERS_ENABLED",
     "Ultra2 SCSI Transfers Enabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_ULTRA_SCSI_TRANSFERS_ENABLED",
     "Ultra SCSI Transfers Enabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_WIDE_SCSI_DOWN_SHIFTED_TO_NARROW_SCSI",
     "Wide SCSI Down Shifted to Narrow SCSI"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_WIDE_SCSI_TRANSFERS_ENABLED",
     "Wide SCSI Transfers Enabled"},
    // ATTR_NAME_EXPAND_DISABLE_CODE
    {"ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_RAM_ALLOCATION_FAILED",
     "RAM allocation failed"},
    {"ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_WCXC_FATAL_CACHE_BITS",
     "WCXC fatal cache bits"},
    // ATTR_NAME_LAST_FAILURE_REASON
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_CHIM_HUNG_BUS", "CHIM Bus Is Hung"},
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_CHIM_SCAN_FAILED",
     "CHIM Bus Scan Failed"},
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_ERROR_ERASING_RIS",
     "Error Erasing RIS"},
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_ERROR_SAVING_RIS", "Error Saving RIS"},
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_INVALID_TARGET_TSH",
     "Invalid Target TSH"},
    // ATTR_NAME_META_VALUE
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_PARALLEL", "Parallel SCSI"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SAS", "SAS"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SAS_LOGICAL", "SAS Logical"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SAS_SSD", "SAS Solid State"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SATA", "SATA"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SATA_LOGICAL", "SATA Logical"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SATA_SSD", "SATA Solid State"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_UNKNOWN", "Unknown"},
    // ATTR_NAME_NAME
    {"ATTR_NAME_NAME", "QUORN_LOCAL_NVRAM", "Controller NVRAM"},
    {"ATTR_NAME_NAME", "CONFIGURATION_DATA", "RIS Data Area"},
    {"ATTR_NAME_NAME", "TARROW_LOCAL_NVRAM", "Controller NVRAM"},
    {"ATTR_NAME_NAME", "ERASE_STATE", "Sense Erase Progress"},
    {"ATTR_NAME_NAME", "IDENTIFY_LOGICAL_DRIVE", "Logical Drive Identification"},
    {"ATTR_NAME_NAME", "LOGICAL_DRIVE_CONFIG", "Logical Drive Configuration"},
    {"ATTR_NAME_NAME", "DUNMORE_LOCAL_NVRAM", "Controller NVRAM"},
    {"ATTR_NAME_NAME", "MNP_PARAMETER_CONTROL", "Monitor and Performance Parameter Control"},
    {"ATTR_NAME_NAME", "MNP_STATUS", "MNP Status"},
    {"ATTR_NAME_NAME", "MIREFOLD_LOCAL_NVRAM", "Controller NVRAM"},
    {"ATTR_NAME_NAME", "SENSE_MNP_STATISTICS", "Monitor and Performance Statistics"},
    {"ATTR_NAME_NAME", "SENSE_MNP_VIOLATIONS", "Monitor and Performance Violations"},
    {"ATTR_NAME_NAME", "SUBSYSTEM_PARAMETERS", "SubSystem Parameters"},
    {"ATTR_NAME_NAME", "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", "Serial SCSI Physical Drive Error Log"},
    {"ATTR_NAME_NAME", "MARROW_WEAR_GAUGE", "Marrow Wear Gauge"},
    {"ATTR_NAME_NAME", "MIRROR_DRIVE_PAIR_INFO", "Mirror/Parity Group Information"},
    {"ATTR_NAME_NAME", "VPD_PAGE_80", "VPD Page 80 - Serial Number"},
    {"ATTR_NAME_NAME", "VPD_PAGE_83", "VPD Page 83 - Array Information"},
    {"ATTR_NAME_NAME", "bBatteryPICRev", "Battery PIC Revision"},
    {"ATTR_NAME_NAME", "bBuffer", "RIS Hex Dump"},
    {"ATTR_NAME_NAME", "bCPURev", "CPU Revision"},
    {"ATTR_NAME_NAME", "bCmdListVerification", "Command List Verification"},
    {"ATTR_NAME_NAME", "bCurrentRedMode", "Current Redundancy Mode"},
    {"ATTR_NAME_NAME", "bEPICRev", "EPIC Revision"},
    {"ATTR_NAME_NAME", "bPDPIRev", "PDPI Revision"},
    {"ATTR_NAME_NAME", "bPPCtoPCI", "PPC to PCI"},
    {"ATTR_NAME_NAME", "bPPCtoPCIBridgeStatus", "PPC to PCI Bridge Status"},
    {"ATTR_NAME_NAME", "bRedCtlrModesSupported", "Redundant Controller Modes Supported"},
    {"ATTR_NAME_NAME", "bRedCtlrStatus", "Redundant Controller Status"},
    {"ATTR_NAME_NAME", "bRedOperationFailureReason", "Redundancy Operation Failure Reason"},
    {"ATTR_NAME_NAME", "bScsiStatus", "SCSI Status"},
    {"ATTR_NAME_NAME", "bWCXCRev", "WCXC Revision"},
    {"ATTR_NAME_NAME", "bXBoardHostI2CAutorev", "XBoard Host I2C Autorev"},
    {"ATTR_NAME_NAME", "dwCurrentLunOwnership", "Current LUN Ownership"},
    {"ATTR_NAME_NAME", "dwPreferredLunOwnership", "Preferred LUN Ownership"},
    {"ATTR_NAME_NAME", "internalPortInfo", "Internal Port Info"},
    {"ATTR_NAME_NAME", "externalPortInfo", "External Port Info"},
    {"ATTR_NAME_NAME", "additionalInternalPortInfo", "Additional Internal Port Info"},
    {"ATTR_NAME_NAME", "additionalExternalPortInfo", "Additional External Port Info"},
    {"ATTR_NAME_NAME", "qwBIGTotalBlockCount", "Big Total Block Count"},
    {"ATTR_NAME_NAME", "sRAMFirmwareRev", "RAM Firmware Revision"},
    {"ATTR_NAME_NAME", "sROMFirmwareRev", "ROM Firmware Revision"},
    {"ATTR_NAME_NAME", "sROMInactiveRev", "ROM Inactive Revision"},
    {"ATTR_NAME_NAME", "wDaughterboardSizeInMB", "Cache Size In MB"},
    {"ATTR_NAME_NAME", "wTotalMemorySize", "Total Cache Memory Size"},
    {"ATTR_NAME_NAME", "wTotalAvailableMemorySize", "Total Controller Memory Size"},
    {"ATTR_NAME_NAME", "sOptionRomFWRev", "Option ROM Version"},
    {"ATTR_NAME_NAME", "wOptionRomFWBuild", "Option ROM Build"},
    {"ATTR_NAME_NAME", "sHBAFirmwareRev", "HBA Firmware Version"},
    {"ATTR_NAME_NAME", "sHBAModeOptionROMRev", "HBA Mode Option ROM Version"},
    {"ATTR_NAME_NAME", "bSenseCode", "ASC"},
    {"ATTR_NAME_NAME", "bQualifier", "ASCQ"},
    // ATTR_NAME_NVRAM_LOAD_STATUS
    {"ATTR_NAME_NVRAM_LOAD_STATUS", "ATTR_VALUE_NVRAM_LOAD_STATUS_NVRAM_FAILURE", "NVRAM Failure"},
    // ATTR_NAME_STAMPED
    {"ATTR_NAME_STAMPED", "ATTR_VALUE_STAMPED_NO", "Not Stamped For Monitoring"},
    {"ATTR_NAME_STAMPED", "ATTR_VALUE_STAMPED_YES", "Stamped For Monitoring"},
    // ATTR_NAME_STATUS
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_CRITICAL", "Critical"},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_INFORMATIONAL", "Informational"},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING", "Warning"},
    // ATTR_NAME_SWAPPED_CABLE_FLAG
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_ACL_DATA_LUN_CONFLICT",
     "LUN conflict while trying to migrate ACL data"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_CABLES_INTERCHANGED",
     "Cables appear to be interchanged"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_DEVICE_TABLE_OVERFLOWED",
     "The controller firmware device table is overflowed"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_DETECTED",
     "Drives appear to have been rearranged"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_OF_DRIVE_WITH_UNSUPPORTED_CONFIGURATION_INFORMATION_"
     "FORMAT",
     "Configuration information read from the attached drives is not backward-compatible with the current "
     "controller's firmware"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_TO_CONTROLLER_WITH_FEWER_DRIVES_SUPPORTED",
     "A configured array of drives has been moved from a controller that supports more drives than the "
     "current controller supports"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_INSUFFICIENT_ACL_RESOURCES",
     "Insufficient ACL resources while trying to migrate ACL data"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_LOGICAL_DRIVE_ADDED_FROM_DRIVE_MOVEMENT",
     "Logical volumes have been added from a configured array of drives that were attached"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_MAXIMUM_LOGICAL_DRIVE_COUNT_EXCEEDED_FROM_DRIVE_MOVEMENT",
     "The maximum logical volume count has been exceeded during logical volume addition (some logical "
     "volumes couldn\xE2\x80\x99t be added)"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_PHYSICAL_DRIVE_WITH_UNSUPPORTED_DPX_DRIVE_DETECTED",
     "A drive array which had an DPX volume on it was moved to a controller that does not support DPX"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_SPARE_DRIVE_SETTINGS_CLEARED",
     "Spare movement caused the spare configuration map to be cleared"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DPX_DRIVE_DETECTED",
     "DPX drive array configuration is detected but is not supported on this controller"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DRIVE_MOVEMENT",
     "An unsupported drive rearrangement has been attempted"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DRIVE_MOVEMENT_WHILE_EXPANDING",
     "Drive rearrangement is attempted while expand is running (an unsupported operation)"},
    // ATTR_NAME_TYPE
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY", "Array"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ArrayController"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", "NonTessarController"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DISK_EXTENT", "DiskExtent"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DRIVE_CAGE", "DriveCage"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EVENT_LOG", "EventLog"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EVENT_LOG_ENTRY", "LogEntry"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_HBA", "HBA"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_INITIATOR", "Initiator"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE", "LogicalDrive"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MOD_ROOT", "DezOraz"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHY", "PHY"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "PhysicalDrive"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", "NonTessarPhysicalDrive"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP", "SEP"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "StorageEnclosure"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM", "StorageSystem"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_TAPE_DRIVE", "TapeDrive"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EXPANDER", "Expander"},
    // ATTR_NAME_VARIATION
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY", "Since Factory"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_SINCE_RESET", "Since Reset"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY_CACHED", "Since Factory - Cached Values"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_SINCE_RESET_CACHED", "Since Reset - Cached Values"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_PARAMETER_CONTROL_CACHED", "Cached Values"},
    // ATTR_NAME_INTERFACE
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA", "SATA"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS", "SAS"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD", "SAS SSD"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD", "SATA SSD"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SEP", "SEP"},

};

#undef REPORT_CONTROLLER_MODEL
#undef REPORT_EXPANSION_MODEL

// Both tables keyed as an ordered map of NUL-terminated texts would key
// them: a key ends at its first zero byte.
class Vocabulary {
 public:
  // Reserves room for as many entries as there are rows, so that the maps need not rehash while
  // they fill. The tables have to be complete here: a row is found only through these maps.
  Vocabulary() {
    m_tags.reserve(std::size(ReportTagTable));
    for (const ReportTagRow& row : ReportTagTable) m_tags[row.name] = row.tag;
    m_descriptions.reserve(std::size(ReportDescriptionTable));
    for (const ReportDescriptionRow& row : ReportDescriptionTable) {
      std::string key = std::string(row.name) + row.value;
      // Measured before the move below, after which the key's content is unspecified. Description
      // relies on this being the maximum over all rows: if it were too small, the longest keys
      // would be turned away without a lookup.
      m_longestDescriptionKey = std::max(m_longestDescriptionKey, key.size());
      m_descriptions[std::move(key)] = row.text;
    }
  }

  // Looks the name up as far as its first zero byte. Null means that there is no row, which
  // GetReportTag answers with the name itself. A pointer that is found refers to a literal of the
  // table and stays valid.
  const char* Tag(const Common::string& name) const {
    auto found = m_tags.find(std::string(name.CStr()));
    return found != m_tags.end() ? found->second : nullptr;
  }

  // Builds the same joined key as the constructor and looks it up. Null means that no fixed text
  // exists, and GetValueDescription then goes on to its rules for the value's form.
  const char* Description(const Common::string& name, const Common::string& value) const {
    std::string key(name.CStr());
    // The sizes differ when the name holds a zero byte. The joined text would then end inside the
    // name, so the value plays no part in the key.
    if (key.size() == name.Length()) {
      // A value longer than every key (a raw dump runs to megabytes) is
      // known to be none without copying and hashing it.
      const size_t valueLength = strnlen(value.CStr(), m_longestDescriptionKey + 1);
      // The length above is counted to one byte past the longest key, enough to tell a value that
      // is too long from one that just fits. If the longest key had 100 bytes, ATTR_NAME_STATUS
      // with its 16 would leave room for a value of 84; one of 85 returns here. Past this test
      // valueLength is the value's true length up to its first zero byte, never a truncated count,
      // so the append below takes in the whole of it.
      if (key.size() + valueLength > m_longestDescriptionKey) return nullptr;
      key.append(value.CStr(), valueLength);
    }
    auto found = m_descriptions.find(key);
    return found != m_descriptions.end() ? found->second : nullptr;
  }

 private:
  // From attribute name to tag. The mapped pointers refer to the table's literals, so there is
  // nothing to free.
  std::unordered_map<std::string, const char*> m_tags;
  // From attribute name and value, run together, to the English text, which is again a pointer
  // into the table.
  std::unordered_map<std::string, const char*> m_descriptions;
  // In bytes, name and value together. Set while the constructor runs and only read afterwards.
  size_t m_longestDescriptionKey = 0;
};

// Built on the first lookup of the process; the static's initialisation
// guard keeps a concurrent first lookup from reading a half-built table.
const Vocabulary& TheVocabulary() {
  static const Vocabulary vocabulary;
  return vocabulary;
}

// These helpers compare with ASCII ranges and not through the C library's character functions, so
// the locale cannot change a report's text. Bytes above 0x7F are neither letters nor digits to
// them.
bool IsLowerLetter(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsUpperLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsDecimalDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes other than capitals come back unchanged, so digits and punctuation may be passed in
// without a test: 'G' gives 71 - 65 + 97 = 103, which is 'g', while '7' stays '7'.
char ToLowerLetter(unsigned char c) { return static_cast<char>(IsUpperLetter(c) ? c - 'A' + 'a' : c); }
char ToUpperLetter(unsigned char c) { return static_cast<char>(IsLowerLetter(c) ? c - 'a' + 'A' : c); }

// Gives the byte as 0 to 255 even where char is signed, so that 0xE2 compares as 226 and not as a
// negative number. The callers here keep the index below the text's length.
unsigned char ByteAt(const Common::string& text, size_t index) {
  return static_cast<unsigned char>(text.CharAt(index));
}

// One pass over raw bytes: the texts run to megabytes (raw dumps).
Common::string LowerCase(const Common::string& text) {
  const size_t length = text.Length();
  const char* from = text.CStr();
  std::unique_ptr<char[]> lowered(new char[length + 1]);
  for (size_t i = 0; i < length; ++i) {
    const char c = from[i];
    lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The length is passed along because no terminator is written into the buffer.
  return Common::string(lowered.get(), length);
}

// Words for a structure or member name under "ATTR_NAME_NAME".
Common::string NameWords(const Common::string& value, const Common::string& holder) {
  // Names of structures are split at their underscores, so ERASE_LOG_PAGE would become "Erase Log
  // Page". This has to come before the search for a capital: that would stop at the first letter,
  // and SplitCamelCase leaves a name written wholly in capitals and underscores as it is. A name
  // of one character needs no splitting and goes on to the rules below.
  if (holder == "ATTR_NAME_STRUCTURE" && value.Length() > 1) return WordsFromKey(value, " ");
  // A member name's type prefix ("b", "w", "dw", "qw", "s") ends at its
  // first capital.
  for (size_t i = 0; i < value.Length(); ++i) {
    // Whatever stands before the capital is dropped, however long it is. From wSpareCount the "w"
    // goes, "SpareCount" is left, and the result is "Spare Count". A name that starts with a
    // capital loses nothing.
    if (IsUpperLetter(ByteAt(value, i))) return SplitCamelCase(value.Substring(i, value.Length() - i));
  }
  // Reached by names without a capital: status_code becomes "Status Code", and an empty name stays
  // empty.
  return WordsFromKey(value, " ");
}

// A number as the structure dump writes it ("0x" and upper-case digits per
// element, elements one blank apart), in lower case; a long run of equal
// zero elements as "All Zeroes (N x [0x..])".
Common::string DumpedNumberText(const Common::string& text) {
  const size_t length = text.Length();
  // Up to 40 characters the elements are written out, even when they are zeroes. Eight elements of
  // two digits take 8 x 5 - 1 = 39 characters and stay as they are; nine take 44 and can be summed
  // up.
  if (length > 40) {
    // The search starts behind the leading "0x", so it finds the second element. Its position is
    // also the distance from one element to the next: in "0x00 0x00 .." it is 5. A single long
    // number has no second element and is just lower-cased.
    const size_t next = text.Find("0x", 2);
    // An element needs at least one digit: "0x0x.." is no dump.
    if (next != Common::string::npos && next >= 4) {
      // The distance less the two characters of "0x" and the blank. A distance of 5 gives 2
      // digits; the smallest one let through, 4, gives 1, so the first element is never empty.
      const size_t width = next - 3;
      const Common::string first = text.Substring(2, width);
      // Compared in place: an element cut short by the end is not equal.
      const char* bytes = text.CStr();
      size_t count = 1;
      bool same = true;
      // Steps over the digits of the second and later elements and compares each with the first,
      // which is why the count starts at 1. With nine elements "0x00" the positions are 7, 12 and
      // so on to 42, eight steps that bring the count to 9. The next position, 47, lies past the
      // 44 characters and ends the loop.
      for (size_t at = next + 2; at < length; at += next, ++count) {
        // The range is tested first, so that memcmp does not read beyond the text. Just the digits
        // are compared; the blank and the "0x" between two elements are taken for granted.
        if (at + width > length || std::memcmp(bytes + at, bytes + 2, width) != 0) {
          same = false;
          break;
        }
      }
      // Equal elements alone are not enough, since a long run of 0xFF passes the comparison too.
      // Looking at the first element settles it for the rest, because they are equal to it.
      bool zero = true;
      for (size_t i = 0; i < first.Length(); ++i) zero = zero && first.CharAt(i) == '0';
      // A run that is equal but not zero is written out in full below. Nine elements "0x00" give
      // "All Zeroes (9 x [0x00])"; the width of the element is kept, so "0x0000" shows four
      // digits.
      if (same && zero) {
        return Common::string("All Zeroes (") + std::to_string(count).c_str() + " x [0x" + first + "])";
      }
    }
  }
  // Changes the digits A to F, as in "0x1F 0xA0", which becomes "0x1f 0xa0". The spacing and the
  // number of elements stay the same.
  return LowerCase(text);
}

}  // namespace

// Lets a caller have the maps built at a moment of its choosing instead of during the first
// lookup. Calling it again does nothing, and leaving it out is no error, since a lookup builds
// them itself.
void BuildReportVocabulary() { (void)TheVocabulary(); }

// A name without a row is returned unchanged, so the result is empty only for an empty name.
Common::string GetReportTag(const Common::string& name) {
  const char* tag = TheVocabulary().Tag(name);
  return tag != nullptr ? Common::string(tag) : name;
}

// Tries the rules from the most specific to the most general, and the first that fits gives the
// result. The holder matters only for ATTR_NAME_NAME, where it tells a structure's name from a
// member's.
Common::string GetValueDescription(const Common::string& name, const Common::string& value,
                                   const Common::string& holder) {
  // First, so that a fixed text wins over the rules below. It is returned whole: the cut at a
  // non-printable byte does not touch it, and so the one description with a typographic
  // apostrophe, which is not ASCII, keeps its full length.
  if (const char* text = TheVocabulary().Description(name, value)) return Common::string(text);
  // Must stay ahead of the two rules below, which would treat a name starting with "0x" as a
  // number and cut a name at a byte outside ASCII.
  if (name == "ATTR_NAME_NAME") return NameWords(value, holder);
  // A bare "0x" has no digits and is not taken for a dump; it falls through and is returned as it
  // stands. The prefix is matched in lower case only, so "0X1F" is treated as plain text.
  if (value.Length() > 2 && value.CharAt(0) == '0' && value.CharAt(1) == 'x') return DumpedNumberText(value);
  for (size_t i = 0; i < value.Length(); ++i) {
    // Keeps what stands before the first such byte: "AB", a zero byte and "CD" give "AB". A value
    // that starts with one gives an empty text. Tabs and line breaks count as non-printable, so of
    // a text with several lines the first remains.
    if (IsNonPrintable(ByteAt(value, i))) return value.Substring(0, i);
  }
  return value;
}

// Makes words from a key with underscores, each with one capital and the rest in lower case.
// Abbreviations lose their capitals as well: VPD_PAGE_80 with a blank as separator gives "Vpd Page
// 80".
Common::string WordsFromKey(const Common::string& key, const Common::string& separator) {
  std::string words;
  bool wordStart = true;
  for (size_t i = 0; i < key.Length(); ++i) {
    const unsigned char c = ByteAt(key, i);
    if (c == '_') {
      // An underscore writes nothing and just marks that a word may start. A run of them therefore
      // counts as one, and those at either end leave no separator behind: "_ERASE__STATE_" gives
      // "Erase State".
      wordStart = true;
    } else if (wordStart) {
      // Written when the next word really starts, and not before the first word. The separator may
      // have any length, and an empty one runs the words together.
      if (!words.empty()) words.append(separator.CStr(), separator.Length());
      words += ToUpperLetter(c);
      wordStart = false;
    } else {
      words += ToLowerLetter(c);
    }
  }
  return Common::string(words.data(), words.size());
}

// Puts blanks between the words of a name in mixed case without changing its letters. Each turn of
// the loop writes the character before i, after looking at it and its right neighbour to decide
// whether a blank goes before or after it.
Common::string SplitCamelCase(const Common::string& name) {
  const size_t length = name.Length();
  // Without two characters there is no pair to look at, and the last step, which reads the
  // character at length - 1, needs at least one.
  if (length < 2) return name;
  std::string words;
  // True when the turn just before ended with a blank. In "CacheSize" the blank is written after
  // the "e"; on the next turn "S" before "i" would ask for one as well, and this keeps the two
  // words one blank apart.
  bool blankWritten = false;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char previous = ByteAt(name, i - 1);
    const unsigned char current = ByteAt(name, i);
    // A word ends here, so the blank follows the character. It does so where a small letter meets
    // anything else, as in "logSize" and "port2", and where a digit meets a small letter, so
    // "8bit" becomes "8 bit".
    if ((IsLowerLetter(previous) && !IsLowerLetter(current)) ||
        (IsDecimalDigit(previous) && IsLowerLetter(current))) {
      words += static_cast<char>(previous);
      words += ' ';
      blankWritten = true;
    } else if (!IsLowerLetter(previous) && !IsDecimalDigit(previous) && IsLowerLetter(current) && i >= 2) {
      if (!blankWritten) words += ' ';
      words += static_cast<char>(previous);
      blankWritten = false;
    } else {
      // Inside a word, or inside a run of capitals and digits, nothing is added, so "I2C" stays
      // whole.
      words += static_cast<char>(previous);
      blankWritten = false;
    }
  }
  // The loop has written the characters up to the last but one, so this one is still to come.
  words += name.CharAt(length - 1);
  return Common::string(words.data(), words.size());
}

// Printable runs from the blank, 0x20, to the tilde, 0x7E. Control characters, 0x7F and the bytes
// from 0x80 up are not, which makes each byte of a non-ASCII UTF-8 character non-printable.
bool IsNonPrintable(unsigned char byte) { return byte < 0x20 || byte > 0x7E; }

}  // namespace KORVCOMMON
