#pragma once
// The device a request works on, decided in one place for the session
// arbitration (whose lock it needs, or that it is gone) and the handler
// (what the operation acts on). Called under the engine lock.

#include <string>

#include "common/SharedPtr.h"
#include "core/Device.h"

namespace ZAVOWEBCORE {

// The item naming the device, and the item that says which volume the
// sender saw under that name: a logical drive's id is its drive number,
// which a drive made after a delete may take again.
inline constexpr char kWorkingDeviceName[] = "GUI_NAME_WORKING_DEVICE_ID";
inline constexpr char kWorkingVolumeName[] = "GUI_NAME_WORKING_DEVICE_VOLUME_ID";

// The device below root whose unique id is id; null when there is none, and
// when seenVolume is given and the device's "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER"
// is not exactly that text (the volume seen is gone: nothing may act on
// another that took its name).
Common::shared_ptr<Core::Device> FindWorkingDevice(const Common::shared_ptr<Core::Device>& root,
                                                   const std::string& id, const std::string* seenVolume);

}  // namespace ZAVOWEBCORE
