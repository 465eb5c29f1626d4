// What a controller reports about the inner layout of its logical drives:
// the mirror partners, three-way mirror sets and parity groups of the data
// drives (MIRROR DRIVE PAIR INFO, 0x5D), the configuration a drive is being
// transformed from (SENSE ORIGINAL CONFIGURATION, 0x55) and the unit status
// while rapid parity initialisation is queued or running; and the one
// command that changes that layout in place, JOIN/SPLIT LOGICAL DRIVE (0x5E).

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "selksim/ControllerStatus.h"
#include "selksim/Model.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr const char* kPairs = "MIRROR_DRIVE_PAIR_INFO";
// Marks the drive numbers that are not data drives of the logical drive asked about.
constexpr uint16_t kNoEntry = 0xFFFF;
constexpr size_t kTableEntries = 256;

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
      // The modulo makes the pairing mutual: data drives 2, 3, 8, 9 get the entries 8, 9, 2, 3. An
      // entry here is a drive number, while the cases below store the number of a set or group.
      for (size_t i = 0; i < n; ++i) entries.push_back(data[(i + n / 2) % n]);
      return entries;
    case kRaidTripleMirror:
      if (n < 3 || n % 3 != 0) return {};
      // Six drives form two sets and get 0, 1, 0, 1, 0, 1, so the first, third and fifth drives
      // hold copies of one another.
      for (size_t i = 0; i < n; ++i) entries.push_back(uint16_t(i % (n / 3)));
      return entries;
    case kRaid5:
    case kRaid6: {
      if (view.distributionMode != 7 || view.parityGroups == 0 || n % view.parityGroups != 0) return {};
      const size_t width = n / view.parityGroups;
      // Six drives in two groups have width 3 and get 0, 0, 0, 1, 1, 1.
      for (size_t i = 0; i < n; ++i) entries.push_back(uint16_t(i / width));
      return entries;
    }
    default:
      return {};
  }
}

}  // namespace

// Turns the entries, which follow the order of the data drives, into a table indexed by drive
// number. A logical drive without pairs or groups is answered with an invalid field error, not
// with an empty table.
Completion MirrorDrivePairInfo(const Configuration& config, const Controller& controller, uint16_t number,
                               Transfer& transfer) {
  const LogicalDrive* logical = Find(config, number);
  if (logical == nullptr) return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  const uint16_t maxDrives = controller.maxPhysicalDrives;
  const ConfigView view = DecodeConfig(logical->config, maxDrives);
  const std::vector<uint16_t> entries = Entries(view);
  if (entries.empty()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  // At least 256 entries even on a smaller controller, because the loop that fills the fixed part
  // reads that many.
  std::vector<uint16_t> table(std::max<size_t>(maxDrives, kTableEntries), kNoEntry);
  size_t i = 0;
  // Entries keeps the ascending order of view.data, so the two are walked in step.
  for (uint16_t drive : view.data) table[drive] = entries[i++];

  std::vector<uint8_t> block(StructBlock::SizeOf(kPairs), 0);
  StructBlock b(kPairs, block.data(), block.size());
  for (size_t drive = 0; drive < kTableEntries; ++drive) b.PutElement("pwPairedDrive", drive, table[drive]);
  b.Put("wMaximumPhysicalDrivesPerLogicalUnit", maxDrives);
  // Stored before the block grows, so it counts the fixed part only; dwTotalStructureLength is
  // stored last and includes the extended table.
  b.Put("dwFixedStructureLength", block.size());
  if (maxDrives > kTableEntries) {
    // The full table for every drive number follows the fixed part.
    const size_t extended = block.size();
    // Two bytes per drive: 300 drives add 600 bytes. The resize may move the storage and leave b
    // dangling, hence the new views below.
    block.resize(extended + size_t(maxDrives) * 2, 0);
    for (size_t drive = 0; drive < maxDrives; ++drive)
      PutLittle(block.data() + extended + 2 * drive, table[drive], 2);
    StructBlock(kPairs, block.data(), block.size()).Put("wOffsetToExtendedPairedDrive", extended);
  }
  StructBlock(kPairs, block.data(), block.size()).Put("dwTotalStructureLength", block.size());
  transfer.reply = std::move(block);
  return Completion::Good();
}

// Answers only while a transformation is under way. A saved original block is returned as it is,
// apart from one flag bit; otherwise the current block is copied and its data drives are replaced
// by the original ones.
Completion SenseOriginalConfiguration(const Configuration& config, const Controller& controller,
                                      uint16_t number, int64_t nowMs, Transfer& transfer) {
  const LogicalDrive* logical = Find(config, number);
  if (logical == nullptr || logical->originalData.empty() ||
      TransformationFinished(*logical, BackgroundNowMs(config, nowMs))) {
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  if (!logical->originalConfig.empty()) {
    // Works on a copy, so clearing the flag bit does not touch the stored configuration.
    std::vector<uint8_t> block = logical->originalConfig;
    StructBlock b(kLogicalDriveConfig, block.data(), block.size());
    b.Put("bConfigurationFlags", b.Get("bConfigurationFlags") & ~uint64_t(0x02));
    transfer.reply = std::move(block);
    return Completion::Good();
  }
  const uint16_t maxDrives = controller.maxPhysicalDrives;
  std::vector<uint8_t> block = logical->config;
  StructBlock b(kLogicalDriveConfig, block.data(), block.size());
  // The data map of the original layout replaces the current one in every
  // place the block holds it.
  const size_t shortOffset = b.Offset("dwDriveAssignmentMap");
  const size_t shortSize = b.Size("dwDriveAssignmentMap");
  const size_t bigOffset = b.Offset("pbBigDriveAssignmentMap");
  const size_t bigSize = b.Size("pbBigDriveAssignmentMap");
  // The old bits must go first, since the loop below only adds bits and would otherwise report the
  // union of both layouts.
  std::fill_n(block.begin() + shortOffset, shortSize, 0);
  std::fill_n(block.begin() + bigOffset, bigSize, 0);
  const size_t extended = b.Get("wOffsetToExtendedDriveAssignmentMap");
  const size_t extendedBytes = (size_t(maxDrives) + 7) / 8;
  // The same test as in ReadDriveMap: the full map counts only if its offset is set and it ends
  // inside the block.
  const bool hasExtended = maxDrives > 128 && extended != 0 && extended + extendedBytes <= block.size();
  if (hasExtended) std::fill_n(block.begin() + extended, extendedBytes, 0);
  // Each drive is marked in every map wide enough for it. Drive 130 is bit 2 of byte 16, which
  // lies past a 16-byte big map, so only the full map shows it.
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

namespace {

// Values of bBreakUpFlags. A rollback runs the same code as a join, with the surviving and the
// absorbed drive exchanged.
constexpr uint8_t kBreakUpSplit = 1;
constexpr uint8_t kBreakUpJoin = 2;
constexpr uint8_t kBreakUpRollback = 14;

// Drives consumed for fault tolerance, as the controller counts them.
uint16_t ConsumedDrives(uint8_t faultTolerance, size_t n) {
  // Four mirrored drives consume 2, and six in three-way sets consume 6 - 2 = 4.
  switch (faultTolerance) {
    case kRaidMirror:
      return uint16_t(n / 2);
    case kRaidTripleMirror:
      return uint16_t(n - n / 3);
    default:
      return 0;
  }
}

// The block as the controller keeps it after a join or split: the drive maps
// and level as given, the per-drive extent of the logical drive it came from
// (a mirror's copies lie at the same place on every drive), and the
// break-up request cleared.
std::vector<uint8_t> Settled(std::vector<uint8_t> block, const std::vector<uint8_t>& extentFrom,
                             const DriveSet& data, const DriveSet& spares, uint8_t faultTolerance,
                             uint16_t maxDrives) {
  // Both maps are written afresh: the legacy places cleared, the full maps
  // of a large controller appended again.
  if (maxDrives > 128) block.resize(StructBlock::SizeOf(kLogicalDriveConfig));
  // For a large controller the resize above has cut off any appended maps, so the offsets pointing
  // to them are zeroed as well. WriteDriveMap only sets bits and relies on the maps being clear.
  for (const DriveMapMembers* members : {&kDataMapMembers, &kSpareMapMembers}) {
    StructBlock view(kLogicalDriveConfig, block.data(), block.size());
    std::fill_n(block.begin() + view.Offset(members->shortMap), view.Size(members->shortMap), 0);
    std::fill_n(block.begin() + view.Offset(members->bigMap), view.Size(members->bigMap), 0);
    view.Put(members->extendedOffset, 0);
  }
  // Each call may append a full map and move the block: the data map comes first, the spare map
  // after it. Views of the block are therefore made only after both calls.
  WriteDriveMap(block, kLogicalDriveConfig, kDataMapMembers, data, maxDrives);
  WriteDriveMap(block, kLogicalDriveConfig, kSpareMapMembers, spares, maxDrives);
  StructBlock b(kLogicalDriveConfig, block.data(), block.size());
  StructBlock from(kLogicalDriveConfig, const_cast<uint8_t*>(extentFrom.data()), extentFrom.size());
  // These come from the existing logical drive and overwrite whatever the request block holds in
  // their place.
  for (const char* member :
       {"dwDataOffset", "qwExtendedOffsetToData", "dwBlocksPerDrive", "qwExtendedBlocksPerDrive",
        "dwBlocksOnVolume", "qwBigBlocksInLogicalDrive", "wDistribution"}) {
    b.Put(member, from.Get(member));
  }
  b.Put("wAssignedDrives", data.size());
  b.Put("wFaultToleranceMode", faultTolerance);
  b.Put("wDrivesConsumedForFaultTolerance", ConsumedDrives(faultTolerance, data.size()));
  // The request arrived in this same block, so it is cleared before the block is stored as the
  // configuration.
  b.Put("bBreakUpFlags", 0);
  b.Put("wMaximumPhysicalDevicesSupported", maxDrives);
  b.Put("wMaximumPhysicalDrivesPerLogicalUnit", maxDrives);
  b.Put("dwFixedStructureLength", StructBlock::SizeOf(kLogicalDriveConfig));
  // Read after both maps are in place, so that it counts them.
  b.Put("dwTotalStructureLength", block.size());
  return block;
}

// Whether the drives kept by a split take one copy of each mirror pair (two
// of each three-way set): the layout MIRROR DRIVE PAIR INFO reports.
bool KeepsOneSideOfEachMirror(const ConfigView& view, const DriveSet& kept) {
  // Parity groups give entries too, but Split lets only the two mirror levels reach this function.
  const std::vector<uint16_t> entries = Entries(view);
  if (entries.empty()) return false;
  const std::vector<uint16_t> data(view.data.begin(), view.data.end());
  if (view.faultTolerance == kRaidMirror) {
    for (size_t i = 0; i < data.size(); ++i) {
      // The entry is the partner's drive number, and exactly one of the two must be kept. With
      // pairs 2-8 and 3-9, keeping 2 and 9 passes; keeping 2 and 8 fails, as one pair stays whole
      // and the other is lost.
      if ((kept.count(data[i]) != 0) == (kept.count(entries[i]) != 0)) return false;
    }
    return true;
  }
  // Here the entry is a set number, so the kept drives are counted per set. For drives 0 to 5 the
  // sets are 0, 2, 4 and 1, 3, 5: keeping 0 to 3 leaves two in each and passes.
  std::map<uint16_t, unsigned> perSet;
  for (size_t i = 0; i < data.size(); ++i) {
    if (kept.count(data[i])) ++perSet[entries[i]];
  }
  const size_t sets = data.size() / 3;
  // A set that loses all its drives never enters the map, so the count of two alone would not
  // notice it.
  if (perSet.size() != sets) return false;
  return std::all_of(perSet.begin(), perSet.end(), [](const auto& entry) { return entry.second == 2; });
}

Completion RefusedJoinSplit(Simulator& sim, uint16_t number, const std::string& why) {
  return Refused(sim, "join/split of logical drive " + std::to_string(number) + ": " + why);
}

std::array<uint8_t, 16> NewUniqueId(uint32_t signature, uint32_t objectId, uint16_t number) {
  std::array<uint8_t, 16> id = {0x60, 0x07, 0xA5, 0xE0};
  PutBig(id.data() + 4, signature, 4);
  // The logical drive number takes the low 16 bits and the object id the bits above, so they
  // cannot overlap: object id 5 with number 3 ends in the bytes 00 05 00 03.
  PutBig(id.data() + 8, uint64_t(objectId) << 16 | number, 8);
  return id;
}

// The host sees the volume split off as the next free disk.
void NewHostDisk(Configuration& config, LogicalDrive& logical) {
  // The new logical drive is already in the map, so it is left out by address; its default disk
  // number must not count as taken.
  std::set<uint8_t> disks;
  for (const auto& [number, other] : config.logicalDrives) {
    if (&other != &logical) disks.insert(other.host.disk);
  }
  // Takes the lowest free number, filling gaps. The limit of 0xFF keeps the 8-bit counter from
  // wrapping round without end.
  uint8_t disk = 0;
  while (disks.count(disk) && disk < 0xFF) ++disk;
  logical.host = HostVolume();
  logical.host.disk = disk;
  logical.host.lun = uint8_t(logical.number);
  // Disk 2 becomes /dev/sdc; from 26 on the number itself is appended, as in /dev/sd26.
  logical.host.accessName =
      disk < 26 ? std::string("/dev/sd") + char('a' + disk) : "/dev/sd" + std::to_string(disk);
}

// Makes every check before the first change, so a refused split leaves the configuration as it
// was. The addressed drive keeps the drives named in the block, and the remaining copies become a
// new logical drive.
Completion Split(Simulator& sim, Configuration& config, const Controller& controller, LogicalDrive& primary,
                 const std::vector<uint8_t>& block) {
  const uint16_t maxDrives = controller.maxPhysicalDrives;
  const ConfigView now = DecodeConfig(primary.config, maxDrives);
  const ConfigView asked = DecodeConfig(block, maxDrives);
  StructBlock b(kLogicalDriveConfig, const_cast<uint8_t*>(block.data()), block.size());
  const uint16_t other = uint16_t(b.Get("wOtherVolumeDriveNumber"));
  // The level the kept half must have: a two-way mirror leaves plain striping, a three-way mirror
  // leaves a two-way one.
  uint8_t level;
  if (now.faultTolerance == kRaidMirror) {
    level = kRaid0;
  } else if (now.faultTolerance == kRaidTripleMirror) {
    level = kRaidMirror;
  } else {
    return RefusedJoinSplit(sim, primary.number, "only mirrored logical drives split");
  }
  if (asked.faultTolerance != level)
    return RefusedJoinSplit(sim, primary.number, "wrong fault tolerance for the half");
  // std::includes and std::set_difference need sorted ranges, which DriveSet provides. The size
  // comparison catches a block whose drive count disagrees with its own map.
  if (asked.data.empty() || asked.data.size() != asked.assignedDrives ||
      !std::includes(now.data.begin(), now.data.end(), asked.data.begin(), asked.data.end()) ||
      !KeepsOneSideOfEachMirror(now, asked.data)) {
    return RefusedJoinSplit(sim, primary.number, "the kept drives are not one side of each mirror");
  }
  if (other >= controller.maxLogicalDrives || config.logicalDrives.count(other) != 0) {
    return RefusedJoinSplit(sim, primary.number, "logical drive " + std::to_string(other) + " is not free");
  }
  DriveSet rest;
  std::set_difference(now.data.begin(), now.data.end(), asked.data.begin(), asked.data.end(),
                      std::inserter(rest, rest.end()));
  // Copied because primary.config is replaced below, while the new logical drive still takes its
  // extents from the old one.
  const std::vector<uint8_t> before = primary.config;
  const uint32_t primarySignature = uint32_t(b.Get("dwSignature"));
  const uint32_t newSignature = uint32_t(b.Get("dwOtherVolumeSignature"));
  // The flag in the request is meant for the new logical drive. The primary's own value is read
  // before its block is replaced and is put back afterwards.
  const uint8_t hide = uint8_t(b.Get("bBIOSDisableFlag"));
  const uint8_t primaryFlags = uint8_t(
      StructBlock(kLogicalDriveConfig, primary.config.data(), primary.config.size()).Get("bBIOSDisableFlag"));

  // The primary keeps its number, signature and data on the chosen drives.
  // The halves have no spares.
  primary.config = Settled(block, before, asked.data, {}, level, maxDrives);
  StructBlock kept(kLogicalDriveConfig, primary.config.data(), primary.config.size());
  kept.Put("bBIOSDisableFlag", primaryFlags);
  kept.Put("wOtherVolumeDriveNumber", other);

  // The other copies become a new logical drive holding the same data.
  LogicalDrive split;
  split.number = other;
  split.objectId = sim.NewObjectId();
  split.uniqueId = NewUniqueId(config.signature, split.objectId, other);
  split.label = primary.label;
  split.blocks = primary.blocks;
  // One copy of each mirror remains here at either level, so this half is always RAID 0: two of
  // four mirrored drives, or two of six in three-way sets.
  split.config = Settled(block, before, rest, {}, kRaid0, maxDrives);
  StructBlock made(kLogicalDriveConfig, split.config.data(), split.config.size());
  made.Put("dwSignature", newSignature);
  made.Put("dwOtherVolumeSignature", primarySignature);
  // Each half names the other, which is where a later join can find its partner number.
  made.Put("wOtherVolumeDriveNumber", primary.number);
  made.Put("bBIOSDisableFlag", hide);
  LogicalDrive& added = config.logicalDrives[other];
  added = std::move(split);
  // Needs the entry stored in the map, not the local one, because NewHostDisk recognises its own
  // drive by address.
  NewHostDisk(config, added);
  return Completion::Good();
}

// Checks that both halves hold complete copies at the same place, then writes the joined layout
// into the survivor and erases the other. The survivor keeps its number, label and host volume,
// since only its config and blocks are assigned.
Completion Join(Simulator& sim, Configuration& config, const Controller& controller, LogicalDrive& addressed,
                const std::vector<uint8_t>& block, bool rollBack) {
  const uint16_t maxDrives = controller.maxPhysicalDrives;
  StructBlock b(kLogicalDriveConfig, const_cast<uint8_t*>(block.data()), block.size());
  const uint16_t partnerNumber = uint16_t(b.Get("wOtherVolumeDriveNumber"));
  auto found = config.logicalDrives.find(partnerNumber);
  if (partnerNumber == addressed.number || found == config.logicalDrives.end()) {
    return RefusedJoinSplit(sim, addressed.number,
                            "no partner logical drive " + std::to_string(partnerNumber));
  }
  LogicalDrive& partner = found->second;
  const ConfigView mine = DecodeConfig(addressed.config, maxDrives);
  const ConfigView theirs = DecodeConfig(partner.config, maxDrives);
  const ConfigView asked = DecodeConfig(block, maxDrives);
  DriveSet both = mine.data;
  both.insert(theirs.data.begin(), theirs.data.end());
  // The union is smaller than the sum as soon as one drive is in both halves.
  if (both.size() != mine.data.size() + theirs.data.size()) {
    return RefusedJoinSplit(sim, addressed.number, "the two halves share drives");
  }
  if (asked.data != both || asked.assignedDrives != both.size()) {
    return RefusedJoinSplit(sim, addressed.number, "the drive map is not the drives of both halves");
  }
  // A mirror's copies lie at the same offset on every drive, so halves that differ in size, strip
  // or place cannot form one.
  if (mine.blocks != theirs.blocks || mine.stripBlocks != theirs.stripBlocks ||
      mine.dataOffset != theirs.dataOffset || mine.blocksPerDrive != theirs.blocksPerDrive) {
    return RefusedJoinSplit(sim, addressed.number, "the halves are not the same size and place");
  }
  const bool plain = mine.faultTolerance == kRaid0 && theirs.faultTolerance == kRaid0;
  const bool third = (mine.faultTolerance == kRaid0 && theirs.faultTolerance == kRaidMirror) ||
                     (mine.faultTolerance == kRaidMirror && theirs.faultTolerance == kRaid0);
  const uint8_t level = plain ? kRaidMirror : kRaidTripleMirror;
  // The RAID 0 half holds exactly one copy and so gives the drives per copy. Four plus four make a
  // mirror of 4 * 2 = 8; three plus a mirror of six make a three-way mirror of 3 * 3 = 9.
  const size_t plainSide = mine.faultTolerance == kRaid0 ? mine.data.size() : theirs.data.size();
  const size_t sides = plain ? 2 : 3;
  if ((!plain && !third) || asked.faultTolerance != level || both.size() != plainSide * sides) {
    return RefusedJoinSplit(sim, addressed.number, "the halves do not make a mirror");
  }
  // Joining keeps the addressed drive's data; a rollback gives the partner
  // (the volume the host uses) the addressed drive's data.
  LogicalDrive& survivor = rollBack ? partner : addressed;
  LogicalDrive& absorbed = rollBack ? addressed : partner;
  // The joined drive keeps the spares the block names, but for the drives
  // it now holds.
  DriveSet spares;
  std::set_difference(asked.spares.begin(), asked.spares.end(), both.begin(), both.end(),
                      std::inserter(spares, spares.end()));
  std::vector<uint8_t> joined = Settled(block, addressed.config, both, spares, level, maxDrives);
  StructBlock j(kLogicalDriveConfig, joined.data(), joined.size());
  // Must be read before survivor.config is replaced below.
  j.Put("dwSignature",
        StructBlock(kLogicalDriveConfig, survivor.config.data(), survivor.config.size()).Get("dwSignature"));
  j.Put("dwOtherVolumeSignature", 0);
  j.Put("wOtherVolumeDriveNumber", 0);
  survivor.config = std::move(joined);
  // In a rollback the survivor is the partner, so it takes over the addressed drive's block count
  // too.
  survivor.blocks = addressed.blocks;
  // A copy, because absorbed refers to the map entry that the erase destroys.
  const uint16_t gone = absorbed.number;
  DissolvePair(config, gone);
  config.cacheOff.erase(gone);
  config.logicalDrives.erase(gone);
  return Completion::Good();
}

}  // namespace

// Picks split, join or rollback by bBreakUpFlags. The configuration signature is raised only after
// success, so the unique id that a split creates still carries the signature from before.
Completion JoinSplitLogicalDrive(Simulator& sim, Configuration& config, const Controller& controller,
                                 uint16_t number, const Transfer& transfer) {
  const size_t minimum = StructBlock::SizeOf(kLogicalDriveConfig);
  if (transfer.data == nullptr || transfer.length < minimum) {
    sim.Refuse("the join/split block is shorter than " + std::to_string(minimum) + " bytes");
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  auto found = config.logicalDrives.find(number);
  if (found == config.logicalDrives.end()) return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  // A private copy of at most 64 KiB, however long the transfer is.
  const std::vector<uint8_t> block(transfer.data, transfer.data + std::min<size_t>(transfer.length, 0x10000));
  const uint8_t action =
      uint8_t(StructBlock(kLogicalDriveConfig, const_cast<uint8_t*>(block.data()), block.size())
                  .Get("bBreakUpFlags"));
  Completion done;
  if (action == kBreakUpSplit) {
    done = Split(sim, config, controller, found->second, block);
  } else if (action == kBreakUpJoin || action == kBreakUpRollback) {
    // A rollback erases the addressed logical drive, so found must not be used after this call.
    done = Join(sim, config, controller, found->second, block, action == kBreakUpRollback);
  } else {
    return RefusedJoinSplit(sim, number, "bBreakUpFlags " + std::to_string(action) + " asks for nothing");
  }
  if (done.scsiStatus != 0) return done;
  config.ConfigurationChanged();
  ++config.signature;
  sim.Changed(1, controller.objectId, true);
  return done;
}

namespace {

// A rate of 0 means that none is set and the common rebuild rate applies.
uint64_t ParityRate(const LogicalDrive& logical) {
  return logical.parityInitBlocksPerSecond != 0 ? logical.parityInitBlocksPerSecond : kRebuildBlocksPerSecond;
}

}  // namespace

// Any other unit status takes precedence over parity initialisation. Progress is not stored but
// worked out from the clock, so the status returns to 0 by itself once enough time has passed.
uint8_t WithParityInitialisation(const LogicalDrive& logical, int64_t nowMs, uint8_t unitStatus) {
  if (unitStatus != 0 || logical.parityInitBlocks == 0) return unitStatus;
  if (logical.parityInitQueued) return kStatusParityInitQueued;
  const uint64_t elapsedMs =
      nowMs > logical.parityInitStartMs ? uint64_t(nowMs - logical.parityInitStartMs) : 0;
  // Multiplied before dividing so that parts of a second count. At 500 blocks per second, 3000 ms
  // give 1500 blocks: 2000 are still running then and done at 4000 ms.
  const uint64_t written = elapsedMs * ParityRate(logical) / 1000;
  return written >= logical.parityInitBlocks ? unitStatus : kStatusParityInitRunning;
}

// Uses the same arithmetic as WithParityInitialisation, so the two agree on when the work ends.
// While it is queued, the full count is left.
uint64_t ParityInitialisationBlocksLeft(const LogicalDrive& logical, int64_t nowMs) {
  if (logical.parityInitBlocks == 0 || logical.parityInitQueued) return logical.parityInitBlocks;
  const uint64_t elapsedMs =
      nowMs > logical.parityInitStartMs ? uint64_t(nowMs - logical.parityInitStartMs) : 0;
  const uint64_t written = elapsedMs * ParityRate(logical) / 1000;
  // Compared before subtracting, because the unsigned difference would wrap once the time runs
  // past the end. With 2000 blocks and 1500 written, 500 are left.
  return written >= logical.parityInitBlocks ? 0 : logical.parityInitBlocks - written;
}

}  // namespace SelkSim
