/*
 * Publishes a device under the root for each failed controller whose host record the library can
 * deliver. The visit opens the host root object, steps through its failed-controller children by
 * index and hands each record to AddFailedController. That function turns the record into
 * attributes, leaving out those whose field marks them as absent, such as a blade slot of 0xFF or
 * a lockup code of 0.
 */
#include "discovery/FailedControllerDiscovery.h"

#include "discovery/CodeNames.h"
#include "discovery/DiscoveryMask.h"
#include "discovery/DiscoveryText.h"
#include "schema/DezOraz.h"
#include "schema/FailedArrayController.h"
#include "selk/CallCache.h"
#include "selk/Library.h"
#include "selk/RomVariables.h"

using Discovery::DecimalText;
using Discovery::PublishText;

namespace {

// Bus type 1 takes the EISA board id; any other bus type falls back to the PCI subsystem id field.
uint32_t SubsystemIdOf(const _SELK_HOST_DEVICE_INFO& info) {
  return info.busType == 1 ? info.eisaBoardId : info.pciSubsystemId;
}

void AddFailedController(Core::Device& root, const _SELK_HOST_DEVICE_INFO& info, SELK_HANDLE handle) {
  Schema::FailedArrayController* controller =
      new Schema::FailedArrayController(Discovery::HandleText(handle));
  const uint32_t subsystemId = SubsystemIdOf(info);
  if (info.bladeSlot != 0xFF) {
    PublishText(*controller, "ATTR_NAME_BLADE_SLOT", DecimalText(info.bladeSlot));
  }
  if (info.busType == 2) Discovery::PublishPciLocation(*controller, info);
  Discovery::PublishSlotLocation(*controller, info);
  // The boot order is looked up only for location kind 1 with EVs supported; otherwise the
  // attribute is absent rather than false.
  if (info.locationKind == 1 && EVsSupported()) {
    PublishText(*controller, "ATTR_NAME_IS_BOOT_CONTROLLER",
                IsFirstInControllerBootOrder(uint8_t(info.slot), subsystemId)
                    ? "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE"
                    : "ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE");
  }
  PublishText(*controller, "ATTR_NAME_SUBSYSTEM_ID", DecimalText(subsystemId));
  Discovery::PublishSlotSuffix(*controller, subsystemId);
  const Common::string name = Discovery::ControllerNameFromSubsystemId(DecimalText(subsystemId));
  if (!name.IsEmpty() && IsControllerNameAllowed(name)) {
    PublishText(*controller, "ATTR_NAME_CONTROLLER_NAME", name);
  }
  if (info.lockupCode != 0) {
    PublishText(*controller, "ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE", DecimalText(info.lockupCode));
  }
  Discovery::PublishChild(root, controller);
}

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverFailedArrayController::Visit(Schema::DezOraz& root) {
  Core::OperationReturn result;
  if (Selk::TheLibrary().InitStatus() != 0) {
    return result;
  }
  SELK_HANDLE hostRoot = nullptr;
  uint32_t status =
      CacheOpenObject(nullptr, SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS, &hostRoot, 0, nullptr);
  // The status of the open seeds the loop, so a no-more-objects answer there skips the walk.
  // Inside, only that status ends the walk early; another failure skips its index, and kMaxWalk
  // bounds the loop if the error never clears.
  for (uint32_t index = 0; status != SELK_STATUS_NO_MORE_OBJECTS && index < Discovery::kMaxWalk; ++index) {
    SELK_HANDLE child = nullptr;
    status = CacheEnumObject(hostRoot, SELK_KIND_FAILED_CONTROLLER, index, &child, nullptr, nullptr);
    if (status != SELK_STATUS_SUCCESS) {
      continue;
    }
    _SELK_HOST_DEVICE_INFO info = {};
    uint32_t length = sizeof info;
    if (CacheGetObjectInfo(child, SELK_INFO_HOST_DEVICE, 0, &info, &length) == SELK_STATUS_SUCCESS) {
      AddFailedController(root, info, child);
    }
  }
  Selk::TheLibrary().CloseObject(hostRoot);
  return result;
}

}  // namespace Operations
