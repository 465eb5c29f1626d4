#pragma once

// The registration list of the write operations of configuration,
// transformation, drive, controller-settings and host-access work, with every
// device type each may be offered on. It only catalogues; the enabling lists
// (registry/EnableLists.h) decide what devices offer.

#include <cstddef>

#include "registry/CatalogueRows.h"

extern const CatalogueRow kWriteCatalogue[];
extern const std::size_t kWriteCatalogueSize;

// Once per process, on the starting thread, unless the engine starts read-only
// (InitialiseRegistries guards it).
void RegisterWriteOperations();
