/*
 * Two writes decide what the machine boots from, and each has a filter that says whether a device
 * is offered it. The controller write works on boot records in ROM variables: it looks a record up
 * by slot and subsystem id, adds one if there is none, then puts it first. The volume write reads
 * the controller's parameter block, replaces one identifier field and writes the block back. The
 * choices shown and the identifiers accepted come from the same list of volumes, so they follow
 * the same rules. In both writes the checks come before Core::Apply, and nothing is changed unless
 * that returns true.
 */
#include "operations/controller/BootSettings.h"

#include <cctype>
#include <cstring>

#include "common/Convert.h"
#include "common/TraceLog.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/controller/ControllerParameterBlock.h"
#include "operations/controller/SystemRom.h"
#include "operations/read/ArgumentNames.h"
#include "operations/read/OperationArguments.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"
#include "selk/RomVariables.h"

namespace {

using OperationArguments::kUniqueId;
constexpr char kPrecedence[] = "ATTR_NAME_BOOT_VOLUME_PRECEDENCE";
constexpr char kSecondary[] = "ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY";
constexpr char kVolumeId[] = "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER";

// The tests form one chain, so the first that fails gives the reason shown. A device with no
// location attribute passes the location test, while one with no slot is refused, because the
// write finds boot records by slot.
class WriteSetBootControllerFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (!EVsSupported()) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
    } else if (device->HasAttribute("ATTR_NAME_LOCATION") &&
               device->GetValueString("ATTR_NAME_LOCATION") != "ATTR_VALUE_LOCATION_LOCAL") {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    } else if (!device->HasAttribute("ATTR_NAME_SLOT") ||
               device->HasAttributeValue("ATTR_NAME_SLOT", "ATTR_VALUE_SLOT_UNKNOWN")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    } else {
      // Only the success of this one-byte read counts: it shows whether the variable can be read,
      // and the byte itself is dropped.
      uint8_t probe = 0;
      const uint64_t length = 1;
      if (!ReadRomVariable("QVHORD", &probe, &length)) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_FOUND");
      }
    }
    return result;
  }
};

// Lets a storage system be treated like a controller by taking the first controller found beneath
// it. Callers test the result for null before using it.
Common::shared_ptr<Core::Device> ControllerAtOrBelow(const Common::shared_ptr<Core::Device>& device) {
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")) return device;
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

bool IsControllerOrSystem(Core::Device& device) {
  return device.HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER") ||
         device.HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
}

// The volumes the device offers: usable local logical drives (not SSD
// caching ones) and usable remote volumes, each with its identifier.
Core::DeviceList OfferedVolumes(const Common::shared_ptr<Core::Device>& device, bool remote) {
  Core::DeviceList offered;
  // Any other kind of device gets an empty list, which in turn makes NamesOfferedVolume refuse
  // every identifier for it.
  if (!IsControllerOrSystem(*device)) return offered;
  Core::DeviceList candidates =
      remote ? FindDescendants(device, Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_REMOTE_VOLUME"))
             : FindLogicalDrives(device);
  for (Core::DeviceList::iterator it = candidates.Begin(); it != candidates.End(); ++it) {
    Core::Device& volume = **it;
    // The caching-drive test applies to the local list only; remote volumes go straight to the
    // status and identifier tests below.
    if (!remote &&
        volume.HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE")) {
      continue;
    }
    // A volume without an identifier cannot be named.
    if (!IsUsableBootVolume(volume) || !volume.HasAttribute(kVolumeId)) continue;
    offered.PushBack(*it);
  }
  return offered;
}

// The first 32 hexadecimal digits in upper case; empty when the text has
// fewer or holds anything else among them.
std::string FieldDigits(const Common::string& text) {
  // Text longer than 32 characters is accepted and the rest ignored, so two identifiers that
  // differ only after the 32nd digit compare as equal.
  if (text.Length() < 32) return std::string();
  std::string digits;
  for (size_t i = 0; i < 32; ++i) {
    const char c = text.CStr()[i];
    // The cast matters: isxdigit and toupper are undefined for negative values, which a plain char
    // above 0x7F can be.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::string();
    digits += char(std::toupper(static_cast<unsigned char>(c)));
  }
  return digits;
}

// Both sides go through FieldDigits, so letter case does not matter: an identifier starting "600a"
// matches a volume that reports "600A". Local volumes are searched before remote ones.
bool NamesOfferedVolume(const Common::shared_ptr<Core::Device>& device, const Common::string& identifier) {
  const std::string wanted = FieldDigits(identifier);
  // Without this return, malformed text would match any volume whose own identifier is malformed
  // too, since both reduce to the empty string.
  if (wanted.empty()) return false;
  for (bool remote : {false, true}) {
    Core::DeviceList volumes = OfferedVolumes(device, remote);
    for (Core::DeviceList::iterator it = volumes.Begin(); it != volumes.End(); ++it) {
      if (FieldDigits((*it)->GetValueString(kVolumeId)) == wanted) return true;
    }
  }
  return false;
}

// Builds one level of the choice tree: a location (local or remote) with the volume identifiers
// selectable under it. Both locations are published even when one has no volumes. The identifier
// equal to the current one is marked as current, and no identifier is marked as the default.
Common::shared_ptr<Core::Capability> BuildBootVolumeChoices(const Common::shared_ptr<Core::Device>& device,
                                                            const Common::string& current) {
  Common::shared_ptr<Core::Capability> location(new CapabilityClass(
      "ATTR_NAME_VOLUME_LOCATION", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_NONE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  const char* const places[] = {"ATTR_VALUE_VOLUME_LOCATION_LOCAL", "ATTR_VALUE_VOLUME_LOCATION_REMOTE"};
  // The index serves three purposes: it picks the name in places, selects which volumes to list,
  // and makes local (0) the default location.
  for (int remote = 0; remote < 2; ++remote) {
    Common::shared_ptr<Core::Capability> ids =
        ControllerParameters::NewArgument(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                          Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    Core::DeviceList volumes = OfferedVolumes(device, remote != 0);
    for (Core::DeviceList::iterator it = volumes.Begin(); it != volumes.End(); ++it) {
      const Common::string id = (*it)->GetValueString(kVolumeId);
      ControllerParameters::AddValue(ids, id, false, id == current);
    }
    Common::shared_ptr<Core::Capability> place(new CapabilityInstance(places[remote], remote == 0, false));
    Core::CapabilityPublisher::Publish(*place, ids);
    Core::CapabilityPublisher::Publish(*location, place);
  }
  return location;
}

// Decides whether a boot volume can be chosen at all. The general controller status comes first
// and its reason is kept; then come location and controller kind, and last whether there is
// anything to boot from.
class WriteSetBootVolumeFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (!IsControllerOrSystem(*device)) return result;
    result = FilterControllerStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
      return result;
    }
    const Common::shared_ptr<Core::Device> controller = ControllerAtOrBelow(device);
    // The bus type and the primary boot volume attribute are read from the controller, even when
    // the device being filtered is the storage system above it.
    if (controller.Get() == nullptr ||
        controller->HasAttributeValue("ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_FIBRE") ||
        !controller->HasAttribute("ATTR_NAME_BOOT_VOLUME_PRIMARY")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
      return result;
    }
    // A single remote volume is enough: the write is then available whatever the state of the
    // local arrays, even with none configured.
    if (!FindDescendants(device, Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_REMOTE_VOLUME"))
             .IsEmpty()) {
      return result;
    }
    Core::DeviceList arrays = FindArrays(device);
    if (arrays.IsEmpty()) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED");
      return result;
    }
    // One array with a status other than failed is enough. An array that reports no status does
    // not count, so two arrays, one failed and one without a status, still end in the reason below
    // the loop.
    for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
      if ((*it)->HasAttribute("ATTR_NAME_STATUS") &&
          (*it)->GetValueString("ATTR_NAME_STATUS") != "ATTR_VALUE_STATUS_FAILED") {
        return result;
      }
    }
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    return result;
  }
};

}  // namespace

bool IsUsableBootVolume(Core::Device& volume) {
  static const char* const kUnusable[] = {
      "ATTR_VALUE_STATUS_FAILED",
      "ATTR_VALUE_STATUS_NOT_CONFIGURED",
      "ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED",
      "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
      "ATTR_VALUE_STATUS_NOT_YET_AVAILABLE",
      "ATTR_VALUE_STATUS_DISABLED_FROM_SCSI_ID_CONFLICT",
      "ATTR_VALUE_STATUS_EJECTED",
  };
  // Each status is compared by its exact name; the erase states are left to IsDriveEraseStatus,
  // which is asked only when the volume has a status.
  for (const char* status : kUnusable) {
    if (volume.HasAttributeValue("ATTR_NAME_STATUS", status)) return false;
  }
  return !volume.HasAttribute("ATTR_NAME_STATUS") ||
         !IsDriveEraseStatus(volume.GetValueString("ATTR_NAME_STATUS"));
}

namespace Operations {

// Checks slot and PCI attributes first, then asks for confirmation, and only then touches the boot
// order. The result starts as a failure so that a system without ROM variable support returns one
// at once.
Core::OperationReturn WriteSetBootController::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  if (!EVsSupported()) return result;
  if (!controller.HasAttribute("ATTR_NAME_SLOT")) {
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_NOT_SUPPORTED);
  }
  const Common::string slotText = controller.GetValueString("ATTR_NAME_SLOT");
  if (slotText == "ATTR_VALUE_SLOT_UNKNOWN") {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, "ATTR_NAME_SLOT", result);
    return result;
  }
  int32_t slotNumber = 0, subsystemNumber = 0;
  Common::StringToInt32(slotNumber, slotText);
  Common::StringToInt32(subsystemNumber, controller.GetValueString("ATTR_NAME_SUBSYSTEM_ID"));
  const uint8_t slot = uint8_t(slotNumber);
  const uint32_t subsystemId = uint32_t(subsystemNumber);
  // A controller the boot order does not list yet is added to it first.
  const bool listed = FindControllerBootRecord(slot, subsystemId) >= 0;
  uint8_t bus = 0, function = 0;
  if (!listed) {
    // Bus and function are needed only to create a record, so a controller already listed may lack
    // them. Testing here refuses the request before the user is asked and before any record is
    // written.
    if (!controller.HasAttribute("ATTR_NAME_PCI_BUS") || !controller.HasAttribute("ATTR_NAME_PCI_FUNCTION")) {
      return Core::OperationReturn("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    }
    Common::StringToInt8(bus, controller.GetValueString("ATTR_NAME_PCI_BUS"));
    Common::StringToInt8(function, controller.GetValueString("ATTR_NAME_PCI_FUNCTION"));
  }
  Core::OperationReturn done;
  // The warning has to be registered before Apply. When Apply returns false, its outcome is
  // returned and the boot order stays as it was.
  Core::PlanAsk("STR_WARNING_SET_BOOT_CONTROLLER", &controller);
  if (!Core::Apply(done)) return done;
  // What the system ROM then reads back is its own answer.
  if (!listed) {
    // Success is judged by looking the record up again, not by the call itself. If it is still not
    // found, the reordering below is not tried, since there would be no record to move.
    AddControllerBootRecord(subsystemId, slot, bus, function);
    if (FindControllerBootRecord(slot, subsystemId) < 0) {
      Core::NoteDeviceFailure();
      return Core::OperationReturn("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_ADD_FAILED");
    }
  }
  // Runs for records found and records just added alike. If it fails after an addition, the new
  // record is not taken out again.
  if (!SetFirstInControllerBootOrder(slot, subsystemId)) {
    Core::NoteDeviceFailure();
    return Core::OperationReturn("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_SET_FAILED");
  }
  return done;
}

Common::shared_ptr<Core::Filter> WriteSetBootController::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetBootControllerFilter());
}

Core::OperationReturn WriteSetBootVolume::Visit(Schema::ArrayController& controller) {
  // The same object is passed twice: once as the device whose attributes and volumes are examined,
  // once as the transport that carries the commands.
  return ApplyBootVolume(controller, controller);
}

Core::OperationReturn WriteSetBootVolume::Visit(Schema::StorageSystem& system) {
  return ApplyBootVolume(system, system);
}

// Checks the arguments, then reads the block, changes one field in memory and writes the whole
// block back. A bad argument returns before any command is sent for the parameter block.
Core::OperationReturn WriteSetBootVolume::ApplyBootVolume(Core::Device& device, BMICDevice& transport) {
  Core::OperationReturn result;
  if (!HasArgument(kUniqueId)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kUniqueId, result);
    return result;
  }
  const Common::string identifier = GetArgumentString(kUniqueId);
  if (!NamesOfferedVolume(device.GetSelf(), identifier)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
    return result;
  }
  // Precedence is optional and its absence means primary. When given, it must be one of the two
  // names, so a misspelt value is refused instead of being taken as primary.
  if (HasArgument(kPrecedence) &&
      !OperationArguments::CheckChoice(*this, kPrecedence,
                                       {"ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY", kSecondary}, result)) {
    return result;
  }
  const bool secondary = HasArgument(kPrecedence) && GetArgumentString(kPrecedence) == kSecondary;
  ControllerParameters::Block block{};
  if (!ControllerParameters::Read(transport, block, result)) return result;
  // This untouched copy is what the edited block is compared with to tell whether anything
  // changed.
  const ControllerParameters::Block read = block;
  uint8_t* field = block.data() + (secondary ? ControllerParameters::kSecondaryBootLUN
                                             : ControllerParameters::kPrimaryBootLUN);
  // Clearing the field first keeps bytes of the previous identifier from surviving wherever the
  // conversion does not fill it.
  std::memset(field, 0, ControllerParameters::kBootLUNSize);
  Common::HexToBytes(identifier, field, ControllerParameters::kBootLUNSize);
  // A volume that already boots so is not written again.
  if (block == read || !Core::Apply(result)) return result;
  // The bytes outside the chosen field go back as they were read, so the other settings in the
  // block are kept. The return value can be ignored because Write records its outcome in result.
  ControllerParameters::Write(transport, block, result);
  return result;
}

// The tree runs from precedence to location to volume identifier. Primary and secondary offer the
// same volumes and differ only in which one is marked as current.
Common::shared_ptr<Core::Capability> WriteSetBootVolume::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  if (device.Get() == nullptr) return root;
  const Common::shared_ptr<Core::Device> controller = ControllerAtOrBelow(device);
  // The current identifiers come from the controller, also when the device is a storage system.
  // Without a controller they are empty text.
  const Common::string primary = controller.Get() != nullptr
                                     ? controller->GetValueString("ATTR_NAME_BOOT_VOLUME_PRIMARY")
                                     : Common::string();
  const Common::string secondary = controller.Get() != nullptr
                                       ? controller->GetValueString("ATTR_NAME_BOOT_VOLUME_SECONDARY")
                                       : Common::string();
  Common::shared_ptr<Core::Capability> precedence =
      ControllerParameters::NewArgument(kPrecedence, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                        Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
  Common::shared_ptr<Core::Capability> first(
      new CapabilityInstance("ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY", true, false));
  Core::CapabilityPublisher::Publish(*first, BuildBootVolumeChoices(device, primary));
  Common::shared_ptr<Core::Capability> second(new CapabilityInstance(kSecondary, false, false));
  Core::CapabilityPublisher::Publish(*second, BuildBootVolumeChoices(device, secondary));
  Core::CapabilityPublisher::Publish(*precedence, first);
  Core::CapabilityPublisher::Publish(*precedence, second);
  Core::CapabilityPublisher::Publish(*root, precedence);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetBootVolume::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetBootVolumeFilter());
}

}  // namespace Operations
