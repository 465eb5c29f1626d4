// Transformations the controller runs on its own clock: CHANGE LOGICAL DRIVE
// CONFIGURATION (0x54) takes a logical drive of an existing array to a new
// layout (more or fewer drives, another RAID level or stripe size, another
// offset or size). The configuration block reports the new layout at once,
// with the original held (bit 0x02 of bConfigurationFlags, SENSE ORIGINAL
// CONFIGURATION) until every block per drive is written; the status reports
// the transformation running (10) with the blocks per drive of the new layout
// left to write, or queued (12) behind an earlier one of the same array. It
// transforms one array at a time: a new layout of another array is refused
// (NOT READY, operation in progress) until that array's transformations end,
// and so is any new layout while a logical drive rebuilds.
// PAUSE and RESUME BACKGROUND ACTIVITY (0x98, 0x99) hold the clock of that
// work.

#include <algorithm>
#include <vector>

#include "selksim/ControllerStatus.h"
#include "selksim/Model.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr uint64_t kOriginalHeld = 0x02;

bool SameLayout(const ConfigView& a, const ConfigView& b) {
  return a.data == b.data && a.faultTolerance == b.faultTolerance &&
         a.distributionMode == b.distributionMode && a.parityGroups == b.parityGroups &&
         a.stripBlocks == b.stripBlocks && a.blocks == b.blocks && a.dataOffset == b.dataOffset &&
         a.blocksPerDrive == b.blocksPerDrive;
}

bool Shares(const DriveSet& a, const DriveSet& b) {
  return std::any_of(a.begin(), a.end(), [&](uint16_t d) { return b.count(d) != 0; });
}

// When the transformations of the array that are still to run end, on the
// background clock.
int64_t ArrayBusyUntil(const Configuration& config, uint16_t number, const DriveSet& drives,
                       uint16_t maxDrives, int64_t backgroundNowMs) {
  int64_t until = backgroundNowMs;
  for (const auto& [otherNumber, other] : config.logicalDrives) {
    if (otherNumber == number || other.expandBlocks == 0 || other.expandQueued) continue;
    const ConfigView theirs = DecodeConfig(other.config, maxDrives);
    if (!Shares(theirs.data, drives) && !Shares(other.originalData, drives)) continue;
    const int64_t start = std::max(other.expandStartMs, backgroundNowMs);
    const uint64_t left = TransformBlocksLeft(other, backgroundNowMs);
    const int64_t end =
        start + int64_t((left * 1000 + kTransformBlocksPerSecond - 1) / kTransformBlocksPerSecond);
    until = std::max(until, end);
  }
  return until;
}

// Whether a transformation of drives the change does not touch runs or
// waits on the controller.
bool OtherArrayTransforming(const Configuration& config, uint16_t number, const DriveSet& drives,
                            uint16_t maxDrives, int64_t backgroundNowMs) {
  for (const auto& [otherNumber, other] : config.logicalDrives) {
    if (otherNumber == number || other.expandBlocks == 0 || TransformationFinished(other, backgroundNowMs))
      continue;
    const ConfigView theirs = DecodeConfig(other.config, maxDrives);
    if (!Shares(theirs.data, drives) && !Shares(other.originalData, drives)) return true;
  }
  return false;
}

}  // namespace

void ResumeTransformations(Configuration& config, uint16_t maxDrives, int64_t nowMs) {
  struct Waiting {
    bool underWay;
    uint16_t number;
  };
  std::vector<Waiting> order;
  for (const auto& [number, logical] : config.logicalDrives) {
    if (logical.expandBlocks == 0 || logical.expandQueued) continue;
    const uint64_t perDrive = std::max<uint64_t>(DecodeConfig(logical.config, maxDrives).blocksPerDrive, 1);
    order.push_back({logical.expandBlocks < perDrive, number});
  }
  // The state file keeps no order: those under way go first, then by number.
  std::stable_sort(order.begin(), order.end(),
                   [](const Waiting& a, const Waiting& b) { return a.underWay && !b.underWay; });
  struct Placed {
    DriveSet drives;
    int64_t endMs;
  };
  std::vector<Placed> placed;
  for (const Waiting& waiting : order) {
    LogicalDrive& logical = config.logicalDrives.at(waiting.number);
    DriveSet drives = DecodeConfig(logical.config, maxDrives).data;
    drives.insert(logical.originalData.begin(), logical.originalData.end());
    int64_t start = nowMs;
    for (const Placed& before : placed)
      if (Shares(before.drives, drives)) start = std::max(start, before.endMs);
    logical.expandStartMs = start;
    placed.push_back({std::move(drives), start + int64_t((logical.expandBlocks * 1000 + kTransformBlocksPerSecond - 1) /
                                                        kTransformBlocksPerSecond)});
  }
}

Completion ChangeConfiguration(Simulator& sim, const Controller& controller, Configuration& config,
                               uint16_t number, const Transfer& transfer) {
  const uint16_t maxDrives = controller.maxPhysicalDrives;
  const size_t minimum = StructBlock::SizeOf(kLogicalDriveConfig);
  if (transfer.length < minimum || transfer.data == nullptr) {
    sim.Refuse("the configuration block is shorter than " + std::to_string(minimum) + " bytes");
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  auto found = config.logicalDrives.find(number);
  if (found == config.logicalDrives.end()) {
    sim.Refuse("logical drive " + std::to_string(number) + " does not exist: a change needs one");
    return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  }
  LogicalDrive& logical = found->second;
  std::vector<uint8_t> block(transfer.data, transfer.data + std::min<size_t>(transfer.length, 0x10000));
  if (DecodeConfig(block, maxDrives).assignedDrives == 0) {
    sim.Refuse("logical drive " + std::to_string(number) + ": a change cannot delete a logical drive");
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  std::string refusal = CheckConfig(config, number, block, maxDrives, CheckMode::kChange);
  if (refusal.empty() && !SupportsLargeLogicalDrives(controller) &&
      ConfiguredBlocks(block) > kLargestSmallLogicalDrive)
    refusal = "the firmware takes no logical drive of more than 4294967295 blocks";
  if (!refusal.empty()) {
    sim.Refuse("logical drive " + std::to_string(number) + ": " + refusal);
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  CompleteConfig(block, maxDrives);
  const int64_t now = BackgroundNowMs(config, sim.NowMs());
  const ConfigView before = DecodeConfig(logical.config, maxDrives);
  const ConfigView after = DecodeConfig(block, maxDrives);
  const bool running = logical.expandBlocks != 0 && !TransformationFinished(logical, now);
  DriveSet touched = before.data;
  touched.insert(after.data.begin(), after.data.end());
  // One array's transformations at a time: a new layout of drives that one
  // does not touch is refused while it runs or waits.
  if (!SameLayout(before, after) && OtherArrayTransforming(config, number, touched, maxDrives, now)) {
    sim.Refuse("logical drive " + std::to_string(number) +
               ": another array of the controller is transforming");
    return Completion::Check(kNotReady, kAscNotReady, 0x07);
  }
  // Nor does it start one while it rebuilds a logical drive.
  if (!SameLayout(before, after) && RebuildRuns(config, maxDrives, sim.NowMs())) {
    sim.Refuse("logical drive " + std::to_string(number) +
               ": a logical drive of the controller is rebuilding");
    return Completion::Check(kNotReady, kAscNotReady, 0x07);
  }
  if (!SameLayout(before, after)) {
    // The original is the layout before the first of the changes still
    // running; every block per drive of the new layout is written.
    if (!running) {
      logical.originalData = before.data;
      logical.originalConfig = logical.config;
    }
    logical.expandBlocks = std::max<uint64_t>(after.blocksPerDrive, 1);
    logical.expandQueued = false;
    logical.expandStartMs = ArrayBusyUntil(config, number, after.data, maxDrives, now);
  }
  // The same layout written back (a refresh) readies the drive for BYPASS
  // VOLUME STATE.
  logical.refreshed = SameLayout(before, after);
  const bool holdsOriginal = !logical.originalData.empty() && logical.expandBlocks != 0;
  StructBlock b(kLogicalDriveConfig, block.data(), block.size());
  b.Put("bConfigurationFlags", holdsOriginal ? b.Get("bConfigurationFlags") | kOriginalHeld
                                             : b.Get("bConfigurationFlags") & ~kOriginalHeld);
  logical.config = std::move(block);
  config.ConfigurationChanged();
  // Stand-ins for drives that no longer carry data are released.
  for (auto it = config.activeSpares.begin(); it != config.activeSpares.end();) {
    const bool data = RoleOf(config, it->first, maxDrives) == DriveRole::kData;
    it = data ? std::next(it) : config.activeSpares.erase(it);
  }
  ++config.signature;
  sim.Changed(1, logical.objectId, true);
  return Completion::Good();
}

Completion PauseBackgroundActivity(Simulator& sim, const Controller& controller, Configuration& config,
                                   const Transfer& transfer) {
  if (transfer.direction != SELK_DIRECTION_NONE)
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (config.backgroundPausedAtMs >= 0) return Completion::Good();
  config.backgroundPausedAtMs = sim.NowMs();
  sim.Changed(1, controller.objectId, false);
  return Completion::Good();
}

Completion ResumeBackgroundActivity(Simulator& sim, const Controller& controller, Configuration& config,
                                    const Transfer& transfer) {
  if (transfer.direction != SELK_DIRECTION_NONE)
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (config.backgroundPausedAtMs < 0) return Completion::Good();
  const int64_t now = sim.NowMs();
  const int64_t held = now > config.backgroundPausedAtMs ? now - config.backgroundPausedAtMs : 0;
  for (auto& [number, logical] : config.logicalDrives) {
    if (logical.expandBlocks != 0 && !TransformationFinished(logical, config.backgroundPausedAtMs))
      logical.expandStartMs += held;
    if (logical.parityInitBlocks != 0 &&
        ParityInitialisationBlocksLeft(logical, config.backgroundPausedAtMs) != 0)
      logical.parityInitStartMs += held;
  }
  config.backgroundPausedAtMs = -1;
  sim.Changed(1, controller.objectId, false);
  return Completion::Good();
}

}  // namespace SelkSim
