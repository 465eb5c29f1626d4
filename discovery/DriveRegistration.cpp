/*
 * Enters the drive-related discovery and association operations into the operation catalogue, one
 * call for each pairing of a visited device class with an operation. The first template argument
 * and the type text name the same device type in each call, and a new pairing has to keep them in
 * step. An operation that visits several device types, such as DiscoverPhysicalDrive, needs a call
 * for each of them. The function takes no device and returns nothing, so its whole effect lies in
 * those calls.
 */
#include "core/OperationCatalogue.h"
#include "discovery/Associations.h"
#include "discovery/DiscoveryRegistration.h"
#include "discovery/DriveCageDiscovery.h"
#include "discovery/PhysicalDriveDiscovery.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/DriveGroup.h"
#include "schema/LogicalDrive.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

void RegisterDriveDiscovery() {
  using namespace Operations;
  using namespace Schema;
  CatalogueOperation<ArrayController, DiscoverPhysicalDrive>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<DriveCage, DiscoverPhysicalDrive>(ATTR_VALUE_TYPE_DRIVE_CAGE);
  CatalogueOperation<StorageSystem, DiscoverPhysicalDrive>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  CatalogueOperation<StorageEnclosure, DiscoverDriveCage>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);

  // From here on the operations are associations; the controller gets a call for each of its own,
  // since one call carries a single operation.
  CatalogueOperation<ArrayController, AssociationArrayControllerHostBusAdapter>(
      ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<ArrayController, AssociationArrayControllerLogicalDrive>(
      ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<ArrayController, AssociationArrayControllerPhysicalDrive>(
      ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<LogicalDrive, AssociationLogicalDriveInitiator>(ATTR_VALUE_TYPE_LOGICAL_DRIVE);
  CatalogueOperation<StorageSystem, AssociationStorageSystemInitiator>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  CatalogueOperation<Array, AssociationArrayPhysicalDrive>(ATTR_VALUE_TYPE_ARRAY);
  CatalogueOperation<MirrorGroup, AssociationMirrorGroupPhysicalDrive>(ATTR_VALUE_TYPE_MIRROR_GROUP);
  CatalogueOperation<ParityGroup, AssociationParityGroupPhysicalDrive>(ATTR_VALUE_TYPE_PARITY_GROUP);
  CatalogueOperation<PhysicalDrive, AssociationPhysicalDrivePhysicalDrive>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
  CatalogueOperation<StorageSystem, AssociationStorageSystemPhysicalDrive>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
}
