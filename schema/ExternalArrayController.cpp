/*
 * Implements an external array controller that is described by its pass-through target. The target
 * goes to the base class first, so the constructor body can already read the device number from it
 * and publish it. The same number ends the unique id, after the id of the controlling device,
 * while identity goes by the LUN address.
 */
#include "schema/ExternalArrayController.h"

#include "common/Convert.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

ExternalArrayController::ExternalArrayController(const PassThruTarget& target)
    : ConcretePassThruDevice(target) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER);
  SetDeviceAttribute(*this, "ATTR_NAME_DEVICE_NUMBER", Common::ToString(GetDeviceNumber()));
}

ExternalArrayController::ExternalArrayController(const ExternalArrayController& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      ConcretePassThruDevice(other),
      DeviceOperationRegistry<ExternalArrayController>(other),
      Common::LocalStaticAllocator<ExternalArrayController, 3, 8>() {}

ExternalArrayController::~ExternalArrayController() {}

uint16_t ExternalArrayController::GetDeviceNumber() const { return GetTarget().lunAddress[0]; }

bool ExternalArrayController::IsSameDevice(const Core::Device& other) const {
  const ExternalArrayController* controller = dynamic_cast<const ExternalArrayController*>(&other);
  // The address is handed over as a whole, not just the byte that GetDeviceNumber returns. The
  // null test has to come first, because a device of another class fails the cast.
  return controller != nullptr && SameLunAddress(controller->GetTarget().lunAddress, GetTarget().lunAddress);
}

Core::OperationReturn ExternalArrayController::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorExternalArrayController>(visitor, *this);
}

Common::string ExternalArrayController::pUniqueIdImpl() {
  return ControllingIdOfParent(*this) + ",EAC:" + Common::ToString(GetDeviceNumber());
}

}  // namespace Schema
