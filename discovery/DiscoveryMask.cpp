#include "discovery/DiscoveryMask.h"

#include "common/Map.h"
#include "common/StringList.h"
#include "core/AttributeValue.h"
#include "discovery/CodeNames.h"

namespace {

constexpr char kMaskEnabled[] = "ATTR_VALUE_MASK_TYPE_ENABLED";
constexpr char kMaskDisabled[] = "ATTR_VALUE_MASK_TYPE_DISABLED";
constexpr char kMaskTypeArgument[] = "ATTR_NAME_MASK_TYPE";
constexpr char kControllerArgument[] = "ATTR_NAME_CONTROLLER_NAME";
constexpr char kStorageSystemArgument[] = "ATTR_NAME_STORAGE_SYSTEM_NAME";

struct Mask {
  Common::string type = kMaskDisabled;
  Common::StringList controllers{false};
  Common::StringList storageSystems{false};
};

Mask& TheMask() {
  static Mask mask;
  return mask;
}

bool IsAllowed(const Common::StringList& list, const Common::string& name) {
  const Mask& mask = TheMask();
  if (mask.type == kMaskEnabled) {
    return list.Contains(name);
  }
  if (mask.type == kMaskDisabled) {
    return !list.Contains(name);
  }
  return false;
}

Common::shared_ptr<Core::Capability> ArgumentClass(const char* name, const char* cardinality) {
  return Common::shared_ptr<Core::Capability>(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING, cardinality,
      Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE, Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

void Offer(Core::Capability& argument, const Common::string& value, bool isDefault, bool isCurrent) {
  Core::CapabilityPublisher::Publish(
      argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, isCurrent)));
}

}  // namespace

bool IsControllerNameAllowed(const Common::string& name) { return IsAllowed(TheMask().controllers, name); }

bool IsStorageSystemNameAllowed(const Common::string& name) {
  return IsAllowed(TheMask().storageSystems, name);
}

Common::string BusTypeName(uint32_t code) {
  static const char* const kNames[] = {"ATTR_VALUE_BUS_TYPE_ISA", "ATTR_VALUE_BUS_TYPE_EISA",
                                       "ATTR_VALUE_BUS_TYPE_PCI", "ATTR_VALUE_BUS_TYPE_SCSI",
                                       "ATTR_VALUE_BUS_TYPE_FIBRE"};
  return code < sizeof kNames / sizeof kNames[0] ? Common::string(kNames[code]) : Common::string();
}

namespace Operations {

Core::OperationReturn WriteAllowedControllerDiscovery::Visit(Schema::DezOraz&) {
  Mask& mask = TheMask();
  mask.type = GetArgumentString(kMaskTypeArgument);
  mask.controllers.Clear();
  mask.storageSystems.Clear();
  for (Core::DeviceOperation::ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    if (it->first != SET) {
      continue;
    }
    if (it->second.first == kStorageSystemArgument) {
      mask.storageSystems.Add(it->second.second.ToString());
    } else if (it->second.first == kControllerArgument) {
      mask.controllers.Add(it->second.second.ToString());
    }
  }
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Capability> WriteAllowedControllerDiscovery::GetCapabilities(
    Common::shared_ptr<Core::Device>) {
  const Mask& mask = TheMask();
  Common::shared_ptr<Core::Capability> root(new Core::Capability());

  Common::shared_ptr<Core::Capability> type =
      ArgumentClass(kMaskTypeArgument, Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE);
  const bool enabled = mask.type == kMaskEnabled;
  Offer(*type, kMaskDisabled, true, !enabled);
  Offer(*type, kMaskEnabled, false, enabled);
  Core::CapabilityPublisher::Publish(*root, type);

  Common::shared_ptr<Core::Capability> systems =
      ArgumentClass(kStorageSystemArgument, Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE);
  const Discovery::CodeNameTable& systemNames = Discovery::StorageSystemNameTable();
  Common::StringList offered(false);
  for (Discovery::CodeNameTable::const_iterator it = systemNames.Begin(); it != systemNames.End(); ++it) {
    if (!offered.Contains(it->second)) {
      offered.Add(it->second);
      Offer(*systems, it->second, false, mask.storageSystems.Contains(it->second));
    }
  }
  Core::CapabilityPublisher::Publish(*root, systems);

  Common::shared_ptr<Core::Capability> controllers =
      ArgumentClass(kControllerArgument, Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE);
  const Discovery::CodeNameTable& controllerNames = Discovery::ControllerNameTable();
  offered.Clear();
  for (Discovery::CodeNameTable::const_iterator it = controllerNames.Begin(); it != controllerNames.End();
       ++it) {
    if (!offered.Contains(it->second)) {
      offered.Add(it->second);
      Offer(*controllers, it->second, false, mask.controllers.Contains(it->second));
    }
  }
  Core::CapabilityPublisher::Publish(*root, controllers);
  return root;
}

}  // namespace Operations
