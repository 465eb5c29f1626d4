/*
 * Turns the library's change notices into comparison passes over a watched device tree.
 * Subscribing gives the watch list a factory for the thread type defined here; that thread
 * registers its notices, copies the tree, then waits until the callback sets its flag and compares
 * under the engine lock. The flag is all that the callback changes. The thread object itself is
 * the callback's context, so the notices have to be removed before the thread ends.
 */
#include "selk/EventSourceSelk.h"

#include "common/Synchronization.h"
#include "common/Thread.h"
#include "core/Device.h"
#include "core/EngineLock.h"
#include "selk/CallCache.h"

namespace {

typedef Common::Synchronization::ScopedMutexLock<Common::Synchronization::RecursiveProcessMutex> Guard;

// Both never destroyed: a library thread may still signal at process exit.
Common::Synchronization::RecursiveProcessMutex& SourceLock() {
  static Common::Synchronization::RecursiveProcessMutex* const lock =
      new Common::Synchronization::RecursiveProcessMutex();
  return *lock;
}

Common::Synchronization::RecursiveProcessMutex& SignalLock() {
  static Common::Synchronization::RecursiveProcessMutex* const lock =
      new Common::Synchronization::RecursiveProcessMutex();
  return *lock;
}

TreeWatchThread* MakeSelkThread(const RunFlag& run, const std::atomic<uint32_t>* interval,
                                const Common::shared_ptr<Core::Device>& device,
                                const Common::shared_ptr<WatchSubscriberList>& subscribers) {
  return new SelkEventThread(run, interval, device, subscribers);
}

}  // namespace

// Touches nothing of the tree, so it takes no engine lock: a notice during a
// pass must not wait for the pass (it would start one more), and the thread
// removes its notices, which waits for a running callback, while a request
// that stops it may hold the engine lock.
extern "C" uint32_t SelkEventCallback(uint32_t, void*, void*, void* context) {
  static_cast<SelkEventThread*>(context)->Signal();
  return 0;
}

EventSourceSelk::EventSourceSelk() {}

EventSourceSelk::~EventSourceSelk() {}

bool EventSourceSelk::Accepts(const Common::shared_ptr<Core::Device>& device) {
  Core::EngineLock engine;
  Guard guard(SourceLock());
  return IsRootDevice(device);
}

void EventSourceSelk::Subscribe(Core::AttributeMap& parameters,
                                const Common::shared_ptr<Core::Device>& device,
                                const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                                const Common::shared_ptr<Core::EventContext>& context) {
  // The engine lock comes before the source lock, as it does in a pass of the thread; the opposite
  // order could deadlock with a running pass.
  Core::EngineLock engine;
  Guard guard(SourceLock());
  m_watch.Subscribe(parameters, ATTR_NAME_DELAY_TOLERANCE, device, subscriber, context, MakeSelkThread);
}

void EventSourceSelk::Unsubscribe(const Common::shared_ptr<Core::Device>& device,
                                  const Common::shared_ptr<Core::EventSubscriber>& subscriber) {
  Core::EngineLock engine;
  WatchRecord stopped;
  bool stop = false;
  {
    // Only the change to the list needs the source lock. Stop runs after its release, because a
    // pass takes the same lock and could not finish if it were held while the thread is being
    // stopped.
    Guard guard(SourceLock());
    stop = m_watch.Unsubscribe(device, subscriber, stopped);
  }
  if (stop) {
    DeviceWatchList::Stop(stopped);
  }
}

uint32_t EventSourceSelk::Interval() { return m_watch.Interval(); }

SelkEventThread::SelkEventThread(const RunFlag& run, const std::atomic<uint32_t>* interval,
                                 const Common::shared_ptr<Core::Device>& device,
                                 const Common::shared_ptr<WatchSubscriberList>& subscribers)
    : TreeWatchThread(run, interval, device, subscribers), m_signalled(false) {}

void SelkEventThread::Signal() {
  Guard guard(SignalLock());
  m_signalled = true;
}

void SelkEventThread::RegisterNotices() {
  SelkNoticeRegistration block{};
  // The division drops the remainder: 1999 ms gives 1 second and 999 ms gives 0. The interval is
  // read once, so a later change does not reach a notice already registered.
  block.delaySeconds = *m_interval / 1000;
  block.callback = SelkEventCallback;
  block.context = this;
  for (uint32_t kind : NOTICE_KINDS) {
    block.kind = kind;
    uint32_t length = sizeof(block);
    CacheSetObjectInfo(nullptr, SELK_INFO_REGISTER_NOTICE, 0, &block, &length);
  }
}

void SelkEventThread::RemoveNotices() {
  SelkNoticeRemoval block{};
  block.context = this;
  for (uint32_t kind : NOTICE_KINDS) {
    block.kind = kind;
    uint32_t length = sizeof(block);
    CacheSetObjectInfo(nullptr, SELK_INFO_REMOVE_NOTICE, 0, &block, &length);
  }
}

void SelkEventThread::operator()() {
  // Registered before the copy is made, so a change during the copying sets the flag and the first
  // pass starts at once. In the opposite order such a change could go unnoticed.
  RegisterNotices();
  if (CopyTree()) {
    while (IsAttached()) {
      // Polls the flag and the run flag, so a notice or a stop is seen after about 100 ms at most.
      while (*m_run && !m_signalled) {
        Common::Sleep(100);
      }
      // The run flag is passed along so that a thread being stopped can give up waiting for a lock
      // its stopper may hold; hence the IsHeld test. Attachment is tested again because it may
      // have ended during the wait.
      Core::EngineLock engine(*m_run);
      if (!engine.IsHeld() || !IsAttached()) {
        break;
      }
      Guard guard(SourceLock());
      Common::shared_ptr<Core::Device> before = ComparePass();
      // Held until the end of the loop body, so a callback that arrives during the reset waits,
      // then sets the flag after it was cleared and does start another pass.
      Guard signal(SignalLock());
      m_signalled = false;
      before->Reset();
    }
  }
  // Also reached when the copy failed. The guards ended with the loop body, so a callback that the
  // removal waits for can still take the signal lock.
  RemoveNotices();
  DropCopyIfRunning();
}
