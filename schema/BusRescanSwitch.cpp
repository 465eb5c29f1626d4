#include "schema/BusRescanSwitch.h"

#include "core/PassMemo.h"

namespace Schema {

namespace {

bool g_busRescanEnabled = true;

}  // namespace

bool IsBusRescanEnabled() { return g_busRescanEnabled; }

void SetBusRescanEnabled(bool enabled) {
  g_busRescanEnabled = enabled;
  // The bus rescan type's description shows it.
  Core::SettingChanged(&g_busRescanEnabled, enabled ? 1 : 0);
}

}  // namespace Schema
