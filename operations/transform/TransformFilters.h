#pragma once

// Small checks the array transformations' filters share.

#include "common/SharedPtr.h"
#include "core/Device.h"

// The array's logical drive map holds at least one logical drive.
bool HasLogicalDrives(const Common::shared_ptr<Core::Device>& array);
// A logical drive below the device reports "ATTR_VALUE_STATUS_FAILED".
bool HasFailedLogicalDrive(const Common::shared_ptr<Core::Device>& device);
