#pragma once

// Small helpers the drive operations share.

#include "common/SharedPtr.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/DeviceFinder.h"

// The array at or above the device; null when there is none.
inline Common::shared_ptr<Core::Device> ArrayAbove(const Common::shared_ptr<Core::Device>& device) {
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
}

// A single string argument offering a closed set of values.
inline Common::shared_ptr<Core::Capability> ClosedArgument(const char* name) {
  return Common::shared_ptr<Core::Capability>(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}
