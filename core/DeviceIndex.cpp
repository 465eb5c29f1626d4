/*
 * Holds the process-wide tables behind the device index, and the arithmetic of the per-subtree
 * counts. Texts become small numbers through Intern, and the counts and finders then work with
 * these numbers alone. Unique ids go to a second table, from text to the devices holding it. Each
 * table is reached through a function that makes it on first use, and is read and changed under
 * its own lock.
 */
#include "core/DeviceIndex.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Core {

namespace {

// Looked up by views of the texts, without making strings.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

typedef std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>> NumberMap;
typedef std::unordered_map<std::string, std::vector<Device*>, TextHash, std::equal_to<>> DeviceMap;

// The numbers of the values, one map per indexed attribute.
struct TypeTable {
  std::mutex lock;
  NumberMap numbers[IndexedValues::kSlots];
  int32_t count = 0;
};

// Never destroyed: devices may still be released at process exit.
TypeTable& Types() {
  static TypeTable* const table = new TypeTable();
  return *table;
}

struct IdTable {
  std::mutex lock;
  // Almost always one device per id; copies of the tree hold the same ids.
  DeviceMap devices;
};

IdTable& Ids() {
  static IdTable* const table = new IdTable();
  return *table;
}

// The view points into the string and must not outlive it; the maps therefore copy the text into a
// string of their own when they insert.
std::string_view View(const Common::string& text) { return std::string_view(text.CStr(), text.Length()); }

}  // namespace

namespace IndexedValues {

int Slot(const Common::string& name) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (name == kNames[slot]) return slot;
  }
  return -1;
}

int32_t Intern(int slot, const Common::string& text) {
  TypeTable& table = Types();
  NumberMap& numbers = table.numbers[slot];
  std::lock_guard<std::mutex> hold(table.lock);
  const auto found = numbers.find(View(text));
  if (found != numbers.end()) return found->second;
  // The maps are separate for each slot but share one counter, so a number stands for attribute
  // and value together. If the first type text gets 0, the first status text after it gets 1, and
  // a subtree count needs no slot beside the number.
  return numbers.emplace(std::string(View(text)), table.count++).first->second;
}

int32_t Find(int slot, const Common::string& text) {
  TypeTable& table = Types();
  const NumberMap& numbers = table.numbers[slot];
  std::lock_guard<std::mutex> hold(table.lock);
  const auto found = numbers.find(View(text));
  return found != numbers.end() ? found->second : kUnknownValue;
}

size_t Count() {
  TypeTable& table = Types();
  std::lock_guard<std::mutex> hold(table.lock);
  return static_cast<size_t>(table.count);
}

}  // namespace IndexedValues

void SubtreeValueCounts::Add(int32_t type, int32_t delta) {
  if (type < 0 || delta == 0) return;
  for (Entry& entry : m_entries) {
    if (entry.type == type) {
      // Summed as signed 64-bit numbers: 3 with a delta of -1 gives 2. An entry that falls to zero
      // stays in the list and reads the same as a missing one.
      entry.count = static_cast<uint32_t>(static_cast<int64_t>(entry.count) + delta);
      return;
    }
  }
  if (delta > 0) m_entries.push_back(Entry{type, static_cast<uint32_t>(delta)});
}

void SubtreeValueCounts::AddAll(const SubtreeValueCounts& other, int32_t sign) {
  for (const Entry& entry : other.m_entries) {
    Add(entry.type, sign * static_cast<int32_t>(entry.count));
  }
}

namespace UniqueIds {

void Change(Device& device, const Common::string* before, const Common::string* after) {
  IdTable& table = Ids();
  // One hold covers both halves, so a lookup cannot fall between them and miss a device whose id
  // is changing. The table keeps plain pointers: a device has to be taken out, with a null after,
  // before it is destroyed.
  std::lock_guard<std::mutex> hold(table.lock);
  if (before != nullptr) {
    const auto found = table.devices.find(View(*before));
    if (found != table.devices.end()) {
      std::vector<Device*>& holders = found->second;
      holders.erase(std::remove(holders.begin(), holders.end(), &device), holders.end());
      // Without this, ids that are no longer held would pile up in the map.
      if (holders.empty()) table.devices.erase(found);
    }
  }
  if (after != nullptr) {
    auto found = table.devices.find(View(*after));
    if (found == table.devices.end())
      found = table.devices.emplace(std::string(View(*after)), std::vector<Device*>()).first;
    found->second.push_back(&device);
  }
}

void Find(const Common::string& id, std::vector<Device*>& found) {
  IdTable& table = Ids();
  std::lock_guard<std::mutex> hold(table.lock);
  const auto entry = table.devices.find(View(id));
  if (entry != table.devices.end()) {
    found.insert(found.end(), entry->second.begin(), entry->second.end());
  }
}

}  // namespace UniqueIds

}  // namespace Core
