#pragma once

// Interim catalogue of the discovery and association operations, until the
// operation-registry work owns it: each group of discoveries enters its
// device classes and operation creators (RegisterDeviceClass,
// RegisterOperationCreator); nothing is enabled here. Start-up calls
// RegisterDiscoveryOperations once, before enabling the start-up pairs.
// Not locked (start-up).

// Every group below, once per process.
void RegisterDiscoveryOperations();

// Controllers, storage systems, adapters, initiators and the root's settings
// operations (DiscoveryStartup.cpp).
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
