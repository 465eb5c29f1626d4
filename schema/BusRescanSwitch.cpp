#include "schema/BusRescanSwitch.h"

#include "core/PassMemo.h"
#include "core/WriteRun.h"

namespace Schema {

namespace {

bool g_busRescanEnabled = true;

}  // namespace

bool IsBusRescanEnabled() { return g_busRescanEnabled; }

void SetBusRescanEnabled(bool enabled) {
  if (Core::WithholdsChange("switches bus rescans")) return;
  g_busRescanEnabled = enabled;
  // The bus rescan type's description shows it.
  Core::SettingChanged(&g_busRescanEnabled, enabled ? 1 : 0);
}

}  // namespace Schema
