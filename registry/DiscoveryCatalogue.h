#pragma once

// The first registration list: the event source that watches the device
// library, the discovery, association and information-read operations with
// every device type each may serve, and the status names of two SCSI sense
// conditions and two library statuses. It only catalogues; the enabling
// lists (registry/EnableLists.h) decide what devices offer.

#include <cstddef>

#include "registry/CatalogueRows.h"

extern const CatalogueRow kDiscoveryCatalogue[];
extern const std::size_t kDiscoveryCatalogueSize;

// Once per process, on the starting thread (InitialiseRegistries guards it).
void RegisterDiscoveryOperations();
