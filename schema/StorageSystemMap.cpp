/*
 * Keeps one builder function for the whole program and forwards map requests to it; registering
 * again replaces the former builder.
 */
#include "schema/StorageSystemMap.h"

namespace Schema {

namespace {

StorageSystemMapBuilder g_builder = nullptr;

}  // namespace

void SetStorageSystemMapBuilder(StorageSystemMapBuilder builder) { g_builder = builder; }

void BuildExternalStorageSystemMap(Common::map<Common::string, StorageSystem*>& systems) {
  if (g_builder != nullptr) {
    g_builder(systems);
  }
}

}  // namespace Schema
