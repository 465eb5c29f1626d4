#pragma once

#include "common/List.h"
#include "common/SharedPtr.h"

namespace Core {

class Device;
typedef Common::list<Common::shared_ptr<Device>> DeviceList;

// Receives devices: a parent its discovered children, an association its
// members.
class DeviceSubscriber {
 public:
  virtual ~DeviceSubscriber();
  virtual bool AddDevice(Common::shared_ptr<Device> device) = 0;
  // Answers the position in the subscriber's list that followed the removed
  // device (the end when it was not listed).
  virtual DeviceList::iterator RemoveDevice(Common::shared_ptr<Device> device) = 0;
};

// Base of the operations that hand devices to subscribers.
class DevicePublisher {
 public:
  virtual ~DevicePublisher();

  // Hands the device to the subscriber's AddDevice and answers its result.
  static bool Publish(DeviceSubscriber& subscriber, Common::shared_ptr<Device> device);
};

}  // namespace Core
