#include "core/PassMemo.h"

#include <atomic>
#include <optional>
#include <vector>

namespace Core {

namespace {

// Relaxed: the engine lock orders every change and every reader.
std::atomic<uint64_t> g_treeGeneration{1};
std::atomic<uint64_t> g_stateGeneration{1};
std::atomic<uint64_t> g_deviceStates{1};

// The thread that runs a re-enumeration holds the engine lock throughout.
thread_local PassMemo* g_current = nullptr;

// The process-wide settings the tree shows, as they were at the last
// reading of the generation and as they are; a handful. Under the engine
// lock, like every setter and reader.
struct Setting {
  const void* key;
  std::optional<uint64_t> read;  // none before the first reading
  uint64_t now;
};
std::vector<Setting>& Settings() {
  static auto* const settings = new std::vector<Setting>();
  return *settings;
}
bool g_settingsPending = false;

}  // namespace

uint64_t TreeGeneration() { return g_treeGeneration.load(std::memory_order_relaxed); }

// The shape alone: a device that turns stale and is found again within a
// re-enumeration shows nothing new. The callers that attach or detach a
// device move the state generation themselves.
void TreeChanged() { g_treeGeneration.fetch_add(1, std::memory_order_relaxed); }

uint64_t StateGeneration() {
  if (g_settingsPending) {
    g_settingsPending = false;
    bool moved = false;
    for (Setting& setting : Settings()) {
      if (setting.read == setting.now) continue;
      setting.read = setting.now;
      moved = true;
    }
    if (moved) g_stateGeneration.fetch_add(1, std::memory_order_relaxed);
  }
  return g_stateGeneration.load(std::memory_order_relaxed);
}

void StateChanged() { DeviceStateChanged(true); }

void DeviceStateChanged(bool shown) {
  g_deviceStates.fetch_add(1, std::memory_order_relaxed);
  if (shown) g_stateGeneration.fetch_add(1, std::memory_order_relaxed);
}

void SettingChanged(const void* setting, uint64_t value) {
  std::vector<Setting>& settings = Settings();
  for (Setting& held : settings) {
    if (held.key != setting) continue;
    if (held.now != value) g_settingsPending = true;
    held.now = value;
    return;
  }
  // Not known before: its value at the last reading is not known either.
  settings.push_back(Setting{setting, std::nullopt, value});
  g_settingsPending = true;
}

uint64_t PassMemo::DeviceStateNumber() { return g_deviceStates.load(std::memory_order_relaxed); }

PassMemo::Entry::~Entry() {}

PassMemo* PassMemo::Current() { return g_current; }

PassMemo::Entry* PassMemo::FindEntry(const void* key, const void* tag) {
  if (m_generation != TreeGeneration()) {
    m_entries.clear();
    m_generation = TreeGeneration();
    return nullptr;
  }
  auto found = m_entries.find({key, tag});
  return found == m_entries.end() ? nullptr : found->second.get();
}

void PassMemo::StoreEntry(const void* key, const void* tag, std::unique_ptr<Entry> entry) {
  if (m_generation != TreeGeneration()) {
    m_entries.clear();
    m_generation = TreeGeneration();
  }
  entry->m_state = DeviceStateNumber();
  m_entries[{key, tag}] = std::move(entry);
}

PassMemo::Scope::Scope() {
  if (g_current == nullptr) {
    m_memo.reset(new PassMemo());
    m_memo->m_generation = TreeGeneration();
    g_current = m_memo.get();
  }
}

PassMemo::Scope::~Scope() {
  if (m_memo != nullptr) {
    g_current = nullptr;
  }
}

}  // namespace Core
