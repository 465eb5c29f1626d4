#pragma once

// The presenters of controllers: an array controller of the family (its
// health as status messages, its icons and label), a failed one (shown locked
// up) and a controller of another family. A controller of a storage system
// is labelled by its name and serial number, which tell it from the box and
// the box's other controller, and by its port where the box shows the one
// controller once per port.

#include "presenters/DevicePresenter.h"

namespace ZAVOWEBCORE {

class CArrayControllerPresenter : public CDevicePresenter {
 public:
  CArrayControllerPresenter(const DevicePtr& device, const MapperPtr& mapper);

 private:
  void SetStatus();
};

class CFailedArrayControllerPresenter : public CDevicePresenter {
 public:
  CFailedArrayControllerPresenter(const DevicePtr& device, const MapperPtr& mapper);
};

class CNonTessarControllerPresenter : public CDevicePresenter {
 public:
  CNonTessarControllerPresenter(const DevicePtr& device, const MapperPtr& mapper);
};

}  // namespace ZAVOWEBCORE
