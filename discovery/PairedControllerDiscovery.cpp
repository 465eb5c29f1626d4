/*
 * Holds two operations that add children to an array controller, each guarded by its own filter.
 * The first senses the controller's redundancy parameters and turns the status bits into one child
 * with a pairing status. The second reports the physical LUNs, picks the entries of one type,
 * identifies each through the controller and publishes it with its ports and addresses. Both
 * filters start from a default result, which stands for available, and change it only when a
 * condition fails.
 */
#include "discovery/PairedControllerDiscovery.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "commands/ScsiCommands.h"
#include "core/DeviceLookup.h"
#include "discovery/CodeNames.h"
#include "discovery/DeviceIdentity.h"
#include "discovery/DiscoveryText.h"
#include "schema/ArrayController.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/ExternalArrayController.h"
#include "schema/PairedController.h"
#include "schema/PhysicalDrive.h"
#include "schema/TypeNames.h"

using Discovery::PublishText;

namespace {

class FilterIsPairableController : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    // The null test must stay first, since the later conditions dereference the device. The
    // firmware family is looked up among the private attributes, the other two among the ordinary
    // ones.
    if (device.Get() == nullptr ||
        !device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        !device->HasPrivateAttributeValue("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                          "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK") ||
        device->HasAttributeValue("ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS")) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    return result;
  }
};

class DiscoverExternalArrayControllerFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device.Get() == nullptr ||
        !device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    } else if (!FilterSASControllerFeatures().Apply(device).IsAvailable()) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED");
    }
    return result;
  }
};

const char* PairingFailure(uint8_t reason) {
  switch (reason) {
    case 1:
      return "ATTR_VALUE_PAIRING_STATUS_FAIL_NOT_INSTALLED";
    case 2:
      return "ATTR_VALUE_PAIRING_STATUS_FAIL_MODEL_MISMATCH";
    case 3:
      return "ATTR_VALUE_PAIRING_STATUS_FAIL_ICL_NOT_ESTABLISHED";
    case 4:
      return "ATTR_VALUE_PAIRING_STATUS_FAIL_FIRMWARE_MISMATCH";
    // Takes in 0 as well as 5 and above, so a failed pairing still has a status text.
    default:
      return "ATTR_VALUE_PAIRING_STATUS_FAIL_UNKNOWN_REASON";
  }
}

// Reads the device's VPD page 0x83 and publishes addresses from its designators. If the page can't
// be read, the device just goes without them, and the caller is not told.
void PublishEnclosureAddresses(Core::Device& device, SCSIDevice& transport) {
  VPDPage83 page;
  if (!page.Perform(transport)) {
    return;
  }
  bool first = true;
  for (VPDPage83::iterator it = page.Begin(); it != page.End(); ++it) {
    const uint8_t* designator = reinterpret_cast<const uint8_t*>(it->designator.CStr());
    const size_t length = it->designator.Length();
    // Type 3 is an NAA designator. Both the declared length and the bytes really held are checked,
    // because the code below reads eight bytes straight from the buffer.
    if (it->designatorType == 3 && it->designatorLength == 8 && length >= 8) {
      // The first eight-byte NAA designator is passed over: with three of them, the second and
      // third are published, and with one, none is.
      if (!first) {
        PublishText(device, "ATTR_NAME_ENCLOSURE_ADDRESS", Discovery::HexText(designator, 8));
      }
      first = false;
    } else if (it->designatorType == 0 && it->designatorLength >= 20 && length >= 20) {
      PublishText(device, "ATTR_NAME_TBM_ADDRESS",
                  Discovery::DecimalText(designator[16]) + "." + Discovery::DecimalText(designator[17]) +
                      "." + Discovery::DecimalText(designator[18]) + "." +
                      Discovery::DecimalText(designator[19]));
    }
  }
}

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverPairedController::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  SenseControllerCommand<SenseRedundantParameterTrait> redundancy(0, 0);
  if (!PerformBmicCommandAndReport(redundancy, controller, result)) {
    return result;
  }
  const _REDUNDANT_CONTROLLER_PARAMETERS& parameters = *redundancy.Data();
  const uint8_t status = parameters.bControllerStatus;
  // Without bit 0x08 there is no partner to describe, so the visit succeeds without a child.
  if ((status & 0x08) == 0) {
    return result;
  }
  Schema::PairedController* paired = new Schema::PairedController();
  Common::string pairing;
  // Bit 0x08 is already known to be set, so bit 0x02 decides: 0x0A means paired, while 0x08 alone
  // leads to the failure reason. The serial number is published only for a pair that works.
  if ((status & 0x0A) == 0x0A) {
    pairing = "ATTR_VALUE_PAIRING_STATUS_PAIRED";
    PublishText(*paired, "ATTR_NAME_PAIRED_CONTROLLER_SERIAL_NUMBER",
                Discovery::FieldText(parameters.sLinkedControllerIdentifier));
  } else {
    pairing = PairingFailure(parameters.bRedundantFailureReason);
  }
  PublishText(*paired, "ATTR_NAME_PAIRING_STATUS", pairing);
  // The child is published for a failed pairing too, which is how the failure reason becomes
  // visible.
  Discovery::PublishChild(controller, paired);
  return result;
}

Common::shared_ptr<Core::Filter> DiscoverPairedController::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new FilterIsPairableController());
}

Core::OperationReturn DiscoverExternalArrayController::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(controller.GetSelf());
  ReportPhysicalLunsType2 report;
  // If the LUN report fails, the visit ends with no child and with the result as it was
  // initialised.
  if (!report.Perform(static_cast<ConcreteSCSIDevice&>(controller))) {
    return result;
  }
  for (ReportPhysicalLunsType2::iterator entry = report.Begin(); entry != report.End() && result.IsSuccess();
       ++entry) {
    if (entry->bytes[16] != 7) {
      continue;
    }
    const PassThruTarget target =
        Discovery::LunTarget(static_cast<ConcreteSCSIDevice&>(controller).GetHandle(), entry->bytes);
    // Created before the identify command because its device number, taken from the target, is an
    // argument of that command.
    Schema::ExternalArrayController* external = new Schema::ExternalArrayController(target);
    Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
    result = IdentifyPhysicalDrive(controlling, controller, external->GetDeviceNumber(), status);
    if (!result.IsSuccess()) {
      // Not yet published, so this function still owns the object and must free it. Children
      // published in earlier turns stay.
      delete external;
      break;
    }
    const _PHYSICAL_DRIVE_STATUS& identity = *status.Get();
    Discovery::PublishInquiryIdentity(*external, identity, Discovery::ProductIdSource::kModel);
    PublishText(*external, "ATTR_NAME_CONTROLLER_PORT",
                Discovery::PortValue(identity.sPhysicalPort, "ATTR_VALUE_CONTROLLER_PORT_UNKNOWN", false));
    uint8_t active = 0;
    // The path index is used on the port table only when ActivePath reports that it set one.
    // Otherwise the attribute is left out.
    if (Discovery::ActivePath(identity.paths, active)) {
      PublishText(*external, "ATTR_NAME_ACTIVE_PORT",
                  Discovery::FieldText(identity.paths.sMultiPathPort[active]));
    }
    // The same object is passed in two roles, as the device that receives the attributes and as
    // the transport, so the page is read from the external controller and not from its parent.
    PublishEnclosureAddresses(*external, *external);
    Discovery::PublishChild(controller, external);
  }
  return result;
}

Common::shared_ptr<Core::Filter> DiscoverExternalArrayController::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverExternalArrayControllerFilter());
}

}  // namespace Operations
