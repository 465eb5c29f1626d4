#pragma once

// What several device reads share: the logical-drive status codes whose
// background work they report, and small publishing helpers.

#include <cstdint>

#include "common/String.h"
#include "core/AttributeSource.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

// Status codes (bUnitStatus) of a logical drive.
inline constexpr uint8_t kExpanding = 10;
inline constexpr uint8_t kQueuedForExpansion = 12;
inline constexpr uint8_t kParityInitRunning = 18;
inline constexpr uint8_t kParityInitQueued = 19;

inline void Set(Core::Device& device, const char* name, const Common::string& value) {
  Core::AttributePublisher::Publish(device, Core::Attribute(name, Core::AttributeValue(value)));
}

// Sets the attribute without publishing it to subscribers.
inline void SetAttributeText(Core::Device& device, const char* name, const Common::string& value) {
  device.SetAttribute(Core::Attribute(name, value));
}

// The attribute's text, or the empty text when the device has none.
inline Common::string TextOrEmpty(Core::Device& device, const char* name) {
  return device.HasAttribute(name) ? device.GetValueString(name) : Common::string();
}

// The first failure wins.
inline void Keep(Core::OperationReturn& result, const Core::OperationReturn& step) {
  if (result.IsSuccess() && !step.IsSuccess()) result = step;
}
