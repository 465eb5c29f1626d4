#pragma once

#include <cstddef>

#include "common/Convertible.h"
#include "common/List.h"
#include "common/Pair.h"
#include "common/String.h"

namespace Common {

// Associative container: a Common::list of (key, value) pairs in ascending key
// order (K's operator<), looked up by a linear walk with K's operator==. The
// position of the last key found is memoised, so looking up the same key
// again (reading right after setting or testing) is constant-time and copies
// no key.
//
// K and V must be default-constructible and copyable. Positions stay valid
// until their entry is erased (Erase, Clear, assignment). Not locked: one
// thread at a time, also for reads (lookups update the memo).
template <class K, class V, class Allocator = DefaultAllocator>
class map : public Convertible {
 public:
  typedef pair<K, V> value_type;
  typedef list<value_type, Allocator> entry_list;
  typedef typename entry_list::iterator iterator;
  typedef typename entry_list::const_iterator const_iterator;

  map() : m_memoPosition() {}

  map(const map& other) : map() { *this = other; }

  map& operator=(const map& other) {
    if (this != &other) {
      Forget();
      m_entries = other.m_entries;
    }
    return *this;
  }

  // Position of the entry with that key, or End().
  iterator Find(const K& key) {
    if (m_memoPosition != iterator() && m_memoPosition->first == key) {
      return m_memoPosition;
    }
    iterator it = m_entries.Begin();
    const iterator end = m_entries.End();
    while (it != end && !(it->first == key)) {
      ++it;
    }
    if (it != end) Remember(it);
    return it;
  }

  // Read-only lookup: uses the memo but does not update it.
  const_iterator Find(const K& key) const {
    if (m_memoPosition != iterator() && m_memoPosition->first == key) {
      return m_memoPosition;
    }
    const_iterator it = m_entries.Begin();
    const const_iterator end = m_entries.End();
    while (it != end && !(it->first == key)) {
      ++it;
    }
    return it;
  }

  // Adds (key, value) in key order and answers (its position, true); for a
  // key already present, replaces that entry's value and answers (its
  // position, false).
  pair<iterator, bool> Insert(const value_type& entry) {
    iterator found = Find(entry.first);
    if (found != m_entries.End()) {
      found->second = entry.second;
      return pair<iterator, bool>(found, false);
    }
    return pair<iterator, bool>(InsertNew(entry), true);
  }

  // Adds (key, value) in key order and answers its position. The key must not
  // be present (the caller has looked).
  iterator InsertNew(const value_type& entry) {
    iterator it = m_entries.Begin();
    const iterator end = m_entries.End();
    while (it != end && it->first < entry.first) {
      ++it;
    }
    iterator added = m_entries.Insert(it, entry);
    Remember(added);
    return added;
  }

  // Adds (key, value) in key order when its key sorts after every present
  // key (answers true, without a walk); otherwise changes nothing (false).
  bool Append(const value_type& entry) { return Append(entry.first, entry.second); }
  // The same for the entry (key, value), made in its node.
  bool Append(const K& key, const V& value) {
    if (!m_entries.IsEmpty()) {
      iterator last = m_entries.End();
      --last;
      if (!(last->first < key)) return false;
    }
    Remember(m_entries.Emplace(m_entries.End(), key, value));
    return true;
  }

  // Adds (key, value), made in its node from what converts to them, as the
  // last entry without comparing keys: the caller knows that the key sorts
  // after every present key.
  template <class Key, class Value>
  void AppendLast(const Key& key, const Value& value) {
    Remember(m_entries.Emplace(m_entries.End(), key, value));
  }

  // Gives the entry at position the key, which must not be present, and
  // moves it to its place in key order; its value stays as it is.
  void Rekey(iterator position, const K& key) {
    position->first = key;
    iterator it = m_entries.Begin();
    const iterator end = m_entries.End();
    while (it != end && (it == position || it->first < key)) {
      ++it;
    }
    m_entries.MoveBefore(position, it);
    Remember(position);
  }

  // The value under key; an absent key is first inserted with V's default.
  V& operator[](const K& key) {
    iterator found = Find(key);
    if (found == m_entries.End()) {
      found = Insert(value_type(key, V())).first;
    }
    return found->second;
  }

  // Removes the entry with key; answers 1 when one was removed, else 0.
  size_t Erase(const K& key) {
    iterator found = Find(key);
    if (found == m_entries.End()) {
      return 0;
    }
    Forget();
    m_entries.Erase(found);
    return 1;
  }

  // Removes every entry and forgets the memo.
  void Clear() {
    Forget();
    m_entries.Clear();
  }

  iterator Begin() { return m_entries.Begin(); }
  iterator End() { return m_entries.End(); }
  const_iterator Begin() const { return m_entries.Begin(); }
  const_iterator End() const { return m_entries.End(); }

  bool IsEmpty() const { return m_entries.IsEmpty(); }
  size_t Size() const { return m_entries.Size(); }

  // A map has no text of its own: always the empty text.

 private:
  // The position of an entry (never the end).
  void Remember(iterator position) { m_memoPosition = position; }
  void Forget() { m_memoPosition = iterator(); }

  entry_list m_entries;
  // The last key found, or the null position: no flag beside it, as every
  // device and capability holds a map.
  iterator m_memoPosition;
};

}  // namespace Common
