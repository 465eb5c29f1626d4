#include "operations/drive/DriveFilters.h"

#include "core/DeviceLookup.h"
#include "selk/CacheTransactions.h"
#include "selk/Transports.h"

Core::FilterReturn FilterIsVirtualStateCacheEmpty::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Common::shared_ptr<Core::Device> controller = FindControllingDevice(device);
  ConcreteBMICDevice* transport = dynamic_cast<ConcreteBMICDevice*>(controller.Get());
  if (transport == nullptr) return result;
  uint16_t staged = 0;
  if (HasStagedWrites(transport->GetHandle(), &staged) == 0 && staged != 0) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_VIRTUAL_STATE_HAS_UNSAVED_COMMANDS");
  }
  return result;
}

Core::FilterReturn FilterIsNotBackupLogicalDevice::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device.Get() == nullptr) return result;
  constexpr char kReason[] = "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE";
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY")) {
    if (device->HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP") ||
        device->HasAttributeValue("ATTR_NAME_ARRAY_TYPE",
                                  "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN")) {
      result.SetUnavailable(kReason);
    }
  } else if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
    if (device->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                                  "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP") ||
        device->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                                  "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN")) {
      result.SetUnavailable(kReason);
    }
  }
  return result;
}
