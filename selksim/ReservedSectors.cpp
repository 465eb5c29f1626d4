/*
 * Answers a drive's READ with computed blocks, not stored data. ReadDriveBlocks refuses requests
 * it cannot serve, then starts from a zeroed reply and has AreaBlock build each block that falls
 * in the reserved area from the current configuration, so a configuration change shows in the next
 * read.
 */
#include "selksim/ReservedSectors.h"

#include <algorithm>
#include <cstring>

#include "selksim/Layout.h"

namespace SelkSim {

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint8_t kAscLbaOutOfRange = 0x21;

// Block `index` of the drive's reserved area.
void AreaBlock(const PhysicalDrive& drive, const Configuration& config, uint16_t maxDrives, uint64_t index,
               uint8_t* out) {
  std::memset(out, 0, kBlock);
  if (RoleOf(config, drive.number, maxDrives) == DriveRole::kUnassigned) return;
  if (index == 0) {
    out[0] = uint8_t(drive.number);
    std::memcpy(out + 8, "VTSR_RIS", 8);
    PutLittle(out + 16, config.signature, 4);
    PutLittle(out + 20, config.logicalDrives.size(), 2);
  } else if (index - 1 < config.logicalDrives.size()) {
    auto it = config.logicalDrives.begin();
    std::advance(it, long(index - 1));
    std::memcpy(out, it->second.config.data(), std::min<size_t>(kBlock, it->second.config.size()));
  }
  // Comes after the block's content and overwrites its last two bytes; with risBlocks 1 the first
  // block carries both the header and this number.
  if (index + 1 == drive.risBlocks) PutLittle(out + kBlock - 2, drive.number, 2);
}

}  // namespace

Completion ReadDriveBlocks(const PhysicalDrive& drive, const Configuration& config,
                           const Controller& controller, const uint8_t* cdb, Transfer& transfer) {
  if (drive.state != DriveState::kOk) return Completion::Check(kNotReady, kAscNotReady, 0x03);
  const bool wide = cdb[0] == 0x88;
  const uint64_t lba = GetBig(cdb + 2, wide ? 8 : 4);
  const uint64_t count = wide ? GetBig(cdb + 10, 4) : GetBig(cdb + 7, 2);
  // The second test catches a 64-bit sum that wraps: READ(16) at 2^64-1 for 2 blocks sums to 1.
  if (lba + count > drive.blocks || lba + count < lba)
    return Completion::Check(kIllegalRequest, kAscLbaOutOfRange);
  if (count * kBlock > transfer.length) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  // With 1000 blocks and 10 reserved the area starts at 990, so reading 3 blocks at 989 gives a
  // zero block, then area blocks 0 and 1.
  const uint64_t areaStart = drive.blocks - std::min<uint64_t>(drive.risBlocks, drive.blocks);
  std::vector<uint8_t> data(size_t(count) * kBlock, 0);
  for (uint64_t i = 0; i < count; ++i) {
    if (lba + i >= areaStart)
      AreaBlock(drive, config, controller.maxPhysicalDrives, lba + i - areaStart, data.data() + i * kBlock);
  }
  transfer.reply = std::move(data);
  return Completion::Good();
}

}  // namespace SelkSim
