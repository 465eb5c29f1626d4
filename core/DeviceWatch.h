#pragma once

// The pieces the two tree-watching event sources share: watch records, the
// thread that keeps a private copy of the tree and compares it pass by pass,
// and the list of watched devices with the shared interval.

#include <atomic>
#include <cstdint>

#include "common/List.h"
#include "common/SharedPtr.h"
#include "common/Thread.h"
#include "core/AttributeValue.h"
#include "core/EventDelta.h"
#include "core/EventSource.h"

namespace Core {
class Device;
}

struct WatchSubscriber {
  Common::shared_ptr<Core::EventSubscriber> subscriber;
  Common::shared_ptr<Core::EventContext> context;
};

typedef Common::list<WatchSubscriber> WatchSubscriberList;
typedef Common::shared_ptr<std::atomic<bool>> RunFlag;

// A thread that watches one device of the live tree through a private copy of
// the whole tree. The copy shares plain-counted strings with the live tree, so
// the thread touches either only under the engine lock, which it takes with
// its run flag (core/EngineLock.h): once the flag is clear it stops without
// it. The subscriber list is shared with the watch record and is read and
// changed only under the owning source's lock.
class TreeWatchThread : public Common::Synchronization::Threadable,
                        public EventDelta,
                        public Core::CloneConsumer {
 public:
  TreeWatchThread(const RunFlag& run, const std::atomic<uint32_t>* interval,
                  const Common::shared_ptr<Core::Device>& device,
                  const Common::shared_ptr<WatchSubscriberList>& subscribers);
  ~TreeWatchThread() override;

 protected:
  // Copies the whole live tree and finds the watched device's copy (the
  // mirror). False when the copy holds no mirror or the thread was stopped.
  bool CopyTree();
  // The run flag is set and the watched device is still in the live tree
  // (it has a parent, or it is the root).
  bool IsAttached();
  // One pass, under the engine lock and then the caller's source lock:
  // copies the mirror as the old state, re-enumerates the mirror without
  // associations and without listing write operations, and hands the
  // differences to every subscriber in order. Answers the old state.
  Common::shared_ptr<Core::Device> ComparePass();
  // Resets and releases the copied tree, under the engine lock, unless the
  // thread was stopped: the destructor does it then.
  void DropCopyIfRunning();

  RunFlag m_run;
  const std::atomic<uint32_t>* m_interval;
  Common::shared_ptr<Core::Device> m_device;
  Common::shared_ptr<WatchSubscriberList> m_subscribers;

 private:
  // Caller holds the engine lock.
  void DropCopy();

  Common::shared_ptr<Core::Device> m_copiedRoot;
  Common::shared_ptr<Core::Device> m_mirror;
};

// One watched device.
struct WatchRecord {
  TreeWatchThread* thread = nullptr;                  // owned
  Common::Synchronization::Thread* holder = nullptr;  // owned
  RunFlag run;
  Common::shared_ptr<Core::Device> device;
  Common::shared_ptr<WatchSubscriberList> subscribers;
};

// The interval and the watch records of one event source. Callers hold the
// engine lock, then the source's lock, around every call but Stop.
class DeviceWatchList {
 public:
  // The interval's value before the first subscription sets it.
  static constexpr uint32_t INTERVAL_NOT_SET = 300001;

  typedef TreeWatchThread* (*ThreadMaker)(const RunFlag& run, const std::atomic<uint32_t>* interval,
                                          const Common::shared_ptr<Core::Device>& device,
                                          const Common::shared_ptr<WatchSubscriberList>& subscribers);

  DeviceWatchList();
  // Stops the threads of records that were never unsubscribed.
  ~DeviceWatchList();

  // Milliseconds, shared by every thread of the source.
  uint32_t Interval() const { return m_interval; }

  // Reads the interval parameter (adding it empty when missing): the first
  // subscription sets the interval, later ones only lower it to a smaller
  // non-zero value. Then adds the subscriber to the device's record, making
  // the record and starting its thread when the device is not watched yet.
  void Subscribe(Core::AttributeMap& parameters, const char* intervalKey,
                 const Common::shared_ptr<Core::Device>& device,
                 const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                 const Common::shared_ptr<Core::EventContext>& context, ThreadMaker makeThread);
  // Removes every entry of the subscriber from the device's record. When no
  // subscriber is left, clears the run flag, takes the record out of the
  // list and answers true with it in stopped; the caller must Stop it after
  // leaving the source's lock (the thread needs that lock to finish a pass).
  bool Unsubscribe(const Common::shared_ptr<Core::Device>& device,
                   const Common::shared_ptr<Core::EventSubscriber>& subscriber, WatchRecord& stopped);
  // Takes the engine lock, wakes the record's thread (its run flag is
  // clear), waits for it to end and frees it.
  static void Stop(WatchRecord& record);

 private:
  Common::list<WatchRecord>::iterator FindRecord(const Common::shared_ptr<Core::Device>& device);

  std::atomic<uint32_t> m_interval;
  Common::list<WatchRecord> m_records;
};

// Both watching sources accept only the root of the tree.
bool IsRootDevice(const Common::shared_ptr<Core::Device>& device);
