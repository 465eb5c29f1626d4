#pragma once

#include "core/DeviceWatch.h"
#include "core/EventSource.h"

// The event source "EVENT_SOURCE_CAIRNMOD_TREE_DELTA": one poller thread per
// watched device (only the root is accepted) re-enumerates a private copy of
// the tree every interval ("ATTR_NAME_POLL_INTERVAL_DELAY", milliseconds) and
// hands the differences to the device's subscribers, in subscription order.
// Requests never see the copy.
//
// Every operation and every pass runs under the engine lock, then one lock
// shared by all sources of this kind; Unsubscribe waits for a stopped thread
// after releasing the source lock (see core/EngineLock.h for the engine lock).
class EventSourceCairnModTreeDelta : public Core::DeviceEventSource {
 public:
  static constexpr char NAME[] = "EVENT_SOURCE_CAIRNMOD_TREE_DELTA";
  static constexpr char ATTR_NAME_POLL_INTERVAL_DELAY[] = "ATTR_NAME_POLL_INTERVAL_DELAY";

  EventSourceCairnModTreeDelta();
  ~EventSourceCairnModTreeDelta() override;

  bool Accepts(const Common::shared_ptr<Core::Device>& device) override;
  void Subscribe(Core::AttributeMap& parameters, const Common::shared_ptr<Core::Device>& device,
                 const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                 const Common::shared_ptr<Core::EventContext>& context) override;
  void Unsubscribe(const Common::shared_ptr<Core::Device>& device,
                   const Common::shared_ptr<Core::EventSubscriber>& subscriber) override;

  // Milliseconds between passes (300001 until the first subscription).
  uint32_t Interval();

 private:
  DeviceWatchList m_watch;
};

// The poller thread: waits the interval, then runs one pass, until it is
// stopped or the watched device leaves the tree.
class EventPollerThread : public TreeWatchThread {
 public:
  EventPollerThread(const RunFlag& run, const std::atomic<uint32_t>* interval,
                    const Common::shared_ptr<Core::Device>& device,
                    const Common::shared_ptr<WatchSubscriberList>& subscribers);

  void operator()() override;

 private:
  void Wait();
};
