#pragma once

// The presenters of the root device and of an external storage system.

#include "presenters/DevicePresenter.h"

namespace ZAVOWEBCORE {

// The root: "GUI_NAME_VERSION" (the product version) and
// "GUI_NAME_IS_ON_LODESTAR" ("true" in offline mode, else "false"); a warning
// ("STR_MSG_SELK_STATE_SET_ASIDE") while the device library says it set the
// state it kept aside ("ATTR_NAME_SELK_NOTICE").
class CDezOrazPresenter : public CDevicePresenter {
 public:
  CDezOrazPresenter(const DevicePtr& device, const MapperPtr& mapper);
};

// A storage system: its name and icons, the warning for a system without
// drives, the state of its redundant controller paths and the devices each
// controller is the preferred path of.
class CStorageSystemPresenter : public CDevicePresenter {
 public:
  CStorageSystemPresenter(const DevicePtr& device, const MapperPtr& mapper);

 private:
  void SetStatus();
  void SetRedundancy();
};

}  // namespace ZAVOWEBCORE
