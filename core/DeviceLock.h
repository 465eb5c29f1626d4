#pragma once

#include "common/SharedPtr.h"
#include "common/Synchronization.h"

namespace Core
{

class Device;

// Lock order of the device tree, on every path: first the tree mutex
// (process-wide, re-entrant for its holder), then device mutexes (each
// device's lock group). Every member of Core::Device that takes a device
// mutex takes the tree mutex first, through DeviceLock. So a perform that
// re-enumerates or refreshes a device from inside an operation takes the tree
// mutex again, never after a device mutex; and since device mutexes are only
// ever taken by the thread that holds the tree mutex, the order among lock
// groups (a parent's before a child's on the way down, a child's before a
// parent's when a device asks for its parent) cannot deadlock.
// The event sources' locks come before both (registry lock, then source
// lock, then the tree mutex): nothing that holds the tree mutex or a device
// mutex may wait for an event thread.

// The tree mutex: admits one re-enumeration at a time. Never destroyed, so
// that devices released at process exit can still lock.
Common::Synchronization::ProcessMutex& TreeMutex();

// Holds the tree mutex, then the device's mutex, for the life of a scope. The
// device's mutex is kept alive by the guard even when the device changes lock
// group meanwhile.
class DeviceLock
{
public:
    explicit DeviceLock(const Device& device);
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    Common::shared_ptr<Common::Synchronization::RecursiveProcessMutex> m_mutex;
};

// Holds the tree mutex alone for the life of a scope.
class TreeLock
{
public:
    TreeLock() { TreeMutex().Lock(); }
    ~TreeLock() { TreeMutex().Unlock(); }
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;
};

} // namespace Core
