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

namespace Core {

// A number that changes whenever the shape of the device tree does: a device
// attached, detached, dropped or destroyed, or turning stale or present again.
uint64_t TreeGeneration();
void TreeChanged();

// A number that changes whenever the tree changes shape, an attribute or a
// private attribute of a device is set, removed or replaced, or a capability
// mask switch is set: what was worked out from the devices at one number
// holds while the number stays.
uint64_t StateGeneration();
void StateChanged();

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
  // any device has changed since it was stored (StateGeneration).
  template <class T>
  T* FindFresh(const void* key, const void* tag) {
    Entry* found = FindEntry(key, tag);
    return found != nullptr && found->m_state == StateGeneration() ? static_cast<T*>(found) : nullptr;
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

  Entry* FindEntry(const void* key, const void* tag);
  void StoreEntry(const void* key, const void* tag, std::unique_ptr<Entry> entry);

  uint64_t m_generation = 0;
  std::unordered_map<std::pair<const void*, const void*>, std::unique_ptr<Entry>, KeyHash> m_entries;
  std::unordered_map<std::pair<const void*, const void*>, std::unique_ptr<Entry>, KeyHash> m_lasting;
};

}  // namespace Core
