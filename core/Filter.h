#pragma once

#include "common/Allocator.h"
#include "common/SharedPtr.h"
#include "core/AttributeSource.h"

namespace Core {

class Device;

// The result of an availability filter: an available flag and, when not
// available, one "ATTR_NAME_UNAVAILABLE_REASON" value (the reason of the first
// check that failed).
class FilterReturn : public AttributePublisher, public AttributeSource {
 public:
  static constexpr char ATTR_NAME_UNAVAILABLE_REASON[] = "ATTR_NAME_UNAVAILABLE_REASON";
  static constexpr char ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE[] =
      "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE";
  static constexpr char ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN[] = "ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN";

  // Available, no attributes.
  FilterReturn();
  // Not available, with the reason key.
  explicit FilterReturn(const char* reason);
  FilterReturn(const FilterReturn& other);
  ~FilterReturn() override;
  FilterReturn& operator=(const FilterReturn& other);

  bool IsAvailable() const { return m_available; }
  // Not available; the reason replaces any earlier one.
  void SetUnavailable(const char* reason);
  // True removes the reason; false sets "ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN".
  void SetAvailable(bool available);

 private:
  bool m_available;
};

// An availability filter: decides whether an operation may be offered on a
// device. Filters are made afresh for every evaluation, come from the pooled
// allocator and must not be kept.
class Filter : public Common::GlobalStaticAllocator {
 public:
  virtual ~Filter();

  FilterReturn Apply(Common::shared_ptr<Device> device);

 private:
  virtual FilterReturn pApplyImpl(Common::shared_ptr<Device> device) = 0;
};

// Available on every device.
class NullFilter : public Filter {
 private:
  FilterReturn pApplyImpl(Common::shared_ptr<Device> device) override;
};

}  // namespace Core
