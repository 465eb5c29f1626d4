#pragma once

#include "common/SharedPtr.h"
#include "common/Synchronization.h"

namespace Core {

class Device;

// Lock order of the device tree, on every path: first the engine lock
// (core/EngineLock.h, process-wide, recursive), then device mutexes (each
// device's lock group). Every member of Core::Device that takes a device
// mutex takes the engine lock first, through DeviceLock. So a perform that
// re-enumerates or refreshes a device from inside an operation takes the
// engine lock again, never after a device mutex; and since device mutexes are
// only ever taken by the thread that holds the engine lock, the order among
// lock groups (a parent's before a child's on the way down, a child's before a
// parent's when a device asks for its parent) cannot deadlock.
// The event sources' locks come between the two (engine lock, registry lock,
// source lock, signal lock, then device mutexes).

// Holds the engine lock, then the device's mutex, for the life of a scope.
// The device's mutex is kept alive by the guard even when the device changes
// lock group meanwhile; the guard lets go of it before the engine lock.
class DeviceLock {
 public:
  explicit DeviceLock(const Device& device);
  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  Common::shared_ptr<Common::Synchronization::RecursiveProcessMutex> m_mutex;
};

}  // namespace Core
