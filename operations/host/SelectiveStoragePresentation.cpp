/*
 * Controls which initiators may use a storage system's logical drives, and switches that control
 * on or off. Both operations work on a local copy of the controller's access list: they read it,
 * edit it, announce the effects through the plan calls, pass Core::Apply and only then write. The
 * generation from the read goes with the write. Entries are matched by the initiator's identifier
 * text, and the isChanged mark decides which of them a grant or revoke request sends.
 */
#include "operations/host/SelectiveStoragePresentation.h"

#include <algorithm>
#include <cstring>

#include "commands/AccessControlCommands.h"
#include "commands/AccessKeys.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "discovery/CodeNames.h"
#include "operations/host/HostLookups.h"
#include "operations/read/ArgumentNames.h"
#include "schema/BusRescanSwitch.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/LogicalDrive.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::list<SSP2_ACLENTRY> Entries;

// Takes the place of a drive number to mean the whole storage system. The system's own access list
// uses the same value, so it cannot stand for a single drive.
constexpr uint16_t kWholeSystem = 0xFFFF;
using OperationArguments::kUniqueId;
// Names both the argument of the state operation and the attribute of the storage system that the
// filters and GetCapabilities read.
constexpr char kStateArgument[] = "ATTR_NAME_SSP_STATE";
constexpr char kEnabled[] = "ATTR_VALUE_SSP_STATE_ENABLED";
constexpr char kDisabled[] = "ATTR_VALUE_SSP_STATE_DISABLED";
// What MANAGE ACL can carry: a longer list would lose its last entries.
constexpr size_t kMaxEntries = SSP2ReportACL::kMaxEntries;

// Turns the stored identifier back into the text form that initiators carry, which is what
// EntryFor compares. Type 1 uses 8 bytes, so bytes 0x50 0x01 begin the text "5001"; otherwise the
// 16-byte field is read as text.
Common::string IdentifierText(const SSP2_ACLENTRY& entry) {
  return entry.bIdentifierType == 1 ? Discovery::HexText(entry.initiatorID, 8)
                                    : Discovery::FixedFieldText(entry.initiatorID, 16);
}

// Accepts both cases. A character that is no hexadecimal digit counts as 0 and raises no error, so
// the caller has to pass proper digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// A new entry for the identifier: a port name on fibre, a SAS address on a
// controller with SAS features, else the identifier text.
SSP2_ACLENTRY NewEntry(const Common::string& id, const DevicePtr& system, uint16_t driveNumber) {
  SSP2_ACLENTRY entry;
  const DevicePtr controller = FirstArrayController(system);
  const bool fibre = controller.Get() != nullptr &&
                     controller->HasAttributeValue("ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_FIBRE");
  // Either condition selects the byte form. The bus type is read from the array controller, while
  // the SAS test is applied to the storage system.
  if (fibre || FilterSASControllerFeatures().Apply(system).IsAvailable()) {
    entry.bIdentifierType = 1;
    entry.protocolIdentifier = fibre ? 0 : 6;
    const char* text = id.CStr();
    // Takes two digits per byte and stops at 8 bytes or at the last full pair. "5001" gives 0x50
    // and 0x01 and then ends, because index 5 is past its length; an odd last digit is ignored.
    for (size_t i = 0; i < 8 && 2 * i + 1 < id.Length(); ++i) {
      entry.initiatorID[i] = uint8_t(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    }
  } else {
    entry.bIdentifierType = 0;
    // The copy is capped at the 16 bytes of the field. An identifier of full length is stored
    // without a terminator, so it must be read back by length.
    std::memcpy(entry.initiatorID, id.CStr(), std::min<size_t>(id.Length(), 16));
  }
  if (driveNumber == kWholeSystem) {
    entry.isGrantAll = 1;
  } else {
    entry.wLogicalDriveList.PushBack(driveNumber);
  }
  // Without this mark Manage would leave the new entry out of the list it sends.
  entry.isChanged = 1;
  return entry;
}

// Returns the first entry whose text is exactly equal, or null. The pointer leads into the list,
// so edits through it change the caller's entries.
SSP2_ACLENTRY* EntryFor(Entries& entries, const Common::string& id) {
  for (Entries::iterator it = entries.Begin(); it != entries.End(); ++it) {
    if (IdentifierText(*it) == id) return &*it;
  }
  return nullptr;
}

// Lets Grant avoid listing a drive twice, and lets Revoke leave an entry unmarked when the drive
// is not in it.
bool Lists(Common::list<uint16_t>& drives, uint16_t number) {
  for (Common::list<uint16_t>::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (*it == number) return true;
  }
  return false;
}

// An unknown identifier gets a new entry; a known one is extended. Granting drive 3 to an entry
// that lists 1 and 3 changes nothing and leaves it unmarked, so it is not sent for that.
void Grant(Entries& entries, const Common::string& id, uint16_t driveNumber, const DevicePtr& system) {
  SSP2_ACLENTRY* entry = EntryFor(entries, id);
  if (entry == nullptr) {
    entries.PushBack(NewEntry(id, system, driveNumber));
  } else if (driveNumber == kWholeSystem) {
    // The grant for the whole system replaces the single drives, so they do not come back when
    // that grant is later revoked.
    entry->wLogicalDriveList.Clear();
    entry->isGrantAll = 1;
    entry->isChanged = 1;
  } else if (!Lists(entry->wLogicalDriveList, driveNumber)) {
    entry->wLogicalDriveList.PushBack(driveNumber);
    entry->isChanged = 1;
  }
}

// An entry that loses its last drive stays in the list, marked as changed, so that its empty grant
// reaches the controller. An identifier without an entry has nothing to revoke.
void Revoke(Entries& entries, const Common::string& id, uint16_t driveNumber) {
  SSP2_ACLENTRY* entry = EntryFor(entries, id);
  if (entry == nullptr) return;
  if (driveNumber == kWholeSystem) {
    // Taking away the whole system also takes away the drives granted one by one.
    entry->wLogicalDriveList.Clear();
    entry->isGrantAll = 0;
    entry->isChanged = 1;
  } else if (Lists(entry->wLogicalDriveList, driveNumber)) {
    for (Common::list<uint16_t>::iterator it = entry->wLogicalDriveList.Begin();
         it != entry->wLogicalDriveList.End();) {
      // Erase hands back the following position, so the iterator must not be advanced again after
      // it. Revoking 3 from 3, 5, 3 leaves 5.
      it = *it == driveNumber ? entry->wLogicalDriveList.Erase(it) : ++it;
    }
    entry->isChanged = 1;
  }
}

// The list goes out whole: more entries than MANAGE ACL carries are refused,
// before the write's point (core/WriteRun.h).
bool AccessListFits(const Entries& entries, Core::OperationReturn& result) {
  // Exactly kMaxEntries still fits. On refusal the caller's result is replaced by the failure.
  if (entries.Size() <= kMaxEntries) return true;
  result = Failure("ATTR_VALUE_OPERATION_FAILURE_REASON_TOO_MANY_ACCESS_LIST_ENTRIES");
  return false;
}

bool WriteAccessList(SCSIDevice& device, const Entries& entries, uint32_t generation,
                     Core::OperationReturn& result) {
  // An empty list means that no entry changed, which counts as success and sends no command.
  if (entries.IsEmpty()) return true;
  // Both operations have made this check before Core::Apply. Repeating it here keeps the limit
  // tied to the command itself.
  if (!AccessListFits(entries, result)) return false;
  SSP2ManageACL manage(entries, AccessKeys::GetManagementKey(), generation);
  if (PerformWithAccessKey(manage, device)) return true;
  result = Failure();
  return false;
}

void RescanWhenEnabled(SCSIDevice& device) {
  if (Schema::IsBusRescanEnabled()) device.Rescan();
}

// The controller filters look at the device itself, but the state is an attribute of the storage
// system that controls it. Access entries can be managed only while that state is enabled.
class WriteManageSSPACLFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    if (result.IsAvailable()) result = FilterIsSSP2Controller().Apply(device);
    if (!result.IsAvailable()) return result;
    const DevicePtr system = FindControllingDevice(device);
    if (system.Get() == nullptr || !system->HasAttributeValue(kStateArgument, kEnabled)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SSP_NOT_ENABLED");
    }
    return result;
  }
};

// Unlike the filter for access entries, this one does not ask for the enabled state, since the
// operation has to be available to turn it on.
class WriteManageSSPStateFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    if (result.IsAvailable()) result = FilterIsSSP2Controller().Apply(device);
    return result;
  }
};

// The access list that turns the controls on: the list as read under the
// management key, and the first online initiator with nothing granted (so
// that the list is not empty). Sends nothing.
bool PlanAccessControls(Schema::StorageSystem& system, const DevicePtr& self, Entries& entries,
                        uint32_t& generation, Core::OperationReturn& result) {
  // The key is set by hand instead of through PerformWithAccessKey, whose second try with an empty
  // key would hide which key was accepted.
  SSP2ReportACL report(entries, generation);
  report.SetAccessKey(AccessKeys::GetManagementKey());
  if (!report.Perform(system)) {
    // Read with the empty key, the list could not be written under the
    // management key: the controls stay as they are.
    report.SetAccessKey(Common::string());
    // This second read only picks the reason. If the empty key works, the management key was
    // refused; if that fails too, the failure is given without a reason.
    result =
        Failure(report.Perform(system) ? "ATTR_VALUE_OPERATION_FAILURE_REASON_ACCESS_KEY_REFUSED" : nullptr);
    return false;
  }
  Core::DeviceFinder finder(self);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_INITIATOR));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ONLINE"));
  const DevicePtr initiator = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  // Without an initiator to name there is no entry to add, so the controls are not turned on.
  if (initiator.Get() == nullptr || !initiator->HasAttribute("ATTR_NAME_INITIATOR_ID")) {
    result = Failure("ATTR_VALUE_OPERATION_FAILURE_REASON_NO_ONLINE_INITIATOR");
    return false;
  }
  // Drive number 0 is only a filler that the next line removes. Passing kWholeSystem instead would
  // set isGrantAll and grant everything.
  SSP2_ACLENTRY entry = NewEntry(initiator->GetValueString("ATTR_NAME_INITIATOR_ID"), self, 0);
  entry.wLogicalDriveList.Clear();
  entries.PushBack(entry);
  // The count includes the entry just added, so a list that was already at the limit is refused
  // here.
  return AccessListFits(entries, result);
}

// Whether the access controls are on, by the probe discovery makes: a list
// the system reports under the probe key means they are off.
bool AccessControlsOff(Schema::StorageSystem& system) {
  // The entries and the generation are thrown away; only whether the report succeeds matters.
  Entries entries;
  uint32_t generation = 0;
  SSP2ReportACL probe(entries, generation);
  probe.SetAccessKey(AccessKeys::GetProbeKey());
  return probe.Perform(system);
}

// Turning the controls off empties the access list: every grant it holds
// is lost, each said of its initiator (and logical drive, for a grant of
// one).
void PlanGrantsLost(Schema::StorageSystem& system, const DevicePtr& self) {
  Core::PlanNote("STR_WARNING_SSP_LIST_EMPTIED", &system);
  // Finds the first device below the storage system that has the given type and attribute value,
  // or null.
  const auto find = [&](const char* type, const char* attribute, const Common::string& value) {
    Core::DeviceFinder finder(self);
    finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, type));
    finder.AddAttribute(Core::Attribute(attribute, value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  };
  Common::list<Schema::StorageSystem::AccessEntry>& access = system.GetAccessList();
  // Walks the list held by the system object and sends no command. Each entry pairs a drive
  // number, or kWholeSystem, with an initiator's identifier.
  for (auto entry = access.Begin(); entry != access.End(); ++entry) {
    const DevicePtr initiator = find(Schema::ATTR_VALUE_TYPE_INITIATOR, "ATTR_NAME_INITIATOR_ID", entry->second);
    // A note needs a device to refer to, so a grant whose initiator is not in the tree gets none.
    // The same goes for a missing logical drive below.
    if (initiator.Get() == nullptr) continue;
    if (entry->first == kWholeSystem) {
      Core::PlanNote("STR_WARNING_SSP_GRANT_ALL_LOST", initiator.Get());
      continue;
    }
    const DevicePtr drive =
        find("ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_NAME_DRIVE_NUMBER", Common::ToString(entry->first));
    if (drive.Get() != nullptr) Core::PlanNote("STR_WARNING_SSP_GRANT_LOST", initiator.Get(), drive.Get());
  }
}

bool DisableAccessControls(Schema::StorageSystem& system) {
  SSP2DisableACL disable;
  return PerformWithAccessKey(disable, system);
}

// A closed range limits the caller to the instances added afterwards.
Common::shared_ptr<Core::Capability> Choice(const char* name) {
  return Common::shared_ptr<Core::Capability>(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

}  // namespace

namespace Operations {

// Shared by both Visit methods. All edits are made on the entries as read, so each return before
// Core::Apply leaves the controller's list untouched.
Core::OperationReturn WriteManageSSPACL::Manage(const DevicePtr& self, uint16_t driveNumber) {
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(self.Get());
  // The cast also yields null for a null device, which happens when a drive has no controlling
  // device.
  if (system == nullptr) return Failure("ATTR_VALUE_OPERATION_FAILURE_REASON_SSP_NOT_SUPPORTED");
  if (!FilterIsSSP2Controller().Apply(FirstArrayController(self)).IsAvailable()) {
    return Failure("ATTR_VALUE_OPERATION_FAILURE_REASON_SSP_NOT_SUPPORTED");
  }
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  Entries entries;
  uint32_t generation = 0;
  SSP2ReportACL report(entries, generation);
  if (!PerformWithAccessKey(report, *system)) return Failure();
  {
    bool allFound = true;
    for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
      // Arguments with other names are passed over. The comparison is on the name; the action, add
      // or remove, is the outer pair's first part.
      if (!(it->second.first == kUniqueId)) continue;
      Core::DeviceFinder finder(self);
      finder.AddAttribute(Core::Attribute(kUniqueId, it->second.second));
      const DevicePtr initiator = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
      // The search goes by unique identifier alone and can hit a device of another type, so the
      // type is checked here.
      if (initiator.Get() == nullptr ||
          !initiator->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_INITIATOR) ||
          !initiator->HasAttribute("ATTR_NAME_INITIATOR_ID")) {
        // The loop goes on, and the request is refused after it, before any write.
        allFound = false;
        continue;
      }
      const Common::string id = initiator->GetValueString("ATTR_NAME_INITIATOR_ID");
      if (it->first == ADD) {
        Grant(entries, id, driveNumber, self);
      } else if (it->first == REMOVE) {
        Revoke(entries, id, driveNumber);
      }
    }
    // Entries that were read but not touched stay out of the command. If the requests alter
    // nothing, this list is empty and WriteAccessList sends nothing.
    Entries changed;
    for (Entries::iterator entry = entries.Begin(); entry != entries.End(); ++entry) {
      if (entry->isChanged) changed.PushBack(*entry);
    }
    // A request naming an initiator the box does not have changes nothing.
    if (!allFound) return Failure("ATTR_VALUE_OPERATION_FAILURE_REASON_INITIATOR_NOT_FOUND");
    if (!AccessListFits(changed, result)) return result;
    // An access taken away masks the logical drive from a host that may use it.
    for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it)
      if (it->second.first == kUniqueId && it->first == REMOVE) {
        // One question covers the request however many initiators it removes, hence the break.
        Core::PlanAsk("STR_WARNING_SSP_MASK", system);
        break;
      }
    if (!Core::Apply(result)) return result;
    WriteAccessList(*system, changed, generation, result);
  }
  // Comes after the write so that a rescan sees the new access. It also runs when the write failed
  // or had nothing to send.
  RescanWhenEnabled(*system);
  return result;
}

Core::OperationReturn WriteManageSSPACL::Visit(Schema::StorageSystem& system) {
  return Manage(system.GetSelf(), kWholeSystem);
}

Core::OperationReturn WriteManageSSPACL::Visit(Schema::LogicalDrive& drive) {
  // The access list belongs to the storage system, so the request goes to the drive's controlling
  // device and the drive is passed on as a number.
  return Manage(FindControllingDevice(drive.GetSelf()), drive.GetDriveNumber());
}

Common::shared_ptr<Core::Capability> WriteManageSSPACL::GetCapabilities(DevicePtr device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
      Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE, Core::Capability::ATTR_VALUE_ACTION_RELATIVE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  const DevicePtr self = FindControllingDevice(device);
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(self.Get());
  // Stays at kWholeSystem for a device without a drive number, so a storage system is shown its
  // grants for everything.
  uint16_t driveNumber = kWholeSystem;
  if (device.Get() != nullptr && device->HasAttribute("ATTR_NAME_DRIVE_NUMBER")) {
    Common::StringToUInt16(driveNumber, device->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
  }
  if (system != nullptr) {
    Core::DeviceList initiators;
    Core::DeviceFinder finder(self);
    finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_INITIATOR));
    finder.Find(initiators, Core::DeviceFinder::DIRECTION_DOWN);
    for (Core::DeviceList::iterator it = initiators.Begin(); it != initiators.End(); ++it) {
      const Common::string id = (*it)->HasAttribute("ATTR_NAME_INITIATOR_ID")
                                    ? (*it)->GetValueString("ATTR_NAME_INITIATOR_ID")
                                    : Common::string();
      bool current = false;
      Common::list<Schema::StorageSystem::AccessEntry>& access = system->GetAccessList();
      for (Common::list<Schema::StorageSystem::AccessEntry>::iterator entry = access.Begin();
           entry != access.End(); ++entry) {
        // The pair must match exactly. A grant for the whole system marks the initiator as current
        // on the storage system, but not on drive 3.
        if (entry->first == driveNumber && entry->second == id) current = true;
      }
      argument->AddInstance((*it)->GetValueString(kUniqueId), false, current);
    }
  }
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteManageSSPACL::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageSSPACLFilter());
}

// Settles the requested state against the real one, plans the change, passes Core::Apply and then
// writes. Turning on sends an access list; turning off sends the disable command.
Core::OperationReturn WriteManageSSPState::Visit(Schema::StorageSystem& system) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  if (!HasArgument(kStateArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kStateArgument, result);
    return result;
  }
  const Common::string state = GetArgumentString(kStateArgument);
  if (!(state == kEnabled) && !(state == kDisabled)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kStateArgument, result);
    return result;
  }
  const DevicePtr self = system.GetSelf();
  // A state the system already has is left alone: enabling again would
  // rewrite the access list, disabling again would change its generation.
  const bool off = AccessControlsOff(system);
  // Needs both the probe and the stored attribute to agree. When the probe fails but the attribute
  // does not say enabled, neither state counts as reached, so either request goes ahead.
  const bool on = !off && system.HasAttributeValue(kStateArgument, kEnabled);
  if (!FilterIsSSP2Controller().Apply(FirstArrayController(self)).IsAvailable())
    return Failure("ATTR_VALUE_OPERATION_FAILURE_REASON_SSP_NOT_SUPPORTED");
  if ((state == kEnabled && on) || (state == kDisabled && off)) return result;
  Entries entries;
  uint32_t generation = 0;
  // Fills entries and generation for the write below, so it has to succeed before Core::Apply is
  // reached.
  if (state == kEnabled && !PlanAccessControls(system, self, entries, generation, result)) return result;
  if (state == kEnabled) Core::PlanAsk("STR_WARNING_SSP_MASK", &system);
  if (state == kDisabled) PlanGrantsLost(system, self);
  if (!Core::Apply(result)) return result;
  if (state == kEnabled) {
    // The plan has put at least one entry in the list, so WriteAccessList does not take its way
    // out for an empty one.
    WriteAccessList(system, entries, generation, result);
  } else if (!DisableAccessControls(system)) {
    result = Failure();
  }
  RescanWhenEnabled(system);
  return result;
}

Common::shared_ptr<Core::Capability> WriteManageSSPState::GetCapabilities(DevicePtr device) {
  // A null device or a missing attribute counts as disabled, so exactly one of the two instances
  // is current. Enabled is the default in either case.
  const bool enabled = device.Get() != nullptr && device->HasAttributeValue(kStateArgument, kEnabled);
  Common::shared_ptr<Core::Capability> argument = Choice(kStateArgument);
  argument->AddInstance(kEnabled, true, enabled);
  argument->AddInstance(kDisabled, false, !enabled);
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteManageSSPState::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageSSPStateFilter());
}

}  // namespace Operations
