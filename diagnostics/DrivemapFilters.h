#pragma once

// The filters with which the diagnostics ask what kind of drive map a
// controller uses.

#include "core/Filter.h"

// Pass when the first array controller at or below the device (the device
// itself first, then its descendants depth first) uses the small drive map,
// or handles the extended one; otherwise, and when there is no array
// controller there, unavailable with
// "ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SMALL_DRIVEMAP_CONTROLLER" or
// "ATTR_VALUE_UNAVAILABLE_REASON_EXTENDED_DRIVEMAP_NOT_SUPPORTED". They read
// the controller's flags from its last identify reply; no command is sent.
class FilterSmallDrivemapController : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

class FilterExtendedDrivemapController : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};
