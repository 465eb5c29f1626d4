#pragma once

// Interim start-up of this subsystem, until the operation registry and the
// front end's start-up exist: makes the schema's root class the tree root,
// installs the storage-system map builder, and enables the operations of
// controller and storage-system discovery on their device classes in the
// order the start-up list gives them. Once per process (later calls do
// nothing); call before the first GetDeviceTreeRoot. Not locked.
void EnableDiscoveryOperations();
