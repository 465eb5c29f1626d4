/*
 * Carries out the two maintenance writes and decides when each is offered. The refresh works in
 * two phases: it first reads the configuration and status of the array's logical drives into a
 * plan, then, once Core::Apply lets the run go on, sends the writes from that plan. The rescan
 * plans nothing and sends its pair of commands straight after the same gate. Command outcomes
 * gather in a Core::OperationReturn, which both steers the loops and goes back to the caller.
 */
#include "operations/drive/MaintenanceWrites.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/drive/DriveFilters.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"

namespace {

// Compared with the first byte of the status reply; a match selects the single Set command in the
// write phase.
constexpr uint8_t kUnitFailed = 1;

// A configuration write with the whole block as read, extended maps included.
template <class Trait>
class WholeConfigurationWrite : public LogicalDriveCommand<Trait> {
 public:
  WholeConfigurationWrite(uint16_t number, const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block)
      : LogicalDriveCommand<Trait>(1, number, 0, 0, block.Get(), block.ByteSize()) {}

 protected:
  void PreSend() override { this->ConvertToController(); }
};

// The checks run in order and the first one that fails gives the reason, so a later reason implies
// that the earlier conditions held.
class WriteRefreshLogicalDrivesFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsVirtualStateCacheEmpty().Apply(device);
    if (!result.IsAvailable()) return result;
    Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
    if (array == nullptr || array->GetLogicalDriveMap().Count() == 0) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
      return result;
    }
    // Without a failed physical drive in the array there is nothing to refresh.
    if (!device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_OK");
      return result;
    }
    // The failed drive must not be one of the data drives; an array without this association skips
    // the check.
    if (device->HasAssociation("ASSOCIATION_DATA_DRIVE")) {
      Common::shared_ptr<Core::DeviceAssociation> data = device->GetAssociation("ASSOCIATION_DATA_DRIVE");
      for (Core::DeviceList::iterator it = data->DevicesBegin(); it != data->DevicesEnd(); ++it) {
        if ((*it)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED")) {
          result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_DATA_DRIVE");
          return result;
        }
      }
    }
    // The search starts at the controlling device and goes down, so one controller without a
    // transformation cache is enough to refuse. If none is found, the result stays available.
    Core::DeviceFinder finder(FindControllingDevice(device));
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    Core::DeviceList controllers;
    finder.Find(controllers, Core::DeviceFinder::DIRECTION_DOWN);
    for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
      // A missing cache size counts the same as "0".
      if (!(*it)->HasAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE") ||
          (*it)->HasAttributeValue("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "0")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO");
        return result;
      }
    }
    return result;
  }
};

class WriteRescanPhysicalDrivesFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device>) override { return Core::FilterReturn(); }
};

}  // namespace

namespace Operations {

// Reading is finished before the first write, so a read that fails on the last drive leaves the
// earlier ones untouched.
Core::OperationReturn WriteRefreshLogicalDrives::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  Core::DeviceList drives =
      FindDescendants(array.GetSelf(), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  // The plan: each configuration as read, and whether its drive failed.
  struct Kept {
    uint16_t number;
    bool failed;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  };
  std::vector<Kept> planned;
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End() && result.IsSuccess(); ++it) {
    int32_t parsed = 0;
    Common::StringToInt32(parsed, (*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
    const uint16_t number = uint16_t(parsed);
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number, 0, 0);
    if (!PerformBmicCommandAndReport(config, array, result)) break;
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number, 0, 0);
    if (!PerformBmicCommandAndReport(status, array, result)) break;
    // The block is kept with its status because both commands go out of scope at the end of each
    // pass.
    planned.push_back(Kept{number, status.GetData()[0] == kUnitFailed, config.WholeBlock()});
  }
  if (!Core::Apply(result)) return result;
  for (const Kept& kept : planned) {
    // With drive 0 at status 1 and drive 1 at status 0, the order sent is Set 0, Change 1, Bypass
    // 1.
    if (kept.failed) {
      WholeConfigurationWrite<SetLogicalDriveConfigurationTrait> set(kept.number, kept.block);
      PerformBmicCommandAndReport(set, array, result);
    } else {
      WholeConfigurationWrite<ChangeLogicalDriveConfigurationTrait> change(kept.number, kept.block);
      PerformBmicCommandAndReport(change, array, result);
      NoTransferLogicalDriveCommand<BypassVolumeStateTrait> bypass(kept.number, 0, 0);
      PerformBmicCommandAndReport(bypass, array, result);
    }
    // Drives written before the failure stay written; nothing here rolls them back.
    if (!result.IsSuccess()) break;
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteRefreshLogicalDrives::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteRefreshLogicalDrivesFilter());
}

Core::OperationReturn WriteRescanPhysicalDrives::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  // When this returns false, neither pause nor resume is sent.
  if (!Core::Apply(result)) return result;
  NoTransferControllerCommand<PauseBackgroundActivityTrait> pause(1, 0);
  PerformBmicCommandAndReport(pause, controller, result);
  // Resumed even after a failed pause, so that nothing stays paused.
  Core::OperationReturn resumed;
  NoTransferControllerCommand<ResumeBackgroundActivityTrait> resume(0, 0);
  PerformBmicCommandAndReport(resume, controller, resumed);
  // A failed pause takes precedence: the resume's outcome is returned only if the pause succeeded.
  if (result.IsSuccess()) result = resumed;
  return result;
}

Common::shared_ptr<Core::Filter> WriteRescanPhysicalDrives::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteRescanPhysicalDrivesFilter());
}

}  // namespace Operations
