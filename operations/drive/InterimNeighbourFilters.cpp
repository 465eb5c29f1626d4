/*
 * Decides whether an operation is available by reading attributes of the device, its array and its
 * array controllers. The filters share one pattern: begin with an available result, and set a
 * reason when a check fails. None of them sends a command or keeps state between calls, so the
 * answer is as fresh as the attributes. ControllersOf supplies the controller list to the filters
 * that must look at more than one controller.
 */
#include "operations/drive/InterimNeighbourFilters.h"

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"

namespace InterimFilters {

namespace {

Core::DeviceList ControllersOf(const Common::shared_ptr<Core::Device>& device) {
  return FindDescendants(FindControllingDevice(device),
                         Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
}

// Compares text, not a number: an empty value counts as zero, as does the single digit 0.
bool NonZero(const Core::Device& device, const char* name) {
  const Common::string text = device.GetValueString(name);
  return !text.IsEmpty() && text != "0";
}

}  // namespace

Core::FilterReturn FilterCacheStatus::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Core::DeviceList controllers = ControllersOf(device);
  // Needs its own test, because the loop below would run zero times and let the device pass.
  if (controllers.IsEmpty()) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
    return result;
  }
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    // An absent controller's cache status is not judged. If all the controllers found are absent,
    // the device passes.
    if ((*it)->HasAttributeValue("ATTR_NAME_CONTROLLER_STATE",
                                 "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT"))
      continue;
    // A controller without a cache status matches neither value and is refused. One such
    // controller settles the answer, hence the break.
    if (!(*it)->HasAttributeValue("ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK") &&
        !(*it)->HasAttributeValue("ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK");
      break;
    }
  }
  return result;
}

Core::FilterReturn FilterIsNotCaching::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  const Common::shared_ptr<Core::Device> controller = FindArrayController(device);
  // A device with no array controller passes; otherwise either count being nonzero is enough to
  // refuse.
  if (controller.Get() != nullptr && (NonZero(*controller, "ATTR_NAME_CACHE_ARRAY_COUNT") ||
                                      NonZero(*controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"))) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE");
  }
  return result;
}

Core::FilterReturn FilterTransformationCapable::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device.Get() == nullptr) return result;
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"));
  const Common::shared_ptr<Core::Device> array = finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
  // A device without an array above it cannot be transforming, so it goes on to the next checks.
  // The first check that fails gives the reason.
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
  // An empty controller list passes here, unlike in FilterCacheStatus.
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    if (!NonZero(**it, "ATTR_NAME_TRANSFORMATION_CACHE_SIZE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO");
      break;
    }
  }
  return result;
}

// The cache flag changes what is asked of an array alone: a logical drive must be a data drive
// whichever way the flag is set.
Core::FilterReturn FilterIsDataLogicalDevice::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device.Get() == nullptr) return result;
  bool wrongType = false;
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY")) {
    wrongType = !device->HasAttributeValue(
        "ATTR_NAME_ARRAY_TYPE", m_cache ? "ATTR_VALUE_ARRAY_TYPE_CACHE" : "ATTR_VALUE_ARRAY_TYPE_DATA");
  } else if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
    wrongType =
        !device->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA");
  }
  if (wrongType) result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
  return result;
}

}  // namespace InterimFilters
