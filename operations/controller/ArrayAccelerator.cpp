/*
 * Changes a controller's cache setup: which logical drives use the accelerator, whether writes are
 * cached without a battery, and whether to wait for cache room. Manage refuses unknown drives and
 * values before it sends anything, then reads the cache configuration block, edits it in memory
 * and writes it back when a byte differs. The drive map is edited with set bits meaning enabled
 * and inverted just before it is stored, as the block marks disabled drives. The filter, the
 * capabilities and Manage judge drives by the same few attribute tests.
 */
#include "operations/controller/ArrayAccelerator.h"

#include <cstring>
#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/controller/SettingChoices.h"
#include "operations/create/AcceleratorMaps.h"
#include "operations/read/ArgumentNames.h"
#include "operations/read/OperationArguments.h"
#include "schema/ArrayController.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

namespace {

using OperationArguments::kUniqueId;
constexpr char kNoBattery[] = "ATTR_NAME_NO_BATTERY_WRITE_CACHE";
constexpr char kNoBatteryEnabled[] = "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED";
constexpr char kNoBatteryDisabled[] = "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED";
constexpr char kWaitForRoom[] = "ATTR_NAME_WAIT_FOR_CACHE_ROOM";
constexpr char kWaitTrue[] = "ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE";
constexpr char kWaitFalse[] = "ATTR_VALUE_WAIT_FOR_CACHE_ROOM_FALSE";
constexpr char kAccelerator[] = "ATTR_NAME_ARRAY_ACCELERATOR";
constexpr char kAcceleratorEnabled[] = "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED";
constexpr char kInvalidReply[] = "ATTR_VALUE_STATUS_INVALID_REPLY";
// bCacheConfigurationFlags.
constexpr uint8_t kNoBatteryBit = 0x02;
constexpr uint8_t kWaitForRoomBit = 0x04;

bool FirmwareWritesWithoutBattery(const Core::Device& device) {
  return device.HasPrivateAttributeValue("ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE",
                                         "ATTR_VALUE_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE_TRUE");
}

bool IsCacheDrive(const Core::Device& drive) {
  return drive.HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE");
}
bool IsCachedDrive(const Core::Device& drive) {
  return drive.HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                                 "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN");
}
bool BypassesCache(const Core::Device& drive) {
  return drive.HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                 "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS");
}
// A drive whose accelerator the caller can choose. The capabilities list no other kind, and the
// filter needs at least one of these.
bool IsEligible(const Core::Device& drive) {
  return !IsCacheDrive(drive) && !IsCachedDrive(drive) && !BypassesCache(drive);
}

// Needs an array controller with a cache, a local device that passes the two shared filters, and
// at least one eligible logical drive. The first test that fails gives the reason.
class WriteManageArrayAcceleratorFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    Core::DeviceFinder finder(FindControllingDevice(device));
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    const Common::shared_ptr<Core::Device> controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (controller.Get() == nullptr) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
      return result;
    }
    // A cache board passes unless its battery was hot removed. Without a board, the controller
    // still passes when its firmware family is the one named below and it reports a cache size
    // other than 0; a missing size counts as no cache.
    if (controller->HasAttributeValue("ATTR_NAME_CACHE_BOARD_PRESENT",
                                      "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE")) {
      if (controller->HasAttributeValue("ATTR_NAME_CACHE_STATE",
                                        "ATTR_VALUE_CACHE_STATE_DISABLED_BATTERY_WAS_HOT_REMOVED")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_BATTERY_WAS_HOT_REMOVED");
        return result;
      }
    } else if (!controller->HasPrivateAttributeValue("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                                     "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CORRIN") ||
               !controller->HasAttribute("ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC") ||
               controller->HasAttributeValue("ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC", "0")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_BOARD_NOT_PRESENT");
      return result;
    }
    if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
      return result;
    }
    result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    if (!result.IsAvailable()) return result;
    Core::DeviceList drives = FindLogicalDrives(device);
    for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
      if (IsEligible(**it)) return result;
    }
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    return result;
  }
};

// The device that reports the cache's battery: an array controller itself;
// for a storage system, which reports none of its own, its first array
// controller, the one the filter judges the cache board by.
Common::shared_ptr<Core::Device> CacheHolder(const Common::shared_ptr<Core::Device>& device) {
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")) return device;
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  const Common::shared_ptr<Core::Device> controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  return controller.Get() != nullptr ? controller : device;
}

// Whether every setting entry holds one of its two values; the first that
// does not is refused.
bool SettingsKnown(Core::DeviceOperation& operation, Core::OperationReturn& result) {
  // Goes through the list entry by entry and checks values whatever the action, although Manage
  // applies these two names for SET alone.
  for (Core::DeviceOperation::ArgumentList::iterator it = operation.ArgumentsBegin();
       it != operation.ArgumentsEnd(); ++it) {
    const Common::string& name = it->second.first;
    const Common::string value = it->second.second.ToString();
    size_t index = 0;
    if (name == kWaitForRoom && !OperationArguments::FindChoice(value, {kWaitTrue, kWaitFalse}, index))
      return OperationArguments::Refuse(kWaitForRoom, result);
    if (name == kNoBattery &&
        !OperationArguments::FindChoice(value, {kNoBatteryEnabled, kNoBatteryDisabled}, index))
      return OperationArguments::Refuse(kNoBattery, result);
  }
  return true;
}

// Whether every unique-id entry names a logical drive below the device.
bool UniqueIdsKnown(Core::DeviceOperation& operation, const Common::shared_ptr<Core::Device>& device) {
  for (Core::DeviceOperation::ArgumentList::iterator it = operation.ArgumentsBegin();
       it != operation.ArgumentsEnd(); ++it) {
    uint16_t number = 0;
    // The whole name and value pair is the search key. A drive that is found but has no drive
    // number also counts as unknown, as it has no place in the map.
    if (it->second.first == kUniqueId && !Operations::FindLogicalDriveNumber(device, it->second, number)) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace Operations {

// Finds the first logical drive below root that carries the wanted attribute and gives its drive
// number. On false, number is left as the caller set it.
bool FindLogicalDriveNumber(const Common::shared_ptr<Core::Device>& root, const Core::Attribute& wanted,
                            uint16_t& number) {
  Core::DeviceFinder finder(root);
  finder.AddAttribute(wanted);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  const Common::shared_ptr<Core::Device> found = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (found.Get() == nullptr || !found->HasAttribute("ATTR_NAME_DRIVE_NUMBER")) return false;
  Common::StringToUInt16(number, found->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
  return true;
}

Core::OperationReturn WriteManageArrayAccelerator::Visit(Schema::StorageSystem& device) {
  return Manage(device, device);
}

Core::OperationReturn WriteManageArrayAccelerator::Visit(Schema::ArrayController& device) {
  return Manage(device, device);
}

// Applies the entries in list order, so a later one wins over an earlier one for the same setting
// or drive. ADD and REMOVE start from the drives enabled now, while SET loads no current state:
// with drives 0 and 1 enabled, ADD 2 gives 0, 1 and 2.
Core::OperationReturn WriteManageArrayAccelerator::Manage(Core::Device& device, BMICDevice& transport) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = device.GetSelf();
  if (!UniqueIdsKnown(*this, self)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
    return result;
  }
  if (!SettingsKnown(*this, result)) return result;
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, transport, result)) return result;
  Common::copy_ptr<_CACHE_CONFIG_STATUS> block = sense.WholeBlock();
  // Stays as read, for the comparison that decides whether anything is written.
  const Common::copy_ptr<_CACHE_CONFIG_STATUS> read = block;
  _CACHE_CONFIG_STATUS& status = *block.Get();

  // Until Invert is called below, a set bit here means enabled, the opposite of what the block
  // stores.
  CacheDisabledDriveMap accelerated(transport);
  bool driveArgument = false;
  bool currentLoaded = false;
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    const EnAction action = it->first;
    const Common::string& name = it->second.first;
    const Common::string value = it->second.second.ToString();
    // Without the attribute on the device the entry is passed over and no error is given.
    if (action == SET && name == kWaitForRoom && device.HasAttribute(kWaitForRoom)) {
      if (value == kWaitTrue) status.bCacheConfigurationFlags |= kWaitForRoomBit;
      if (value == kWaitFalse) status.bCacheConfigurationFlags &= uint8_t(~kWaitForRoomBit);
    } else if (action == SET && name == kNoBattery && FirmwareWritesWithoutBattery(device)) {
      if (value == kNoBatteryEnabled) status.bCacheConfigurationFlags |= kNoBatteryBit;
      if (value == kNoBatteryDisabled) status.bCacheConfigurationFlags &= uint8_t(~kNoBatteryBit);
    } else if (name == kUniqueId) {
      driveArgument = true;
      // The current drives are loaded once, at the first ADD or REMOVE. Loading again for a second
      // REMOVE would turn the drive of the first one back on.
      if ((action == ADD || action == REMOVE) && !currentLoaded) {
        MarkAcceleratorEnabledLogicalDrives(self, accelerated);
        currentLoaded = true;
      }
      uint16_t number = 0;
      if (FindLogicalDriveNumber(self, it->second, number))
        accelerated.Set(number, action == SET || action == ADD);
    }
  }

  // A request without a drive entry leaves the map and bDisableFlag as read.
  if (driveArgument) {
    // Numbers that name no logical drive here keep their bits as read, so
    // that the request touches only the drives it is about.
    const CacheDisabledDriveMap held(transport, block);
    std::vector<bool> known(accelerated.BitCount(), false);
    Core::DeviceList drives = FindLogicalDrives(self);
    for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
      const Core::Device& drive = **it;
      if (!drive.HasAttribute("ATTR_NAME_DRIVE_NUMBER")) continue;
      uint16_t number = 0;
      Common::StringToUInt16(number, drive.GetValueString("ATTR_NAME_DRIVE_NUMBER"));
      if (number < known.size()) known[number] = true;
      // These bits do not follow the request: a cache drive is off, a cached primary drive is on,
      // and a drive that bypasses the cache is off. The tests run in this order, so a cached drive
      // that also bypasses ends up on.
      if (IsCacheDrive(drive)) {
        accelerated.Set(number, false);
      } else if (IsCachedDrive(drive)) {
        accelerated.Set(number, true);
      } else if (drive.HasAttribute(kAccelerator) && BypassesCache(drive)) {
        accelerated.Set(number, false);
      }
    }
    // Must come before Invert and before the unknown numbers are restored, as it counts the
    // enabled drives among those handled here. With drives 0 and 1 and just 0 enabled, the count
    // is 1 and the flag 0; the inverted map then has bit 0 clear and bit 1 set.
    status.bDisableFlag = accelerated.Count() == 0 ? 1 : 0;
    accelerated.Invert();
    // held is already in the block's sense, set for disabled, so its bits are copied after the
    // inversion.
    for (size_t n = 0; n < known.size() && n < held.BitCount(); ++n) {
      if (!known[n]) accelerated.Set(n, held.Test(n));
    }
    // A reply whose extended map lies outside it is not written back.
    if (!accelerated.Store(block)) return Core::OperationReturn(kInvalidReply);
    const size_t length = block.ByteSize();
    // A map that is not extended must not leave the block pointing at an extended one, so an
    // offset inside the block is cleared. One at or past the end is left as read.
    if (!accelerated.IsExtended() && status.wOffsetToExtendedCacheDisabledMap != 0 &&
        status.wOffsetToExtendedCacheDisabledMap < length) {
      status.wOffsetToExtendedCacheDisabledMap = 0;
    }
  }

  // Without usable backup power, and without writing uncovered, the cache
  // only reads: whatever else the request changes, even nothing.
  const Common::shared_ptr<Core::Device> holder = CacheHolder(self);
  const Core::Device& cache = *holder;
  // Tests the flag after the entries were applied, so a request that turns on writing without a
  // battery keeps its write cache, and one that turns it off can lose it at once.
  const bool writesWithoutBattery =
      FirmwareWritesWithoutBattery(cache) && (status.bCacheConfigurationFlags & kNoBatteryBit) != 0;
  // All three must hold; a missing count or status is taken as no usable battery.
  const bool batteryUsable =
      cache.HasAttribute("ATTR_NAME_BATTERY_PACK_COUNT") &&
      !cache.HasAttributeValue("ATTR_NAME_BATTERY_PACK_COUNT", "0") &&
      cache.HasAttributeValue("ATTR_NAME_BATTERY_STATUS", "ATTR_VALUE_BATTERY_STATUS_OK");
  // All memory goes to reading: 256 read and 768 write out of 1024 become 1024 and 0. When the
  // write size is already 0, the read size stays as it is.
  if (!writesWithoutBattery && !batteryUsable && status.wWriteCacheSize != 0) {
    status.wWriteCacheSize = 0;
    status.wReadCacheSize = status.wTotalMemorySize;
  }
  // A request that leaves the configuration as read writes nothing.
  if (std::memcmp(block.Get(), read.Get(), block.ByteSize()) == 0) return result;

  if (!Core::Apply(result)) return result;
  // Sends the block at its full length and not at the size of the structure, as an extended drive
  // map is reached by an offset into the block.
  SetControllerCommand<SetControllerCacheConfigStatusTrait> write(block.Get(), block.ByteSize(), 0, 0);
  PerformBmicCommandAndReport(write, transport, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteManageArrayAccelerator::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  if (device.Get() == nullptr) return root;
  Common::shared_ptr<Core::Capability> drives(new CapabilityClass(
      kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
      Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE, Core::Capability::ATTR_VALUE_ACTION_BOTH,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  Core::DeviceList logical = FindLogicalDrives(device);
  for (Core::DeviceList::iterator it = logical.Begin(); it != logical.End(); ++it) {
    if (!IsEligible(**it) || !(*it)->HasAttribute(kAccelerator)) continue;
    const bool on = (*it)->HasAttributeValue(kAccelerator, kAcceleratorEnabled);
    // The drive's state fills both marks: an enabled drive gets both, a disabled one neither.
    drives->AddInstance((*it)->GetValueString(kUniqueId), on, on);
  }
  Core::CapabilityPublisher::Publish(*root, drives);

  // Firmware support alone is not enough: the cache board must be present, so a controller that
  // the filter lets through without one is not offered this.
  if (device->HasPrivateAttribute("ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE") &&
      device->HasAttributeValue("ATTR_NAME_CACHE_BOARD_PRESENT", "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE") &&
      FirmwareWritesWithoutBattery(*device)) {
    const bool enabled = device->HasAttributeValue(kNoBattery, kNoBatteryEnabled);
    const ControllerSettings::Choice choices[] = {{kNoBatteryDisabled, true, !enabled},
                                                  {kNoBatteryEnabled, false, enabled}};
    Core::CapabilityPublisher::Publish(*root, ControllerSettings::ChoiceClass(kNoBattery, choices));
  }
  // Tied to the same attribute that Manage asks for before it changes the bit, so a choice shown
  // here is one that it applies.
  if (!GetCapabilityMaskZavo() && device->HasAttribute(kWaitForRoom)) {
    const bool waits = device->HasAttributeValue(kWaitForRoom, kWaitTrue);
    const ControllerSettings::Choice choices[] = {{kWaitTrue, false, waits}, {kWaitFalse, true, !waits}};
    Core::CapabilityPublisher::Publish(*root, ControllerSettings::ChoiceClass(kWaitForRoom, choices));
  }
  return root;
}

Common::shared_ptr<Core::Filter> WriteManageArrayAccelerator::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageArrayAcceleratorFilter());
}

}  // namespace Operations
