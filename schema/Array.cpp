#include "schema/Array.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceLock.h"
#include "core/DeviceLookup.h"
#include "schema/ArrayIds.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

Array::Array(uint16_t arrayNumber, const DriveMap& logicalDriveMap, const DriveMap& dataDriveMap,
             const DriveMap& transientDataDriveMap, const DriveMap& spareDriveMap,
             const DriveMap& activeSpareDriveMap, const DriveMap& failedDriveMap,
             const Common::list<LogicalDriveVolumeRecord>& records, int32_t spareRebuildMode,
             bool acceleratedIOPath)
    : m_records(records),
      m_arrayNumber(arrayNumber),
      m_logicalDriveMap(logicalDriveMap),
      m_dataDriveMap(dataDriveMap),
      m_transientDataDriveMap(transientDataDriveMap),
      m_spareDriveMap(spareDriveMap),
      m_activeSpareDriveMap(activeSpareDriveMap),
      m_failedDriveMap(failedDriveMap),
      m_spareRebuildMode(spareRebuildMode),
      m_acceleratedIOPath(acceleratedIOPath),
      m_removed(false) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY);
  SetDeviceAttribute(*this, "ATTR_NAME_ARRAY_NUMBER", Common::ToString(arrayNumber));
  if (spareRebuildMode == 0) {
    SetDeviceAttribute(*this, "ATTR_NAME_SPARE_REBUILD_MODE", "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED");
  } else if (spareRebuildMode == 1) {
    SetDeviceAttribute(*this, "ATTR_NAME_SPARE_REBUILD_MODE", "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING");
  }
}

Array::Array(const Array& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<Array>(other),
      Common::LocalStaticAllocator<Array, 33, 8>(),
      m_records(other.m_records),
      m_arrayNumber(other.m_arrayNumber),
      m_logicalDriveMap(other.m_logicalDriveMap),
      m_dataDriveMap(other.m_dataDriveMap),
      m_transientDataDriveMap(other.m_transientDataDriveMap),
      m_spareDriveMap(other.m_spareDriveMap),
      m_activeSpareDriveMap(other.m_activeSpareDriveMap),
      m_failedDriveMap(other.m_failedDriveMap),
      m_spareRebuildMode(other.m_spareRebuildMode),
      m_acceleratedIOPath(other.m_acceleratedIOPath),
      m_removed(other.m_removed),
      m_id(other.m_id),
      m_idGiven(other.m_idGiven),
      m_idPassedOn(other.m_idPassedOn) {}

Array::~Array() {}

void Array::AddLogicalDrive(uint16_t logicalDriveNumber) {
  if (logicalDriveNumber >= m_logicalDriveMap.BitCount() || m_logicalDriveMap.Test(logicalDriveNumber)) return;
  m_logicalDriveMap.Set(logicalDriveNumber, true);
  Changed();
}

void Array::RemoveLogicalDrive(uint16_t logicalDriveNumber) {
  if (!m_logicalDriveMap.Test(logicalDriveNumber)) return;
  m_logicalDriveMap.ClearDrive(logicalDriveNumber);
  Changed();
}

bool Array::IsSameDevice(const Core::Device& other) const {
  const Array* array = dynamic_cast<const Array*>(&other);
  return array != nullptr && array->m_dataDriveMap == m_dataDriveMap;
}

void Array::UpdateFrom(Common::shared_ptr<Core::Device> device) {
  const Array* found = dynamic_cast<const Array*>(device.Get());
  if (found == nullptr || found == this) {
    return;
  }
  SetShown(m_arrayNumber, found->m_arrayNumber);
  SetShown(m_logicalDriveMap, found->m_logicalDriveMap);
  SetShown(m_dataDriveMap, found->m_dataDriveMap);
  SetShown(m_transientDataDriveMap, found->m_transientDataDriveMap);
  SetShown(m_spareDriveMap, found->m_spareDriveMap);
  SetShown(m_activeSpareDriveMap, found->m_activeSpareDriveMap);
  SetShown(m_failedDriveMap, found->m_failedDriveMap);
  SetShown(m_spareRebuildMode, found->m_spareRebuildMode);
  // The records and their serial are discovery's hand-over to the logical
  // drives' discovery, which the tree shows as the logical drives.
  m_records.Clear();
  m_records = found->m_records;
  m_recordsSerial = found->m_recordsSerial;
  SetShown(m_acceleratedIOPath, found->m_acceleratedIOPath);
  SetShown(m_removed, false);
  // Back after a reshaped array took the id: two arrays never share one.
  if (m_idPassedOn) {
    m_idPassedOn = false;
    m_idGiven = false;
    Changed();
  }
}

Core::OperationReturn Array::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorArray>(visitor, *this);
}

void Array::TakeId() {
  const Common::shared_ptr<Core::Device> parent = GetParent();
  ArrayIdSource* source = dynamic_cast<ArrayIdSource*>(ControllingDeviceOf(parent.Get()));
  if (source == nullptr) return;
  Core::DeviceLock lock(*parent);
  // The arrays that were not found again in this re-enumeration are still
  // listed until it ends. One that held drives this one holds, or is still
  // moving its data from, and a logical drive it holds (or, like it, none),
  // was reshaped into this one: a split's copy or an array made on freed
  // drives holds other logical drives.
  PhysicalDriveMap drives(m_dataDriveMap);
  drives |= m_transientDataDriveMap;
  const bool holdsNone = m_logicalDriveMap.Count() == 0;
  // Failing that, one that held the same volumes moved onto other drives
  // before any reading saw it under way.
  for (int byVolumes = 0; byVolumes < 2; ++byVolumes) {
    for (Core::DeviceList::iterator it = parent->ChildrenBegin(); it != parent->ChildrenEnd(); ++it) {
      Array* gone = dynamic_cast<Array*>(it->Get());
      if (gone == nullptr || gone == this || gone->IsPresent() || !gone->m_idGiven || gone->m_idPassedOn)
        continue;
      const bool reshaped =
          (drives.Intersects(gone->m_dataDriveMap) || drives.Intersects(gone->m_transientDataDriveMap)) &&
          (holdsNone ? gone->m_logicalDriveMap.Count() == 0
                     : m_logicalDriveMap.Intersects(gone->m_logicalDriveMap));
      if (byVolumes ? HoldsTheVolumesOf(*gone) : reshaped) {
        gone->m_idPassedOn = true;
        GiveId(gone->m_id);
        return;
      }
    }
  }
  GiveId(source->TakeArrayId(m_arrayNumber));
}

void Array::GiveId(uint32_t id) {
  // Before the id was given the array answered its number in its place.
  if (id != (m_idGiven ? m_id : uint32_t(m_arrayNumber))) Changed();
  m_id = id;
  m_idGiven = true;
}

void Array::PassIdTo(Array& successor) {
  if (&successor == this) return;
  if (!m_idGiven) TakeId();
  if (!m_idGiven) return;
  successor.GiveId(m_id);
  successor.m_idPassedOn = false;
  m_idPassedOn = true;
}

bool Array::HoldsTheVolumesOf(Array& gone) {
  if (m_logicalDriveMap.Count() == 0 || !(m_logicalDriveMap == gone.m_logicalDriveMap)) return false;
  for (size_t n = 0; n < m_logicalDriveMap.BitCount() && n <= 0xFFFF; ++n) {
    if (!m_logicalDriveMap.Test(n)) continue;
    Common::string volume;
    for (Core::DeviceList::iterator it = gone.ChildrenBegin(); it != gone.ChildrenEnd(); ++it) {
      if ((*it)->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE) &&
          (*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER") == Common::ToString(uint16_t(n)))
        volume = (*it)->GetValueString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER");
    }
    if (volume.IsEmpty()) return false;
    SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> identify(uint16_t(n), 0, 0);
    if (!identify.Perform(*this) || VolumeIdentifierText(*identify.Data()) != volume) return false;
  }
  return true;
}

Common::string Array::pUniqueIdImpl() {
  if (!m_idGiven) TakeId();
  return ControllingIdOfParent(*this) + ",A:" + Common::ToString(m_idGiven ? m_id : uint32_t(m_arrayNumber));
}

}  // namespace Schema

Common::string DriveTypeMixingName(const uint8_t& code) {
  switch (code) {
    case 1:
      return "ATTR_VALUE_DRIVE_TYPE_MIXING_NO_RESTRICTION";
    case 2:
      return "ATTR_VALUE_DRIVE_TYPE_MIXING_SAS_ONLY";
    case 3:
      return "ATTR_VALUE_DRIVE_TYPE_MIXING_SATA_ONLY";
    default:
      return "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED";
  }
}
