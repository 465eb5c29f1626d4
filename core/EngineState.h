#pragma once

// The engine's state and its one owner. Everything the engine learns or
// works out while it runs (the device tree and what is kept of it, the
// sessions and their locks, the switches and settings, the call cache, the
// notices heard, the marks and memos) lives in the running engine's state:
// the numbers below, and one part per unit of a higher layer that keeps
// state (a registry of this layer that each unit enters its part into). A
// new engine starts it afresh: nothing of one engine reaches the next.
// What is filled once at start-up from constant lists (the operation and
// device-class registries, the string and type tables, the log streams and
// options a host sets, the binding to the device library) is no state of an
// engine and stays with the process.
//
// One process runs one engine; a host that runs several one after another
// (tests do) starts each with StartAfresh.
//
// Settings: a setting the tree shows (a switch, a mask, a library option)
// reports each value it takes (SettingChanged); the state generation moves
// for them at one point, at the start of each request (Settle), when some
// setting's value then differs from its value at the previous settling. A
// setting switched and put back within a request changes nothing; one
// changed by a request counts from the next request on (no request that
// writes the tree changes a setting).
//
// Locking: under the engine lock (core/EngineLock.h), on the thread that
// holds it, but for the numbers, which are atomic: a copy of the tree may
// be released on another thread, and its devices count as the tree's shape.

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace Core {

class EngineState {
 public:
  // A kind of part: one object at namespace scope in the home file of the
  // unit that keeps the part, constant-initialised.
  class PartKind {
   public:
    constexpr PartKind() = default;
    PartKind(const PartKind&) = delete;
    PartKind& operator=(const PartKind&) = delete;

   private:
    friend class EngineState;
    mutable std::atomic<uint32_t> m_index{0};  // 0: not numbered yet
  };

  // The running engine's state; made at the first call of the process and
  // never destroyed (hosts may call in while the process exits).
  static EngineState& Current();

  // Ends the running engine's state and starts a new one, as a new process
  // would have it: every part is destroyed (the last made first; one that
  // another's end makes again goes too), every number starts again and no
  // setting is pending. Devices of the old tree that others still hold
  // belong to no engine. Under the engine lock, with no request or report
  // job running.
  void StartAfresh();

  // The engine's part of the kind, made (default-constructed) at its first
  // use in this engine. T is always the same type for one kind.
  template <class T>
  T& Part(const PartKind& kind) {
    const uint32_t index = IndexOf(kind);
    if (index < m_parts.size() && m_parts[index].object != nullptr) return *static_cast<T*>(m_parts[index].object);
    return *static_cast<T*>(
        Make(index, [] { return static_cast<void*>(new T()); }, [](void* object) { delete static_cast<T*>(object); }));
  }

  // ---- the numbers ------------------------------------------------------

  // Changes whenever the shape of the device tree does: a device attached,
  // detached, dropped or destroyed, or turning stale or present again. For
  // memos keyed by a device's address; it says nothing of what the tree
  // shows.
  uint64_t TreeGeneration() const { return m_treeGeneration.load(std::memory_order_relaxed); }
  void TreeChanged() { m_treeGeneration.fetch_add(1, std::memory_order_relaxed); }

  // The state generation: moves whenever the engine's state that the device
  // tree shows changes, whoever changed it, and only then (core/PassMemo.h
  // StateGeneration says for what). Read without side effect.
  uint64_t StateGeneration() const { return m_stateGeneration.load(std::memory_order_relaxed); }

  // Every real change of what the tree shows takes the next change number;
  // a device's stamp (Device::ShownChangeAt) is the number of the last one
  // that what the device shows may depend on. What was worked out at one
  // number from the tree holds for a device while its stamp is not past it.
  uint64_t ChangeNumber() const { return m_changes.load(std::memory_order_relaxed); }
  // The number of the last change that every device's presentation may
  // depend on: a setting, the root's own state, a change of no device.
  uint64_t EverywhereChangedAt() const { return m_everywhere.load(std::memory_order_relaxed); }

  // A number that moves with every real change of any device's state, in
  // the tree or not (core/PassMemo.h FindFresh).
  uint64_t DeviceStateNumber() const { return m_deviceStates.load(std::memory_order_relaxed); }

  // A real change of a device's state; `shown` when the device is in the
  // tree. Answers the change number it took (0 when not shown); `everywhere`
  // makes it one that every device depends on.
  uint64_t DeviceChanged(bool shown, bool everywhere);

  // A setting the tree shows now has the value whose digest is `value`;
  // `setting` names it (the address of something that lives as long as the
  // process). Counts at the next Settle.
  void SettingChanged(const void* setting, uint64_t value);
  // At the start of each request, once: when some setting's value differs
  // from its value at the previous settling (or was not known then), the
  // state generation moves, as a change every device depends on. True when
  // it moved.
  bool Settle();

 private:
  struct Held {
    void* object = nullptr;
    void (*destroy)(void*) = nullptr;
  };
  struct Setting {
    const void* key;
    std::optional<uint64_t> settled;  // none before the first settling
    uint64_t now;
  };

  EngineState() = default;
  static uint32_t IndexOf(const PartKind& kind);
  void* Make(uint32_t index, void* (*make)(), void (*destroy)(void*));
  void ResetNumbers();

  std::vector<Held> m_parts;      // by the kinds' numbers
  std::vector<uint32_t> m_order;  // the parts' numbers, in the order made
  std::vector<Setting> m_settings;
  bool m_settingsPending = false;
  // Relaxed: the engine lock orders every change and every reader.
  std::atomic<uint64_t> m_treeGeneration{1};
  std::atomic<uint64_t> m_stateGeneration{1};
  std::atomic<uint64_t> m_deviceStates{1};
  std::atomic<uint64_t> m_changes{1};
  std::atomic<uint64_t> m_everywhere{1};
};

// The running engine's numbers, as free functions for the many callers.
inline uint64_t TreeGeneration() { return EngineState::Current().TreeGeneration(); }
inline void TreeChanged() { EngineState::Current().TreeChanged(); }
inline uint64_t StateGeneration() { return EngineState::Current().StateGeneration(); }
// A change its caller knows to be real and shown, of no one device: every
// device depends on it.
inline void StateChanged() { EngineState::Current().DeviceChanged(true, true); }
inline void SettingChanged(const void* setting, uint64_t value) {
  EngineState::Current().SettingChanged(setting, value);
}

}  // namespace Core
