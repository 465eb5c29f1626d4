/*
 * Judges a device by the array controller behind it, and packs four numbers into one version word.
 * Each filter walks the device tree to a controller, then decides from its feature flag or
 * published attributes; a missing device ends in an unavailable reason. The SAS filter searches
 * from the device itself, while the other two first climb to the controlling device and search
 * down from there, so they can also answer for a drive.
 */
#include "schema/ControllerFeatureFilters.h"

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "schema/ArrayController.h"
#include "schema/TypeNames.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

// The downward walk only: a drive finds nothing, a storage system its first
// controller in child order.
DevicePtr FirstArrayControllerAtOrBelow(const DevicePtr& device) {
  // Lets the filters pass on the result of a failed lookup unchecked; null in gives null out.
  if (device.Get() == nullptr) {
    return DevicePtr();
  }
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

const char* const kSsp2ControllerNames[] = {
    "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_CL",
    "ATTR_VALUE_CONTROLLER_NAME_KESTREL",
    "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL",
    "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS",
};

constexpr float kHostModeFirmware = 2.15f;

}  // namespace

Core::FilterReturn FilterSASControllerFeatures::pApplyImpl(DevicePtr device) {
  Core::FilterReturn result;
  const Schema::ArrayController* controller =
      dynamic_cast<const Schema::ArrayController*>(FirstArrayControllerAtOrBelow(device).Get());
  // The cast of a null pointer is null too, so a device with no controller below it gets the same
  // reason as a controller without the feature.
  if (controller == nullptr || !controller->SupportsSasFeatures()) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED");
  }
  return result;
}

Core::FilterReturn FilterIsSSP2Controller::pApplyImpl(DevicePtr device) {
  Core::FilterReturn result;
  const DevicePtr controller = FirstArrayControllerAtOrBelow(FindControllingDevice(device));
  if (controller.Get() == nullptr) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
    return result;
  }
  // Leaves before any reason is set, so a controller that publishes no name passes.
  if (!controller->HasAttribute("ATTR_NAME_CONTROLLER_NAME")) {
    return result;
  }
  // Unavailable is set first and withdrawn on a match, so a name outside the table keeps this
  // reason.
  result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SSP_NOT_SUPPORTED");
  const Common::string name = controller->GetValueString("ATTR_NAME_CONTROLLER_NAME");
  for (const char* ssp2 : kSsp2ControllerNames) {
    if (name == ssp2) {
      result.SetAvailable(true);
      break;
    }
  }
  return result;
}

Core::FilterReturn FilterIsHostModeController::pApplyImpl(DevicePtr device) {
  // Starts out unavailable, so the early return below needs no reason of its own.
  Core::FilterReturn result("ATTR_VALUE_UNAVAILABLE_REASON_HOST_MODES_NOT_SUPPORTED");
  const DevicePtr system = FindControllingDevice(device);
  const DevicePtr controller = FirstArrayControllerAtOrBelow(system);
  if (system.Get() == nullptr || !system->HasAttribute("ATTR_NAME_STORAGE_SYSTEM_NAME") ||
      controller.Get() == nullptr || !controller->HasAttribute("ATTR_NAME_FIRMWARE_VERSION") ||
      !controller->HasAttribute("ATTR_NAME_CONTROLLER_NAME")) {
    return result;
  }
  float version = 0;
  Common::StringToFloat(version, controller->GetValueString("ATTR_NAME_FIRMWARE_VERSION"));
  const Common::string name = controller->GetValueString("ATTR_NAME_CONTROLLER_NAME");
  // Firmware counts for the last case only: that controller fails at 2.10 and passes at 2.20,
  // while the other two pass at whatever version they report.
  if (name == "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS" ||
      system->GetValueString("ATTR_NAME_STORAGE_SYSTEM_NAME") == "ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL" ||
      (name == "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL" && version >= kHostModeFirmware)) {
    result.SetAvailable(true);
  }
  return result;
}

uint32_t MakeVersionNumber(uint32_t first, uint32_t second, uint32_t third, uint32_t fourth) {
  // The masks keep an oversized part out of its neighbours: 1, 2, 3, 4 gives 0x01020304, and a
  // second part of 0x102 still gives 02.
  return (first & 0xFFu) << 24 | (second & 0xFFu) << 16 | (third & 0xFFu) << 8 | (fourth & 0xFFu);
}
