#include "schema/NamedFilters.h"

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"

namespace {

Core::DeviceList ControllersOf(const Common::shared_ptr<Core::Device>& device) {
  return FindDescendants(FindControllingDevice(device),
                         Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
}

constexpr char kNotYetDiscovered[] = "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED";

}  // namespace

Core::FilterReturn FilterControllerStatus::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Core::DeviceList controllers = ControllersOf(device);
  if (controllers.IsEmpty()) {
    result.SetUnavailable(kNotYetDiscovered);
    return result;
  }
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    if (!(*it)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
        !(*it)->HasAttributeValue("ATTR_NAME_CONTROLLER_STATE",
                                  "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK");
      break;
    }
  }
  return result;
}

Core::FilterReturn FilterControllerStatusHBAMode::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Core::DeviceList controllers = ControllersOf(device);
  if (controllers.IsEmpty()) {
    result.SetUnavailable(kNotYetDiscovered);
    return result;
  }
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_HBA_MODE_ENABLED", "ATTR_VALUE_HBA_MODE_ENABLED_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE");
      break;
    }
  }
  return result;
}

Core::FilterReturn FilterCacheStatus::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Core::DeviceList controllers = ControllersOf(device);
  if (controllers.IsEmpty()) {
    result.SetUnavailable(kNotYetDiscovered);
    return result;
  }
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_CONTROLLER_STATE",
                                 "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT"))
      continue;
    if (!(*it)->HasAttributeValue("ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK") &&
        !(*it)->HasAttributeValue("ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK");
      break;
    }
  }
  return result;
}

Core::FilterReturn FilterIsDataLogicalDevice::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY")) {
    const char* wanted = m_cachingArray ? "ATTR_VALUE_ARRAY_TYPE_CACHE" : "ATTR_VALUE_ARRAY_TYPE_DATA";
    if (!device->HasAttributeValue("ATTR_NAME_ARRAY_TYPE", wanted))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
  } else if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
    if (!device->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA"))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
  }
  return result;
}

Core::FilterReturn FilterConfiguredController::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED");
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  if (controlling.Get() == nullptr || !controlling->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT"))
    return result;
  int32_t count = 0;
  Common::StringToInt32(count, controlling->GetValueString("ATTR_NAME_LOGICAL_DRIVE_COUNT"));
  if (count == 0) return result;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  if (finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get() != nullptr) result.SetAvailable(true);
  return result;
}

namespace {

uint16_t DecimalAttribute(const Common::shared_ptr<Core::Device>& device, const char* name) {
  uint16_t value = 0;
  if (device->HasAttribute(name)) Common::StringToUInt16(value, device->GetValueString(name));
  return value;
}

}  // namespace

Core::FilterReturn FilterIsNotCaching::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  const Common::shared_ptr<Core::Device> controller = FindArrayController(device);
  if (controller.Get() == nullptr) return result;
  if (DecimalAttribute(controller, "ATTR_NAME_CACHE_ARRAY_COUNT") != 0 ||
      DecimalAttribute(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT") != 0)
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE");
  return result;
}

Core::FilterReturn FilterTransformationCapable::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Common::shared_ptr<Core::Device> array = device;
  while (array.Get() != nullptr && !array->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"))
    array = array->GetParent();
  if (array.Get() != nullptr &&
      array->HasAttributeValue("ATTR_NAME_IS_ARRAY_TRANSFORMING", "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING");
    return result;
  }
  if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_CONFIGURED")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED");
    return result;
  }
  Core::DeviceList controllers = ControllersOf(device);
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    if (!(*it)->HasAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE") ||
        (*it)->HasAttributeValue("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "0")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO");
      break;
    }
  }
  return result;
}
