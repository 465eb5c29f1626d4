#pragma once

#include "common/List.h"
#include "common/SharedPtr.h"

namespace Core {

class Device;

// Receives device events; the one in use is called synchronously at the start
// of every re-enumeration, with the engine lock and the device's mutex held.
class DeviceEventSubscriber {
 public:
  virtual ~DeviceEventSubscriber();
  virtual void OnDeviceEvent(Common::shared_ptr<Device> device) = 0;
};

// A list of device event subscribers. Not locked: subscribers are added at
// start-up only.
class DeviceEventPublisher {
 public:
  virtual ~DeviceEventPublisher();

  // Appends the subscriber unless the same object is listed.
  void AddSubscriber(const Common::shared_ptr<DeviceEventSubscriber>& subscriber);
  bool HasSubscriber(const Common::shared_ptr<DeviceEventSubscriber>& subscriber) const;
  // Calls every subscriber in list order.
  void Notify(const Common::shared_ptr<Device>& device);

 private:
  Common::list<Common::shared_ptr<DeviceEventSubscriber>> m_subscribers;
};

}  // namespace Core
