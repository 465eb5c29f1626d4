/*
 * Gives a drive cage its published attributes, its identity and its unique id. The constructor
 * keeps port, box, port name and bay map as fields and publishes the type and port name; matching
 * and the id then read the fields, not the attributes. A cage found again is matched by
 * IsSameDevice, and UpdateFrom carries its state into the instance already held.
 */
#include "schema/DriveCage.h"

#include "common/Convert.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

DriveCage::DriveCage(uint8_t portNumber, uint8_t boxNumber, const Common::string& portName,
                     const DriveMap& bayMap)
    : m_portNumber(portNumber), m_boxNumber(boxNumber), m_portName(portName), m_bayMap(bayMap) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DRIVE_CAGE);
  SetDeviceAttribute(*this, "ATTR_NAME_PORT", portName);
}

DriveCage::DriveCage(const DriveCage& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<DriveCage>(other),
      Common::LocalStaticAllocator<DriveCage, 9, 8>(),
      m_portNumber(other.m_portNumber),
      m_boxNumber(other.m_boxNumber),
      m_portName(other.m_portName),
      m_bayMap(other.m_bayMap) {}

DriveCage::~DriveCage() {}

// The bay map is left out of the comparison, so a cage whose drives have changed still matches and
// UpdateFrom can bring in its new map.
bool DriveCage::IsSameDevice(const Core::Device& other) const {
  const DriveCage* cage = dynamic_cast<const DriveCage*>(&other);
  return cage != nullptr && cage->m_portNumber == m_portNumber && cage->m_boxNumber == m_boxNumber &&
         cage->m_portName == m_portName;
}

void DriveCage::UpdateFrom(Common::shared_ptr<Core::Device> device) {
  const DriveCage* found = dynamic_cast<const DriveCage*>(device.Get());
  // A failed cast and an update from itself both end here with nothing changed.
  if (found == nullptr || found == this) {
    return;
  }
  m_portNumber = found->m_portNumber;
  m_boxNumber = found->m_boxNumber;
  m_portName = found->m_portName;
  SetShown(m_bayMap, found->m_bayMap);
}

Core::OperationReturn DriveCage::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorDriveCage>(visitor, *this);
}

Common::string DriveCage::pUniqueIdImpl() {
  return ControllingIdOfParent(*this) + ",DC:" + Common::ToString(m_portNumber) +
         Common::ToString(m_boxNumber) + m_portName;
}

}  // namespace Schema
