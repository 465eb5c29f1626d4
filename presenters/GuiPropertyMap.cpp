/*
 * Keeps the entries in the order added, with a second array of their positions sorted by key.
 * Lookups scan the entries, while walks and comparison follow the sorted positions. Add grows both
 * arrays together and does not look for duplicates, so its callers try IndexOf first.
 */
#include "presenters/GuiPropertyMap.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace ZAVOWEBCORE {

GuiPropertyMap::GuiPropertyMap(std::initializer_list<value_type> entries) {
  reserve(entries.size());
  for (const value_type& entry : entries) {
    if (IndexOf(View(entry.first)) < 0) Add(View(entry.first)) = entry.second;
  }
}

int32_t GuiPropertyMap::IndexOf(std::string_view key) const {
  // Most keys differ in length from the one asked for.
  const size_t count = m_entries.size();
  for (size_t i = 0; i < count; ++i) {
    const Common::string& candidate = m_entries[i].first;
    if (candidate.Length() == key.size() && std::memcmp(candidate.CStr(), key.data(), key.size()) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// The pointer leads into the entry array, so a later insertion that moves the entries invalidates
// it.
const Common::string* GuiPropertyMap::Find(std::string_view key) const {
  const int32_t index = IndexOf(key);
  return index >= 0 ? &m_entries[static_cast<size_t>(index)].second : nullptr;
}

Common::string& GuiPropertyMap::operator[](std::string_view key) {
  const int32_t index = IndexOf(key);
  return index >= 0 ? m_entries[static_cast<size_t>(index)].second : Add(key);
}

Common::string& GuiPropertyMap::Add(std::string_view key) {
  // Taken before the append, the size is the new entry's position.
  const uint16_t index = static_cast<uint16_t>(m_entries.size());
  m_entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                         std::forward_as_tuple());
  const char* text = m_entries.back().first.CStr();
  // With keys a and c at positions 0 and 1, adding b at 2 makes the order 0, 2, 1.
  const auto at = std::upper_bound(m_order.begin(), m_order.end(), text, [this](const char* a, uint16_t b) {
    return std::strcmp(a, m_entries[b].first.CStr()) < 0;
  });
  m_order.insert(at, index);
  return m_entries.back().second;
}

bool GuiPropertyMap::operator==(const GuiPropertyMap& other) const {
  if (size() != other.size()) return false;
  for (const_iterator a = begin(), b = other.begin(); a != end(); ++a, ++b) {
    if (!(a->first == b->first) || !(a->second == b->second)) return false;
  }
  return true;
}

}  // namespace ZAVOWEBCORE
