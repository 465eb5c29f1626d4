#pragma once

// Pieces of the relative unique ids. A device that is not attached (or whose
// parent has no controlling device) has no relative id to build from: these
// answer the empty text for it, so its id is the tag and key alone.

#include "common/String.h"
#include "core/Device.h"

namespace Schema {

// The unique id of the controlling device of the device's parent.
Common::string ControllingIdOfParent(Core::Device& device);

// The unique id of the device's parent.
Common::string ParentId(Core::Device& device);

// The 8-byte LUN addresses are equal byte for byte.
bool SameLunAddress(const uint8_t (&a)[8], const uint8_t (&b)[8]);

// Sets the attribute through the device's own attribute subscriber, empty
// texts included.
void SetDeviceAttribute(Core::Device& device, const char* name, const Core::AttributeValue& value);

}  // namespace Schema
