/*
 * Switches a controller's performance monitoring on or off and describes the argument that selects
 * which. Visit checks the argument, passes the Core::Apply gate and then sends one of two commands
 * without a data transfer; the filter limits the operation to suitable controllers, and
 * GetCapabilities lists the accepted values. All three rest on the constants below, so what is
 * offered and what is accepted stay in step.
 */
#include "diagnostics/WriteSetPMSState.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "core/Filter.h"
#include "core/WriteRun.h"
#include "diagnostics/ReadPMSData.h"
#include "schema/ArrayController.h"

namespace {

constexpr char kStateArgument[] = "ATTR_NAME_PMS_STATE";
constexpr char kEnabled[] = "ATTR_VALUE_PMS_STATE_ENABLED";
constexpr char kDisabled[] = "ATTR_VALUE_PMS_STATE_DISABLED";

// The firmware families that monitor performance.
constexpr const char* kFamilies[] = {
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ORMSBY", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIREFOLD",
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VANTREL", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS",
    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BELLWORT"};

// Two gates in order: the controller must belong to one of kFamilies, or the answer is "not
// applicable"; after that PerformanceMonitoringAvailability has the final word, including its own
// reason for a refusal.
class WriteSetPMSStateFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    bool monitors = false;
    for (const char* family : kFamilies)
      monitors = monitors || device->HasPrivateAttributeValue("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY", family);
    if (!monitors)
      return Core::FilterReturn(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return PerformanceMonitoringAvailability(device);
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetPMSState::Visit(Schema::ArrayController& device) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  // Argument errors are settled before Core::Apply, so a bad request is reported as such and never
  // gets as far as a command.
  if (!HasArgument(kStateArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kStateArgument, result);
    return result;
  }
  const Common::string state = GetArgumentString(kStateArgument);
  if (!(state == kEnabled) && !(state == kDisabled)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kStateArgument, result);
    return result;
  }
  // A false answer ends the visit with the result as it stands and no command sent.
  if (!Core::Apply(result)) return result;
  BMICDevice& transport = device;
  if (state == kEnabled) {
    NoTransferControllerCommand<StartControllerPerformanceMonitoringTrait> start(0, 0);
    if (!PerformBmicCommandAndReport(start, transport, result)) {
      // Reads back the SCSI attributes of the failed command from the result. The values are
      // decimal text: key "5" is ILLEGAL REQUEST and "32" is ASC 0x20. All three conditions must
      // hold; a failure without a SCSI status falls to the general reason.
      const bool alreadyOn = result.HasAttribute("ATTR_NAME_SCSI_STATUS") &&
                             result.HasAttributeValue("ATTR_NAME_SCSI_SENSE_KEY", "5") &&
                             result.HasAttributeValue("ATTR_NAME_SCSI_ASC", "32");
      // Added to the result next to the command's own status, so the caller sees both.
      Core::AttributePublisher::Publish(
          result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                  alreadyOn ? "ATTR_VALUE_OPERATION_FAILURE_REASON_PMS_ALREADY_ENABLED"
                                            : "ATTR_VALUE_STATUS_NOT_SUPPORTED"));
    }
  } else {
    NoTransferControllerCommand<StopControllerPerformanceMonitoringTrait> stop(0, 0);
    PerformBmicCommandAndReport(stop, transport, result);
  }
  return result;
}

// The answer does not depend on the device. The closed range tells callers that only the listed
// values are valid, matching the check in Visit; a new state has to be added in both places.
Common::shared_ptr<Core::Capability> WriteSetPMSState::GetCapabilities(Common::shared_ptr<Core::Device>) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kStateArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  for (const char* value : {kEnabled, kDisabled}) {
    Core::CapabilityPublisher::Publish(
        *argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, false, false)));
  }
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetPMSState::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetPMSStateFilter());
}

}  // namespace Operations
