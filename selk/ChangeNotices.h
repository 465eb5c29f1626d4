#pragma once

// The library's change notices as a count: the library calls back, on a
// thread of its own, when something of the estate changed (a configuration
// written, by this engine or another host, a drive failed or pulled, a
// rebuild that ended), and each call counts one. Whoever holds the tree reads
// the count and reads the estate again when it moved. Lighter than the Selk
// event source (selk/EventSourceSelk.h), which keeps and compares a copy of
// the tree of its own.
//
// Thread-safe: the count is atomic and the callback touches nothing else.

#include <cstdint>

namespace Selk {

// Registers both notice kinds with the library, at no delay, once for the
// running engine (core/EngineState.h); the registration is never removed
// (the count outlives every callback, and a library asked again by a later
// engine registers a kind once). A library that refused (not ready yet) is
// asked again at the next call; once both kinds are registered a call asks
// nothing. True once they are. A registration taken after the running
// engine's ask was refused counts as one notice: what changed while the
// notices were not watched was told to nobody. Call it under the engine
// lock.
bool WatchChangeNotices();

// Notices received since the process started, and the one of a
// registration taken after a refusal.
uint64_t ChangeNoticeCount();

}  // namespace Selk
