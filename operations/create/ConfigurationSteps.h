#pragma once

// Steps the automatic configurations share when they run the controller's
// own creation operations: finding an argument's class, adding a SET
// argument, and re-enumerating after a change.

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"

namespace ConfigurationSteps {

// The first class at or below the node describing the argument; null when
// there is none (or the node is null).
inline Common::shared_ptr<Core::Capability> FindClass(const Common::shared_ptr<Core::Capability>& node,
                                                      const char* argument) {
  if (node.Get() == nullptr) return node;
  Core::CapabilityFinder finder(node);
  finder.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, argument));
  return finder.FindFirst();
}

inline void Set(Core::DeviceOperation& operation, const char* name, const Common::string& value) {
  operation.AddArgument(
      Core::DeviceOperation::Argument(Core::DeviceOperation::SET, Core::Attribute(name, value)));
}

// Re-enumerates the device; any entry that is not a success fails the result.
inline void Reenumerate(const Common::shared_ptr<Core::Device>& device, Core::OperationReturn& result) {
  Core::Device::ReenumeratePredicate everything;
  Core::OperationReturnList outcomes = device->Reenumerate(everything);
  for (Core::OperationReturnList::iterator it = outcomes.Begin(); it != outcomes.End(); ++it) {
    if (!it->IsSuccess()) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      return;
    }
  }
}

}  // namespace ConfigurationSteps
