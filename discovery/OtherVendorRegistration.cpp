/*
 * Catalogues physical drive discovery for devices of the non-Tessar controller type, so that
 * discovery can go on below such a controller.
 */
#include "core/OperationCatalogue.h"
#include "discovery/DiscoveryRegistration.h"
#include "discovery/NonTessarDriveDiscovery.h"
#include "schema/NonTessarDevices.h"
#include "schema/TypeNames.h"

void RegisterOtherVendorDiscovery() {
  CatalogueOperation<Schema::NonTessarController, Operations::DiscoverNonTessarPhysicalDrive>(
      Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER);
}
