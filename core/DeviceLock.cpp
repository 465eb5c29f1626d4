#include "core/DeviceLock.h"

#include "core/Device.h"

namespace Core
{

Common::Synchronization::ProcessMutex& TreeMutex()
{
    static Common::Synchronization::ProcessMutex* const mutex = new Common::Synchronization::ProcessMutex();
    return *mutex;
}

DeviceLock::DeviceLock(const Device& device)
{
    TreeMutex().Lock();
    m_mutex = device.GetMutex();
    m_mutex->Lock();
}

DeviceLock::~DeviceLock()
{
    m_mutex->Unlock();
    TreeMutex().Unlock();
}

} // namespace Core
