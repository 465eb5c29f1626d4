/*
 * Turns a controller's identify, parameter and cache blocks into public and private attributes.
 * The visit reads the identify block first, because the later steps need its flags and counts, and
 * stops if that fails. Each later read has its own step result, so a failure removes that read's
 * attributes and the visit goes on. The cache block also yields the controller state, which is
 * held back and published at the end. The ControllerInfo functions take a plain device, some with
 * a separate transport, so they are not tied to the visit.
 */
#include "operations/read/ControllerInfoRead.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/Any.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/PrivateAttributeSource.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "operations/read/RaidCapabilities.h"
#include "operations/read/ReadSupport.h"
#include "schema/ArrayController.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

using Discovery::DecimalText;
using Discovery::PublishText;

namespace {

// One private switch: its value is name's TRUE key when the bit is set,
// else its FALSE key.
struct Switch {
  const char* name;
  const char* trueValue;
  const char* falseValue;
  // Each accessor widens its member to uint32_t, so one table can cover byte fields, dword fields
  // and elements of the feature array.
  uint32_t (*flags)(const _IDENTIFY_CONTROLLER&);  // the member holding the bit
  // Counted from 0 at the low end. It must stay below 32, as a longer shift of a uint32_t is
  // undefined, and for a byte member a bit of 8 or more would read as off.
  unsigned bit;
};

uint32_t MoreFlags(const _IDENTIFY_CONTROLLER& identify) { return identify.bMoreControllerFlags; }
uint32_t YetMoreFlags(const _IDENTIFY_CONTROLLER& identify) { return identify.dwYetMoreControllerFlags; }
uint32_t EvenMoreFlags(const _IDENTIFY_CONTROLLER& identify) { return identify.dwEvenMoreControllerFlags; }
uint32_t DPXSupport(const _IDENTIFY_CONTROLLER& identify) { return identify.bDPXSupport; }
template <size_t N>
uint32_t Features(const _IDENTIFY_CONTROLLER& identify) {
  // With the index as a template argument, Features<6> is an ordinary function that fits the flags
  // pointer of Switch.
  return identify.pbFeaturesSupported[N];
}

// For flags 0x00020000, bit 17 shifts down to 1 and gives true; bit 16 shifts down to 2, whose low
// bit is 0, and gives false.
bool Bit(uint32_t flags, unsigned bit) { return ((flags >> bit) & 1) != 0; }
bool IsOn(const Switch& entry, const _IDENTIFY_CONTROLLER& identify) {
  return Bit(entry.flags(identify), entry.bit);
}

// PublishSwitches writes every entry on each call, as its TRUE or its FALSE key, so a switch that
// always applies needs no more than a line here. One that must vanish when another bit is clear
// does not belong in this table; the caching levels are kept apart for that reason.
const Switch kSwitches[] = {
    {"ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED",
     "ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_TRUE",
     "ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_FALSE", EvenMoreFlags, 16},
    {"ATTR_NAME_IO_BYPASS_SUPPORTED", "ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE",
     "ATTR_VALUE_IO_BYPASS_SUPPORTED_FALSE", EvenMoreFlags, 17},
    {"ATTR_NAME_ROAMING_SPARES_SUPPORTED", "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE",
     "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_FALSE", EvenMoreFlags, 18},
    {"ATTR_NAME_ENHANCED_RPI_SUPPORTED", "ATTR_VALUE_ENHANCED_RPI_SUPPORTED_TRUE",
     "ATTR_VALUE_ENHANCED_RPI_SUPPORTED_FALSE", EvenMoreFlags, 23},
    {"ATTR_NAME_MULTI_PATH_SUPPORTED", "ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE",
     "ATTR_VALUE_MULTI_PATH_SUPPORTED_FALSE", YetMoreFlags, 17},
    {"ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND", "ATTR_VALUE_FIRMWARE_SUPPORTS_REORDER_COMMAND_TRUE",
     "ATTR_VALUE_FIRMWARE_SUPPORTS_REORDER_COMMAND_FALSE", YetMoreFlags, 2},
    {"ATTR_NAME_ALTERNATE_KELPIE_PREFERRED_PATH_ALGORITHM",
     "ATTR_VALUE_ALTERNATE_KELPIE_PREFERRED_PATH_ALGORITHM_TRUE",
     "ATTR_VALUE_ALTERNATE_KELPIE_PREFERRED_PATH_ALGORITHM_FALSE", YetMoreFlags, 12},
    {"ATTR_NAME_HAS_SPLITCACHE", "ATTR_VALUE_HAS_SPLITCACHE_TRUE", "ATTR_VALUE_HAS_SPLITCACHE_FALSE",
     EvenMoreFlags, 13},
    {"ATTR_NAME_SPLIT_MIRROR_SUPPORTED", "ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_TRUE",
     "ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_FALSE", MoreFlags, 4},
    {"ATTR_NAME_IS_DPX_SUPPORTED", "ATTR_VALUE_IS_DPX_SUPPORTED_TRUE", "ATTR_VALUE_IS_DPX_SUPPORTED_FALSE",
     DPXSupport, 0},
    {"ATTR_NAME_NWAY_MIRRORING_SUPPORTED", "ATTR_VALUE_NWAY_MIRRORING_SUPPORTED_TRUE",
     "ATTR_VALUE_NWAY_MIRRORING_SUPPORTED_FALSE", Features<5>, 1},
    {"ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED",
     "ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE",
     "ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_FALSE", Features<6>, 0},
    {"ATTR_NAME_DRIVE_ERASE_SUPPORTED", "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE",
     "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_FALSE", Features<6>, 1},
    {"ATTR_NAME_SSD_CACHING_SUPPORTED", "ATTR_VALUE_SSD_CACHING_SUPPORTED_TRUE",
     "ATTR_VALUE_SSD_CACHING_SUPPORTED_FALSE", Features<6>, 2},
    {"ATTR_NAME_SPLIT_MIRROR_ENABLED", "ATTR_VALUE_SPLIT_MIRROR_ENABLED_TRUE",
     "ATTR_VALUE_SPLIT_MIRROR_ENABLED_FALSE", Features<6>, 6},
    {"ATTR_NAME_ONLINE_SPLIT_MIRROR_ENABLED", "ATTR_VALUE_ONLINE_SPLIT_MIRROR_ENABLED_TRUE",
     "ATTR_VALUE_ONLINE_SPLIT_MIRROR_ENABLED_FALSE", Features<6>, 7},
    {"ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED", "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE",
     "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_FALSE", Features<7>, 0},
    {"ATTR_NAME_ACE_SUPPORTED", "ATTR_VALUE_ACE_SUPPORTED_TRUE", "ATTR_VALUE_ACE_SUPPORTED_FALSE",
     Features<7>, 1},
    {"ATTR_NAME_MPG_SUPPORTED", "ATTR_VALUE_MPG_SUPPORTED_TRUE", "ATTR_VALUE_MPG_SUPPORTED_FALSE",
     Features<7>, 2},
};

// The level pairs of SSD caching (pbFeaturesSupported byte 6, bits 3 to 5).
const Switch kSsdCachingLevels[] = {
    {"ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED", "ATTR_VALUE_SSD_CACHING_RAID1_RAID10_ENABLED_TRUE",
     "ATTR_VALUE_SSD_CACHING_RAID1_RAID10_ENABLED_FALSE", Features<6>, 3},
    {"ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED", "ATTR_VALUE_SSD_CACHING_RAID5_RAID50_ENABLED_TRUE",
     "ATTR_VALUE_SSD_CACHING_RAID5_RAID50_ENABLED_FALSE", Features<6>, 4},
    {"ATTR_NAME_SSD_CACHING_RAID6_RAID60_ENABLED", "ATTR_VALUE_SSD_CACHING_RAID6_RAID60_ENABLED_TRUE",
     "ATTR_VALUE_SSD_CACHING_RAID6_RAID60_ENABLED_FALSE", Features<6>, 5},
};

// The value is made a Common::string first, so that Any is handed a string and not a bare
// character pointer.
void SetPrivateText(Core::Device& device, const char* name, const char* value) {
  device.SetPrivateAttribute(Core::PrivateAttribute(name, Common::Any(Common::string(value))));
}

void PublishFlag(Core::Device& device, const char* name, bool on, const char* trueValue,
                 const char* falseValue) {
  PublishText(device, name, on ? trueValue : falseValue);
}

// The cache state of a temporarily or permanently disabled cache, by its
// disable code (CacheDisableCodeName gives the codes' names).
const char* CacheStateOfDisableCode(uint16_t code) {
  // Call this only for a disabled cache: code 0 is itself a cause, not a sign that nothing is
  // wrong. Unlisted codes, such as 2, 9 to 11 and those above 30, take the default, so the answer
  // is never empty, which PublishCache would read as no state.
  switch (code) {
    case 0:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_WRONG_BOARD";
    case 1:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES";
    case 3:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_LOW_RESOURCES";
    case 4:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_ACCEL_BOARD_NOT_ATTACHED";
    case 5:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS";
    case 6:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_SNAPSHOT_IN_PROGRESS";
    case 7:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES_ON_REDUNDANT_CONTROLLER";
    case 8:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_CACHE_SIZE_MISMATCH";
    case 12:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_CAPACITOR_CHARGE_IS_LOW";
    case 16:
      return "ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_PELLAM";
    case 17:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_READ_ERROR";
    case 18:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_WRITE_ERROR";
    case 19:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_REQUIRES_REBOOT";
    case 20:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS";
    case 21:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS_AT_POST";
    case 22:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_BATTERY_WAS_HOT_REMOVED";
    case 23:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_NOT_ENOUGH_BATTERIES";
    case 24:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_MODULE_NOT_SUPPORTED_BY_FIRMWARE";
    case 25:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_UNSUPPORTED_BATTERIES";
    case 26:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_CAPACITOR_NOT_ATTACHED";
    case 27:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_BACKUP_OPERATION_FAILED";
    case 28:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_RESTORE_OPERATION_FAILED";
    case 29:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_HARDWARE_FAILURE";
    case 30:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_CAPACITOR_CHARGE_FAILED";
    default:
      return "ATTR_VALUE_CACHE_STATE_DISABLED_RUN_PELLAM";
  }
}

// The cache options a board's firmware offers (bCacheSupportFlags bit 0:
// write caching without backup power, bit 1: waiting for cache room) with
// their settings in bCacheConfigurationFlags (bits 1 and 2).
void PublishCacheOptions(Core::Device& controller, const _CACHE_CONFIG_STATUS& cache) {
  const bool board = cache.bBoardPresent != 0;
  // The support bits count only with a board present; without one, both options are treated as not
  // offered.
  const bool noBattery = board && Bit(cache.bCacheSupportFlags, 0);
  // Support is published either way, even without a board, while the setting below is removed when
  // it is not offered. A missing setting thus means unsupported, and DISABLED means supported but
  // switched off.
  SetPrivateText(controller, "ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE",
                 noBattery ? "ATTR_VALUE_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE_TRUE"
                           : "ATTR_VALUE_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE_FALSE");
  if (noBattery) {
    PublishFlag(controller, "ATTR_NAME_NO_BATTERY_WRITE_CACHE", Bit(cache.bCacheConfigurationFlags, 1),
                "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED", "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED");
  } else {
    controller.RemoveAttribute("ATTR_NAME_NO_BATTERY_WRITE_CACHE");
  }
  if (board && Bit(cache.bCacheSupportFlags, 1)) {
    PublishFlag(controller, "ATTR_NAME_WAIT_FOR_CACHE_ROOM", Bit(cache.bCacheConfigurationFlags, 2),
                "ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE", "ATTR_VALUE_WAIT_FOR_CACHE_ROOM_FALSE");
  } else {
    controller.RemoveAttribute("ATTR_NAME_WAIT_FOR_CACHE_ROOM");
  }
}

// Publishes the cache attributes; answers the controller state the cache
// puts the controller in (empty: none).
Common::string PublishCache(Core::Device& controller, const _CACHE_CONFIG_STATUS& cache) {
  const bool board = cache.bBoardPresent != 0;
  PublishFlag(controller, "ATTR_NAME_CACHE_BOARD_PRESENT", board, "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE",
              "ATTR_VALUE_CACHE_BOARD_PRESENT_FALSE");
  // Sizes are in units of 1 KiB shifted by the shift factor; published in
  // 512-byte blocks.
  const uint64_t shift = cache.bMemorySizeShiftFactor;
  // A size of 512 with shift 0 is 512 KiB, or 1024 blocks; with shift 2 it is 2048 KiB, or 4096
  // blocks. The size is widened before the shift, so 16 bits moved by at most 31 and doubled need
  // no more than 48 bits. A factor of 32 or more gives 0.
  const auto blocks = [&](uint16_t size) { return shift < 32 ? (uint64_t(size) << shift) * 2 : 0; };
  const uint64_t total = board ? blocks(cache.wTotalMemorySize) : 0;
  const uint64_t nonBacked = board ? blocks(cache.wNonBatteryBackedMemorySize) : 0;
  // Held at 0 when the non-backed part is reported larger than the total, since the unsigned
  // difference would wrap to a huge size.
  const uint64_t backed = total > nonBacked ? total - nonBacked : 0;
  const uint32_t flags = cache.dwCacheFlags;
  const uint16_t failedBatteries = cache.wFailedBatteries;
  // Both bits can be set together; the status chosen below then shows the permanent one.
  const bool temporarily = (flags & 0x2) != 0, permanently = (flags & 0x4) != 0;
  PublishText(controller, "ATTR_NAME_CACHE_SIZE_TOTAL", Common::ToString(total));
  PublishText(controller, "ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC", Common::ToString(nonBacked));
  PublishText(controller, "ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC", Common::ToString(backed));
  PublishText(controller, "ATTR_NAME_BATTERY_PACK_COUNT", DecimalText(board ? cache.wBatteryCount : 0));
  // A battery status exists only where there is a battery, so zero batteries removes it instead of
  // reporting OK. Any non-zero wFailedBatteries counts as failed.
  if (board && cache.wBatteryCount != 0) {
    PublishText(controller, "ATTR_NAME_BATTERY_STATUS",
                failedBatteries != 0 ? "ATTR_VALUE_BATTERY_STATUS_FAILED" : "ATTR_VALUE_BATTERY_STATUS_OK");
  } else {
    controller.RemoveAttribute("ATTR_NAME_BATTERY_STATUS");
  }
  // Transformations stage data in the battery-backed part of a working cache.
  const bool transforming = board && !permanently && failedBatteries == 0;
  // A temporary disable does not bring this size to 0; a permanent one, a failed battery or a
  // missing board does.
  PublishText(controller, "ATTR_NAME_TRANSFORMATION_CACHE_SIZE", Common::ToString(transforming ? backed : 0));

  Common::string state;
  // The first match wins: a disable cause hides the data loss bit, and that one hides the bit for
  // valid data found. For flags 0x18 the state is therefore the possible data loss.
  if (temporarily || permanently) {
    state = CacheStateOfDisableCode(cache.wCacheDisableCode);
  } else if ((flags & 0x10) != 0) {
    state = "ATTR_VALUE_CACHE_STATE_ERROR_POSSIBLE_DATA_LOSS_FROM_LOW_BATT";
  } else if ((flags & 0x8) != 0) {
    state = "ATTR_VALUE_CACHE_STATE_VALID_DATA_FOUND_IN_CACHE";
  }
  // Has to run before the early return below, so that a controller without a board also loses the
  // option settings of an earlier pass.
  PublishCacheOptions(controller, cache);
  // Without a board the sizes and the battery count stay published as 0, but status and state go,
  // and no controller state is raised whatever the flags say.
  if (!board) {
    controller.RemoveAttribute("ATTR_NAME_CACHE_STATUS");
    controller.RemoveAttribute("ATTR_NAME_CACHE_STATE");
    return Common::string();
  }
  // Tested from worst to mildest: flags 0x7 give permanently disabled although the OK bit is set,
  // 0x1 gives OK, and 0 gives not configured.
  PublishText(controller, "ATTR_NAME_CACHE_STATUS",
              permanently          ? "ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED"
              : temporarily        ? "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED"
              : (flags & 0x1) != 0 ? "ATTR_VALUE_CACHE_STATUS_OK"
                                   : "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED");
  if (state.IsEmpty()) {
    controller.RemoveAttribute("ATTR_NAME_CACHE_STATE");
  } else {
    PublishText(controller, "ATTR_NAME_CACHE_STATE", state);
  }
  // Only these two conditions put the controller itself in a failed state. The module bit comes
  // first, so it is the one named when the cache is also permanently disabled. A temporary disable
  // or a failed battery shows in the cache attributes alone.
  if ((flags & 0x80000) != 0) return "ATTR_VALUE_CONTROLLER_STATE_INCOMPATIBLE_CACHE_MODULE_ATTACHED";
  if (permanently) return "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM";
  return Common::string();
}

void PublishSettings(Core::Device& controller, const _IDENTIFY_CONTROLLER& identify,
                     const _CONTROLLER_PARAMETERS& parameters) {
  // This setting is private, unlike the others here, so the visit has to remove it separately when
  // the parameter read fails.
  SetPrivateText(controller, "ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                 Bit(parameters.bDriveConfigurationFlags, 7)
                     ? "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED"
                     : "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED");
  // Bit 5: the firmware keeps the drives' write cache to itself.
  if (!Bit(parameters.bDriveConfigurationFlags, 5)) {
    PublishFlag(controller, "ATTR_NAME_DRIVE_WRITE_CACHE", Bit(parameters.bDriveConfigurationFlags, 0),
                "ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED", "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED");
  } else {
    controller.RemoveAttribute("ATTR_NAME_DRIVE_WRITE_CACHE");
  }
  // The same identify bit that PublishCounts reports as HBA mode support; without it the setting
  // is removed, not shown as off.
  if (Bit(identify.dwYetMoreControllerFlags, 25)) {
    // Either of bits 2 and 3 is enough: 0x04, 0x08 and 0x0C all mean enabled, while 0x03 does not.
    PublishFlag(controller, "ATTR_NAME_HBA_MODE_ENABLED", (parameters.bNVRAMFlags & 0x0C) != 0,
                "ATTR_VALUE_HBA_MODE_ENABLED_TRUE", "ATTR_VALUE_HBA_MODE_ENABLED_FALSE");
  } else {
    controller.RemoveAttribute("ATTR_NAME_HBA_MODE_ENABLED");
  }
  if (Bit(identify.dwYetMoreControllerFlags, 28)) {
    // The field is handed over as raw bytes, not read as a number, so the host's byte order plays
    // no part.
    PublishText(controller, "ATTR_NAME_BOOT_VOLUME_PRIMARY",
                Common::BytesToHex(reinterpret_cast<const uint8_t*>(parameters.sPrimaryBootLUN),
                                   sizeof parameters.sPrimaryBootLUN, ""));
    PublishText(controller, "ATTR_NAME_BOOT_VOLUME_SECONDARY",
                Common::BytesToHex(reinterpret_cast<const uint8_t*>(parameters.sSecondaryBootLUN),
                                   sizeof parameters.sSecondaryBootLUN, ""));
  }
}

// Caching logical drives (bit 0 of bLUCacheBits in their configuration
// blocks) among the configured ones. False when a configuration read fails.
bool CountCachingDrives(Schema::ArrayController& controller, uint16_t configured, uint32_t& drives,
                        Core::OperationReturn& result) {
  drives = 0;
  uint16_t seen = 0;
  const uint16_t maximum = controller.GetMaxLogicalDrives();
  // Numbers in use may have gaps, so the loop walks the numbers and ends once it has seen as many
  // drives as are configured. With two drives at 0 and 5 it sends six commands; with none
  // configured it sends none.
  for (uint16_t number = 0; number < maximum && seen < configured; ++number) {
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number, 0, 0);
    // One failed read gives up the whole count, as a partial count would look like a real one. The
    // caller must not use drives after false.
    if (!PerformBmicCommandAndReport(config, controller, result)) return false;
    // A number without assigned drives holds no logical drive; it must not add to seen, or the
    // walk would end before the last configured one.
    if (config.Data()->wAssignedDrives == 0) continue;
    ++seen;
    if ((config.Data()->bLUCacheBits & 0x01) != 0) ++drives;
  }
  return true;
}

// What each parameter read publishes; a failed read removes them, so that
// nothing stale outlives the command that no longer answers.
const char* const kCacheAttributes[] = {
    "ATTR_NAME_CACHE_BOARD_PRESENT",
    "ATTR_NAME_CACHE_STATUS",
    "ATTR_NAME_CACHE_STATE",
    "ATTR_NAME_CACHE_SIZE_TOTAL",
    "ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC",
    "ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC",
    "ATTR_NAME_BATTERY_PACK_COUNT",
    "ATTR_NAME_BATTERY_STATUS",
    "ATTR_NAME_TRANSFORMATION_CACHE_SIZE",
    "ATTR_NAME_NO_BATTERY_WRITE_CACHE",
    "ATTR_NAME_WAIT_FOR_CACHE_ROOM",
};
// RemoveAll removes public attributes only, so a private setting listed here would stay on the
// device.
const char* const kSettingsAttributes[] = {"ATTR_NAME_HBA_MODE_ENABLED", "ATTR_NAME_BOOT_VOLUME_PRIMARY",
                                           "ATTR_NAME_BOOT_VOLUME_SECONDARY", "ATTR_NAME_DRIVE_WRITE_CACHE"};
// The caching arrays the controller holds: the arrays of its controlling
// device (itself, or its storage system) that their own read found of the
// caching type, a caching array that holds no logical drive yet (made by
// Enable Vireo and kept in the tree until its first one) among them. A pass
// reads the arrays (in its main reads) before it reads their controller
// again (in its late ones), so the count is the one of the arrays the tree
// then shows.
uint32_t CountCachingArrays(Schema::ArrayController& controller) {
  const Common::shared_ptr<Core::Device> holder = FindControllingDevice(controller.GetSelf());
  // Without a controlling device the count is 0, and the visit publishes that 0 like any other
  // count.
  if (holder.Get() == nullptr) return 0;
  uint32_t arrays = 0;
  for (Core::DeviceList::iterator it = holder->ChildrenBegin(); it != holder->ChildrenEnd(); ++it) {
    Core::Device& child = **it;
    // The array type is the one published by the array's own read, so an array that has not been
    // read yet is not counted.
    if (child.IsPresent() && child.HasAttributeValue(Schema::ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY") &&
        child.HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE"))
      ++arrays;
  }
  return arrays;
}

template <size_t N>
void RemoveAll(Core::Device& device, const char* const (&names)[N]) {
  // The length comes from the array's type, so an entry added to a table is removed too without a
  // count to keep in step.
  for (const char* name : names) device.RemoveAttribute(name);
}

}  // namespace

namespace ControllerInfo {

void PublishSwitches(Core::Device& device, const _IDENTIFY_CONTROLLER& identify, const Common::string& family,
                     uint16_t maxPhysicalDrives) {
  for (const Switch& entry : kSwitches) {
    SetPrivateText(device, entry.name, IsOn(entry, identify) ? entry.trueValue : entry.falseValue);
  }
  // The same bit that kSwitches publishes as SSD caching support. Without it the level attributes
  // are removed; with it they are present, so FALSE means that caching is offered but not for that
  // pair of levels.
  const bool ssdCaching = Bit(identify.pbFeaturesSupported[6], 2);
  for (const Switch& entry : kSsdCachingLevels) {
    if (!ssdCaching) {
      device.RemovePrivateAttribute(entry.name);
    } else {
      // When GetCapabilityMaskQuenbyDebug answers false, all three levels are published as FALSE
      // whatever their bits say.
      const bool on = GetCapabilityMaskQuenbyDebug() && IsOn(entry, identify);
      SetPrivateText(device, entry.name, on ? entry.trueValue : entry.falseValue);
    }
  }
  // An empty family leaves the attribute as it was, so no empty text is published for a device
  // whose family cannot be told.
  if (!family.IsEmpty()) {
    device.SetPrivateAttribute(
        Core::PrivateAttribute("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY", Common::Any(family)));
  }
  uint16_t perArray = identify.wMaximumPhysicalDrivesPerLogicalUnit;
  // A limit of 0 in the identify block counts as not given, and the controller's overall maximum
  // takes its place: 0 with a maximum of 128 publishes 128.
  if (perArray == 0) perArray = maxPhysicalDrives;
  device.SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_MAX_DRIVES_PER_ARRAY", Common::Any(perArray)));
  const uint16_t volumes = identify.wMaximumLogicalDevicesSupported;
  // There is no fallback for this limit, so 0 removes the attribute and a reader never sees a
  // maximum of zero volumes.
  if (volumes != 0) {
    device.SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_MAX_LOGICAL_VOLUMES", Common::Any(volumes)));
  } else {
    device.RemovePrivateAttribute("ATTR_NAME_MAX_LOGICAL_VOLUMES");
  }
}

void PublishCounts(Core::Device& device, BMICDevice& bmic,
                   const Common::copy_ptr<_IDENTIFY_CONTROLLER>& identify) {
  const _IDENTIFY_CONTROLLER& block = *identify.Get();
  PublishText(device, "ATTR_NAME_LOGICAL_DRIVE_COUNT", DecimalText(ConfiguredLogicalDriveCount(block)));
  // The attributes go to device, while bmic is what the drive maps are obtained through; the visit
  // passes the controller as both.
  PhysicalDriveMap disks = PresentDriveMap(bmic, identify);
  PhysicalDriveMap notDisks = NonDiskDriveMap(bmic, identify);
  // Inverting turns the map into everything that is not a known non-disk, empty positions
  // included, and the AND with the present drives clears those again. With 0, 1 and 2 present and
  // 2 a non-disk, drives 0 and 1 remain and the count is 2.
  notDisks.Invert();
  disks &= notDisks;
  PublishText(device, "ATTR_NAME_PHYSICAL_DRIVE_COUNT", DecimalText(uint32_t(disks.Count())));
  PublishFlag(device, "ATTR_NAME_HBA_MODE_SUPPORTED", Bit(block.dwYetMoreControllerFlags, 25),
              "ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE", "ATTR_VALUE_HBA_MODE_SUPPORTED_FALSE");
  PublishFlag(device, "ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT", Bit(block.wEncryptionStatus, 0),
              "ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE", "ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_FALSE");
  PublishFlag(device, "ATTR_NAME_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES", Bit(block.dwExtraControllerFlags, 0),
              "ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_TRUE",
              "ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE");
}

void PublishMaxSafeFullStripeSize(Core::Device& device, const _IDENTIFY_CONTROLLER& identify) {
  const uint64_t megabytes = identify.dwMaximumSafeFullStripeSizeMB;
  // Zero means that no limit is reported; publishing it would read as a limit of zero blocks.
  if (megabytes == 0) {
    device.RemovePrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE");
    return;
  }
  // One MiB is 2048 blocks of 512 bytes, so 64 gives 131072. The product is taken in 64 bits,
  // because a 32-bit one would overflow from 2097152 MiB on.
  const unsigned long long blocks = megabytes * 2048;
  device.SetPrivateAttribute(
      Core::PrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE", Common::Any(blocks)));
}

bool UsesAlternatePreferredPath(const _IDENTIFY_CONTROLLER& identify) {
  // Must stay the same bit as the alternate preferred path entry in kSwitches, or the answer here
  // and the published switch would disagree.
  return Bit(identify.dwYetMoreControllerFlags, 12);
}

// A published controller name comes first, so the name should be on the device before this is
// called. Without one, only a storage system can still be resolved, by looking up its product id
// as a subsystem id. Other devices get an empty family.
Common::string FamilyOfDevice(Core::Device& device) {
  if (device.HasAttribute("ATTR_NAME_CONTROLLER_NAME")) {
    return Discovery::FirmwareFamilyFromControllerName(device.GetValueString("ATTR_NAME_CONTROLLER_NAME"));
  }
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(&device);
  if (system == nullptr) return Common::string();
  return Discovery::FirmwareFamilyFromControllerName(
      Discovery::ControllerNameFromSubsystemId(system->GetProductId()));
}

Common::shared_ptr<Core::Capability> RaidCapabilityRoot(BMICDevice& transport, const Common::string& family) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  Core::OperationReturn result;
  // A failed identify returns the root without children, and its error stays in the local result.
  // Callers get a root that is never null and can tell the failure only by its being empty.
  if (!PerformBmicCommandAndReport(identify, transport, result)) return root;
  const _IDENTIFY_CONTROLLER& block = *identify.Data();
  RaidSupport support;
  // This bit has the opposite sense to the two below: set means that parity levels are not
  // supported, so a clear bit gives true.
  support.parity = !Bit(block.dwYetMoreControllerFlags, 0);
  support.dpx = Bit(block.bDPXSupport, 0);
  support.nWay = Bit(block.pbFeaturesSupported[5], 1);
  Core::CapabilityPublisher::Publish(*root, BuildRaidClass(family, support));
  return root;
}

}  // namespace ControllerInfo

namespace Operations {

Core::OperationReturn ReadArrayControllerInfo::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  // Nothing below can be worked out without this block, so the visit ends here with the failed
  // state set and without removing attributes itself.
  if (!PerformBmicCommandAndReport(identify, controller, result)) {
    controller.SetFailedState("ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR");
    return result;
  }
  const _IDENTIFY_CONTROLLER& block = *identify.Data();
  ControllerInfo::PublishSwitches(controller, block, ControllerInfo::FamilyOfDevice(controller),
                                  controller.GetMaxPhysicalDrives());
  ControllerInfo::PublishCounts(controller, controller, identify.WholeBlock());
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(controller.GetSelf());
  // The limit is stored on the controlling device, which may be the storage system and not this
  // controller; the controller takes it only when none is found.
  ControllerInfo::PublishMaxSafeFullStripeSize(controlling.Get() != nullptr ? *controlling : controller,
                                               block);

  Core::OperationReturn step;
  SenseControllerCommand<SenseControllerParametersTrait> parameters(0, 0);
  if (PerformBmicCommandAndReport(parameters, controller, step)) {
    PublishSettings(controller, block, *parameters.Data());
  } else {
    RemoveAll(controller, kSettingsAttributes);
    controller.RemovePrivateAttribute("ATTR_NAME_PREDICTIVE_SPARE_REBUILD");
  }
  Keep(result, step);

  // Empty means that the cache gives no reason for a failed state; it also stays empty when the
  // cache read fails.
  Common::string state;
  // Starts afresh before each further read, so that the failure of one is not handed to Keep again
  // as the outcome of the next.
  step = Core::OperationReturn();
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> cache(0, 0);
  if (PerformBmicCommandAndReport(cache, controller, step)) {
    state = PublishCache(controller, *cache.Data());
  } else {
    RemoveAll(controller, kCacheAttributes);
  }
  Keep(result, step);

  step = Core::OperationReturn();
  uint32_t cachingDrives = 0;
  // May send a command for each logical drive number up to the maximum; the configured count from
  // the identify block lets it end earlier.
  if (CountCachingDrives(controller, ConfiguredLogicalDriveCount(block), cachingDrives, step)) {
    PublishText(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT", DecimalText(cachingDrives));
  } else {
    controller.RemoveAttribute("ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT");
  }
  Keep(result, step);
  // Counted from the device tree without a command, so it is published even when the drive count
  // before it failed.
  PublishText(controller, "ATTR_NAME_CACHE_ARRAY_COUNT", DecimalText(CountCachingArrays(controller)));

  // Decided once all reads are done. The OK branch also removes the controller state, so a failure
  // set by an earlier visit, such as a communication error, does not outlast its cause.
  if (state.IsEmpty()) {
    PublishText(controller, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
    controller.RemoveAttribute("ATTR_NAME_CONTROLLER_STATE");
  } else {
    controller.SetFailedState(state);
  }
  return result;
}

Common::shared_ptr<Core::Capability> ReadArrayControllerInfo::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  Schema::ArrayController* controller = dynamic_cast<Schema::ArrayController*>(controlling.Get());
  // The cast also gives null when no controlling device was found. In both cases the answer is an
  // empty root, and no command is sent.
  if (controller == nullptr) return Common::shared_ptr<Core::Capability>(new Core::Capability());
  // Sends an identify command of its own, so the capabilities do not depend on an earlier visit
  // having kept its block.
  return ControllerInfo::RaidCapabilityRoot(*controller, ControllerInfo::FamilyOfDevice(*controller));
}

}  // namespace Operations
