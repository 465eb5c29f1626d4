/*
 * Implements a logical drive whose properties live in its attributes rather than in fields. The
 * constructor publishes them, and the getters, identity and unique id parse or compare them
 * whenever asked, so a changed attribute takes effect at once. The volume handle goes to the SCSI
 * base class instead.
 */
#include "schema/LogicalDrive.h"

#include "common/Convert.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

namespace {

const char kDriveNumber[] = "ATTR_NAME_DRIVE_NUMBER";
const char kInUse[] = "ATTR_NAME_DRIVE_IN_USE_BY_OS";
const char kInUseTrue[] = "ATTR_VALUE_DRIVE_IN_USE_BY_OS_TRUE";
const char kState[] = "ATTR_NAME_STATE";

}  // namespace

LogicalDrive::LogicalDrive(uint16_t logicalDriveNumber, const Common::string& busId,
                           const Common::string& targetId, const Common::string& lunId,
                           const Common::string& diskId, SELK_HANDLE volumeHandle, bool inUseByOS,
                           const Common::string& accessName)
    : ConcreteSCSIDevice(volumeHandle) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
  SetDeviceAttribute(*this, kDriveNumber, Common::ToString(logicalDriveNumber));
  SetDeviceAttribute(*this, "ATTR_NAME_VOLUME_BUS_ID", busId);
  SetDeviceAttribute(*this, "ATTR_NAME_VOLUME_TARGET_ID", targetId);
  SetDeviceAttribute(*this, "ATTR_NAME_VOLUME_LUN_ID", lunId);
  SetDeviceAttribute(*this, "ATTR_NAME_VOLUME_DISK_ID", diskId);
  SetDeviceAttribute(*this, kInUse, inUseByOS ? kInUseTrue : "ATTR_VALUE_DRIVE_IN_USE_BY_OS_FALSE");
  // Without an access name the attribute stays absent rather than empty, so HasAttribute tells the
  // two cases apart.
  if (!accessName.IsEmpty()) {
    SetDeviceAttribute(*this, "ATTR_NAME_DRIVE_ACCESS_NAME", accessName);
  }
}

LogicalDrive::LogicalDrive(const LogicalDrive& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      ConcreteSCSIDevice(other),
      DeviceOperationRegistry<LogicalDrive>(other),
      Common::LocalStaticAllocator<LogicalDrive, 33, 8>() {}

LogicalDrive::~LogicalDrive() {}

uint16_t LogicalDrive::GetDriveNumber() const {
  // Starting at 0 gives a defined result should the conversion not write a number.
  uint16_t number = 0;
  Common::StringToUInt16(number, GetValueString(kDriveNumber));
  return number;
}

bool LogicalDrive::IsDriveInUseByOS() const { return HasAttributeValue(kInUse, kInUseTrue); }

void LogicalDrive::AddState(const Common::string& value) {
  // The list is read out, extended and written back as a whole. The first call finds no attribute
  // and starts from an empty list, so adding A and then B leaves A, B.
  Core::AttributeList states;
  if (HasAttribute(kState)) {
    states = GetValue(kState).AsList();
  }
  states.PushBack(Core::AttributeValue(value));
  SetDeviceAttribute(*this, kState, Core::AttributeValue(states));
}

bool LogicalDrive::IsSameDevice(const Core::Device& other) const {
  // The parent is not compared, so drives numbered 1 on two controllers match here; their ids
  // differ in the controlling device's part.
  return other.HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE) &&
         other.GetValueString(kDriveNumber) == GetValueString(kDriveNumber);
}

Core::OperationReturn LogicalDrive::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorLogicalDrive>(visitor, *this);
}

Common::string LogicalDrive::pUniqueIdImpl() {
  return ControllingIdOfParent(*this) + ",LD:" + GetValueString(kDriveNumber);
}

}  // namespace Schema
