#pragma once

#include <atomic>
#include <cstdint>

#include "core/DeviceWatch.h"
#include "core/EventSource.h"

// The event source "EVENT_SOURCE_SELK": the twin of the tree-delta source
// whose passes are started by the device-information library's change
// notices instead of a timer. Each thread registers both notice kinds with the
// library, with the source's interval ("ATTR_NAME_DELAY_TOLERANCE",
// milliseconds) in whole seconds as the delay, runs one pass after each
// notice, and removes the registrations before it ends.
//
// Lock order: the engine lock, the registry lock, the Selk source lock, the
// signal lock, then device mutexes. The library's callback takes only the
// signal lock; registering and removing notices happen without the engine
// lock (they touch no engine state).
class EventSourceSelk : public Core::DeviceEventSource {
 public:
  static constexpr char NAME[] = "EVENT_SOURCE_SELK";
  static constexpr char ATTR_NAME_DELAY_TOLERANCE[] = "ATTR_NAME_DELAY_TOLERANCE";

  EventSourceSelk();
  ~EventSourceSelk() override;

  bool Accepts(const Common::shared_ptr<Core::Device>& device) override;
  void Subscribe(Core::AttributeMap& parameters, const Common::shared_ptr<Core::Device>& device,
                 const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                 const Common::shared_ptr<Core::EventContext>& context) override;
  void Unsubscribe(const Common::shared_ptr<Core::Device>& device,
                   const Common::shared_ptr<Core::EventSubscriber>& subscriber) override;

  // Milliseconds (300001 until the first subscription).
  uint32_t Interval();

 private:
  DeviceWatchList m_watch;
};

class SelkEventThread : public TreeWatchThread {
 public:
  // Notice kinds registered with the library.
  static constexpr uint32_t NOTICE_KINDS[] = {1, 2};

  SelkEventThread(const RunFlag& run, const std::atomic<uint32_t>* interval,
                  const Common::shared_ptr<Core::Device>& device,
                  const Common::shared_ptr<WatchSubscriberList>& subscribers);

  void operator()() override;
  // Asks for one more pass; called by the library's callback on any thread.
  void Signal();

 private:
  void RegisterNotices();
  void RemoveNotices();

  // Set by Signal, cleared under the signal lock at the end of a pass; a
  // notice during a pass causes no extra pass.
  std::atomic<bool> m_signalled;
};

// The library's change-notice callback: signals the thread given as context
// and answers 0.
extern "C" uint32_t SelkEventCallback(uint32_t kind, void* object, void* reserved, void* context);
