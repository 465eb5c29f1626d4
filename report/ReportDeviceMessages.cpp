/*
 * Turns the attributes of one device into the messages the report shows for it, each filed under a
 * severity name. CollectDeviceMessages wraps the device in a Collector, picks a collect function
 * by the device's type and lets it apply its rules. The rules look up attribute texts in constant
 * tables or test them directly, and add the resulting texts to the Collector's per-severity lists.
 * After the last rule, WriteTo copies the lists into the caller's map, with the message text as
 * key. An attribute text that no table or fallback covers yields no message.
 */
#include "report/ReportDeviceMessages.h"

#include <vector>

#include "schema/LogicalDriveConfiguration.h"

namespace KORVCOMMON {

namespace {

// The values index Collector::m_lists and the name table in Collector::WriteTo, so they must stay
// 0, 1, 2 without gaps. A further severity needs a longer list array, another name and a higher
// loop bound there.
enum class Severity : int32_t { kCritical = 0, kWarning = 1, kInfo = 2 };

// A message chosen by the text of one attribute.
struct ValueRow {
  // Compared as a whole text by Collector::Find, so a value that is the beginning of another, such
  // as a FAIL and a FAIL_RESULT0 value, needs a row of its own.
  const char* value;
  // The finished message, except in kDisabledConfigTails, where it is the part that follows a
  // fixed beginning.
  const char* text;
  // Read when the row itself is handed to Collector::Add. Where a collector takes just the text
  // and passes a fixed severity, as for kDisabledConfigTails, kPhysicalDriveEraseStatuses and
  // kPhysicalDriveSupport, changing this field has no effect.
  Severity severity;
};

// A message that fires when the attribute exists with that text.
struct FlagRow {
  // Named in the row rather than by the caller, so one table can mix unrelated attributes. Rows
  // are tested one by one, and a match does not stop the rows after it.
  const char* attribute;
  const char* value;
  const char* text;
  Severity severity;
};

// Texts in the order the rules fire, one list per severity.
class Collector {
 public:
  // Keeps a reference, not a copy: the device has to outlive the Collector. CollectDeviceMessages
  // ensures this by holding its shared pointer for the whole call.
  explicit Collector(const Core::Device& device) : m_device(device) {}

  // Appends without looking for duplicates. The same text added twice, or under two severities, is
  // merged when WriteTo uses it as a map key.
  void Add(const Common::string& text, Severity severity) {
    // The enumerator's number is the list's index, here 0 for Critical, 1 for Warning and 2 for
    // Info.
    m_lists[static_cast<int32_t>(severity)].push_back(text);
  }
  // Accepts null as "no message", so the result of Find can be passed straight in. That is how an
  // attribute text without a row, a healthy status for instance, passes through the rules
  // silently.
  void Add(const ValueRow* row) {
    if (row != nullptr) Add(Common::string(row->text), row->severity);
  }
  // The array's length is deduced from the table, so a new row takes effect without any count to
  // update. The table must be passed as an array; a pointer to its first row would not compile.
  template <size_t N>
  void AddFlags(const FlagRow (&rows)[N]) {
    for (const FlagRow& row : rows) {
      // No early exit: with both attributes of a two-row table set, both messages are added, in
      // table order.
      if (Is(row.attribute, row.value)) Add(Common::string(row.text), row.severity);
    }
  }
  // The row for the attribute's text, when the attribute exists.
  template <size_t N>
  void AddByValue(const char* attribute, const ValueRow (&rows)[N]) {
    // At most one message per call, since Find stops at the first matching row. An attribute that
    // exists with an unlisted text adds nothing, just like a missing one.
    if (Has(attribute)) Add(Find(rows, Text(attribute)));
  }

  // Needed where a missing attribute must be told apart from an unlisted text, because Text alone
  // gives no row in either case.
  bool Has(const char* attribute) const { return m_device.HasAttribute(attribute); }
  // False when the attribute is missing as well as when it has another text. A rule that tests for
  // a FALSE value therefore stays silent on a device that does not report the attribute at all.
  bool Is(const char* attribute, const char* value) const {
    return m_device.HasAttributeValue(attribute, value);
  }
  // Missing attributes read as the empty text, which matches no row.
  Common::string Text(const char* attribute) const { return m_device.GetValueString(attribute); }

  // Static, because it needs nothing but the table and the text. Callers can thus look a row up
  // and then decide themselves about prefix, fallback text and severity.
  template <size_t N>
  static const ValueRow* Find(const ValueRow (&rows)[N], const Common::string& value) {
    for (const ValueRow& row : rows) {
      // The pointer goes into a constant table with static lifetime, so it stays valid after the
      // call. If a value were listed twice, the later row would never be reached.
      if (value == row.value) return &row;
    }
    return nullptr;
  }

  // Critical first, then Warning, then Info: a later write of a text wins.
  void WriteTo(ReportMessageMap& messages) const {
    // Must be in the order of the Severity values, since the loop uses one index for both the
    // lists and these names.
    static const char* const kNames[] = {kReportSeverityCritical, kReportSeverityWarning,
                                         kReportSeverityInfo};
    for (int32_t severity = 0; severity < 3; ++severity) {
      // Assigns through the text as key, so an entry the map already had under the same text gets
      // the new severity. A text held in both the Warning and the Info list ends as Info, because
      // list 2 is written after list 1.
      for (const Common::string& text : m_lists[severity]) messages[text] = Common::string(kNames[severity]);
    }
  }

 private:
  const Core::Device& m_device;
  // One list for each Severity value. The length has to match the loop bound and the name table in
  // WriteTo.
  std::vector<Common::string> m_lists[3];
};

// Short names for the scoped enumerators, so that the table rows and the collectors need no
// qualifier.
constexpr Severity kCritical = Severity::kCritical;
constexpr Severity kWarning = Severity::kWarning;
constexpr Severity kInfo = Severity::kInfo;

// ---- array controller ----

const ValueRow kControllerStates[] = {
    {"ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_WLT_MODE",
     "The controller is disabled because the cache module is not attached. Please re-attach the cache module "
     "to "
     "re-enable the controller.",
     kCritical},
    {"ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION",
     "Controller State: A logical drive was configured with a newer version of the Zavo tools than is "
     "currently "
     "running. Please obtain a newer version of the Zavo tools to configure or diagnose this controller.",
     kCritical},
    {"ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR",
     "The controller did not respond correctly to configuration commands. A hardware failure may have "
     "occurred.",
     kCritical},
    {"ATTR_VALUE_CONTROLLER_STATE_HBA_HAS_NO_ACCESS_ID",
     "Controller State: The HBA does not have an access ID. External SCSI array controllers that support SSP "
     "require HBAs to have an access ID.",
     kCritical},
    {"ATTR_VALUE_CONTROLLER_STATE_VANTREL_204_FIRMWARE_NEEDS_UPGRADE",
     "The controller cannot be configured. FIRMWARE UPGRADE REQUIRED: The firmware running on this "
     "controller has "
     "a known potential for data loss that can occur while executing a surface analysis scan. This "
     "controller "
     "cannot be configured until the firmware is upgraded to version 2.08 or later.",
     kCritical},
    {"ATTR_VALUE_CONTROLLER_STATE_INCOMPATIBLE_CACHE_MODULE_ATTACHED",
     "Incompatible Cache Module attached to this controller. Access to all storage connected to this "
     "controller "
     "has been disabled. Replace the Cache Module to re-enable all storage.",
     kCritical},
    {"ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT",
     "The controller is currently not present. The controller may have one or more IP addresses configured "
     "before "
     "it was removed.",
     kCritical},
};

// Looked up by "ATTR_NAME_CACHE_STATE", but only when the controller's state is the general cache
// problem. The dirty cache row is Critical, the others are Warning. A cache state without a row
// leaves the problem without a message from this rule.
const ValueRow kCacheStates[] = {
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BATTERY_WAS_HOT_REMOVED", "Caching: The batteries were hot-removed.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_CACHE_SIZE_MISMATCH",
     "Caching: This controller has been set up to be a part of a redundant pair of controllers but the "
     "caching "
     "sizes are different on the two controllers. Make certain that both controllers are using cache modules "
     "with "
     "the same amount of cache memory installed.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS",
     "The cache for this controller is temporarily disabled since a transformation (an array expansion, "
     "shrink or move, or a logical drive extension or migration) is currently in progress. Once this process "
     "completes, the cache will be re-enabled.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_CORRIN_CACHE",
     "The write cache is currently disabled. Please restart the system and follow the boot-time prompts to "
     "re-enable the write cache on this controller.",
     kCritical},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES",
     "Caching: The cache is disabled because the batteries are low.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES_ON_REDUNDANT_CONTROLLER",
     "Caching: The cache is disabled because the batteries are low on the redundant controller.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LOW_RESOURCES",
     "This controller does not currently have sufficient resources to perform caching operations. Caching "
     "operations are temporarily suspended.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_READ_ERROR",
     "The cache for this controller is disabled. There was an error reading data from the cache. Caching "
     "operations such as Expansion, Extension, and Migration are disabled.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_REQUIRES_REBOOT",
     "The cache for this controller is temporarily disabled. The controller requires a reboot to enable the "
     "cache. "
     "Until the reboot happens, caching operations such as Expansion, Extension, and Migration are disabled.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_RUN_PELLAM", "The cache is disabled for an unknown reason.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_SNAPSHOT_IN_PROGRESS",
     "Caching: The cache for this controller is temporarily disabled since a snapshot is in progress. The "
     "controller requires a reboot to enable the cache. Until the reboot occurs, caching operations such as "
     "Expansion, Extension, and Migration are disabled.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_WRITE_ERROR",
     "The cache for this controller is disabled. There was an error writing to the cache. Caching operations "
     "such "
     "as Expansion, Extension, and Migration are disabled.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_WRONG_BOARD",
     "The cache on this controller contains data that does not correspond to this controller. Use of caching "
     "on "
     "this controller will result in data loss. To preserve this information, remove the cache module from "
     "this "
     "controller and reinstall it on the correct controller. To continue with data loss, perform one of the "
     "following: - For PCI and EISA controllers, reboot the system and follow the controller initialization "
     "instructions. - For RAID Array controllers, verify the caching settings and save the configuration. At "
     "least one logical drive must exist on the controller.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_CAPACITOR_CHARGE_IS_LOW",
     "The cache is disabled because the charge on the flash-memory capacitor is too low.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_CAPACITOR_NOT_ATTACHED",
     "The cache is disabled because there are no capacitors attached to the cache module.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_BACKUP_OPERATION_FAILED",
     "The cache is disabled because the backup operation to flash memory failed.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_RESTORE_OPERATION_FAILED",
     "The cache is disabled because the restore operation from flash memory failed.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_HARDWARE_FAILURE",
     "The cache is disabled because a flash memory or capacitor harware failure has been detected.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LUMERAL_CAPACITOR_CHARGE_FAILED",
     "The cache is disabled because a capacitor has failed to charge to an acceptable level.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_ERROR_POSSIBLE_DATA_LOSS_FROM_LOW_BATT",
     "The cache detected a possible data loss from low batteries.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_PELLAM", "An unknown cache error was detected.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_VALID_DATA_FOUND_IN_CACHE",
     "This controller had valid data stored in its battery backed write cache the last time it was reset or "
     "was "
     "powered up.  This indicates that the system may not have been shut down gracefully.  The array "
     "controller "
     "has automatically written, or has attempted to write, this data to the drives.  This message will "
     "continue "
     "to be displayed until the next reset or power-cycle of the array controller.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_MODULE_NOT_SUPPORTED_BY_FIRMWARE",
     "This controller's firmware is not backward compatible with the cache module revision.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS",
     "The cache has been disabled due to a large number of ECC errors detected.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS_AT_POST",
     "The cache has been disabled due to a large number of ECC errors detected while testing the cache "
     "during "
     "POST.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_ACCEL_BOARD_NOT_ATTACHED",
     "The cache is disabled because the cache module is not attached.", kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_UNSUPPORTED_BATTERIES",
     "The cache is disabled because one or more attached batteries are not supported by the currently "
     "running "
     "firmware.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_NOT_ENOUGH_BATTERIES",
     "The cache is disabled because there are not enough batteries attached to the controller to ensure "
     "write-cache will be held without power for the required time period.",
     kWarning},
    {"ATTR_VALUE_CACHE_STATE_DEGRADED_MODULE_RUNNING_AT_FAILSAFE_SPEED",
     "The cache module is degraded and operating at failsafe speed.", kWarning},
};

// The counterpart of the cache states for the general redundancy problem, looked up by
// "ATTR_NAME_REDUNDANCY_STATE". The reason for the problem is in that attribute, not in the
// controller state, which is why it has a table of its own.
const ValueRow kRedundancyStates[] = {
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_NOT_INSTALLED",
     "A redundant pair of controllers has been detected but communication cannot be established with the "
     "active "
     "controller. Either the communication channel with the active controller has been lost or both "
     "redundant "
     "controllers are in standby states. To correct this problem, make sure that the data cables are "
     "properly "
     "connected or that controllers are firmly seated in the storage systems.",
     kWarning},
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_MODEL_MISMATCH",
     "This controller has been set up to be part of a redundant pair of controllers but redundancy is not "
     "enabled "
     "since the standby controller is not of the same model. A redundant pair of controllers must consist of "
     "two "
     "controllers of the same type and use the same version of firmware. To correct this problem, use two "
     "controllers of the same model.",
     kWarning},
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_ICL_NOT_ESTABLISHED",
     "This controller has been set up to be part of a redundant pair of controllers but redundancy is not "
     "enabled "
     "since communication cannot be established with the standby controller. To correct this problem, make "
     "sure "
     "that the data cables are properly connected or that the controllers are firmly seated in the storage "
     "systems.",
     kWarning},
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_FIRMWARE_MISMATCH",
     "This controller has been set up to be part of a redundant pair of controllers but redundancy is not "
     "enabled "
     "since firmware versions are different on the two controllers. Upgrade the firmware on the controllers "
     "to "
     "ensure that both are using the same version.",
     kWarning},
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_CACHE_SIZE_MISMATCH",
     "This controller has been set up to be a part of a redundant pair of controllers but the caching sizes "
     "are "
     "different on the two controllers. Make certain that both controllers are using cache modules with the "
     "same "
     "amount of cache memory installed.",
     kWarning},
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_CACHE_FAILURE",
     "This controller has been setup to be a part of a redundant pair of controllers but the caching sizes "
     "are "
     "different on the two controllers. Make certain that both controllers are using cache modules with the "
     "same "
     "amount of cache memory installed.",
     kWarning},
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_DRIVE_DISPARITY",
     "This controller has been set up to be a part of a redundant pair of controllers but redundancy is not "
     "enabled since either this controller or the backup controller cannot communicate with the shared set "
     "of "
     "drives. To correct this problem, make sure that the data cables are properly connected or that the "
     "controllers are firmly seated in the storage systems.",
     kWarning},
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_INVALID_DRIVE_FOR_REDUNDANCY",
     "This controller has been setup to be part of a redundant pair of controllers but redundancy is not "
     "enabled "
     "because at least one physical drive is incapable of supporting this feature.",
     kWarning},
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_EXPANSION_IN_PROGRESS",
     "Redundancy State: This controller has been setup to be part of a redundant pair of controllers but "
     "redundancy is temporarily disabled. Redundancy is temporarily disabled because a transformation (an "
     "array expansion, shrink or move, or a logical drive extension or migration) is in progress. Redundancy "
     "will be enabled when this process is complete.",
     kWarning},
    {"ATTR_VALUE_REDUNDANCY_STATE_FAIL_UNKNOWN_REASON",
     "Redundancy State: This controller has been setup to be part of a redundant pair of controllers but "
     "redundancy is disabled. Redundancy is disabled for an unknown reason.",
     kWarning},
};

// Looked up whatever the controller's overall status is, unlike the cache states. A controller
// with a cache problem can therefore get one message from each of the two tables.
const ValueRow kCacheStatuses[] = {
    {"ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED", "The cache for this controller is not configured", kWarning},
    {"ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED", "The cache is permanently disabled", kWarning},
    {"ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED", "The cache is temporarily disabled", kCritical},
};

// Covers the statuses that call for a message; any other text of the attribute is passed over. The
// severity differs by row: an image that was restored from the backup is a Warning, one that could
// not be restored is Critical.
const ValueRow kNvramChecksumStatuses[] = {
    {"ATTR_VALUE_NVRAM_CHECKSUM_STATUS_NO_BOARD_ID",
     "NVRAM Error: Board ID could not be read (Read-Only Table failed checksum test). Unrecoverable error.",
     kWarning},
    {"ATTR_VALUE_NVRAM_CHECKSUM_STATUS_USING_BACKUP",
     "NVRAM Error: Bootstrap NVRAM image failed checksum test, but a backup image was found and successfully "
     "restored. A system restart is needed.",
     kWarning},
    {"ATTR_VALUE_NVRAM_CHECKSUM_STATUS_FAILED",
     "NVRAM Error: Bootstrap NVRAM image failed checksum test and could not be restored. This error may or "
     "may not "
     "be recoverable. A firmware update might be able to correct the error.",
     kCritical},
};

// Tails after "The array controller "; all Warning.
const ValueRow kDisabledConfigTails[] = {
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_CONFIG",
     "has an unsupported configuration. You may reconfigure the controller, but the existing configuration "
     "and "
     "data will be overwritten and potentially lost.",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_VOLUMES_REACHED",
     "contains more logical drives than are supported in the current configuration. Any configuration "
     "command "
     "(e.g. logical drive creation, array expansion, etc.) or modification to the controller will result in "
     "the "
     "loss of all existing data on the disabled volume(s).",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_PDRIVES_REACHED",
     "has a configuration that requires more physical drives than are currently supported. You may "
     "reconfigure "
     "the controller, but the existing configuration and data will be overwritten and potentially lost.",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_NOT_BACKWARDS_COMPATIBLE",
     "contains a volume that was created with a different version of controller firmware and is not "
     "backward-compatible with the current version of firmware. You may reconfigure the controller, but the "
     "existing configuration and data will be overwritten and potentially lost.",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_PARITY_RAID",
     "contains one or more logical drives with a RAID level that is not supported in the current "
     "configuration. "
     "Any configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the "
     "controller will result in the loss of all existing data on the disabled volume(s).",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_EXPANDER_FOUND_ON_WLT",
     "is connected to a SAS expander which is not supported due to a missing cache module, out of date "
     "firmware, "
     "or unsupported configuration. Access to the storage may be disabled. If access to the storage is "
     "available, "
     "making any configuration change will lead to potential data loss on those logical drives.",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_EXCEEDED_WLT_MAX_VOLUMES",
     "is operating without a cache module and contains more logical drives than are supported in the current "
     "configuration. Any configuration command (e.g. logical drive creation, array expansion, etc.) or "
     "modification to the controller will result in the loss of all existing data on the disabled volume(s).",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_VOLUME_POS_ON_WLT",
     "is operating without a cache module and has a bad volume position. Any configuration command (e.g. "
     "logical "
     "drive creation, array expansion, etc.) or modification to the controller will result in the loss of "
     "all "
     "existing data on the disabled volume(s).",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_WLT_RAID",
     "is operating without a cache module and contains one or more logical drives with a RAID level that is "
     "not "
     "supported in the current configuration. Any configuration command (e.g. logical drive creation, array "
     "expansion, etc.) or modification to the controller will result in the loss of all existing data on the "
     "disabled volume(s).",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_DRIVE_INDEX_ON_WLT",
     "is operating without a cache module and has an invalid physical drive connection. Any configuration "
     "command "
     "(e.g. logical drive creation, array expansion, etc.) or modification to the controller will result in "
     "the "
     "loss of all existing data on the disabled volume(s).",
     kWarning},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED",
     "contains redundant connections to one or more physical drives that are not supported in the current "
     "configuration.",
     kWarning},
};
// Stands in for a disabled-configuration status that is neither the OK value nor in
// kDisabledConfigTails. It also follows "The array controller ", so it has to begin with a verb in
// lower case.
const char kDisabledConfigUnknownTail[] =
    "has an unknown disabled configuration status message. Any configuration command (e.g. logical drive "
    "creation, array expansion, etc.) or modification to the controller will result in the loss of all "
    "existing "
    "data on the disabled volume(s).";

// Kept apart from kControllerFlagsC7C8 because other rules come between them:
// CollectArrayController adds this message after the cache status and before the NVRAM checksum
// status.
const FlagRow kControllerFlagsC3[] = {
    {"ATTR_NAME_FLASH_MEMORY_DETACHED", "ATTR_VALUE_FLASH_MEMORY_DETACHED_TRUE",
     "Cache Module flash memory is not installed. Unsupported Configuration: Cache Module functionality is "
     "limited. Action: Install the flash memory to remove these limitations.",
     kWarning},
};

// The last rules for an array controller. Both rows can fire on the same controller, since they
// test different attributes.
const FlagRow kControllerFlagsC7C8[] = {
    {"ATTR_NAME_CONTROLLER_HAS_R5_WITHOUT_CACHE", "ATTR_VALUE_CONTROLLER_HAS_R5_WITHOUT_CACHE_TRUE",
     "RAID 5 Logical Volume detected without a cache module. Performance will be degraded.", kWarning},
    {"ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR", "ATTR_VALUE_SPLITCACHE_READ_ALLOCATION_ERROR_TRUE",
     "Array Controller read cache was configured for this controller, but the system was unable to allocate "
     "the "
     "requested system memory. The read cache memory is set to 0MB.",
     kWarning},
};

// Runs the controller rules in their fixed order, which is the order of the texts within each
// severity list. The rules are independent of one another, so a single controller can collect
// several messages, for example one for its state, one for its cache status and one for a disabled
// configuration.
void CollectArrayController(Collector& out) {
  // C1: only a controller whose status is not OK has a controller state.
  if (out.Text("ATTR_NAME_STATUS") == "ATTR_VALUE_STATUS_NOT_OK") {
    // Read as the empty text when the attribute is missing. That matches neither of the two
    // general states nor a row of kControllerStates, so nothing is added.
    const Common::string state = out.Text("ATTR_NAME_CONTROLLER_STATE");
    // Two states merely say where the problem lies, and the reason is in a second attribute. With
    // this state and a cache state of ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES, the message
    // added is the one about low batteries. Neither general state has a row in kControllerStates,
    // so without these branches both would go unreported.
    if (state == "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM") {
      out.Add(Collector::Find(kCacheStates, out.Text("ATTR_NAME_CACHE_STATE")));
    } else if (state == "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_REDUNDANCY_PROBLEM") {
      out.Add(Collector::Find(kRedundancyStates, out.Text("ATTR_NAME_REDUNDANCY_STATE")));
    } else {
      // The remaining states explain themselves and are looked up directly. A state without a row
      // adds nothing, even though the controller's status is not OK.
      out.Add(Collector::Find(kControllerStates, state));
    }
  }
  out.AddByValue("ATTR_NAME_CACHE_STATUS", kCacheStatuses);
  out.AddFlags(kControllerFlagsC3);
  out.AddByValue("ATTR_NAME_NVRAM_CHECKSUM_STATUS", kNvramChecksumStatuses);
  // This test is needed because of the fallback below. A missing attribute would read as the empty
  // text, which differs from the OK value, and a controller that never reported the attribute
  // would be given the unknown-status message.
  if (out.Has("ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS")) {
    const Common::string status = out.Text("ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS");
    if (status != "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK") {
      // Looked up by hand rather than with AddByValue, because an unlisted status must still
      // produce a message and the text needs its beginning put in front.
      const ValueRow* row = Collector::Find(kDisabledConfigTails, status);
      // The beginning has to be a string object, as two character pointers cannot be added. The
      // severity is fixed to Warning for the listed tails and the fallback alike; the row's own
      // severity is not consulted.
      out.Add(
          Common::string("The array controller ") + (row != nullptr ? row->text : kDisabledConfigUnknownTail),
          kWarning);
    }
  }
  // Both attributes must be present with exactly these texts. A controller that supports the cache
  // but does not say whether one is installed gets no message.
  if (out.Is("ATTR_NAME_CORRIN_CACHE_SUPPORTED", "ATTR_VALUE_CORRIN_CACHE_SUPPORTED_TRUE") &&
      out.Is("ATTR_NAME_CORRIN_CACHE_INSTALLED", "ATTR_VALUE_CORRIN_CACHE_INSTALLED_FALSE")) {
    out.Add(
        Common::string("This controller supports optional write cache but none was detected. Adding write "
                       "cache will improve performance and enable the creation of RAID 5 volumes."),
        kWarning);
  }
  out.AddFlags(kControllerFlagsC7C8);
}

// Adds exactly one Critical message for every device of this type, with no condition on its
// attributes. The lockup code is just an optional part in the middle of the text. As the text is
// the map's key, two failed controllers with different codes written to the same map stay separate
// entries.
void CollectFailedController(Collector& out) {
  Common::string text("Controller lockup error");
  // Guards the parse, so that it is never handed the empty text of a missing attribute.
  if (out.Has("ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE")) {
    // Zero counts as "no code". The text then runs from "Controller lockup error" straight to ":
    // Restart the server", while any other code is put between them as " (code: ", the value in
    // hexadecimal and "h)".
    const uint16_t code = Common::ParseUInt16(out.Text("ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE"));
    if (code != 0)
      text += Common::string(" (code: ") + UpperHexText(static_cast<unsigned short>(code)) + "h)";
  }
  // Begins with the colon because it must fit after both the bare heading and the closing bracket
  // of the code.
  text +=
      ": Restart the server and run a diagnostic report.  Install the latest version of controller firmware. "
      " If "
      "the condition persists, the controller may need to be replaced or require service.";
  out.Add(text, kCritical);
}

// ---- storage enclosure ----

const ValueRow kEnclosureMultiDomain[] = {
    {"ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED",
     "Redundant Path Failure: Warning: Redundant I/0 modules of this storage box are not cabled in a "
     "recommened "
     "configuration.",
     kWarning},
    {"ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE", "Redundant Path Failure: Multi-domain path failure",
     kWarning},
};
// One value of the power supply status leads to a message, so a flag row is enough here. Any other
// text of that attribute is ignored.
const FlagRow kEnclosureFlags[] = {
    {"ATTR_NAME_POWER_SUPPLY_STATUS", "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED",
     "Warning: One or more redundant power supplies in this enclosure has failed or is not plugged in "
     "correctly.",
     kWarning},
};
// Both rows belong to one attribute, which has one text at a time, so an enclosure gets either the
// Critical or the Warning message and never both.
const ValueRow kEnclosureTemperature[] = {
    {"ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION",
     "The enclosure is reporting a critical temperature status condition. Power off the enclosure "
     "immediately.",
     kCritical},
    {"ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION",
     "Warning: The enclosure is reporting a high temperature status.", kWarning},
};
// As with the temperature, the attribute's single text selects one row: failed fans are Critical,
// degraded ones a Warning.
const ValueRow kEnclosureFans[] = {
    {"ATTR_VALUE_FAN_STATUS_FAILURE", "One or more fans have failed.", kCritical},
    {"ATTR_VALUE_FAN_STATUS_DEGRADED", "One or more fans is in a degraded state.", kWarning},
};

// Each rule reads a different attribute, so up to four messages can come from one enclosure:
// cabling or path, power supply, temperature and fans. None of them depends on the enclosure's
// general status.
void CollectEnclosure(Collector& out) {
  out.AddByValue("ATTR_NAME_MULTI_DOMAIN_STATUS", kEnclosureMultiDomain);
  out.AddFlags(kEnclosureFlags);
  out.AddByValue("ATTR_NAME_TEMPERATURE_STATUS", kEnclosureTemperature);
  out.AddByValue("ATTR_NAME_FAN_STATUS", kEnclosureFans);
}

// ---- array ----

const ValueRow kArrayStatuses[] = {
    {"ATTR_VALUE_STATUS_FAILED", "Array Status: The array has failed", kCritical},
    {"ATTR_VALUE_STATUS_HAS_ERASING_DRIVE",
     "The array currently has a drive erase operation queued, running, stopped or completed on a logical or "
     "physical drive",
     kWarning},
    {"ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE",
     "Array Status: The array contains one logical drive that is undergoing offline rapid parity "
     "initialization. "
     "Some operations on this array will be unavailable until the rapid parity initialization process "
     "completes.",
     kInfo},
    {"ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL",
     "Array Status: The array has a spare drive assigned which is smaller than the smallest data drive in "
     "the "
     "array. Some operations in the array will not be available.",
     kWarning},
};
// Tested in addition to the array's status. A failed array that also has gaps gets the Critical
// message from kArrayStatuses and the Warning about the free space from here.
const FlagRow kArrayFlags[] = {
    {"ATTR_NAME_ARRAY_HAS_GAPS", "ATTR_VALUE_ARRAY_HAS_GAPS_TRUE",
     "Array Status: The array contains at least one free space fragment before or between logical drives. "
     "This "
     "condition does not affect the reliability or performance of existing logical drives. However, some "
     "array "
     "and logical drive operations will be unavailable until the space is consolidate and reclaimed.  Run "
     "the "
     "Consolidate Array Free Space operation.",
     kWarning},
    {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE",
     "Redundant Path Failure: Multi-domain path failure", kWarning},
};
// One array type at most: the types exclude each other.
const ValueRow kArrayTypes[] = {
    {"ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY",
     "Array Status: This is the primary array in a split mirror backup set. Some operations on this array "
     "are not "
     "allowed",
     kInfo},
    {"ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP",
     "Array Status: This is a split mirror backup array. Some operations on this array are not allowed.",
     kInfo},
    {"ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN",
     "Array Status: This is a split mirror backup array with a missing primary array. The array must be "
     "either "
     "activated or deleted.",
     kWarning},
};

// Combines the status, the flags and the array type without one excluding another. An array can
// thus get at most four messages: one for its status, two flags and one for its type.
void CollectArray(Collector& out) {
  // Needs no test for the attribute's presence, because a missing status reads as the empty text
  // and has no row. A status such as OK is passed over in the same way.
  out.Add(Collector::Find(kArrayStatuses, out.Text("ATTR_NAME_STATUS")));
  out.AddFlags(kArrayFlags);
  out.AddByValue("ATTR_NAME_ARRAY_TYPE", kArrayTypes);
}

// ---- logical drive ----

const ValueRow kLogicalDriveParityByStatus[] = {
    {"ATTR_VALUE_STATUS_RPI_IN_PROGRESS",
     "Logical drive state: Offline rapid parity initialization is currently in progress on this logical "
     "drive. "
     "The logical drive will not be available to the operating system until the initialization process "
     "completes. "
     " Most operations on the logical drive will not be available while the initialization process is in "
     "progress.",
     kWarning},
    {"ATTR_VALUE_STATUS_RPI_QUEUED",
     "Logical drive state: Queued for offline parity initialization. The logical drive will not be available "
     "to "
     "the operating system until the initialization process completes. Most operations on the logical drive "
     "will "
     "not be available while the initialization is queued or in progress.",
     kWarning},
};
// Consulted when the drive's status has no row in kLogicalDriveParityByStatus. These rows describe
// initialization in the background and are Info, whereas the rows chosen by status describe the
// offline kind and are Warning.
const ValueRow kLogicalDriveParityStatuses[] = {
    {"ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS",
     "Logical drive state: Background parity initialization is currently in progress on this logical drive.  "
     "When "
     "background parity initialization completes, the performance of the logical drive will improve.",
     kInfo},
    {"ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED",
     "Logical drive state: Background parity initialization is currently queued on this logical drive.  "
     "Background parity initialization will start when I/O is performed on the drive.  When background "
     "parity "
     "initialization completes, the performance of the logical drive will improve.",
     kInfo},
};
// Used when the status is not an erase status. The two rapid parity statuses have no row here,
// since they are handled by kLogicalDriveParityByStatus; a row for them would add a second message
// for the same condition.
const ValueRow kLogicalDriveStatuses[] = {
    {"ATTR_VALUE_STATUS_DISABLED_FROM_SCSI_ID_CONFLICT",
     "Logical drive state: The logical drive is disabled from a SCSI ID conflict.", kCritical},
    {"ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
     "Logical drive state: A physical drive is improperly connected. To correct this problem, check the data "
     "and "
     "power connections to the physical drive.",
     kCritical},
    {"ATTR_VALUE_STATUS_EXPANDING",
     "Logical drive state: The current array controller is performing capacity expansion, extension, or "
     "migration "
     "on this logical drive.",
     kWarning},
    {"ATTR_VALUE_STATUS_FAILED",
     "Logical drive state: This logical drive has failed and cannot be used.  All data on this logical drive "
     "has "
     "been lost.",
     kCritical},
    {"ATTR_VALUE_STATUS_HARDWARE_HAS_OVERHEATED", "Logical drive state: A hardware device has overheated.",
     kCritical},
    {"ATTR_VALUE_STATUS_HARDWARE_IS_OVERHEATING", "Logical drive state: A hardware device is overheating.",
     kWarning},
    {"ATTR_VALUE_STATUS_INTERIM_RECOVERY",
     "Logical drive state: The current array controller has a bad or missing drive. This logical drive is "
     "operating in interim recovery mode with reduced performance and a further physical drive failure may "
     "result "
     "in data loss depending on the fault tolerance.",
     kWarning},
    {"ATTR_VALUE_STATUS_NOT_CONFIGURED", "Logical drive state: The logical drive is not configured.",
     kWarning},
    {"ATTR_VALUE_STATUS_NOT_YET_AVAILABLE", "Logical drive state: The logical drive is not yet available.",
     kWarning},
    {"ATTR_VALUE_STATUS_EJECTED", "Logical drive state: The logical drive is offline from being ejected.",
     kWarning},
    {"ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION",
     "Logical drive state: The logical drive is queued for transformation", kWarning},
    {"ATTR_VALUE_STATUS_READY_FOR_RECOVERY",
     "Logical drive state: The logical drive is queued for rebuilding", kWarning},
    {"ATTR_VALUE_STATUS_RECOVERING", "The array controller is rebuilding this logical drive", kWarning},
    {"ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED",
     "A physical drive has been incorrectly replaced. Return the original drive to its slot and replace the "
     "drive "
     "that failed.",
     kCritical},
};
// Used twice by CollectLogicalDrive, once after "Logical drive state: " and once on its own. The
// two results are different map keys, so both reach the report.
const char kStripeLockUpTail[] =
    "This logical drive has a high physical drive count as well as a high strip size value such that a "
    "controller "
    "lock up could occur. It is recommended that the stripe size be migrated to a lower value.";

// Applies the rules L1 to L6 in order. The status is read once and serves both the parity rule and
// the erase or status rule, so a drive can get a parity message and a status message together, for
// example when it is recovering while background initialization is queued.
void CollectLogicalDrive(Collector& out) {
  const Common::string status = out.Text("ATTR_NAME_STATUS");
  // L1
  if (out.Has("ATTR_NAME_PARITY_INITIALIZATION_STATUS")) {
    // The status takes precedence over the parity attribute. With ATTR_VALUE_STATUS_RPI_QUEUED the
    // Warning about offline initialization is chosen and the parity attribute's text is not looked
    // at. This happens only when that attribute exists; without it, a rapid parity status gives no
    // message at all.
    const ValueRow* row = Collector::Find(kLogicalDriveParityByStatus, status);
    if (row == nullptr) {
      row = Collector::Find(kLogicalDriveParityStatuses, out.Text("ATTR_NAME_PARITY_INITIALIZATION_STATUS"));
    }
    // The row may still be null here, when neither table knows the text, for instance once
    // initialization has completed. Add then does nothing.
    out.Add(row);
  }
  // L2: an erase, running or ended, holds the drive offline.
  if (IsDriveEraseStatus(status)) {
    // Three cases with three texts: no erase attribute, the queued value, and any other value. The
    // last one also takes in a finished or failed erase, so those show the same text as a running
    // one.
    if (!out.Has("ATTR_NAME_ERASE_STATUS")) {
      out.Add(Common::string(
                  "Logical drive state: The logical drive is offline from having an erase in progress."),
              kWarning);
    } else if (out.Text("ATTR_NAME_ERASE_STATUS") == "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE") {
      out.Add(Common::string("Logical drive state: The logical drive is queued for erase."), kWarning);
    } else {
      out.Add(
          Common::string("Drive Offline due to Erase Operation: The logical drive is offline from having an "
                         "erase in progress."),
          kWarning);
    }
  } else {
    // Reached only for statuses that are not erase statuses, so a drive never gets an erase
    // message and a message from this table together.
    out.Add(Collector::Find(kLogicalDriveStatuses, status));
  }
  // Evaluated once because two rules need it, one on each side of the path failure rule.
  const bool stripeLockUp = out.Is("ATTR_NAME_STATE", "ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP");
  // L3, L4, L5: the lock-up shows twice, with and without the state's heading.
  if (stripeLockUp) out.Add(Common::string("Logical drive state: ") + kStripeLockUpTail, kWarning);
  if (out.Is("ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE")) {
    out.Add(
        Common::string("Redundant Path Failure: The logical drive is degraded due to the loss of a redundant "
                       "path."),
        kWarning);
  }
  // Separate from the first use so that the path failure message lies between the two in the
  // Warning list. Joining the two conditions would change that order.
  if (stripeLockUp) out.Add(Common::string(kStripeLockUpTail), kWarning);
  // L6
  if (out.Is("ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE") &&
      !out.Is("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE")) {
    // Cache drives are left out by the condition above. A hidden drive that reports no drive type
    // is still mentioned, because Is returns false for a missing attribute.
    out.Add(Common::string("This logical drive is hidden and not accessible from the operating system."),
            kInfo);
  }
}

// ---- physical drive ----

const ValueRow kPhysicalDriveStatuses[] = {
    {"ATTR_VALUE_STATUS_FAILED", "The physical drive has failed.", kCritical},
    {"ATTR_VALUE_STATUS_PREDICTIVE_FAILURE",
     "Physical Drive State: Predictive failure. This physical drive is predicted to fail soon.", kWarning},
    {"ATTR_VALUE_STATUS_REBUILDING", "Physical Drive State: The data on the physical drive is being rebuilt.",
     kWarning},
    {"ATTR_VALUE_STATUS_SIZE_NOT_VALID",
     "Physical Drive State: This drive is not supported for configuration by this version of controller "
     "firmware.",
     kWarning},
};
// Erase in progress, by "ATTR_NAME_ERASE_STATUS"; all Warning.
const ValueRow kPhysicalDriveEraseStatuses[] = {
    {"ATTR_VALUE_ERASE_STATUS_ERASING",
     "Drive Offline due to Erase Operation: The physical drive is offline and currently being erased.",
     kWarning},
    {"ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE",
     "Drive Offline due to Erase Operation: The physical drive is currently queued for erase.", kWarning},
    {"ATTR_VALUE_ERASE_STATUS_COMPLETED",
     "Drive Offline due to Erase Operation: The physical drive is offline and the erase process has "
     "completed. The "
     "drive may now be brought online through the re-enable erased drive command in Zavo.",
     kWarning},
    {"ATTR_VALUE_ERASE_STATUS_ABORTED",
     "Drive Offline due to Erase Operation: The physical drive is offline and the erase process has been "
     "aborted. "
     "The drive may now be brought online through the re-enable erased drive command in Zavo.",
     kWarning},
    {"ATTR_VALUE_ERASE_STATUS_FAILED",
     "Drive Offline due to Erase Operation: The physical drive is offline and the erase process has been "
     "failed. "
     "The drive may now be brought online through the re-enable erased drive command in Zavo.",
     kWarning},
};
// Used when the erase status is missing or has no row in kPhysicalDriveEraseStatuses, so that a
// drive held offline by an erase always gets a message.
const char kPhysicalDriveEraseOther[] =
    "Drive Offline due to Erase Operation: The physical drive is offline from having an erase in progress.";
// Not supported, by "ATTR_NAME_KELPIE_SUPPORT"; all Critical.
const ValueRow kPhysicalDriveSupport[] = {
    {"ATTR_VALUE_KELPIE_SUPPORT_SATA_DRIVE_NOT_SUPPORTED",
     "Physical Drive State: SATA drives are not supported for configuration and should be disconnected from "
     "this "
     "controller.",
     kCritical},
    {"ATTR_VALUE_KELPIE_SUPPORT_SINGLE_PORTED_DRIVE_NOT_SUPPORTED",
     "Physical Drive State: Single-ported drives are not supported for configuration and should be "
     "disconnected "
     "from this controller.",
     kCritical},
    {"ATTR_VALUE_KELPIE_SUPPORT_SMALLER_CAPACITY_DRIVE_NOT_SUPPORTED",
     "Physical Drive State: This drive is smaller in size than the drive it is replacing.  It is not "
     "supported for "
     "configuration and should be disconnected from this controller.",
     kCritical},
    {"ATTR_VALUE_KELPIE_SUPPORT_UNRECOGNIZED_DRIVE",
     "Physical Drive State: This drive is unrecognizable. It is not supported for configuration and should "
     "be "
     "disconnected from this controller.",
     kCritical},
    {"ATTR_VALUE_KELPIE_SUPPORT_UNSUPPORTED_CONFIGURATION_DATA_ON_DRIVE",
     "Physical Drive State: This drive contains unsupported configuration data. It cannot be used for "
     "configuration and should be disconnected from this controller.",
     kCritical},
};
// Used when the drive is not supported but the reason is missing or not listed. Unlike most
// lookups here, an unknown value must not pass silently, as the status has already established
// that there is a problem.
const char kPhysicalDriveSupportOther[] =
    "Physical Drive State: This drive is not supported for configuration and should be disconnected from "
    "this "
    "controller.";

// Tested for every physical drive, whatever branch its status took. A failed drive with a lost
// path gets a message for each of the two.
const FlagRow kPhysicalDriveFlagsP2P3[] = {
    {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE",
     "Redundant Path Failure: The physical drive is degraded due to the loss of a redundant path.", kWarning},
    {"ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER", "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE",
     "This physical drive is part of a logical drive that is not supported by the current configuration. Any "
     "configuration command (e.g. logical drive creation, array expansion, etc.) or modification to the "
     "controller "
     "will result in the loss of all existing data on the disabled logical drive(s).",
     kWarning},
};
// Separate from the P2 and P3 flags because the wear message is added between them.
const FlagRow kPhysicalDriveFlagsP5[] = {
    {"ATTR_NAME_EXINFO_LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_TRUE",
     "The Marrow Wear Gauge log is full. Wear Gauge parameters are not available.", kWarning},
};
// The general failure and the two specific results have different texts, and the attribute holds
// one of them, so one message at most is added. Any other authentication status, a success
// included, adds nothing.
const ValueRow kDriveAuthentication[] = {
    {"ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL",
     "Drive authentication failed. The device failed at least one test and cannot be authenticated as a "
     "genuine "
     "Velka device. I/O operations to the device will not be affected, but the Tessar controller will not "
     "control "
     "the LEDs to this device.",
     kWarning},
    {"ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT0",
     "Drive authentication failed. The device failed the first test and cannot be authenticated as a genuine "
     "Velka "
     "device. I/O operations to the device will not be affected, but the Tessar controller will not control "
     "the "
     "LEDs to this device.",
     kWarning},
    {"ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT1",
     "Drive authentication failed. The device failed the second test and cannot be authenticated as a "
     "genuine "
     "Velka device. I/O operations to the device will not be affected but the Tessar controller will not "
     "control "
     "the LEDs to this device.",
     kWarning},
};
// Read from a different attribute than the drive's own authentication. A drive that fails both
// checks therefore gets two messages, one for the device and one for the carrier.
const ValueRow kCarrierAuthentication[] = {
    {"ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION",
     "Authentication on this drive carrier failed due to a communication error. This may not be an authentic "
     "Velka carrier. I/O operations to the device will not be affected, but the Tessar controller will not "
     "control "
     "the LEDs to this device.",
     kWarning},
    {"ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL",
     "Device carrier authentication failed. This is not an authentic Velka carrier. I/O operations to the "
     "device "
     "will not be affected, but the Tessar controller will not control the LEDs to this device.",
     kWarning},
};

// SSD wear by (56-day warning, 5 percent, 2 percent); the first matching row
// fires. -1 matches either value.
struct WearRow {
  // 1 needs the 56-day warning to be set, 0 needs it to be absent.
  int8_t days56;
  // Here and in percent2, the two flags come from different texts of the same attribute, so at
  // most one of them is set. A row that asks for 5 percent can therefore leave the other flag open
  // with -1.
  int8_t percent5;
  int8_t percent2;
  const char* text;
};
// With the 56-day warning and the 5 percent text the flags are (1, 1, 0) and the first row fires.
// With the 2 percent text instead they are (1, 0, 1), so the first row fails on percent5 and the
// second fires. Without the 56-day warning, 2 percent gives (0, 0, 1) and only the last row fits.
// (0, 0, 0) has no row, so a drive without wear warnings gets no message.
const WearRow kWearRows[] = {
    {1, 1, -1,
     "SSD has less than 5% of usage remaining before wearout. It has less than an estimated 56 days before "
     "it "
     "reaches the maximum usage limit and should be replaced as soon as possible."},
    {1, 0, 1,
     "SSD has less than 2% of usage remaining before wearout. It has less than an estimated 56 days before "
     "it "
     "reaches the maximum usage limit and should be replaced as soon as possible."},
    {1, 0, 0,
     "SSD has less than an estimated 56 days before it reaches the maximum usage limit for writes (wearout) "
     "and "
     "should be replaced as soon as possible."},
    {0, 1, -1, "SSD has less than 5% usage remaining before wearout."},
    {0, 0, 1, "SSD has less than 2% usage remaining before wearout."},
};

// A negative value accepts either flag; otherwise the flag must equal "wanted is not zero".
// Matches(0, true) compares false with true and fails, so a 0 in a row demands that the flag is
// absent rather than ignoring it.
bool Matches(int8_t wanted, bool flag) { return wanted < 0 || (wanted != 0) == flag; }

// Adds at most one message about wear. Reaching the limit is tested first and ends the function,
// so the forecasts in kWearRows are not added for a drive that is already worn out.
void CollectWear(Collector& out) {
  if (out.Is("ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
             "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE")) {
    // A Warning, while the forecasts below are added as Info.
    out.Add(Common::string("SSD has reached the maximum rated usage limit for writes (wearout) and should be "
                           "replaced immediately."),
            kWarning);
    return;
  }
  const bool days56 =
      out.Is("ATTR_NAME_EXINFO_HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE");
  const bool percent5 = out.Is("ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
                               "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT");
  const bool percent2 = out.Is("ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
                               "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT");
  // The combined rows come before the single ones, and the return after the first match keeps a
  // drive with both warnings from also getting a message for one of them alone.
  for (const WearRow& row : kWearRows) {
    if (Matches(row.days56, days56) && Matches(row.percent5, percent5) && Matches(row.percent2, percent2)) {
      out.Add(Common::string(row.text), kInfo);
      return;
    }
  }
}

// The status selects exactly one of the first branches, and the remaining rules then run for every
// drive. Path, configuration, wear and authentication messages can thus join the one about the
// status.
void CollectPhysicalDrive(Collector& out) {
  const Common::string status = out.Text("ATTR_NAME_STATUS");
  // P1: an erase, running or ended, holds the drive offline.
  if (IsDriveEraseStatus(status)) {
    // A missing erase status and an unlisted one both leave the row null and lead to the same
    // general text. CollectLogicalDrive differs here: it has a separate text for the missing
    // attribute.
    const ValueRow* row =
        out.Has("ATTR_NAME_ERASE_STATUS")
            ? Collector::Find(kPhysicalDriveEraseStatuses, out.Text("ATTR_NAME_ERASE_STATUS"))
            : nullptr;
    // The severity is given here and not taken from the row, because the fallback text has no row
    // to take it from. The same holds for the Critical severity of unsupported drives below.
    out.Add(Common::string(row != nullptr ? row->text : kPhysicalDriveEraseOther), kWarning);
  } else if (status == "ATTR_VALUE_STATUS_NOT_SUPPORTED") {
    const ValueRow* row = out.Has("ATTR_NAME_KELPIE_SUPPORT")
                              ? Collector::Find(kPhysicalDriveSupport, out.Text("ATTR_NAME_KELPIE_SUPPORT"))
                              : nullptr;
    out.Add(Common::string(row != nullptr ? row->text : kPhysicalDriveSupportOther), kCritical);
  } else if (status != "ATTR_VALUE_STATUS_OK") {
    // A status without a row, or a missing one that reads as the empty text, comes here too and
    // adds nothing.
    out.Add(Collector::Find(kPhysicalDriveStatuses, status));
  }
  out.AddFlags(kPhysicalDriveFlagsP2P3);
  CollectWear(out);
  out.AddFlags(kPhysicalDriveFlagsP5);
  out.AddByValue("ATTR_NAME_DRIVE_AUTHENTICATION_STATUS", kDriveAuthentication);
  out.AddByValue("ATTR_NAME_CARRIER_AUTHENTICATION_STATUS", kCarrierAuthentication);
}

// ---- dispatch ----

struct TypeRow {
  // The text of "ATTR_NAME_TYPE" that selects this row.
  const char* type;
  void (*collect)(Collector&);  // null: no messages
};
// Connects each device type with its rules. A new type needs a row here and a collect function
// that takes the Collector by reference; until it has a row, devices of that type produce no
// messages. Types are compared as whole texts, so the array type does not match the array
// controller's.
const TypeRow kTypes[] = {
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", CollectArrayController},
    {"ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER", CollectFailedController},
    {"ATTR_VALUE_TYPE_STORAGE_SYSTEM", nullptr},
    {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", CollectEnclosure},
    {"ATTR_VALUE_TYPE_ARRAY", CollectArray},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", CollectLogicalDrive},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", CollectPhysicalDrive},
};

}  // namespace

// Adds the device's messages to those already in the map; the map is not cleared first, so one map
// can gather the messages of several devices. With a null device it returns at once and leaves the
// map untouched. Equal texts from two devices share one entry, and the later call sets its
// severity.
void CollectDeviceMessages(Common::shared_ptr<Core::Device> device, ReportMessageMap& messages) {
  if (device.Get() == nullptr) return;
  // Made anew for each call, so no texts are carried from one device to the next.
  Collector out(*device.Get());
  const Common::string type = out.Text("ATTR_NAME_TYPE");
  for (const TypeRow& row : kTypes) {
    if (type == row.type) {
      // The null test is needed for the storage system's row, which names a known type that has no
      // rules.
      if (row.collect != nullptr) row.collect(out);
      break;
    }
  }
  // Runs after all the rules, because the order of severities can be applied only once the lists
  // are complete. For a type without rules or without a row the lists are empty and nothing is
  // written.
  out.WriteTo(messages);
}

}  // namespace KORVCOMMON
