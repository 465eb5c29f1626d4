/*
 * Enters the discovery operations in the operation catalogue as pairs of a device class and an
 * operation, each under the type value of that class. RegisterDiscoveryOperations is the way in:
 * it runs the controller group defined here, then the groups for logical configuration, drives,
 * enclosures, peripherals and other makers' drives. A function-local flag lets only the first call
 * through.
 */
#include "discovery/DiscoveryRegistration.h"

#include "core/OperationCatalogue.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/BusRescan.h"
#include "discovery/CapabilityMask.h"
#include "discovery/DiscoveryMask.h"
#include "discovery/FailedControllerDiscovery.h"
#include "discovery/HostBusAdapterDiscovery.h"
#include "discovery/InitiatorDiscovery.h"
#include "discovery/OtherControllerDiscovery.h"
#include "discovery/PairedControllerDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/ArrayController.h"
#include "schema/DezOraz.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

// Has no guard of its own: calling it directly besides RegisterDiscoveryOperations would enter the
// same pairs again.
void RegisterControllerDiscoveryOperations() {
  using namespace Operations;
  using namespace Schema;
  CatalogueOperation<DezOraz, DiscoverHostBusAdapter>(ATTR_VALUE_TYPE_MOD_ROOT);
  CatalogueOperation<DezOraz, DiscoverFailedArrayController>(ATTR_VALUE_TYPE_MOD_ROOT);
  CatalogueOperation<DezOraz, DiscoverNonTessarController>(ATTR_VALUE_TYPE_MOD_ROOT);
  CatalogueOperation<DezOraz, DiscoverArrayController>(ATTR_VALUE_TYPE_MOD_ROOT);
  CatalogueOperation<DezOraz, WriteAllowedControllerDiscovery>(ATTR_VALUE_TYPE_MOD_ROOT);
  CatalogueOperation<DezOraz, WriteBusRescanType>(ATTR_VALUE_TYPE_MOD_ROOT);
  CatalogueOperation<DezOraz, DiscoverStorageSystem>(ATTR_VALUE_TYPE_MOD_ROOT);
  CatalogueOperation<DezOraz, WriteSetCapabilityMask>(ATTR_VALUE_TYPE_MOD_ROOT);
  // A pair covers one device class, so DiscoverArrayController needs this entry besides the one
  // for the root.
  CatalogueOperation<StorageSystem, DiscoverArrayController>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  CatalogueOperation<StorageSystem, DiscoverInitiator>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  CatalogueOperation<ArrayController, DiscoverPairedController>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<ArrayController, DiscoverExternalArrayController>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
}

void RegisterDiscoveryOperations() {
  static bool registered = false;
  if (registered) return;
  // Set before the groups run, so a call made while they register returns at once.
  registered = true;
  RegisterControllerDiscoveryOperations();
  RegisterLogicalConfigurationDiscovery();
  RegisterDriveDiscovery();
  RegisterEnclosureDiscovery();
  RegisterPeripheralDiscovery();
  RegisterOtherVendorDiscovery();
}
