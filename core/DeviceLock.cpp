#include "core/DeviceLock.h"

#include "core/Device.h"
#include "core/EngineLock.h"

namespace Core {

DeviceLock::DeviceLock(const Device& device) {
  GetEngineMutex().Lock();
  m_mutex = device.GetMutex();
  m_mutex->Lock();
}

DeviceLock::~DeviceLock() {
  m_mutex->Unlock();
  // The count of the shared pointer is plain: it must drop while the engine
  // lock is still held.
  m_mutex = Common::shared_ptr<Common::Synchronization::RecursiveProcessMutex>();
  GetEngineMutex().Unlock();
}

}  // namespace Core
