/*
 * Gives a tape drive its type and number attributes when it is made, and hands operations to its
 * own visitor interface.
 */
#include "schema/TapeDrive.h"

#include "common/Convert.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

TapeDrive::TapeDrive(SELK_HANDLE handle, uint16_t deviceNumber)
    : ConcreteSCSIDevice(handle), m_deviceNumber(deviceNumber) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_TAPE_DRIVE);
  SetDeviceAttribute(*this, "ATTR_NAME_DEVICE_NUMBER", Common::ToString(deviceNumber));
}

TapeDrive::TapeDrive(const TapeDrive& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      ConcreteSCSIDevice(other),
      DeviceOperationRegistry<TapeDrive>(other),
      Common::LocalStaticAllocator<TapeDrive, 129, 8>(),
      m_deviceNumber(other.m_deviceNumber) {}

TapeDrive::~TapeDrive() {}

// The cast gives null for another class, so the number is compared between tape drives alone.
// Parents are not compared.
bool TapeDrive::IsSameDevice(const Core::Device& other) const {
  const TapeDrive* drive = dynamic_cast<const TapeDrive*>(&other);
  return drive != nullptr && drive->m_deviceNumber == m_deviceNumber;
}

Core::OperationReturn TapeDrive::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorTapeDrive>(visitor, *this);
}

// Device number 5 gives the parent's controlling id followed by ",TD:5".
Common::string TapeDrive::pUniqueIdImpl() {
  return ControllingIdOfParent(*this) + ",TD:" + Common::ToString(m_deviceNumber);
}

}  // namespace Schema
