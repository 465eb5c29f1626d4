/*
 * Decides what a report's re-enumeration reads and tells the generator how far it has got.
 * ShouldDiscover answers for one discover operation on a device, ShouldDescend for going below a
 * device; both may call back first, and a null callback is skipped. The answers depend neither on
 * the callbacks nor on the id list, which filters the discover callback here and is otherwise
 * passed through.
 */
#include "report/ReportPredicate.h"

#include <cstring>

#include "schema/TypeNames.h"

namespace KORVCOMMON {

namespace {

// A null device has no type, so callers may test first with this and then use the device.
bool HasType(const Common::shared_ptr<Core::Device>& device, const char* type) {
  return device.Get() != nullptr && device->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, type);
}

}  // namespace

// The device itself must not be null; the callers here test it with HasType first. A device
// without a parent gives false.
bool ParentHasType(const Common::shared_ptr<Core::Device>& device, const char* type) {
  const Common::shared_ptr<Core::Device> parent = device->GetParent();
  return parent.Get() != nullptr && parent->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, type);
}

bool IsSelectedById(const Common::shared_ptr<Core::Device>& device, const Common::string& idList) {
  if (idList.IsEmpty()) return true;
  if (device.Get() == nullptr || !device->HasAttribute(Core::Device::ATTR_NAME_UNIQUE_ID)) return false;
  const Common::string id = device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
  // An empty id would otherwise match an empty entry, as in "A,,B".
  if (id.IsEmpty()) return false;
  const char* entry = idList.CStr();
  const char* const end = entry + idList.Length();
  // With "A1,B2" the entries tried are "A1" and "B2". Blanks around a comma are not trimmed, so
  // "A1, B2" does not select B2.
  while (entry <= end) {
    const char* comma = static_cast<const char*>(std::memchr(entry, ',', static_cast<size_t>(end - entry)));
    const char* entryEnd = comma != nullptr ? comma : end;
    const size_t length = static_cast<size_t>(entryEnd - entry);
    if (length == id.Length() && std::memcmp(entry, id.CStr(), length) == 0) return true;
    entry = entryEnd + 1;
  }
  return false;
}

ReportTopLevelControllerPredicate::ReportTopLevelControllerPredicate(Callback discoverCallback,
                                                                     Callback topLevelCallback,
                                                                     Callback descendCallback, void* userData,
                                                                     const Common::string& idList)
    : m_discoverCallback(discoverCallback),
      m_topLevelCallback(topLevelCallback),
      m_descendCallback(descendCallback),
      m_userData(userData),
      m_idList(idList) {}

ReportTopLevelControllerPredicate::~ReportTopLevelControllerPredicate() = default;

bool ReportTopLevelControllerPredicate::ShouldDiscover(const DevicePtr& device,
                                                       const Common::string& operation) {
  bool hook = false;
  if (HasType(device, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
      operation == "OPERATION_DISCOVER_STORAGE_ENCLOSURES") {
    // A controller inside a storage system gets no callback of its own here; the storage system's
    // discover of array controllers makes it.
    hook = !ParentHasType(device, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  } else if (HasType(device, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM) &&
             operation == "OPERATION_DISCOVER_ARRAY_CONTROLLERS") {
    hook = true;
  } else if (HasType(device, Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER)) {
    hook = true;
  }
  if (hook && m_discoverCallback != nullptr && IsSelectedById(device, m_idList)) {
    m_discoverCallback(device, m_userData, m_idList);
  }
  return operation != "OPERATION_DISCOVER_DISK_EXTENTS" && operation != "OPERATION_DISCOVER_MIRROR_GROUPS" &&
         operation != "OPERATION_DISCOVER_PARITY_GROUPS" && operation != "OPERATION_DISCOVER_PHYS";
}

bool ReportTopLevelControllerPredicate::ShouldDescend(const DevicePtr& device) {
  // Runs for unselected devices too: unlike ShouldDiscover, this method leaves the id list to the
  // callbacks.
  if (m_descendCallback != nullptr) m_descendCallback(device, m_userData, m_idList);
  if (m_topLevelCallback != nullptr && (HasType(device, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM) ||
                                        (HasType(device, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
                                         ParentHasType(device, Schema::ATTR_VALUE_TYPE_MOD_ROOT)))) {
    m_topLevelCallback(device, m_userData, m_idList);
  }
  return true;
}

bool ReportTopLevelControllerPredicate::ShouldSkipWriteOperations() { return true; }

}  // namespace KORVCOMMON
