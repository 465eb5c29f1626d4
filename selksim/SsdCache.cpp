// The controller cache switches and SSD caching pairs: the cache
// configuration write, the cache RAM report, and the creation and
// destruction of the pairs of a cache drive and the data drive it caches.

#include <algorithm>
#include <cstring>

#include "selksim/ControllerStatus.h"
#include "selksim/Layout.h"
#include "selksim/Model.h"
#include "selksim/Simulator.h"
#include "selksim/SsdCacheStatistics.h"

namespace SelkSim {

namespace {

constexpr const char* kCreate = "LU_CACHE_CREATE";
constexpr const char* kSense = "LU_CACHE_SENSE";
constexpr const char* kRamInfo = "LU_CACHE_RAM_INFO";

// bLUCacheBits tells the two sides of a pair apart: the cache drive carries 0x01, the data drive
// 0x02, and zero means the drive is unpaired. PairBits reads them and SetPair writes them.
constexpr uint8_t kCacheLun = 0x01;
constexpr uint8_t kPrimaryLun = 0x02;
constexpr uint8_t kCacheDriveProperty = 0x04;  // bLogicalDriveProperty: made as an SSD cache drive

// The caching algorithms a caching controller reports: type, bytes per
// cache line, fixed header bytes, data volumes per cache volume, and the
// size bits of a cache and a data volume (in cache lines).
struct Algorithm {
  uint8_t type, bytesPerLine;
  uint16_t header;
  uint8_t dataPerCache, cacheBits, dataBits;
};
constexpr Algorithm kAlgorithms[] = {{1, 64, 4096, 1, 22, 25}, {4, 32, 2048, 1, 21, 24}};

// The pointer leads into the map's own entry, so writes through it change the configuration; it
// holds as long as that entry is not erased. A number without a logical drive gives nullptr, which
// each caller has to check.
LogicalDrive* Find(Configuration& config, uint16_t number) {
  auto found = config.logicalDrives.find(number);
  return found == config.logicalDrives.end() ? nullptr : &found->second;
}

// Lays the structure over the drive's own bytes instead of a copy, which is why a Put on the
// temporary in SetPair still reaches drive.config.
StructBlock ConfigOf(LogicalDrive& drive) {
  return StructBlock(kLogicalDriveConfig, drive.config.data(), drive.config.size());
}

uint8_t PairBits(LogicalDrive& drive) { return uint8_t(ConfigOf(drive).Get("bLUCacheBits")); }

// Writes one side of the link, so pairing and dissolving each need a call for both drives. Zero
// bits with zero as the other number is the unpaired state.
void SetPair(LogicalDrive& drive, uint8_t bits, uint16_t other) {
  ConfigOf(drive).Put("bLUCacheBits", bits);
  ConfigOf(drive).Put("wLUCacheOtherUnitNumber", other);
}

// Both drives of a pair report the pair's settings in their configuration:
// algorithm, write policy, cache line size and warm depth (the last byte of
// bLUCacheAlgorithmDetails).
void PutPairSettings(LogicalDrive& drive, const std::vector<uint8_t>& parameters) {
  // StructBlock takes a mutable pointer, hence the cast; the parameters are only read through it.
  const StructBlock create(kCreate, const_cast<uint8_t*>(parameters.data()), parameters.size());
  const StructBlock config = ConfigOf(drive);
  config.Put("bLUCacheCachingAlgorithm", create.Get("bCachingAlgorithm"));
  config.Put("bLUCacheWritePolicy", create.Get("bWritePolicy"));
  config.Put("dwCacheLineSizeBlocks", create.Get("dwCacheLineSizeBlocks"));
  // This is the offset just past the field, so details - 1 is its last byte. With a field at
  // offset 100 of 8 bytes, details is 108 and byte 107 is set, provided the drive's block holds at
  // least 108 bytes; a shorter block is left as it is.
  const size_t details = config.Offset("bLUCacheAlgorithmDetails") + config.Size("bLUCacheAlgorithmDetails");
  if (details <= drive.config.size()) drive.config[details - 1] = uint8_t(create.Get("bWarmDepth"));
}

// Memory the controller sets aside for SSD caching: a quarter of a present
// cache module; none without one.
uint32_t CachingMemory(const Controller& c) {
  if (!c.state.cacheBoardPresent || c.cacheMB == 0) return 0;
  // The product needs 64 bits, since 4096 MB is already 2^32 bytes. A 2048 MB module gives
  // 536870912 bytes; from 16384 MB on, the quarter no longer fits in 32 bits and is capped at
  // UINT32_MAX.
  return uint32_t(std::min<uint64_t>(uint64_t(c.cacheMB) * 1024 * 1024 / 4, UINT32_MAX));
}

}  // namespace

// Accepts the number of either drive of the pair, and does nothing for a missing or unpaired
// drive. It sends no change notice itself: SetSsdCache follows it with ConfigurationChanged and
// Changed.
void DissolvePair(Configuration& config, uint16_t number) {
  LogicalDrive* drive = Find(config, number);
  if (drive == nullptr || PairBits(*drive) == 0) return;
  const uint16_t other = uint16_t(ConfigOf(*drive).Get("wLUCacheOtherUnitNumber"));
  LogicalDrive* partner = Find(config, other);
  // The partner may be gone or unpaired already; the named drive's own side is cleared below in
  // either case.
  if (partner != nullptr && PairBits(*partner) != 0) {
    SetPair(*partner, 0, 0);
    partner->cacheParameters.clear();
  }
  SetPair(*drive, 0, 0);
  drive->cacheParameters.clear();
}

// All checks come before the first write to config, so a refused block leaves the earlier settings
// whole.
Completion SetCacheConfigStatus(Simulator& sim, const Controller& c, Configuration& config,
                                const Transfer& transfer) {
  const size_t minimum = StructBlock::SizeOf(kCacheConfigStatus);
  if (transfer.data == nullptr || transfer.length < minimum)
    return Refused(sim,
                   "the cache configuration block is shorter than " + std::to_string(minimum) + " bytes");
  if (!c.state.cacheBoardPresent || c.cacheMB == 0) return Refused(sim, "the controller has no cache module");
  // The whole transfer is copied, not just the fixed structure, because the extended map may lie
  // behind it.
  std::vector<uint8_t> block(transfer.data, transfer.data + transfer.length);
  StructBlock b(kCacheConfigStatus, block.data(), block.size());
  const uint32_t read = uint32_t(b.Get("wReadCacheSize"));
  const uint32_t write = uint32_t(b.Get("wWriteCacheSize"));
  // The sizes are in megabytes, like cacheMB, and may fill the module exactly: with 1024 MB, 256
  // read and 768 write pass, 256 and 769 do not.
  if (read + write > c.cacheMB) return Refused(sim, "the read and write cache sizes exceed the cache module");
  // The disabled map: 32 bits in place, or the extended map where its offset
  // field points on controllers with more logical drives.
  std::set<uint16_t> off;
  if (c.maxLogicalDrives <= 32) {
    const uint32_t map = uint32_t(b.Get("dwCacheDisabledMap"));
    for (uint16_t n = 0; n < 32; ++n) {
      // Bit n stands for logical drive n, so a map of 0x05 turns the cache off for drives 0 and 2.
      if ((map >> n) & 1) off.insert(n);
    }
  } else {
    const size_t at = size_t(b.Get("wOffsetToExtendedCacheDisabledMap"));
    // One bit per logical drive, rounded up to whole bytes: 64 drives take 8 bytes, 65 take 9. The
    // map may end exactly at the end of the block, and an offset of zero counts as no map.
    const size_t bytes = (size_t(c.maxLogicalDrives) + 7) / 8;
    if (at == 0 || at + bytes > block.size())
      return Refused(sim, "the extended disabled map lies outside the block");
    for (uint16_t n = 0; n < c.maxLogicalDrives; ++n) {
      // The lowest bit of each byte comes first: drive 10 is bit 2 of the byte at + 1.
      if ((block[at + n / 8] >> (n % 8)) & 1) off.insert(n);
    }
  }
  config.cacheOffForAll = b.Get("bDisableFlag") != 0;
  config.cacheOff = off;
  config.readCacheSize = int32_t(read);
  config.writeCacheSize = int32_t(write);
  // Only the options the firmware offers stick.
  const uint8_t offered = uint8_t((c.state.noBatteryWriteCacheSupported ? 0x02 : 0) |
                                  (c.state.waitForCacheRoomSupported ? 0x04 : 0));
  // Other bits are dropped without an error: 0x06 is stored as 0x02 where only the write cache
  // without battery is supported.
  config.cacheConfigurationFlags = uint8_t(b.Get("bCacheConfigurationFlags")) & offered;
  sim.Changed(1, c.objectId, false);
  return Completion::Good();
}

// The upper half of blockNumber selects the sub-function and the lower half the logical drive:
// 0x00010005 asks for the statistics of drive 5. Sub-function 3 reports on the controller and
// ignores the drive number.
Completion SenseSsdCache(const Controller& c, const Configuration& config, uint32_t blockNumber,
                         Transfer& transfer) {
  const uint32_t subFunction = blockNumber >> 16;
  const uint16_t number = uint16_t(blockNumber & 0xFFFF);
  if (!SupportsSsdCaching(c)) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (subFunction == 3) {
    std::vector<uint8_t> block(StructBlock::SizeOf(kRamInfo), 0);
    StructBlock b(kRamInfo, block.data(), block.size());
    const uint32_t memory = CachingMemory(c);
    // The length follows the number of rows in kAlgorithms; with two it is 9 + 7 * 2 = 23.
    b.Put("wValidDataLength", 9 + 7 * (sizeof(kAlgorithms) / sizeof(kAlgorithms[0])));
    b.Put("dwMemoryAvailableForLUCacheBytes", memory);
    for (size_t k = 0; k < sizeof(kAlgorithms) / sizeof(kAlgorithms[0]); ++k) {
      const Algorithm& a = kAlgorithms[k];
      // Member names are built from the row index, such as bAlgo0Type and
      // wAlgo0FixedHeaderSizeBytes, so a further row needs matching members in the
      // LU_CACHE_RAM_INFO layout.
      const std::string prefix = "bAlgo" + std::to_string(k);
      const std::string word = "wAlgo" + std::to_string(k);
      b.Put((prefix + "Type").c_str(), a.type);
      b.Put((prefix + "BytesPerCacheLine").c_str(), a.bytesPerLine);
      b.Put((word + "FixedHeaderSizeBytes").c_str(), a.header);
      b.Put((prefix + "DataVolumesPerCacheVolume").c_str(), a.dataPerCache);
      b.Put((prefix + "MaxCacheVolumeSizeBits").c_str(), a.cacheBits);
      b.Put((prefix + "MaxDataVolumeSizeBits").c_str(), a.dataBits);
    }
    transfer.reply = std::move(block);
    return Completion::Good();
  }
  auto found = config.logicalDrives.find(number);
  // SetSsdCache stores cacheParameters on the cache drive alone, so asking for the data drive of a
  // pair ends here too.
  if (subFunction > 1 || found == config.logicalDrives.end() || found->second.cacheParameters.empty())
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (subFunction == 0) {
    std::vector<uint8_t> block(StructBlock::SizeOf(kSense), 0);
    std::memcpy(block.data(), found->second.cacheParameters.data(),
                std::min(block.size(), found->second.cacheParameters.size()));
    transfer.reply = std::move(block);
  } else {
    transfer.reply = SsdCacheStatisticsBlock(found->second.cacheStatistics);
  }
  return Completion::Good();
}

// Action 1 creates a pair, 5 changes the settings of an existing one, and 2 and 3 both dissolve
// it. The checks of the block are shared by 1 and 5 and finish before any drive is altered.
Completion SetSsdCache(Simulator& sim, const Controller& c, Configuration& config, uint32_t blockNumber,
                       const Transfer& transfer) {
  const uint32_t action = blockNumber >> 16;
  const uint16_t cacheNumber = uint16_t(blockNumber & 0xFFFF);
  if (!SupportsSsdCaching(c)) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (action == 2 || action == 3) {
    LogicalDrive* cache = Find(config, cacheNumber);
    if (cache == nullptr || (PairBits(*cache) & kCacheLun) == 0)
      return Refused(sim,
                     "logical drive " + std::to_string(cacheNumber) + " is not the cache drive of a pair");
    // Clears fields but erases no map entry, so cache can still be used for the notice below.
    DissolvePair(config, cacheNumber);
    config.ConfigurationChanged();
    sim.Changed(1, cache->objectId, false);
    return Completion::Good();
  }
  if (action != 1 && action != 5) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const size_t minimum = StructBlock::SizeOf(kCreate);
  if (transfer.data == nullptr || transfer.length < minimum)
    return Refused(sim, "the SSD cache block is shorter than " + std::to_string(minimum) + " bytes");
  std::vector<uint8_t> block(transfer.data, transfer.data + minimum);
  StructBlock b(kCreate, block.data(), block.size());
  const uint8_t algorithm = uint8_t(b.Get("bCachingAlgorithm"));
  const uint8_t policy = uint8_t(b.Get("bWritePolicy"));
  const uint32_t line = uint32_t(b.Get("dwCacheLineSizeBlocks"));
  if (algorithm < 1 || algorithm > 4) return Refused(sim, "unknown caching algorithm");
  if (policy < 1 || policy > 5) return Refused(sim, "unknown write policy");
  if (line != 32 && line != 64 && line != 128 && line != 256 && line != 512)
    return Refused(sim, "unknown cache line size");
  if (b.Get("bMaxWriteCommands") > 64 || b.Get("bMaxReadCommands") > 64)
    return Refused(sim, "more than 64 outstanding commands");
  LogicalDrive* cache = Find(config, cacheNumber);
  if (cache == nullptr) return Refused(sim, "cache drive " + std::to_string(cacheNumber) + " does not exist");
  if (action == 5) {
    if ((PairBits(*cache) & kCacheLun) == 0)
      return Refused(sim, "the drive is not the cache drive of a pair");
    const uint16_t primaryNumber = uint16_t(ConfigOf(*cache).Get("wLUCacheOtherUnitNumber"));
    // A change of settings cannot move the pair to another data drive; that takes dissolving it
    // and creating a new one.
    if (b.Get("wPrimaryLUN") != primaryNumber)
      return Refused(sim, "the block names data drive " + std::to_string(b.Get("wPrimaryLUN")) +
                              ", the pair's is " + std::to_string(primaryNumber));
    cache->cacheParameters = block;
    PutPairSettings(*cache, block);
    if (LogicalDrive* primary = Find(config, primaryNumber)) {
      PutPairSettings(*primary, block);
      sim.Changed(1, primary->objectId, false);
    }
    sim.Changed(1, cache->objectId, false);
    return Completion::Good();
  }
  const uint16_t primaryNumber = uint16_t(b.Get("wPrimaryLUN"));
  LogicalDrive* primary = Find(config, primaryNumber);
  if (primary == nullptr || primaryNumber == cacheNumber)
    return Refused(sim, "data drive " + std::to_string(primaryNumber) + " does not exist");
  // Pairing over an existing link would leave the former partner pointing at a drive that no
  // longer points back.
  if (PairBits(*cache) != 0 || PairBits(*primary) != 0)
    return Refused(sim, "a drive of the pair is paired already");
  if ((ConfigOf(*cache).Get("bLogicalDriveProperty") & kCacheDriveProperty) == 0)
    return Refused(sim, "logical drive " + std::to_string(cacheNumber) + " was not made as a cache drive");
  if ((ConfigOf(*primary).Get("bLogicalDriveProperty") & kCacheDriveProperty) != 0)
    return Refused(sim, "a cache drive cannot be cached");
  // Each drive stores the other's number, which DissolvePair relies on. With cache drive 3 and
  // data drive 1, drive 3 gets 0x01 and 1, drive 1 gets 0x02 and 3.
  SetPair(*cache, kCacheLun, primaryNumber);
  SetPair(*primary, kPrimaryLun, cacheNumber);
  cache->cacheParameters = block;
  PutPairSettings(*cache, block);
  PutPairSettings(*primary, block);
  config.ConfigurationChanged();
  sim.Changed(1, cache->objectId, false);
  return Completion::Good();
}

}  // namespace SelkSim
