#pragma once

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "commands/DriveMap.h"
#include "common/Allocator.h"
#include "common/CloneableInherit.h"
#include "common/List.h"
#include "common/String.h"
#include "core/DeviceComposite.h"
#include "core/OperationRegistry.h"
#include "schema/Visitors.h"
#include "tables/Selk.h"

// One logical drive of an array as discovery found it; logical-drive discovery
// builds the array's logical drives from these.
struct LogicalDriveVolumeRecord {
  uint16_t logicalDriveNumber = 0;
  Common::string busId;
  Common::string targetId;
  Common::string lunId;
  Common::string diskId;
  SELK_HANDLE volumeHandle = nullptr;  // becomes the logical drive's SCSI handle
  uint8_t inUseByOS = 0;
  Common::string accessName;
};

// The array's letters from its number: bijective base 26 with the digits A
// to Z (0 A, 25 Z, 26 AA, 701 ZZ, 702 AAA, 65535 CRXP).
Common::string ArrayLabelOf(uint16_t number);

namespace Schema {

// One array of a controller: a group of physical drives over which logical
// drives are laid out. Two arrays are the same device exactly when their data
// drive maps are equal. Controller commands go to the nearest BMIC ancestor.
// Its number (and so its letter) is its place in the controller's order. Its
// id is given by its controlling device when the controller's arrays are
// read, by the rule schema/ArrayIds.h states; until then (a pending array a
// write plans on, an array a discovery outside a re-enumeration put in the
// tree) it has none, and its unique id shows the number it was found with in
// its place: no reply carries one, since the arrays are read before any reply
// is written.
class Array : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Array>,
              public BMICForwardDevice,
              public DeviceOperationRegistry<Array>,
              public Common::LocalStaticAllocator<Array, 33, 8> {
 public:
  // spareRebuildMode: 0 dedicated, 1 roaming.
  Array(uint16_t arrayNumber, const DriveMap& logicalDriveMap, const DriveMap& dataDriveMap,
        const DriveMap& transientDataDriveMap, const DriveMap& spareDriveMap,
        const DriveMap& activeSpareDriveMap, const DriveMap& failedDriveMap,
        const Common::list<LogicalDriveVolumeRecord>& records, int32_t spareRebuildMode,
        bool acceleratedIOPath);
  Array(const Array& other);
  ~Array() override;

  uint16_t GetArrayNumber() const { return m_arrayNumber; }
  // The maps are set through the setters below, each of which moves the
  // state generation when the map takes other bits (core/PassMemo.h).
  const LogicalDriveMap& GetLogicalDriveMap() const { return m_logicalDriveMap; }
  const PhysicalDriveMap& GetDataDriveMap() const { return m_dataDriveMap; }
  const PhysicalDriveMap& GetTransientDataDriveMap() const { return m_transientDataDriveMap; }
  const PhysicalDriveMap& GetSpareDriveMap() const { return m_spareDriveMap; }
  const PhysicalDriveMap& GetActiveSpareDriveMap() const { return m_activeSpareDriveMap; }
  const PhysicalDriveMap& GetFailedDriveMap() const { return m_failedDriveMap; }
  void SetLogicalDriveMap(const DriveMap& map) { SetShown(m_logicalDriveMap, map); }
  void SetDataDriveMap(const DriveMap& map) { SetShown(m_dataDriveMap, map); }
  void SetTransientDataDriveMap(const DriveMap& map) { SetShown(m_transientDataDriveMap, map); }
  void SetSpareDriveMap(const DriveMap& map) { SetShown(m_spareDriveMap, map); }
  void SetActiveSpareDriveMap(const DriveMap& map) { SetShown(m_activeSpareDriveMap, map); }
  void SetFailedDriveMap(const DriveMap& map) { SetShown(m_failedDriveMap, map); }
  // Sets or clears the number's bit; a number outside the map changes nothing.
  void AddLogicalDrive(uint16_t logicalDriveNumber);
  void RemoveLogicalDrive(uint16_t logicalDriveNumber);
  void SetRemoved(bool removed) { SetShown(m_removed, removed); }
  bool IsRemoved() const { return m_removed; }
  // The stored mode; setting it leaves "ATTR_NAME_SPARE_REBUILD_MODE" alone.
  int32_t GetSpareRebuildMode() const { return m_spareRebuildMode; }
  void SetSpareRebuildMode(int32_t mode) { SetShown(m_spareRebuildMode, mode); }
  bool IsAcceleratedIOPath() const { return m_acceleratedIOPath; }
  void SetAcceleratedIOPath(bool accelerated) { SetShown(m_acceleratedIOPath, accelerated); }
  const Common::list<LogicalDriveVolumeRecord>& GetLogicalDriveRecords() const { return m_records; }
  // The serial of the re-enumeration context whose array discovery made the
  // records (see Core::ReenumerationContext::Serial); 0 when not known.
  uint64_t GetRecordsSerial() const { return m_recordsSerial; }
  void SetRecordsSerial(uint64_t serial) { m_recordsSerial = serial; }

  // Another array with an equal data drive map.
  bool IsSameDevice(const Core::Device& other) const override;
  // Takes the number, maps, mode, records (with their serial) and acceleration
  // flag of the found array and clears the removed mark; the id stays until
  // the controlling device next gives the ids.
  void UpdateFrom(Common::shared_ptr<Core::Device> device) override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override;

  // Whether the controlling device gave the array its id, and which.
  bool HasId() const { return m_hasId; }
  uint32_t GivenId() const { return m_id; }

 private:
  friend class ArrayIdSource;
  // Reads the id given, or shows the number found with; sends nothing.
  Common::string pUniqueIdImpl() override;
  // The id is decided (ArrayIdSource::GiveArrayIds): "ATTR_NAME_UNIQUE_ID"
  // follows.
  void SetGivenId(uint32_t id);

  Common::list<LogicalDriveVolumeRecord> m_records;
  uint64_t m_recordsSerial = 0;
  uint16_t m_arrayNumber;
  LogicalDriveMap m_logicalDriveMap;
  PhysicalDriveMap m_dataDriveMap;
  PhysicalDriveMap m_transientDataDriveMap;
  PhysicalDriveMap m_spareDriveMap;
  PhysicalDriveMap m_activeSpareDriveMap;
  PhysicalDriveMap m_failedDriveMap;
  int32_t m_spareRebuildMode;
  bool m_acceleratedIOPath;
  bool m_removed;
  uint16_t m_foundNumber;  // the number it was made with: shown until an id is given
  uint32_t m_id = 0;
  bool m_hasId = false;
};

}  // namespace Schema

// The value name of a configuration's drive type mixing byte.
Common::string DriveTypeMixingName(const uint8_t& code);
