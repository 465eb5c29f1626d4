/*
 * Changes the hidden bit in logical drive configurations, with one routine serving both a single
 * drive and a whole array. The filter first decides whether the change is offered, using
 * attributes already stored on the devices. SetVisibility then works from configurations freshly
 * read from the controller: it plans every change before it writes the first one. The capabilities
 * tell the caller which of the two values matches the present state.
 */
#include "operations/host/VolumeVisibility.h"

#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"
#include "schema/TypeNames.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

constexpr char kVisibleArgument[] = "ATTR_NAME_VOLUME_VISIBLE";
constexpr char kVisible[] = "ATTR_VALUE_VOLUME_VISIBLE_TRUE";
constexpr char kHidden[] = "ATTR_VALUE_VOLUME_VISIBLE_FALSE";
constexpr char kHiddenName[] = "ATTR_NAME_IS_VOLUME_HIDDEN";
constexpr char kHiddenTrue[] = "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE";
constexpr uint8_t kHiddenBit = 0x02;

// Sends the complete block, sized by ByteSize rather than by the structure type. Conversion
// happens in PreSend, so callers hand over the block unconverted and can edit its fields up to
// that point.
class SetWholeConfigurationCommand : public LogicalDriveCommand<SetLogicalDriveConfigurationTrait> {
 public:
  SetWholeConfigurationCommand(uint16_t logicalDrive, const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block)
      : LogicalDriveCommand<SetLogicalDriveConfigurationTrait>(1, logicalDrive, 0, 0, block.Get(),
                                                               block.ByteSize()) {}

 protected:
  void PreSend() override { this->ConvertToController(); }
};

Core::DeviceList LogicalDrivesBelow(const DevicePtr& device) {
  Core::DeviceList drives;
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE));
  finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
  return drives;
}

// Relies on the attribute stored on the device, not on a new read. A null drive or a missing
// attribute counts as visible.
bool IsHidden(const DevicePtr& drive) {
  return drive.Get() != nullptr && drive->HasAttributeValue(kHiddenName, kHiddenTrue);
}

// Chains three general filters and then the rules for the device's type. Each step runs only while
// the result is still available, so the reason reported is that of the first refusal.
class VolumeVisibilityFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    // The null test comes after the general filters, which therefore receive a null device too;
    // the attribute checks below need a real one.
    if (!result.IsAvailable() || device.Get() == nullptr) return result;
    if (device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
      if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK");
      } else if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING");
      }
    } else if (device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY)) {
      ApplyArrayRule(device, result);
    }
    return result;
  }

  // Requires an array's logical drives to agree, since one value is going to be applied to all of
  // them. The walk stops at the first failed or initializing drive.
  static void ApplyArrayRule(const DevicePtr& array, Core::FilterReturn& result) {
    Core::DeviceList drives = LogicalDrivesBelow(array);
    bool found = false;
    // Starts true and is cleared by the first visible drive. It therefore stays true for an array
    // without logical drives, which is why found is tested before it.
    bool allHidden = true;
    bool someHidden = false;
    for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End() && result.IsAvailable(); ++it) {
      found = true;
      if ((*it)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK");
      } else if ((*it)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
      } else if (IsHidden(*it)) {
        someHidden = true;
      } else {
        allHidden = false;
      }
    }
    // After an early stop the flags cover just part of the array, so the refusal already set must
    // stand.
    if (!result.IsAvailable()) return;
    if (!found) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED");
    } else if (someHidden && !allHidden) {
      // With one hidden and one visible drive, someHidden is true and allHidden false, which
      // refuses the array. If both are visible, or both hidden, this test lets it pass.
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_VOLUME_VISIBILITY_NOT_CONSISTENT");
    } else if (GetCapabilityMaskZavo() && (!GetCapabilityMaskOffline() || !allHidden)) {
      // With the Zavo mask set, an array stays available only if the Offline mask is set as well
      // and all its drives are hidden.
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    }
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetVolumeVisibility::Visit(Schema::LogicalDrive& drive) {
  Core::DeviceList drives;
  drives.PushBack(drive.GetSelf());
  return SetVisibility(drives);
}

// The drives' failures reach the caller: the array's result is the first
// drive result that is not a success, and the drives after it are left alone.
Core::OperationReturn WriteSetVolumeVisibility::Visit(Schema::Array& array) {
  return SetVisibility(LogicalDrivesBelow(array.GetSelf()));
}

// Works in two passes so that a failed read on any drive returns before anything has been written.
// In the write pass a failure ends the loop, and drives written earlier keep their new setting.
Core::OperationReturn WriteSetVolumeVisibility::SetVisibility(const Core::DeviceList& drives) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  if (!HasArgument(kVisibleArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kVisibleArgument, result);
    return result;
  }
  const Common::string value = GetArgumentString(kVisibleArgument);
  if (!(value == kVisible) && !(value == kHidden)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kVisibleArgument, result);
    return result;
  }
  // The plan: each drive's configuration with the bit as asked; a drive
  // already as asked is not written again.
  struct Configuration {
    // A plain pointer is enough here because the caller's device list keeps the drives alive for
    // the whole call.
    Schema::LogicalDrive* drive;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  };
  std::vector<Configuration> changed;
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    Schema::LogicalDrive* drive = dynamic_cast<Schema::LogicalDrive*>(it->Get());
    if (drive == nullptr) continue;
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> read(drive->GetDriveNumber(), 0, 0);
    if (!PerformBmicCommandAndReport(read, *drive, result)) return result;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = read.WholeBlock();
    // Compares the present state with the requested one. With flags 0x03 and a request to hide,
    // both sides are true and the drive is skipped; with 0x01 they differ, and the flags become
    // 0x03. The other bits are preserved either way.
    if (((block.Get()->bBIOSDisableFlag & kHiddenBit) != 0) == (value == kHidden)) continue;
    if (value == kVisible) {
      block.Get()->bBIOSDisableFlag &= uint8_t(~kHiddenBit);
    } else {
      block.Get()->bBIOSDisableFlag |= kHiddenBit;
    }
    StampConfigurationVersion(*drive, block, block.Get()->bConfigModMajorVer == 15);
    changed.push_back(Configuration{drive, block});
  }
  // If every drive is already as asked, this returns success without consulting Core::Apply. If
  // Core::Apply declines, the reads have been done but nothing is written.
  if (changed.empty() || !Core::Apply(result)) return result;
  for (const Configuration& configuration : changed) {
    SetWholeConfigurationCommand write(configuration.drive->GetDriveNumber(), configuration.block);
    if (!PerformBmicCommandAndReport(write, *configuration.drive, result)) break;
  }
  return result;
}

// For an array the first logical drive found stands for all, which fits the filter's demand that
// they agree. An array without logical drives leaves subject null and is presented as visible.
Common::shared_ptr<Core::Capability> WriteSetVolumeVisibility::GetCapabilities(DevicePtr device) {
  DevicePtr subject = device;
  if (device.Get() != nullptr &&
      device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY)) {
    Core::DeviceFinder finder(device);
    finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    subject = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  }
  const bool hidden = IsHidden(subject);
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kVisibleArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  // The last argument follows the current state, so exactly one of the two values is marked with
  // true.
  argument->AddInstance(kVisible, true, !hidden);
  argument->AddInstance(kHidden, false, hidden);
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetVolumeVisibility::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new VolumeVisibilityFilter());
}

}  // namespace Operations
