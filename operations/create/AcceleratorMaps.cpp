/*
 * Collects the numbers of the logical drives whose accelerator is enabled into a map that the
 * caller owns.
 */
#include "operations/create/AcceleratorMaps.h"

#include "common/Convert.h"
#include "core/DeviceLookup.h"

void MarkAcceleratorEnabledLogicalDrives(const Common::shared_ptr<Core::Device>& device, DriveMap& map) {
  Core::DeviceList drives = FindLogicalDrives(device);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    // Bits are only added, so a caller wanting just these drives must pass an empty map.
    if (!(*it)->HasAttribute("ATTR_NAME_DRIVE_NUMBER") ||
        !(*it)->HasAttributeValue("ATTR_NAME_ARRAY_ACCELERATOR", "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED")) {
      continue;
    }
    uint16_t number = 0;
    Common::StringToUInt16(number, (*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
    map.Set(number, true);
  }
}
