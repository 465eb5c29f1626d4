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
  if (info.busType == 2) {
    if (info.pciDomain != 0xFFFF) {
      PublishText(*controller, "ATTR_NAME_PCI_DOMAIN", DecimalText(info.pciDomain));
    }
    if (info.pciBus != 0xFF) {
      PublishText(*controller, "ATTR_NAME_PCI_BUS", DecimalText(info.pciBus));
    }
    if (info.pciDevice != 0xFF) {
      PublishText(*controller, "ATTR_NAME_PCI_DEVICE", DecimalText(info.pciDevice));
    }
    if (info.pciFunction != 0xFF) {
      PublishText(*controller, "ATTR_NAME_PCI_FUNCTION", DecimalText(info.pciFunction));
    }
  }
  if (info.locationKind == 0) {
    PublishText(*controller, "ATTR_NAME_SLOT", DecimalText(info.slot));
    PublishText(*controller, "ATTR_NAME_CABINET", DecimalText(info.cabinet));
    PublishText(*controller, "ATTR_NAME_CELL", DecimalText(info.cell));
    PublishText(*controller, "ATTR_NAME_IO_CABINET", DecimalText(info.ioCabinet));
    PublishText(*controller, "ATTR_NAME_IO_BAY", DecimalText(info.ioBay));
    PublishText(*controller, "ATTR_NAME_IO_CHASSIS", DecimalText(info.ioChassis));
  } else if (info.locationKind == 1) {
    PublishText(*controller, "ATTR_NAME_SLOT",
                info.slot == 0xFF ? Common::string(Discovery::kSlotUnknown) : DecimalText(info.slot));
    if (EVsSupported()) {
      PublishText(*controller, "ATTR_NAME_IS_BOOT_CONTROLLER",
                  IsFirstInControllerBootOrder(uint8_t(info.slot), subsystemId)
                      ? "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE"
                      : "ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE");
    }
  }
  PublishText(*controller, "ATTR_NAME_SUBSYSTEM_ID", DecimalText(subsystemId));
  if (Discovery::IsSlotSuffixSubsystemId(subsystemId) && controller->HasAttribute("ATTR_NAME_SLOT") &&
      !controller->HasAttributeValue("ATTR_NAME_SLOT", Discovery::kSlotUnknown)) {
    PublishText(*controller, "ATTR_NAME_SLOT", controller->GetValueString("ATTR_NAME_SLOT") + "b");
  }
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
