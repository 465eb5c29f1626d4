#pragma once

// Interim: what the device classes take from controller and storage-system
// discovery, which sits above them. Discovery installs its storage-system map
// builder at start-up and owns the bus rescan switch; both live here so that
// the device classes reach them without depending on discovery.

#include "common/Map.h"
#include "common/String.h"

namespace Schema {

class StorageSystem;

// Fills the map, in place, with a newly made storage system per chassis serial
// number that the library reports now, each with all its paths. The caller
// owns the storage systems put into the map.
typedef void (*StorageSystemMapBuilder)(Common::map<Common::string, StorageSystem*>& systems);

// Installs the builder (null: none). Start-up only; not locked.
void SetStorageSystemMapBuilder(StorageSystemMapBuilder builder);
// Runs the installed builder; without one the map stays as it is.
void BuildExternalStorageSystemMap(Common::map<Common::string, StorageSystem*>& systems);

// The process-wide bus rescan switch: on when the process starts.
bool IsBusRescanEnabled();
void SetBusRescanEnabled(bool enabled);

}  // namespace Schema
