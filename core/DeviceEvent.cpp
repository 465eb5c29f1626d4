/*
 * Keeps a list of subscribers without duplicates and hands a device event to each in the order
 * they were added. Two shared pointers count as the same subscriber when they point to the same
 * object, whichever pointer was added first.
 */
#include "core/DeviceEvent.h"

#include "core/Device.h"

namespace Core {

DeviceEventSubscriber::~DeviceEventSubscriber() {}

DeviceEventPublisher::~DeviceEventPublisher() {}

void DeviceEventPublisher::AddSubscriber(const Common::shared_ptr<DeviceEventSubscriber>& subscriber) {
  if (!HasSubscriber(subscriber)) {
    m_subscribers.PushBack(subscriber);
  }
}

bool DeviceEventPublisher::HasSubscriber(const Common::shared_ptr<DeviceEventSubscriber>& subscriber) const {
  for (auto it = m_subscribers.Begin(); it != m_subscribers.End(); ++it) {
    if (it->Get() == subscriber.Get()) {
      return true;
    }
  }
  return false;
}

void DeviceEventPublisher::Notify(const Common::shared_ptr<Device>& device) {
  for (auto it = m_subscribers.Begin(); it != m_subscribers.End(); ++it) {
    (*it)->OnDeviceEvent(device);
  }
}

}  // namespace Core
