#pragma once

#include <cstdint>

#include "common/List.h"
#include "common/Map.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeSource.h"

namespace Core {

class Device;

// Base of all event sources.
class EventSource {
 public:
  virtual ~EventSource();
};

// What a subscriber passes along with its subscription; sources only keep
// and release it.
class EventContext {
 public:
  virtual ~EventContext();
};

// Receives change events. Called on the event source's own thread.
class EventSubscriber {
 public:
  virtual ~EventSubscriber();
  virtual void OnEvent(const AttributeSource& event) = 0;
};

// A source that watches devices.
class DeviceEventSource : public EventSource {
 public:
  // Whether this source can watch the device.
  virtual bool Accepts(const Common::shared_ptr<Device>& device) = 0;
  // Starts delivering the device's events to the subscriber. The source may
  // add keys to the parameters.
  virtual void Subscribe(AttributeMap& parameters, const Common::shared_ptr<Device>& device,
                         const Common::shared_ptr<EventSubscriber>& subscriber,
                         const Common::shared_ptr<EventContext>& context) = 0;
  // Stops that delivery; waits for the source's thread when it stops it.
  virtual void Unsubscribe(const Common::shared_ptr<Device>& device,
                           const Common::shared_ptr<EventSubscriber>& subscriber) = 0;
};

}  // namespace Core

// Makes a source of one kind.
class EventSourceCreatorBase {
 public:
  virtual ~EventSourceCreatorBase();
  // A new source, owned by the caller.
  virtual Core::EventSource* Create() = 0;
};

template <class Source>
class EventSourceCreator : public EventSourceCreatorBase {
 public:
  Core::EventSource* Create() override { return new Source(); }
};

// One row of the process-wide table of event source kinds.
struct EventSourceEntry {
  static constexpr size_t NAME_SIZE = 104;

  char name[NAME_SIZE];
  EventSourceCreatorBase* creator;  // owned by the table
  Core::EventSource* instance;      // null while no subscription names the kind
  uint64_t referenceCount;          // live subscriptions that name the kind
};

// Registers a kind of source under a name, once, at start-up. The table owns
// the creator. A name already registered keeps its first creator; a name of
// more than 103 characters, or an 11th kind, is refused. A creator that is
// not kept is deleted.
void RegisterEventSource(const Common::string& name, EventSourceCreatorBase* creator);
// The row registered under the name (exact, case-sensitive); false when none.
bool FindEventSource(const Common::string& name, EventSourceEntry*& entry);

// A client's request for events: the names of the sources it wants, each
// with its parameters, and the (device, subscriber) pairs subscribed through
// it. A named source is made when the first live subscription names it and
// deleted when the last one is released. Every operation runs under the
// engine lock, then the registry lock; names that are not registered are
// ignored.
//
// Held through Common::shared_ptr. Releasing the last pointer unsubscribes
// every pair and waits for the sources' threads (they give up the engine lock
// for it, so the releasing thread may hold it); it must not happen while a
// device mutex, a source lock or the signal lock is held.
class EventSubscription : public Common::map<Common::string, Core::AttributeMap> {
 public:
  typedef Common::map<Common::string, Core::AttributeMap> SourceParameters;

  static Common::shared_ptr<EventSubscription> Create(const SourceParameters& sources);
  ~EventSubscription() override;

  // The first named source that is a device source and accepts the device.
  bool Accepts(const Common::shared_ptr<Core::Device>& device);
  // Subscribes the pair with every named device source that accepts the
  // device, recording the pair once per such source.
  void Subscribe(const Common::shared_ptr<Core::Device>& device,
                 const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                 const Common::shared_ptr<Core::EventContext>& context);

 private:
  struct Record {
    Common::shared_ptr<Core::Device> device;
    Common::shared_ptr<Core::EventSubscriber> subscriber;
  };

  explicit EventSubscription(const SourceParameters& sources);

  Common::list<Record> m_records;
};
