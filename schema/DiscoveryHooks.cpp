/*
 * Keeps the builder and the rescan flag in plain globals; installing another builder replaces the
 * previous one, and building without one does nothing.
 */
#include "schema/DiscoveryHooks.h"

namespace Schema {

namespace {

StorageSystemMapBuilder g_builder = nullptr;
bool g_busRescanEnabled = true;

}  // namespace

void SetStorageSystemMapBuilder(StorageSystemMapBuilder builder) { g_builder = builder; }

void BuildExternalStorageSystemMap(Common::map<Common::string, StorageSystem*>& systems) {
  if (g_builder != nullptr) {
    g_builder(systems);
  }
}

bool IsBusRescanEnabled() { return g_busRescanEnabled; }

void SetBusRescanEnabled(bool enabled) { g_busRescanEnabled = enabled; }

}  // namespace Schema
