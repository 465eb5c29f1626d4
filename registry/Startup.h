#pragma once

// The engine's start-up registration: fills the process-wide registries
// (event sources, the structure dictionary, the operation catalogue) and
// enables the operation pairs that devices offer (registry/EnableLists.h).
// Each routine does its work once per process, whatever its later
// arguments; all run on the starting thread before any request, unlocked.
//
// With readOnly set, the write operations are neither catalogued nor
// enabled. The engine itself always passes false.

// The framework, the structure dictionary, the tree root's class and the
// storage-system map, then the registration lists: discovery and reads,
// presentation reads, cache and virtual-state operations, writes,
// diagnostics.
void InitialiseRegistries(bool readOnly);

// InitialiseRegistries when it has not run, then the start-up pairs: reads
// and discovery, writes, diagnostics. After this, the first GetDeviceTreeRoot
// discovers the estate.
void EnableStartupOperations(bool readOnly);

// InitialiseRegistries when it has not run, then the offline-only pairs.
// Before EnableStartupOperations their operations stand first in their class
// lists, after it last.
void EnableOfflineOperations(bool readOnly);
