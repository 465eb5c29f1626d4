/*
 * Keeps the operation catalogue in three fixed arrays, each searched from the front up to its
 * count, and builds operation instances from it. RegisterOperationCreator enters a pair and
 * perhaps a creator, RegisterDeviceClass enters a class list, and EnableOperation joins the three
 * by name to append a new instance to that list. Both registrations must precede the enabling of a
 * pair, which otherwise does nothing. A new entry becomes visible only when its table's count is
 * raised, after its fields are filled.
 */
#include "core/OperationTables.h"

#include <cstring>

#include "common/TraceLog.h"

namespace {

// Static storage: zeroed at load, so every count starts at 0. Never
// destroyed; the kept creators live as long as the process.
OperationPairTable g_pairs;
DeviceClassTable g_classes;
OperationCreatorTable g_creators;

// Comparing lengths first keeps memcmp inside the stored name: a stored "ab" against "abc" stops
// at 2 != 3.
bool Same(const char* stored, const Common::string& name) {
  return std::strlen(stored) == name.Length() && std::memcmp(stored, name.CStr(), name.Length()) == 0;
}

// Copies the name with its terminator; false when it does not fit.
bool CopyName(char* field, std::size_t size, const Common::string& name) {
  // One byte is left for the terminator, so a 100-byte field takes at most 99 characters. A name
  // with an embedded NUL is refused too, since Same measures the stored copy with strlen and would
  // find it shorter.
  if (name.Length() >= size || std::memchr(name.CStr(), '\0', name.Length()) != nullptr) return false;
  std::memcpy(field, name.CStr(), name.Length());
  field[name.Length()] = '\0';
  return true;
}

int FindPair(const Common::string& deviceType, const Common::string& operationName) {
  for (uint32_t i = 0; i < g_pairs.count; ++i) {
    const OperationPairTable::Entry& entry = g_pairs.entries[i];
    if (Same(entry.operationName, operationName) && Same(entry.deviceTypeName, deviceType)) return int(i);
  }
  return -1;
}

int FindCreator(const Common::string& operationName) {
  for (uint32_t i = 0; i < g_creators.count; ++i) {
    if (Same(g_creators.entries[i].operationName, operationName)) return int(i);
  }
  return -1;
}

}  // namespace

const OperationPairTable& GetOperationPairTable() { return g_pairs; }
const DeviceClassTable& GetDeviceClassTable() { return g_classes; }
const OperationCreatorTable& GetOperationCreatorTable() { return g_creators; }

bool RegisterOperationPair(const Common::string& deviceType, const Common::string& operationName) {
  if (FindPair(deviceType, operationName) >= 0) return false;
  if (g_pairs.count >= OperationPairTable::CAPACITY) {
    Common::Trace("ZAVO: operation pair table full; %s not catalogued", operationName.CStr());
    return false;
  }
  OperationPairTable::Entry& entry = g_pairs.entries[g_pairs.count];
  // The slot lies beyond the count, so if the second name does not fit, the half-written entry
  // stays unseen and the next pair overwrites it.
  if (!CopyName(entry.deviceTypeName, sizeof entry.deviceTypeName, deviceType) ||
      !CopyName(entry.operationName, sizeof entry.operationName, operationName)) {
    Common::Trace("ZAVO: name too long; %s not catalogued", operationName.CStr());
    return false;
  }
  ++g_pairs.count;
  return true;
}

void RegisterDeviceClass(const Common::string& deviceType, Core::OperationList* operations) {
  if (operations == nullptr) return;
  for (uint32_t i = 0; i < g_classes.count; ++i) {
    if (Same(g_classes.entries[i].deviceTypeName, deviceType)) return;
  }
  if (g_classes.count >= DeviceClassTable::CAPACITY) {
    Common::Trace("ZAVO: device class table full; %s not entered", deviceType.CStr());
    return;
  }
  DeviceClassTable::Entry& entry = g_classes.entries[g_classes.count];
  if (!CopyName(entry.deviceTypeName, sizeof entry.deviceTypeName, deviceType)) {
    Common::Trace("ZAVO: name too long; %s not entered", deviceType.CStr());
    return;
  }
  entry.operationList = operations;
  ++g_classes.count;
}

void RegisterOperationCreator(const Common::string& deviceType, DeviceOperationCreatorBase* creator) {
  if (creator == nullptr) return;
  // The sample is made and released before anything is decided: some
  // operations do one-time work in their first construction.
  Common::string name;
  {
    Common::shared_ptr<Core::DeviceOperation> sample = creator->Create();
    if (sample.Get() != nullptr) name = sample->Name();
  }
  // The order matters: the pair is entered before the creator is looked up. For an operation
  // shared by two device types, the second call adds its own pair, then finds the first creator
  // and deletes the new one. Testing FindCreator first would lose that second pair. An empty name,
  // also the result of a null sample, enters nothing.
  const bool keep = !name.IsEmpty() && RegisterOperationPair(deviceType, name) && FindCreator(name) < 0 &&
                    g_creators.count < OperationCreatorTable::CAPACITY;
  if (!keep) {
    delete creator;
    return;
  }
  OperationCreatorTable::Entry& entry = g_creators.entries[g_creators.count];
  // The pair was entered, so the name fits.
  CopyName(entry.operationName, sizeof entry.operationName, name);
  entry.creator = creator;
  ++g_creators.count;
}

void EnableOperation(const Common::string& deviceType, const Common::string& operationName) {
  // Needed although a creator may exist: creators are found by operation name alone, so only the
  // pair ties one to this device type.
  if (FindPair(deviceType, operationName) < 0) return;
  Core::OperationList* operations = FindDeviceClassOperations(deviceType);
  const DeviceOperationCreatorBase* creator = FindOperationCreator(operationName);
  if (operations == nullptr || creator == nullptr) return;
  Common::shared_ptr<Core::DeviceOperation> operation = creator->Create();
  if (operation.Get() != nullptr) operations->PushBack(operation);
}

bool IsOperationCatalogued(const Common::string& deviceType, const Common::string& operationName) {
  return FindPair(deviceType, operationName) >= 0;
}

Core::OperationList* FindDeviceClassOperations(const Common::string& deviceType) {
  for (uint32_t i = 0; i < g_classes.count; ++i) {
    if (Same(g_classes.entries[i].deviceTypeName, deviceType)) return g_classes.entries[i].operationList;
  }
  return nullptr;
}

const DeviceOperationCreatorBase* FindOperationCreator(const Common::string& operationName) {
  const int found = FindCreator(operationName);
  return found < 0 ? nullptr : g_creators.entries[found].creator;
}
