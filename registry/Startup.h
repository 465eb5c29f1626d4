#pragma once

// Start-up registration: makes the schema's root class the tree root,
// installs discovery's storage-system map builder, catalogues the discovery
// and association operations and enables the start-up pairs
// (registry/StartupPairs.h) that are catalogued by then. Catalogue any other
// subsystem's operations (the information reads, the cache operations)
// before calling it. Once per process (later calls do nothing); call before
// the first GetDeviceTreeRoot. Not locked.
void EnableDiscoveryOperations();
