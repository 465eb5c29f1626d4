/*
 * Brings discovery up in one call: EnableDiscoveryOperations prepares the schema, fills the
 * catalogue through RegisterDiscoveryOperations and then switches on the start-up pairs. The
 * Catalogue template turns each pair of device class and operation into a class entry and a
 * creator entry under the same type value. Two separate static flags guard cataloguing and
 * enabling, so the catalogue may be filled earlier on its own without being filled twice.
 */
#include "discovery/DiscoveryStartup.h"

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/BusRescan.h"
#include "discovery/CapabilityMask.h"
#include "discovery/DiscoveryMask.h"
#include "discovery/DiscoveryRegistration.h"
#include "discovery/FailedControllerDiscovery.h"
#include "discovery/HostBusAdapterDiscovery.h"
#include "discovery/InitiatorDiscovery.h"
#include "discovery/OtherControllerDiscovery.h"
#include "discovery/PairedControllerDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "registry/OperationCatalogue.h"
#include "registry/OperationRegistry.h"
#include "registry/StartupPairs.h"
#include "schema/ArrayController.h"
#include "schema/DezOraz.h"
#include "schema/DiscoveryHooks.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

namespace {

template <class DeviceClass, class Operation>
void Catalogue(const char* type) {
  // Runs again for each operation of a class, eight times for the root type alone, so the registry
  // has to accept the same type and list repeatedly.
  RegisterDeviceClass(type, DeviceOperationRegistry<DeviceClass>::GetOperationList());
  // The creator is handed over as a raw pointer and is not deleted here.
  RegisterOperationCreator(type, new DeviceOperationCreator<Operation>());
}

}  // namespace

void RegisterControllerDiscoveryOperations() {
  using namespace Operations;
  using namespace Schema;
  Catalogue<DezOraz, DiscoverHostBusAdapter>(ATTR_VALUE_TYPE_MOD_ROOT);
  Catalogue<DezOraz, DiscoverFailedArrayController>(ATTR_VALUE_TYPE_MOD_ROOT);
  Catalogue<DezOraz, DiscoverNonTessarController>(ATTR_VALUE_TYPE_MOD_ROOT);
  Catalogue<DezOraz, DiscoverArrayController>(ATTR_VALUE_TYPE_MOD_ROOT);
  Catalogue<DezOraz, WriteAllowedControllerDiscovery>(ATTR_VALUE_TYPE_MOD_ROOT);
  Catalogue<DezOraz, WriteBusRescanType>(ATTR_VALUE_TYPE_MOD_ROOT);
  Catalogue<DezOraz, DiscoverStorageSystem>(ATTR_VALUE_TYPE_MOD_ROOT);
  Catalogue<DezOraz, WriteSetCapabilityMask>(ATTR_VALUE_TYPE_MOD_ROOT);
  Catalogue<StorageSystem, DiscoverArrayController>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  Catalogue<StorageSystem, DiscoverInitiator>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  Catalogue<ArrayController, DiscoverPairedController>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  Catalogue<ArrayController, DiscoverExternalArrayController>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
}

void RegisterDiscoveryOperations() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterControllerDiscoveryOperations();
  RegisterLogicalConfigurationDiscovery();
  RegisterDriveDiscovery();
  RegisterEnclosureDiscovery();
  RegisterPeripheralDiscovery();
  RegisterOtherVendorDiscovery();
}

void EnableDiscoveryOperations() {
  static bool enabled = false;
  if (enabled) {
    return;
  }
  // Set before the work starts, so a nested call cannot run the sequence twice.
  enabled = true;
  // The root class and the map builder go in before any pair is enabled, so that an enabled
  // operation finds both in place.
  Schema::DezOraz::InstallAsRoot();
  Schema::SetStorageSystemMapBuilder(&BuildExternalStorageSystemMap);
  RegisterDiscoveryOperations();
  // Must stay last: it enables only pairs that are already catalogued, so a group registered after
  // it would be left out.
  EnableStartupOperationPairs();
}
