#include "core/DeviceIndex.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Core {

namespace {

// Numbers of "NAME=text".
struct TypeTable {
  std::mutex lock;
  std::unordered_map<std::string, int32_t> numbers;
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
  std::unordered_map<std::string, std::vector<Device*>> devices;
};

IdTable& Ids() {
  static IdTable* const table = new IdTable();
  return *table;
}

std::string Key(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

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
  std::string key(kNames[slot]);
  key += '=';
  key.append(text.CStr(), text.Length());
  std::lock_guard<std::mutex> hold(table.lock);
  const auto [found, added] = table.numbers.emplace(std::move(key), table.count);
  if (added) ++table.count;
  return found->second;
}

}  // namespace IndexedValues

void SubtreeValueCounts::Add(int32_t type, int32_t delta) {
  if (type == IndexedValues::kNoValue || delta == 0) return;
  for (Entry& entry : m_entries) {
    if (entry.type == type) {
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
  std::lock_guard<std::mutex> hold(table.lock);
  if (before != nullptr) {
    const auto found = table.devices.find(Key(*before));
    if (found != table.devices.end()) {
      std::vector<Device*>& holders = found->second;
      holders.erase(std::remove(holders.begin(), holders.end(), &device), holders.end());
      if (holders.empty()) table.devices.erase(found);
    }
  }
  if (after != nullptr) {
    table.devices[Key(*after)].push_back(&device);
  }
}

void Find(const Common::string& id, std::vector<Device*>& found) {
  IdTable& table = Ids();
  std::lock_guard<std::mutex> hold(table.lock);
  const auto entry = table.devices.find(Key(id));
  if (entry != table.devices.end()) {
    found.insert(found.end(), entry->second.begin(), entry->second.end());
  }
}

}  // namespace UniqueIds

}  // namespace Core
