#include "web/TreeChanges.h"

#include <cstdio>
#include <ostream>
#include <set>
#include <streambuf>
#include <string_view>

#include "core/Device.h"
#include "core/DeviceFinder.h"
#include "core/PassMemo.h"
#include "discovery/DeviceTree.h"
#include "discovery/Predicates.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "presenters/RunningWork.h"
#include "selk/ChangeNotices.h"
#include "web/LanguageMapper.h"
#include "web/jsproxy/StorageJSProxy.h"

namespace ZAVOWEBCORE {

namespace {

// The tree as "device.js" writes it, hashed as it goes (64-bit FNV-1a):
// nothing of the reply is kept.
class HashingBuffer : public std::streambuf {
 public:
  uint64_t Hash() const { return m_hash; }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) Add(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) Add(text[i]);
    return count;
  }

 private:
  void Add(char c) {
    m_hash ^= static_cast<unsigned char>(c);
    m_hash *= 0x100000001b3ull;
  }

  uint64_t m_hash = 0xcbf29ce484222325ull;
};

// The ids of the top-level devices that hold running work.
void CollectRunning(const Common::shared_ptr<Core::Device>& device, std::set<std::string>& running) {
  if (WorkRuns(*device)) {
    const Common::shared_ptr<Core::Device> top = FindTopLevelDevice(device);
    if (top.Get() != nullptr && IsTopLevelDevice(top)) {
      const Common::string id = top->GetUniqueId();
      running.insert(std::string(id.CStr(), id.Length()));
    }
  }
  for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child)
    CollectRunning(*child, running);
}

struct ChangeState {
  std::string instance;  // set on first use
  uint64_t number = 0;
  uint64_t hash = 0;
  bool hashed = false;
  uint64_t stateSeen = 0;  // StateGeneration when last hashed
  std::set<std::string> running;
  bool runningKnown = false;
  uint64_t runningSeen = 0;  // StateGeneration when running was last collected
  bool started = false;    // noticesSeen set from the start-up discovery
  uint64_t noticesSeen = 0;  // notices the tree was last read whole for
  int64_t lastRunningReadMs = 0;
  bool runningRead = false;
  TreeChangeCounts counts;
};

const Core::EngineState::PartKind kChangeState;

// The running engine's (core/EngineState.h).
ChangeState& Changes() { return Core::EngineState::Current().Part<ChangeState>(kChangeState); }

int64_t ClockMs() { return Platform::GetClock().MillisecondsSinceStart(); }

// The hash of the tree as it is now.
void BringUpToDate(ChangeState& state) {
  if (state.hashed && state.stateSeen == Core::StateGeneration()) return;
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
  HashingBuffer buffer;
  std::ostream out(&buffer);
  if (root.Get() != nullptr) {
    StorageJSProxy writer(out);
    writer.WriteTree(root, StorageJSProxy::MapperPtr(GetLanguageMapper("en")), 5000, StorageJSProxy::FULL, false);
  }
  ++state.counts.markPasses;
  // Writing the tree may fill what it lists on first use: the state it
  // leaves is the one that was hashed.
  state.stateSeen = Core::StateGeneration();
  if (state.hashed && buffer.Hash() == state.hash) return;
  state.hash = buffer.Hash();
  state.hashed = true;
  ++state.number;
}

// The running work of the tree as it is now: a walk of its attributes, not
// the writing of the tree a mark takes, since every request asks for it.
void KnowRunning(ChangeState& state) {
  if (state.runningKnown && state.runningSeen == Core::StateGeneration()) return;
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
  std::set<std::string> running;
  if (root.Get() != nullptr) CollectRunning(root, running);
  state.runningSeen = Core::StateGeneration();
  state.runningKnown = true;
  state.running.swap(running);
}

void Reread(const Common::shared_ptr<Core::Device>& device) {
  ApplicationReenumeratePredicate predicate;
  ReenumerateDevice(device, false, predicate);
}

}  // namespace

std::string TreeMark() {
  ChangeState& state = Changes();
  BringUpToDate(state);
  if (state.instance.empty()) {
    uint32_t random = 0;
    Platform::RandomBytes(&random, sizeof random);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", random);
    state.instance = text;
  }
  return state.instance + "-" + std::to_string(state.number);
}

void CatchUpWithNotices() {
  ChangeState& state = Changes();
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
  if (!state.started) {
    state.started = true;
    state.noticesSeen = NoticesBeforeStartupDiscovery();
  }
  // Registered before the start-up discovery, unless the library was not
  // ready then: asked again at each request until it takes them.
  Selk::WatchChangeNotices();
  const uint64_t notices = Selk::ChangeNoticeCount();
  if (notices == state.noticesSeen) return;
  // Notices that come while the estate is read ask for one more read.
  state.noticesSeen = notices;
  if (root.Get() != nullptr) Reread(root);
  ++state.counts.estateReads;
  state.lastRunningReadMs = ClockMs();
  state.runningRead = true;
}

void LearnOfControllerChanges(bool acts) {
  ChangeState& state = Changes();
  const uint64_t reads = state.counts.estateReads;
  CatchUpWithNotices();
  // The estate read for the notices read the running work too.
  if (state.counts.estateReads != reads) return;
  KnowRunning(state);
  if (state.running.empty()) return;
  const int64_t now = ClockMs();
  if (!acts && state.runningRead && now - state.lastRunningReadMs < kRunningWorkReadMs) return;
  state.lastRunningReadMs = now;
  state.runningRead = true;
  const std::set<std::string> running = state.running;
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
  for (const std::string& id : running) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id.c_str())));
    const Common::shared_ptr<Core::Device> top = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (top.Get() != nullptr) Reread(top);
  }
  ++state.counts.runningReads;
}

TreeChangeCounts CountTreeChanges() { return Changes().counts; }

}  // namespace ZAVOWEBCORE
