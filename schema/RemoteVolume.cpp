/*
 * Publishes the type attribute of a remote volume and builds its identity text from whichever
 * address attributes it carries. The unique id and the same-device test both use that text, so a
 * change to how it is built alters both together.
 */
#include "schema/RemoteVolume.h"

#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

namespace {

// "RV:", the address attributes present, then ",V:" and the volume number
// when present.
Common::string VolumeId(const Core::AttributeSource& volume) {
  Common::string id("RV:");
  const char* const parts[] = {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "ATTR_NAME_VOLUME_BUS_ID",
                               "ATTR_NAME_VOLUME_TARGET_ID", "ATTR_NAME_VOLUME_LUN_ID",
                               "ATTR_NAME_VOLUME_DISK_ID"};
  for (const char* part : parts) {
    // An absent attribute adds nothing, not even a separator: a volume with only bus 0 and LUN 2
    // gives "RV:02".
    if (volume.HasAttribute(part)) {
      id += volume.GetValueString(part);
    }
  }
  if (volume.HasAttribute("ATTR_NAME_VOLUME_NUMBER")) {
    id += ",V:";
    id += volume.GetValueString("ATTR_NAME_VOLUME_NUMBER");
  }
  return id;
}

}  // namespace

RemoteVolume::RemoteVolume() { SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_REMOTE_VOLUME); }

RemoteVolume::RemoteVolume(const RemoteVolume& other)
    : CloneableInherit(other),
      DeviceOperationRegistry<RemoteVolume>(other),
      Common::LocalStaticAllocator<RemoteVolume, 3, 8>() {}

RemoteVolume::~RemoteVolume() {}

bool RemoteVolume::IsSameDevice(const Core::Device& other) const {
  // A volume's id is built from its own attributes alone.
  const RemoteVolume* volume = dynamic_cast<const RemoteVolume*>(&other);
  // The cast yields null for a device of another class, and the null test must come first because
  // VolumeId takes a reference.
  return volume != nullptr && VolumeId(*volume) == VolumeId(*this);
}

Core::OperationReturn RemoteVolume::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorRemoteVolume>(visitor, *this);
}

Common::string RemoteVolume::pUniqueIdImpl() { return VolumeId(*this); }

}  // namespace Schema
