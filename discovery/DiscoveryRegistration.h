#pragma once

// Catalogue of the discovery and association operations: each group of
// discoveries enters its device classes and operation creators in the
// operation catalogue (core/OperationCatalogue.h); nothing is enabled here.
// Start-up registration calls RegisterDiscoveryOperations once, before it
// enables the start-up pairs. Not locked (start-up).

// Every group below, once per process.
void RegisterDiscoveryOperations();

// Controllers, storage systems, adapters, initiators and the root's settings
// operations (DiscoveryRegistration.cpp).
void RegisterControllerDiscoveryOperations();
// Arrays, logical drives, mirror and parity groups, disk extents, remote
// volumes (LogicalConfigurationRegistration.cpp).
void RegisterLogicalConfigurationDiscovery();
// Physical drives, drive cages and the association operations
// (DriveRegistration.cpp).
void RegisterDriveDiscovery();
// Storage enclosures, enclosures behind adapters and expanders
// (EnclosureRegistration.cpp).
void RegisterEnclosureDiscovery();
// Enclosure processors, phys and tape drives (PeripheralRegistration.cpp).
void RegisterPeripheralDiscovery();
// The drives behind other makers' controllers (OtherVendorRegistration.cpp).
void RegisterOtherVendorDiscovery();
