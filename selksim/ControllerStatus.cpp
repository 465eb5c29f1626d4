// The controller's self-description: which features its firmware family
// offers (one row per family, the bits the engine's reads interpret), its
// settings, its cache module and batteries, and a redundant pair's state.

#include "selksim/ControllerStatus.h"

#include <cstring>
#include <string>

#include "selksim/Model.h"
#include "tables/VendorTables.h"

namespace SelkSim {

namespace {

// Feature bits by firmware family. yetMore and evenMore are the identify
// words of those names; features5, features6 and features7 are bytes 5 to 7
// of pbFeaturesSupported; more is the family's bits of bMoreControllerFlags.
struct FamilyFeatures {
  // Compared as text with the firmwareFamily column of the controller model table, so the spelling
  // must match exactly.
  const char* family;
  uint32_t yetMore;
  uint32_t evenMore;
  uint8_t features5;
  uint8_t features6;
  uint8_t features7;
  uint8_t dpx;
  uint8_t more;
};

// Identify bits (dwYetMoreControllerFlags, dwEvenMoreControllerFlags).
constexpr uint32_t kReorder = 1u << 2;
// No family row holds this bit; PutControllerFeatures adds it when the controller's state says
// multiPath.
constexpr uint32_t kMultiDomain = 1u << 17;
constexpr uint32_t kAlternatePreferredPath = 1u << 12;
constexpr uint32_t kHbaModeSupported = 1u << 25;
constexpr uint32_t kBootVolume = 1u << 28;
constexpr uint32_t kRapidParity = 1u << 16;
constexpr uint32_t kIoBypass = 1u << 17;
constexpr uint32_t kRoamingSpares = 1u << 18;
constexpr uint32_t kEnhancedRapidParity = 1u << 23;
// Like kMultiDomain this depends on the single controller: it is added from state.splitCache, not
// from a family row.
constexpr uint32_t kSplitCache = 1u << 13;
// pbFeaturesSupported byte 5, 6 and 7 bits.
constexpr uint8_t kNWayMirror = 0x02;
constexpr uint8_t kLargeDrives = 0x01, kErase = 0x02, kSsdCaching = 0x04, kSsd1 = 0x08, kSsd5 = 0x10,
                  kSsd6 = 0x20, kSplitMirror = 0x40, kOnlineSplitMirror = 0x80;
constexpr uint8_t kPredictiveSpare = 0x01, kAdvancedExpansion = 0x02, kParityGroups = 0x04;
// bMoreControllerFlags: logical drives of more than 2^32 - 1 blocks.
constexpr uint8_t kLargeLogicalDrives = 0x80;

// The values are positional and follow the member order of FamilyFeatures, so a new member or a
// reordering there must be carried through every row. A family without a row is treated like an
// unknown model.
const FamilyFeatures kFamilies[] = {
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PARALLEL_SCSI", 0, 0, 0, 0, 0, 0, 0},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CALLOWAY", kReorder, 0, 0, 0, 0, 0, 0},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CORRIN", kReorder, 0, 0, 0, 0, 0, 0},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ORMSBY", kReorder | kBootVolume, 0, 0, kLargeDrives, 0, 1, 0},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIREFOLD", kReorder | kBootVolume, 0, 0, kLargeDrives | kErase, 0,
     1, 0},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VANTREL", kReorder | kBootVolume, kRapidParity, kNWayMirror,
     kLargeDrives | kErase, kPredictiveSpare, 1, 0},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS", kReorder | kBootVolume | kHbaModeSupported,
     kRapidParity | kIoBypass | kRoamingSpares | kEnhancedRapidParity, kNWayMirror,
     kLargeDrives | kErase | kSsdCaching | kSsd1 | kSplitMirror | kOnlineSplitMirror,
     kPredictiveSpare | kAdvancedExpansion | kParityGroups, 1, kLargeLogicalDrives},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BELLWORT", kReorder | kBootVolume | kHbaModeSupported,
     kRapidParity | kIoBypass | kRoamingSpares | kEnhancedRapidParity, kNWayMirror,
     kLargeDrives | kErase | kSsdCaching | kSsd1 | kSsd5 | kSsd6 | kSplitMirror | kOnlineSplitMirror,
     kPredictiveSpare | kAdvancedExpansion | kParityGroups, 1, kLargeLogicalDrives},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE", kReorder, 0, 0, kLargeDrives, 0, 1, 0},
    {"ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK", kReorder | kAlternatePreferredPath,
     kRapidParity, 0, kLargeDrives | kErase, 0, 1, 0},
};

// The family row of the controller's model (by subsystem id, or by the
// product id of a storage system's controller); none for an unknown model.
}  // namespace

bool SupportsSsdCaching(const Controller& c);

namespace {

// Looks up in two steps: the controller's model row gives the name of a firmware family, and that
// name gives the feature row. Returns null when either step finds nothing, which callers must
// handle. The result points into the static table, so it stays valid.
const FamilyFeatures* FeaturesOf(const Controller& c) {
  // The table's keys are text, with the subsystem id in decimal: id 0x0010 is looked up as "16".
  const std::string bySubsystem = std::to_string(c.subsystemId);
  for (const VendorTables::ControllerModelRow& row : VendorTables::kControllerModelRows) {
    // An id of 0 and an empty product id mean that the controller has none, so they are kept from
    // matching a row.
    if ((c.subsystemId != 0 && bySubsystem == row.key) || (!c.productId.empty() && c.productId == row.key)) {
      for (const FamilyFeatures& features : kFamilies) {
        // When the row's family is not in kFamilies the search goes on with the next model row.
        if (std::strcmp(features.family, row.firmwareFamily) == 0) return &features;
      }
    }
  }
  return nullptr;
}

// Zero without a cache board, whatever size the model is given, so the counts and the percentage
// derived from it drop to zero too.
uint16_t CacheMB(const Controller& c) { return c.state.cacheBoardPresent ? c.cacheMB : 0; }

// Writes a logical-drive bit map: the 32-bit legacy member for the first 32
// drives and, on controllers with more, the whole map at the offset the
// 16-bit offset member names (the block grows to hold it).
void PutLogicalMap(std::vector<uint8_t>& block, const char* structure, const char* legacy,
                   const char* offsetMember, size_t at, uint16_t maxLogical, uint64_t bits) {
  // The StructBlock is made anew for each write because the resize below may move the bytes. With
  // 64 drives and only bit 33 set, the legacy member gets 0 and byte 4 of the extended map gets
  // 0x02.
  StructBlock(structure, block.data(), block.size()).Put(legacy, bits & 0xFFFFFFFFu);
  if (maxLogical <= 32) return;
  // Rounded up to whole bytes: 64 drives take 8, 65 take 9.
  const size_t bytes = (size_t(maxLogical) + 7) / 8;
  if (block.size() < at + bytes) block.resize(at + bytes, 0);
  // The map value covers 64 drives. Stopping at 8 bytes keeps the shift below 64, and further
  // bytes are left as they are.
  for (size_t i = 0; i < bytes && i < 8; ++i) block[at + i] = uint8_t(bits >> (8 * i));
  StructBlock(structure, block.data(), block.size()).Put(offsetMember, at);
}

}  // namespace

void PutControllerFeatures(const Controller& c, const StructBlock& identify) {
  const FamilyFeatures* features = FeaturesOf(c);
  // An unknown model has no family bits, but the bits that come from the controller's state are
  // still reported.
  uint32_t yetMore = features ? features->yetMore : 0;
  if (c.state.multiPath) yetMore |= kMultiDomain;
  identify.Put("dwYetMoreControllerFlags", yetMore);
  identify.Put("dwEvenMoreControllerFlags",
               (features ? features->evenMore : 0) | (c.state.splitCache ? kSplitCache : 0));
  identify.Put("bDPXSupport", features ? features->dpx : 0);
  if (features != nullptr) {
    // Merged with what the caller has already laid out in this byte, while the three feature bytes
    // below are overwritten.
    identify.Put("bMoreControllerFlags", identify.Get("bMoreControllerFlags") | features->more);
    identify.PutElement("pbFeaturesSupported", 5, features->features5);
    identify.PutElement("pbFeaturesSupported", 6, features->features6);
    // The scenario can switch the expansion features off where the family
    // has them.
    uint8_t features7 = features->features7;
    // The state can only take a feature away. Setting it for a family that lacks the bit does not
    // add it.
    if (!c.state.advancedExpansion) features7 &= uint8_t(~kAdvancedExpansion);
    if (!c.state.multipleParityGroups) features7 &= uint8_t(~kParityGroups);
    identify.PutElement("pbFeaturesSupported", 7, features7);
  }
  identify.Put("wDaughterboardSizeInMB", CacheMB(c));
  identify.Put("wTotalAvailableMemorySize", CacheMB(c));
  // The same 75 percent whenever there is cache, even if the configuration sets another split;
  // CacheConfigStatus reports the split in force.
  identify.Put("bPercentWriteCache", CacheMB(c) ? 75 : 0);
  identify.Put("bCacheBatteryCount", c.state.cacheBoardPresent ? c.batteries : 0);
  identify.Put("bExpandDisableCode", c.state.cacheBoardPresent ? 0 : 0x02);
}

void PutControllerSettings(const Controller& c, const StructBlock& parameters) {
  // Only the bits these settings own; the block's other bits stay as kept.
  const uint64_t nvram = parameters.Get("bNVRAMFlags") & ~uint64_t(0x0C);
  parameters.Put("bNVRAMFlags", nvram | (c.state.hbaMode ? 0x0C : 0));
  // These three bits are cleared before they are set from the state, so a stale bit in the kept
  // block cannot survive: 0xA3 with all three settings off becomes 0x02.
  const uint64_t drives = parameters.Get("bDriveConfigurationFlags") & ~uint64_t(0x80 | 0x20 | 0x01);
  parameters.Put("bDriveConfigurationFlags", drives | (c.state.predictiveSpareRebuild ? 0x80 : 0) |
                                                 (c.state.driveWriteCacheFixed ? 0x20 : 0) |
                                                 (c.state.driveWriteCache ? 0x01 : 0));
}

// Fills in the redundancy members of a block that the caller has laid out. Current and preferred
// ownership come from the same map, so they are always reported as equal.
void PutRedundancyState(const Controller& c, std::vector<uint8_t>& block) {
  const char* structure = "REDUNDANT_CONTROLLER_PARAMETERS";
  StructBlock(structure, block.data(), block.size()).Put("wMoreSlotControlFlags", c.redundancy.moreSlotFlags);
  // The two extended maps lie back to back from byte 150. With 64 drives each takes 8 bytes, so
  // the preferred map starts at 158 and ends before 166.
  const size_t bytes = (size_t(c.maxLogicalDrives) + 7) / 8;
  PutLogicalMap(block, structure, "dwCurrentLunOwnership", "wOffsetToExtendedCurrentLunOwnership", 150,
                c.maxLogicalDrives, c.redundancy.lunOwnership);
  PutLogicalMap(block, structure, "dwPreferedLunOwnership", "wOffsetToExtendedPreferedLunOwnership",
                150 + bytes, c.maxLogicalDrives, c.redundancy.lunOwnership);
  // Comes last because the maps may have grown the block.
  StructBlock(structure, block.data(), block.size()).Put("dwTotalStructureLength", block.size());
}

// Builds the cache report from the module's state and the configuration's switches. Without a
// usable board the sizes, counts and percentages are 0 and every configured drive is reported as
// uncached.
Completion CacheConfigStatus(const Controller& c, const Configuration& config, Transfer& transfer) {
  std::vector<uint8_t> block(StructBlock::SizeOf(kCacheConfigStatus), 0);
  // A board of size 0 counts as absent, which also keeps the percentages below from dividing by
  // zero.
  const bool board = c.state.cacheBoardPresent && c.cacheMB != 0;
  const bool enabled = board && c.state.cacheDisabled == 0;
  // Caching is off for all drives either because the module cannot cache or because the
  // configuration says so.
  const bool allOff = !enabled || config.cacheOffForAll;
  uint64_t disabledMap = 0;
  for (const auto& entry : config.logicalDrives) {
    const bool off = allOff || config.cacheOff.count(entry.first) != 0;
    // Only configured drives get a bit, even when caching is off for all. The limit of 64 keeps
    // the shift within the map's width.
    if (off && entry.first < 64) disabledMap |= uint64_t(1) << entry.first;
  }
  PutLogicalMap(block, kCacheConfigStatus, "dwCacheDisabledMap", "wOffsetToExtendedCacheDisabledMap", 256,
                c.maxLogicalDrives, disabledMap);
  // Made after PutLogicalMap, which may have moved the block to new storage.
  StructBlock b(kCacheConfigStatus, block.data(), block.size());
  const uint16_t total = board ? c.cacheMB : 0;
  // A negative size means that no split is set, and both sizes are needed for the configured one
  // to count.
  const bool split = board && config.readCacheSize >= 0 && config.writeCacheSize >= 0;
  const uint32_t readSize = split ? uint32_t(config.readCacheSize) : total / 4;
  // The write share is taken as the remainder, so that the two parts add up to the module: 1023 MB
  // gives 255 for reads and 768 for writes.
  const uint32_t writeSize = split ? uint32_t(config.writeCacheSize) : total - total / 4;
  b.Put("wReadCacheSize", readSize);
  b.Put("wWriteCacheSize", writeSize);
  b.Put("bDisableFlag", allOff ? 1 : 0);
  b.Put("wMaximumLogicalDevicesSupported", c.maxLogicalDrives);
  b.Put("dwFixedStructureLength", StructBlock::SizeOf(kCacheConfigStatus));
  uint32_t flags = 0;
  // Follows the module and the presence of logical drives, not the per-drive switches, so it can
  // be set together with bDisableFlag.
  if (enabled && !config.logicalDrives.empty()) flags |= 0x1;
  if (board && c.state.cacheDisabled == 1) flags |= 0x2;
  if (board && c.state.cacheDisabled == 2) flags |= 0x4;
  if (board && c.state.failedBatteries != 0) flags |= 0x10;
  b.Put("dwCacheFlags", flags);
  b.Put("wCacheDisableCode", board ? c.state.cacheDisableCode : 0);
  b.Put("wTotalMemorySize", total);
  b.Put("wBatteryCount", board ? c.batteries : 0);
  b.Put("wFailedBatteries", board ? c.state.failedBatteries : 0);
  // One bit for each battery, from bit 0 up: 2 batteries give (1 << 2) - 1 = 3.
  b.Put("wInstalledBatteries", board && c.batteries < 16 ? (1u << c.batteries) - 1 : 0);
  // bCacheSupportFlags: bit 0 write caching without backup power offered,
  // bit 1 waiting for cache room offered.
  b.Put("bCacheSupportFlags", board ? (c.state.noBatteryWriteCacheSupported ? 0x01 : 0) |
                                          (c.state.waitForCacheRoomSupported ? 0x02 : 0)
                                    : 0);
  b.Put("bCacheConfigurationFlags", board ? config.cacheConfigurationFlags : 0);
  b.Put("bBoardPresent", board ? 1 : 0);
  b.Put("bMemorySizeShiftFactor", 10);
  b.Put("wNonBatteryBackedMemorySize", board ? c.state.nonBatteryBackedMB : 0);
  b.Put("wTotalAvailableMemorySize", total);
  // The split as it stands, in whole percent of the module.
  b.Put("bPercentReadCache", total != 0 ? readSize * 100 / total : 0);
  // Both percentages are rounded down and may add up to less than 100: the 255 and 768 of 1023 MB
  // give 24 and 75.
  b.Put("bPercentWriteCache", total != 0 ? writeSize * 100 / total : 0);
  // Counts the extended map too, so it exceeds the fixed length when the map has made the block
  // grow.
  b.Put("dwTotalStructureLength", block.size());
  transfer.reply = std::move(block);
  return Completion::Good();
}

// False for an unknown model, since it has no feature row.
bool SupportsSsdCaching(const Controller& c) {
  const FamilyFeatures* features = FeaturesOf(c);
  return features != nullptr && (features->features6 & kSsdCaching) != 0;
}

// Reads the family's own bit, so it does not depend on what a reply block holds. An unknown model
// counts as not supporting them.
bool SupportsLargeLogicalDrives(const Controller& c) {
  const FamilyFeatures* features = FeaturesOf(c);
  return features != nullptr && (features->more & kLargeLogicalDrives) != 0;
}

}  // namespace SelkSim
