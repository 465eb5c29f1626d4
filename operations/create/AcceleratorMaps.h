#pragma once

// The logical drives whose array accelerator (controller cache) is on, as
// the device tree last read them, for the writes that edit the cache's
// disabled map: the array accelerator and the logical-drive acceleration.

#include "commands/DriveMap.h"
#include "core/Device.h"

// Sets the bit of every logical drive at or below the device, in walk order,
// that has "ATTR_NAME_DRIVE_NUMBER" and whose "ATTR_NAME_ARRAY_ACCELERATOR" is
// "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED". Numbers outside the map are
// ignored; no bit is cleared.
void MarkAcceleratorEnabledLogicalDrives(const Common::shared_ptr<Core::Device>& device, DriveMap& map);
