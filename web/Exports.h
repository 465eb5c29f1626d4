#pragma once
// The engine's process-wide front: the one server, the process language and
// the start-up. For the exports (web/Zavocore.h) and for tests.

#include <functional>
#include <string>

#include "web/WebServer.h"

namespace ZAVOWEBCORE {

// The one request processor.
OrskWebServer& GetWebServer();

// The one-time registration of operations, the product word, the template
// tags (every call) and the MIME table (once). Call under the engine lock.
void StartServer();

// Replaces the administrator check of QuillonExtensionProc (tests); an empty
// function restores the platform's.
void SetAdministratorCheck(std::function<bool()> check);

}  // namespace ZAVOWEBCORE
