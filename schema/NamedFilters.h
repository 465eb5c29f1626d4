#pragma once

// The availability filters that discovery and the write operations share.
// The controller checks judge every array controller at or below the
// device's controlling device (every controller of a storage system).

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

// None found: as above. A present controller whose cache status is missing,
// or neither OK nor not configured:
// "ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK".
class FilterCacheStatus : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// An array whose array type is not the wanted one (data, or caching when
// cachingArray), or a logical drive that is not a data drive:
// "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE". Every other
// device passes.
class FilterIsDataLogicalDevice : public Core::Filter {
 public:
  explicit FilterIsDataLogicalDevice(bool cachingArray) : m_cachingArray(cachingArray) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
  bool m_cachingArray;
};

// Available only when the controlling device reports a nonzero logical-drive
// count and holds a physical drive whose status is OK; otherwise
// "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED".
class FilterConfiguredController : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// The device's array controller holds a caching array or caching logical
// drive: "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE".
class FilterIsNotCaching : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// The first array (in walk order) at or below the device's controlling
// device that transforms or waits for a transformation, and the first
// logical drive there that rebuilds; null when there is none. The two
// filters below judge by them, so what names the array or drive that holds
// a device's transformations back names the one they found.
Common::shared_ptr<Core::Device> TransformingArrayOf(const Common::shared_ptr<Core::Device>& device);
Common::shared_ptr<Core::Device> RebuildingLogicalDriveOf(const Common::shared_ptr<Core::Device>& device);

// An array at or below the device's controlling device transforms or waits
// for a transformation: "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_TRANSFORMING".
// The controller starts no other transformation until that one is done.
class FilterControllerNotTransforming : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// A logical drive at or below the device's controlling device rebuilds:
// "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_REBUILDING". The controller
// starts no transformation until the rebuild is done.
class FilterControllerNotRebuilding : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// For an array or a logical drive: the array transforms, the device itself
// is not configured, another array of the controller transforms
// (FilterControllerNotTransforming), a logical drive of the controller
// rebuilds (FilterControllerNotRebuilding), or a controller has no
// transformation cache, each with its reason.
class FilterTransformationCapable : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};
