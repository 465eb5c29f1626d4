/*
 * Implements a locked-up controller that is known by a key text. The key is kept as a field and is
 * not published as an attribute here; identity and unique id both come from it, so equal keys mean
 * equal ids.
 */
#include "schema/FailedArrayController.h"

#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

FailedArrayController::FailedArrayController(const Common::string& key) : m_key(key) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER);
}

FailedArrayController::FailedArrayController(const FailedArrayController& other)
    : CloneableInherit(other),
      DeviceOperationRegistry<FailedArrayController>(other),
      Common::LocalStaticAllocator<FailedArrayController, 3, 8>(),
      m_key(other.m_key) {}

FailedArrayController::~FailedArrayController() {}

bool FailedArrayController::IsSameDevice(const Core::Device& other) const {
  const FailedArrayController* controller = dynamic_cast<const FailedArrayController*>(&other);
  return controller != nullptr && controller->m_key == m_key;
}

Core::OperationReturn FailedArrayController::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorFailedArrayController>(visitor, *this);
}

// No parent id goes in front, so the key alone has to tell these controllers apart.
Common::string FailedArrayController::pUniqueIdImpl() { return Common::string("FAC:") + m_key; }

}  // namespace Schema
