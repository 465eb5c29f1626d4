#pragma once

// The interface property map of one device: key -> value, read in the byte
// order of the keys (strcmp, as Common::string orders them). A presenter
// holds a few dozen entries at most and makes one per device of every reply,
// so the entries live in one array in the order they were added, beside a
// small table of their positions in key order: copying the defaults is one
// array copy, and a key is found by its length before its bytes.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "common/String.h"

namespace ZAVOWEBCORE {

class GuiPropertyMap {
 public:
  typedef std::pair<Common::string, Common::string> value_type;

  // Walks the entries in key order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = GuiPropertyMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return m_map->m_entries[m_map->m_order[m_at]]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++m_at;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++m_at;
      return was;
    }
    bool operator==(const const_iterator& other) const { return m_at == other.m_at; }
    bool operator!=(const const_iterator& other) const { return m_at != other.m_at; }

   private:
    friend class GuiPropertyMap;
    const_iterator(const GuiPropertyMap* map, size_t at) : m_map(map), m_at(at) {}
    const GuiPropertyMap* m_map = nullptr;
    size_t m_at = 0;
  };
  typedef const_iterator iterator;

  GuiPropertyMap() = default;
  // A key given twice keeps its first value.
  GuiPropertyMap(std::initializer_list<value_type> entries);

  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  // Room for n entries without moving the ones there.
  void reserve(size_t n) {
    m_entries.reserve(n);
    m_order.reserve(n);
  }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, m_entries.size()); }

  size_t count(std::string_view key) const { return Find(key) != nullptr ? 1 : 0; }
  size_t count(const Common::string& key) const { return count(View(key)); }
  size_t count(const char* key) const { return count(std::string_view(key)); }
  // The value under the key, or null.
  const Common::string* Find(std::string_view key) const;
  // The value under the key; an absent key is added with the empty value.
  Common::string& operator[](std::string_view key);
  Common::string& operator[](const Common::string& key) { return (*this)[View(key)]; }
  Common::string& operator[](const char* key) { return (*this)[std::string_view(key)]; }

  // The same keys with the same values.
  bool operator==(const GuiPropertyMap& other) const;
  bool operator!=(const GuiPropertyMap& other) const { return !(*this == other); }

 private:
  static std::string_view View(const Common::string& text) {
    return std::string_view(text.CStr(), text.Length());
  }
  int32_t IndexOf(std::string_view key) const;
  Common::string& Add(std::string_view key);

  std::vector<value_type> m_entries;  // in the order added
  std::vector<uint16_t> m_order;      // indexes into m_entries, in key order
};

}  // namespace ZAVOWEBCORE
