/*
 * Pairs an availability flag with the attribute that explains a refusal, changing both together,
 * and sends each filter run through one public non-virtual call to the private override that
 * decides.
 */
#include "core/Filter.h"

#include "core/Device.h"

namespace Core {

FilterReturn::FilterReturn() : m_available(true) {}

FilterReturn::FilterReturn(const char* reason) : m_available(false) {
  SetAttribute(Attribute(ATTR_NAME_UNAVAILABLE_REASON, reason));
}

// The publisher base starts fresh: only the attributes and the flag come from the source.
// Assignment likewise leaves the publisher part alone.
FilterReturn::FilterReturn(const FilterReturn& other)
    : AttributePublisher(), AttributeSource(other), m_available(other.m_available) {}

FilterReturn::~FilterReturn() {}

FilterReturn& FilterReturn::operator=(const FilterReturn& other) {
  AttributeSource::operator=(other);
  m_available = other.m_available;
  return *this;
}

void FilterReturn::SetUnavailable(const char* reason) {
  m_available = false;
  SetAttribute(Attribute(ATTR_NAME_UNAVAILABLE_REASON, reason));
}

void FilterReturn::SetAvailable(bool available) {
  m_available = available;
  if (available) {
    RemoveAttribute(ATTR_NAME_UNAVAILABLE_REASON);
  } else {
    // Overwrites a specific reason set earlier; SetUnavailable is the call that records one.
    SetAttribute(Attribute(ATTR_NAME_UNAVAILABLE_REASON, ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN));
  }
}

Filter::~Filter() {}

FilterReturn Filter::Apply(Common::shared_ptr<Device> device) { return pApplyImpl(device); }

FilterReturn NullFilter::pApplyImpl(Common::shared_ptr<Device>) { return FilterReturn(); }

}  // namespace Core
