/*
 * Holds what discovery learned about one drive enclosure and carries it over when the enclosure is
 * found again. The box and serial number are published as attributes, while the identity key,
 * addresses and processor live in members, so UpdateFrom has to copy those itself. The key decides
 * whether two enclosures are the same and also ends the unique id.
 */
#include "schema/StorageEnclosure.h"

#include "common/Convert.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

// The address list and the processor start empty; they are filled afterwards through AddPortBox
// and SetEnclosureProcessor.
StorageEnclosure::StorageEnclosure(uint8_t boxNumber, const Common::string& serialNumber,
                                   const Common::string& identityKey, const uint8_t& passThroughAddress)
    : m_identityKey(identityKey), m_passThroughAddress(passThroughAddress) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
  SetDeviceAttribute(*this, "ATTR_NAME_BOX", Common::ToString(boxNumber));
  SetDeviceAttribute(*this, "ATTR_NAME_SERIAL_NUMBER", serialNumber);
}

StorageEnclosure::StorageEnclosure(const StorageEnclosure& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<StorageEnclosure>(other),
      Common::LocalStaticAllocator<StorageEnclosure, 9, 8>(),
      m_identityKey(other.m_identityKey),
      m_portBoxes(other.m_portBoxes),
      m_passThroughAddress(other.m_passThroughAddress),
      m_processor(other.m_processor) {}

StorageEnclosure::~StorageEnclosure() {}

bool StorageEnclosure::IsSameDevice(const Core::Device& other) const {
  const StorageEnclosure* enclosure = dynamic_cast<const StorageEnclosure*>(&other);
  // Box and serial number play no part here, so enclosures that differ in both still match on an
  // equal key.
  return enclosure != nullptr && enclosure->m_identityKey == m_identityKey;
}

void StorageEnclosure::UpdateFrom(Common::shared_ptr<Core::Device> device) {
  const StorageEnclosure* found = dynamic_cast<const StorageEnclosure*>(device.Get());
  // The self test matters: clearing m_portBoxes below would also empty the source list, and the
  // addresses would be lost.
  if (found == nullptr || found == this) {
    return;
  }
  m_identityKey = found->m_identityKey;
  m_portBoxes.Clear();
  m_portBoxes = found->m_portBoxes;
  m_passThroughAddress = found->m_passThroughAddress;
  m_processor = found->m_processor;
}

Core::OperationReturn StorageEnclosure::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorStorageEnclosure>(visitor, *this);
}

Common::string StorageEnclosure::pUniqueIdImpl() {
  return ControllingIdOfParent(*this) + ",SE:" + m_identityKey;
}

}  // namespace Schema
