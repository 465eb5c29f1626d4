/*
 * Provides two tree nodes for devices of another family: a controller and a drive. Each sets its
 * type attribute when built, is recognised by its class and m_key together, and passes itself to
 * the visitor interface of its own class in Accept. The controller receives its key in the
 * constructor, while the drive starts with an empty one that SetIdentityKey fills later.
 */
#include "schema/NonTessarDevices.h"

#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

NonTessarController::NonTessarController(SELK_HANDLE handle, const Common::string& key)
    : ConcreteSelkDevice(handle), ConcreteSCSIDevice(handle), m_key(key) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER);
}

// The allocator base is built anew, while the other listed bases and the key are taken from the
// source, so a copy counts as the same device.
NonTessarController::NonTessarController(const NonTessarController& other)
    : CloneableInherit(other),
      ConcreteSelkDevice(other),
      ConcreteSCSIDevice(other),
      DeviceOperationRegistry<NonTessarController>(other),
      Common::LocalStaticAllocator<NonTessarController, 3, 8>(),
      m_key(other.m_key) {}

NonTessarController::~NonTessarController() {}

bool NonTessarController::IsSameDevice(const Core::Device& other) const {
  const NonTessarController* controller = dynamic_cast<const NonTessarController*>(&other);
  return controller != nullptr && controller->m_key == m_key;
}

Core::OperationReturn NonTessarController::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorNonTessarController>(visitor, *this);
}

Common::string NonTessarController::pUniqueIdImpl() { return Common::string("NONTSC:") + m_key; }

NonTessarPhysicalDrive::NonTessarPhysicalDrive(SELK_HANDLE handle)
    : ConcreteSCSIDevice(handle), ConcreteSelkDevice(handle) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE);
}

NonTessarPhysicalDrive::NonTessarPhysicalDrive(const NonTessarPhysicalDrive& other)
    : CloneableInherit(other),
      ConcreteSCSIDevice(other),
      ConcreteSelkDevice(other),
      DeviceOperationRegistry<NonTessarPhysicalDrive>(other),
      Common::LocalStaticAllocator<NonTessarPhysicalDrive, 129, 8>(),
      m_key(other.m_key) {}

NonTessarPhysicalDrive::~NonTessarPhysicalDrive() {}

bool NonTessarPhysicalDrive::IsSameDevice(const Core::Device& other) const {
  const NonTessarPhysicalDrive* drive = dynamic_cast<const NonTessarPhysicalDrive*>(&other);
  // Two drives whose keys are both still empty compare as equal, and their ids are both just
  // "NONTSPD:", so the key must be set before either is relied on.
  return drive != nullptr && drive->m_key == m_key;
}

Core::OperationReturn NonTessarPhysicalDrive::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorNonTessarPhysicalDrive>(visitor, *this);
}

Common::string NonTessarPhysicalDrive::pUniqueIdImpl() { return Common::string("NONTSPD:") + m_key; }

}  // namespace Schema
