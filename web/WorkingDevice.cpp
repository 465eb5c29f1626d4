/*
 * Finds a device by unique id with one downward search and, when the caller passes the volume text
 * it saw earlier, gives the device back only if that text still matches.
 */
#include "web/WorkingDevice.h"

#include "core/DeviceFinder.h"

namespace ZAVOWEBCORE {

Common::shared_ptr<Core::Device> FindWorkingDevice(const Common::shared_ptr<Core::Device>& root,
                                                   const std::string& id, const std::string* seenVolume) {
  if (root.Get() == nullptr) return Common::shared_ptr<Core::Device>();
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_UNIQUE_ID, Common::string(id.data(), id.size())));
  const Common::shared_ptr<Core::Device> device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (device.Get() == nullptr || seenVolume == nullptr) return device;
  const char* const volume = "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER";
  // A device without the attribute is refused even when seenVolume is empty, because a missing
  // value is not the same as an empty text.
  if (!device->HasAttribute(volume)) return Common::shared_ptr<Core::Device>();
  const Common::string now = device->GetValueString(volume);
  if (std::string(now.CStr(), now.Length()) != *seenVolume) return Common::shared_ptr<Core::Device>();
  return device;
}

}  // namespace ZAVOWEBCORE
