/*
 * Switches all logical drives of a solid-state array between the accelerated I/O path and
 * independent mode. Visit first reads every configuration and alters it in memory, plans the
 * attribute changes, and after Core::Apply returns true writes the configurations and the
 * controller's cache status. SetArrayAcceleratorForLogicalDrives does the cache part as a read,
 * change and write of one block that covers the whole controller. The cache step runs before the
 * configuration writes in one direction and after them in the other, so the two directions are not
 * interchangeable.
 */
#include "operations/transform/LogicalDriveAcceleration.h"

#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/read/LogicalDriveRead.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "schema/Array.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

const char kAccelerationMode[] = "ATTR_NAME_ACCELERATION_MODE";
const char kAccelerated[] = "ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH";
const char kIndependent[] = "ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT";
constexpr uint8_t kAcceleratedPath = 0x08;  // bMoreUnitFlags
constexpr size_t kDisableFlag = 8;          // _CACHE_CONFIG_STATUS.bDisableFlag

// Accepts arrays only, and reports a missing controller, absent bypass support and a non-SSD
// interface all as not applicable. A bad array status has its own reason and is looked at last.
class WriteManageLogicalDriveAccelerationFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result;
    const char kNotApplicable[] = "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE";
    if (!device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY")) {
      result.SetUnavailable(kNotApplicable);
      return result;
    }
    result = FilterIsNotCaching().Apply(device);
    if (result.IsAvailable()) result = FilterIsDataLogicalDevice(false).Apply(device);
    if (!result.IsAvailable()) return result;
    const DevicePtr controller = FindArrayController(device);
    if (controller.Get() == nullptr ||
        !controller->HasPrivateAttributeValue("ATTR_NAME_IO_BYPASS_SUPPORTED",
                                              "ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE")) {
      result.SetUnavailable(kNotApplicable);
    } else if (!device->HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD") &&
               !device->HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD")) {
      result.SetUnavailable(kNotApplicable);
    } else if (device->HasAttribute("ATTR_NAME_STATUS") &&
               !device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
               !device->HasAttributeValue("ATTR_NAME_STATUS",
                                          "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    }
    return result;
  }
};

}  // namespace

// The listed numbers override what the tree shows, while other drives keep their state because the
// block written replaces the status of all drives at once.
Core::OperationReturn SetArrayAcceleratorForLogicalDrives(DevicePtr arrayController, bool enable,
                                                          const Common::list<uint16_t>& numbers) {
  Core::OperationReturn result;
  BMICDevice* controller = dynamic_cast<BMICDevice*>(arrayController.Get());
  if (controller == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  // The block read here is the one sent back, so fields other than the drive map and the disable
  // flag go back as the controller reported them.
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, *controller, result)) return result;
  Common::copy_ptr<_CACHE_CONFIG_STATUS> block = sense.WholeBlock();
  // The tree's view of which drives have the cache on, not the reply's.
  CacheDisabledDriveMap enabled(*controller);
  Core::DeviceList drives = FindLogicalDrives(arrayController);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (!(*it)->HasAttribute("ATTR_NAME_DRIVE_NUMBER") ||
        !(*it)->HasAttributeValue("ATTR_NAME_ARRAY_ACCELERATOR", "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"))
      continue;
    uint16_t number = 0;
    Common::StringToUInt16(number, (*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
    enabled.Set(number, true);
  }
  // Has to follow the loop over the tree, which would otherwise switch a listed drive back on.
  for (Common::list<uint16_t>::const_iterator it = numbers.Begin(); it != numbers.End(); ++it)
    enabled.Set(*it, enable);
  uint8_t* raw = reinterpret_cast<uint8_t*>(block.Get());
  // Must be computed before Invert, while the map still counts enabled drives. Example: the tree
  // shows 0, 1 and 2 on, and 1 and 2 are to go off; the map holds only 0, Count is 1 and the flag
  // becomes 0. If 0 were listed as well, Count would be 0 and the flag 1.
  raw[kDisableFlag] = enabled.Count() == 0 ? 1 : 0;
  enabled.Invert();
  enabled.Store(block);
  CreateSupport::SetWholeControllerCacheStatus set(block);
  PerformBmicCommandAndReport(set, *controller, result);
  return result;
}

namespace Operations {

Common::shared_ptr<Core::Filter> WriteManageLogicalDriveAcceleration::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageLogicalDriveAccelerationFilter());
}

// Both modes are offered, with the present one flagged. An array without the mode attribute counts
// as independent.
Common::shared_ptr<Core::Capability> WriteManageLogicalDriveAcceleration::GetCapabilities(DevicePtr device) {
  CapabilityPtr root(new Core::Capability());
  const bool present = device->HasAttributeValue(kAccelerationMode, kAccelerated);
  CapabilityPtr modeClass(new CapabilityClass(kAccelerationMode, "ATTR_VALUE_INSTANCE_TYPE_STRING",
                                              "ATTR_VALUE_CARDINALITY_SINGLE", "ATTR_VALUE_ACTION_ABSOLUTE",
                                              "ATTR_VALUE_INSTANCE_RANGE_CLOSED"));
  modeClass->AddInstance(kAccelerated, present, present);
  modeClass->AddInstance(kIndependent, !present, !present);
  Core::CapabilityPublisher::Publish(*root, modeClass);
  return root;
}

Core::OperationReturn WriteManageLogicalDriveAcceleration::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const DevicePtr self = array.GetSelf();
  const bool present = array.HasAttributeValue(kAccelerationMode, kAccelerated);
  // A missing argument and an unknown value get different statuses, and both end the operation
  // before any command is sent.
  if (!HasArgument(kAccelerationMode)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kAccelerationMode, result);
    return result;
  }
  const Common::string wanted = GetArgumentString(kAccelerationMode);
  if (wanted != kAccelerated && wanted != kIndependent) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kAccelerationMode, result);
    return result;
  }
  // At most one of the two is true. Asking for the accelerated path on an array already using it
  // leaves both false, and the untouched result is returned.
  const bool toAccelerated = wanted == kAccelerated && !present;
  const bool toIndependent = wanted == kIndependent && present;
  if (!toAccelerated && !toIndependent) return result;

  const DevicePtr controllerDevice = FindArrayController(self);
  BMICDevice* controller = dynamic_cast<BMICDevice*>(controllerDevice.Get());
  if (controller == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  // Drives without a drive number are left out. The order of this list fixes the order of blocks,
  // which the write loop below relies on.
  Common::list<uint16_t> numbers;
  Core::DeviceList drives = FindLogicalDrives(self);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (!(*it)->HasAttribute("ATTR_NAME_DRIVE_NUMBER")) continue;
    uint16_t number = 0;
    Common::StringToUInt16(number, (*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
    numbers.PushBack(number);
  }
  // The plan: every configuration with the flag as wanted.
  std::vector<Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>> blocks;
  // Reading all configurations before writing any means that a failed read ends the operation with
  // the array unchanged.
  for (Common::list<uint16_t>::iterator it = numbers.Begin(); it != numbers.End() && result.IsSuccess();
       ++it) {
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(*it, 0, 0);
    if (!PerformBmicCommandAndReport(sense, *controller, result)) break;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
    // Read before the block is altered, since the stamp below needs to know the version the
    // controller reported.
    const bool keepVersion15 = block.Get()->bConfigModMajorVer == 15;
    if (toAccelerated) {
      // Only this one bit changes: flags of 0x01 become 0x09 here, and 0x09 goes back to 0x01 in
      // the other branch.
      block.Get()->bMoreUnitFlags |= kAcceleratedPath;
    } else {
      block.Get()->bMoreUnitFlags &= uint8_t(~kAcceleratedPath);
    }
    StampConfigurationVersion(*controller, block, keepVersion15);
    // One block per number, in the same order. A failed read leaves fewer blocks than numbers, but
    // the result then keeps the write loop from running.
    blocks.push_back(block);
  }
  // The controller cache goes off for each logical drive on the accelerated
  // path, and comes on again for every one of them when it leaves it,
  // whatever it was before.
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End() && result.IsSuccess(); ++it) {
    Core::Device& drive = **it;
    if (!drive.HasAttribute("ATTR_NAME_DRIVE_NUMBER")) continue;
    // A drive that does not show the cache attribute gets no planned value for it, although its
    // number is still in the list passed to the cache command.
    if (drive.HasAttribute("ATTR_NAME_ARRAY_ACCELERATOR")) {
      Core::PlanChangeTo(drive, "ATTR_NAME_ARRAY_ACCELERATOR",
                         toAccelerated ? "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED" : "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED");
    }
    Core::PlanChangeTo(drive, "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                       LogicalDriveAccelerator(toAccelerated, drive.HasAttribute("ATTR_NAME_CACHE_LUN"),
                                               drive.HasAttribute("ATTR_NAME_ARRAY_ACCELERATOR"), !toAccelerated));
  }
  // Nothing above writes to the controller; the commands that do all follow this test.
  if (!Core::Apply(result)) return result;
  // The cache goes off before a configuration carries the flag, and comes
  // back only after every configuration lost it.
  if (toAccelerated) result = SetArrayAcceleratorForLogicalDrives(controllerDevice, false, numbers);
  size_t index = 0;
  // Stops at the first failed write, leaving earlier drives switched and later ones as they were.
  for (Common::list<uint16_t>::iterator it = numbers.Begin(); it != numbers.End() && result.IsSuccess();
       ++it, ++index) {
    CreateSupport::WriteConfiguration(*controller, *it, blocks[index], result);
  }
  // The success test matters: if the second of three writes fails, two drives may still carry the
  // flag, and the cache must stay off for them.
  if (toIndependent && result.IsSuccess())
    result = SetArrayAcceleratorForLogicalDrives(controllerDevice, true, numbers);
  return result;
}

}  // namespace Operations
