/*
 * Sets the host mode of one initiator by reading the controller's host records, changing one
 * number in them and sending the list back. GetCapabilities asks the controller for its modes and
 * offers each by name with its number nested beneath, and Visit finds the number by walking that
 * same nesting, so the two must keep the same shape. The generation read with the host records has
 * to travel with them into the write. The connection-name table is read before that write and
 * stored again after it.
 */
#include "operations/host/HostModes.h"

#include "commands/AccessControlCommands.h"
#include "commands/AccessKeys.h"
#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "discovery/CodeNames.h"
#include "operations/host/HostLookups.h"
#include "operations/read/OperationArguments.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/Initiator.h"
#include "schema/NamedFilters.h"
#include "schema/TypeNames.h"

namespace {

// Serves as the argument's name, as the attribute that holds a mode's name in the offer, and as
// the device attribute with the current mode.
constexpr char kModeArgument[] = "ATTR_NAME_HOST_MODE";
// Names the class nested under each offered mode. Visit reads the number back under this name.
constexpr char kNumberArgument[] = "ATTR_NAME_HOST_MODE_NUMBER";

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::list<HOST_MODE_ATTRIBUTE> HostRecords;

// The tests run from the initiator outwards, and the first that fails supplies the reason. The
// last two filters are applied to the array controller, not to the initiator the operation is
// offered on.
class WriteManageHostModeFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    if (device.Get() == nullptr || !device->HasAttribute("ATTR_NAME_CONNECTION_NAME") ||
        device->GetValueString("ATTR_NAME_CONNECTION_NAME").IsEmpty()) {
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_REQUIRES_CONNECTION_NAME");
    }
    // The search climbs to the controlling device first, because FirstArrayController looks
    // downwards and would find nothing from an initiator below the controller.
    const DevicePtr controller = FirstArrayController(FindControllingDevice(device));
    if (controller.Get() == nullptr) {
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
    }
    Core::FilterReturn result = FilterControllerStatus().Apply(controller);
    if (result.IsAvailable()) result = FilterIsHostModeController().Apply(controller);
    return result;
  }
};

// Fills modes with number and name pairs. The generation that comes with them is dropped, since
// the mode list is never written back.
bool ReadHostModes(SCSIDevice& device, Common::map<uint8_t, Common::string>& modes) {
  uint32_t generation = 0;
  ReportHostModes report(modes, generation);
  return PerformWithAccessKey(report, device);
}

// The report fills records and generation through the references it is built on. Keep the two
// together, as WriteHostAttributes needs the pair from one read.
bool ReadHostAttributes(SCSIDevice& device, HostRecords& records, uint32_t& generation) {
  ReportHostAttributes report(records, generation);
  return PerformWithAccessKey(report, device);
}

bool WriteHostAttributes(SCSIDevice& device, const HostRecords& records, uint32_t generation) {
  // With no records there is nothing to maintain, so no command is sent and the call counts as a
  // success.
  if (records.IsEmpty()) return true;
  MaintainHostAttributes maintain(records, AccessKeys::GetManagementKey(), generation);
  return PerformWithAccessKey(maintain, device);
}

// Null in gives null out, so calls can be nested without a test between them, as Visit does to
// step from a mode to its number.
Common::shared_ptr<Core::Capability> FirstChild(const Common::shared_ptr<Core::Capability>& node) {
  if (node.Get() == nullptr || node->CapabilitiesBegin() == node->CapabilitiesEnd()) {
    return Common::shared_ptr<Core::Capability>();
  }
  return *node->CapabilitiesBegin();
}

}  // namespace

namespace Operations {

// Reads and checks come first, then Core::Apply, then the two writes. A return before Core::Apply
// leaves the controller as it was.
Core::OperationReturn WriteManageHostMode::Visit(Schema::Initiator& initiator) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  if (!HasArgument(kModeArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kModeArgument, result);
    return result;
  }
  const Common::string mode = GetArgumentString(kModeArgument);
  HostRecords records;
  uint32_t generation = 0;
  if (!ReadHostAttributes(initiator, records, generation)) return Failure();

  // The mode's number as the capabilities offer it now.
  Core::CapabilityFinder modes(FirstChild(CheckedOffer(initiator.GetSelf())));
  // The offer's first child is the argument class, and its instances are matched by mode name. A
  // name that is not among them is refused as an argument, not reported as a device failure.
  modes.AddAttribute(Core::Attribute(kModeArgument, mode));
  const Common::shared_ptr<Core::Capability> chosen = modes.FindFirst();
  if (chosen.Get() == nullptr) {
    OperationArguments::Refuse(kModeArgument, result);
    return result;
  }
  // Two steps down: the mode's first child is the number class, and that class's first child is
  // the instance with the number.
  const Common::shared_ptr<Core::Capability> number = FirstChild(FirstChild(chosen));
  if (number.Get() == nullptr || !initiator.HasAttribute("ATTR_NAME_CONNECTION_NAME") ||
      initiator.GetValueString("ATTR_NAME_CONNECTION_NAME").IsEmpty()) {
    return Failure();
  }
  // An initiator without an identifier gets an empty text here, which ends in the failure for a
  // missing host record.
  const Common::string id = initiator.HasAttribute("ATTR_NAME_INITIATOR_ID")
                                ? initiator.GetValueString("ATTR_NAME_INITIATOR_ID")
                                : Common::string();
  // Points into records, so a change made through it is part of the list sent later. The list must
  // not lose this element before then.
  HOST_MODE_ATTRIBUTE* record = nullptr;
  for (HostRecords::iterator it = records.Begin(); it != records.End(); ++it) {
    if (Discovery::HexText(it->bWWPN, sizeof it->bWWPN) == id) {
      record = &*it;
      break;
    }
  }
  if (record == nullptr) return Failure("ATTR_VALUE_OPERATION_FAILURE_REASON_NO_HOST_RECORD");
  uint16_t value = 0;
  // The number makes a round trip through text: mode 5 is offered as "5" and becomes 5 again here.
  // The narrowing to a byte loses nothing, because the offer was built from uint8_t keys.
  Common::StringToUInt16(value, number->GetValueString(kNumberArgument));
  record->bHostModeNumber = uint8_t(value);
  // Both conditions are needed. In every other case the bit goes back as it was read.
  if (initiator.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OFFLINE") && mode == "Default") {
    record->hostStatusBit7 = 1;
  }

  // Maintaining the host records may clear the connection names, so the
  // table is written back as it was read.
  SenseControllerCommand<ReadServerNameTrait> read(0, 0);
  if (!PerformBmicCommandAndReport(read, initiator, result)) return result;
  const Common::copy_ptr<_SERVER_NAMES> table = read.WholeBlock();
  if (!Core::Apply(result)) return result;
  if (!WriteHostAttributes(initiator, records, generation)) return Failure();
  SetControllerCommand<WriteServerNameTrait> write(table.Get(), table.ByteSize(), 0, 0);
  // The host records are already written at this point, so a failure reported here does not mean
  // that the mode is unchanged.
  PerformBmicCommandAndReport(write, initiator, result);
  return result;
}

// Builds root, argument, mode, number class and number, in that nesting. It sends a command to the
// device, so an offer is as current as the call that made it.
Common::shared_ptr<Core::Capability> WriteManageHostMode::GetCapabilities(DevicePtr device) {
  const Common::string current = device.Get() != nullptr && device->HasAttribute(kModeArgument)
                                     ? device->GetValueString(kModeArgument)
                                     : Common::string();
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kModeArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  SCSIDevice* transport = dynamic_cast<SCSIDevice*>(device.Get());
  Common::map<uint8_t, Common::string> modes;
  // If the device takes no commands or reports no modes, the argument is still published but
  // without instances, so no mode can be chosen.
  if (transport != nullptr && ReadHostModes(*transport, modes) && !modes.IsEmpty()) {
    const Common::string lowest = modes.Begin()->second;
    for (Common::map<uint8_t, Common::string>::iterator it = modes.Begin(); it != modes.End(); ++it) {
      // Default and current are decided by comparing names, not numbers. Two modes with the same
      // name would both be marked.
      Common::shared_ptr<Core::Capability> instance(
          new CapabilityInstance(it->second, it->second == lowest, it->second == current));
      Common::shared_ptr<Core::Capability> numberClass(new CapabilityClass(
          kNumberArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
          Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_NONE,
          Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
      numberClass->AddInstance(Common::ToString(it->first), false, false);
      Core::CapabilityPublisher::Publish(*instance, numberClass);
      Core::CapabilityPublisher::Publish(*argument, instance);
    }
  }
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteManageHostMode::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageHostModeFilter());
}

}  // namespace Operations
