/*
 * Watches devices for changes by comparing successive states of a private copy of the tree, with
 * one thread per watched device. Subscribe finds or makes the device's record and starts its
 * thread; CopyTree, IsAttached and ComparePass are the steps such a thread builds its passes from.
 * Record and thread share the run flag and the subscriber list, and the thread holds a pointer to
 * the list's interval. A watch ends in a fixed order: clear the flag, wake the engine lock's
 * waiters, join the thread, then delete it.
 */
#include "core/DeviceWatch.h"

#include "common/Convert.h"
#include "core/Device.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLock.h"
#include "core/EngineLock.h"

namespace {

// Runs discovery and reads on the copy; no association, and the write
// operations are not worked out.
class EventRefreshPredicate : public Core::Device::ReenumeratePredicate {
 public:
  bool ShouldAssociate(const Common::shared_ptr<Core::Device>&, const Common::string&) override {
    return false;
  }
  bool ShouldSkipWriteOperations() override { return true; }
};

}  // namespace

bool IsRootDevice(const Common::shared_ptr<Core::Device>& device) {
  if (device.Get() == nullptr) {
    return false;
  }
  // The lock is built from the dereferenced device, so the null test has to come first.
  Core::DeviceLock lock(*device);
  return device->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, Core::Device::ATTR_VALUE_TYPE_MOD_ROOT);
}

TreeWatchThread::TreeWatchThread(const RunFlag& run, const std::atomic<uint32_t>* interval,
                                 const Common::shared_ptr<Core::Device>& device,
                                 const Common::shared_ptr<WatchSubscriberList>& subscribers)
    : m_run(run), m_interval(interval), m_device(device), m_subscribers(subscribers) {}

TreeWatchThread::~TreeWatchThread() {
  // A thread that was stopped leaves its copy to its owner, who holds the
  // engine lock here.
  DropCopy();
}

bool TreeWatchThread::CopyTree() {
  Core::EngineLock engine(*m_run);
  if (!engine.IsHeld()) {
    return false;
  }
  // The search climbs from the watched device, so one that is cut off from the root finds nothing
  // and the copy is not made.
  Core::DeviceFinder rootFinder(m_device);
  rootFinder.AddAttribute(
      Core::Attribute(Core::Device::ATTR_NAME_TYPE, Core::Device::ATTR_VALUE_TYPE_MOD_ROOT));
  Common::shared_ptr<Core::Device> root = rootFinder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
  if (root.Get() == nullptr) {
    return false;
  }
  m_copiedRoot = root->CloneTree();
  if (m_copiedRoot.Get() == nullptr) {
    return false;
  }
  // The copy consists of different objects, so the watched device is found again by its unique id.
  // If that fails, m_copiedRoot stays set and a later DropCopy releases it.
  Core::DeviceFinder mirrorFinder(m_copiedRoot);
  mirrorFinder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_UNIQUE_ID,
                                            m_device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)));
  m_mirror = mirrorFinder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  return m_mirror.Get() != nullptr;
}

bool TreeWatchThread::IsAttached() {
  Core::EngineLock engine(*m_run);
  // The engine lock can be handed to this thread although the flag was cleared during the wait, so
  // holding the lock does not prove that the flag is still set.
  if (!engine.IsHeld() || !*m_run) {
    return false;
  }
  Core::DeviceLock lock(*m_device);
  return m_device->HasParent() ||
         m_device->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, Core::Device::ATTR_VALUE_TYPE_MOD_ROOT);
}

Common::shared_ptr<Core::Device> TreeWatchThread::ComparePass() {
  // Reenumerate changes m_mirror in place, so the old state must be cloned first. The refreshed
  // mirror then serves as the old state of the next pass. CopyTree must have answered true before,
  // since m_mirror is used unchecked.
  Common::shared_ptr<Core::Device> before = m_mirror->CloneTree();
  EventRefreshPredicate predicate;
  m_mirror->Reenumerate(predicate);
  for (WatchSubscriberList::iterator it = m_subscribers->Begin(); it != m_subscribers->End(); ++it) {
    Diff(it->subscriber, before, m_mirror);
  }
  return before;
}

void TreeWatchThread::DropCopyIfRunning() {
  Core::EngineLock engine(*m_run);
  if (engine.IsHeld()) {
    DropCopy();
  }
}

void TreeWatchThread::DropCopy() {
  // The null test lets a second call do nothing: once DropCopyIfRunning has released the copy, the
  // destructor finds no root to reset.
  if (m_copiedRoot.Get() != nullptr) {
    m_copiedRoot->Reset();
  }
  m_mirror = Common::shared_ptr<Core::Device>();
  m_copiedRoot = Common::shared_ptr<Core::Device>();
}

DeviceWatchList::DeviceWatchList() : m_interval(INTERVAL_NOT_SET) {}

DeviceWatchList::~DeviceWatchList() {
  Core::EngineLock engine;
  while (!m_records.IsEmpty()) {
    // Copied before PopFront destroys the list's entry; the copy keeps the thread pointers for
    // Stop and the shared run flag alive.
    WatchRecord record = *m_records.Begin();
    m_records.PopFront();
    *record.run = false;
    Stop(record);
  }
}

// Matches by IsSameDevice, not by pointer, and answers End when no record fits. The device is
// dereferenced, so it must not be null.
Common::list<WatchRecord>::iterator DeviceWatchList::FindRecord(
    const Common::shared_ptr<Core::Device>& device) {
  Common::list<WatchRecord>::iterator it = m_records.Begin();
  while (it != m_records.End() && !it->device->IsSameDevice(*device)) {
    ++it;
  }
  return it;
}

void DeviceWatchList::Subscribe(Core::AttributeMap& parameters, const char* intervalKey,
                                const Common::shared_ptr<Core::Device>& device,
                                const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                                const Common::shared_ptr<Core::EventContext>& context,
                                ThreadMaker makeThread) {
  int32_t delay = 0;
  Common::StringToInt32(delay, parameters[intervalKey].ToString());
  const uint32_t interval = static_cast<uint32_t>(delay);
  // With subscriptions asking for 5000, 10000, 0 and 2000 in turn, the interval becomes 5000,
  // stays there twice, then drops to 2000. Running threads point at the same value.
  if ((interval != 0 && interval < m_interval) || m_interval == INTERVAL_NOT_SET) {
    m_interval = interval;
  }

  Common::list<WatchRecord>::iterator found = FindRecord(device);
  if (found != m_records.End()) {
    // The running thread shares this list, so the new subscriber is served from its next pass
    // without a restart.
    found->subscribers->PushBack(WatchSubscriber{subscriber, context});
    return;
  }
  WatchRecord record;
  record.run = RunFlag(new std::atomic<bool>(true));
  record.device = device;
  record.subscribers = Common::shared_ptr<WatchSubscriberList>(new WatchSubscriberList());
  record.subscribers->PushBack(WatchSubscriber{subscriber, context});
  record.thread = makeThread(record.run, &m_interval, device, record.subscribers);
  record.holder = nullptr;
  Common::Synchronization::StartThread(record.holder, *record.thread);
  // The list stores a copy of the record, so it is added only after the thread and holder fields
  // have passed through makeThread and StartThread; Stop needs both later.
  m_records.PushBack(record);
}

bool DeviceWatchList::Unsubscribe(const Common::shared_ptr<Core::Device>& device,
                                  const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                                  WatchRecord& stopped) {
  Common::list<WatchRecord>::iterator found = FindRecord(device);
  if (found == m_records.End()) {
    return false;
  }
  WatchSubscriberList& subscribers = *found->subscribers;
  for (WatchSubscriberList::iterator it = subscribers.Begin(); it != subscribers.End();) {
    // Compares the subscriber pointers themselves and ignores the context, so one subscriber added
    // with two contexts loses both entries.
    it = it->subscriber.Get() == subscriber.Get() ? subscribers.Erase(it) : ++it;
  }
  if (!subscribers.IsEmpty()) {
    return false;
  }
  *found->run = false;
  // Copied out before Erase, which destroys the entry that found points to.
  stopped = *found;
  m_records.Erase(found);
  return true;
}

void DeviceWatchList::Stop(WatchRecord& record) {
  Core::EngineLock engine;
  // The thread may wait for the engine lock: its run flag is clear, so it
  // gives up once woken.
  Core::GetEngineMutex().WakeWaiters();
  Common::Synchronization::JoinThread(record.holder);
  // Deletion runs the thread's destructor, which may still have a copied tree to drop, so it comes
  // after the join and while the engine lock is held.
  delete record.thread;
  record.thread = nullptr;
}
