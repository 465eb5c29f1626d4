#include "core/PassMemo.h"

#include <atomic>

namespace Core {

namespace {

// Relaxed: the engine lock orders every change and every reader.
std::atomic<uint64_t> g_treeGeneration{1};
std::atomic<uint64_t> g_stateGeneration{1};

// The thread that runs a re-enumeration holds the engine lock throughout.
thread_local PassMemo* g_current = nullptr;

}  // namespace

uint64_t TreeGeneration() { return g_treeGeneration.load(std::memory_order_relaxed); }

void TreeChanged() {
  g_treeGeneration.fetch_add(1, std::memory_order_relaxed);
  StateChanged();
}

uint64_t StateGeneration() { return g_stateGeneration.load(std::memory_order_relaxed); }

void StateChanged() { g_stateGeneration.fetch_add(1, std::memory_order_relaxed); }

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
  entry->m_state = StateGeneration();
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
