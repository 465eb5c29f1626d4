#include "discovery/CapabilityMask.h"

#include <cstring>

#include "core/AttributeValue.h"
#include "core/OperationReturn.h"
#include "core/WriteRun.h"
#include "discovery/CodeNames.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

namespace {

// What a switch, once turned, reaches of the work on a device.
enum class Reaches {
  // The devices whose discovery follows it (FollowsGenericSwitch).
  kDiscovery,
  // Every device: tasks read it to decide what they offer and plan, and
  // which devices' tasks it changes would take their offers worked out
  // under both values.
  kTasks,
  // Nothing: no task reads it.
  kNothing,
};

constexpr char kExperimental[] = "ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL";

struct Switch {
  const char* argument;
  bool (*get)();
  Reaches reaches;
};

// In the order the argument description lists them.
const Switch kSwitches[] = {
    {kExperimental, &GetCapabilityMaskExperimental, Reaches::kTasks},
    {"ATTR_NAME_CAPABILITY_MASK_ZAVO", &GetCapabilityMaskZavo, Reaches::kTasks},
    {"ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT", &GetCapabilityMaskLDAlignment, Reaches::kTasks},
    {"ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER", &GetCapabilityMaskGenericController, Reaches::kDiscovery},
    {"ATTR_NAME_CAPABILITY_MASK_OFFLINE", &GetCapabilityMaskOffline, Reaches::kTasks},
    {"ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG", &GetCapabilityMaskQuenbyDebug, Reaches::kTasks},
    {"ATTR_NAME_CAPABILITY_MASK_TOLLARD_DEBUG", &GetCapabilityMaskTollardDebug, Reaches::kNothing},
};

// "ATTR_NAME_X" -> "ATTR_VALUE_X" + suffix.
Common::string ValueOf(const char* argument, const char* suffix) {
  return Common::string("ATTR_VALUE_") + (argument + std::strlen("ATTR_NAME_")) + suffix;
}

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

// The switches as the write's arguments leave them: each argument in the
// order given (the experimental switch turning the alignment switch with
// it, a later alignment argument that one alone), up to the first argument
// the write refuses; a value other than the two changes nothing. The one
// reader of the arguments, for the perform and for what it would reach.
CapabilityMaskAfter SwitchesAfter(Core::DeviceOperation::ArgumentList::iterator begin,
                                  Core::DeviceOperation::ArgumentList::iterator end) {
  CapabilityMaskAfter after;
  for (Core::DeviceOperation::ArgumentList::iterator it = begin; it != end; ++it) {
    if (it->first != Core::DeviceOperation::SET || !IsSwitchArgument(it->second.first)) break;
    after.Set(it->second.first, it->second.second.ToString());
  }
  return after;
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetCapabilityMask::Visit(Schema::DezOraz&) {
  Core::OperationReturn result;
  // Every argument is checked before any switch is set.
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    if (it->first != SET || !IsSwitchArgument(it->second.first)) {
      return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    }
  }
  const CapabilityMaskAfter after = SwitchesAfter(ArgumentsBegin(), ArgumentsEnd());
  if (!Core::Apply(result)) return result;
  after.Apply();
  return result;
}

Core::DeviceOperation::RootReach WriteSetCapabilityMask::ReachOf(Core::Device& topLevel) {
  const CapabilityMaskAfter after = SwitchesAfter(ArgumentsBegin(), ArgumentsEnd());
  RootReach reach = RootReach::kNone;
  for (const Switch& entry : kSwitches) {
    if (!after.Turns(entry.argument)) continue;
    if (entry.reaches == Reaches::kDiscovery && FollowsGenericSwitch(topLevel)) return RootReach::kHides;
    if (entry.reaches == Reaches::kTasks) reach = RootReach::kChangesOffers;
  }
  return reach;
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
