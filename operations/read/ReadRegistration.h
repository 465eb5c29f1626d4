#pragma once

// Catalogue of the device information reads: each group enters its device
// classes and operation creators (RegisterDeviceClass,
// RegisterOperationCreator); nothing is enabled here. Interim home of this
// part of the start-up catalogue until the operation-registry work owns it.
// Not locked (start-up).

// Every group below, once per process.
void RegisterReadOperations();

// Controller, bootable-status and storage-system reads
// (ControllerReadRegistration.cpp).
void RegisterControllerReads();
// Array, logical-drive and expand/rebuild reads (LogicalReadRegistration.cpp).
void RegisterLogicalReads();
// Physical-drive and SSD reads (DriveReadRegistration.cpp).
void RegisterDriveReads();
