/*
 * Catalogues the diagnostic reads, the maintenance writes and a few statistics reads as one
 * constant table, which RegisterDiagnosticOperations hands to the shared row loop. The row is the
 * unit of work: it names a device type, supplies that type's class list and can make a creator for
 * one operation. ReadDeviceDiagnosticInfo recurs under fifteen device types, while ten rows carry
 * other operations. Each row holds only string literals and function addresses, so the table is
 * ready before any dynamic initialisation runs, and no creator exists until the loop calls a row's
 * maker.
 */
#include "registry/DiagnosticCatalogue.h"

#include "diagnostics/ReadConfigurationData.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/ReadPMSData.h"
#include "diagnostics/ReadSSDCacheStats.h"
#include "diagnostics/ReadSerialOutputBuffer.h"
#include "diagnostics/WriteSetPMSState.h"
#include "operations/drive/EnclosureProcessorInfo.h"
#include "operations/drive/MaintenanceWrites.h"
#include "operations/drive/PhysicalDriveFailure.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/ExternalArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/Initiator.h"
#include "schema/LogicalDrive.h"
#include "schema/NonTessarDevices.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TapeDrive.h"

using namespace Schema;

// In order of registration; the external array controller enters the device
// class table here.
// clang-format off
const CatalogueRow kDiagnosticCatalogue[] = {
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 1 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", Operations::WriteRefreshLogicalDrives, "OPERATION_WRITE_REFRESH_LOGICAL_DRIVES"),  // 2 Operations::WriteRefreshLogicalDrives
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::ReadConfigurationData, "OPERATION_READ_CONFIGURATION_DATA"),  // 3 Operations::ReadConfigurationData
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 4 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::ReadPMSData, "OPERATION_READ_PMS_DATA"),  // 5 Operations::ReadPMSData
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteRescanPhysicalDrives, "OPERATION_WRITE_RESCAN_PHYSICAL_DEVICES"),  // 6 Operations::WriteRescanPhysicalDrives
  CATALOGUE_ROW(NonTessarController, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 7 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(ExternalArrayController, "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 8 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Operations::WriteSetPMSState, "OPERATION_WRITE_SET_PMS_STATE"),  // 9 Operations::WriteSetPMSState
  CATALOGUE_ROW(DriveCage, "ATTR_VALUE_TYPE_DRIVE_CAGE", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 10 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(Expander, "ATTR_VALUE_TYPE_EXPANDER", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 11 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 12 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(LogicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", Operations::ReadSSDCacheStats, "OPERATION_READ_SSD_CACHE_STATS"),  // 13 Operations::ReadSSDCacheStats
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 14 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", Operations::WriteFailPhysicalDrive, "OPERATION_WRITE_FAIL_PHYSICAL_DRIVE"),  // 15 Operations::WriteFailPhysicalDrive
  CATALOGUE_ROW(NonTessarPhysicalDrive, "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 16 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 17 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", Operations::ReadSEPInfo, "OPERATION_READ_SEP_INFO"),  // 18 Operations::ReadSEPInfo
  CATALOGUE_ROW(StorageEnclosure, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 19 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::ReadConfigurationData, "OPERATION_READ_CONFIGURATION_DATA"),  // 20 Operations::ReadConfigurationData
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 21 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", Operations::ReadSerialOutputBuffer, "OPERATION_READ_SERIAL_OUTPUT_BUFFER"),  // 22 Operations::ReadSerialOutputBuffer
  CATALOGUE_ROW(HostBusAdapter, "ATTR_VALUE_TYPE_HBA", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 23 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(Initiator, "ATTR_VALUE_TYPE_INITIATOR", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 24 Operations::ReadDeviceDiagnosticInfo
  CATALOGUE_ROW(TapeDrive, "ATTR_VALUE_TYPE_TAPE_DRIVE", Operations::ReadDeviceDiagnosticInfo, "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"),  // 25 Operations::ReadDeviceDiagnosticInfo
};
// clang-format on

const std::size_t kDiagnosticCatalogueSize = sizeof(kDiagnosticCatalogue) / sizeof(kDiagnosticCatalogue[0]);

// The loop enters a row's device class before its creator, and does so again for every row of the
// same type: ArrayController is entered for rows 3 to 6 and once more for row 9. Every row here
// comes from CATALOGUE_ROW, which fills in newCreator, so one call allocates 25 creators, and a
// second call would allocate 25 more. The count is taken from the array, so a new row needs no
// other edit here. The loop does not read operationName, so a wrong name in a row goes unnoticed
// by it; row 6 shows that the name can't be derived from the class, with DRIVES in one and DEVICES
// in the other.
void RegisterDiagnosticOperations() { RegisterCatalogueRows(kDiagnosticCatalogue, kDiagnosticCatalogueSize); }
