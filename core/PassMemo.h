#pragma once

// What one re-enumeration works out once and reuses: a controller's drives,
// its logical drives, the candidates of an association. Without it, work
// that every array or drive of a controller repeats grows with the square of
// the controller's size.
//
// Locking: called under the engine lock (core/EngineLock.h), like everything
// that walks the tree.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/EngineState.h"

namespace Core {

// The state generation, kept by the running engine (core/EngineState.h):
// a number that moves whenever the engine's state that the device tree
// shows changes, whoever changed it, and only then. What was worked out from
// that state at one number (the tree's mark, say) holds while the number
// stays. The tree is the one the pages see: the device factory's root and
// the devices attached below it (Device::ShowAsTree); a copy of it (a
// snapshot, a report's) or a device not yet attached changes nothing it
// shows. It moves for
// - a device attached to the tree or detached from it (not for a device
//   that a re-enumeration marks stale and finds again);
// - an attribute or a private attribute added, removed or set to another
//   value (an attribute set to the value it had, of the same type, changes
//   nothing; core/AttributeValue.h SameAs);
// - a device's operation lists, its entries of unavailable operations or
//   its associations as a re-enumeration leaves them, when they differ from
//   what they were before it, and any change of them outside one;
// - class data of a device that the tree shows (an array's maps, number and
//   id, say) set to another value (Device::SetShown);
// - a setting that the tree shows (SettingChanged) whose value, when the
//   request after it begins (EngineState::Settle), differs from its value
//   when the one before began.
// TreeGeneration, StateGeneration, StateChanged and SettingChanged are
// declared there.

// The memos of the running re-enumeration, from the start of the outermost
// one to its end (a nested re-enumeration shares them). An entry is keyed by
// an object's address and the address of a tag that names what it holds; it
// is dropped, with every other, when the tree changes shape. Outside a
// re-enumeration there is no memo: callers then work it out each time.
class PassMemo {
 public:
  class Entry {
   public:
    virtual ~Entry();

   private:
    friend class PassMemo;
    uint64_t m_state = 0;
  };

  // The running re-enumeration's memos, or null.
  static PassMemo* Current();

  // The entry stored for the key and tag, or null. Entries of another type
  // than asked for are a caller's error (one tag, one type).
  template <class T>
  T* Find(const void* key, const void* tag) {
    return static_cast<T*>(FindEntry(key, tag));
  }
  // The same for an entry worked out from the devices' attributes: null when
  // any device, in the tree or not, has changed since it was stored (as
  // StateGeneration counts changes, but for the settings, which no memo is
  // worked out from).
  template <class T>
  T* FindFresh(const void* key, const void* tag) {
    Entry* found = FindEntry(key, tag);
    return found != nullptr && found->m_state == DeviceStateNumber() ? static_cast<T*>(found) : nullptr;
  }
  // Stores the entry (owned from now on; it replaces one of the same key and
  // tag) and answers it.
  template <class T>
  T* Store(const void* key, const void* tag, std::unique_ptr<T> entry) {
    T* stored = entry.get();
    StoreEntry(key, tag, std::unique_ptr<Entry>(entry.release()));
    return stored;
  }

  // Entries that do not follow the tree: keyed by something other than a
  // device's address (a library handle, say), kept to the end of the
  // re-enumeration whatever the tree does; the caller judges whether one
  // still holds. Apart from the entries above: the same key and tag name
  // another entry here.
  template <class T>
  T* FindLasting(const void* key, const void* tag) {
    auto found = m_lasting.find({key, tag});
    return found == m_lasting.end() ? nullptr : static_cast<T*>(found->second.get());
  }
  template <class T>
  T* StoreLasting(const void* key, const void* tag, std::unique_ptr<T> entry) {
    T* stored = entry.get();
    m_lasting[{key, tag}] = std::unique_ptr<Entry>(entry.release());
    return stored;
  }

  // Makes the memos current for its life unless a re-enumeration has some.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::unique_ptr<PassMemo> m_memo;
  };

 private:
  struct KeyHash {
    size_t operator()(const std::pair<const void*, const void*>& key) const {
      return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
    }
  };

  // A number that moves with every real change of any device's state.
  static uint64_t DeviceStateNumber() { return EngineState::Current().DeviceStateNumber(); }
  Entry* FindEntry(const void* key, const void* tag);
  void StoreEntry(const void* key, const void* tag, std::unique_ptr<Entry> entry);

  uint64_t m_generation = 0;
  std::unordered_map<std::pair<const void*, const void*>, std::unique_ptr<Entry>, KeyHash> m_entries;
  std::unordered_map<std::pair<const void*, const void*>, std::unique_ptr<Entry>, KeyHash> m_lasting;
};

}  // namespace Core
