#pragma once

// The pairs that are enabled, in the order of the EnableOperation calls. The
// pairs of one device type come out in the order its class list holds them,
// which is the order in which the device model runs and lists them: every
// read-and-discovery pair (reads, discoveries, associations, presentation
// reads, the start-up settings), then the write pairs, then the diagnostic
// reads; the offline pairs come first when offline mode is switched on
// before start-up, last otherwise.

#include <cstddef>

#include "registry/CatalogueRows.h"

// At every start.
extern const EnablePair kStartupReads[];
extern const std::size_t kStartupReadsSize;
// At start unless the engine starts read-only.
extern const EnablePair kStartupWrites[];
extern const std::size_t kStartupWritesSize;
// At every start, after the writes.
extern const EnablePair kStartupDiagnostics[];
extern const std::size_t kStartupDiagnosticsSize;
// When offline mode is switched on.
extern const EnablePair kOfflinePairs[];
extern const std::size_t kOfflinePairsSize;
