#include "schema/BusRescanSwitch.h"

namespace Schema {

namespace {

bool g_busRescanEnabled = true;

}  // namespace

bool IsBusRescanEnabled() { return g_busRescanEnabled; }

void SetBusRescanEnabled(bool enabled) { g_busRescanEnabled = enabled; }

}  // namespace Schema
