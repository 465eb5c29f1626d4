/*
 * Offers the root device as an event source that works by polling. Subscribe passes the request to
 * m_watch together with MakePoller, which builds the thread object; that object then waits and
 * compares in turn until the watch ends. Where both locks are needed, the engine lock is taken
 * before the source lock, and the wait between passes holds neither.
 */
#include "core/EventSourceTreeDelta.h"

#include "common/Convertible.h"
#include "common/Synchronization.h"
#include "common/Thread.h"
#include "core/Device.h"
#include "core/EngineLock.h"

namespace {

typedef Common::Synchronization::ScopedMutexLock<Common::Synchronization::RecursiveProcessMutex> SourceGuard;

// Shared by every source of this kind; never destroyed.
Common::Synchronization::RecursiveProcessMutex& SourceLock() {
  static Common::Synchronization::RecursiveProcessMutex* const lock =
      new Common::Synchronization::RecursiveProcessMutex();
  return *lock;
}

TreeWatchThread* MakePoller(const RunFlag& run, const std::atomic<uint32_t>* interval,
                            const Common::shared_ptr<Core::Device>& device,
                            const Common::shared_ptr<WatchSubscriberList>& subscribers) {
  return new EventPollerThread(run, interval, device, subscribers);
}

}  // namespace

EventSourceCairnModTreeDelta::EventSourceCairnModTreeDelta() {}

EventSourceCairnModTreeDelta::~EventSourceCairnModTreeDelta() {}

bool EventSourceCairnModTreeDelta::Accepts(const Common::shared_ptr<Core::Device>& device) {
  Core::EngineLock engine;
  SourceGuard guard(SourceLock());
  return IsRootDevice(device);
}

void EventSourceCairnModTreeDelta::Subscribe(Core::AttributeMap& parameters,
                                             const Common::shared_ptr<Core::Device>& device,
                                             const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                                             const Common::shared_ptr<Core::EventContext>& context) {
  Core::EngineLock engine;
  SourceGuard guard(SourceLock());
  m_watch.Subscribe(parameters, ATTR_NAME_POLL_INTERVAL_DELAY, device, subscriber, context, MakePoller);
}

void EventSourceCairnModTreeDelta::Unsubscribe(const Common::shared_ptr<Core::Device>& device,
                                               const Common::shared_ptr<Core::EventSubscriber>& subscriber) {
  Core::EngineLock engine;
  WatchRecord stopped;
  bool stop = false;
  {
    // The source lock covers only the change to the watch list. It is released before Stop,
    // because a running pass needs that lock to finish, and waiting for the thread while holding
    // it could block both.
    SourceGuard guard(SourceLock());
    stop = m_watch.Unsubscribe(device, subscriber, stopped);
  }
  if (stop) {
    DeviceWatchList::Stop(stopped);
  }
}

uint32_t EventSourceCairnModTreeDelta::Interval() { return m_watch.Interval(); }

EventPollerThread::EventPollerThread(const RunFlag& run, const std::atomic<uint32_t>* interval,
                                     const Common::shared_ptr<Core::Device>& device,
                                     const Common::shared_ptr<WatchSubscriberList>& subscribers)
    : TreeWatchThread(run, interval, device, subscribers) {}

void EventPollerThread::operator()() {
  if (CopyTree()) {
    while (IsAttached()) {
      Wait();
      Core::EngineLock engine(*m_run);
      // The watch may have ended during the wait or while the lock was being sought, so both
      // conditions are tested before the tree is touched.
      if (!engine.IsHeld() || !IsAttached()) {
        break;
      }
      SourceGuard guard(SourceLock());
      // Declared after both locks, so this pointer is released before they are.
      Common::shared_ptr<Core::Device> before = ComparePass();
      before->Reset();
    }
  }
  DropCopyIfRunning();
}

// Whole seconds are counted, so a wait ends at the first 100 ms tick at which
// the changes of the second since the start, times 1000, reach the interval.
void EventPollerThread::Wait() {
  const int64_t start = Common::time().Seconds();
  // Read once per wait, so a new interval counts from the next wait on.
  const uint32_t interval = *m_interval;
  // With an interval of 1500, one second counted gives 1000 and the wait goes on; two give 2000
  // and end it. An interval of 0 returns without sleeping. If the clock is set back by a second,
  // -1000 becomes 4294966296 as unsigned, which ends the wait for any smaller interval. The run
  // flag is read at every tick, so a stop need not wait out the interval.
  while (*m_run && static_cast<uint32_t>((Common::time().Seconds() - start) * 1000) < interval) {
    Common::Sleep(100);
  }
}
