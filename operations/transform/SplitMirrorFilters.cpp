/*
 * Both filters answer from attributes of the array controllers found at or below the device's
 * controlling device, looked up afresh on each call. The split filter has two paths: the first
 * controller's switches when its support attribute reads true, or else a loop that asks the
 * controllers one by one. The rollback filter runs the split filter only for controllers that
 * support rollback. A reason set later replaces an earlier one, so the order of the tests decides
 * what is reported.
 */
#include "operations/transform/SplitMirrorFilters.h"

#include "core/DeviceLookup.h"
#include "schema/ArrayController.h"

namespace {

Core::DeviceList ArrayControllersOf(const Common::shared_ptr<Core::Device>& device) {
  return FindDescendants(FindControllingDevice(device),
                         Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
}

}  // namespace

Core::FilterReturn FilterSplitMirrorSupported::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  const Core::DeviceList controllers = ArrayControllersOf(device);
  // Stays null when the list is empty, which is why the test below checks the pointer before
  // reading an attribute.
  const Common::shared_ptr<Core::Device> first =
      controllers.Size() != 0 ? *controllers.Begin() : Common::shared_ptr<Core::Device>();
  if (first.Get() != nullptr && first->HasPrivateAttributeValue("ATTR_NAME_SPLIT_MIRROR_SUPPORTED",
                                                                "ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_TRUE")) {
    if (!first->HasPrivateAttributeValue("ATTR_NAME_SPLIT_MIRROR_ENABLED",
                                         "ATTR_VALUE_SPLIT_MIRROR_ENABLED_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED");
    }
    // Tested only while the result is still available, so that the reason for disabled split
    // mirrors is not replaced by the online one.
    if (result.IsAvailable() && !GetCapabilityMaskOffline() &&
        !first->HasPrivateAttributeValue("ATTR_NAME_ONLINE_SPLIT_MIRROR_ENABLED",
                                         "ATTR_VALUE_ONLINE_SPLIT_MIRROR_ENABLED_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED");
    }
    return result;
  }
  // Stands when there are no controllers at all; otherwise the next statement replaces it, and the
  // loop may replace it again.
  result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
  if (controllers.Size() != 0)
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_JOIN_SPLIT_NOT_SUPPORTED");
  for (Core::DeviceList::const_iterator it = controllers.Begin();
       it != controllers.End() && !result.IsAvailable(); ++it) {
    const Schema::ArrayController* controller = dynamic_cast<const Schema::ArrayController*>(it->Get());
    if (controller == nullptr || !controller->SupportsMirrorDrivePairInfo()) continue;
    if (GetCapabilityMaskOffline()) {
      result.SetAvailable(true);
    } else {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED");
    }
  }
  return result;
}

Core::FilterReturn FilterMirrorBackupAndRollbackSupported::pApplyImpl(
    Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
  const Core::DeviceList controllers = ArrayControllersOf(device);
  if (controllers.Size() != 0)
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_JOIN_SPLIT_NOT_SUPPORTED");
  for (Core::DeviceList::const_iterator it = controllers.Begin();
       it != controllers.End() && !result.IsAvailable(); ++it) {
    if (!(*it)->HasPrivateAttributeValue("ATTR_NAME_IS_ROLLBACK_SUPPORTED",
                                         "ATTR_VALUE_IS_ROLLBACK_SUPPORTED_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ROLLBACK_NOT_SUPPORTED");
    } else {
      // Replaces the whole result, so a refusal from the split filter sends the loop on to the
      // next controller.
      result = FilterSplitMirrorSupported().Apply(*it);
    }
  }
  return result;
}
