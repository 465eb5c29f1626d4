#pragma once

// The presenters of an array and of a remote volume.

#include "presenters/DevicePresenter.h"

namespace ZAVOWEBCORE {

// An array: its label (interface, letter, logical-drive count), its icon by
// drive interface, the number of data drives, the free space worth showing
// (32130 blocks or more) and the messages of failed, degraded, busy and
// split-mirror arrays.
class CArrayPresenter : public CDevicePresenter {
 public:
  CArrayPresenter(const DevicePtr& device, const MapperPtr& mapper);

 private:
  void SetStatus();
};

// A remote volume: its icon, and the boot mark when its controller boots
// from it.
class CRemoteVolumePresenter : public CDevicePresenter {
 public:
  CRemoteVolumePresenter(const DevicePtr& device, const MapperPtr& mapper);
};

// The icon word of a drive interface value: "sas", "sasssd", "sata",
// "satassd", or "scsi" for any other value.
const char* InterfaceIconWord(const Common::string& interfaceValue);

}  // namespace ZAVOWEBCORE
