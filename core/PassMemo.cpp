/*
 * Caches results for one re-enumeration through a per-thread pointer that the outermost Scope sets
 * and clears. FindEntry and StoreEntry first compare tree generations and drop outdated entries.
 */
#include "core/PassMemo.h"

namespace Core {

namespace {

// The thread that runs a re-enumeration holds the engine lock throughout.
thread_local PassMemo* g_current = nullptr;

}  // namespace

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
  // Stamped at storing, so FindFresh rejects the entry once the device state number moves.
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
  // A nested Scope holds no memo and so leaves the outer one current.
  if (m_memo != nullptr) {
    g_current = nullptr;
  }
}

}  // namespace Core
