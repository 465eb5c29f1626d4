#pragma once

// Iterators over the library's objects. Each enumerates one kind of object
// at construction, reads each object's records through the call cache, keeps
// the objects that pass its filter and offers their handles in enumeration
// order with what it read. An iterator never closes the handles it lists
// (only a root it opened itself for the walk). A library that is not ready
// gives an empty iterator; failed reads leave an object out silently.
// Not locked: built and read on the caller's thread.

#include <cstdint>
#include <unordered_map>

#include "common/List.h"
#include "common/Map.h"
#include "common/String.h"
#include "tables/Selk.h"

class SelkHandleIterator {
 public:
  typedef Common::list<SELK_HANDLE>::const_iterator const_iterator;

  const_iterator Begin() const { return m_handles.Begin(); }
  const_iterator End() const { return m_handles.End(); }
  void Add(SELK_HANDLE handle) { m_handles.PushBack(handle); }

 protected:
  // Enumerates the children of kind under parent from index 0 until the
  // library answers 3, skipping indexes that answer other failures; examine
  // gets each child. A library that never answers 3 is cut off after
  // kMaxWalk indexes.
  template <class Examine>
  static void Walk(SELK_HANDLE parent, uint32_t kind, Examine examine);
  // Opens and at once closes the roots 0x4002 and 0x4001 (the library
  // refreshes its view of the tree).
  static void Refresh();

  static constexpr uint32_t kMaxWalk = 4096;

 private:
  Common::list<SELK_HANDLE> m_handles;
};

// Logical drives under a controller handle (class 11 and class 7 records).
class LogicalDriveIterator : public SelkHandleIterator {
 public:
  struct _LOGICAL_DRIVE_INFO {
    uint16_t volumeNumber = 0;
    bool inUse = false;
    Common::string accessName;
    Common::string uniqueIdentifier;
    Common::string enclosureProductId;
    Common::string enclosureWwid;
    Common::string busId;
    Common::string targetId;
    Common::string lunId;
    Common::string diskId;
    bool remote = false;
  };

  // Lists every logical drive (kind 0x8003) of *controller.
  explicit LogicalDriveIterator(SELK_HANDLE* controller);
  virtual ~LogicalDriveIterator() {}

  // Getters add a default record for a handle the iterator does not hold.
  uint16_t GetVolumeNumber(SELK_HANDLE handle) { return m_info[handle].volumeNumber; }
  bool GetInUse(SELK_HANDLE handle) { return m_info[handle].inUse; }
  bool IsRemote(SELK_HANDLE handle) { return m_info[handle].remote; }
  Common::string GetAccessName(SELK_HANDLE handle) { return m_info[handle].accessName; }
  Common::string GetUniqueIdentifier(SELK_HANDLE handle) { return m_info[handle].uniqueIdentifier; }
  Common::string GetEnclosureProductId(SELK_HANDLE handle) { return m_info[handle].enclosureProductId; }
  Common::string GetEnclosureWwid(SELK_HANDLE handle) { return m_info[handle].enclosureWwid; }
  Common::string GetBusId(SELK_HANDLE handle) { return m_info[handle].busId; }
  Common::string GetTargetId(SELK_HANDLE handle) { return m_info[handle].targetId; }
  Common::string GetLunId(SELK_HANDLE handle) { return m_info[handle].lunId; }
  Common::string GetDiskId(SELK_HANDLE handle) { return m_info[handle].diskId; }

 protected:
  // For the subclasses: enumerate kind, falling back to 0x8003 when the
  // library does not support it. The walk runs in Enumerate, after the
  // subclass exists, so that its Keep is the one called.
  struct Deferred {};
  explicit LogicalDriveIterator(Deferred) {}
  void Enumerate(SELK_HANDLE* controller, uint32_t kind);

  // True when the candidate (its class-7 record) is to be listed.
  virtual bool Keep(const _SELK_LOGICAL_DRIVE_INFO& record);

 private:
  void Examine(SELK_HANDLE child);

  std::unordered_map<SELK_HANDLE, _LOGICAL_DRIVE_INFO> m_info;
};

// Logical drives of the controller itself (record byte 66 == 0); kind 0x8009.
class LocalLogicalDriveIterator : public LogicalDriveIterator {
 public:
  explicit LocalLogicalDriveIterator(SELK_HANDLE* controller);

 protected:
  bool Keep(const _SELK_LOGICAL_DRIVE_INFO& record) override;
};

// Volumes of external storage seen through the controller (byte 66 != 0);
// kind 0x800A.
class RemoteLogicalDriveIterator : public LogicalDriveIterator {
 public:
  explicit RemoteLogicalDriveIterator(SELK_HANDLE* controller);

 protected:
  bool Keep(const _SELK_LOGICAL_DRIVE_INFO& record) override;
};

#include "selk/CallCache.h"

template <class Examine>
void SelkHandleIterator::Walk(SELK_HANDLE parent, uint32_t kind, Examine examine) {
  for (uint32_t index = 0; index < kMaxWalk; ++index) {
    SELK_HANDLE child = nullptr;
    const uint32_t status = CacheEnumObject(parent, kind, index, &child, nullptr, nullptr);
    if (status == SELK_STATUS_NO_MORE_OBJECTS) {
      return;
    }
    if (status == SELK_STATUS_SUCCESS) {
      examine(child);
    }
  }
}
