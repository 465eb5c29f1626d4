#pragma once

// Small checks the array transformations' filters share.

#include "common/SharedPtr.h"
#include "core/Device.h"

// The array's logical drive map holds at least one logical drive. One that
// holds none is pending: made in the tree, not yet saved to the controller
// ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED").
bool HasLogicalDrives(const Common::shared_ptr<Core::Device>& array);
// A logical drive below the device reports "ATTR_VALUE_STATUS_FAILED".
bool HasFailedLogicalDrive(const Common::shared_ptr<Core::Device>& device);
