#pragma once

// Association keys: attribute maps that name another device by identifying
// attributes, stored under "ATTR_NAME_ASSOCIATION" in a diagnostic node.
// Read the tree under the caller's locks.

#include <cstdint>

#include "common/SharedPtr.h"
#include "core/AttributeValue.h"
#include "core/Device.h"

// {"ATTR_NAME_UNIQUE_ID": the device's unique id text}.
Core::AttributeMap MakeUniqueIdKey(Core::Device& device);
// {"ATTR_NAME_DEVICE_NUMBER": number (16-bit)}.
Core::AttributeMap MakeDeviceNumberKey(std::uint16_t number);
// {"ATTR_NAME_DEVICE_NUMBER": DriveIndexToDeviceNumber(index, device)}.
Core::AttributeMap MakeDriveDeviceNumberKey(std::uint16_t index, Common::shared_ptr<Core::Device> device);
// {"ATTR_NAME_DRIVE_NUMBER": number (16-bit), "ATTR_NAME_TYPE": "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}.
Core::AttributeMap MakeLogicalDriveKey(std::uint16_t number);

// The device number of a controller's physical-drive index: with the first
// array controller at or below the device's controlling device carrying
// "ATTR_NAME_DRIVES_PER_PORT" (decimal), index / 7 is a port and index % 7 a
// position on it, giving port x drives per port + position (16 bits); the
// index itself otherwise.
std::uint16_t DriveIndexToDeviceNumber(std::uint16_t index, Common::shared_ptr<Core::Device> device);
