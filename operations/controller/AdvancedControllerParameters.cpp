/*
 * Writes a controller's advanced settings and reports which values they can take. Perform checks
 * the arguments first, then reads the parameter block, changes it beside an untouched copy, writes
 * it when a byte differs, and sends the monitor delay last with a command of its own. The flag
 * tables drive checking, changing and reading back alike. GetCapabilities gathers current values
 * from the device and from fresh reads of the block and the delay, then publishes the choices with
 * their default and current marks.
 */
#include "operations/controller/AdvancedControllerParameters.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/controller/ControllerParameterBlock.h"
#include "operations/read/OperationArguments.h"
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

// In minutes, so one whole day. It bounds both the argument check in Perform and the range the
// capabilities publish.
constexpr uint16_t kMaximumMnpDelay = 1440;
// wMNPDelay in the MNP_STATUS reply.
constexpr size_t kMnpStatusDelay = 4;
constexpr uint16_t kDefaultDelay = 60;

// A flag of the block set by one value of its argument and cleared by the
// other (or the reverse when setOnValue is false).
struct FlagArgument {
  const char* name;
  const char* value;
  const char* other;
  size_t offset;
  uint8_t mask;
  // True when a set bit means value, false when a set bit means other. Coalescing has false here:
  // its TRUE value clears 0x80 and its FALSE value sets it.
  bool setOnValue;
};

// In the order the block takes them; the elevator and queue depth, which
// store numbers, come between.
const FlagArgument kFlagsBeforeElevator[] = {
    {kRaid1WriteBuffering, "ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE", "ATTR_VALUE_RAID1_WRITE_BUFFERING_FALSE",
     kControllerConfigurationFlags, 0x40, true},
    {kInconsistencyEvents, "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE",
     "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_FALSE", kControllerConfigurationFlags,
     0x10, true},
    {kDegradedOptimization, "ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED",
     "ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED", kControllerConfigurationFlags, 0x08, true},
};
// Stands outside both tables because it is applied after the elevator state and before the queue
// depth. The check, the change and the read-back must each name it separately.
const FlagArgument kRepairPolicyFlag = {kRepairPolicy,
                                        "ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED",
                                        "ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_DISABLED",
                                        kControllerConfigurationFlags,
                                        0x04,
                                        true};
// A set bit turns coalescing off.
const FlagArgument kFlagsAfterQueueDepth[] = {
    {kCoalescing, "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_TRUE",
     "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_FALSE", kControllerConfigurationFlags, 0x80, false},
    {kFailSmartDrives, "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED",
     "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_DISABLED", kDriveConfigurationFlags, 0x40, true},
};
constexpr char kElevatorEnabled[] = "ATTR_VALUE_ELEVATOR_SORT_ENABLED";
constexpr char kElevatorDisabled[] = "ATTR_VALUE_ELEVATOR_SORT_DISABLED";

// A queue depth argument value and the word the block stores for it. No row has depth 0, which
// lets Perform use 0 for an absent argument.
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

// Publishes one closed choice of two. When the setting is known, anything other than first counts
// as second; when it is unknown, neither value is marked current, though the default still is.
void AddTwoValued(Core::Capability& root, const CurrentSettings& settings, const TwoValued& row) {
  Common::shared_ptr<Core::Capability> argument =
      NewArgument(row.name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
  const bool known = settings.Has(row.name);
  const bool first = known && settings.Get(row.name) == row.first;
  AddValue(argument, row.first, row.firstIsDefault, first);
  AddValue(argument, row.second, !row.firstIsDefault, known && !first);
  Core::CapabilityPublisher::Publish(root, argument);
}

// Refuses remote controllers first, then applies the status filter and the configured-controller
// filter, in that order. The first reason found is the one returned.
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

// A value of a flag argument that is neither of its two is refused.
bool CheckFlag(const Core::DeviceOperation& operation, const FlagArgument& flag,
               Core::OperationReturn& result) {
  return !operation.HasArgument(flag.name) ||
         OperationArguments::CheckChoice(operation, flag.name, {flag.value, flag.other}, result);
}

// Sets the bit when two truths agree: whether the argument equals value, and whether value is the
// one that sets the bit. For coalescing FALSE both are false, so 0x80 is set; for TRUE they differ
// and it is cleared. CheckFlag must have passed before, since any text other than value is taken
// as the other one.
void ApplyFlag(const Core::DeviceOperation& operation, const FlagArgument& flag, Block& block) {
  if (!operation.HasArgument(flag.name)) return;
  const bool matches = operation.GetArgumentString(flag.name) == flag.value;
  SetBits(block, flag.offset, flag.mask, matches == flag.setOnValue);
}

// The reverse of ApplyFlag, for the capabilities. With 0x80 clear in the coalescing byte, set and
// setOnValue are both false, so the flag's value, TRUE, is remembered.
void RememberFlag(CurrentSettings& settings, const FlagArgument& flag, const Block& block) {
  const bool set = (block[flag.offset] & flag.mask) != 0;
  settings.Remember(flag.name, set == flag.setOnValue ? flag.value : flag.other);
}

// The current values the capabilities mark, from the operation's own reads
// where no read publishes them.
void ReadAdvancedSettings(const Common::shared_ptr<Core::Device>& device, CurrentSettings& settings) {
  BMICDevice* transport = TransportOf(device);
  if (transport == nullptr) return;
  // Local to this function: a failed read is not reported to the caller, it leaves the settings
  // concerned unremembered.
  Core::OperationReturn step;
  Block block{};
  if (Read(*transport, block, step)) {
    for (const FlagArgument& flag : kFlagsBeforeElevator) RememberFlag(settings, flag, block);
    RememberFlag(settings, kRepairPolicyFlag, block);
    for (const FlagArgument& flag : kFlagsAfterQueueDepth) RememberFlag(settings, flag, block);
    settings.Remember(kElevatorSort, block[kElevatorState] == 0 ? kElevatorEnabled : kElevatorDisabled);
    const uint16_t depth = GetWord(block, ControllerParameters::kQueueDepth);
    // A depth that has no row, such as 12, is not remembered, so this read gives no current value
    // to publish.
    for (const QueueDepth& row : kQueueDepths) {
      if (row.depth == depth) settings.Remember(kQueueDepthArgument, row.value);
    }
  }
  // Starts the second command with a fresh result, since the delay is read even when the block
  // could not be.
  step = Core::OperationReturn();
  SenseControllerCommand<SenseMNPStatusTrait> mnp(0, 0);
  // The delay arrives low byte first: 0xA0 followed by 0x05 gives 0x05A0, which is 1440.
  if (PerformBmicCommandAndReport(mnp, *transport, step)) {
    // wMNPDelay of MNP_STATUS.
    settings.Remember(kMnpDelay, Common::ToString(uint16_t(mnp.GetData()[kMnpStatusDelay] |
                                                           (mnp.GetData()[kMnpStatusDelay + 1] << 8))));
  }
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteManageAdvancedControllerParameters::Visit(Schema::StorageSystem& system) {
  return Perform(system);
}

Core::OperationReturn WriteManageAdvancedControllerParameters::Visit(Schema::ArrayController& controller) {
  return Perform(controller);
}

// Runs in a fixed order: check the arguments, read, change, compare, write the block, then set the
// delay. It stops at the first failure, with the reason in result.
Core::OperationReturn WriteManageAdvancedControllerParameters::Perform(BMICDevice& device) {
  Core::OperationReturn result;
  // Arguments are checked before anything is sent, so a refused value
  // changes nothing.
  for (const FlagArgument& flag : kFlagsBeforeElevator) {
    if (!CheckFlag(*this, flag, result)) return result;
  }
  if (!CheckFlag(*this, kRepairPolicyFlag, result)) return result;
  for (const FlagArgument& flag : kFlagsAfterQueueDepth) {
    if (!CheckFlag(*this, flag, result)) return result;
  }
  if (HasArgument(kElevatorSort) &&
      !OperationArguments::CheckChoice(*this, kElevatorSort, {kElevatorEnabled, kElevatorDisabled}, result)) {
    return result;
  }
  uint16_t depth = 0;
  if (HasArgument(kQueueDepthArgument)) {
    size_t row = 0;
    // row indexes kQueueDepths, so this list must name its rows in the same order and grow with
    // it. The value for 16 is third in both, giving row 2 and depth 16.
    if (!OperationArguments::ReadChoice(*this, kQueueDepthArgument,
                                        {kQueueDepths[0].value, kQueueDepths[1].value, kQueueDepths[2].value,
                                         kQueueDepths[3].value, kQueueDepths[4].value, kQueueDepths[5].value},
                                        row, result)) {
      return result;
    }
    depth = kQueueDepths[row].depth;
  }
  // 0 is a delay a caller can ask for, so the later step tests for the argument itself and not for
  // a non-zero value.
  uint16_t delay = 0;
  if (HasArgument(kMnpDelay) &&
      !OperationArguments::ReadNumber(*this, kMnpDelay, uint16_t(0), kMaximumMnpDelay, delay, result)) {
    return result;
  }

  Block block{};
  if (!Read(device, block, result)) return result;
  // Kept untouched for two uses: to tell whether the arguments changed anything, and to restore
  // the block if the delay is refused.
  const Block read = block;
  for (const FlagArgument& flag : kFlagsBeforeElevator) ApplyFlag(*this, flag, block);
  // Any state but 0 reads as disabled: one already disabled stays as it is.
  if (HasArgument(kElevatorSort)) {
    const bool enable = GetArgumentString(kElevatorSort) == kElevatorEnabled;
    // Enabling stores 0 whatever was there. Disabling turns 0 into 1, but a state of 2 stays 2, so
    // the block does not count as changed on its account.
    if (enable || block[kElevatorState] == 0) block[kElevatorState] = enable ? 0 : 1;
  }
  ApplyFlag(*this, kRepairPolicyFlag, block);
  if (depth != 0) PutWord(block, ControllerParameters::kQueueDepth, depth);
  for (const FlagArgument& flag : kFlagsAfterQueueDepth) ApplyFlag(*this, flag, block);
  const bool written = block != read;
  // Stands before both commands that change the controller: when it returns false, neither the
  // block nor the delay is sent.
  if (!Core::Apply(result)) return result;
  if (written && !Write(device, block, result)) return result;

  // The delay is not compared with the current one: it is sent whenever the argument is present,
  // even if the block was left alone.
  if (HasArgument(kMnpDelay)) {
    // The command carries 512 bytes, all zero but the first two, which hold the delay low byte
    // first: 90 becomes 0x5A, 0x00 and 1440 becomes 0xA0, 0x05.
    ControllerBlock<512> delayBlock{};
    delayBlock.bytes[0] = uint8_t(delay);
    delayBlock.bytes[1] = uint8_t(delay >> 8);
    SetControllerCommand<SetMNPDelayTrait> set(delayBlock, 0, 0);
    // A refused delay puts the block back, so that the request changes all
    // or nothing.
    if (!PerformBmicCommandAndReport(set, device, result) && written) {
      // A result of its own, so that the caller still sees why the delay was refused and not how
      // the restore went.
      Core::OperationReturn undo;
      Write(device, read, undo);
    }
  }
  return result;
}

Common::shared_ptr<Core::Capability> WriteManageAdvancedControllerParameters::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  if (device.Get() == nullptr) return root;
  Core::Device& d = *device;
  CurrentSettings settings(d);
  ReadAdvancedSettings(device, settings);
  if (settings.Has(kDegradedOptimization)) {
    AddTwoValued(*root, settings,
                 {kDegradedOptimization, "ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED",
                  "ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED", false});
  }
  // Published even when its current state could not be read; then neither value is marked current.
  AddTwoValued(
      *root, settings,
      {kElevatorSort, "ATTR_VALUE_ELEVATOR_SORT_ENABLED", "ATTR_VALUE_ELEVATOR_SORT_DISABLED", true});
  if (settings.Has(kRepairPolicy)) {
    AddTwoValued(*root, settings,
                 {kRepairPolicy, "ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED",
                  "ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_DISABLED", false});
  }
  // Left out when no current value is known, as happens when the block cannot be read and the
  // device has no such attribute.
  if (settings.Has(kQueueDepthArgument)) {
    Common::shared_ptr<Core::Capability> argument =
        NewArgument(kQueueDepthArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                    Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const Common::string current = settings.Get(kQueueDepthArgument);
    for (const QueueDepth& row : kQueueDepths)
      AddValue(argument, row.value, row.depth == 0xFFFF, current == row.value);
    Core::CapabilityPublisher::Publish(*root, argument);
  }
  if (settings.Has(kMnpDelay)) {
    Common::shared_ptr<Core::Capability> argument =
        NewArgument(kMnpDelay, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_TIME,
                    Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
    SetBounds(argument, Common::ToString(uint16_t(0)), Common::ToString(kMaximumMnpDelay));
    const Common::string current = settings.Get(kMnpDelay);
    const Common::string fallback = Common::ToString(kDefaultDelay);
    // A current delay of 60 is one entry that is both default and current. Any other, say 15,
    // gives two entries: 15 marked current and 60 marked default.
    if (current == fallback) {
      AddValue(argument, current, true, true);
    } else {
      AddValue(argument, current, false, true);
      AddValue(argument, fallback, true, false);
    }
    Core::CapabilityPublisher::Publish(*root, argument);
  }
  // With this mask on, the list ends here: the settings below are left out whatever the device
  // reports.
  if (GetCapabilityMaskZavo()) return root;
  if (d.HasPrivateAttributeValue("ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING",
                                 "ATTR_VALUE_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING_TRUE")) {
    AddTwoValued(*root, settings,
                 {kRaid1WriteBuffering, "ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE",
                  "ATTR_VALUE_RAID1_WRITE_BUFFERING_FALSE", false});
  }
  if (d.HasPrivateAttributeValue(
          "ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL",
          "ATTR_VALUE_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL_TRUE")) {
    AddTwoValued(*root, settings,
                 {kInconsistencyEvents, "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE",
                  "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_FALSE", false});
  }
  AddTwoValued(*root, settings,
               {kFailSmartDrives, "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED",
                "ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_DISABLED", false});
  AddTwoValued(*root, settings,
               {kCoalescing, "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_TRUE",
                "ATTR_VALUE_FIRMWARE_REQUEST_COALESCING_FALSE", true});
  return root;
}

Common::shared_ptr<Core::Filter> WriteManageAdvancedControllerParameters::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageAdvancedControllerParametersFilter());
}

}  // namespace Operations
