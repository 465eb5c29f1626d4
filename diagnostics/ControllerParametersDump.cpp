/*
 * Reads the controller parameters block and attaches meanings to its members. An identify command
 * runs first, because the configured logical drive count it yields is an input to the sort and
 * priority texts. PerformAndDump then builds the member nodes, and the later calls find those
 * nodes by name and annotate them from raw bytes of the same reply, so the dump must come before
 * them.
 */
#include "diagnostics/ControllerParametersDump.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/DumperTables.h"
#include "schema/ArrayController.h"

using namespace DumperTables;

namespace {

constexpr char kControllerParametersStructure[] = "CONTROLLER_PARAMETERS";

// Each row names a bit, its texts and its statuses; a null text makes AddFlagBit add no node for
// that state, and a null status leaves the status out.
const FlagBit kConfigurationFlags[] = {
    {2, "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_INCONSISTENCY_REPAIR_POLICY_ENABLED",
     "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_INCONSISTENCY_REPAIR_POLICY_DISABLED", nullptr, nullptr},
    {3, "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED",
     "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED", nullptr, nullptr},
};

const FlagBit kDriveSlamming[] = {
    {0, "ATTR_VALUE_AUTOMATIC_DRIVE_SLAMMING_ENABLED", "ATTR_VALUE_AUTOMATIC_DRIVE_SLAMMING_DISABLED",
     ATTR_VALUE_STATUS_WARNING, nullptr},
};

// Bits 2 and 3 switch skipping off: set reads DISABLED.
const FlagBit kDriveConfigurationFlags[] = {
    {0, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_DRIVE_WRITE_CACHE_ENABLED",
     "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_DRIVE_WRITE_CACHE_DISABLED", ATTR_VALUE_STATUS_WARNING, nullptr},
    {1, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_KRIL_POST_PROMPT_DISABLED", nullptr, nullptr, nullptr},
    {2, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIP_NEVER_ACCESSED_REGIONS_DURING_EXPANSION_DISABLED",
     "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIP_NEVER_ACCESSED_REGIONS_DURING_EXPANSION_ENABLED", nullptr,
     nullptr},
    {3, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIP_NEVER_ACCESSED_REGIONS_DURING_REBUILD_DISABLED",
     "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIP_NEVER_ACCESSED_REGIONS_DURING_REBUILD_ENABLED", nullptr,
     nullptr},
    {4, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_SKIPPING_READ_BUT_NEVER_WRITTEN_REGIONS", nullptr, nullptr,
     nullptr},
    {5, "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_DISABLE_FIRMWARE_ENABLEMENT_OF_DRIVE_WRITE_CACHE", nullptr,
     nullptr, nullptr},
};

}  // namespace

void DumpControllerParameters(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                              Common::shared_ptr<Core::AttributeComposite> parent) {
  // The count decides the sort and priority texts; a failed identify leaves
  // its zeroed block, which counts none.
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  identify.Perform(device);
  const std::uint16_t configured = ConfiguredLogicalDriveCount(*identify.Data());

  SenseControllerCommand<SenseControllerParametersTrait> command(0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, device, kControllerParametersStructure, parent);
  // The failure is already recorded under the parent by then, so nothing is left to annotate.
  if (node.Get() == nullptr) return;
  // The block is never smaller than the structure's 512 bytes.
  const std::uint8_t* data = command.GetData();

  // Example: 0x04 in this byte sets bit 2 and clears bit 3, giving the repair policy's enabled
  // text and the performance optimization's disabled text.
  AddFlagBits(node, "bControllerConfigurationFlags", data[5], "ATTR_NAME_CONTROLLER_CONFIGURATION_FLAG",
              kConfigurationFlags);
  // With no logical drive configured the text is the enabled one whatever the byte holds; a byte
  // of 1 reads disabled only once the count is at least 1.
  SetMemberMeta(node, "bElevatorState", "ATTR_NAME_ELEVATOR_SORT",
                Core::AttributeValue(configured == 0 || data[10] == 0 ? "ATTR_VALUE_ELEVATOR_SORT_ENABLED"
                                                                      : "ATTR_VALUE_ELEVATOR_SORT_DISABLED"));
  // Values 0 and 2 carry no status; others, such as 1, are marked informational.
  SetMemberMeta(node, "bForcedTransferMode", "ATTR_NAME_FORCED_TRANSFER_MODE",
                Core::AttributeValue(ForcedTransferModeName(data[12])),
                data[12] != 0 && data[12] != 2 ? ATTR_VALUE_STATUS_INFORMATIONAL : nullptr);
  // Unlike the mode, here each nonzero value is marked informational, 2 included.
  SetMemberMeta(node, "bForcedTransferWidth", "ATTR_NAME_FORCED_TRANSFER_WIDTH",
                Core::AttributeValue(ForcedTransferWidthName(data[13])),
                data[13] != 0 ? ATTR_VALUE_STATUS_INFORMATIONAL : nullptr);
  SetMemberMeta(node, "bRebuildPriority", "ATTR_NAME_REBUILD_PRIORITY",
                Core::AttributeValue(RebuildPriorityName(configured, data[14])));
  SetMemberMeta(node, "bExpandPriority", "ATTR_NAME_EXPAND_PRIORITY",
                Core::AttributeValue(ExpandPriorityName(configured, data[15])));
  AddFlagBits(node, "bAutomaticDriveSlamming", data[121], "ATTR_NAME_AUTOMATIC_DRIVE_SLAMMING",
              kDriveSlamming);
  SetMemberMeta(node, "bDevicePathSelectionMethod", "ATTR_NAME_DEVICE_PATH_SELECTION_METHOD",
                Core::AttributeValue(DevicePathSelectionMethodName(data[122])));
  // Bits 1, 4 and 5 have a text for the set state only, so a byte of 0 adds nodes just for bits 0,
  // 2 and 3.
  AddFlagBits(node, "bDriveConfigurationFlags", data[125], "ATTR_NAME_DRIVE_CONFIGURATION_FLAG",
              kDriveConfigurationFlags);
}
