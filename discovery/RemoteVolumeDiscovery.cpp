/*
 * Walks the library's list of remote volumes for one controller and publishes a device for each
 * entry. Visit opens the iterator on the controller's transport handle, copies the volume's fields
 * into text attributes and hands the finished device to PublishChild. The filter at the end
 * accepts whatever device it is given.
 */
#include "discovery/RemoteVolumeDiscovery.h"

#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "schema/ArrayController.h"
#include "schema/RemoteVolume.h"
#include "selk/HandleIterators.h"
#include "selk/Transports.h"

using Discovery::PublishText;

namespace Operations {

Core::OperationReturn DiscoverRemoteVolumes::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  // The iterator is given the address of this local handle, so the handle is declared first and
  // outlives it.
  ConcreteBMICDevice& transport = controller;
  SELK_HANDLE handle = transport.GetHandle();
  RemoteLogicalDriveIterator volumes(&handle);
  for (SelkHandleIterator::const_iterator it = volumes.Begin(); it != volumes.End(); ++it) {
    SELK_HANDLE volume = *it;
    Schema::RemoteVolume* remote = new Schema::RemoteVolume();
    PublishText(*remote, "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", volumes.GetUniqueIdentifier(volume));
    PublishText(*remote, "ATTR_NAME_VOLUME_BUS_ID", volumes.GetBusId(volume));
    PublishText(*remote, "ATTR_NAME_VOLUME_TARGET_ID", volumes.GetTargetId(volume));
    PublishText(*remote, "ATTR_NAME_VOLUME_LUN_ID", volumes.GetLunId(volume));
    PublishText(*remote, "ATTR_NAME_VOLUME_DISK_ID", volumes.GetDiskId(volume));
    PublishText(*remote, "ATTR_NAME_VOLUME_NUMBER", Discovery::DecimalText(volumes.GetVolumeNumber(volume)));
    // Both answers are published as text, so a volume not in use still carries the attribute.
    PublishText(
        *remote, "ATTR_NAME_VOLUME_IN_USE",
        volumes.GetInUse(volume) ? "ATTR_VALUE_VOLUME_IN_USE_TRUE" : "ATTR_VALUE_VOLUME_IN_USE_FALSE");
    PublishText(*remote, "ATTR_NAME_VOLUME_ACCESS_NAME", volumes.GetAccessName(volume));
    // A character field: its text ends at the first NUL (a volume without an
    // enclosure has none).
    PublishText(*remote, "ATTR_NAME_VOLUME_ENCLOSURE_PRODUCT_ID",
                Common::string(volumes.GetEnclosureProductId(volume).CStr()));
    PublishText(*remote, "ATTR_NAME_VOLUME_ENCLOSURE_WWID", volumes.GetEnclosureWwid(volume));
    // Comes last in the loop body, once the attributes that form the identity are in place; the
    // pointer is not used or deleted here afterwards.
    Discovery::PublishChild(controller, remote);
  }
  // Nothing in the loop changes the result, so an empty list and a full one return the same
  // success.
  return result;
}

Common::shared_ptr<Core::Filter> DiscoverRemoteVolumes::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverRemoteVolumeFilter());
}

}  // namespace Operations

// A default FilterReturn means available; the device is not looked at, so null passes too.
Core::FilterReturn DiscoverRemoteVolumeFilter::pApplyImpl(Common::shared_ptr<Core::Device>) {
  return Core::FilterReturn();
}
