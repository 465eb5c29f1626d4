/*
 * Holds the mask that decides which controller and storage-system code names discovery may show,
 * and the operation that writes it. FromArguments turns an operation's arguments into a complete
 * mask; Visit puts that mask in force, while ReachOf builds the same mask only to compare it with
 * the current one through MaskChangesDevice. GetCapabilities describes the choices from the
 * code-name tables and marks what the current mask lists. The name tests, the operation and the
 * comparison all go through TheMask, so a write shows in the next test. BusTypeName is a separate
 * lookup that uses none of this.
 */
#include "discovery/DiscoveryMask.h"

#include <functional>
#include <string>

#include "common/Map.h"
#include "common/StringList.h"
#include "core/AttributeValue.h"
#include "core/EngineState.h"
#include "core/WriteRun.h"
#include "discovery/CodeNames.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

namespace {

// These two texts serve both as the values offered in the description and as the ones Allows
// compares with, so the two have to stay the same.
constexpr char kMaskEnabled[] = "ATTR_VALUE_MASK_TYPE_ENABLED";
constexpr char kMaskDisabled[] = "ATTR_VALUE_MASK_TYPE_DISABLED";
constexpr char kMaskTypeArgument[] = "ATTR_NAME_MASK_TYPE";
constexpr char kControllerArgument[] = "ATTR_NAME_CONTROLLER_NAME";
constexpr char kStorageSystemArgument[] = "ATTR_NAME_STORAGE_SYSTEM_NAME";

const Core::EngineState::PartKind kMask;

// The running engine's mask (core/EngineState.h).
Discovery::DiscoveryMask& TheMask() {
  return Core::EngineState::Current().Part<Discovery::DiscoveryMask>(kMask);
}

// Builds an argument that takes text from a closed set of values. The cardinality is what differs
// between callers: single for the mask type, multiple for the name lists.
Common::shared_ptr<Core::Capability> ArgumentClass(const char* name, const char* cardinality) {
  return Common::shared_ptr<Core::Capability>(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING, cardinality,
      Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE, Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

// Default and current are independent marks. The disabled type is both under the initial mask, and
// only the default once an allow list is in force.
void Offer(Core::Capability& argument, const Common::string& value, bool isDefault, bool isCurrent) {
  Core::CapabilityPublisher::Publish(
      argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, isCurrent)));
}

}  // namespace

bool IsControllerNameAllowed(const Common::string& name) { return TheMask().AllowsController(name); }

bool IsStorageSystemNameAllowed(const Common::string& name) { return TheMask().AllowsStorageSystem(name); }

namespace Discovery {

DiscoveryMask::DiscoveryMask() : m_type(kMaskDisabled) {}

DiscoveryMask DiscoveryMask::FromArguments(Core::DeviceOperation::ArgumentList::iterator begin,
                                           Core::DeviceOperation::ArgumentList::iterator end) {
  DiscoveryMask mask;
  // Each perform replaces the whole mask: the type is the first entry of its
  // name, whatever its kind, as DeviceOperation::GetArgumentString reads it,
  // the empty text (which allows no name) when left out; the lists hold the
  // names given, none when left out (the operation reads a list left out
  // empty: pListLeftOutImpl).
  mask.m_type = Common::string();
  bool typed = false;
  for (Core::DeviceOperation::ArgumentList::iterator it = begin; it != end; ++it) {
    const Common::string& name = it->second.first;
    // A flag is needed because the first type may itself be the empty text: given an empty type
    // and then the enabled one, the type stays empty. This test stands before the SET check below,
    // so an entry of another kind can still supply the type.
    if (!typed && name == kMaskTypeArgument) {
      mask.m_type = it->second.second.ToString();
      typed = true;
    }
    // From here on other kinds of entry are passed over, so they add no name to either list.
    if (it->first != Core::DeviceOperation::SET) continue;
    if (name == kStorageSystemArgument) {
      mask.m_storageSystems.Add(it->second.second.ToString());
    } else if (name == kControllerArgument) {
      mask.m_controllers.Add(it->second.second.ToString());
    }
  }
  return mask;
}

uint64_t DiscoveryMask::Digest() const {
  std::string text(m_type.CStr(), m_type.Length());
  for (const Common::StringList* list : {&m_controllers, &m_storageSystems}) {
    // A zero byte opens each list and a newline each name. Without them the names A and B would
    // digest like the single name AB, and a name moved from one list to the other would leave the
    // digest unchanged.
    text += '\0';
    for (Common::StringList::const_iterator it = list->Begin(); it != list->End(); ++it) {
      text += '\n';
      text.append(it->CStr(), it->Length());
    }
  }
  // The standard hash is sure to repeat only within one run of the program, so compare digests
  // within a process and do not store them.
  return std::hash<std::string>()(text);
}

bool DiscoveryMask::Allows(const Common::StringList& list, const Common::string& name) const {
  // With X alone in the list, the enabled type allows X and refuses Y, and the disabled type does
  // the reverse.
  if (m_type == kMaskEnabled) return list.Contains(name);
  if (m_type == kMaskDisabled) return !list.Contains(name);
  return false;
}

bool DiscoveryMask::AllowsController(const Common::string& name) const { return Allows(m_controllers, name); }

bool DiscoveryMask::AllowsStorageSystem(const Common::string& name) const {
  return Allows(m_storageSystems, name);
}

bool MaskChangesDevice(const DiscoveryMask& mask, const Core::Device& device) {
  const DiscoveryMask& now = TheMask();
  // As discovery tests them: a local or failed controller only by a name it
  // has, a storage system's controllers by whatever their product gives.
  const auto differs = [&](const Common::string& name) {
    // Outcomes are compared, not lists. Going from an empty deny list to an allow list that holds
    // X changes nothing for X, but does for Y.
    return mask.AllowsController(name) != now.AllowsController(name);
  };
  const Common::string type = device.GetValueString(Schema::ATTR_NAME_TYPE);
  if (type == Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
    const Common::string name = device.GetValueString("ATTR_NAME_CONTROLLER_NAME");
    return !name.IsEmpty() && differs(name);
  }
  if (type == Schema::ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER) {
    // Shown whatever its name; named only where the mask allows it.
    if (!device.HasAttribute("ATTR_NAME_SUBSYSTEM_ID")) return false;
    const Common::string name =
        ControllerNameFromSubsystemId(device.GetValueString("ATTR_NAME_SUBSYSTEM_ID"));
    return !name.IsEmpty() && differs(name);
  }
  if (type == Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM) {
    const Common::string name = device.GetValueString("ATTR_NAME_STORAGE_SYSTEM_NAME");
    // The empty name is not excluded here, unlike for controllers: an empty deny list allows it
    // and an allow list without it does not, which counts as a change.
    if (mask.AllowsStorageSystem(name) != now.AllowsStorageSystem(name)) return true;
    const Schema::StorageSystem* system = dynamic_cast<const Schema::StorageSystem*>(&device);
    // The controllers inside are judged by the name their system's product id gives. If the device
    // is not of the schema class, its own name alone has decided.
    return system != nullptr && differs(ControllerNameFromSubsystemId(system->GetProductId()));
  }
  return false;
}

}  // namespace Discovery

Common::string BusTypeName(uint32_t code) {
  static const char* const kNames[] = {"ATTR_VALUE_BUS_TYPE_ISA", "ATTR_VALUE_BUS_TYPE_EISA",
                                       "ATTR_VALUE_BUS_TYPE_PCI", "ATTR_VALUE_BUS_TYPE_SCSI",
                                       "ATTR_VALUE_BUS_TYPE_FIBRE"};
  // The bound comes from the table itself: codes 0 to 4 index it, and 5 or more give the empty
  // text.
  return code < sizeof kNames / sizeof kNames[0] ? Common::string(kNames[code]) : Common::string();
}

namespace Operations {

Core::OperationReturn WriteAllowedControllerDiscovery::Visit(Schema::DezOraz&) {
  Core::OperationReturn result;
  const Discovery::DiscoveryMask mask =
      Discovery::DiscoveryMask::FromArguments(ArgumentsBegin(), ArgumentsEnd());
  // The mask in force is left untouched when this answers false, and the caller gets the result as
  // it stands.
  if (!Core::Apply(result)) return result;
  TheMask() = mask;
  // This follows the assignment because the digest has to describe the new mask. Writing an equal
  // mask again reports the same digest.
  Core::SettingChanged(&TheMask(), TheMask().Digest());
  return result;
}

// The comparison is with the mask in force, so the answer is useful only before the perform.
// Afterwards both masks agree and every device gives kNone.
Core::DeviceOperation::RootReach WriteAllowedControllerDiscovery::ReachOf(Core::Device& topLevel) {
  return Discovery::MaskChangesDevice(Discovery::DiscoveryMask::FromArguments(ArgumentsBegin(), ArgumentsEnd()),
                                      topLevel)
             ? RootReach::kHides
             : RootReach::kNone;
}

Common::shared_ptr<Core::Capability> WriteAllowedControllerDiscovery::GetCapabilities(
    Common::shared_ptr<Core::Device>) {
  const Discovery::DiscoveryMask& mask = TheMask();
  Common::shared_ptr<Core::Capability> root(new Core::Capability());

  Common::shared_ptr<Core::Capability> type =
      ArgumentClass(kMaskTypeArgument, Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE);
  // A type that is neither (the empty text a write without one leaves)
  // allows no name: neither value is current then, as neither holds.
  Offer(*type, kMaskDisabled, true, mask.Type() == kMaskDisabled);
  Offer(*type, kMaskEnabled, false, mask.Type() == kMaskEnabled);
  Core::CapabilityPublisher::Publish(*root, type);

  Common::shared_ptr<Core::Capability> systems =
      ArgumentClass(kStorageSystemArgument, Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE);
  const Discovery::CodeNameTable& systemNames = Discovery::StorageSystemNameTable();
  // Several keys may share a code name, and each name is to be offered once. Keys 1, 2 and 3
  // naming X, Y and X offer X and then Y, in the order of their first keys.
  Common::StringList offered(false);
  for (Discovery::CodeNameTable::const_iterator it = systemNames.Begin(); it != systemNames.End(); ++it) {
    if (!offered.Contains(it->second)) {
      offered.Add(it->second);
      // No name is marked as a default, which matches the empty lists of the initial mask.
      Offer(*systems, it->second, false, mask.ListsStorageSystem(it->second));
    }
  }
  Core::CapabilityPublisher::Publish(*root, systems);

  Common::shared_ptr<Core::Capability> controllers =
      ArgumentClass(kControllerArgument, Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE);
  const Discovery::CodeNameTable& controllerNames = Discovery::ControllerNameTable();
  // The list is reused, so it has to be emptied first: a code name found in both tables would
  // otherwise be missing from the controllers.
  offered.Clear();
  for (Discovery::CodeNameTable::const_iterator it = controllerNames.Begin(); it != controllerNames.End();
       ++it) {
    if (!offered.Contains(it->second)) {
      offered.Add(it->second);
      Offer(*controllers, it->second, false, mask.ListsController(it->second));
    }
  }
  Core::CapabilityPublisher::Publish(*root, controllers);
  return root;
}

}  // namespace Operations
