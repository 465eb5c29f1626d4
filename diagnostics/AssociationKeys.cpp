/*
 * Builds small attribute maps that identify a device by its unique id, device number or
 * logical-drive number. The drive-index variant first converts the index through the device tree,
 * then reuses the plain device-number key.
 */
#include "diagnostics/AssociationKeys.h"

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"

Core::AttributeMap MakeUniqueIdKey(Core::Device& device) {
  Core::AttributeMap key;
  key.Insert(Core::Attribute("ATTR_NAME_UNIQUE_ID",
                             Core::AttributeValue(device.GetValueString("ATTR_NAME_UNIQUE_ID"))));
  return key;
}

Core::AttributeMap MakeDeviceNumberKey(std::uint16_t number) {
  Core::AttributeMap key;
  key.Insert(Core::Attribute("ATTR_NAME_DEVICE_NUMBER", Core::AttributeValue(number)));
  return key;
}

Core::AttributeMap MakeDriveDeviceNumberKey(std::uint16_t index, Common::shared_ptr<Core::Device> device) {
  return MakeDeviceNumberKey(DriveIndexToDeviceNumber(index, device));
}

Core::AttributeMap MakeLogicalDriveKey(std::uint16_t number) {
  Core::AttributeMap key;
  // The type is part of the key because a drive number alone does not say which kind of device is
  // meant.
  key.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE")));
  key.Insert(Core::Attribute("ATTR_NAME_DRIVE_NUMBER", Core::AttributeValue(number)));
  return key;
}

std::uint16_t DriveIndexToDeviceNumber(std::uint16_t index, Common::shared_ptr<Core::Device> device) {
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  // Without a controlling device there is no port layout to apply, so the index passes through
  // unchanged.
  if (controlling.Get() == nullptr) return index;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(
      Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY_CONTROLLER")));
  const Common::shared_ptr<Core::Device> controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (controller.Get() == nullptr || !controller->HasAttribute("ATTR_NAME_DRIVES_PER_PORT")) return index;
  const std::uint16_t perPort = Common::ParseUInt16(controller->GetValueString("ATTR_NAME_DRIVES_PER_PORT"));
  // With 14 drives per port, index 16 is port 2, position 2, and gives 2 * 14 + 2 = 30. With 7
  // drives per port the result equals the index.
  return std::uint16_t((index / 7) * perPort + index % 7);
}
