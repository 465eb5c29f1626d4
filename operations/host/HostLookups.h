#pragma once

// Helpers the host-side operations share: the array controller that carries
// an initiator's or storage system's access features, and a plain failure.

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "core/DeviceFinder.h"
#include "core/OperationReturn.h"
#include "schema/TypeNames.h"

// The first array controller at or below the device; null when there is none
// (or the device is null).
inline Common::shared_ptr<Core::Device> FirstArrayController(const Common::shared_ptr<Core::Device>& device) {
  if (device.Get() == nullptr) return Common::shared_ptr<Core::Device>();
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// A failure, with its reason when one is given.
inline Core::OperationReturn Failure(const char* reason = nullptr) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  if (reason != nullptr) {
    result.SetAttribute(Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, reason));
  }
  return result;
}
