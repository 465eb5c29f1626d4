#pragma once

// The process-wide bus rescan switch: while it is on, the writes that change
// a controller's logical drives ask the controller to rescan its devices
// afterwards. On when the process starts; the bus-rescan-type operation of
// discovery sets it. A plain flag without a lock, changed only on the request
// thread; a setting of the state generation (core/PassMemo.h).

namespace Schema {

bool IsBusRescanEnabled();
void SetBusRescanEnabled(bool enabled);

}  // namespace Schema
