/*
 * Ties each discovery operation to the type of device it visits, so that results can be expanded
 * level by level: a storage system or an array controller leads to arrays, an array to logical
 * drives, a logical drive to disk extents, mirror groups and parity groups. Each entry gives the
 * device type twice, as class and as type name, and the two must agree.
 */
#include "core/OperationCatalogue.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/DiscoveryRegistration.h"
#include "discovery/DiskExtentDiscovery.h"
#include "discovery/DriveGroupDiscovery.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "discovery/RemoteVolumeDiscovery.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDrive.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

void RegisterLogicalConfigurationDiscovery() {
  using namespace Operations;
  using namespace Schema;
  CatalogueOperation<LogicalDrive, DiscoverDiskExtent>(ATTR_VALUE_TYPE_LOGICAL_DRIVE);
  CatalogueOperation<Array, DiscoverLogicalDrive>(ATTR_VALUE_TYPE_ARRAY);
  CatalogueOperation<ArrayController, DiscoverRemoteVolumes>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<ArrayController, DiscoverArray>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<LogicalDrive, DiscoverMirrorGroup>(ATTR_VALUE_TYPE_LOGICAL_DRIVE);
  CatalogueOperation<LogicalDrive, DiscoverParityGroup>(ATTR_VALUE_TYPE_LOGICAL_DRIVE);
  CatalogueOperation<StorageSystem, DiscoverArray>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
}
