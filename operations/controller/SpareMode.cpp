/*
 * Switches the spare mode bit of a controller's parameter block and empties the spares of its RAID
 * 0 logical drives along with it. Visit reads the block, plans the new drive configurations from
 * further reads, and starts writing once Core::Apply agrees: first the drives, then the block.
 * Each drive written is noted with its original configuration, so a failure can be undone.
 * ClearRaid0SpareAssignments uses the same plan, write and put-back steps without touching the
 * parameter block. The filter refuses controllers whose support, state or arrays rule the change
 * out.
 */
#include "operations/controller/SpareMode.h"

#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/controller/SettingChoices.h"
#include "operations/read/OperationArguments.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDrive.h"
#include "schema/NamedFilters.h"

namespace {

constexpr char kSpareModeArgument[] = "ATTR_NAME_SPARE_MODE";
constexpr char kLegacy[] = "ATTR_VALUE_SPARE_MODE_LEGACY";
constexpr char kPredictive[] = "ATTR_VALUE_SPARE_MODE_PREDICTIVE_SPARE_REBUILD";
// Top bit of the drive configuration flags. Bit 0 of the same byte is the drive write cache, so
// edits must leave the other bits as read.
constexpr uint8_t kPredictiveBit = 0x80;

bool IsPredictive(const Core::Device& controller) {
  return controller.HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                             "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
}

bool IsRaid0(const Core::Device& drive) {
  return drive.HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0");
}

// The configuration block with its extended maps, sent whole.
class SetWholeConfigurationCommand : public LogicalDriveCommand<SetLogicalDriveConfigurationTrait> {
 public:
  // The length comes from the block's own size, not from the structure type, so that the extended
  // maps behind the fixed part are sent too.
  SetWholeConfigurationCommand(uint16_t logicalDrive, const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block)
      : LogicalDriveCommand<SetLogicalDriveConfigurationTrait>(1, logicalDrive, 0, 0, block.Get(),
                                                               block.ByteSize()) {}

 protected:
  void PreSend() override { this->ConvertToController(); }
};

// A RAID 0 logical drive anywhere below the controller whose array rebuilds
// onto roaming spares.
bool HasRaid0InRoamingArray(const Common::shared_ptr<Core::Device>& controller) {
  Core::DeviceList drives = FindLogicalDrives(controller);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (!IsRaid0(**it)) continue;
    // A drive whose parent is not an array gives null here and is passed over.
    const Schema::Array* array = dynamic_cast<const Schema::Array*>((*it)->GetParent().Get());
    if (array != nullptr && array->GetSpareRebuildMode() == 1) return true;
  }
  return false;
}

// Works from cheap to costly: support, controller state, then each array in turn until a reason is
// found. The RAID 0 reasons count only while predictive mode is on; a transforming array blocks
// the change in either mode.
class SpareModeFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (!device->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
                                          "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE")) {
      // Has to return at once, because the next check assigns a new result and would lose this
      // reason.
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
      return result;
    }
    result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    const bool predictive = IsPredictive(*device);
    const bool roaming = device->HasPrivateAttributeValue("ATTR_NAME_ROAMING_SPARES_SUPPORTED",
                                                          "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE");
    Core::DeviceList arrays = FindArrays(device);
    for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End() && result.IsAvailable(); ++it) {
      Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
      // An active spare matters only if the array also holds a RAID 0 drive, hence the search
      // through its drives.
      if (predictive && array != nullptr && array->GetActiveSpareDriveMap().Count() != 0) {
        Core::DeviceList drives = FindLogicalDrives(*it);
        for (Core::DeviceList::iterator drive = drives.Begin(); drive != drives.End(); ++drive) {
          if (IsRaid0(**drive)) {
            result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ACTIVE_SPARE");
            // Leaves the drive loop only. The checks below and the array loop then stop on the
            // unavailable result, which keeps this reason.
            break;
          }
        }
      }
      // Looks at the whole controller, not just the current array, so the first array visited
      // already settles it.
      if (result.IsAvailable() && roaming && predictive && HasRaid0InRoamingArray(device))
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ROAMING_SPARE_ARRAY_HAS_RAID_0_DRIVE");
      if (result.IsAvailable() && (*it)->HasAttributeValue("ATTR_NAME_IS_ARRAY_TRANSFORMING",
                                                           "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE"))
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING");
    }
    return result;
  }
};

// A logical drive's configuration as read before its spares were emptied.
struct WrittenConfiguration {
  // A borrowed pointer: the list does not keep the drive alive, so the device has to outlive it.
  Schema::LogicalDrive* drive;
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> original;
};
typedef std::vector<WrittenConfiguration> WrittenConfigurations;

// Writes the configurations back as they were read, the last written first.
void PutBackConfigurations(const WrittenConfigurations& written) {
  // With drives 1, 2 and 3 written, the order back is 3, 2, 1.
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    // A separate result for each drive keeps the caller's failure intact, and a restore that fails
    // does not stop the remaining ones.
    Core::OperationReturn undo;
    SetWholeConfigurationCommand restore(it->drive->GetDriveNumber(), it->original);
    PerformBmicCommandAndReport(restore, *it->drive, undo);
  }
}

// A RAID 0 logical drive's configuration without spares, to be written.
struct PlannedConfiguration {
  Schema::LogicalDrive* drive;
  // The edited copy that is sent, while original stays as read for a possible put-back.
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> original;
};
typedef std::vector<PlannedConfiguration> PlannedConfigurations;

// Reads the configurations of the RAID 0 logical drives and empties their
// spares; sends nothing.
void PlanEmptyRaid0Spares(Schema::ArrayController& controller, Core::OperationReturn& result,
                          PlannedConfigurations& planned) {
  Core::DeviceList arrays = FindArrays(controller.GetSelf());
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    // Built from the controller and never filled, so storing it into a configuration clears the
    // spares there.
    const SpareDriveMap empty(controller);
    Core::DeviceList drives = FindLogicalDrives(*it);
    for (Core::DeviceList::iterator drive = drives.Begin(); drive != drives.End(); ++drive) {
      Schema::LogicalDrive* logical = dynamic_cast<Schema::LogicalDrive*>(drive->Get());
      // Other RAID levels keep their spares. A drive that has failed or reports no status is not
      // read at all.
      if (logical == nullptr || !IsRaid0(*logical) || !logical->HasAttribute("ATTR_NAME_STATUS") ||
          logical->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED")) {
        continue;
      }
      const uint16_t number = logical->GetDriveNumber();
      SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number, 0, 0);
      // A drive that cannot be read gets no plan, and the loop goes on with the next one.
      if (!PerformBmicCommandAndReport(sense, *logical, result)) continue;
      Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
      // Must be taken before Store changes the block, since this is what a put-back sends.
      const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> original = block;
      // A reply whose extended map lies outside it is not written back.
      if (!empty.Store(block)) {
        result = Core::OperationReturn("ATTR_VALUE_STATUS_INVALID_REPLY");
        continue;
      }
      planned.push_back({logical, block, original});
    }
  }
}

// Writes the planned configurations, noting each one written.
void WriteConfigurations(const PlannedConfigurations& planned, Core::OperationReturn& result,
                         WrittenConfigurations& written) {
  // Stops at the first failure and notes a drive only after its write succeeded. If the second of
  // three fails, written holds just the first, and only that one is put back.
  for (const PlannedConfiguration& configuration : planned) {
    SetWholeConfigurationCommand write(configuration.drive->GetDriveNumber(), configuration.block);
    if (!PerformBmicCommandAndReport(write, *configuration.drive, result) || !result.IsSuccess()) return;
    written.push_back({configuration.drive, configuration.original});
  }
}

}  // namespace

namespace Operations {

// All reads come before the first write, so a failed plan returns with every drive unchanged.
// Unlike the mode change, this does not consult Core::Apply; a caller that needs that decision has
// to make it beforehand.
void ClearRaid0SpareAssignments(Schema::ArrayController& controller, Core::OperationReturn& result) {
  PlannedConfigurations planned;
  PlanEmptyRaid0Spares(controller, result, planned);
  if (!result.IsSuccess()) return;
  WrittenConfigurations written;
  WriteConfigurations(planned, result, written);
  if (!result.IsSuccess()) PutBackConfigurations(written);
}

Core::OperationReturn WriteSetSpareMode::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  if (!HasArgument(kSpareModeArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kSpareModeArgument, result);
    return result;
  }
  if (!OperationArguments::CheckChoice(*this, kSpareModeArgument, {kLegacy, kPredictive}, result))
    return result;
  const Common::string wanted = GetArgumentString(kSpareModeArgument);
  SenseControllerCommand<SenseControllerParametersTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, controller, result)) return result;
  Common::copy_ptr<_CONTROLLER_PARAMETERS> block = sense.Block();
  // A reference into the block, so the assignment below edits the very bytes that are written at
  // the end.
  uint8_t& flags = block.Get()->bDriveConfigurationFlags;
  const bool predictive = wanted == kPredictive;
  // A controller already in the wanted mode ends here, before any drive configuration is read.
  if (((flags & kPredictiveBit) != 0) == predictive) return result;
  // With flags 0x81, legacy gives 0x01; with 0x01, predictive gives 0x81.
  flags = predictive ? uint8_t(flags | kPredictiveBit) : uint8_t(flags & ~kPredictiveBit);
  PlannedConfigurations planned;
  PlanEmptyRaid0Spares(controller, result, planned);
  // Up to this point only reads have been sent, so stopping here leaves the controller and its
  // drives as they were.
  if (!Core::Apply(result)) return result;
  WrittenConfigurations written;
  WriteConfigurations(planned, result, written);
  SetControllerCommand<SetControllerParametersTrait> write(*block.Get(), 0, 0);
  PerformBmicCommandAndReport(write, controller, result);
  // Covers the parameter block write too: if the controller refuses it, the drives get their
  // former spares back and do not stay changed under the old mode.
  if (!result.IsSuccess()) PutBackConfigurations(written);
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetSpareMode::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  // Without a device, legacy is marked as both default and current.
  const bool predictive = device.Get() != nullptr && IsPredictive(*device);
  const ControllerSettings::Choice choices[] = {
      {kLegacy, true, !predictive},
      {kPredictive, false, predictive},
  };
  return ControllerSettings::ChoiceRoot(kSpareModeArgument, choices);
}

Common::shared_ptr<Core::Filter> WriteSetSpareMode::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new SpareModeFilter());
}

}  // namespace Operations
