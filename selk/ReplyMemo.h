#pragma once

// What a re-enumeration works out from one handle's kept replies (a drive
// list, a block's words), kept as a lasting pass memo (core/PassMemo.h) for
// the rest of the pass and served while the call cache still keeps the
// replies it came from: the handle's reply epoch (selk/CallCache.h) is the
// one the entry carries.
//
// Locking: under the engine lock, like the pass memos and the call cache.

#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/PassMemo.h"
#include "selk/CallCache.h"
#include "tables/Selk.h"

namespace SelkCache {

// The base of an entry: it carries the reply epoch it was worked out at.
class ReplyMemoEntry : public Core::PassMemo::Entry {
 private:
  friend class ReplyMemo;
  uint64_t m_epoch = 0;
};

// One handle's entries for the running pass. Made before the replies are
// read, so that what it stores was worked out from replies still kept.
class ReplyMemo {
 public:
  // Inactive without a handle, outside a re-enumeration, or when the cache
  // does not keep the handle's replies.
  explicit ReplyMemo(SELK_HANDLE handle);

  bool Active() const { return m_memo != nullptr; }
  // The replies read since this memo was made are still the ones kept; false
  // when inactive.
  bool Unchanged() const { return m_memo != nullptr && m_epoch == CacheReplyEpoch(m_handle); }

  // The entry stored under the tag, while the replies it came from are kept;
  // else null. One tag, one entry type.
  template <class T>
  T* Find(const void* tag) const {
    static_assert(std::is_base_of_v<ReplyMemoEntry, T>);
    if (m_memo == nullptr) return nullptr;
    T* found = m_memo->FindLasting<T>(m_handle, tag);
    return found != nullptr && found->ReplyMemoEntry::m_epoch == CacheReplyEpoch(m_handle) ? found : nullptr;
  }

  // Stores the entry under the tag (replacing the one there) and answers it,
  // when Unchanged; else drops it and answers null.
  template <class T>
  T* Store(const void* tag, std::unique_ptr<T> entry) {
    static_assert(std::is_base_of_v<ReplyMemoEntry, T>);
    if (!Unchanged()) return nullptr;
    entry->ReplyMemoEntry::m_epoch = m_epoch;
    return m_memo->StoreLasting(m_handle, tag, std::move(entry));
  }

 private:
  SELK_HANDLE m_handle;
  Core::PassMemo* m_memo;
  uint64_t m_epoch;
};

}  // namespace SelkCache
