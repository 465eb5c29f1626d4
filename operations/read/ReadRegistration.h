#pragma once

// Catalogue of the device information reads: each group enters its device
// classes and operation creators in the operation catalogue
// (core/OperationCatalogue.h); nothing is enabled here. Not locked
// (start-up).

// Every group below, once per process.
void RegisterReadOperations();

// Controller, bootable-status and storage-system reads
// (ControllerReadRegistration.cpp).
void RegisterControllerReads();
// Array, logical-drive and expand/rebuild reads (LogicalReadRegistration.cpp).
void RegisterLogicalReads();
// Physical-drive and SSD reads (DriveReadRegistration.cpp).
void RegisterDriveReads();
