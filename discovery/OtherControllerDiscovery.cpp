/*
 * Opens the library's root object for other controllers, asks for its children by index and reads
 * one fixed-size record from each. A record marked valid goes to AddController, which drops USB
 * devices, derives an identity string and puts a new controller under the visited root. The root
 * handle lives within one visit, while each child handle passes into the controller built from it.
 * A failure at one child skips that child and the walk goes on.
 */
#include "discovery/OtherControllerDiscovery.h"

#include <cstddef>

#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "schema/DezOraz.h"
#include "schema/NonTessarDevices.h"
#include "selk/CallCache.h"
#include "selk/Library.h"

using Discovery::DecimalText;
using Discovery::PublishText;

namespace {

// The field as published: trimmed, never "<empty>".
Common::string Description(const char* field, size_t size) {
  const Common::string text = Discovery::FixedFieldText(field, size).Trim();
  return text == "<empty>" ? Common::string() : text;
}

void AddController(Core::Device& root, const _SELK_OTHER_CONTROLLER_INFO& record, SELK_HANDLE handle) {
  // The search runs over the text up to the first NUL within the record, so
  // a description that fills its field runs on into the device name.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  constexpr size_t kDescription = offsetof(_SELK_OTHER_CONTROLLER_INFO, description);
  constexpr size_t kDeviceName = offsetof(_SELK_OTHER_CONTROLLER_INFO, deviceName);
  const Common::string description =
      Discovery::ReadField(bytes, sizeof record, kDescription, sizeof record - kDescription).ToUpper();
  const Common::string deviceName =
      Discovery::ReadField(bytes, sizeof record, kDeviceName, sizeof record - kDeviceName).ToUpper();
  // Both texts were upper-cased, so "Usb" or "usb" anywhere in them matches too. The test comes
  // before the allocation, so this return has nothing to free.
  if (description.Find("USB") != Common::string::npos || deviceName.Find("USB") != Common::string::npos) {
    return;
  }
  Common::string identity;
  // Location 0:0:0 counts as no location, and the identity then comes from the handle. Bus 3,
  // device 0, function 1 gives the bytes 03 00 01.
  if (record.pciBus != 0 || record.pciDevice != 0 || record.pciFunction != 0) {
    const uint8_t location[3] = {record.pciBus, record.pciDevice, record.pciFunction};
    identity = Discovery::HexText(location, sizeof location);
  } else {
    const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(handle));
    uint8_t big[8];
    for (int i = 0; i < 8; ++i) {
      // Most significant byte first, and eight bytes whatever the pointer size: handle 0x1234
      // becomes 00 00 00 00 00 00 12 34.
      big[i] = uint8_t(value >> (56 - 8 * i));
    }
    identity = Discovery::HexText(big, sizeof big);
  }
  Schema::NonTessarController* controller = new Schema::NonTessarController(handle, identity);
  // Unlike the USB search above, the published text is limited to the field's own 80 bytes.
  PublishText(*controller, "ATTR_NAME_CONTROLLER_DESCRIPTION", Description(record.description, 80));
  PublishText(*controller, "ATTR_NAME_CONTROLLER_DEVICE_NAME", Description(record.deviceName, 80));
  PublishText(*controller, "ATTR_NAME_PCI_BUS", DecimalText(record.pciBus));
  PublishText(*controller, "ATTR_NAME_PCI_DEVICE", DecimalText(record.pciDevice));
  PublishText(*controller, "ATTR_NAME_PCI_FUNCTION", DecimalText(record.pciFunction));
  // A zero subsystem ID leaves the attribute out, whereas the three location numbers are published
  // even when zero.
  if (record.pciSubsystemId != 0) {
    PublishText(*controller, "ATTR_NAME_SUBSYSTEM_ID", DecimalText(record.pciSubsystemId));
  }
  Discovery::PublishChild(root, controller);
}

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverNonTessarController::Visit(Schema::DezOraz& root) {
  Core::OperationReturn result;
  if (Selk::TheLibrary().InitStatus() != 0) {
    return result;
  }
  SELK_HANDLE otherRoot = nullptr;
  // Only a root that opened can be walked and closed.
  if (CacheOpenObject(nullptr, SELK_ROOT_OTHER_CONTROLLERS, &otherRoot, 0, nullptr) != SELK_STATUS_SUCCESS) {
    return result;
  }
  // The bound matters because a failing index does not end the walk: without it, an enumeration
  // that kept failing would loop almost without end.
  for (uint32_t index = 0; index < Discovery::kMaxWalk; ++index) {
    SELK_HANDLE child = nullptr;
    const uint32_t status =
        CacheEnumObject(otherRoot, SELK_KIND_OTHER_CONTROLLER, index, &child, nullptr, nullptr);
    if (status == SELK_STATUS_NO_MORE_OBJECTS) {
      break;
    }
    if (status != SELK_STATUS_SUCCESS) {
      continue;
    }
    // Zeroed for each child, so a field the call leaves alone reads as zero, valid included. The
    // length is also set afresh because the call receives its address.
    _SELK_OTHER_CONTROLLER_INFO record = {};
    uint32_t length = sizeof record;
    if (CacheGetObjectInfo(child, SELK_INFO_OTHER_CONTROLLER, 0, &record, &length) == SELK_STATUS_SUCCESS &&
        record.valid != 0) {
      AddController(root, record, child);
    }
  }
  // Both ways out of the loop, the end of the list and the bound, reach this close.
  Selk::TheLibrary().CloseObject(otherRoot);
  return result;
}

}  // namespace Operations
