#include "schema/NamedFilters.h"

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
