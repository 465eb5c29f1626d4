#include "discovery/CapabilityMask.h"

#include <cstring>

#include "core/AttributeValue.h"
#include "core/OperationReturn.h"
#include "core/Preview.h"
#include "discovery/CodeNames.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

namespace {

struct Switch {
  const char* argument;
  bool (*get)();
};

// In the order the argument description lists them.
const Switch kSwitches[] = {
    {"ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL", &GetCapabilityMaskExperimental},
    {"ATTR_NAME_CAPABILITY_MASK_ZAVO", &GetCapabilityMaskZavo},
    {"ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT", &GetCapabilityMaskLDAlignment},
    {"ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER", &GetCapabilityMaskGenericController},
    {"ATTR_NAME_CAPABILITY_MASK_OFFLINE", &GetCapabilityMaskOffline},
    {"ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG", &GetCapabilityMaskQuenbyDebug},
    {"ATTR_NAME_CAPABILITY_MASK_TOLLARD_DEBUG", &GetCapabilityMaskTollardDebug},
};

// "ATTR_NAME_X" -> "ATTR_VALUE_X" + suffix.
Common::string ValueOf(const char* argument, const char* suffix) {
  return Common::string("ATTR_VALUE_") + (argument + std::strlen("ATTR_NAME_")) + suffix;
}

constexpr char kGenericArgument[] = "ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER";
constexpr char kGenericName[] = "ATTR_VALUE_CONTROLLER_NAME_GENERIC";

// Whether discovery names the device, or shows it at all, by the
// generic-controller switch (Discovery::ControllerNameFromSubsystemId).
bool FollowsGenericSwitch(const Core::Device& device) {
  const Common::string type = device.GetValueString(Schema::ATTR_NAME_TYPE);
  if (type == Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
    return device.HasAttributeValue("ATTR_NAME_CONTROLLER_NAME", kGenericName);
  }
  if (type == Schema::ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER) {
    return device.HasAttribute("ATTR_NAME_SUBSYSTEM_ID") &&
           !Discovery::ControllerTableNames(device.GetValueString("ATTR_NAME_SUBSYSTEM_ID"));
  }
  if (type == Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM) {
    const Schema::StorageSystem* system = dynamic_cast<const Schema::StorageSystem*>(&device);
    return system != nullptr && !Discovery::ControllerTableNames(system->GetProductId());
  }
  return false;
}

bool IsSwitchArgument(const Common::string& name) {
  for (const Switch& entry : kSwitches) {
    if (name == entry.argument) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetCapabilityMask::Visit(Schema::DezOraz&) {
  // A preview checks every argument as the write does and sets no switch.
  const bool preview = Core::Preview::Active() != nullptr;
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    if (it->first != SET || !IsSwitchArgument(it->second.first)) {
      return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    }
    // A value other than the two is ignored.
    if (!preview) SetCapabilityMaskSwitch(it->second.first, it->second.second.ToString());
  }
  if (preview) Core::Preview::Withholds();
  return Core::OperationReturn();
}

Core::DeviceOperation::RootReach WriteSetCapabilityMask::ReachOf(Core::Device& topLevel) {
  // As the write reads its arguments: in order up to one it refuses, a value
  // other than the two ignored.
  bool generic = GetCapabilityMaskGenericController();
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    if (it->first != SET || !IsSwitchArgument(it->second.first)) break;
    if (it->second.first != kGenericArgument) continue;
    const Common::string value = it->second.second.ToString();
    if (value == ValueOf(kGenericArgument, "_ENABLE")) generic = true;
    if (value == ValueOf(kGenericArgument, "_DISABLE")) generic = false;
  }
  return generic != GetCapabilityMaskGenericController() && FollowsGenericSwitch(topLevel) ? RootReach::kHides
                                                                                            : RootReach::kNone;
}

Common::shared_ptr<Core::Capability> WriteSetCapabilityMask::GetCapabilities(
    Common::shared_ptr<Core::Device>) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  for (const Switch& entry : kSwitches) {
    const bool on = entry.get();
    Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
        entry.argument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
        Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
        Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    Core::CapabilityPublisher::Publish(*argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(
                                                      ValueOf(entry.argument, "_ENABLE"), false, on)));
    Core::CapabilityPublisher::Publish(*argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(
                                                      ValueOf(entry.argument, "_DISABLE"), true, !on)));
    Core::CapabilityPublisher::Publish(*root, argument);
  }
  return root;
}

}  // namespace Operations
