/*
 * Decides for a rescan which discoveries and associations may run. The answer for a discovery
 * depends first on the type of the start device, held since construction, and then on the type of
 * the device asked about. The derived predicate keeps that answer and refuses every association.
 */
#include "core/ReenumeratePredicates.h"

namespace Interface {
namespace StorageMod {

namespace {

constexpr char OPERATION_DISCOVER_ARRAY_CONTROLLERS[] = "OPERATION_DISCOVER_ARRAY_CONTROLLERS";

}  // namespace

DefaultReenumeratePredicate::DefaultReenumeratePredicate(const Common::shared_ptr<Core::Device>& start)
    : m_start(start) {}

bool DefaultReenumeratePredicate::ShouldDiscover(const Common::shared_ptr<Core::Device>& device,
                                                 const Common::string& operation) {
  // Has to come before m_start is dereferenced; without a start or a device nothing is discovered.
  if (device.Get() == nullptr || m_start.Get() == nullptr) {
    return false;
  }
  if (!m_start->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, Core::Device::ATTR_VALUE_TYPE_MOD_ROOT)) {
    return true;
  }
  const Common::string type = device->GetValueString(Core::Device::ATTR_NAME_TYPE);
  if (type == Core::Device::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
    return false;
  }
  if (type == Core::Device::ATTR_VALUE_TYPE_STORAGE_SYSTEM) {
    // Started at the root, a storage system runs this one discovery and refuses its others.
    return operation == OPERATION_DISCOVER_ARRAY_CONTROLLERS;
  }
  return true;
}

}  // namespace StorageMod
}  // namespace Interface

TopLevelReenumeratePredicate::TopLevelReenumeratePredicate(const Common::shared_ptr<Core::Device>& start)
    : Interface::StorageMod::DefaultReenumeratePredicate(start) {}

bool TopLevelReenumeratePredicate::ShouldAssociate(const Common::shared_ptr<Core::Device>&,
                                                   const Common::string&) {
  return false;
}
