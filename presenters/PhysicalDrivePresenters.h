#pragma once

// The presenters of physical drives: a drive behind a controller of the
// family, and a drive behind a controller of another family.

#include "presenters/DevicePresenter.h"

namespace ZAVOWEBCORE {

// Status from the drive's state, erase state, wear and support attributes;
// icons from interface, role and activity; the labels, location, marketing
// size (the size the drive is sold as, common/Capacity.h), interface text
// with its port count, the link rate of each phy, the
// spare that replaced a failed drive and the enclosure that holds the drive.
class CPhysicalDrivePresenter : public CDevicePresenter {
 public:
  CPhysicalDrivePresenter(const DevicePtr& device, const MapperPtr& mapper);

  // The label ("GUI_NAME_LABEL") that a presenter of the drive would show,
  // made without the rest of the map.
  static Common::string LabelOf(const DevicePtr& device, const MapperPtr& mapper);

 private:
  // What the drive's labels are made of.
  struct Naming;
  static void NameDrive(Core::Device& drive, const MapperPtr& mapper, Naming& naming);
  static Common::string Label(const Naming& naming, const MapperPtr& mapper);
  void SetStatus();
  static const GuiPropertyMap& PreparedDefaults();
};

class CNonTessarPhysicalDrivePresenter : public CDevicePresenter {
 public:
  CNonTessarPhysicalDrivePresenter(const DevicePtr& device, const MapperPtr& mapper);

 private:
  void SetStatus();
};

}  // namespace ZAVOWEBCORE
