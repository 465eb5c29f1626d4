/*
 * Catalogues the enclosure and expander discovery operations under the device types they visit,
 * with one call per pairing of device class and operation.
 */
#include "core/OperationCatalogue.h"
#include "discovery/DiscoveryRegistration.h"
#include "discovery/ExpanderDiscovery.h"
#include "discovery/HbaEnclosureDiscovery.h"
#include "discovery/StorageEnclosureDiscovery.h"
#include "schema/ArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

void RegisterEnclosureDiscovery() {
  using namespace Operations;
  using namespace Schema;
  CatalogueOperation<ArrayController, DiscoverStorageEnclosure>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<StorageSystem, DiscoverStorageEnclosure>(ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  // Catalogued only: no start-up list enables the adapter visit.
  CatalogueOperation<HostBusAdapter, DiscoverStorageEnclosure>(ATTR_VALUE_TYPE_HBA);
  // DiscoverExpander is entered twice because its two visits cover different expanders: the
  // controller visit those with box index 0xFF, the enclosure visit those whose index equals the
  // enclosure's own.
  CatalogueOperation<ArrayController, DiscoverExpander>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<StorageEnclosure, DiscoverExpander>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
}
