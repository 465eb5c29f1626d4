#pragma once

// The external storage-system map that a storage system rebuilds its paths
// from before it re-enumerates. Discovery builds the map (it walks the
// library's remote devices) and registers its builder here at start-up.

#include "common/Map.h"
#include "common/String.h"

namespace Schema {

class StorageSystem;

// Fills the map, in place, with a newly made storage system per chassis serial
// number that the library reports now, each with all its paths. The caller
// owns the storage systems put into the map.
typedef void (*StorageSystemMapBuilder)(Common::map<Common::string, StorageSystem*>& systems);

// Registers the builder (null: none). Start-up only; not locked.
void SetStorageSystemMapBuilder(StorageSystemMapBuilder builder);
// Runs the registered builder; without one the map stays as it is.
void BuildExternalStorageSystemMap(Common::map<Common::string, StorageSystem*>& systems);

}  // namespace Schema
