// What a controller reports about the inner layout of its logical drives:
// the mirror partners, three-way mirror sets and parity groups of the data
// drives (MIRROR DRIVE PAIR INFO, 0x5D), the configuration a drive is being
// transformed from (SENSE ORIGINAL CONFIGURATION, 0x55) and the unit status
// while rapid parity initialisation is queued or running.

#include <algorithm>
#include <vector>

#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr const char* kPairs = "MIRROR_DRIVE_PAIR_INFO";
constexpr const char* kConfig = "LOGICAL_DRIVE_CONFIG";
constexpr uint16_t kNoEntry = 0xFFFF;
constexpr size_t kTableEntries = 256;

constexpr uint8_t kStatusParityInitRunning = 18;
constexpr uint8_t kStatusParityInitQueued = 19;

const LogicalDrive* Find(const Configuration& config, uint16_t number) {
  auto found = config.logicalDrives.find(number);
  return found == config.logicalDrives.end() ? nullptr : &found->second;
}

// The entry of each data drive (in ascending drive order), as the controller
// lays out its mirrors and groups: drive i of n mirrors drive i + n/2 (i + n/3
// and i + 2n/3 for three copies); grouped parity splits the drives into
// equal consecutive groups. Empty for a layout without pairs or groups.
std::vector<uint16_t> Entries(const ConfigView& view) {
  const std::vector<uint16_t> data(view.data.begin(), view.data.end());
  const size_t n = data.size();
  std::vector<uint16_t> entries;
  switch (view.faultTolerance) {
    case kRaidMirror:
    case kRaid51:
      if (n < 2 || n % 2 != 0) return {};
      for (size_t i = 0; i < n; ++i) entries.push_back(data[(i + n / 2) % n]);
      return entries;
    case kRaidTripleMirror:
      if (n < 3 || n % 3 != 0) return {};
      for (size_t i = 0; i < n; ++i) entries.push_back(uint16_t(i % (n / 3)));
      return entries;
    case kRaid5:
    case kRaid6: {
      if (view.distributionMode != 7 || view.parityGroups == 0 || n % view.parityGroups != 0) return {};
      const size_t width = n / view.parityGroups;
      for (size_t i = 0; i < n; ++i) entries.push_back(uint16_t(i / width));
      return entries;
    }
    default:
      return {};
  }
}

}  // namespace

Completion MirrorDrivePairInfo(const Configuration& config, const Controller& controller, uint16_t number,
                               Transfer& transfer) {
  const LogicalDrive* logical = Find(config, number);
  if (logical == nullptr) return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  const uint16_t maxDrives = controller.maxPhysicalDrives;
  const ConfigView view = DecodeConfig(logical->config, maxDrives);
  const std::vector<uint16_t> entries = Entries(view);
  if (entries.empty()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  std::vector<uint16_t> table(std::max<size_t>(maxDrives, kTableEntries), kNoEntry);
  size_t i = 0;
  for (uint16_t drive : view.data) table[drive] = entries[i++];

  std::vector<uint8_t> block(StructBlock::SizeOf(kPairs), 0);
  StructBlock b(kPairs, block.data(), block.size());
  for (size_t drive = 0; drive < kTableEntries; ++drive) b.PutElement("pwPairedDrive", drive, table[drive]);
  b.Put("wMaximumPhysicalDrivesPerLogicalUnit", maxDrives);
  b.Put("dwFixedStructureLength", block.size());
  if (maxDrives > kTableEntries) {
    // The full table for every drive number follows the fixed part.
    const size_t extended = block.size();
    block.resize(extended + size_t(maxDrives) * 2, 0);
    for (size_t drive = 0; drive < maxDrives; ++drive)
      PutLittle(block.data() + extended + 2 * drive, table[drive], 2);
    StructBlock(kPairs, block.data(), block.size()).Put("wOffsetToExtendedPairedDrive", extended);
  }
  StructBlock(kPairs, block.data(), block.size()).Put("dwTotalStructureLength", block.size());
  transfer.reply = std::move(block);
  return Completion::Good();
}

Completion SenseOriginalConfiguration(const Configuration& config, const Controller& controller,
                                      uint16_t number, int64_t nowMs, Transfer& transfer) {
  const LogicalDrive* logical = Find(config, number);
  if (logical == nullptr || logical->originalData.empty() ||
      TransformationFinished(*logical, BackgroundNowMs(config, nowMs))) {
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  const uint16_t maxDrives = controller.maxPhysicalDrives;
  std::vector<uint8_t> block = logical->config;
  StructBlock b(kConfig, block.data(), block.size());
  // The data map of the original layout replaces the current one in every
  // place the block holds it.
  const size_t shortOffset = b.Offset("dwDriveAssignmentMap");
  const size_t shortSize = b.Size("dwDriveAssignmentMap");
  const size_t bigOffset = b.Offset("pbBigDriveAssignmentMap");
  const size_t bigSize = b.Size("pbBigDriveAssignmentMap");
  std::fill_n(block.begin() + shortOffset, shortSize, 0);
  std::fill_n(block.begin() + bigOffset, bigSize, 0);
  const size_t extended = b.Get("wOffsetToExtendedDriveAssignmentMap");
  const size_t extendedBytes = (size_t(maxDrives) + 7) / 8;
  const bool hasExtended = maxDrives > 128 && extended != 0 && extended + extendedBytes <= block.size();
  if (hasExtended) std::fill_n(block.begin() + extended, extendedBytes, 0);
  for (uint16_t drive : logical->originalData) {
    if (drive >= maxDrives) continue;
    const uint8_t bit = uint8_t(1u << (drive % 8));
    if (drive < shortSize * 8) block[shortOffset + drive / 8] |= bit;
    if (drive < bigSize * 8) block[bigOffset + drive / 8] |= bit;
    if (hasExtended) block[extended + drive / 8] |= bit;
  }
  b.Put("wAssignedDrives", logical->originalData.size());
  b.Put("bConfigurationFlags", b.Get("bConfigurationFlags") & ~uint64_t(0x02));
  transfer.reply = std::move(block);
  return Completion::Good();
}

uint8_t WithParityInitialisation(const LogicalDrive& logical, int64_t nowMs, uint8_t unitStatus) {
  if (unitStatus != 0 || logical.parityInitBlocks == 0) return unitStatus;
  if (logical.parityInitQueued) return kStatusParityInitQueued;
  const uint64_t elapsedMs =
      nowMs > logical.parityInitStartMs ? uint64_t(nowMs - logical.parityInitStartMs) : 0;
  const uint64_t written = elapsedMs * kRebuildBlocksPerSecond / 1000;
  return written >= logical.parityInitBlocks ? unitStatus : kStatusParityInitRunning;
}

uint64_t ParityInitialisationBlocksLeft(const LogicalDrive& logical, int64_t nowMs) {
  if (logical.parityInitBlocks == 0 || logical.parityInitQueued) return logical.parityInitBlocks;
  const uint64_t elapsedMs =
      nowMs > logical.parityInitStartMs ? uint64_t(nowMs - logical.parityInitStartMs) : 0;
  const uint64_t written = elapsedMs * kRebuildBlocksPerSecond / 1000;
  return written >= logical.parityInitBlocks ? 0 : logical.parityInitBlocks - written;
}

}  // namespace SelkSim
