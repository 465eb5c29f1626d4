/*
 * Ties three discovery operations to the device types they run on, with one catalogue entry for
 * each pairing. Enclosure processors are sought below array controllers and storage enclosures,
 * tape drives below array controllers, drive cages and storage systems.
 */
#include "core/OperationCatalogue.h"
#include "discovery/DiscoveryRegistration.h"
#include "discovery/PhyDiscovery.h"
#include "discovery/SEPDiscovery.h"
#include "discovery/TapeDriveDiscovery.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/Phy.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

void RegisterPeripheralDiscovery() {
  using namespace Operations;
  using namespace Schema;
  CatalogueOperation<ArrayController, DiscoverSEP>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<ArrayController, DiscoverTapeDrive>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<StorageEnclosure, DiscoverSEP>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
  CatalogueOperation<DriveCage, DiscoverTapeDrive>(ATTR_VALUE_TYPE_DRIVE_CAGE);
  CatalogueOperation<StorageSystem, DiscoverTapeDrive>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  // DiscoverPhy has one Visit overload for each of these three types; a further device type would
  // need its own overload as well as an entry here.
  CatalogueOperation<Expander, DiscoverPhy>(ATTR_VALUE_TYPE_EXPANDER);
  CatalogueOperation<PhysicalDrive, DiscoverPhy>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
  CatalogueOperation<SEP, DiscoverPhy>(ATTR_VALUE_TYPE_SEP);
}
