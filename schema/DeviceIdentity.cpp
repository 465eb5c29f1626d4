/*
 * Small helpers with which device classes build ids relative to a parent or controlling device,
 * compare LUN addresses and publish attributes.
 */
#include "schema/DeviceIdentity.h"

#include "core/DeviceLookup.h"

namespace Schema {

Common::string ControllingIdOfParent(Core::Device& device) {
  // The lookup starts at the parent, so the device is never taken for its own controlling device.
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device.GetParent());
  return controlling.Get() != nullptr ? controlling->GetUniqueId() : Common::string();
}

Common::string ParentId(Core::Device& device) {
  Common::shared_ptr<Core::Device> parent = device.GetParent();
  return parent.Get() != nullptr ? parent->GetUniqueId() : Common::string();
}

bool SameLunAddress(const uint8_t (&a)[8], const uint8_t (&b)[8]) {
  for (int i = 0; i < 8; ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

void SetDeviceAttribute(Core::Device& device, const char* name, const Core::AttributeValue& value) {
  device.SetAttribute(Core::Attribute(name, value));
}

}  // namespace Schema
