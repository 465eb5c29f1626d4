// Background work of logical drives on the simulator's clock: a
// transformation (expansion) rewrites every block of its drives and an erase
// overwrites them, both at a fixed rate per simulated second; a new logical
// drive with parity asked to initialise it rapidly does so. The controller
// reports what runs through the unit status and the blocks left to do in
// LOGICAL_DRIVE_STATUS, and the erase through the erase-state words of SENSE
// DRIVE ERASE PROGRESS.

#include <algorithm>

#include "selksim/Model.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr const char* kEraseState = "ERASE_STATE";

constexpr uint8_t kStatusOk = 0;
constexpr uint8_t kStatusExpanding = 10;
constexpr uint8_t kStatusQueuedForExpansion = 12;
constexpr uint8_t kUnitFlagErase = 0x80;

uint64_t Written(int64_t startMs, int64_t nowMs, uint64_t blocksPerSecond) {
  const uint64_t elapsedMs = nowMs > startMs ? uint64_t(nowMs - startMs) : 0;
  return elapsedMs * blocksPerSecond / 1000;
}

uint64_t Left(uint64_t total, uint64_t written) { return written >= total ? 0 : total - written; }

// The logical drive's erase-state word; 0 when no erase was asked for.
uint16_t EraseWord(const LogicalDrive& logical, int64_t nowMs) {
  if (logical.eraseCompleted) return kEraseCompleted;
  if (logical.eraseBlocks == 0) return 0;
  if (logical.eraseQueued) return uint16_t(kEraseQueued | (logical.erasePattern & 0x07) << 5);
  const uint64_t written = Written(logical.eraseStartMs, nowMs, kEraseBlocksPerSecond);
  if (written >= logical.eraseBlocks) return kEraseCompleted;
  const uint16_t percent = uint16_t(written * 100 / logical.eraseBlocks);
  return uint16_t(kEraseRunning | (logical.erasePattern & 0x07) << 5 | (percent & 0x7F) << 8);
}

}  // namespace

uint64_t TransformBlocksLeft(const LogicalDrive& logical, int64_t nowMs) {
  if (logical.expandBlocks == 0 || logical.expandQueued) return logical.expandBlocks;
  return Left(logical.expandBlocks, Written(logical.expandStartMs, nowMs, kTransformBlocksPerSecond));
}

uint64_t EraseBlocksLeft(const LogicalDrive& logical, int64_t nowMs) {
  if (logical.eraseBlocks == 0 || logical.eraseQueued) return logical.eraseBlocks;
  return Left(logical.eraseBlocks, Written(logical.eraseStartMs, nowMs, kEraseBlocksPerSecond));
}

void StartParityInitialisation(LogicalDrive& logical, uint16_t maxDrives, int64_t nowMs) {
  const ConfigView view = DecodeConfig(logical.config, maxDrives);
  if (view.faultTolerance != kRaid5 && view.faultTolerance != kRaid6) return;
  // Background initialisation (the default method) leaves the unit status
  // alone; only the rapid method takes the drive offline until it is done.
  StructBlock block(kLogicalDriveConfig, logical.config.data(), logical.config.size());
  if ((block.Get("bFastParityInitialization") & 0x01) == 0) return;
  const uint64_t blocks = std::max<uint64_t>(view.blocksPerDrive, 1);
  logical.parityInitBlocks = blocks;
  logical.parityInitQueued = false;
  logical.parityInitStartMs = nowMs;
  logical.parityInitBlocksPerSecond = (blocks + kNewParityInitSeconds - 1) / kNewParityInitSeconds;
}

int64_t BackgroundNowMs(const Configuration& config, int64_t nowMs) {
  return config.backgroundPausedAtMs >= 0 && config.backgroundPausedAtMs < nowMs ? config.backgroundPausedAtMs
                                                                                 : nowMs;
}

bool TransformationFinished(const LogicalDrive& logical, int64_t backgroundNowMs) {
  return logical.expandBlocks != 0 && !logical.expandQueued &&
         TransformBlocksLeft(logical, backgroundNowMs) == 0;
}

void ApplyBackgroundWork(const LogicalDrive& logical, int64_t nowMs, LogicalDriveState& state) {
  if (logical.eraseBlocks != 0 || logical.eraseCompleted) state.unitFlags |= kUnitFlagErase;
  if (state.unitStatus == kStatusParityInitRunning) {
    state.blocksLeftToRecover = ParityInitialisationBlocksLeft(logical, nowMs);
    return;
  }
  if (state.unitStatus != kStatusOk || logical.expandBlocks == 0) return;
  // A transformation waits its turn behind the one before it in its array.
  if (logical.expandQueued || nowMs < logical.expandStartMs) {
    state.unitStatus = kStatusQueuedForExpansion;
    state.blocksLeftToRecover = logical.expandBlocks;
    return;
  }
  const uint64_t left = TransformBlocksLeft(logical, nowMs);
  if (left != 0) {
    state.unitStatus = kStatusExpanding;
    state.blocksLeftToRecover = left;
  }
}

Completion SenseDriveEraseProgress(const Configuration& config, const Controller& controller, int64_t nowMs,
                                   Transfer& transfer) {
  const size_t fixed = StructBlock::SizeOf(kEraseState);
  const size_t physicalWords = controller.maxPhysicalDrives > 128 ? controller.maxPhysicalDrives : 0;
  const size_t logicalWords = controller.maxLogicalDrives > 32 ? controller.maxLogicalDrives : 0;
  const size_t physicalAt = fixed;
  const size_t logicalAt = physicalAt + 2 * physicalWords;
  std::vector<uint8_t> block(logicalAt + 2 * logicalWords, 0);
  {
    StructBlock b(kEraseState, block.data(), block.size());
    b.Put("wOffsetToPhysicalDriveEraseState", physicalWords != 0 ? physicalAt : 0);
    b.Put("wOffsetToLogicalDriveEraseState", logicalWords != 0 ? logicalAt : 0);
    b.Put("wMaximumPhysicalDevicesSupported", controller.maxPhysicalDrives);
    b.Put("wMaximumLogicalDevicesSupported", controller.maxLogicalDrives);
    b.Put("dwTotalStructureLength", block.size());
    b.Put("dwFixedStructureLength", fixed);
  }
  // The physical-drive words are left at 0 for the drive model to fill.
  for (const auto& [number, logical] : config.logicalDrives) {
    if (number < logicalWords) PutLittle(block.data() + logicalAt + 2 * number, EraseWord(logical, nowMs), 2);
  }
  transfer.reply = std::move(block);
  return Completion::Good();
}

}  // namespace SelkSim
