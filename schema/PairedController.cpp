/*
 * Provides the tree node for a controller's partner, which carries no number or key because its
 * class alone identifies it. Comparison ignores the parent, so only the unique id tells partners
 * of different controllers apart.
 */
#include "schema/PairedController.h"

#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

PairedController::PairedController() {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PAIRED_CONTROLLER);
}

PairedController::PairedController(const PairedController& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<PairedController>(other),
      Common::LocalStaticAllocator<PairedController, 33, 8>() {}

PairedController::~PairedController() {}

bool PairedController::IsSameDevice(const Core::Device& other) const {
  return dynamic_cast<const PairedController*>(&other) != nullptr;
}

Core::OperationReturn PairedController::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorPairedController>(visitor, *this);
}

// The fixed 0 suffices because a controller has at most one partner.
Common::string PairedController::pUniqueIdImpl() { return ParentId(*this) + ",PC:0"; }

}  // namespace Schema
