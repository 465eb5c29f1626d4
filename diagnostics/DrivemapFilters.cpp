/*
 * Answers which kind of drive map a controller handles. Both filters find the first array
 * controller at or below the given device, ask it one yes-or-no question, and set an unavailable
 * reason on a fresh result when the answer is no or no controller turned up.
 */
#include "diagnostics/DrivemapFilters.h"

#include "core/DeviceFinder.h"
#include "schema/ArrayController.h"

namespace {

// The first array controller at or below the device, viewed as one.
Schema::ArrayController* FirstArrayController(const Common::shared_ptr<Core::Device>& device,
                                              Common::shared_ptr<Core::Device>& holder) {
  if (device.Get() == nullptr) return nullptr;
  Core::DeviceFinder finder(device);
  finder.AddAttribute(
      Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY_CONTROLLER")));
  // The caller's holder keeps a reference to the device, so the raw pointer answered below stays
  // valid while the holder lives.
  holder = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  // Null when the search found nothing or the device is not a Schema::ArrayController.
  return dynamic_cast<Schema::ArrayController*>(holder.Get());
}

}  // namespace

Core::FilterReturn FilterSmallDrivemapController::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Common::shared_ptr<Core::Device> holder;
  const Schema::ArrayController* controller = FirstArrayController(device, holder);
  if (controller == nullptr || !controller->IsSmallDriveMapController()) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SMALL_DRIVEMAP_CONTROLLER");
  }
  return result;
}

Core::FilterReturn FilterExtendedDrivemapController::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Common::shared_ptr<Core::Device> holder;
  const Schema::ArrayController* controller = FirstArrayController(device, holder);
  if (controller == nullptr || !controller->SupportsExtendedDriveMap()) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_EXTENDED_DRIVEMAP_NOT_SUPPORTED");
  }
  return result;
}
