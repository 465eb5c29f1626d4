#include "schema/BusRescanSwitch.h"

#include "core/EngineState.h"
#include "core/WriteRun.h"

namespace Schema {

namespace {

// The running engine's switch (core/EngineState.h).
struct BusRescanSwitch {
  bool enabled = true;
};
const Core::EngineState::PartKind kBusRescanSwitch;

bool& Enabled() { return Core::EngineState::Current().Part<BusRescanSwitch>(kBusRescanSwitch).enabled; }

}  // namespace

bool IsBusRescanEnabled() { return Enabled(); }

void SetBusRescanEnabled(bool enabled) {
  if (Core::WithholdsChange("switches bus rescans")) return;
  bool& held = Enabled();
  held = enabled;
  // The bus rescan type's description shows it.
  Core::SettingChanged(&held, enabled ? 1 : 0);
}

}  // namespace Schema
