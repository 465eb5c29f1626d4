/*
 * Keeps the state of one array and turns array numbers into letters and a mixing code into its
 * value name. Discovery builds a fresh Array; IsSameDevice matches it by data drives, and
 * UpdateFrom copies its state into the array it is given to. Shown fields change through SetShown
 * or Changed, so that the state generation follows. The unique id rests on the number the array
 * was made with until SetGivenId supplies an id, so texts read before and after that call may
 * differ.
 */
#include "schema/Array.h"

#include "common/Convert.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

Common::string ArrayLabelOf(uint16_t number) {
  // Eight letters are ample, since the largest 16-bit number needs four. They are filled from the
  // end because the last letter is found first.
  char letters[8];
  std::size_t start = sizeof(letters);
  uint32_t n = number;
  for (;;) {
    letters[--start] = static_cast<char>('A' + n % 26);
    if (n < 26) break;
    // The minus one makes the numbering bijective: 26 writes A, goes on with 26 / 26 - 1 = 0 and
    // writes another A, giving AA. Without it 26 would read BA.
    n = n / 26 - 1;
  }
  return Common::string(letters + start, sizeof(letters) - start);
}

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
      m_removed(false),
      m_foundNumber(arrayNumber) {
  // ArrayController::AddChild tells arrays from other children by this attribute.
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY);
  SetDeviceAttribute(*this, "ATTR_NAME_ARRAY_NUMBER", Common::ToString(arrayNumber));
  // A mode other than 0 or 1 is stored, but sets no mode attribute.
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
      m_foundNumber(other.m_foundNumber),
      m_id(other.m_id),
      m_hasId(other.m_hasId) {}

Array::~Array() {}

void Array::AddLogicalDrive(uint16_t logicalDriveNumber) {
  // The range test must come first, as it keeps Test from seeing a number outside the map. A bit
  // already set returns before Changed, so nothing counts as a change.
  if (logicalDriveNumber >= m_logicalDriveMap.BitCount() || m_logicalDriveMap.Test(logicalDriveNumber)) return;
  m_logicalDriveMap.Set(logicalDriveNumber, true);
  Changed();
}

void Array::RemoveLogicalDrive(uint16_t logicalDriveNumber) {
  if (!m_logicalDriveMap.Test(logicalDriveNumber)) return;
  m_logicalDriveMap.ClearDrive(logicalDriveNumber);
  Changed();
}

// The array number plays no part, so a renumbered array still matches. A device of another type
// gives a null cast and answers false.
bool Array::IsSameDevice(const Core::Device& other) const {
  const Array* array = dynamic_cast<const Array*>(&other);
  return array != nullptr && array->m_dataDriveMap == m_dataDriveMap;
}

void Array::UpdateFrom(Common::shared_ptr<Core::Device> device) {
  const Array* found = dynamic_cast<const Array*>(device.Get());
  // The self test matters because the records are cleared before they are copied: updating an
  // array from itself would lose them.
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
  // An array that discovery has found again is no longer removed.
  SetShown(m_removed, false);
}

Core::OperationReturn Array::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorArray>(visitor, *this);
}

void Array::SetGivenId(uint32_t id) {
  // Both fields are set before the attribute below, whose text is built from them.
  m_id = id;
  m_hasId = true;
  // What the tree shows of the id is this attribute: set to the text it
  // had, it leaves the state generation where it was (core/PassMemo.h), so
  // an array given the id it had, or the number it showed, changes nothing.
  SetAttribute(Core::Attribute(ATTR_NAME_UNIQUE_ID, GetUniqueId()));
}

Common::string Array::pUniqueIdImpl() {
  // The found number does not follow UpdateFrom: an array made as 2 and renumbered to 1 still ends
  // in ",A:2" until an id is given.
  return ControllingIdOfParent(*this) + ",A:" + Common::ToString(m_hasId ? m_id : uint32_t(m_foundNumber));
}

}  // namespace Schema

Common::string DriveTypeMixingName(const uint8_t& code) {
  // Code 0 and codes from 4 up fall to the default, the not-allowed name.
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
