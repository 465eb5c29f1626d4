#pragma once

// The last registration list: the device-diagnostic read of every device
// class that has a diagnostic visit, the reads of configuration data, the
// serial output buffer, performance and SSD-cache statistics, the switch of
// performance monitoring, three maintenance writes and the enclosure
// processor's information read. It only catalogues; the enabling lists
// (registry/EnableLists.h) decide what devices offer.

#include <cstddef>

#include "registry/CatalogueRows.h"

extern const CatalogueRow kDiagnosticCatalogue[];
extern const std::size_t kDiagnosticCatalogueSize;

// Once per process, on the starting thread (InitialiseRegistries guards it).
void RegisterDiagnosticOperations();
