#pragma once

// The registration list of the presentation reads: the operations that add
// marketing names, array letters, marketed sizes and location hints during
// every re-enumeration. It only catalogues; the start-up reads enable them.

#include <cstddef>

#include "registry/CatalogueRows.h"

extern const CatalogueRow kPresentationCatalogue[];
extern const std::size_t kPresentationCatalogueSize;

// Once per process, after the discovery list and before the cache operations
// (InitialiseRegistries guards it). The failed array controller enters the
// device class table here.
void RegisterPresentationOperations();
