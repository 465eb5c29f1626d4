#include "discovery/DiscoveryStartup.h"

#include "common/SharedPtr.h"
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
#include "schema/DiscoveryHooks.h"
#include "schema/StorageSystem.h"

namespace {

template <class DeviceClass>
void Enable(const Common::shared_ptr<Core::DeviceOperation>& operation) {
  DeviceOperationRegistry<DeviceClass> registry;
  registry.AddOperation(operation);
}

template <class DeviceClass, class Operation>
void Enable() {
  Enable<DeviceClass>(Common::shared_ptr<Core::DeviceOperation>(new Operation()));
}

}  // namespace

void EnableDiscoveryOperations() {
  static bool enabled = false;
  if (enabled) {
    return;
  }
  enabled = true;
  Schema::DezOraz::InstallAsRoot();
  Schema::SetStorageSystemMapBuilder(&BuildExternalStorageSystemMap);

  // One instance serves both classes it runs on.
  Common::shared_ptr<Core::DeviceOperation> arrayControllers(new Operations::DiscoverArrayController());

  Enable<Schema::DezOraz, Operations::DiscoverStorageSystem>();
  Enable<Schema::DezOraz, Operations::DiscoverFailedArrayController>();
  Enable<Schema::DezOraz>(arrayControllers);
  Enable<Schema::DezOraz, Operations::DiscoverNonTessarController>();
  Enable<Schema::DezOraz, Operations::DiscoverHostBusAdapter>();
  Enable<Schema::DezOraz, Operations::WriteAllowedControllerDiscovery>();
  Enable<Schema::DezOraz, Operations::WriteBusRescanType>();
  Enable<Schema::DezOraz, Operations::WriteSetCapabilityMask>();

  Enable<Schema::StorageSystem>(arrayControllers);
  Enable<Schema::StorageSystem, Operations::DiscoverInitiator>();

  Enable<Schema::ArrayController, Operations::DiscoverPairedController>();
  Enable<Schema::ArrayController, Operations::DiscoverExternalArrayController>();
}
