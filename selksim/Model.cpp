#include "selksim/Model.h"

#include <algorithm>

namespace SelkSim {

namespace {

// Blocks at the end of every drive that the controller keeps for itself.
constexpr uint64_t kReservedBlocksPerDrive = 0x8000;

// Distribution 7 marks the layouts split into parity groups, and only there does groups count.
// Each group must be a complete small array: 6 drives in 2 groups give RAID 5 its minimum of 3 per
// group, 8 in 2 give RAID 6 its 4. Testing groups >= 2 before the modulo keeps a group count of 0
// from dividing.
bool ValidDriveCount(uint8_t faultTolerance, uint8_t distribution, uint8_t groups, size_t n) {
  bool grouped = distribution == 7;
  switch (faultTolerance) {
    case kRaid0:
      return n >= 1;
    case kRaid4:
      return n >= 3;
    case kRaidMirror:
      return n >= 2 && n % 2 == 0;
    case kRaid5:
      if (grouped) return n >= 6 && groups >= 2 && n % groups == 0 && n / groups >= 3;
      return n >= 3;
    case kRaid51:
      return n >= 6 && n % 2 == 0;
    case kRaid6:
      if (grouped) return n >= 8 && groups >= 2 && n % groups == 0 && n / groups >= 4;
      return n >= 4;
    case kRaidTripleMirror:
      return n >= 3 && n % 3 == 0;
    default:
      return false;
  }
}

// True when the failed drives of a data set lose data.
bool DataLost(uint8_t faultTolerance, uint8_t distribution, uint8_t groups, const std::vector<uint16_t>& data,
              const DriveSet& failed) {
  // RAID 0 and unknown levels below report loss without counting, so the case of no failures has
  // to leave here.
  if (failed.empty()) return false;
  size_t n = data.size();
  auto isFailed = [&](size_t i) { return failed.count(data[i]) != 0; };
  // Cuts the data list into equal consecutive slices and allows each slice its own failures. With
  // 8 drives in 2 groups and 2 tolerated, losing positions 0, 1, 4 and 5 keeps the data, while
  // losing 0, 1 and 2 does not.
  auto perGroup = [&](size_t groupCount, size_t tolerated) {
    // Without an even split there are no slices to look at, so the whole set is treated as one
    // group.
    if (groupCount == 0 || n % groupCount != 0) return failed.size() > tolerated;
    size_t width = n / groupCount;
    for (size_t g = 0; g < groupCount; ++g) {
      size_t lost = 0;
      for (size_t i = g * width; i < (g + 1) * width; ++i) lost += isFailed(i) ? 1 : 0;
      if (lost > tolerated) return true;
    }
    return false;
  };
  switch (faultTolerance) {
    case kRaid0:
      return true;
    case kRaidMirror:
    case kRaidTripleMirror: {
      // Mirror sets: drive i with i + n/k (and i + 2n/k).
      size_t copies = faultTolerance == kRaidMirror ? 2 : 3;
      // Drives that do not divide into full mirror sets cannot be paired; as many failures as
      // there are copies then count as loss.
      if (n % copies != 0) return failed.size() >= copies;
      size_t width = n / copies;
      for (size_t i = 0; i < width; ++i) {
        // Data is gone only when every copy at one position has failed. With 4 drives and 2 copies
        // the width is 2, so losing drives 0 and 1 is survivable and losing 0 and 2 is not.
        bool all = true;
        for (size_t c = 0; c < copies; ++c) all = all && isFailed(i + c * width);
        if (all) return true;
      }
      return false;
    }
    case kRaid4:
      return failed.size() > 1;
    case kRaid5:
      return distribution == 7 ? perGroup(groups, 1) : failed.size() > 1;
    case kRaid6:
      return distribution == 7 ? perGroup(groups, 2) : failed.size() > 2;
    case kRaid51:
      return failed.size() > n / 2;
    default:
      return true;
  }
}

// Picks the byte that brings the sum of the table's first 15 bytes to a multiple of 256: a sum of
// 0x2F1 gives 0x0F. A sum whose low byte is 0 gives 0x100, which the cast turns into 0.
uint8_t ParamChecksum(const uint8_t* table) {
  unsigned sum = 0;
  for (int i = 0; i < 15; ++i) sum += table[i];
  return uint8_t(0x100 - (sum & 0xFF));
}

}  // namespace

// Both member lists name their fields in the same order, so that ReadDriveMap and WriteDriveMap
// handle data drives and spares alike.
const DriveMapMembers kDataMapMembers = {"dwDriveAssignmentMap", "pbBigDriveAssignmentMap",
                                         "wOffsetToExtendedDriveAssignmentMap"};
const DriveMapMembers kSpareMapMembers = {"dwSpareAssignmentMap", "pbBigSpareAssignmentMap",
                                          "wOffsetToExtendedSpareAssignmentMap"};

// The result points into the drives vector, so it must not be kept across anything that adds or
// removes drives. An unknown number gives nullptr.
PhysicalDrive* Configuration::FindDrive(uint16_t number) {
  // Scenarios number their drives from 0 in order: a drive is usually at its
  // own number, which keeps a lookup per drive from walking the whole list.
  if (number < drives.size() && drives[number].number == number) return &drives[number];
  // Reached when the list has gaps or another order, where position and number differ.
  for (PhysicalDrive& drive : drives) {
    if (drive.number == number) return &drive;
  }
  return nullptr;
}

const PhysicalDrive* Configuration::FindDrive(uint16_t number) const {
  // The other overload only reads the list, so casting const away changes nothing; the result is
  // const again for the caller.
  return const_cast<Configuration*>(this)->FindDrive(number);
}

// Counts the drives' worth of user data after parity and copies are taken off. For RAID 6 with 8
// drives, mode 2 leaves 6, and 2 parity groups in another mode leave 4; RAID 51 with 6 drives
// leaves 2. n must cover what is subtracted, because the result wraps at 16 bits.
uint16_t DataDriveCount(uint8_t faultTolerance, uint16_t n, uint8_t distributionMode, uint8_t parityGroups) {
  // A block that names no parity groups still has the parity of one.
  uint16_t groups = parityGroups == 0 ? 1 : parityGroups;
  switch (faultTolerance) {
    case kRaid6:
      // Grouped parity: two parity drives per group, one per group for RAID 50.
      return distributionMode == 2 ? uint16_t(n - 2) : uint16_t(n - 2 * groups);
    case kRaid51:
      return uint16_t(n / 2 - 1);
    case kRaid5:
      return distributionMode == 2 ? uint16_t(n - 1) : uint16_t(n - groups);
    case kRaidMirror:
      return uint16_t(n / 2);
    case kRaidTripleMirror:
      return uint16_t(n / 3);
    case kRaid4:
      return uint16_t(n - 1);
    default:
      return n;
  }
}

// Three sizes exist as a 32-bit field and a 64-bit one. All ones in the 32-bit field is an escape
// that sends the reader to the 64-bit field; with any other value the 64-bit field is ignored.
ConfigView DecodeConfig(const std::vector<uint8_t>& config, uint16_t maxDrives) {
  ConfigView view;
  // StructBlock takes a writable pointer; the const_cast is sound as long as this function only
  // calls Get on it.
  StructBlock block(kLogicalDriveConfig, const_cast<uint8_t*>(config.data()), config.size());
  view.assignedDrives = uint16_t(block.Get("wAssignedDrives"));
  view.faultTolerance = uint8_t(block.Get("wFaultToleranceMode"));
  view.distributionMode = uint8_t(block.Get("bDataDistributionMode"));
  view.parityGroups = uint8_t(block.Get("bNumberOfParityGroups"));
  view.consumedDrives = uint16_t(block.Get("wDrivesConsumedForFaultTolerance"));
  view.stripBlocks = uint16_t(block.Get("wDistribution"));
  uint32_t onVolume = uint32_t(block.Get("dwBlocksOnVolume"));
  view.blocks = onVolume == 0xFFFFFFFFu ? block.Get("qwBigBlocksInLogicalDrive") : onVolume;
  uint32_t offset = uint32_t(block.Get("dwDataOffset"));
  view.dataOffset = offset == 0xFFFFFFFFu ? block.Get("qwExtendedOffsetToData") : offset;
  uint32_t perDrive = uint32_t(block.Get("dwBlocksPerDrive"));
  view.blocksPerDrive = perDrive == 0xFFFFFFFFu ? block.Get("qwExtendedBlocksPerDrive") : perDrive;
  // The maps are read from the whole vector rather than through the fixed structure, since
  // extended maps can lie behind it.
  view.data = ReadDriveMap(config, kLogicalDriveConfig, kDataMapMembers, maxDrives);
  view.spares = ReadDriveMap(config, kLogicalDriveConfig, kSpareMapMembers, maxDrives);
  return view;
}

uint64_t ConfiguredBlocks(const std::vector<uint8_t>& config) {
  StructBlock block(kLogicalDriveConfig, const_cast<uint8_t*>(config.data()), config.size());
  const uint64_t cylinders = block.Get("logicalDriveParamTable.wMaxCylinders");
  // 65,535 whole cylinders without a 64-bit size are a size of their own.
  if (cylinders != 0xFFFF || block.Get("qwBigBlocksInLogicalDrive") == 0) {
    // For example, 1,000 cylinders of 255 heads and 32 sectors make 8,160,000 blocks.
    return uint32_t(cylinders * block.Get("logicalDriveParamTable.bMaxHeads") *
                    block.Get("logicalDriveParamTable.bSectorsPerTrack"));
  }
  return block.Get("qwBigBlocksInLogicalDrive");
}

void CompleteConfig(std::vector<uint8_t>& config, uint16_t maxDrives) {
  const uint64_t total = ConfiguredBlocks(config);
  StructBlock block(kLogicalDriveConfig, config.data(), config.size());
  if (block.Get("logicalDriveParamTable.wMaxCylinders") != 0xFFFF ||
      block.Get("qwBigBlocksInLogicalDrive") == 0) {
    // The size fits the 32-bit field here, and clearing the 64-bit one leaves a single size in the
    // block.
    block.Put("dwBlocksOnVolume", total);
    block.Put("qwBigBlocksInLogicalDrive", 0);
  } else {
    // The escape value makes DecodeConfig take the 64-bit size, which is already in the block.
    block.Put("dwBlocksOnVolume", 0xFFFFFFFFu);
  }
  uint64_t d = DataDriveCount(
      uint8_t(block.Get("wFaultToleranceMode")), uint16_t(block.Get("wAssignedDrives")),
      uint8_t(block.Get("bDataDistributionMode")), uint8_t(block.Get("bNumberOfParityGroups")));
  // A mirror's copies are the drives it consumes for fault tolerance.
  const uint8_t level = uint8_t(block.Get("wFaultToleranceMode"));
  // Six drives consume 3 as a mirror and 4 as a triple mirror. Other levels keep the count that
  // the block came with.
  if (level == kRaidMirror || level == kRaidTripleMirror)
    block.Put("wDrivesConsumedForFaultTolerance", block.Get("wAssignedDrives") - d);
  uint64_t s = block.Get("wDistribution");
  uint64_t perDrive = 0;
  // A zero strip size or data drive count leaves 0 blocks per drive instead of dividing by zero.
  if (d != 0 && s != 0) {
    // When the whole strips spread evenly, each drive also gets room for the partial strip left
    // over; otherwise each drive gets one more strip. With strips of 128 on 2 data drives, 1,030
    // blocks are 8 strips and 6 blocks, giving 4 * 128 + 6 = 518; 1,000 blocks are 7 whole strips,
    // giving (3 + 1) * 128 = 512.
    perDrive = (total / s) % d == 0 ? s * (total / (s * d)) + total % s : s * (total / (s * d) + 1);
  }
  // 0xFFFFFFFF itself must also go to the 64-bit field, because in the 32-bit field it would read
  // as the escape.
  if (perDrive > 0xFFFFFFFEu) {
    block.Put("dwBlocksPerDrive", 0xFFFFFFFFu);
    block.Put("qwExtendedBlocksPerDrive", perDrive);
  } else {
    block.Put("dwBlocksPerDrive", perDrive);
  }
  block.Put("wMaximumPhysicalDevicesSupported", maxDrives);
  block.Put("wMaximumPhysicalDrivesPerLogicalUnit", maxDrives);
  block.Put("dwFixedStructureLength", StructBlock::SizeOf(kLogicalDriveConfig));
  // The total length covers any extended maps, so the drive maps have to be written before this
  // runs.
  block.Put("dwTotalStructureLength", config.size());
}

std::vector<uint8_t> BuildConfig(const NewLogicalDrive& drive, uint32_t signature, uint16_t physicalDrives,
                                 uint16_t maxDrives) {
  std::vector<uint8_t> config(StructBlock::SizeOf(kLogicalDriveConfig), 0);
  {
    // This view is built on config.data() and ends with its scope, because writing the drive maps
    // below can grow the vector and move its storage.
    StructBlock block(kLogicalDriveConfig, config.data(), config.size());
    block.Put("dwSignature", signature);
    block.Put("wCPCPort", 2);
    block.Put("bDataDistributionMode", drive.distributionMode);
    block.Put("wPhysicalDrives", physicalDrives);
    block.Put("wAssignedDrives", drive.data.size());
    block.Put("wFaultToleranceMode", drive.faultTolerance);
    block.Put("wDrivesConsumedForFaultTolerance", drive.consumedDrives);
    block.Put("bNumberOfParityGroups", drive.parityGroups);
    block.Put("wBlockSize", 512);
    block.Put("wDistribution", drive.stripBlocks);
    block.Put("bParityDistributionMode",
              drive.faultTolerance == kRaid5 || drive.faultTolerance == kRaid6 ? 3 : 0);
    // 534,765,600 is 65,535 * 255 * 32, the first size whose cylinder count at 32 sectors would
    // hit the escape value 0xFFFF. From there on 63 sectors keep the count lower.
    uint64_t sectors = drive.blocks < 534765600u ? 32 : 63;
    uint64_t cylinders = drive.blocks / (255 * sectors);
    block.Put("wOS", sectors == 32 ? 0xFD00 : 0xFE00);
    block.Put("logicalDriveParamTable.bMaxHeads", 255);
    block.Put("logicalDriveParamTable.bMaxPhysicalHeads", 255);
    block.Put("logicalDriveParamTable.bTranslationSignature", 0xA0);
    block.Put("logicalDriveParamTable.bSectorsPerTrack", sectors);
    block.Put("logicalDriveParamTable.bPhysSectorsPerTrack", sectors);
    // The cylinder table holds only whole cylinders: any other size, and one
    // past the table's reach, is the exact 64-bit size behind 65,535
    // cylinders.
    if (cylinders > 0xFFFE || drive.blocks % (255 * sectors) != 0) {
      block.Put("qwBigBlocksInLogicalDrive", drive.blocks);
      block.Put("logicalDriveParamTable.wMaxCylinders", 0xFFFF);
      block.Put("logicalDriveParamTable.wMaxPhysicalCylinders", 0xFFFF);
      block.Put("logicalDriveParamTable.wLandingZone", 0xFFFF);
      // Set only for a size past the table's reach, not for a smaller one that merely fails to
      // fill its last cylinder.
      if (cylinders > 0xFFFE) block.Put("bLogicalDriveProperty", 0x01);
    } else {
      block.Put("logicalDriveParamTable.wMaxCylinders", cylinders);
      block.Put("logicalDriveParamTable.wMaxPhysicalCylinders", cylinders);
      block.Put("logicalDriveParamTable.wLandingZone", cylinders);
    }
    size_t table = block.Offset("logicalDriveParamTable");
    // Has to follow the writes to the parameter table, as the sum is taken over the bytes they
    // leave there.
    block.Put("logicalDriveParamTable.bChecksum", ParamChecksum(config.data() + table));
    if (drive.dataOffset > 0xFFFFFFFEu) {
      block.Put("dwDataOffset", 0xFFFFFFFFu);
      block.Put("qwExtendedOffsetToData", drive.dataOffset);
    } else {
      block.Put("dwDataOffset", drive.dataOffset);
    }
  }
  WriteDriveMap(config, kLogicalDriveConfig, kDataMapMembers, drive.data, maxDrives);
  WriteDriveMap(config, kLogicalDriveConfig, kSpareMapMembers, drive.spares, maxDrives);
  // Comes last because it reads the drive count, strip size and geometry written above and records
  // the final length of the vector.
  CompleteConfig(config, maxDrives);
  return config;
}

// Returns the first objection it finds, cheapest checks first: the block by itself, then its
// drives, then its extent, then its neighbours. The block passed in is not modified.
std::string CheckConfig(const Configuration& config, uint16_t number, const std::vector<uint8_t>& block,
                        uint16_t maxDrives, CheckMode mode) {
  bool loading = mode == CheckMode::kLoad;
  ConfigView view = DecodeConfig(block, maxDrives);
  // A block without drives describes no logical drive, so nothing further can conflict.
  if (view.assignedDrives == 0) return {};
  // The count and the map must agree because later steps use both: the level is checked against
  // the map's size, while CompleteConfig computes with wAssignedDrives.
  if (view.data.size() != view.assignedDrives)
    return "the data drive map does not hold wAssignedDrives drives";
  if (!ValidDriveCount(view.faultTolerance, view.distributionMode, view.parityGroups, view.data.size())) {
    return "the fault tolerance does not fit the number of data drives";
  }
  if (view.stripBlocks == 0) return "wDistribution is 0";
  if (StructBlock(kLogicalDriveConfig, const_cast<uint8_t*>(block.data()), block.size()).Get("wBlockSize") !=
      512) {
    return "wBlockSize is not 512";
  }
  // The data drives that this number holds now. They decide below whether a failed drive may stay
  // and, for a change, which neighbours belong to the same array.
  DriveSet previous;
  auto existing = config.logicalDrives.find(number);
  if (existing != config.logicalDrives.end())
    previous = DecodeConfig(existing->second.config, maxDrives).data;
  // Each data drive gives up the same extent, so the smallest one limits them all.
  uint64_t smallest = UINT64_MAX;
  for (uint16_t drive : view.data) {
    const PhysicalDrive* found = config.FindDrive(drive);
    if (found == nullptr) return "data drive " + std::to_string(drive) + " does not exist";
    // A failed drive may remain where it already was a member, so a degraded logical drive can
    // still be rewritten, but it may not newly join. A number with no drive entry is refused in
    // every mode.
    if (found->state != DriveState::kOk && previous.count(drive) == 0 && !loading) {
      return "data drive " + std::to_string(drive) + " has failed or is missing";
    }
    smallest = std::min(smallest, found->blocks);
    if (view.spares.count(drive)) return "drive " + std::to_string(drive) + " is both data drive and spare";
  }
  for (uint16_t drive : view.spares) {
    const PhysicalDrive* found = config.FindDrive(drive);
    // Unlike a data drive, a failed spare is refused in a write even if it was listed before.
    if (found == nullptr || (found->state != DriveState::kOk && !loading)) {
      return "spare drive " + std::to_string(drive) + " is missing or failed";
    }
  }
  // The derived fields of an incoming block may be unset or stale, so the extent is computed on a
  // copy.
  std::vector<uint8_t> completed = block;
  CompleteConfig(completed, maxDrives);
  ConfigView sized = DecodeConfig(completed, maxDrives);
  if (sized.blocks == 0) return "the logical drive has no blocks";
  uint64_t end = sized.dataOffset + sized.blocksPerDrive;
  // Testing the reserve first keeps the unsigned subtraction from wrapping on a tiny drive. A
  // drive of 1,000,000 blocks leaves 967,232 for data, the offset included.
  if (smallest <= kReservedBlocksPerDrive || end > smallest - kReservedBlocksPerDrive) {
    return "the logical drive does not fit on its drives";
  }
  // Rewriting a logical drive in place (same drives, same extent) moves
  // nothing, whatever its neighbours are in the middle of (a join or split
  // goes one logical drive at a time).
  if (existing != config.logicalDrives.end()) {
    const ConfigView before = DecodeConfig(existing->second.config, maxDrives);
    if (before.data == view.data && before.dataOffset == sized.dataOffset &&
        before.blocksPerDrive == sized.blocksPerDrive) {
      return {};
    }
  }
  for (const auto& [otherNumber, other] : config.logicalDrives) {
    if (otherNumber == number) continue;
    ConfigView theirs = DecodeConfig(other.config, maxDrives);
    bool shares = std::any_of(view.data.begin(), view.data.end(),
                              [&](uint16_t d) { return theirs.data.count(d) != 0; });
    // A change may take its array onto more or fewer drives while the
    // array's other logical drives still lie on the drives they had.
    const bool sameArray =
        mode == CheckMode::kChange &&
        std::any_of(previous.begin(), previous.end(), [&](uint16_t d) { return theirs.data.count(d) != 0; });
    // Logical drives that share drives must have identical data sets, which is what makes them one
    // array. If 1 and 2 both lie on drives 0 to 3, taking 1 onto 0 to 4 is refused as a plain
    // write and allowed as a change.
    if (shares && theirs.data != view.data && !sameArray) {
      return "data drives overlap logical drive " + std::to_string(otherNumber) + " of another array";
    }
    for (uint16_t drive : view.data) {
      if (theirs.spares.count(drive))
        return "data drive " + std::to_string(drive) + " is a spare of another array";
    }
    // Only spare against data is compared, so arrays may list the same spare; OnDriveLost then
    // gives it to one failed drive at a time.
    for (uint16_t drive : view.spares) {
      if (theirs.data.count(drive))
        return "spare " + std::to_string(drive) + " is a data drive of another array";
    }
    if (shares) {
      uint64_t theirEnd = theirs.dataOffset + theirs.blocksPerDrive;
      // Extents are half-open: 0 to 1,000 and 1,000 to 2,000 touch without overlapping.
      if (sized.dataOffset < theirEnd && theirs.dataOffset < end) {
        return "the logical drive overlaps logical drive " + std::to_string(otherNumber);
      }
    }
  }
  return {};
}

// Decodes every block once and answers later calls from the kept index. The index is built again
// when it was dropped or made for another maxDrives. Although config is const, this writes its
// mutable roles member, so callers need the lock here too.
DriveRole RoleOf(const Configuration& config, uint16_t drive, uint16_t maxDrives) {
  if (config.roles == nullptr || config.roles->maxDrives != maxDrives) {
    auto roles = std::make_shared<Configuration::RoleIndex>();
    roles->maxDrives = maxDrives;
    for (const auto& [number, logical] : config.logicalDrives) {
      ConfigView view = DecodeConfig(logical.config, maxDrives);
      roles->data.insert(view.data.begin(), view.data.end());
      roles->spares.insert(view.spares.begin(), view.spares.end());
    }
    config.roles = std::move(roles);
  }
  // Data is tested first, so a drive found in both sets counts as a data drive.
  if (config.roles->data.count(drive)) return DriveRole::kData;
  return config.roles->spares.count(drive) ? DriveRole::kSpare : DriveRole::kUnassigned;
}

LogicalDriveState StateOf(const Configuration& config, const LogicalDrive& drive, uint16_t maxDrives,
                          int64_t nowMs) {
  LogicalDriveState state;
  ConfigView view = DecodeConfig(drive.config, maxDrives);
  // The default state already carries status 2, not configured.
  if (view.assignedDrives == 0) return state;
  // DataLost finds groups and mirror partners by position, which needs an indexable list.
  std::vector<uint16_t> data(view.data.begin(), view.data.end());
  for (uint16_t number : data) {
    const PhysicalDrive* found = config.FindDrive(number);
    if (found == nullptr || found->state != DriveState::kOk) state.failed.insert(number);
  }
  bool allCovered = !state.failed.empty();
  for (uint16_t number : state.failed) {
    auto spare = config.activeSpares.find(number);
    const PhysicalDrive* standIn =
        spare == config.activeSpares.end() ? nullptr : config.FindDrive(spare->second);
    if (standIn != nullptr && standIn->state == DriveState::kOk && view.spares.count(spare->second)) {
      state.activeSpares.insert(spare->second);
      if (state.rebuildingDrive < 0) state.rebuildingDrive = spare->second;
    } else {
      allCovered = false;
    }
  }
  if (state.failed.empty()) {
    state.unitStatus = 0;
  } else if (DataLost(view.faultTolerance, view.distributionMode, view.parityGroups, data, state.failed)) {
    state.unitStatus = 1;
    state.rebuildingDrive = -1;
  } else if (allCovered) {
    // Spares stand in for every failed drive: rebuilding until the spares
    // hold the data (rebuildBlocks is 0 once a rebuild has finished).
    uint64_t elapsedMs = nowMs > drive.rebuildStartMs ? uint64_t(nowMs - drive.rebuildStartMs) : 0;
    // Multiplying before dividing keeps fractions of a second: 1,500 ms give 1,572,864 blocks. A
    // rebuild of 10,485,760 blocks per drive thus takes 10 seconds and has 6,291,456 left after 4.
    uint64_t written = elapsedMs * kRebuildBlocksPerSecond / 1000;
    if (written >= drive.rebuildBlocks) {
      state.unitStatus = 0;
      state.rebuildingDrive = -1;
    } else {
      state.unitStatus = 5;
      state.blocksLeftToRecover = drive.rebuildBlocks - written;
    }
  } else {
    state.unitStatus = 3;
    state.rebuildingDrive = -1;
  }
  return state;
}

bool RebuildRuns(const Configuration& config, uint16_t maxDrives, int64_t nowMs) {
  return std::any_of(config.logicalDrives.begin(), config.logicalDrives.end(), [&](const auto& entry) {
    // Status 5 needs blocks still to write, so testing rebuildBlocks first skips decoding for
    // drives that cannot be rebuilding.
    return entry.second.rebuildBlocks != 0 && StateOf(config, entry.second, maxDrives, nowMs).unitStatus == 5;
  });
}

void OnDriveLost(Configuration& config, uint16_t lost, uint16_t maxDrives, int64_t nowMs) {
  // A lost stand-in leaves its original uncovered again.
  for (auto it = config.activeSpares.begin(); it != config.activeSpares.end();) {
    it = it->second == lost ? config.activeSpares.erase(it) : std::next(it);
  }
  // Every failed data drive without a stand-in takes the first free spare of
  // its array; the array's logical drives then rebuild.
  for (auto& [number, logical] : config.logicalDrives) {
    ConfigView view = DecodeConfig(logical.config, maxDrives);
    if (view.assignedDrives == 0) continue;
    for (uint16_t drive : view.data) {
      const PhysicalDrive* found = config.FindDrive(drive);
      bool failed = found == nullptr || found->state != DriveState::kOk;
      if (!failed || config.activeSpares.count(drive)) continue;
      for (uint16_t spare : view.spares) {
        const PhysicalDrive* candidate = config.FindDrive(spare);
        // A spare already in use for any failed drive, in this array or another, cannot be taken
        // twice.
        bool busy = std::any_of(config.activeSpares.begin(), config.activeSpares.end(),
                                [&](const auto& entry) { return entry.second == spare; });
        if (candidate != nullptr && candidate->state == DriveState::kOk && !busy) {
          config.activeSpares[drive] = spare;
          break;
        }
      }
    }
  }
  for (auto& [number, logical] : config.logicalDrives) {
    ConfigView view = DecodeConfig(logical.config, maxDrives);
    bool affected = view.data.count(lost) != 0 || view.spares.count(lost) != 0;
    if (!affected) continue;
    bool standIn = std::any_of(view.data.begin(), view.data.end(),
                               [&](uint16_t d) { return config.activeSpares.count(d) != 0; });
    logical.rebuildStartMs = nowMs;
    logical.rebuildBlocks = standIn ? view.blocksPerDrive : 0;
  }
}

Wwid UnitName(uint8_t kind, const Configuration& config, uint16_t number) {
  // The drive number's high byte stands apart, so that numbers past 255 on
  // the largest controllers do not take a smaller number's name.
  const uint8_t unitHigh = uint8_t(config.unit >> 8);
  // Drive number 300 is 0x012C: 0x01 goes to the fifth byte and 0x2C to the last. Number 44 also
  // ends in 0x2C but has 0 in the fifth, so the names differ.
  return {0x57, 0xA5, 0xE0, kind, uint8_t(number >> 8), unitHigh, uint8_t(config.unit), uint8_t(number)};
}

}  // namespace SelkSim
