#pragma once

// The controller filters that discovery and the configuration operations
// share. Both judge every array controller at or below the device's
// controlling device.

#include "core/Filter.h"

// None found: "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED".
// A controller whose status is not OK, unless it is known to be absent from
// its slot: "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK".
class FilterControllerStatus : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// None found: as above. A controller in host-bus-adapter mode:
// "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE".
class FilterControllerStatusHBAMode : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};
