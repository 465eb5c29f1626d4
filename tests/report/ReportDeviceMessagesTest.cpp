// The report's device messages over devices built in code from attribute
// sets, and over the simulated default estate after a drive has failed and a
// controller has locked up.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/DeviceFinder.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "report/ReportDeviceMessages.h"
#include "selksim/Control.h"
#include "tests/core/support/TestTree.h"

namespace {

// The text comes first because it is the key of the map. Comparing two such lists checks the
// texts, the severities and the order together.
typedef std::vector<std::pair<std::string, std::string>> DeviceMessagesList;  // (text, severity) in map order
// Attribute names with their values, held as bare pointers; the string literals behind them
// outlive the tables.
typedef std::vector<std::pair<const char*, const char*>> DeviceMessagesAttributes;

// Builds a lone device, so CollectDeviceMessages has just its type and these attributes to go by.
// An attribute that is not listed is absent from the device, which differs from a healthy value
// and is what several rows test.
Common::shared_ptr<Core::Device> DeviceMessagesDevice(const char* type,
                                                      const DeviceMessagesAttributes& attributes) {
  // The pointer takes ownership of the node, which is freed with the last copy of the pointer.
  Common::shared_ptr<Core::Device> device(new TestTree::Node("messages", type));
  for (const auto& [name, value] : attributes) device->SetAttribute(Core::Attribute(name, value));
  return device;
}

// Starts from an empty map, so the list holds what one call adds and nothing else. The map is
// walked in the order of its keys, so the expected lists must be sorted by text: "Logical drive
// state" stands before "This logical drive".
DeviceMessagesList DeviceMessagesOf(const Common::shared_ptr<Core::Device>& device) {
  KORVCOMMON::ReportMessageMap messages;
  KORVCOMMON::CollectDeviceMessages(device, messages);
  DeviceMessagesList list;
  for (KORVCOMMON::ReportMessageMap::const_iterator it = messages.Begin(); it != messages.End(); ++it) {
    // The texts are copied into standard strings, so the list stays valid after the map is
    // destroyed at the return.
    list.emplace_back(it->first.CStr(), it->second.CStr());
  }
  return list;
}

// One table row: a device of this type with these attributes must give exactly this list. An empty
// expected list is a check as well, that the device reports nothing.
struct DeviceMessagesCase {
  // Printed when the row fails, since the rows share one loop and one EXPECT.
  const char* label;
  const char* type;
  DeviceMessagesAttributes attributes;
  DeviceMessagesList expected;
};

constexpr char kDeviceMessagesController[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kDeviceMessagesPhysical[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
constexpr char kDeviceMessagesLogical[] = "ATTR_VALUE_TYPE_LOGICAL_DRIVE";

// One logical drive reports these words twice, once as they stand and once behind "Logical drive
// state: ". Both expected texts are built from this constant.
const char kDeviceMessagesLockUpTail[] =
    "This logical drive has a high physical drive count as well as a high strip size value such that a "
    "controller "
    "lock up could occur. It is recommended that the stripe size be migrated to a lower value.";
// Follows "Controller lockup error", with or without a code in brackets, and therefore starts with
// the colon. The double spaces belong to the text and must stay.
const char kDeviceMessagesLockupEnd[] =
    ": Restart the server and run a diagnostic report.  Install the latest version of controller firmware.  "
    "If the "
    "condition persists, the controller may need to be replaced or require service.";

// Uses EXPECT and not ASSERT, so a failing row does not hide the rows after it.
void DeviceMessagesCheck(const std::vector<DeviceMessagesCase>& cases) {
  for (const DeviceMessagesCase& c : cases) {
    EXPECT_EQ(c.expected, DeviceMessagesOf(DeviceMessagesDevice(c.type, c.attributes))) << c.label;
  }
}

// In these rows the status gives one state message or none, while the path failure, the full wear
// log and the two authentication results are looked at apart from it. A drive with status OK can
// therefore still carry three warnings, and a failed drive with a lost path two messages.
TEST(ReportDeviceMessages, PhysicalDrives) {
  // Missing details are handled in two ways. An absent or unlisted erase status falls back to the
  // text about an erase in progress, and a drive that is not supported for no given reason gets a
  // general text. An unlisted or missing drive status gives no message at all.
  DeviceMessagesCheck({
      {"healthy, nothing optional",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
       {}},
      // Ordered by text, not by severity: R sorts before T.
      {"failed with a path failure",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
        {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE"}},
       {{"Redundant Path Failure: The physical drive is degraded due to the loss of a redundant path.",
         "Warning"},
        {"The physical drive has failed.", "Critical"}}},
      {"erasing",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_ERASING"}},
       {{"Drive Offline due to Erase Operation: The physical drive is offline and currently being erased.",
         "Warning"}}},
      {"erase completed",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_COMPLETED"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED"}},
       {{"Drive Offline due to Erase Operation: The physical drive is offline and the erase process has "
         "completed. The drive may now be brought online through the re-enable erased drive command in Zavo.",
         "Warning"}}},
      {"erase status absent",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"}},
       {{"Drive Offline due to Erase Operation: The physical drive is offline from having an erase in "
         "progress.",
         "Warning"}}},
      {"erase status unlisted",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"}, {"ATTR_NAME_ERASE_STATUS", "SOMETHING"}},
       {{"Drive Offline due to Erase Operation: The physical drive is offline from having an erase in "
         "progress.",
         "Warning"}}},
      {"SATA not supported",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_SUPPORTED"},
        {"ATTR_NAME_KELPIE_SUPPORT", "ATTR_VALUE_KELPIE_SUPPORT_SATA_DRIVE_NOT_SUPPORTED"}},
       {{"Physical Drive State: SATA drives are not supported for configuration and should be disconnected "
         "from "
         "this controller.",
         "Critical"}}},
      {"not supported, no reason",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_SUPPORTED"}},
       {{"Physical Drive State: This drive is not supported for configuration and should be disconnected "
         "from this "
         "controller.",
         "Critical"}}},
      {"unlisted status", kDeviceMessagesPhysical, {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SPUN_DOWN"}}, {}},
      {"status missing", kDeviceMessagesPhysical, {}, {}},
      {"authentication and log full",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
        {"ATTR_NAME_EXINFO_LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_TRUE"},
        {"ATTR_NAME_DRIVE_AUTHENTICATION_STATUS", "ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT1"},
        {"ATTR_NAME_CARRIER_AUTHENTICATION_STATUS", "ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL"}},
       {{"Device carrier authentication failed. This is not an authentic Velka carrier. I/O operations to "
         "the "
         "device will not be affected, but the Tessar controller will not control the LEDs to this device.",
         "Warning"},
        {"Drive authentication failed. The device failed the second test and cannot be authenticated as a "
         "genuine "
         "Velka device. I/O operations to the device will not be affected but the Tessar controller will not "
         "control the LEDs to this device.",
         "Warning"},
        {"The Marrow Wear Gauge log is full. Wear Gauge parameters are not available.", "Warning"}}},
  });
}

// The three attributes are ranked. Wearout decides alone and is a Warning, even with both others
// present. Without it, the 56-day and the percentage warnings share one Info text if both are
// there, and each has a shorter text of its own otherwise; no row gives two messages.
TEST(ReportDeviceMessages, SsdWear) {
  const char* const wearout = "ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT";
  const char* const days = "ATTR_NAME_EXINFO_HAS_56DAY_WARNING";
  // The percentage is part of the value, 5PERCENT or 2PERCENT, and appears as the number in the
  // text. NONE counts as no warning, as an absent attribute does.
  const char* const use = "ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING";
  const char* const ok = "ATTR_VALUE_STATUS_OK";
  // The second row has wearout as FALSE, while the later ones leave it out; both ways let the
  // other warnings through.
  DeviceMessagesCheck({
      {"wearout wins",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", ok},
        {wearout, "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"},
        {days, "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
        {use, "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT"}},
       {{"SSD has reached the maximum rated usage limit for writes (wearout) and should be replaced "
         "immediately.",
         "Warning"}}},
      {"56 days and 5 percent",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", ok},
        {wearout, "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
        {days, "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
        {use, "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT"}},
       {{"SSD has less than 5% of usage remaining before wearout. It has less than an estimated 56 days "
         "before it "
         "reaches the maximum usage limit and should be replaced as soon as possible.",
         "Info"}}},
      {"56 days and 2 percent",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", ok},
        {days, "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
        {use, "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"}},
       {{"SSD has less than 2% of usage remaining before wearout. It has less than an estimated 56 days "
         "before it "
         "reaches the maximum usage limit and should be replaced as soon as possible.",
         "Info"}}},
      {"56 days alone",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", ok}, {days, "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"}},
       {{"SSD has less than an estimated 56 days before it reaches the maximum usage limit for writes "
         "(wearout) and "
         "should be replaced as soon as possible.",
         "Info"}}},
      {"2 percent alone",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", ok}, {use, "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"}},
       {{"SSD has less than 2% usage remaining before wearout.", "Info"}}},
      {"no warning",
       kDeviceMessagesPhysical,
       {{"ATTR_NAME_STATUS", ok},
        {days, "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE"},
        {use, "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE"}},
       {}},
  });
}

// With a status that is not OK, two choices follow: the controller state picks the group, then the
// cache state or the redundancy state picks the text. CACHE_PROBLEM with
// DISABLED_DIRTY_CORRIN_CACHE leads to the text about the boot-time prompts;
// CONTROLLER_NOT_PRESENT needs no second attribute.
TEST(ReportDeviceMessages, ArrayControllers) {
  // This status opens the way to the controller state but adds no message by itself, as the row
  // "not recognized adds nothing" shows.
  const char* const notOk = "ATTR_VALUE_STATUS_NOT_OK";
  // Unlisted values are not all alike. An unlisted cache state gives nothing, but an unlisted
  // disabled configuration status gives the text about an unknown one, with its notice of data
  // loss. The optional cache text needs both supported TRUE and installed FALSE; with installed
  // TRUE it is gone.
  DeviceMessagesCheck({
      // The controller state is read only when the status is not OK; the
      // other groups run whatever the status.
      {"healthy status ignores the state",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
        {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM"},
        {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_CORRIN_CACHE"},
        {"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED"}},
       {{"The cache is temporarily disabled", "Critical"}}},
      {"cache problem",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", notOk},
        {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM"},
        {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_CORRIN_CACHE"}},
       {{"The write cache is currently disabled. Please restart the system and follow the boot-time prompts "
         "to "
         "re-enable the write cache on this controller.",
         "Critical"}}},
      {"cache problem, unlisted cache state",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", notOk},
        {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM"},
        {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_INCOMPATIBLE_CACHE_MODULE"}},
       {}},
      {"redundancy problem",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", notOk},
        {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_REDUNDANCY_PROBLEM"},
        {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_UNKNOWN_REASON"}},
       {{"Redundancy State: This controller has been setup to be part of a redundant pair of controllers but "
         "redundancy is disabled. Redundancy is disabled for an unknown reason.",
         "Warning"}}},
      // Any transformation holds redundancy and the cache back, a shrink or
      // a move as much as an expansion.
      {"redundancy waits for a transformation",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", notOk},
        {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_REDUNDANCY_PROBLEM"},
        {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_EXPANSION_IN_PROGRESS"}},
       {{"Redundancy State: This controller has been setup to be part of a redundant pair of controllers but "
         "redundancy is temporarily disabled. Redundancy is temporarily disabled because a transformation (an "
         "array expansion, shrink or move, or a logical drive extension or migration) is in progress. "
         "Redundancy will be enabled when this process is complete.",
         "Warning"}}},
      {"the cache waits for a transformation",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", notOk},
        {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM"},
        {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS"}},
       {{"The cache for this controller is temporarily disabled since a transformation (an array expansion, "
         "shrink or move, or a logical drive extension or migration) is currently in progress. Once this "
         "process completes, the cache will be re-enabled.",
         "Warning"}}},
      {"not recognized adds nothing",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", notOk},
        {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_RECOGNIZED"}},
       {}},
      {"not present",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", notOk},
        {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT"}},
       {{"The controller is currently not present. The controller may have one or more IP addresses "
         "configured "
         "before it was removed.",
         "Critical"}}},
      {"NVRAM, disabled configuration, optional cache",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
        {"ATTR_NAME_NVRAM_CHECKSUM_STATUS", "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_FAILED"},
        {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
         "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_SOMETHING_NEW"},
        {"ATTR_NAME_CORRIN_CACHE_SUPPORTED", "ATTR_VALUE_CORRIN_CACHE_SUPPORTED_TRUE"},
        {"ATTR_NAME_CORRIN_CACHE_INSTALLED", "ATTR_VALUE_CORRIN_CACHE_INSTALLED_FALSE"}},
       {{"NVRAM Error: Bootstrap NVRAM image failed checksum test and could not be restored. This error may "
         "or may "
         "not be recoverable. A firmware update might be able to correct the error.",
         "Critical"},
        {"The array controller has an unknown disabled configuration status message. Any configuration "
         "command "
         "(e.g. logical drive creation, array expansion, etc.) or modification to the controller will result "
         "in the "
         "loss of all existing data on the disabled volume(s).",
         "Warning"},
        {"This controller supports optional write cache but none was detected. Adding write cache will "
         "improve "
         "performance and enable the creation of RAID 5 volumes.",
         "Warning"}}},
      {"healthy values add nothing",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
        {"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK"},
        {"ATTR_NAME_NVRAM_CHECKSUM_STATUS", "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_OK"},
        {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS", "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK"},
        {"ATTR_NAME_CORRIN_CACHE_SUPPORTED", "ATTR_VALUE_CORRIN_CACHE_SUPPORTED_TRUE"},
        {"ATTR_NAME_CORRIN_CACHE_INSTALLED", "ATTR_VALUE_CORRIN_CACHE_INSTALLED_TRUE"}},
       {}},
      {"listed disabled configuration and read cache",
       kDeviceMessagesController,
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
        {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
         "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED"},
        {"ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR", "ATTR_VALUE_SPLITCACHE_READ_ALLOCATION_ERROR_TRUE"}},
       {{"Array Controller read cache was configured for this controller, but the system was unable to "
         "allocate "
         "the requested system memory. The read cache memory is set to 0MB.",
         "Warning"},
        {"The array controller contains redundant connections to one or more physical drives that are not "
         "supported in the current configuration.",
         "Warning"}}},
  });
}

// The attribute holds the code in decimal, and the message shows it as four hex digits: 4660 is 1
// * 4096 + 2 * 256 + 3 * 16 + 4, so 1234h. An absent code, 0 and a text that is not a number all
// give the message without brackets.
TEST(ReportDeviceMessages, FailedControllerLockupCode) {
  const char* const type = "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER";
  const char* const code = "ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE";
  const std::string plain = std::string("Controller lockup error") + kDeviceMessagesLockupEnd;
  DeviceMessagesCheck({
      {"no code", type, {}, {{plain, "Critical"}}},
      {"code 0", type, {{code, "0"}}, {{plain, "Critical"}}},
      {"not a number", type, {{code, "x12"}}, {{plain, "Critical"}}},
      {"code 10",
       type,
       {{code, "10"}},
       {{std::string("Controller lockup error (code: 000Ah)") + kDeviceMessagesLockupEnd, "Critical"}}},
      {"code 4660",
       type,
       {{code, "4660"}},
       {{std::string("Controller lockup error (code: 1234h)") + kDeviceMessagesLockupEnd, "Critical"}}},
      // The 16-bit parse wraps: 70000 is 4464, 0x1170.
      {"code beyond 16 bits",
       type,
       {{code, "70000"}},
       {{std::string("Controller lockup error (code: 1170h)") + kDeviceMessagesLockupEnd, "Critical"}}},
  });
  // The cast makes the argument 16 bits wide, which fits the four digits of the result; shorter
  // values are padded with zeros, so 10 gives 000A.
  EXPECT_EQ("1234", std::string(KORVCOMMON::UpperHexText(static_cast<unsigned short>(4660)).CStr()));
  EXPECT_EQ("000A", std::string(KORVCOMMON::UpperHexText(static_cast<unsigned short>(10)).CStr()));
}

// The device type decides which attributes count. For an enclosure, the fan, temperature, power
// supply and cabling states each give a message of their own, so the second row collects four. An
// array reports its status, its gaps and its orphaned backup side by side.
TEST(ReportDeviceMessages, EnclosuresArraysAndOtherTypes) {
  const char* const enclosure = "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE";
  // In the array row "The array contains" comes before "The array has", and "This is" comes last
  // because e sorts before i. Severity plays no part, so the Critical text stands between two
  // Warnings.
  DeviceMessagesCheck({
      {"fans degraded",
       enclosure,
       {{"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_DEGRADED"}},
       {{"One or more fans is in a degraded state.", "Warning"}}},
      {"fans failed, hot, power degraded, cabling",
       enclosure,
       {{"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_FAILURE"},
        {"ATTR_NAME_TEMPERATURE_STATUS", "ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION"},
        {"ATTR_NAME_POWER_SUPPLY_STATUS", "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED"},
        {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED"}},
       {{"One or more fans have failed.", "Critical"},
        {"Redundant Path Failure: Warning: Redundant I/0 modules of this storage box are not cabled in a "
         "recommened configuration.",
         "Warning"},
        {"The enclosure is reporting a critical temperature status condition. Power off the enclosure "
         "immediately.",
         "Critical"},
        {"Warning: One or more redundant power supplies in this enclosure has failed or is not plugged in "
         "correctly.",
         "Warning"}}},
      {"array failed with gaps, orphan backup",
       "ATTR_VALUE_TYPE_ARRAY",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
        {"ATTR_NAME_ARRAY_HAS_GAPS", "ATTR_VALUE_ARRAY_HAS_GAPS_TRUE"},
        {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN"}},
       {{"Array Status: The array contains at least one free space fragment before or between logical "
         "drives. This "
         "condition does not affect the reliability or performance of existing logical drives. However, some "
         "array "
         "and logical drive operations will be unavailable until the space is consolidate and reclaimed.  "
         "Run the "
         "Consolidate Array Free Space operation.",
         "Warning"},
        {"Array Status: The array has failed", "Critical"},
        {"Array Status: This is a split mirror backup array with a missing primary array. The array must be "
         "either "
         "activated or deleted.",
         "Warning"}}},
      // Attributes that would give messages on other types give none here.
      {"storage system",
       "ATTR_VALUE_TYPE_STORAGE_SYSTEM",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
        {"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_FAILURE"}},
       {}},
      {"tape drive", "ATTR_VALUE_TYPE_TAPE_DRIVE", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}}, {}},
  });
}

// Status, parity, path state and the hidden flag are looked at separately, so the failed drive
// with queued background parity, a lost path and a hidden volume gets all four messages. A hidden
// volume of the cache type gets none, although its hidden flag is the same.
TEST(ReportDeviceMessages, LogicalDrives) {
  const char* const status = "ATTR_NAME_STATUS";
  // A rapid parity status without this attribute gives no message. With it the status chooses the
  // wording, so RPI_QUEUED gives the queued text even though the parity value here is IN_PROGRESS.
  // The background parity text, in contrast, comes from NOT_STARTED and appears beside a failed
  // status.
  const char* const parity = "ATTR_NAME_PARITY_INITIALIZATION_STATUS";
  // The stripe lock-up row expects two entries because the prefix makes two different keys of the
  // same words. In the erase rows, a queued erase and an absent erase status give texts that start
  // with "Logical drive state:", while a running erase starts with "Drive Offline due to Erase
  // Operation:".
  DeviceMessagesCheck({
      {"stripe lock-up gives two texts",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_OK"},
        {"ATTR_NAME_STATE", "ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP"}},
       {{std::string("Logical drive state: ") + kDeviceMessagesLockUpTail, "Warning"},
        {kDeviceMessagesLockUpTail, "Warning"}}},
      {"rapid parity without a parity status",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"}},
       {}},
      {"rapid parity queued",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_RPI_QUEUED"},
        {parity, "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS"}},
       {{"Logical drive state: Queued for offline parity initialization. The logical drive will not be "
         "available to "
         "the operating system until the initialization process completes. Most operations on the logical "
         "drive "
         "will not be available while the initialization is queued or in progress.",
         "Warning"}}},
      {"background parity queued, failed, hidden",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_FAILED"},
        {parity, "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED"},
        {"ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE"},
        {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE"}},
       {{"Logical drive state: Background parity initialization is currently queued on this logical drive.  "
         "Background parity initialization will start when I/O is performed on the drive.  When background "
         "parity "
         "initialization completes, the performance of the logical drive will improve.",
         "Info"},
        {"Logical drive state: This logical drive has failed and cannot be used.  All data on this logical "
         "drive "
         "has been lost.",
         "Critical"},
        {"Redundant Path Failure: The logical drive is degraded due to the loss of a redundant path.",
         "Warning"},
        {"This logical drive is hidden and not accessible from the operating system.", "Info"}}},
      {"hidden cache drive",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_OK"},
        {"ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE"},
        {"ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE"}},
       {}},
      {"queued for a transformation, whichever it is",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION"}},
       {{"Logical drive state: The logical drive is queued for transformation", "Warning"}}},
      {"erase queued",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE"}},
       {{"Logical drive state: The logical drive is queued for erase.", "Warning"}}},
      {"erase running",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_ERASING"}},
       {{"Drive Offline due to Erase Operation: The logical drive is offline from having an erase in "
         "progress.",
         "Warning"}}},
      {"erase completed",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_ERASE_COMPLETED"},
        {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED"}},
       {{"Drive Offline due to Erase Operation: The logical drive is offline from having an erase in "
         "progress.",
         "Warning"}}},
      {"erase, status absent",
       kDeviceMessagesLogical,
       {{status, "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"}},
       {{"Logical drive state: The logical drive is offline from having an erase in progress.", "Warning"}}},
  });
}

// The first call puts the rebuilding text beside the caller's entry; the second meets the same key
// and changes nothing. Messages of several devices can be gathered in one map this way, but a text
// that two devices share is then held once, with no sign of which device gave it.
TEST(ReportDeviceMessages, AddsToTheCallersMapAndRepeatsNothing) {
  // A rebuilding drive gives one message, so the map must end with two entries, the caller's and
  // this one.
  const Common::shared_ptr<Core::Device> drive =
      DeviceMessagesDevice(kDeviceMessagesPhysical, {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_REBUILDING"}});
  KORVCOMMON::ReportMessageMap messages;
  // This key is no message text, so collecting has no reason to touch it or its severity.
  messages[Common::string("An earlier entry")] = Common::string("Info");
  KORVCOMMON::CollectDeviceMessages(drive, messages);
  KORVCOMMON::CollectDeviceMessages(drive, messages);
  // The size is checked ahead of the lookups because operator[] makes an entry for a missing key,
  // as the line that puts in the earlier entry shows. A lookup of an absent text could otherwise
  // change the count.
  ASSERT_EQ(2u, messages.Size());
  EXPECT_EQ(Common::string("Info"), messages[Common::string("An earlier entry")]);
  EXPECT_EQ(
      Common::string("Warning"),
      messages[Common::string("Physical Drive State: The data on the physical drive is being rebuilt.")]);
  KORVCOMMON::ReportMessageMap none;
  // An empty pointer in place of a device is accepted and adds nothing.
  KORVCOMMON::CollectDeviceMessages(Common::shared_ptr<Core::Device>(), none);
  EXPECT_EQ(0u, none.Size());
}

// ---- the simulated default estate ----

Common::shared_ptr<Core::Device> DeviceMessagesRescanned() {
  // A change made through SelkSim::Control shows in the device tree after a rescan, so the test
  // calls this after each change, takes the root it returns and looks its devices up again from
  // there.
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  return GetDeviceTreeRoot();
}

// Searches downward from the root and returns the first match, or an empty pointer if there is
// none, so callers check Get() first. Type and status must both match; a null status drops that
// condition, and any device of the type will do.
Common::shared_ptr<Core::Device> DeviceMessagesFind(const Common::shared_ptr<Core::Device>& root,
                                                    const char* type, const char* status) {
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
  if (status != nullptr) finder.AddAttribute(Core::Attribute("ATTR_NAME_STATUS", status));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The text must match in full. It is the key of the map and so occurs once, which is why the first
// hit settles the answer: the right text with another severity gives false, just as a missing text
// does.
bool DeviceMessagesHas(const Common::shared_ptr<Core::Device>& device, const std::string& text,
                       const std::string& severity) {
  for (const auto& entry : DeviceMessagesOf(device)) {
    if (entry.first == text) return entry.second == severity;
  }
  return false;
}

// The order of the steps matters. The estate has to start without a failed drive, and the drive
// messages are checked before the controller is locked up, because a locked-up controller shows up
// as a device of another type.
TEST(ReportDeviceMessagesDefaultEstate, FailedDriveAndLockedUpController) {
  ::unsetenv("SELKSIM_SCENARIO");
  ::unsetenv("SELKSIM_STATE");
  SelkSim::Control::SetStateFile("");
  EnableStartupOperations(false);
  // The environment and the state file are dealt with before this first scan, since they bear on
  // the estate that it finds.
  Common::shared_ptr<Core::Device> root = DeviceMessagesRescanned();
  ASSERT_NE(nullptr, root.Get());
  // Makes sure that no drive has failed yet, so that a failed one found later is the work of the
  // FailDrive call.
  ASSERT_EQ(nullptr, DeviceMessagesFind(root, kDeviceMessagesPhysical, "ATTR_VALUE_STATUS_FAILED").Get());

  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  root = DeviceMessagesRescanned();
  const Common::shared_ptr<Core::Device> failed =
      DeviceMessagesFind(root, kDeviceMessagesPhysical, "ATTR_VALUE_STATUS_FAILED");
  // Ends the test if no failed drive is found. With an empty pointer DeviceMessagesHas would
  // merely answer false, and the failure would look like a wrong message.
  ASSERT_NE(nullptr, failed.Get());
  EXPECT_TRUE(DeviceMessagesHas(failed, "The physical drive has failed.", "Critical"));
  // Its RAID 5 logical drive rebuilds onto the spare.
  const Common::shared_ptr<Core::Device> rebuilding =
      DeviceMessagesFind(root, kDeviceMessagesLogical, "ATTR_VALUE_STATUS_RECOVERING");
  ASSERT_NE(nullptr, rebuilding.Get());
  EXPECT_TRUE(
      DeviceMessagesHas(rebuilding, "The array controller is rebuilding this logical drive", "Warning"));

  // The code goes in as a number and comes back by way of the scanned attribute and the message,
  // so the whole path is checked. 0x1234 is 4660, the same code as in a row of the lockup table.
  ASSERT_TRUE(SelkSim::Control::LockUpController(0, 0x1234));
  root = DeviceMessagesRescanned();
  // The locked-up controller has a type of its own, so the type alone finds it and no status is
  // asked for.
  const Common::shared_ptr<Core::Device> locked =
      DeviceMessagesFind(root, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER", nullptr);
  ASSERT_NE(nullptr, locked.Get());
  EXPECT_TRUE(DeviceMessagesHas(
      locked, std::string("Controller lockup error (code: 1234h)") + kDeviceMessagesLockupEnd, "Critical"));
}

}  // namespace
