/*
 * Steers bus rescans through two controls, the engine's switch and the library's option, and
 * re-enumerates a single device on request. A bus-rescan-type write sets the library's option
 * first, then the switch, and records both in the engine state's ChosenType part. Suspending turns
 * both controls off without touching that record, and restoring sets them from it, so a suspension
 * saves nothing and may be repeated before the restore. The re-enumerate write keeps no state of
 * its own: it picks one of three depths by its argument and folds the outcomes of its steps into
 * one success or failure.
 */
#include "discovery/BusRescan.h"

#include "common/Convert.h"
#include "core/AttributeValue.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/EngineState.h"
#include "core/WriteRun.h"
#include "discovery/Predicates.h"
#include "schema/BusRescanSwitch.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"
#include "selk/Library.h"
#include "tables/Selk.h"

namespace {

constexpr char kRescanArgument[] = "ATTR_NAME_BUS_RESCAN_TYPE";
constexpr char kAllEnabled[] = "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED";
constexpr char kAllDisabled[] = "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED";
constexpr char kDiscoveryDisabled[] = "ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED";

// The type the last bus-rescan-type write chose.
struct ChosenType {
  bool switchOn = true;
  bool libraryAllowed = true;
};
// The key under which Chosen() finds its part in the running engine's state.
const Core::EngineState::PartKind kChosenType;

// The running engine's choice (core/EngineState.h).
ChosenType& Chosen() { return Core::EngineState::Current().Part<ChosenType>(kChosenType); }

// Sets the library's option when it reads otherwise; the library's status.
uint32_t PutLibraryRescanAllowed(bool allowed) {
  // An option that already reads as wanted is left alone and counts as success. Since an
  // unreadable option reads as allowed, asking for true then makes no set, while asking for false
  // still tries one.
  return allowed == IsLibraryRescanAllowed() ? SELK_STATUS_SUCCESS : SetLibraryRescanAllowed(allowed);
}

constexpr char kReenumerateArgument[] = "ATTR_NAME_REENUMERATE_TYPE";
constexpr char kDefault[] = "ATTR_VALUE_REENUMERATE_TYPE_DEFAULT";
constexpr char kLogical[] = "ATTR_VALUE_REENUMERATE_TYPE_LOGICAL";
constexpr char kPhysical[] = "ATTR_VALUE_REENUMERATE_TYPE_PHYSICAL";

// The argument starts without values; the callers add each one with Offer before publishing it on
// their root.
Common::shared_ptr<Core::Capability> SingleArgument(const char* name) {
  return Common::shared_ptr<Core::Capability>(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

void Offer(Core::Capability& argument, const char* value, bool isDefault, bool isCurrent) {
  Core::CapabilityPublisher::Publish(
      argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, isCurrent)));
}

// An empty list counts as success, so a device on which nothing had to run does not fail the
// write.
bool AllOperationsSucceeded(const Core::OperationReturnList& results) {
  for (Core::OperationReturnList::const_iterator it = results.Begin(); it != results.End(); ++it) {
    if (!it->IsSuccess()) {
      return false;
    }
  }
  return true;
}

bool IsStorageOrController(const Core::Device& device) {
  return device.HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM) ||
         device.HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
}

// Runs the discover operation on the device, then fully re-enumerates every
// descendant of the type (all of them, even after a failure).
bool RediscoverChildrenOfType(const Common::shared_ptr<Core::Device>& device, const char* type,
                              const char* operation) {
  bool succeeded = true;
  // A device without the discover operation is no failure: the search below still runs over the
  // descendants it already has.
  if (device->HasOperation(operation)) {
    succeeded = device->Perform(device->GetOperation(operation)).IsSuccess();
  }
  // A failed discover ends here, before the search, so no descendant is re-enumerated.
  if (!succeeded) {
    return false;
  }
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, type));
  Core::DeviceList found;
  finder.Find(found, 2);
  for (Core::DeviceList::iterator it = found.Begin(); it != found.End(); ++it) {
    Core::Device::ReenumeratePredicate everything;
    // The call stands left of && so that it runs whatever came before; with the operands swapped,
    // the first failure would skip the remaining devices.
    succeeded = AllOperationsSucceeded((*it)->Reenumerate(everything)) && succeeded;
  }
  return succeeded;
}

// A storage system passes whatever its status, while any other device must be local and then pass
// FilterControllerStatus. The null test comes first because the attribute tests dereference the
// device.
class WriteStorageReenumerateFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    const bool available =
        device.Get() != nullptr &&
        (device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM) ||
         (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL") &&
          FilterControllerStatus().Apply(device).IsAvailable()));
    if (!available) {
      result.SetAvailable(false);
    }
    return result;
  }
};

}  // namespace

bool IsLibraryRescanAllowed() {
  // Only a successful read of exactly 1 or a failed read gives true; a successful read of 0 gives
  // false.
  uint32_t value = 1;
  return Selk::TheLibrary().Option(SELK_OPTION_BUS_RESCAN, &value, 0) != SELK_STATUS_SUCCESS || value == 1;
}

// Writes 1 or 0, matching the reader above, which takes 1 as allowed.
uint32_t SetLibraryRescanAllowed(bool allowed) { return Selk::SetBusRescanOption(allowed ? 1 : 0); }

void SuspendBusRescans() {
  Schema::SetBusRescanEnabled(false);
  // The status is dropped: a refusal here leaves the library's option as it was, with the engine's
  // switch already off.
  PutLibraryRescanAllowed(false);
}

void RestoreBusRescanType() {
  Schema::SetBusRescanEnabled(Chosen().switchOn);
  PutLibraryRescanAllowed(Chosen().libraryAllowed);
}

namespace Operations {

Core::OperationReturn WriteBusRescanType::Visit(Schema::DezOraz&) {
  Core::OperationReturn result;
  if (!HasArgument(kRescanArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kRescanArgument, result);
    return result;
  }
  const Common::string type = GetArgumentString(kRescanArgument);
  bool switchOn;
  bool libraryAllowed;
  // Each branch that goes on sets both flags, which start uninitialised; a new type must do the
  // same. The comparison is exact, so text in another case is refused as invalid.
  if (type == kAllEnabled) {
    switchOn = true;
    libraryAllowed = true;
  } else if (type == kAllDisabled) {
    switchOn = false;
    libraryAllowed = false;
  } else if (type == kDiscoveryDisabled) {
    switchOn = true;
    libraryAllowed = false;
  } else {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kRescanArgument, result);
    return result;
  }
  // Nothing has been changed up to here, so when Apply returns false both controls and the
  // recorded choice stay as they were.
  if (!Core::Apply(result)) return result;
  // The library first: a type it does not take is not chosen.
  const uint32_t status = PutLibraryRescanAllowed(libraryAllowed);
  if (status != SELK_STATUS_SUCCESS) {
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                "ATTR_VALUE_OPERATION_FAILURE_REASON_BUS_RESCAN_NOT_TAKEN"));
    // The cast makes the text signed: a status of 0xFFFFFFFF is reported as -1.
    Core::AttributePublisher::Publish(result,
                                      Core::Attribute(Core::OperationReturn::ATTR_NAME_LOW_LEVEL_STATUS,
                                                      Common::ToString(int32_t(status))));
    return result;
  }
  Schema::SetBusRescanEnabled(switchOn);
  // Recorded only once the library has taken the value, so RestoreBusRescanType does not bring
  // back a refused type.
  Chosen().switchOn = switchOn;
  Chosen().libraryAllowed = libraryAllowed;
  return result;
}

Common::shared_ptr<Core::Capability> WriteBusRescanType::GetCapabilities(Common::shared_ptr<Core::Device>) {
  const bool switchOn = Schema::IsBusRescanEnabled();
  const bool libraryAllowed = IsLibraryRescanAllowed();
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument = SingleArgument(kRescanArgument);
  // The current mark follows the live controls, not the recorded choice, so with both suspended it
  // falls on kAllDisabled. Switch off with the library allowed matches none of the three, and then
  // no value is marked.
  Offer(*argument, kAllDisabled, false, !switchOn && !libraryAllowed);
  Offer(*argument, kAllEnabled, true, switchOn && libraryAllowed);
  Offer(*argument, kDiscoveryDisabled, false, switchOn && !libraryAllowed);
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Core::OperationReturn WriteStorageReenumerate::Visit(Core::Device& target) {
  Core::OperationReturn result;
  // The steps below need a shared pointer to the device; without one the write fails before Apply
  // is reached.
  Common::shared_ptr<Core::Device> device = target.GetSelf();
  if (device.Get() == nullptr) {
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  // A missing argument means the default type here, unlike the bus rescan type, where it is an
  // error.
  const Common::string type =
      HasArgument(kReenumerateArgument) ? GetArgumentString(kReenumerateArgument) : Common::string(kDefault);
  if (!Core::Apply(result)) return result;
  bool succeeded = true;
  if (type == kLogical) {
    LogicalReenumeratePredicate predicate;
    succeeded = AllOperationsSucceeded(device->Reenumerate(predicate));
  } else if (type == kPhysical) {
    // A failed refresh does not end the physical run: the later steps still go ahead and the
    // failure is carried along in succeeded.
    succeeded = AllOperationsSucceeded(device->Refresh());
    if (device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM)) {
      Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(device.Get());
      // Here too succeeded comes last, so the identity is read even after a failed refresh. A
      // device typed as a storage system that is not a Schema::StorageSystem counts as a failure.
      succeeded = system != nullptr && system->RefreshIdentity().IsSuccess() && succeeded;
      succeeded = RediscoverChildrenOfType(device, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                           "OPERATION_DISCOVER_ARRAY_CONTROLLERS") &&
                  succeeded;
    }
    // Runs for controllers as well as storage systems, and for the latter after their controllers
    // have been re-enumerated.
    succeeded = RediscoverChildrenOfType(device, Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
                                         "OPERATION_DISCOVER_STORAGE_ENCLOSURES") &&
                succeeded;
  } else {
    Core::Device::ReenumeratePredicate everything;
    succeeded = AllOperationsSucceeded(device->Reenumerate(everything));
  }
  if (!succeeded) {
    // What the devices answered to the reads, not a refusal.
    Core::NoteDeviceFailure();
    // The single statuses of the failed steps are not passed on; the caller sees one general
    // failure.
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  return result;
}

Common::shared_ptr<Core::Capability> WriteStorageReenumerate::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument = SingleArgument(kReenumerateArgument);
  // No value is marked current, since the argument names an action and not a lasting setting.
  Offer(*argument, kDefault, true, false);
  // A null device is offered the default type alone.
  if (device.Get() != nullptr && IsStorageOrController(*device)) {
    Offer(*argument, kLogical, false, false);
    Offer(*argument, kPhysical, false, false);
  }
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteStorageReenumerate::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteStorageReenumerateFilter());
}

}  // namespace Operations
