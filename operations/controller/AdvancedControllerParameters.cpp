#include "operations/controller/AdvancedControllerParameters.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "operations/controller/ControllerParameterBlock.h"
#include "schema/ArrayController.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

using namespace ControllerParameters;

namespace {

constexpr char kRaid1WriteBuffering[] = "ATTR_NAME_RAID1_WRITE_BUFFERING";
constexpr char kInconsistencyEvents[] = "ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION";
constexpr char kDegradedOptimization[] = "ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION";
constexpr char kElevatorSort[] = "ATTR_NAME_ELEVATOR_SORT";
constexpr char kRepairPolicy[] = "ATTR_NAME_INCONSISTENCY_REPAIR_POLICY";
constexpr char kQueueDepthArgument[] = "ATTR_NAME_QUEUE_DEPTH";
constexpr char kCoalescing[] = "ATTR_NAME_FIRMWARE_REQUEST_COALESCING";
constexpr char kFailSmartDrives[] = "ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS";
constexpr char kMnpDelay[] = "ATTR_NAME_MNP_DELAY";

constexpr uint16_t kMaximumMnpDelay = 1440;
constexpr uint16_t kDefaultDelay = 60;

// A flag of the block set by one value of its argument and cleared by any
// other (or the reverse when setOnValue is false).
struct FlagArgument {
  const char* name;
  const char* value;
  size_t offset;
  uint8_t mask;
  bool setOnValue;
};

// In the order the block takes them; the elevator and queue depth, which
// store numbers, come between.
const FlagArgument kFlagsBeforeElevator[] = {
    {kRaid1WriteBuffering, "ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE", kControllerConfigurationFlags, 0x40,
     true},
    {kInconsistencyEvents, "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE",
     kControllerConfigurationFlags, 0x10, true},
    {kDegradedOptimization, "ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED",
     kControllerConfigurationFlags, 0x08, true},
};
const FlagArgument kRepairPolicyFlag = {kRepairPolicy, "ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED",
                                        kControllerConfigurationFlags, 0x04, true};
// A set bit turns coalescing off.
const FlagArgument kFlagsAfterQueueDepth[] = {
    {kCoalescing, "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_TRUE", kControllerConfigurationFlags, 0x80, false},
    {kFailSmartDrives, "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED", kDriveConfigurationFlags, 0x40,
     true},
};

struct QueueDepth {
  const char* value;
  uint16_t depth;
};
// In the order the capabilities offer them; automatic is the default.
const QueueDepth kQueueDepths[] = {
    {"ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC", 0xFFFF},
    {"ATTR_VALUE_QUEUE_DEPTH_32", 32},
    {"ATTR_VALUE_QUEUE_DEPTH_16", 16},
    {"ATTR_VALUE_QUEUE_DEPTH_8", 8},
    {"ATTR_VALUE_QUEUE_DEPTH_4", 4},
    {"ATTR_VALUE_QUEUE_DEPTH_2", 2},
};

// Two values: the first when on, the second otherwise; the current one is
// the first when the device's attribute equals it.
struct TwoValued {
  const char* name;
  const char* first;
  const char* second;
  bool firstIsDefault;
};

void AddTwoValued(Core::Capability& root, Core::Device& device, const TwoValued& row) {
  Common::shared_ptr<Core::Capability> argument =
      NewArgument(row.name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
  const bool first = device.HasAttributeValue(row.name, row.first);
  AddValue(argument, row.first, row.firstIsDefault, first);
  AddValue(argument, row.second, !row.firstIsDefault, !first);
  Core::CapabilityPublisher::Publish(root, argument);
}

class WriteManageAdvancedControllerParametersFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
      return result;
    }
    result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    return result;
  }
};

void ApplyFlag(const Core::DeviceOperation& operation, const FlagArgument& flag, Block& block,
               bool& changed) {
  if (!operation.HasArgument(flag.name)) return;
  const bool matches = operation.GetArgumentString(flag.name) == flag.value;
  SetBits(block, flag.offset, flag.mask, matches == flag.setOnValue);
  changed = true;
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteManageAdvancedControllerParameters::Visit(Schema::StorageSystem& system) {
  return Perform(system);
}

Core::OperationReturn WriteManageAdvancedControllerParameters::Visit(Schema::ArrayController& controller) {
  return Perform(controller);
}

Core::OperationReturn WriteManageAdvancedControllerParameters::Perform(BMICDevice& device) {
  Core::OperationReturn result;
  // Arguments are checked before anything is sent, so a refused value
  // changes nothing.
  // A value the table lacks means automatic.
  uint16_t depth = 0;
  if (HasArgument(kQueueDepthArgument)) {
    const Common::string value = GetArgumentString(kQueueDepthArgument);
    depth = 0xFFFF;
    for (const QueueDepth& row : kQueueDepths) {
      if (value == row.value) depth = row.depth;
    }
  }
  uint32_t delay = 0;
  if (HasArgument(kMnpDelay) && !ParseBoundedDecimal(GetArgumentString(kMnpDelay), kMaximumMnpDelay, delay)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kMnpDelay, result);
    return result;
  }

  Modify(device, result, [&](Block& block, Core::OperationReturn&) {
    bool changed = false;
    for (const FlagArgument& flag : kFlagsBeforeElevator) ApplyFlag(*this, flag, block, changed);
    if (HasArgument(kElevatorSort)) {
      block[kElevatorState] = GetArgumentString(kElevatorSort) == "ATTR_VALUE_ELEVATOR_SORT_ENABLED" ? 0 : 1;
      changed = true;
    }
    ApplyFlag(*this, kRepairPolicyFlag, block, changed);
    if (depth != 0) {
      PutWord(block, ControllerParameters::kQueueDepth, depth);
      changed = true;
    }
    for (const FlagArgument& flag : kFlagsAfterQueueDepth) ApplyFlag(*this, flag, block, changed);
    return changed;
  });

  if (result.IsSuccess() && HasArgument(kMnpDelay)) {
    ControllerBlock<512> block{};
    block.bytes[0] = uint8_t(delay);
    block.bytes[1] = uint8_t(delay >> 8);
    SetControllerCommand<SetMNPDelayTrait> set(block, 0, 0);
    PerformBmicCommandAndReport(set, device, result);
  }
  return result;
}

Common::shared_ptr<Core::Capability> WriteManageAdvancedControllerParameters::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  if (device.Get() == nullptr) return root;
  Core::Device& d = *device;
  if (d.HasAttribute(kDegradedOptimization)) {
    AddTwoValued(*root, d,
                 {kDegradedOptimization, "ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED",
                  "ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED", false});
  }
  AddTwoValued(
      *root, d,
      {kElevatorSort, "ATTR_VALUE_ELEVATOR_SORT_ENABLED", "ATTR_VALUE_ELEVATOR_SORT_DISABLED", true});
  if (d.HasAttribute(kRepairPolicy)) {
    AddTwoValued(*root, d,
                 {kRepairPolicy, "ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED",
                  "ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_DISABLED", false});
  }
  if (d.HasAttribute(kQueueDepthArgument)) {
    Common::shared_ptr<Core::Capability> argument =
        NewArgument(kQueueDepthArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                    Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const Common::string current = d.GetValueString(kQueueDepthArgument);
    for (const QueueDepth& row : kQueueDepths)
      AddValue(argument, row.value, row.depth == 0xFFFF, current == row.value);
    Core::CapabilityPublisher::Publish(*root, argument);
  }
  if (d.HasAttribute(kMnpDelay)) {
    Common::shared_ptr<Core::Capability> argument =
        NewArgument(kMnpDelay, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_TIME,
                    Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
    SetBounds(argument, Common::ToString(uint16_t(0)), Common::ToString(kMaximumMnpDelay));
    const Common::string current = d.GetValueString(kMnpDelay);
    const Common::string fallback = Common::ToString(kDefaultDelay);
    if (current == fallback) {
      AddValue(argument, current, true, true);
    } else {
      AddValue(argument, current, false, true);
      AddValue(argument, fallback, true, false);
    }
    Core::CapabilityPublisher::Publish(*root, argument);
  }
  if (GetCapabilityMaskZavo()) return root;
  if (d.HasPrivateAttributeValue("ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING",
                                 "ATTR_VALUE_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING_TRUE")) {
    AddTwoValued(*root, d,
                 {kRaid1WriteBuffering, "ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE",
                  "ATTR_VALUE_RAID1_WRITE_BUFFERING_FALSE", false});
  }
  if (d.HasPrivateAttributeValue(
          "ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL",
          "ATTR_VALUE_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL_TRUE")) {
    AddTwoValued(*root, d,
                 {kInconsistencyEvents, "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE",
                  "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_FALSE", false});
  }
  AddTwoValued(*root, d,
               {kFailSmartDrives, "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED",
                "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_DISABLED", false});
  AddTwoValued(*root, d,
               {kCoalescing, "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_TRUE",
                "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_FALSE", true});
  return root;
}

Common::shared_ptr<Core::Filter> WriteManageAdvancedControllerParameters::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageAdvancedControllerParametersFilter());
}

}  // namespace Operations
