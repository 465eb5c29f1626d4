#include "registry/Startup.h"

#include "discovery/DiscoveryRegistration.h"
#include "discovery/StorageSystemDiscovery.h"
#include "registry/StartupPairs.h"
#include "schema/DezOraz.h"
#include "schema/StorageSystemMap.h"

void EnableDiscoveryOperations() {
  static bool enabled = false;
  if (enabled) {
    return;
  }
  enabled = true;
  Schema::DezOraz::InstallAsRoot();
  Schema::SetStorageSystemMapBuilder(&BuildExternalStorageSystemMap);
  RegisterDiscoveryOperations();
  EnableStartupOperationPairs();
}
