#pragma once

// The availability filters that judge the array controller behind a device
// (discovery and the host-access operations apply them), and the packing of
// controller block-number words. The filters are stateless,
// send no commands and never fail (a missing device or attribute becomes an
// unavailable reason); they read the tree under the caller's device lock.

#include <cstdint>

#include "core/Filter.h"

// The first array controller at or below the device (never above it) has SAS
// features; else "ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED".
class FilterSASControllerFeatures : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// The first array controller of the device's controlling device implements
// the second generation of selective storage presentation (by code name; a
// controller without a code name passes).
class FilterIsSSP2Controller : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// The storage system behind the device supports host modes (by its own and
// its first controller's code name and firmware version).
class FilterIsHostModeController : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// first << 24 | second << 16 | third << 8 | fourth, each cut to 8 bits.
uint32_t MakeVersionNumber(uint32_t first, uint32_t second, uint32_t third, uint32_t fourth);
