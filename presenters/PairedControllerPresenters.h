#pragma once

// The presenters of the partner controller of a redundant pair and of a host
// initiator of a storage system.

#include "presenters/DevicePresenter.h"

namespace ZAVOWEBCORE {

// Label "Paired Controller: Paired|Not Paired"; a failed pairing raises one
// message (WARNING when the partner is not installed, ERROR otherwise).
class CPairedControllerPresenter : public CDevicePresenter {
 public:
  CPairedControllerPresenter(const DevicePtr& device, const MapperPtr& mapper);

 private:
  void SetStatus();
};

// Label: the initiator id, then " (" + connection name + ")" when it has one.
// An offline initiator (its host is not logged in) raises one INFO message.
class CInitiatorPresenter : public CDevicePresenter {
 public:
  CInitiatorPresenter(const DevicePtr& device, const MapperPtr& mapper);
};

}  // namespace ZAVOWEBCORE
