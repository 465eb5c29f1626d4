#pragma once
// Registers the handlers of "device.js", "action.js" and "persist.js" with
// the dispatcher (web/RequestHandler.h). Once per process; a factory that a
// caller registers later replaces the standard one.

namespace ZAVOWEBCORE {

void RegisterScriptHandlers();

}  // namespace ZAVOWEBCORE
