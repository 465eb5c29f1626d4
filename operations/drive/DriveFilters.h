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
