#pragma once

// The presenters of a logical drive and of a disk extent.

#include "presenters/DevicePresenter.h"

namespace ZAVOWEBCORE {

// A logical drive: its labels by state and kind (rebuild, expansion, erase
// and parity-initialisation progress, cache and backup drives), its icons,
// boot, lock, interim and queued overlays, its status messages, the data
// drives of each parity and mirror group, and the controller of its
// preferred path. Which rules exist depends on the drive: a table per kind
// of drive, shared by its presenters. A drive waiting for its transformation
// shows the layout it has: its map then holds "ATTR_NAME_RAID",
// "ATTR_NAME_PARITY_GROUP_COUNT" (empty when that layout has none),
// "ATTR_NAME_STRIPE_SIZE", "ATTR_NAME_USEABLE_BLOCKS" and
// "ATTR_NAME_BLOCKS_PER_DRIVE", which stand for the drive's attributes of
// those names (its configuration), and no groups' drives (those of the
// configuration).
class CLogicalDrivePresenter : public CDevicePresenter {
 public:
  CLogicalDrivePresenter(const DevicePtr& device, const MapperPtr& mapper);

 private:
  void SetStatus();
  void SetGroupDriveLabels(const char* groupType, const char* keyPrefix);
};

// A disk extent: "GUI_NAME_DISK_EXTENT_SIZE" when it states its size.
class CDiskExtentPresenter : public CDevicePresenter {
 public:
  CDiskExtentPresenter(const DevicePtr& device, const MapperPtr& mapper);
};

// The drive is the data drive of a caching pair whose deletion the cache
// array holds back.
bool IsCacheDeleteLocked(Core::Device& drive);

}  // namespace ZAVOWEBCORE
