#pragma once
// The engine's process-wide front: the one server, the process language and
// the start-up. For the exports (web/Zavocore.h) and for tests.

#include <cstdint>
#include <functional>
#include <string>

#include "web/WebServer.h"

namespace ZAVOWEBCORE {

// The one request processor.
OrskWebServer& GetWebServer();

// The one-time registration of operations, the product word, the template
// tags (every call) and the MIME table (once). Call under the engine lock.
void StartServer();

// Ends the running engine and starts a new one, as a new process would run
// it (core/EngineState.h): no tree, session, lock, switch, setting, cache or
// kept text of the engine before reaches it. What the host set stays (the
// language it forced, the options, the log streams, the web root), and so
// does what start-up registered once for the process. For hosts that run
// several engines in one process, one after another (tests). Takes the
// engine lock; no report job may run.
void StartNewEngine();

// Replaces the administrator check of QuillonExtensionProc (tests); an empty
// function restores the platform's.
void SetAdministratorCheck(std::function<bool()> check);

// The most bytes a reply of QuillonExtensionProc may hold: UINT32_MAX, what
// its length can say, until a test lowers it. A longer reply is answered as
// one that ran out of memory.
void SetQuillonReplyLimit(uint64_t bytes);

}  // namespace ZAVOWEBCORE
