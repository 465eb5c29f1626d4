/*
 * Defines the publisher's and subscriber's virtual destructors and passes a published device on to
 * its subscriber.
 */
#include "core/DeviceSubscriber.h"

#include "core/Device.h"

namespace Core {

DeviceSubscriber::~DeviceSubscriber() {}

DevicePublisher::~DevicePublisher() {}

bool DevicePublisher::Publish(DeviceSubscriber& subscriber, Common::shared_ptr<Device> device) {
  return subscriber.AddDevice(device);
}

}  // namespace Core
