#pragma once

// The running engine's bus rescan switch (core/EngineState.h): while it is
// on, the writes that change a controller's logical drives ask the
// controller to rescan its devices afterwards. On when an engine starts; the
// bus-rescan-type operation of discovery sets it. A plain flag without a
// lock, changed only on the request thread; a setting of the state
// generation.

namespace Schema {

bool IsBusRescanEnabled();
void SetBusRescanEnabled(bool enabled);

}  // namespace Schema
