#pragma once
// What the pages learn of changes to the device tree without reading it: a
// mark that every change a page would see moves, and the reads that bring
// the tree up to date with what the controllers changed by themselves.
//
// The mark changes when what "device.js" shows of the whole tree changes: a
// device added or gone, an attribute, a task, a status or a progress, whoever
// changed it (a write of any session, a Refresh, a controller's own work).
// It is worked out from the tree as "device.js" writes it, but only once the
// tree's state has moved since (core/PassMemo.h, StateGeneration): an
// unchanged tree costs nothing. A mark is "<start>-<number>": the start is
// eight hexadecimal digits drawn at random once per process, so that the
// marks of two starts of the engine differ.
//
// Everything runs under the engine lock, on the request's thread.

#include <cstdint>
#include <string>

namespace ZAVOWEBCORE {

// The pages ask at least this often while work runs: the controllers whose
// work runs are read again at most this often, however many pages ask.
inline constexpr int64_t kRunningWorkReadMs = 1000;

// The mark of the tree as it is now.
std::string TreeMark();

// Brings the tree up to date with the library's change notices
// (selk/ChangeNotices.h) received so far: once any came since the tree was
// last read for them (or discovered, discovery/DeviceTree.h), the whole
// estate is read again, as a Refresh reads it; a library that refused their
// registration is asked again. It costs a comparison of two counts when no
// notice came. Makes the tree (the start-up discovery) when there is none.
void CatchUpWithNotices();

// CatchUpWithNotices, and while work runs (as the tree last read shows it,
// presenters/RunningWork.h) the top-level devices holding it are read again:
// work a controller ends by itself comes with no notice. For a look or a
// tree read at most every kRunningWorkReadMs of the platform clock; for a
// request that acts (`acts`: an operation, its preview included) always, so
// that a check never reads work that ended before the request came. Every request that reads or acts on
// the tree (a look, a tree read, a write or its preview) calls it first, in
// the dispatcher, so that none acts on a tree older than what the engine
// can know. Nothing is read when no notice came and no work runs; what runs
// is found by a walk of the tree's attributes, only once the tree's state
// moved, and never by the pass over the tree a mark takes.
void LearnOfControllerChanges(bool acts = false);

// What it did, for tests and benchmarks.
struct TreeChangeCounts {
  uint64_t markPasses = 0;    // the tree written to work out the mark
  uint64_t estateReads = 0;   // the whole estate read again for notices
  uint64_t runningReads = 0;  // top-level devices read again for their work
};
TreeChangeCounts CountTreeChanges();

}  // namespace ZAVOWEBCORE
