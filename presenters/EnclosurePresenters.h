#pragma once

// The presenters of the devices that hold or stand beside drives: a storage
// enclosure, a drive cage and a tape drive.

#include "presenters/DevicePresenter.h"

namespace ZAVOWEBCORE {

// An enclosure: its name (marketing name, product id, or the server's
// internal drive cage), where it is attached, its bay count when it states
// none ("ATTR_NAME_DRIVE_BAYS", summed over its cages), the versions of its
// first enclosure processor (copied under their attribute names), and the
// status of its fans, power supplies and cabling.
class CStorageEnclosurePresenter : public CDevicePresenter {
 public:
  CStorageEnclosurePresenter(const DevicePtr& device, const MapperPtr& mapper);

 private:
  void SetStatus();
};

class CDriveCagePresenter : public CDevicePresenter {
 public:
  CDriveCagePresenter(const DevicePtr& device, const MapperPtr& mapper);
};

// A tape drive; one INFO message while it is in tape-boot mode.
class CTapeDrivePresenter : public CDevicePresenter {
 public:
  CTapeDrivePresenter(const DevicePtr& device, const MapperPtr& mapper);

 private:
  void SetStatus();
};

}  // namespace ZAVOWEBCORE
