#pragma once

// Interim: four named filters that belong to the configuration and the
// array transformation operations, which are not on main yet. They live in
// their own namespace so that the owners' classes can land beside them;
// once they have, the callers here switch to those and this file goes.

#include "core/Filter.h"

namespace InterimFilters {

// Every array controller at or below the device's controlling device that is
// present carries a cache status of OK or not configured, else
// "ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK"; none:
// "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED".
class FilterCacheStatus : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// The device's array controller holds no caching array or logical drive,
// else "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE".
class FilterIsNotCaching : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// The device's array is not transforming, the device is configured, and every
// array controller at or below the controlling device has a transformation
// cache.
class FilterTransformationCapable : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// With the cache flag false: an array must be a data array, a logical drive
// a data logical drive, else
// "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE"; other
// devices pass.
class FilterIsDataLogicalDevice : public Core::Filter {
 public:
  explicit FilterIsDataLogicalDevice(bool cache) : m_cache(cache) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
  bool m_cache;
};

}  // namespace InterimFilters
