#include "selk/ChangeNotices.h"

#include <atomic>

#include "core/EngineState.h"
#include "selk/CallCache.h"

namespace Selk {

namespace {

struct Notices {
  std::atomic<uint64_t> count{0};
};

// Never destroyed: the library's thread may still call back at process exit.
// The library holds it as the callback's context, whichever engine runs.
Notices& State() {
  static Notices* const notices = new Notices();
  return *notices;
}

// Whether the running engine has registered, and whether the library
// refused its ask before (core/EngineState.h): each engine asks the library
// itself, as at its start.
struct Watch {
  bool watched = false;
  bool refused = false;
};
const Core::EngineState::PartKind kWatch;

uint32_t CountChangeNotice(uint32_t, void*, void*, void* context) {
  static_cast<Notices*>(context)->count.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

}  // namespace

bool WatchChangeNotices() {
  Notices& notices = State();
  Watch& watch = Core::EngineState::Current().Part<Watch>(kWatch);
  if (watch.watched) return true;
  SelkNoticeRegistration block{};
  block.delaySeconds = 0;
  block.callback = CountChangeNotice;
  block.context = &notices;
  // A library that refused (not ready yet) is asked again at the next call;
  // a kind asked twice is registered once.
  bool registered = true;
  for (uint32_t kind : {1u, 2u}) {
    block.kind = kind;
    uint32_t length = sizeof(block);
    registered =
        CacheSetObjectInfo(nullptr, SELK_INFO_REGISTER_NOTICE, 0, &block, &length) == 0 && registered;
  }
  watch.watched = registered;
  if (!registered) {
    watch.refused = true;
  } else if (watch.refused) {
    // Whatever changed while nothing was watched was told to nobody: the
    // registration taken at last is the notice of it.
    notices.count.fetch_add(1, std::memory_order_relaxed);
  }
  return registered;
}

uint64_t ChangeNoticeCount() { return State().count.load(std::memory_order_relaxed); }

}  // namespace Selk
