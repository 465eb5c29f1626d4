/*
 * Catalogues the presentation reads, one row for each device type that has one, and registers them
 * through the shared row loop. The operation classes come from a single header, while the schema
 * headers supply the device classes whose operation lists the rows point to. Two operations serve
 * two device types each: the drive read and the adapter read.
 */
#include "registry/PresentationCatalogue.h"

#include "presenters/operations/PresentationOperations.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/FailedArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/NonTessarDevices.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"

using namespace Schema;
using namespace Operations;

// The drive read and the adapter read are catalogued twice; the catalogue
// keeps the first creator of a name, so the second rows only enter their
// device class.
// clang-format off
const CatalogueRow kPresentationCatalogue[] = {
  CATALOGUE_ROW(Array, "ATTR_VALUE_TYPE_ARRAY", ReadArrayPresentation, "OPERATION_READ_ARRAY_PRESENTATION"),
  CATALOGUE_ROW(ArrayController, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", ReadArrayControllerPresentation, "OPERATION_READ_ARRAY_CONTROLLER_PRESENTATION"),
  CATALOGUE_ROW(FailedArrayController, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER", ReadFailedArrayControllerPresentation, "OPERATION_READ_FAILED_ARRAY_CONTROLLER_PRESENTATION"),
  CATALOGUE_ROW(HostBusAdapter, "ATTR_VALUE_TYPE_HBA", ReadHostBusAdapterPresentation, "OPERATION_READ_HOST_BUS_ADAPTER_PRESENTATION"),
  CATALOGUE_ROW(NonTessarPhysicalDrive, "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", ReadPhysicalDrivePresentation, "OPERATION_READ_PHYSICAL_DRIVE_PRESENTATION"),
  CATALOGUE_ROW(PhysicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", ReadPhysicalDrivePresentation, "OPERATION_READ_PHYSICAL_DRIVE_PRESENTATION"),
  CATALOGUE_ROW(SEP, "ATTR_VALUE_TYPE_SEP", ReadSEPPresentation, "OPERATION_READ_SEP_PRESENTATION"),
  CATALOGUE_ROW(StorageSystem, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", ReadStorageSystemPresentation, "OPERATION_READ_STORAGE_SYSTEM_PRESENTATION"),
  CATALOGUE_ROW(StorageEnclosure, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", ReadStorageEnclosurePresentation, "OPERATION_READ_STORAGE_ENCLOSURE_PRESENTATION"),
  CATALOGUE_ROW(NonTessarController, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", ReadHostBusAdapterPresentation, "OPERATION_READ_HOST_BUS_ADAPTER_PRESENTATION"),
};
// clang-format on

const std::size_t kPresentationCatalogueSize =
    sizeof(kPresentationCatalogue) / sizeof(kPresentationCatalogue[0]);

// Every row has a maker, so the loop builds a creator even for a row whose operation name came
// earlier: ten rows give ten creators. Row order therefore matters for the shared reads:
// NonTessarPhysicalDrive comes before PhysicalDrive, and HostBusAdapter before
// NonTessarController, so swapping either pair changes which creator is offered first.
void RegisterPresentationOperations() {
  RegisterCatalogueRows(kPresentationCatalogue, kPresentationCatalogueSize);
}
