#pragma once

// Interim start-up of discovery, until the front end's start-up registration
// exists: makes the schema's root class the tree root, installs the
// storage-system map builder, catalogues the discovery and association
// operations and enables the start-up pairs (registry/StartupPairs.h) that
// are catalogued by then. Register any other subsystem's operations (the
// information reads, the cache operations) before calling it. Once per
// process (later calls do nothing); call before the first GetDeviceTreeRoot.
// Not locked.
void EnableDiscoveryOperations();
