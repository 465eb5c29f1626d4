#pragma once

// The device operations that drive the call cache from the device tree, and
// the before-re-enumerate handler that empties a controller's cached replies
// so that a re-enumeration reads the hardware again. The operations hold no
// state; one instance serves every device of a class. Not locked: they run
// under the engine lock like every perform.

#include "core/Capability.h"
#include "core/DeviceEvent.h"
#include "core/DeviceOperation.h"

namespace Operations {

// "OPERATION_WRITE_CACHE_SERIALIZATION": takes a file name; no cache file
// format exists, so with its argument it always answers FAILURE.
class WriteCacheSerialization : public Core::DeviceOperation, public Core::CapabilityPublisher {
 public:
  WriteCacheSerialization();
  Core::OperationReturn Visit(Core::Device& device) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override;
  int32_t pTypeImpl() const override;
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "OPERATION_WRITE_CACHE_SETTINGS": on the mod root, the module switches; on
// a controller, its device cache (and a clear); on a storage system, the
// device cache of every array controller below it.
// On the root it reaches a device someone works on only through the virtual
// state: turned on, the writes of every device are kept in the engine
// instead of sent (kKeepsWrites); turned off (also with the module), the
// writes kept for a controller are dropped, which reaches the devices that
// hold such writes. The other switches change only whether replies are read
// again from the device or from the cache, which a write empties.
class WriteCacheSettings : public Core::DeviceOperation, public Core::CapabilityPublisher {
 public:
  WriteCacheSettings();
  Core::OperationReturn Visit(Core::Device& device) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;
  RootReach ReachOf(Core::Device& topLevel) override;

 private:
  Common::string pNameImpl() const override;
  int32_t pTypeImpl() const override;
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "OPERATION_WRITE_SAVE_VIRTUAL_STATE": commits the staged writes of the
// device's handle.
class WriteSaveVirtualState : public Core::DeviceOperation {
 public:
  WriteSaveVirtualState();
  Core::OperationReturn Visit(Core::Device& device) override;

 private:
  Common::string pNameImpl() const override;
  int32_t pTypeImpl() const override;
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "OPERATION_WRITE_TRANSACTION_SETTINGS": begins or rolls back a transaction
// on the device's handle.
class WriteTransactionOptions : public Core::DeviceOperation, public Core::CapabilityPublisher {
 public:
  WriteTransactionOptions();
  Core::OperationReturn Visit(Core::Device& device) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override;
  int32_t pTypeImpl() const override;
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

// Empties the cached replies of the array controllers about to be
// re-enumerated, while the cache module is on and the virtual state off.
class OnBeforeReenumerateHandler : public Core::DeviceEventSubscriber {
 public:
  void OnDeviceEvent(Common::shared_ptr<Core::Device> device) override;
};

// Run once at start-up (later calls do nothing): catalogues the four
// operations for the mod root, array controller, storage system and (cache
// settings only) other makers' controller classes, registering each class's
// operation list, then subscribes one OnBeforeReenumerateHandler to the
// before-re-enumerate event. Enabling the operations is left to the start-up
// enable lists.
void RegisterCacheOperations();
