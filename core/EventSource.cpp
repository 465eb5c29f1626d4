/*
 * Keeps the process-wide table of event source kinds and the subscriptions that use it. Creating a
 * subscription counts a reference on each kind it names and makes the source at the first one;
 * Subscribe then hands devices to those sources, and the destructor takes the pairs back and drops
 * the references. The constructor and the destructor each look the names up anew, so a kind has to
 * be registered before any subscription names it, or the counts would not match.
 */
#include "core/EventSource.h"

#include <cstring>

#include "common/Synchronization.h"
#include "core/Device.h"
#include "core/EngineLock.h"

namespace Core {

EventSource::~EventSource() {}

EventContext::~EventContext() {}

EventSubscriber::~EventSubscriber() {}

}  // namespace Core

EventSourceCreatorBase::~EventSourceCreatorBase() {}

namespace {

constexpr uint32_t kTableRows = 10;

// Rows are filled from the front and are not moved or removed, so a pointer that FindEventSource
// hands out stays good.
struct EventSourceTable {
  EventSourceEntry rows[kTableRows];
  uint32_t count = 0;
};

EventSourceTable& Table() {
  static EventSourceTable table;
  return table;
}

// Never destroyed: sources may be released at process exit.
Common::Synchronization::RecursiveProcessMutex& RegistryLock() {
  static Common::Synchronization::RecursiveProcessMutex* const lock =
      new Common::Synchronization::RecursiveProcessMutex();
  return *lock;
}

typedef Common::Synchronization::ScopedMutexLock<Common::Synchronization::RecursiveProcessMutex>
    RegistryGuard;

// Null for a null entry, for a kind with no instance at present, and for a source that does not
// watch devices.
Core::DeviceEventSource* DeviceSourceOf(EventSourceEntry* entry) {
  return entry != nullptr ? dynamic_cast<Core::DeviceEventSource*>(entry->instance) : nullptr;
}

}  // namespace

void RegisterEventSource(const Common::string& name, EventSourceCreatorBase* creator) {
  RegistryGuard guard(RegistryLock());
  EventSourceEntry* existing = nullptr;
  EventSourceTable& table = Table();
  // FindEventSource takes the registry lock again, which works because the mutex is recursive. The
  // length test keeps one byte for the terminator: 103 characters fit in the 104 bytes, 104 do
  // not.
  if (FindEventSource(name, existing) || table.count == kTableRows ||
      name.Length() >= EventSourceEntry::NAME_SIZE) {
    delete creator;
    return;
  }
  EventSourceEntry& row = table.rows[table.count];
  // The zero fill supplies the terminator: the copy below leaves it out, and the lookup calls
  // strlen on the name.
  std::memset(row.name, 0, sizeof(row.name));
  std::memcpy(row.name, name.CStr(), name.Length());
  row.creator = creator;
  row.instance = nullptr;
  row.referenceCount = 0;
  ++table.count;
}

bool FindEventSource(const Common::string& name, EventSourceEntry*& entry) {
  RegistryGuard guard(RegistryLock());
  EventSourceTable& table = Table();
  for (uint32_t i = 0; i < table.count; ++i) {
    // Lengths are compared first, so a name that is only the beginning of another does not match
    // it. `entry` is left as it was when nothing matches.
    if (std::strlen(table.rows[i].name) == name.Length() &&
        std::memcmp(table.rows[i].name, name.CStr(), name.Length()) == 0) {
      entry = &table.rows[i];
      return true;
    }
  }
  return false;
}

Common::shared_ptr<EventSubscription> EventSubscription::Create(const SourceParameters& sources) {
  Core::EngineLock engine;
  RegistryGuard guard(RegistryLock());
  return Common::shared_ptr<EventSubscription>(new EventSubscription(sources));
}

EventSubscription::EventSubscription(const SourceParameters& sources) : SourceParameters(sources) {
  Core::EngineLock engine;
  RegistryGuard guard(RegistryLock());
  for (iterator it = Begin(); it != End(); ++it) {
    EventSourceEntry* entry = nullptr;
    if (!FindEventSource(it->first, entry)) {
      continue;
    }
    // The first subscription to name a kind takes the count from 0 to 1 and makes the source; a
    // second one takes it to 2 and shares that source.
    if (entry->referenceCount == 0) {
      entry->instance = entry->creator->Create();
    }
    ++entry->referenceCount;
  }
}

EventSubscription::~EventSubscription() {
  Core::EngineLock engine;
  RegistryGuard guard(RegistryLock());
  for (iterator it = Begin(); it != End(); ++it) {
    EventSourceEntry* entry = nullptr;
    if (!FindEventSource(it->first, entry)) {
      continue;
    }
    // Pairs are taken back before the count drops, while the instance still exists. The records do
    // not say which source they belong to, so each source is offered every record whose device it
    // accepts; a pair recorded for two sources reaches each of them twice.
    if (Core::DeviceEventSource* source = DeviceSourceOf(entry)) {
      for (Common::list<Record>::iterator record = m_records.Begin(); record != m_records.End(); ++record) {
        if (source->Accepts(record->device)) {
          source->Unsubscribe(record->device, record->subscriber);
        }
      }
    }
    if (--entry->referenceCount == 0) {
      delete entry->instance;
      entry->instance = nullptr;
    }
  }
  // The records hold devices of the tree: released here, under the engine
  // lock, not after it with the members.
  m_records.Clear();
  Clear();
}

bool EventSubscription::Accepts(const Common::shared_ptr<Core::Device>& device) {
  Core::EngineLock engine;
  RegistryGuard guard(RegistryLock());
  bool accepted = false;
  for (iterator it = Begin(); it != End() && !accepted; ++it) {
    EventSourceEntry* entry = nullptr;
    if (FindEventSource(it->first, entry)) {
      if (Core::DeviceEventSource* source = DeviceSourceOf(entry)) {
        accepted = source->Accepts(device);
      }
    }
  }
  return accepted;
}

void EventSubscription::Subscribe(const Common::shared_ptr<Core::Device>& device,
                                  const Common::shared_ptr<Core::EventSubscriber>& subscriber,
                                  const Common::shared_ptr<Core::EventContext>& context) {
  Core::EngineLock engine;
  RegistryGuard guard(RegistryLock());
  for (iterator it = Begin(); it != End(); ++it) {
    EventSourceEntry* entry = nullptr;
    if (!FindEventSource(it->first, entry)) {
      continue;
    }
    Core::DeviceEventSource* source = DeviceSourceOf(entry);
    if (source == nullptr || !source->Accepts(device)) {
      continue;
    }
    // Recorded so that the destructor can unsubscribe the pair; the record keeps the device and
    // the subscriber alive until then.
    m_records.PushBack(Record{device, subscriber});
    // The source gets this subscription's own parameter map by reference, so keys it adds stay
    // there.
    source->Subscribe(it->second, device, subscriber, context);
  }
}
