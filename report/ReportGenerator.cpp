#include "report/ReportGenerator.h"

#include <cstring>

#include "schema/TypeNames.h"

namespace KORVCOMMON {

namespace {

// Constant tables, so the sets need no filling and no guard.
const char* const kReportDeviceTypes[] = {
    Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM,      Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER, Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_DRIVE_CAGE,          Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
    Schema::ATTR_VALUE_TYPE_ARRAY,               Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE,      Schema::ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_TAPE_DRIVE,          Schema::ATTR_VALUE_TYPE_SEP,
    Schema::ATTR_VALUE_TYPE_EXPANDER,
};

const char* const kWearReportDeviceTypes[] = {
    Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER, Schema::ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER, Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE,
};

const char* const kWearPlaceholderDeviceTypes[] = {
    Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER,     Schema::ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER, Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE, Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
    Schema::ATTR_VALUE_TYPE_DRIVE_CAGE,
};

template <size_t N>
bool InTypeTable(const char* const (&table)[N], const Common::string& type) {
  for (const char* entry : table) {
    if (type == entry) return true;
  }
  return false;
}

}  // namespace

bool IsReportDeviceType(const Common::string& type) { return InTypeTable(kReportDeviceTypes, type); }
bool IsWearReportDeviceType(const Common::string& type) { return InTypeTable(kWearReportDeviceTypes, type); }
bool IsWearPlaceholderDeviceType(const Common::string& type) {
  return InTypeTable(kWearPlaceholderDeviceTypes, type);
}

bool IsSelectedById(const Common::shared_ptr<Core::Device>& device, const Common::string& idList) {
  if (idList.IsEmpty()) return true;
  if (device.Get() == nullptr || !device->HasAttribute(Core::Device::ATTR_NAME_UNIQUE_ID)) return false;
  const Common::string id = device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
  if (id.IsEmpty()) return false;
  const char* entry = idList.CStr();
  const char* const end = entry + idList.Length();
  while (entry <= end) {
    const char* comma = static_cast<const char*>(std::memchr(entry, ',', static_cast<size_t>(end - entry)));
    const char* entryEnd = comma != nullptr ? comma : end;
    const size_t length = static_cast<size_t>(entryEnd - entry);
    if (length == id.Length() && std::memcmp(entry, id.CStr(), length) == 0) return true;
    entry = entryEnd + 1;
  }
  return false;
}

CPellamGen::CPellamGen(const Common::string& label, const Common::string& version)
    : label(label), version(version) {}

CPellamGen::~CPellamGen() = default;

bool CPellamGen::ReportProgress() {
  if (reporter == nullptr) return true;
  return reporter->UpdateProgress(numTopLevelDevices, numControllerDevicesProcessed, numControllerDevicesTotal,
                                  currentTopLevelDevice, numDevicesProcessed, numDevicesTotal, currentDeviceName);
}

}  // namespace KORVCOMMON
