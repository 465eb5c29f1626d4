#pragma once

// Availability filters that several drive, array and controller operations
// apply as steps of their own filters.

#include "core/Filter.h"

// Unavailable ("ATTR_VALUE_UNAVAILABLE_REASON_VIRTUAL_STATE_HAS_UNSAVED_COMMANDS")
// while the controlling device's virtual state holds writes that were never
// committed. Any error of the query counts as nothing staged.
class FilterIsVirtualStateCacheEmpty : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// Unavailable ("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE")
// for an array or logical drive of a split-mirror backup; any other device
// passes.
class FilterIsNotBackupLogicalDevice : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// Whether a logical drive can be deleted now. The last deletable logical drive
// of its array passes unless it is not configured (or a caching partner
// forbids it); any other one also needs a healthy controller, cache and array,
// a controller that can move logical drives, and no other failed logical
// drive in the array. Without a drive number or an array that names its last
// deletable drive: "ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN".
class FilterDeleteableLogicalDrive : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// The steps that open every filter of a write that reshapes a data logical
// drive (extend, migrate, move): a data logical drive, not a caching one,
// on a healthy controller that can transform, with a healthy cache. The
// first failing step's reason.
Core::FilterReturn ApplyLogicalDriveReshapeSteps(Common::shared_ptr<Core::Device> device);

// The reshape steps, then those of the logical drive's array that extend and
// migrate take: there is an array above `drive` (set into `array`), aligned
// where the controller checks alignment, erasing and initialising nothing,
// OK, and holding no failed logical drive. The first failing step's reason.
Core::FilterReturn ApplyArrayReshapeSteps(const Common::shared_ptr<Core::Device>& drive,
                                          Common::shared_ptr<Core::Device>& array);
