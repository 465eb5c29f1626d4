#pragma once

#include <cstdint>
#include <vector>

#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerStructures.h"
#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/List.h"
#include "common/Pair.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/ArrayIds.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

// One way from the server to an external storage system's box: a controller
// of the box as a remote device, reached through one host device.
struct StorageSystemPath {
  SELK_HANDLE remoteHandle = nullptr;
  SELK_HANDLE hostHandle = nullptr;
  bool active = false;
  Common::string controllerSerialNumber;
  uint8_t slot = 0;      // bit 0 of the controller's slot control flags
  uint8_t target = 255;  // the SCSI target on a SCSI bus, else 255
  uint8_t busCode = 0;
};

namespace Schema {

// An external storage system: a box with its own controllers and drives. Its
// BMIC and SCSI transports use the remote handle of its first path, the paths
// always kept in path order (active first, then the lower slot, the lower
// target, the lower host handle). Its subtree has a lock group of its own.
class StorageSystem
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, StorageSystem>,
      public ConcreteBMICDevice,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<StorageSystem>,
      public ArrayIdSource,
      public Common::LocalStaticAllocator<StorageSystem, 4, 8> {
 public:
  // The logical-drive ownership map of the box's controllers, as the
  // redundant controller parameters carry it.
  typedef LunOwnershipDriveMap OwnershipMap;
  typedef Common::pair<unsigned short, Common::string> AccessEntry;

  StorageSystem(const StorageSystemPath& firstPath, uint16_t maxLogicalDrives, uint16_t maxPhysicalDrives,
                const Common::string& chassisSerialNumber, const Common::string& productId,
                const Common::string& busType);
  StorageSystem(const StorageSystem& other);
  ~StorageSystem() override;

  // Appends the path, restores path order and points both transports at the
  // first path's remote handle.
  void AddPath(const StorageSystemPath& path);
  // No path: both transports lose their handle.
  void ClearPaths();
  Common::list<StorageSystemPath>& GetPaths() { return m_paths; }
  Common::string GetProductId() const { return m_productId; }
  Common::string GetBusType() const { return m_busType; }

  void SetPreferredPaths(bool valid, const OwnershipMap& map);
  bool HasPreferredPaths() const { return m_preferredPathsValid; }
  OwnershipMap& GetPreferredPathMap() { return m_ownershipMap; }

  // (logical drive number, initiator id); number 0xFFFF means every drive.
  Common::list<AccessEntry>& GetAccessList() { return m_accessList; }
  void AddAccessEntry(const AccessEntry& entry) { m_accessList.PushBack(entry); }
  void ClearAccessList() { m_accessList.Clear(); }

  // Takes over the paths (and the other class data) of the box with this
  // chassis serial number that the library reports now, or clears the paths
  // when it reports none. Always "ATTR_VALUE_STATUS_SUCCESS".
  Core::OperationReturn RefreshIdentity();

  // Another device whose "ATTR_NAME_CHASSIS_SERIAL_NUMBER" text equals this
  // one's (its type is not looked at).
  bool IsSameDevice(const Core::Device& other) const override;
  // Refreshes the identity before the engine runs.
  Core::OperationReturnList Reenumerate(ReenumeratePredicate& predicate) override;
  void UpdateFrom(Common::shared_ptr<Core::Device> device) override;
  // Rescans each array controller below, in tree order, until one fails;
  // true when all succeed or there is none (also for a detached system).
  bool Rescan() override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;
  // When its array discovery succeeded: gives its arrays their ids
  // (schema/ArrayIds.h).
  void Rediscovered(const std::vector<Common::string>& succeeded) override;

 private:
  Common::string pUniqueIdImpl() override;
  void SortPathsAndBind();

  Common::list<AccessEntry> m_accessList;
  Common::list<StorageSystemPath> m_paths;
  Common::string m_productId;
  Common::string m_busType;
  bool m_preferredPathsValid;
  OwnershipMap m_ownershipMap;
};

}  // namespace Schema
