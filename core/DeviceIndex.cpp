#include "core/DeviceIndex.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Core {

namespace {

struct TypeTable {
  std::mutex lock;
  std::unordered_map<std::string, int32_t> numbers;
  std::vector<std::string> texts;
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

namespace DeviceTypes {

int32_t Intern(const Common::string& text) {
  TypeTable& table = Types();
  std::lock_guard<std::mutex> hold(table.lock);
  const auto [found, added] = table.numbers.emplace(Key(text), static_cast<int32_t>(table.texts.size()));
  if (added) table.texts.push_back(found->first);
  return found->second;
}

Common::string Text(int32_t type) {
  TypeTable& table = Types();
  std::lock_guard<std::mutex> hold(table.lock);
  if (type < 0 || static_cast<size_t>(type) >= table.texts.size()) return Common::string();
  const std::string& text = table.texts[static_cast<size_t>(type)];
  return Common::string(text.data(), text.size());
}

}  // namespace DeviceTypes

void SubtreeTypeCounts::Add(int32_t type, int32_t delta) {
  if (type == DeviceTypes::kNoType || delta == 0) return;
  for (Entry& entry : m_entries) {
    if (entry.type == type) {
      entry.count = static_cast<uint32_t>(static_cast<int64_t>(entry.count) + delta);
      return;
    }
  }
  if (delta > 0) m_entries.push_back(Entry{type, static_cast<uint32_t>(delta)});
}

void SubtreeTypeCounts::AddAll(const SubtreeTypeCounts& other, int32_t sign) {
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
