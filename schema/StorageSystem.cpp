/*
 * Represents an external storage system that can be reached over several paths, and keeps both its
 * transports on the best one. Each path change made by the class's own methods ends in a sort and
 * a rebind, or in clearing both handles. Before a reenumeration the system looks itself up by
 * chassis serial number among those reported now and takes over the fresh paths. A rescan is
 * passed down to the array controllers below it.
 */
#include "schema/StorageSystem.h"

#include <cstdint>

#include "core/DeviceFinder.h"
#include "core/DeviceLock.h"
#include "schema/ArrayIds.h"
#include "schema/DeviceIdentity.h"
#include "schema/StorageSystemMap.h"
#include "schema/TypeNames.h"

namespace Schema {

namespace {

const char kChassisSerialNumber[] = "ATTR_NAME_CHASSIS_SERIAL_NUMBER";

// Whether path a may stay before path b.
bool PathMayStayBefore(const StorageSystemPath& a, const StorageSystemPath& b) {
  // Activity outweighs everything after it: an active path in slot 1 sorts before an inactive one
  // in slot 0.
  if (a.active != b.active) {
    return a.active;
  }
  if (a.slot != b.slot) {
    return a.slot < b.slot;
  }
  if (a.target != b.target) {
    return a.target < b.target;
  }
  // The last tie-break compares handle values as integers, so the order of otherwise equal paths
  // lasts only as long as the handles do. Identical paths give false both ways, as a sort
  // predicate requires.
  return reinterpret_cast<uintptr_t>(a.hostHandle) < reinterpret_cast<uintptr_t>(b.hostHandle);
}

}  // namespace

StorageSystem::StorageSystem(const StorageSystemPath& firstPath, uint16_t maxLogicalDrives,
                             uint16_t maxPhysicalDrives, const Common::string& chassisSerialNumber,
                             const Common::string& productId, const Common::string& busType)
    : ConcreteBMICDevice(firstPath.remoteHandle, 1, maxLogicalDrives, maxPhysicalDrives),
      ConcreteSCSIDevice(firstPath.remoteHandle),
      m_productId(productId),
      m_busType(busType),
      m_preferredPathsValid(false) {
  SetSharesParentLock(false);
  // The bases already hold this path's remote handle; AddPath records the path in the list, so
  // that later sorts include it.
  AddPath(firstPath);
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  SetDeviceAttribute(*this, kChassisSerialNumber, chassisSerialNumber);
}

StorageSystem::StorageSystem(const StorageSystem& other)
    : CloneableInherit(other),
      ConcreteBMICDevice(other),
      ConcreteSCSIDevice(other),
      DeviceOperationRegistry<StorageSystem>(other),
      ArrayIdSource(other),
      Common::LocalStaticAllocator<StorageSystem, 4, 8>(),
      m_accessList(other.m_accessList),
      m_paths(other.m_paths),
      m_productId(other.m_productId),
      m_busType(other.m_busType),
      m_preferredPathsValid(other.m_preferredPathsValid),
      m_ownershipMap(other.m_ownershipMap) {}

StorageSystem::~StorageSystem() {}

// Must follow a change to m_paths, since the sort may bring another path to the front. A change
// made through the list from GetPaths is not sorted or bound until AddPath or UpdateFrom runs.
// Both transport bases are set, each by its qualified name, so that BMIC and SCSI commands use the
// same handle.
void StorageSystem::SortPathsAndBind() {
  Common::Sort(m_paths.Begin(), m_paths.End(), PathMayStayBefore);
  const SELK_HANDLE handle = m_paths.IsEmpty() ? nullptr : m_paths.Begin()->remoteHandle;
  ConcreteBMICDevice::SetHandle(handle);
  ConcreteSCSIDevice::SetHandle(handle);
}

void StorageSystem::AddPath(const StorageSystemPath& path) {
  m_paths.PushBack(path);
  SortPathsAndBind();
}

void StorageSystem::ClearPaths() {
  m_paths.Clear();
  ConcreteBMICDevice::SetHandle(nullptr);
  ConcreteSCSIDevice::SetHandle(nullptr);
}

void StorageSystem::SetPreferredPaths(bool valid, const OwnershipMap& map) {
  m_preferredPathsValid = valid;
  m_ownershipMap = map;
}

Core::OperationReturn StorageSystem::RefreshIdentity() {
  Common::map<Common::string, StorageSystem*> systems;
  BuildExternalStorageSystemMap(systems);
  const Common::string serialNumber = GetValueString(kChassisSerialNumber);
  bool found = false;
  for (Common::map<Common::string, StorageSystem*>::iterator it = systems.Begin(); it != systems.End();
       ++it) {
    // The map holds raw pointers, and wrapping each one takes ownership, so systems that don't
    // match are released too. Leaving the loop at the match would leak the remaining ones.
    // UpdateFrom copies what it needs before the wrapper goes away.
    Common::shared_ptr<Core::Device> system(it->second);
    if (it->first == serialNumber) {
      found = true;
      UpdateFrom(system);
    }
  }
  if (!found) {
    // Only the paths and handles go; the access list, product id and bus type keep their last
    // values.
    ClearPaths();
  }
  return Core::OperationReturn();
}

bool StorageSystem::IsSameDevice(const Core::Device& other) const {
  // A device without the attribute does not match, even when this system's own serial number is
  // empty.
  return other.HasAttribute(kChassisSerialNumber) &&
         other.GetValueString(kChassisSerialNumber) == GetValueString(kChassisSerialNumber);
}

Core::OperationReturnList StorageSystem::Reenumerate(ReenumeratePredicate& predicate) {
  // The lock is held until the method returns, so it covers the notification, the change of paths
  // and the engine run. The result of RefreshIdentity can be dropped because it reports success in
  // either case.
  Core::DeviceLock lock(*this);
  NotifyBeforeReenumerate();
  RefreshIdentity();
  return pReenumerateImpl(predicate);
}

void StorageSystem::UpdateFrom(Common::shared_ptr<Core::Device> device) {
  const StorageSystem* found = dynamic_cast<const StorageSystem*>(device.Get());
  if (found == nullptr || found == this) {
    return;
  }
  m_accessList = found->m_accessList;
  m_productId = found->m_productId;
  m_busType = found->m_busType;
  m_paths = found->m_paths;
  m_ownershipMap = found->m_ownershipMap;
  // Copying the list alone would leave both transports on the handle of the old first path.
  SortPathsAndBind();
}

bool StorageSystem::Rescan() {
  Common::shared_ptr<Core::Device> self = GetSelf();
  if (self.Get() == nullptr) {
    return true;
  }
  Core::DeviceList controllers;
  Core::DeviceFinder finder(self);
  finder.AddAttribute(Core::Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  finder.Find(controllers, Core::DeviceFinder::DIRECTION_DOWN);
  bool result = true;
  // The result in the loop condition stops the walk: if the second of three controllers fails, the
  // third is not rescanned. A controller without a SCSI transport is passed over and leaves the
  // result as it was.
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End() && result; ++it) {
    ConcreteSCSIDevice* transport = dynamic_cast<ConcreteSCSIDevice*>(it->Get());
    if (transport != nullptr) {
      result = transport->Rescan();
    }
  }
  return result;
}

Core::OperationReturn StorageSystem::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorStorageSystem>(visitor, *this);
}

Common::string StorageSystem::pUniqueIdImpl() {
  // No parent id goes in, unlike for enclosures and processors, so the id does not depend on where
  // the system sits in the tree.
  return Common::string("SS:") + GetValueString(kChassisSerialNumber);
}

void StorageSystem::Rediscovered(const std::vector<Common::string>& succeeded) {
  GiveArrayIdsAfter(*this, succeeded);
}

}  // namespace Schema
