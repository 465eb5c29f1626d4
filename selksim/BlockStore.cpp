// The data of logical drives: a sparse store of the 512-byte blocks that were
// written, enough for the on-disk signatures the engine reads and rewrites
// (boot record, partition table headers, header blocks).

#include <cstring>

#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr uint32_t kBlockSize = 512;

// The drive when it exists and the block lies inside it.
LogicalDrive* Addressed(Configuration& config, const Controller& controller, uint16_t logical,
                        uint32_t block) {
  auto found = config.logicalDrives.find(logical);
  if (found == config.logicalDrives.end()) return nullptr;
  const uint64_t blocks = DecodeConfig(found->second.config, controller.maxPhysicalDrives).blocks;
  return block < blocks ? &found->second : nullptr;
}

}  // namespace

Completion ReadLogicalDriveBlock(Configuration& config, const Controller& controller, uint16_t logical,
                                 uint32_t block, int64_t nowMs, Transfer& transfer) {
  LogicalDrive* drive = Addressed(config, controller, logical, block);
  if (drive == nullptr || transfer.length < kBlockSize)
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  CountVolumeIo(*drive, nowMs, false);
  std::vector<uint8_t> reply(kBlockSize, 0);
  auto stored = drive->blocks.find(block);
  if (stored != drive->blocks.end()) reply = stored->second;
  transfer.reply = std::move(reply);
  return Completion::Good();
}

Completion WriteLogicalDriveBlock(Configuration& config, const Controller& controller, uint16_t logical,
                                  uint32_t block, int64_t nowMs, Transfer& transfer) {
  LogicalDrive* drive = Addressed(config, controller, logical, block);
  if (drive == nullptr || transfer.data == nullptr || transfer.length < kBlockSize)
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  CountVolumeIo(*drive, nowMs, true);
  drive->blocks[block].assign(transfer.data, transfer.data + kBlockSize);
  return Completion::Good();
}

}  // namespace SelkSim
