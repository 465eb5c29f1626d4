#include "core/EngineState.h"

namespace Core {

namespace {

// The kinds are numbered once for the process, from 1, as they are first
// used: a kind names the same part in every engine.
std::atomic<uint32_t> g_kinds{0};

}  // namespace

EngineState& EngineState::Current() {
  static EngineState* const state = new EngineState();
  return *state;
}

uint32_t EngineState::IndexOf(const PartKind& kind) {
  uint32_t index = kind.m_index.load(std::memory_order_acquire);
  if (index != 0) return index;
  const uint32_t taken = g_kinds.fetch_add(1, std::memory_order_relaxed) + 1;
  // Another thread may have numbered it meanwhile: its number stands, and
  // the one taken here is never used.
  if (kind.m_index.compare_exchange_strong(index, taken, std::memory_order_acq_rel)) return taken;
  return index;
}

void* EngineState::Make(uint32_t index, void* (*make)(), void (*destroy)(void*)) {
  if (m_parts.size() <= index) m_parts.resize(index + 1);
  // Made before it is entered: a part whose constructor asks for another
  // part finds the table as it stands.
  void* object = make();
  m_parts[index] = Held{object, destroy};
  m_order.push_back(index);
  return object;
}

void EngineState::StartAfresh() {
  // Each part leaves the table before it is destroyed, so that whatever its
  // end asks for is made anew and goes in a later round.
  while (!m_order.empty()) {
    const uint32_t index = m_order.back();
    m_order.pop_back();
    const Held held = m_parts[index];
    m_parts[index] = Held();
    if (held.object != nullptr) held.destroy(held.object);
  }
  m_settings.clear();
  m_settingsPending = false;
  ResetNumbers();
}

void EngineState::ResetNumbers() {
  m_treeGeneration.store(1, std::memory_order_relaxed);
  m_stateGeneration.store(1, std::memory_order_relaxed);
  m_deviceStates.store(1, std::memory_order_relaxed);
  m_changes.store(1, std::memory_order_relaxed);
  m_everywhere.store(1, std::memory_order_relaxed);
}

uint64_t EngineState::DeviceChanged(bool shown, bool everywhere) {
  m_deviceStates.fetch_add(1, std::memory_order_relaxed);
  if (!shown) return 0;
  m_stateGeneration.fetch_add(1, std::memory_order_relaxed);
  const uint64_t number = m_changes.fetch_add(1, std::memory_order_relaxed) + 1;
  if (everywhere) m_everywhere.store(number, std::memory_order_relaxed);
  return number;
}

void EngineState::SettingChanged(const void* setting, uint64_t value) {
  for (Setting& held : m_settings) {
    if (held.key != setting) continue;
    if (held.now != value) m_settingsPending = true;
    held.now = value;
    return;
  }
  // Not known before: its value at the last settling is not known either.
  m_settings.push_back(Setting{setting, std::nullopt, value});
  m_settingsPending = true;
}

bool EngineState::Settle() {
  if (!m_settingsPending) return false;
  m_settingsPending = false;
  bool moved = false;
  for (Setting& setting : m_settings) {
    if (setting.settled == setting.now) continue;
    setting.settled = setting.now;
    moved = true;
  }
  if (moved) DeviceChanged(true, true);
  return moved;
}

}  // namespace Core
