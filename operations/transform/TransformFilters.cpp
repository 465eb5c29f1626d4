/*
 * Two yes-or-no checks: one asks the array object's own drive map, the other searches the logical
 * drives found in the tree.
 */
#include "operations/transform/TransformFilters.h"

#include "core/DeviceLookup.h"
#include "schema/Array.h"

bool HasLogicalDrives(const Common::shared_ptr<Core::Device>& array) {
  // Anything that is not an array, null included, holds none.
  Schema::Array* a = dynamic_cast<Schema::Array*>(array.Get());
  return a != nullptr && a->GetLogicalDriveMap().Count() != 0;
}

bool HasFailedLogicalDrive(const Common::shared_ptr<Core::Device>& device) {
  Core::DeviceList drives = FindLogicalDrives(device);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED")) return true;
  }
  return false;
}
