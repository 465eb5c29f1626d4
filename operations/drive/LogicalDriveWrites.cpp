#include "operations/drive/LogicalDriveWrites.h"

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "operations/drive/DriveFilters.h"
#include "schema/LogicalDrive.h"
#include "schema/NamedFilters.h"

namespace {

constexpr char kNameArgument[] = "ATTR_NAME_LOGICAL_DRIVE_NAME";
constexpr size_t kLabelLength = 64;

Common::shared_ptr<Core::Device> ArrayOf(const Common::shared_ptr<Core::Device>& device) {
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
}

class WriteReenableLogicalDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsNotBackupLogicalDevice().Apply(device);
    if (!result.IsAvailable()) return result;
    const Common::shared_ptr<Core::Device> array = ArrayOf(device);
    const Common::string status =
        array.Get() != nullptr ? array->GetValueString("ATTR_NAME_STATUS") : Common::string();
    // Both tests run; the later reason replaces the earlier.
    if (array.Get() == nullptr || !array->HasAttribute("ATTR_NAME_STATUS") ||
        (status != "ATTR_VALUE_STATUS_OK" && status != "ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    }
    if (status == "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE") {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
    }
    if (!result.IsAvailable()) return result;
    if (!device->HasAttributeValue("ATTR_NAME_EXPAND_FAILURE", "ATTR_VALUE_EXPAND_FAILURE_TRUE") &&
        !device->HasAttributeValue("ATTR_NAME_MEDIA_EXCHANGE_READY",
                                   "ATTR_VALUE_MEDIA_EXCHANGE_READY_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_DISABLED");
    }
    return result;
  }
};

class WriteSetLogicalDriveNameFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_CONFIGURED")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED");
    } else if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING");
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteReenableLogicalDrive::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  if (logicalDrive.HasAttribute("ATTR_NAME_EXPAND_FAILURE")) {
    NoTransferLogicalDriveCommand<BypassVolumeStateTrait> bypass(logicalDrive.GetDriveNumber(), 0, 0);
    PerformBmicCommandAndReport(bypass, logicalDrive, result);
  } else if (logicalDrive.HasAttribute("ATTR_NAME_MEDIA_EXCHANGE_READY")) {
    NoTransferLogicalDriveCommand<AcceptMediaExchangeTrait> accept(logicalDrive.GetDriveNumber(), 0, 0);
    PerformBmicCommandAndReport(accept, logicalDrive, result);
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteReenableLogicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteReenableLogicalDriveFilter());
}

Core::OperationReturn WriteSetLogicalDriveName::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  if (!HasArgument(kNameArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kNameArgument, result);
    return result;
  }
  ControllerBlock<512> label{};
  SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> identify(logicalDrive.GetDriveNumber(), 0, 0);
  if (!PerformBmicCommandAndReport(identify, logicalDrive, result)) return result;
  // dwVolumeIdentifier (offset 26) to dwLogicalDriveIdentifier (offset 0).
  std::memcpy(label.bytes, identify.GetData() + 26, 4);
  const Common::string name = GetArgumentString(kNameArgument);
  const char* text = name.CStr();
  const size_t length = name.Length();
  for (size_t i = 0; i < length && i < kLabelLength; ++i) {
    const signed char c = static_cast<signed char>(text[i]);
    label.bytes[4 + i] = c >= 0 ? uint8_t(c) : uint8_t(' ');
  }
  SetLogicalDriveCommand<LabelLogicalDriveTrait> write(logicalDrive.GetDriveNumber(), label, 0, 0);
  PerformBmicCommandAndReport(write, logicalDrive, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetLogicalDriveName::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kNameArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  Core::AttributePublisher::Publish(*argument,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE, "64"));
  Core::AttributePublisher::Publish(*argument,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MINIMUM_VALUE, "0"));
  const Common::string current =
      device.Get() != nullptr ? device->GetValueString(kNameArgument) : Common::string();
  Core::CapabilityPublisher::Publish(
      *argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(current, true, true)));
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetLogicalDriveName::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetLogicalDriveNameFilter());
}

}  // namespace Operations
