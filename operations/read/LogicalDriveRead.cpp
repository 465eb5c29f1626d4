/*
 * Reads one logical drive's configuration and status blocks from its controller and turns them
 * into device attributes. ReadLogicalDriveReport gathers the two blocks and derives the sizes;
 * ReadLogicalDriveInfo::Visit adds the identify reply and publishes layout, cache, erase and
 * progress attributes. PublishLogicalDriveProgress also serves callers that want the progress
 * alone, and it takes the erase status from the device rather than from the controller. Commands
 * beyond configuration, status and identify are optional: when one fails, its attributes are left
 * out and the read still succeeds.
 */
#include "operations/read/LogicalDriveRead.h"

#include <optional>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/Any.h"
#include "common/Convert.h"
#include "common/Map.h"
#include "core/DeviceLookup.h"
#include "discovery/DiscoveryText.h"
#include "discovery/LogicalDriveReplies.h"
#include "operations/read/CacheWritePolicy.h"
#include "operations/read/EraseState.h"
#include "operations/read/ReadSupport.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"

namespace {

// A 32-bit block count with this value means that the count is in the matching 64-bit member.
constexpr uint64_t kAllOnes32 = 0xFFFFFFFFull;

// Status codes (bUnitStatus) whose background work the status block counts.
constexpr uint8_t kRecovering = 5;

constexpr char kRebuildPercent[] = "ATTR_NAME_REBUILD_PERCENT_COMPLETE";
constexpr char kExpandPercent[] = "ATTR_NAME_EXPAND_PERCENT_COMPLETE";
constexpr char kParityPercent[] = "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED";
constexpr char kParityStatus[] = "ATTR_NAME_PARITY_INITIALIZATION_STATUS";

// Sets the attribute, or removes it for an empty value.
void SetOrRemove(Core::Device& device, const char* name, const Common::string& value) {
  if (value.IsEmpty()) {
    device.RemoveAttribute(name);
  } else {
    Set(device, name, value);
  }
}

Common::string Decimal(uint64_t value) { return Common::ToString(value); }

Common::string HundredthsText(uint32_t hundredths) {
  // The fraction is padded to two digits: 1205 gives "12.05" and 7 gives "0.07", where plain
  // joining would give "12.5" and "0.7".
  Common::string fraction = Decimal(hundredths % 100);
  if (fraction.Length() < 2) fraction = Common::string("0") + fraction;
  return Decimal(hundredths / 100) + "." + fraction;
}

bool IoBypassSupported(const Common::shared_ptr<Core::Device>& device) {
  Common::shared_ptr<Core::Device> controller = FindArrayController(device);
  // A drive for which no array controller is found counts as not supporting the bypass.
  return controller.Get() != nullptr &&
         controller->HasPrivateAttributeValue("ATTR_NAME_IO_BYPASS_SUPPORTED",
                                              "ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE");
}

// Bit 0 wins when both bits are set: 0x03 reads as the cache drive, which agrees with cacheLun and
// primaryLun in Visit.
const char* CachingAssociation(uint8_t bits) {
  if ((bits & 0x01) != 0) return "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN";
  if ((bits & 0x02) != 0) return "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN";
  return "ATTR_VALUE_CACHING_ASSOCIATION_NONE";
}

// Active spare -> the data drive it stands in for, from the active-spare map
// and the spare's entry in the spare-to-replace table.
Common::map<uint16_t, uint16_t> ActiveSpareList(BMICDevice& bmic,
                                                const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& status) {
  Common::map<uint16_t, uint16_t> list;
  const ActiveSpareDriveMap spares(bmic, status);
  // The map and the table are as large as the controller's drive count and
  // the map mostly clear: the table is laid out only for a set bit.
  std::optional<SpareToReplaceArray> replaced;
  const size_t end = spares.BitCount();
  // The walk ends once NextSet returns BitCount() or more.
  for (size_t spare = spares.NextSet(0); spare < end; spare = spares.NextSet(spare + 1)) {
    if (!replaced) replaced.emplace(bmic, status);
    const uint8_t* entry = replaced->EntryAddress(spare);
    // A spare the table has no entry for is left out of the list.
    if (entry == nullptr) continue;
    uint16_t data = entry[0];
    // Entries are one or two bytes wide, the second being the high byte: 0x05, 0x01 give drive
    // 261.
    if (replaced->EntrySize() == 2) data = uint16_t(data | uint16_t(entry[1]) << 8);
    list[uint16_t(spare)] = data;
  }
  return list;
}

// The layout a drive waiting for its transformation still has, which the
// tree shows until it transforms, beside its configuration (already the new
// layout, which the planners read).
constexpr const char* kOriginalLayout[] = {
    "ATTR_NAME_ORIGINAL_RAID",
    "ATTR_NAME_ORIGINAL_PARITY_GROUP_COUNT",
    "ATTR_NAME_ORIGINAL_STRIPE_SIZE",
    "ATTR_NAME_ORIGINAL_USEABLE_BLOCKS",
    "ATTR_NAME_ORIGINAL_BLOCKS_PER_DRIVE",
};

// Numbers are stored as decimal text too, so a reader of these attributes must expect a
// Common::string in the Any.
void SetPrivateText(Core::Device& device, const char* name, const Common::string& value) {
  device.SetPrivateAttribute(Core::PrivateAttribute(name, Common::Any(value)));
}

// Only while the drive waits: once it runs, part of its data lies in each.
// A controller that does not answer the original layout leaves the
// configuration to be shown.
void PublishOriginalLayout(Schema::LogicalDrive& drive, uint16_t number, const _LOGICAL_DRIVE_CONFIG& config,
                           const _LOGICAL_DRIVE_STATUS& status) {
  // Cleared before any early return, so that a drive that has started or finished its
  // transformation does not keep showing the old layout.
  for (const char* name : kOriginalLayout) drive.RemovePrivateAttribute(name);
  // Both conditions are needed: the drive is still queued, and its configuration flags that the
  // original one is held.
  if (status.bUnitStatus != kQueuedForExpansion ||
      (config.bConfigurationFlags & kOriginalConfigurationHeld) == 0)
    return;
  SenseLogicalDriveCommand<SenseOriginalLogicalDriveConfigurationTrait> sense(number, 0, 0);
  if (!sense.Perform(drive)) return;
  const _LOGICAL_DRIVE_CONFIG& original = *sense.Data();
  const Common::string raid =
      RaidLevelName(uint8_t(original.wFaultToleranceMode & 0xFF), original.bDataDistributionMode,
                    original.wDrivesConsumedForFaultTolerance);
  // A reply with no assigned drives or with a RAID level that has no name describes no layout to
  // show. Returning here publishes nothing rather than a part of it.
  if (original.wAssignedDrives == 0 || raid.IsEmpty()) return;
  SetPrivateText(drive, "ATTR_NAME_ORIGINAL_RAID", raid);
  if (raid == "ATTR_VALUE_RAID_50" || raid == "ATTR_VALUE_RAID_60")
    SetPrivateText(drive, "ATTR_NAME_ORIGINAL_PARITY_GROUP_COUNT", Decimal(original.bNumberOfParityGroups));
  SetPrivateText(drive, "ATTR_NAME_ORIGINAL_STRIPE_SIZE", Decimal(original.wDistribution));
  // The same choice between the 32-bit and 64-bit counts as for usableBlocks in
  // ReadLogicalDriveReport.
  SetPrivateText(drive, "ATTR_NAME_ORIGINAL_USEABLE_BLOCKS",
                 Decimal(original.dwBlocksOnVolume == kAllOnes32 ? original.qwBigBlocksInLogicalDrive
                                                                 : original.dwBlocksOnVolume));
  uint64_t offset = 0;
  uint64_t perDrive = 0;
  // The lookup yields both values, but only the blocks per drive are published.
  GetDataOffsetAndBlocksPerDrive(drive.GetSelf(), sense.WholeBlock(), offset, perDrive);
  SetPrivateText(drive, "ATTR_NAME_ORIGINAL_BLOCKS_PER_DRIVE", Decimal(perDrive));
}

// The controller cache of the drive from CACHE CONFIGURATION STATUS (0xC1):
// whether the drive is outside the cache-disabled map. False when the
// controller does not answer.
bool ReadCacheEnabled(BMICDevice& bmic, uint16_t number, bool& enabled) {
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense(0, 0);
  // enabled is not written on this path, so the caller must check the return value before using
  // it.
  if (!sense.Perform(bmic)) return false;
  const CacheDisabledDriveMap disabled(bmic, sense.WholeBlock());
  // The map lists the drives whose cache is off, hence the negation: a clear bit means enabled.
  enabled = !disabled.Test(number);
  return true;
}

}  // namespace

bool ReadLogicalDriveReport(Common::shared_ptr<Core::Device> device, BMICDevice& bmic, uint16_t number,
                            bool freshStatus, LogicalDriveReport& report, Core::OperationReturn& result) {
  if (freshStatus) {
    // Only the status below is forced past the call cache; the configuration is sent without the
    // bypass.
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number, 0, 0);
    if (!PerformBmicCommandAndReport(config, bmic, result)) return false;
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number, 0, 0);
    status.SetCacheBypass(1);
    status.SetCacheMerge(1);
    if (!PerformBmicCommandAndReport(status, bmic, result)) return false;
    // The two commands are locals, so their whole blocks are handed to a shared object that the
    // report keeps after this call.
    auto replies = std::make_shared<Operations::LogicalDriveReplies>();
    replies->config = config.WholeBlock();
    replies->status = status.WholeBlock();
    report.replies = std::move(replies);
  } else {
    report.replies = Operations::ReadLogicalDriveReplies(bmic, number, result);
    // Config() and Status() dereference replies, so a report from a failed call must not be used.
    if (report.replies == nullptr) return false;
  }
  GetDataOffsetAndBlocksPerDrive(device, report.Config(), report.dataOffset, report.blocksPerDrive);
  const _LOGICAL_DRIVE_CONFIG& block = *report.Config().Get();
  // For example, 0xFFFFFFFF in dwBlocksOnVolume selects qwBigBlocksInLogicalDrive, while
  // 0xFFFFFFFE is taken as the count itself.
  report.usableBlocks =
      block.dwBlocksOnVolume == kAllOnes32 ? block.qwBigBlocksInLogicalDrive : block.dwBlocksOnVolume;
  return true;
}

uint64_t BlocksLeft(const _LOGICAL_DRIVE_STATUS& status) {
  return status.dwBlocksLeftToRecover == kAllOnes32 ? status.qwBigBlocksLeftToRecover
                                                    : status.dwBlocksLeftToRecover;
}

uint32_t ProgressHundredths(uint64_t total, uint64_t left) {
  if (total == 0) return 0;
  // More blocks left than the total would make the unsigned subtraction below wrap to a huge
  // count; such a pair reads as no progress.
  if (left >= total) return 0;
  // 128 bits: the product of a 64-bit count and 10000 does not fit 64.
  const unsigned __int128 done = total - left;
  // Rounds down: total 3000 with 1000 left gives 2000 * 10000 / 3000 = 6666, so 100 percent
  // appears only when nothing is left.
  return uint32_t(done * 10000 / total);
}

const char* LogicalDriveAccelerator(bool ioBypass, bool ssdCached, bool cacheKnown, bool cacheEnabled) {
  // The order decides: a drive with both a usable bypass and an SSD cache reads as bypass, and the
  // controller cache counts only when neither applies.
  if (ioBypass) return "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS";
  if (ssdCached) return "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE";
  if (!cacheKnown) return "";
  return cacheEnabled ? "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE"
                      : "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED";
}

void PublishLogicalDriveProgress(Core::Device& drive, const LogicalDriveReport& report) {
  const _LOGICAL_DRIVE_STATUS& status = *report.Status().Get();
  // The erase status is the one the last full read published.
  Set(drive, "ATTR_NAME_STATUS",
      DriveEraseStatusName(LogicalDriveStatusName(status), TextOrEmpty(drive, "ATTR_NAME_ERASE_STATUS")));
  // Both counts are per drive, not for the whole volume, so the ratio needs no drive count. It is
  // computed for any status, but used only for the codes tested below.
  const uint32_t hundredths = ProgressHundredths(report.blocksPerDrive, BlocksLeft(status));
  const uint8_t code = status.bUnitStatus;
  // Whole percent here, with the fraction dropped: 6666 hundredths give "66", where the parity
  // attribute below shows "66.66".
  SetOrRemove(drive, kRebuildPercent, code == kRecovering ? Decimal(hundredths / 100) : Common::string());
  SetOrRemove(drive, kExpandPercent, code == kExpanding ? Decimal(hundredths / 100) : Common::string());
  SetOrRemove(drive, kParityPercent,
              code == kParityInitRunning ? HundredthsText(hundredths) : Common::string());
  // Stays empty for any other status code, which removes the attribute once the initialisation is
  // neither running nor queued.
  Common::string parity;
  if (code == kParityInitRunning) parity = "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS";
  if (code == kParityInitQueued) parity = "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED";
  SetOrRemove(drive, kParityStatus, parity);
}

namespace Operations {

Core::OperationReturn ReadLogicalDriveInfo::Visit(Schema::LogicalDrive& drive) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = drive.GetSelf();
  const uint16_t number = drive.GetDriveNumber();
  LogicalDriveReport report;
  if (!ReadLogicalDriveReport(self, drive, number, false, report, result)) return result;
  // Sent before the first attribute is set, so that a failure here too leaves the results of the
  // previous read whole.
  SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> identify(number, 0, 0);
  if (!PerformBmicCommandAndReport(identify, drive, result)) return result;

  const _LOGICAL_DRIVE_CONFIG& config = *report.Config().Get();
  const _LOGICAL_DRIVE_STATUS& status = *report.Status().Get();
  const uint16_t dataDrives = uint16_t(DataDriveMap(drive, report.Config()).Count());
  const Common::string raid =
      RaidLevelName(uint8_t(config.wFaultToleranceMode & 0xFF), config.bDataDistributionMode,
                    config.wDrivesConsumedForFaultTolerance);
  const bool cacheLun = (config.bLUCacheBits & 0x01) != 0;
  // At most one of the two flags is true, so the primary and cache drive numbers below, both taken
  // from wLUCacheOtherUnitNumber, are not published together.
  const bool primaryLun = !cacheLun && (config.bLUCacheBits & 0x02) != 0;

  Set(drive, "ATTR_NAME_DRIVE_NUMBER", Decimal(number));
  SetOrRemove(drive, "ATTR_NAME_RAID", raid);
  if (raid == "ATTR_VALUE_RAID_50" || raid == "ATTR_VALUE_RAID_60") {
    Set(drive, "ATTR_NAME_PARITY_GROUP_COUNT", Decimal(config.bNumberOfParityGroups));
  } else {
    // An earlier read may have set the count, for instance before the drive changed from RAID 50
    // to another level.
    drive.RemoveAttribute("ATTR_NAME_PARITY_GROUP_COUNT");
  }
  Set(drive, "ATTR_NAME_STRIPE_SIZE", Decimal(config.wDistribution));
  Set(drive, "ATTR_NAME_SECTORS", Decimal(config.logicalDriveParamTable.bSectorsPerTrack));
  Set(drive, "ATTR_NAME_USEABLE_BLOCKS", Decimal(report.usableBlocks));
  // Counts the blocks on every drive in the data-drive map: 4 drives with 1000 blocks each give
  // 4000. The usable size above comes from the controller's own count instead.
  Set(drive, "ATTR_NAME_TOTAL_BLOCKS", Decimal(report.blocksPerDrive * dataDrives));
  Set(drive, "ATTR_NAME_DATA_OFFSET", Decimal(report.dataOffset));
  Set(drive, "ATTR_NAME_BLOCKS_PER_DRIVE", Decimal(report.blocksPerDrive));
  Set(drive, "ATTR_NAME_BLOCK_SIZE", Decimal(config.wBlockSize));
  Set(drive, "ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE", Decimal(config.wDrivesConsumedForFaultTolerance));
  // bLogicalDriveAlignment k: boundaries of 512 << k bytes.
  Set(drive, "ATTR_NAME_ALIGNMENT_SIZE",
      Decimal(config.bLogicalDriveAlignment < 22 ? uint32_t(512) << config.bLogicalDriveAlignment : 512));
  Set(drive, "ATTR_NAME_SIGNATURE", Decimal(config.dwSignature));
  Set(drive, "ATTR_NAME_SIGNATURE_OTHER", Decimal(config.dwOtherVolumeSignature));
  Set(drive, "ATTR_NAME_CACHING_ASSOCIATION", CachingAssociation(config.bLUCacheBits));
  Set(drive, "ATTR_NAME_LOGICAL_DRIVE_TYPE",
      cacheLun ? "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE" : "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA");
  // The one partner number is read by role: on a cache drive it names the drive being cached, on a
  // cached drive the cache.
  SetOrRemove(drive, "ATTR_NAME_PRIMARY_LUN",
              cacheLun ? Decimal(config.wLUCacheOtherUnitNumber) : Common::string());
  SetOrRemove(drive, "ATTR_NAME_CACHE_LUN",
              primaryLun ? Decimal(config.wLUCacheOtherUnitNumber) : Common::string());
  // What the caching parameters form shows as current, and what tells the
  // removal of a pair whether the cache may hold unwritten data.
  SetOrRemove(drive, "ATTR_NAME_CACHE_WRITE_POLICY",
              cacheLun || primaryLun ? Common::string(CacheWritePolicyName(config.bLUCacheWritePolicy))
                                     : Common::string());

  bool cacheEnabled = false;
  // A failure here does not fail the read. ATTR_NAME_ARRAY_ACCELERATOR is then removed, and the
  // accelerator below is known only if the bypass or an SSD cache applies.
  const bool cacheKnown = ReadCacheEnabled(drive, number, cacheEnabled);
  SetOrRemove(drive, "ATTR_NAME_ARRAY_ACCELERATOR",
              !cacheKnown ? Common::string()
                          : Common::string(cacheEnabled ? "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"
                                                        : "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED"));
  // The drive's bypass flag counts only together with the controller's support for it. The SSD
  // cache counts for the cached drive, not for the cache drive itself.
  SetOrRemove(drive, "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
              LogicalDriveAccelerator((config.bMoreUnitFlags & kIOBypass) != 0 && IoBypassSupported(self),
                                      primaryLun, cacheKnown, cacheEnabled));

  // Must stay ahead of the next call, which reads ATTR_NAME_ERASE_STATUS back from the drive; in
  // the other order the status would reflect the previous read's erase state.
  Operations::PublishEraseState(drive, ReadDriveEraseState(drive, number, true));
  PublishLogicalDriveProgress(drive, report);
  PublishOriginalLayout(drive, number, config, status);
  // Set on each full read, even when the map is empty, so that the list of an earlier read does
  // not outlast the spares' work.
  drive.SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_ACTIVE_SPARE_FOR_LIST",
                                                   Common::Any(ActiveSpareList(drive, report.Status()))));
  // Only the TRUE values are set below, so the removal is what clears a condition that has ended.
  drive.RemoveAttribute("ATTR_NAME_MEDIA_EXCHANGE_READY");
  drive.RemoveAttribute("ATTR_NAME_EXPAND_FAILURE");
  if (status.bMediaExchanged != 0)
    Set(drive, "ATTR_NAME_MEDIA_EXCHANGE_READY", "ATTR_VALUE_MEDIA_EXCHANGE_READY_TRUE");
  if (status.bExpandFailure != 0) Set(drive, "ATTR_NAME_EXPAND_FAILURE", "ATTR_VALUE_EXPAND_FAILURE_TRUE");
  // A label that yields no text removes the name attribute instead of leaving an earlier one in
  // place.
  SetOrRemove(drive, "ATTR_NAME_LOGICAL_DRIVE_NAME", Discovery::FieldText(identify.Data()->sVolumeLabel));
  // What tells the volume apart from a drive made later with its number.
  SetOrRemove(drive, "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", VolumeIdentifierText(*identify.Data()));
  return result;
}

}  // namespace Operations
