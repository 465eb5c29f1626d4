// The planning methods of the array model, the order in which a plan is
// written, the commit, and the running engine's cache of models.

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Map.h"
#include "common/TraceLog.h"
#include "core/DeviceLookup.h"
#include "core/EngineState.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/PlanRecords.h"
#include "operations/transform/ConfigurationCommands.h"
#include "operations/transform/VirtualArray.h"
#include "operations/transform/VirtualArraySupport.h"
#include "schema/Array.h"

namespace {

// How many failed drives a level survives (-1: a level not known here).
int FailuresSurvived(const Common::string& raid) {
  // Number of drive failures each level is sure to survive, whichever drives fail: a RAID 10 of
  // eight drives counts 1, although it can outlive more when the failures fall in different pairs.
  // PlanCommit compares two of these values to decide whether a migration lowers protection.
  static const std::pair<const char*, int> kSurvived[] = {
      {"ATTR_VALUE_RAID_0", 0},     {"ATTR_VALUE_RAID_1", 1},     {"ATTR_VALUE_RAID_10", 1},
      {"ATTR_VALUE_RAID_1E", 1},    {"ATTR_VALUE_RAID_4", 1},     {"ATTR_VALUE_RAID_5", 1},
      {"ATTR_VALUE_RAID_50", 1},    {"ATTR_VALUE_RAID_1TMZ", 2},  {"ATTR_VALUE_RAID_10TMZ", 2},
      {"ATTR_VALUE_RAID_1ADM", 2},  {"ATTR_VALUE_RAID_10ADM", 2}, {"ATTR_VALUE_RAID_6", 2},
      {"ATTR_VALUE_RAID_60", 2},    {"ATTR_VALUE_RAID_51", 3},    {"ATTR_VALUE_RAID_61", 5},
  };
  for (const auto& [level, survived] : kSurvived)
    if (raid == level) return survived;
  // PlanCommit skips the comparison when either level gives -1, so a level missing from the table
  // raises no question about lost tolerance.
  return -1;
}

// Two-way mirrors need an even number of drives, which is why AddPhysicalDrives tests for them
// when the new count is odd. RAID 1E and the triple mirrors are left out on purpose of that test.
bool IsMirror(const Common::string& raid) {
  return raid == "ATTR_VALUE_RAID_1" || raid == "ATTR_VALUE_RAID_10";
}

bool IsTripleMirror(const Common::string& raid) {
  return raid == "ATTR_VALUE_RAID_1TMZ" || raid == "ATTR_VALUE_RAID_10TMZ";
}

// Makes the target hold exactly the source's drives. The target is emptied first, so the two
// arguments must not be the same map.
void Assign(PhysicalDriveMap& target, const DriveMap& source) {
  target.ClearAll();
  target |= source;
}

typedef Common::map<Common::string, Common::shared_ptr<VirtualArray>> ModelCache;

const Core::EngineState::PartKind kModelCache;

// The running engine's models (core/EngineState.h).
ModelCache& Cache() { return Core::EngineState::Current().Part<ModelCache>(kModelCache); }

// Records how many of n drives hold no data: RAID 5 over 6 drives has 5 data drives, so 1 is
// stored. It reads the planned level and parity groups, so both must be set before the call. It
// refuses nothing itself; a count of 0 data drives is caught by Restripe.
void SetDataDriveCount(VirtualLogicalDrive& model, uint16_t n) {
  const uint16_t dd = DataDriveCountOf(model.planned.raid, n, model.planned.parityGroups);
  model.planned.drivesForFaultTolerance = uint8_t(n - dd);
}

}  // namespace

// Works out the planned blocks per drive from the planned level, drive map, parity groups and
// stripe, so a planning method must set all of these first. On refusal the old blocks per drive
// stay, and the planning methods carry on without looking at the result, because the recorded
// refusal is what later stops the commit.
bool VirtualArray::Restripe(VirtualLogicalDrive& model) {
  LogicalDriveGeometry& g = model.planned;
  const uint16_t dd = DataDriveCountOf(g.raid, uint16_t(g.dataDrives.Count()), g.parityGroups);
  if (dd == 0 || g.stripe == 0) {
    Refuse(dd == 0 ? "a logical drive would have no data drives" : "a logical drive has a stripe size of 0");
    return false;
  }
  g.blocksPerDrive = StripedBlocksPerDrive(g.usableBlocks, g.stripe, dd);
  return true;
}

// Spreads every logical drive over the enlarged drive set and lays them out again from block 0.
// For each one the order matters: parity groups, then level, then drive map, then restripe, then
// offset, since each step reads what the one before it left.
void VirtualArray::AddPhysicalDrives(const DriveMap& drives, bool adjustParityGroups, uint32_t newAlignment) {
  plannedDrives |= drives;
  const bool aligned = GetCapabilityMaskLDAlignment();
  if (aligned) alignment = newAlignment;
  const uint16_t added = uint16_t(drives.Count());
  const uint16_t n = uint16_t(plannedDrives.Count());
  uint64_t p = 0;
  for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    LogicalDriveGeometry& g = it->planned;
    if (adjustParityGroups && IsGroupedParity(g.raid)) {
      // The group size comes from the drive map as it was before the addition, so this must run
      // before the new map is assigned below. With 2 groups over 6 drives a group has 3 drives,
      // and adding 3 drives gives 3 groups.
      const uint16_t perGroup = g.parityGroups != 0 ? uint16_t(g.dataDrives.Count() / g.parityGroups) : 0;
      if (perGroup == 0) {
        Refuse("the parity groups do not divide the drives");
      } else {
        g.parityGroups = uint8_t(g.parityGroups + added / perGroup);
      }
    }
    SetDataDriveCount(*it, n);
    // A mirror cannot use an odd count, so the level changes if the controller offers a
    // replacement. A RAID 1 of 2 drives plus 1 gives n = 3 and becomes RAID 5; plus 3 gives n = 5
    // and becomes RAID 6 where offered, otherwise RAID 5. The stripe changes with the level to
    // that level's default.
    if (IsMirror(g.raid) && n % 2 != 0) {
      if (n >= 4 && raid6Offered) {
        g.stripe = raid6DefaultStripe;
        g.raid = "ATTR_VALUE_RAID_6";
      } else if (raid5Offered) {
        g.stripe = raid5DefaultStripe;
        g.raid = "ATTR_VALUE_RAID_5";
      }
      // The count stored above was worked out for the mirror level, so it is worked out again for
      // the level just chosen.
      SetDataDriveCount(*it, n);
    }
    Assign(g.dataDrives, plannedDrives);
    Restripe(*it);
    // Raises p itself, so the gap that alignment leaves is counted before the offset is stored and
    // the next logical drive starts after this one's end.
    if (aligned) it->AlignOffset(p, alignment);
    g.dataOffset = p;
    p = g.dataOffset + g.blocksPerDrive;
  }
}

// Closes the space between logical drives by moving them towards block 0; sizes do not change.
// With alignment on, the drives ahead of the first real gap keep their places. If no gap is found,
// the whole list is laid out again from 0.
void VirtualArray::RemoveGaps() {
  const bool aligned = GetCapabilityMaskLDAlignment();
  LogicalDriveList::iterator start = logicalDrives.Begin();
  uint64_t position = 0;
  if (aligned) {
    uint64_t e = 0;
    for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
      // The alignment is in bytes and offsets are in 512-byte blocks. A unit of 0 is made 1,
      // because unit - 1 would otherwise wrap to the largest value and no gap could exceed it.
      uint64_t unit = it->current.alignment / 512;
      if (unit == 0) unit = 1;
      // Space smaller than one unit is only alignment padding. With a unit of 512 and a previous
      // end of 1000, a drive at 1024 leaves 24 blocks and is passed over, while one at 1536 leaves
      // 536 and the move starts there from position 1000. The subtraction is unsigned, so the list
      // must be in rising offset order.
      if (it->current.dataOffset - e > unit - 1) {
        start = it;
        position = e;
        break;
      }
      e = it->current.dataOffset + it->current.blocksPerDrive;
    }
  }
  uint64_t p = position;
  for (LogicalDriveList::iterator it = start; it != logicalDrives.End(); ++it) {
    if (aligned) it->AlignOffset(p, alignment);
    it->planned.dataOffset = p;
    p = it->planned.dataOffset + it->planned.blocksPerDrive;
  }
  // The array's alignment may waste so much space that the layout no longer fits. The same drives
  // are then laid out again from the same position with the alignment each has now. Without
  // alignment there is no padding to win back, so no second pass is tried.
  if (!aligned || Capacity() >= p) return;
  p = position;
  for (LogicalDriveList::iterator it = start; it != logicalDrives.End(); ++it) {
    it->planned.alignment = it->current.alignment;
    it->AlignOffset(p, it->current.alignment);
    it->planned.dataOffset = p;
    p = it->planned.dataOffset + it->planned.blocksPerDrive;
  }
}

// Raises logical drives with a smaller alignment to the array's and leaves larger ones as they
// are, then places them all from block 0. With an array alignment of 262144 bytes the unit is 512
// blocks, so a drive that would start at 1000 starts at 1024. Sizes are untouched, and whether the
// result fits is left to the later checks.
void VirtualArray::AlignLogicalDrives() {
  uint64_t p = 0;
  for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    uint32_t unit;
    if (it->current.alignment < alignment) {
      it->planned.alignment = alignment;
      unit = alignment / 512;
    } else {
      unit = it->current.alignment / 512;
    }
    RaiseToMultiple(p, unit);
    it->planned.dataOffset = p;
    p = it->planned.dataOffset + it->planned.blocksPerDrive;
  }
}

// Plans the same logical drives on another set of data drives and spares. The level, stripe and
// parity groups stay, while the blocks per drive follow from the new drive count: fewer drives
// mean a longer extent on each.
void VirtualArray::ReplacePhysicalDrives(const DriveMap& dataDrives, const DriveMap& spares,
                                         uint32_t newAlignment, uint64_t limit) {
  Assign(plannedDrives, dataDrives);
  Assign(spareDrives, spares);
  const bool aligned = GetCapabilityMaskLDAlignment();
  if (aligned) alignment = newAlignment;
  uint64_t p = 0;
  for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    Assign(it->planned.dataDrives, plannedDrives);
    it->clearDriveTypeMix = true;
    Restripe(*it);
    if (aligned) it->AlignOffset(p, alignment);
    it->planned.dataOffset = p;
    p = it->planned.dataOffset + it->planned.blocksPerDrive;
  }
  // The space is judged by the caller's limit here and not by Capacity. When the new alignment
  // runs past it, a second pass goes back to each logical drive's current alignment.
  if (!aligned || limit >= p) return;
  p = 0;
  for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    it->planned.alignment = it->current.alignment;
    it->AlignOffset(p, it->current.alignment);
    it->planned.dataOffset = p;
    p = it->planned.dataOffset + it->planned.blocksPerDrive;
  }
}

void VirtualArray::RemovePhysicalDrives(const DriveMap& drives, bool adjustParityGroups,
                                        uint32_t newAlignment) {
  // The caller's map is constant, so the inversion is done on a copy; the AND then clears exactly
  // the removed drives from the planned set.
  PhysicalDriveMap kept(drives);
  kept.Invert();
  plannedDrives &= kept;
  const bool aligned = GetCapabilityMaskLDAlignment();
  if (aligned) alignment = newAlignment;
  const uint16_t removed = uint16_t(drives.Count());
  const uint16_t n = uint16_t(plannedDrives.Count());
  uint64_t p = 0;
  for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    LogicalDriveGeometry& g = it->planned;
    if (adjustParityGroups && IsGroupedParity(g.raid)) {
      // Again taken from the old drive map, before it is replaced below. With 2 groups of 3,
      // removing 3 drives leaves 1 group; removing 6 gives 6 / 3 = 2, which would leave no group,
      // so the plan is refused and the group count is not lowered.
      const uint16_t perGroup = g.parityGroups != 0 ? uint16_t(g.dataDrives.Count() / g.parityGroups) : 0;
      if (perGroup == 0 || removed / perGroup >= g.parityGroups) {
        Refuse("the parity groups do not divide the drives");
      } else {
        g.parityGroups = uint8_t(g.parityGroups - removed / perGroup);
      }
      SetDataDriveCount(*it, n);
    } else if (IsTripleMirror(g.raid)) {
      SetDataDriveCount(*it, n);
    }
    Assign(g.dataDrives, plannedDrives);
    Restripe(*it);
    if (aligned) it->AlignOffset(p, alignment);
    g.dataOffset = p;
    p = g.dataOffset + g.blocksPerDrive;
  }
}

// Changes level, groups, stripe and parity layout on the drives the logical drive already has,
// then moves every logical drive to follow the new size. CheckMigration and MigrationCheck::Fits
// repeat this arithmetic without touching the model, so a change to the layout here has to be made
// there too.
void VirtualArray::MigrateLogicalDrive(uint16_t number, const Common::string& raid, uint8_t parityGroups,
                                       uint16_t stripe, const Common::string& parityShift,
                                       const Common::string& parityDistribution) {
  const bool aligned = GetCapabilityMaskLDAlignment();
  uint64_t p = 0;
  for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    LogicalDriveGeometry& g = it->planned;
    if (it->number == number) {
      g.parityGroups = parityGroups;
      g.stripe = stripe;
      g.raid = raid;
      g.parityShift = parityShift;
      g.parityDistribution = parityDistribution;
      // Must come after the level and parity groups are set, since it reads both.
      SetDataDriveCount(*it, uint16_t(g.dataDrives.Count()));
      Restripe(*it);
    }
    // Only the position is raised; the planned alignment is not changed, unlike in the methods
    // that call AlignOffset with a new one.
    if (aligned) RaiseToMultiple(p, it->current.alignment / 512);
    g.dataOffset = p;
    p = g.dataOffset + g.blocksPerDrive;
  }
}

bool VirtualArray::MigrationFits(uint16_t number, const Common::string& raid, uint8_t parityGroups,
                                 uint16_t stripe) const {
  return CheckMigration(number, raid, parityGroups).Fits(stripe);
}

// Does the part of a migration's layout that does not depend on the stripe: it places the logical
// drives ahead of the chosen one and finds that one's data-drive count. The result keeps a pointer
// to this model and an iterator into its list, so it must not outlive either.
VirtualArray::MigrationCheck VirtualArray::CheckMigration(uint16_t number, const Common::string& raid,
                                                          uint8_t parityGroups) const {
  MigrationCheck check;
  check.m_array = this;
  check.m_number = number;
  check.m_raid = raid;
  check.m_groups = parityGroups;
  check.m_refused = !refusal.IsEmpty();
  // A plan refused earlier stays refused whatever is migrated, so nothing more is worked out and
  // Fits answers false.
  if (check.m_refused) return check;
  check.m_aligned = GetCapabilityMaskLDAlignment();
  LogicalDriveList::const_iterator it = logicalDrives.Begin();
  for (; it != logicalDrives.End(); ++it) {
    const LogicalDriveGeometry& g = it->planned;
    if (it->number == number) {
      // As Restripe would, refusing what it refuses.
      check.m_found = true;
      check.m_dataDrives = DataDriveCountOf(raid, uint16_t(g.dataDrives.Count()), parityGroups);
      break;
    }
    check.m_placed.Place(check.m_aligned, it->current.alignment, g.blocksPerDrive);
  }
  check.m_drive = it;
  if (check.m_found) {
    check.m_alone = true;
    // Looks for a second logical drive with the same number. MigrateLogicalDrive would change that
    // one as well, so the answer would then not rest on the first one's data-drive count alone.
    for (++it; it != logicalDrives.End() && check.m_alone; ++it) check.m_alone = it->number != number;
  }
  return check;
}

bool VirtualArray::MigrationCheck::Fits(uint16_t stripe) const {
  if (m_refused) return false;
  // Works on a copy, so one check can be asked for many stripe sizes, each starting from the same
  // stored position.
  Placement placed = m_placed;
  if (m_found) {
    // These are the two cases Restripe refuses. When the number is not in the list, nothing would
    // be restriped, so the stripe is not looked at and only the existing layout is tested.
    if (m_dataDrives == 0 || stripe == 0) return false;
    for (LogicalDriveList::const_iterator it = m_drive; it != m_array->logicalDrives.End(); ++it) {
      uint64_t blocksPerDrive = it->planned.blocksPerDrive;
      if (it == m_drive) {
        blocksPerDrive = StripedBlocksPerDrive(it->planned.usableBlocks, stripe, m_dataDrives);
      } else if (it->number == m_number) {
        // Another logical drive of the same number changes as well.
        const uint16_t dd = DataDriveCountOf(m_raid, uint16_t(it->planned.dataDrives.Count()), m_groups);
        if (dd == 0) return false;
        blocksPerDrive = StripedBlocksPerDrive(it->planned.usableBlocks, stripe, dd);
      }
      placed.Place(m_aligned, it->current.alignment, blocksPerDrive);
    }
  }
  // The first comparison comes before Capacity is asked, so an array whose reserved blocks exceed
  // its drive size fails here.
  return m_array->plannedTotalBlocksPerPhysicalDrive >= m_array->reservedBlocksPerPhysicalDrive &&
         m_array->Capacity() >= placed.end;
}

// With 262144-byte alignment, extents of 1000 and 500 blocks go to 0 and 1024, and the end becomes
// 1524. On equal offsets the later one sets the end.
void VirtualArray::MigrationCheck::Placement::Place(bool aligned, uint32_t alignment,
                                                    uint64_t blocksPerDrive) {
  if (aligned) RaiseToMultiple(position, alignment / 512);
  const uint64_t dataOffset = position;
  position = dataOffset + blocksPerDrive;
  if (dataOffset >= highest) {
    highest = dataOffset;
    end = dataOffset + blocksPerDrive;
  }
}

// Sets a new size and moves the logical drives to follow it. It cannot shrink a drive: a request
// below the current size leaves the current size in the plan.
void VirtualArray::ExtendLogicalDrive(uint16_t number, uint64_t usableBlocks) {
  const bool aligned = GetCapabilityMaskLDAlignment();
  uint64_t p = 0;
  for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    LogicalDriveGeometry& g = it->planned;
    if (it->number == number) {
      // Cut to whole cylinders, but never below the size the drive has: one
      // that is not whole cylinders would lose its last blocks.
      const uint64_t whole = WholeCylinderBlocks(usableBlocks, it->sectorsPerTrack);
      // With 32 sectors per track a cylinder has 255 * 32 = 8160 blocks, so a request for 1000000
      // is cut to 122 cylinders, 995520 blocks. If the drive already has 998000 blocks, it keeps
      // 998000.
      g.usableBlocks = whole > it->current.usableBlocks ? whole : it->current.usableBlocks;
      Restripe(*it);
    }
    if (aligned) RaiseToMultiple(p, it->current.alignment / 512);
    g.dataOffset = p;
    p = g.dataOffset + g.blocksPerDrive;
  }
}

void VirtualArray::DeleteLogicalDrive(uint16_t number) {
  for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    if (it->number == number) {
      logicalDrives.Erase(it);
      // The iterator is no longer valid after the erase, so the loop must end here.
      break;
    }
  }
  // Runs whether or not the number was found, so the call also closes gaps that were there before.
  RemoveGaps();
}

// Puts the logical drive after the last one in the list. Its planned blocks per drive are used as
// they come, with no restripe here, so the caller must have set them for this array's drives.
void VirtualArray::AppendLogicalDrive(VirtualLogicalDrive model) {
  uint64_t p = 0;
  if (!logicalDrives.IsEmpty()) {
    LogicalDriveList::iterator last = logicalDrives.End();
    --last;
    p = last->planned.dataOffset + last->planned.blocksPerDrive;
    model.planned.ioBypass = plannedAcceleratedIOPath;
  } else {
    // The first logical drive settles the planned I/O path for the whole array: it is accelerated
    // only if both the drive and the array use it now. Those appended later take over that choice.
    plannedAcceleratedIOPath = model.current.ioBypass && currentAcceleratedIOPath;
    model.planned.ioBypass = plannedAcceleratedIOPath;
  }
  if (GetCapabilityMaskLDAlignment()) model.AlignOffset(p, alignment);
  Assign(model.planned.dataDrives, plannedDrives);
  model.planned.dataOffset = p;
  model.clearDriveTypeMix = true;
  logicalDrives.PushBack(model);
}

// Repeatedly picks a changed logical drive whose planned extent is clear of where its neighbours
// are at that moment. Each pass places one or gives up, so the loop ends. Only direct neighbours
// are compared, which relies on the list being in offset order.
bool VirtualArray::CommitOrder(LogicalDriveList& order) {
  LogicalDriveList pending;
  for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    if (it->IsChanged()) pending.PushBack(*it);
  }
  while (!pending.IsEmpty()) {
    bool placed = false;
    for (LogicalDriveList::iterator waiting = pending.Begin(); waiting != pending.End(); ++waiting) {
      LogicalDriveList::iterator model = logicalDrives.Begin();
      while (model != logicalDrives.End() && !model->HasSameNumber(*waiting)) ++model;
      if (model == logicalDrives.End()) continue;
      const uint64_t start = model->planned.dataOffset;
      const uint64_t end = start + model->planned.blocksPerDrive;
      bool placeable = true;
      if (model != logicalDrives.Begin()) {
        LogicalDriveList::iterator previous = model;
        --previous;
        // Say A is at 0 to 100 and B at 200 to 300, and the plan is A to 250 and B from 250. A
        // must wait because 250 is past B's start at 200; B can move since 250 is past A's end at
        // 100; then A fits.
        placeable = start >= previous->current.dataOffset + previous->current.blocksPerDrive;
      }
      LogicalDriveList::iterator next = model;
      ++next;
      if (next != logicalDrives.End()) placeable = placeable && next->current.dataOffset >= end;
      if (!placeable) continue;
      // Records the move as done, so the next pass compares against the new place. This changes
      // the model itself, also when the method later returns false, and the copy put in the order
      // carries these values too.
      model->current.dataOffset = start;
      model->current.blocksPerDrive = model->planned.blocksPerDrive;
      order.PushBack(*model);
      pending.Erase(waiting);
      placed = true;
      break;
    }
    if (!placed) return false;
  }
  return true;
}

// Works through the changed logical drives in commit order and stops at the first failure. The
// plan may then already hold some configurations, so it must be used only when the result is a
// success.
Core::OperationReturn VirtualArray::PlanCommit(bool heal, CommitPlan& plan) {
  Core::OperationReturn result;
  plan.clear();
  Schema::Array* array = dynamic_cast<Schema::Array*>(arrayDevice.Get());
  if (array == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  if (!IsValid(heal)) {
    Core::OperationReturn refused(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    const char* reason = RefusalReason(heal);
    if (reason != nullptr)
      Core::AttributePublisher::Publish(refused,
                                        Core::Attribute("ATTR_NAME_OPERATION_FAILURE_REASON", reason));
    return refused;
  }
  // Looks at the whole planned layout, not just the changed drives, because the same answer goes
  // into every block written below.
  bool gaps = false;
  if (GetCapabilityMaskLDAlignment()) {
    const VirtualLogicalDrive* previous = nullptr;
    for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
      if (previous != nullptr &&
          it->planned.dataOffset != previous->planned.dataOffset + previous->planned.blocksPerDrive)
        gaps = true;
      previous = &*it;
    }
  }
  LogicalDriveList order;
  if (!CommitOrder(order)) {
    // Every remaining logical drive would run into a neighbour: nothing is
    // written rather than a layout that overlaps.
    Common::Trace("Logical drives cannot be moved without overlapping a neighbour");
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  // These are the copies made by CommitOrder: their current offset and blocks per drive already
  // equal the planned ones, but the current level and stripe are still the old values compared
  // below.
  for (LogicalDriveList::iterator it = order.Begin(); it != order.End() && result.IsSuccess(); ++it) {
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(it->number, 0, 0);
    if (!PerformBmicCommandAndReport(sense, *array, result)) break;
    // The plan is written over what the controller reports now, so the block is read afresh for
    // each logical drive.
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
    bool failed = false;
    if (heal) {
      SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(it->number, 0, 0);
      if (!PerformBmicCommandAndReport(status, *array, result)) break;
      failed = status.GetData()[0] == 1;
    }
    if (!it->WriteConfiguration(*array, block, spareDrives, gaps)) {
      Common::Trace("The controller cannot hold the data offset of logical drive %u", unsigned(it->number));
      return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    }
    const Common::string named = plannedAs.IsEmpty() ? arrayDevice->GetUniqueId() : plannedAs;
    Operations::RecordPlannedChange(it->device, it->current.raid, it->planned.raid, it->current.stripe,
                                    it->planned.stripe, false);
    // A level that survives fewer failed drives does so from the start of
    // the transformation: asked and said.
    const int survivedNow = FailuresSurvived(it->current.raid);
    // Going from RAID 6 to RAID 5 gives 2 and 1 and asks about less tolerance; going from RAID 5
    // to RAID 0 gives 0 and asks about having none.
    const int survivedAfter = FailuresSurvived(it->planned.raid);
    if (it->device.Get() != nullptr && survivedNow >= 0 && survivedAfter >= 0 && survivedAfter < survivedNow) {
      Core::PlanAsk(survivedAfter == 0 ? "STR_WARNING_MIGRATE_NO_FAULT_TOLERANCE"
                                       : "STR_WARNING_MIGRATE_LESS_FAULT_TOLERANCE",
                    it->device.Get());
      Core::PlanNote("STR_PLAN_TOLERANCE_LOST_AT_START", it->device.Get());
    }
    // Laid out again; in another array when it moves there.
    if (it->device.Get() != nullptr) {
      const Common::shared_ptr<Core::Device> holder = it->device->GetParent();
      // The array is named only when it differs from the logical drive's present parent; an empty
      // string stands for staying where it is.
      Core::PlanRelaid(*it->device, holder.Get() != nullptr && holder->GetUniqueId() != named ? named
                                                                                                : Common::string());
    }
    if (it->device.Get() != nullptr) {
      // Its size, and what follows from its new layout.
      Core::Device& drive = *it->device;
      Core::PlanChangeTo(drive, "ATTR_NAME_USEABLE_BLOCKS", Common::ToString(it->planned.usableBlocks));
      Core::PlanAssume(drive, "ATTR_NAME_BLOCKS_PER_DRIVE", Common::ToString(it->planned.blocksPerDrive));
      Core::PlanAssume(drive, "ATTR_NAME_DATA_OFFSET", Common::ToString(it->planned.dataOffset));
      // Counts the space on all drives, parity or mirror copies included: 1000 blocks on each of 4
      // drives gives 4000.
      Core::PlanAssume(drive, "ATTR_NAME_TOTAL_BLOCKS",
                       Common::ToString(it->planned.blocksPerDrive * it->planned.dataDrives.Count()));
      Core::PlanAssume(drive, "ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE",
                       Common::ToString(uint64_t(it->planned.drivesForFaultTolerance)));
    }
    plan.push_back(Configuration{it->number, heal && failed, block});
  }
  // The array as the configurations leave it: its data drives, its space;
  // the spares they leave out are no longer the array's.
  if (result.IsSuccess() && !plan.empty()) {
    std::vector<Operations::PlannedExtent> extents;
    // Takes every logical drive, moved or not, since the extents describe the array's whole
    // layout.
    for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it)
      extents.push_back({it->planned.dataOffset, it->planned.blocksPerDrive, int(it->number)});
    Operations::RecordArrayLayout(FindControllingDevice(arrayDevice),
                                  plannedAs.IsEmpty() ? arrayDevice->GetUniqueId() : plannedAs, plannedDrives,
                                  extents);
    bool faultTolerant = false;
    for (LogicalDriveList::iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it)
      faultTolerant = faultTolerant || it->planned.raid != "ATTR_VALUE_RAID_0";
    Core::PlanAssume(*arrayDevice, "ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE",
                     faultTolerant ? "ATTR_VALUE_HAS_FAULT_TOLERANT_DRIVE_TRUE" : "");
    Operations::RecordReleasedSpares(arrayDevice, spareDrives);
  }
  return result;
}

Core::OperationReturn VirtualArray::Commit(bool heal) {
  CommitPlan plan;
  Core::OperationReturn result = PlanCommit(heal, plan);
  // When Apply returns false, the planning result goes back to the caller and no configuration is
  // sent.
  if (!Core::Apply(result)) return result;
  return SendCommit(plan);
}

Core::OperationReturn VirtualArray::SendCommit(const CommitPlan& plan) {
  Core::OperationReturn result;
  Schema::Array* array = dynamic_cast<Schema::Array*>(arrayDevice.Get());
  if (array == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  // The order must be kept, and a failure must end the loop: a later logical drive may be moving
  // into space that an earlier one was to leave. What was sent before the failure is not taken
  // back.
  for (const Configuration& configuration : plan) {
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = configuration.block;
    if (configuration.set) {
      WholeConfigurationCommand<SetLogicalDriveConfigurationTrait> set(configuration.number, block);
      PerformBmicCommandAndReport(set, *array, result);
    } else {
      WholeConfigurationCommand<ChangeLogicalDriveConfigurationTrait> change(configuration.number, block);
      PerformBmicCommandAndReport(change, *array, result);
    }
    if (!result.IsSuccess()) break;
  }
  return result;
}

// ---- Model cache --------------------------------------------------------------

void VirtualArray::PurgeCache() {
  ModelCache& cache = Cache();
  // Keys are gathered first and erased afterwards, because erasing an entry inside the loop would
  // invalidate the iterator that walks the map.
  Common::list<Common::string> gone;
  for (ModelCache::iterator it = cache.Begin(); it != cache.End(); ++it) {
    if (it->second.Get() == nullptr || !it->second->HasArray()) gone.PushBack(it->first);
  }
  for (Common::list<Common::string>::iterator it = gone.Begin(); it != gone.End(); ++it) cache.Erase(*it);
}

Common::shared_ptr<VirtualArray> VirtualArray::Get(const Common::shared_ptr<Core::Device>& array) {
  PurgeCache();
  // A model is built on every call because the key comes from it; it is dropped again if one is
  // already cached under that key. The cached one keeps what was planned on it, so an operation
  // must call Release when done or the next Get returns its leftover plan.
  Common::shared_ptr<VirtualArray> model(new VirtualArray(array));
  ModelCache& cache = Cache();
  const Common::string key = model->CacheKey();
  if (cache.Find(key) == cache.End()) cache[key] = model;
  return cache[key];
}

void VirtualArray::Release(const Common::shared_ptr<VirtualArray>& model) {
  // Erases whatever is cached under this model's key, even if that is another object. Callers
  // still holding the shared pointer keep their model.
  if (model.Get() != nullptr) Cache().Erase(model->CacheKey());
}
