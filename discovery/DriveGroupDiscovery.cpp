/*
 * Splits the data drives of a logical drive into mirror or parity groups, using the controller's
 * pair table. Both visits first check the published RAID level, then let ReadPairEntries join the
 * array's data-drive map with the table, and finally sort the drives by what their entries mean at
 * that level. Groups are published only after the whole table has been read, so a failure leaves
 * no partial set behind.
 */
#include "discovery/DriveGroupDiscovery.h"

#include <type_traits>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/List.h"
#include "common/Map.h"
#include "common/Stack.h"
#include "common/TraceLog.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "discovery/DiscoveryText.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DriveGroup.h"
#include "schema/LogicalDrive.h"
#include "schema/TypeNames.h"

namespace {

typedef Common::list<unsigned short> DriveList;

constexpr unsigned kThreeWaySets = 96;

Common::shared_ptr<Core::Device> FindFirst(const Common::shared_ptr<Core::Device>& start, const char* type,
                                           int32_t direction) {
  // Returns the null pointer itself, so callers can chain searches and test only the final result.
  if (start.Get() == nullptr) {
    return start;
  }
  Core::DeviceFinder finder(start);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, type));
  return finder.FindFirst(direction);
}

// The entries of the array's data drives, ascending by drive number; false
// (nothing to publish) when the controller does not give them or the reply
// has no entry for one of the drives.
bool ReadPairEntries(Schema::LogicalDrive& logicalDrive, Common::list<MirrorPairEntry>& entries) {
  const Common::shared_ptr<Core::Device> self = logicalDrive.GetSelf();
  // The search runs down from the controlling device, while the array is sought upwards from the
  // logical drive. A device that is missing or of another class becomes null in the cast and is
  // caught by the check below.
  Schema::ArrayController* controller = dynamic_cast<Schema::ArrayController*>(
      FindFirst(FindControllingDevice(self), Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                Core::DeviceFinder::DIRECTION_DOWN)
          .Get());
  const Common::shared_ptr<Core::Device> arrayDevice =
      FindFirst(self, Schema::ATTR_VALUE_TYPE_ARRAY, Core::DeviceFinder::DIRECTION_UP);
  Schema::Array* array = dynamic_cast<Schema::Array*>(arrayDevice.Get());
  if (controller == nullptr || array == nullptr || !controller->SupportsMirrorDrivePairInfo()) {
    return false;
  }
  const uint16_t number = logicalDrive.GetDriveNumber();
  SenseLogicalDriveCommand<MirrorDrivePairInfoTrait> pairs(number, 0, 0);
  BMICDevice& transport = logicalDrive;
  if (!pairs.Perform(transport)) {
    return false;
  }
  const _MIRROR_DRIVE_PAIR_INFO& reply = *pairs.Data();
  const PhysicalDriveMap& data = array->GetDataDriveMap();
  for (size_t drive = 0; drive < data.BitCount(); ++drive) {
    if (!data.Test(drive)) {
      continue;
    }
    // The table is indexed by physical drive number, so this bound keeps the read inside it. One
    // drive beyond it rejects the whole logical drive, since groups lacking a member would
    // mislead.
    if (drive >= std::extent_v<decltype(reply.pwPairedDrive)>) {
      Common::Trace("Logical drive %u: no drive groups, drive %u lies beyond the controller's pair table",
                    unsigned(number), unsigned(drive));
      // Entries for lower drives may already be in the list here, so callers must not use it after
      // a false result.
      return false;
    }
    entries.PushBack(MirrorPairEntry{static_cast<unsigned short>(drive), reply.pwPairedDrive[drive]});
  }
  return true;
}

bool HasRaid(const Core::Device& device, const char* const* levels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (device.HasAttributeValue("ATTR_NAME_RAID", levels[i])) {
      return true;
    }
  }
  return false;
}

void PublishMirrorGroup(Schema::LogicalDrive& logicalDrive, uint8_t number, const DriveList& drives) {
  Discovery::PublishChild(logicalDrive, new Schema::MirrorGroup(number, drives));
}

bool Contains(const DriveList& drives, unsigned short drive) {
  for (DriveList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (*it == drive) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Collects the drives by set number, then deals one drive of each set to each group. With drives 0
// to 5 and entries 0, 1, 0, 1, 0, 1, set 0 holds 0, 2, 4 and set 1 holds 1, 3, 5; the groups
// become {0, 1}, {2, 3} and {4, 5}.
bool SplitThreeWayMirror(const Common::list<MirrorPairEntry>& entries,
                         Common::list<unsigned short> groups[3]) {
  Common::stack<unsigned short> sets[kThreeWaySets];
  unsigned sizes[kThreeWaySets] = {};
  unsigned count = 0;
  for (Common::list<MirrorPairEntry>::const_iterator it = entries.Begin(); it != entries.End(); ++it) {
    // The entry is used as an array index next, so it has to be checked first.
    if (it->entry >= kThreeWaySets) {
      return false;
    }
    sets[it->entry].Push(it->drive);
    ++sizes[it->entry];
    ++count;
  }
  if (count == 0 || count % 3 != 0) {
    return false;
  }
  // Requiring three drives in each of the first count / 3 sets also proves that no higher set is
  // in use, as these already account for the full count. The index stays below 96: a larger count
  // would need some earlier set to hold more than three, which ends the loop.
  for (unsigned set = 0; set < count / 3; ++set) {
    if (sizes[set] != 3) {
      return false;
    }
  }
  // Output starts only after every check has passed, which keeps the caller's groups untouched on
  // failure.
  for (unsigned set = 0; set < count / 3; ++set) {
    // The stack returns the last drive pushed first, so filling from group 2 down puts the first
    // drive of each set in group 0.
    for (int group = 2; group >= 0; --group) {
      groups[group].PushBack(sets[set].Top());
      sets[set].Pop();
    }
  }
  return true;
}

namespace Operations {

Core::OperationReturn DiscoverMirrorGroup::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  // The logical-drive read names three-way mirrors 1TMZ and 10TMZ; the
  // 1ADM and 10ADM names are taken as the same levels.
  static const char* const kThreeWay[] = {"ATTR_VALUE_RAID_1TMZ", "ATTR_VALUE_RAID_10TMZ",
                                          "ATTR_VALUE_RAID_1ADM", "ATTR_VALUE_RAID_10ADM"};
  static const char* const kTwoWay[] = {"ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_10"};
  const bool threeWay = HasRaid(logicalDrive, kThreeWay, 4);
  if (!threeWay && !HasRaid(logicalDrive, kTwoWay, 2)) {
    // Other RAID levels end here, before a command is sent to the controller.
    return result;
  }
  Common::list<MirrorPairEntry> entries;
  if (!ReadPairEntries(logicalDrive, entries)) {
    return result;
  }
  if (threeWay) {
    DriveList groups[3];
    if (!SplitThreeWayMirror(entries, groups)) {
      Common::Trace("Logical drive %u: no mirror groups, the three-way mirror sets are incomplete",
                    unsigned(logicalDrive.GetDriveNumber()));
      return result;
    }
    for (uint8_t group = 0; group < 3; ++group) {
      PublishMirrorGroup(logicalDrive, group, groups[group]);
    }
    return result;
  }
  DriveList first;
  DriveList second;
  for (Common::list<MirrorPairEntry>::const_iterator it = entries.Begin(); it != entries.End(); ++it) {
    // A drive already listed as a partner is skipped, so each pair is taken once, from its lower
    // drive, as entries ascend. With 0 and 2 paired and 1 and 3 paired, drives 0 and 1 fill first
    // with {0, 1} and second with {2, 3}; drives 2 and 3 are then skipped.
    if (Contains(second, it->drive)) {
      continue;
    }
    first.PushBack(it->drive);
    second.PushBack(it->entry);
  }
  PublishMirrorGroup(logicalDrive, 0, first);
  PublishMirrorGroup(logicalDrive, 1, second);
  return result;
}

Core::OperationReturn DiscoverParityGroup::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  static const char* const kGrouped[] = {"ATTR_VALUE_RAID_50", "ATTR_VALUE_RAID_60"};
  if (!HasRaid(logicalDrive, kGrouped, 2)) {
    return result;
  }
  Common::list<MirrorPairEntry> entries;
  if (!ReadPairEntries(logicalDrive, entries)) {
    return result;
  }
  Common::map<unsigned char, DriveList> groups;
  for (Common::list<MirrorPairEntry>::const_iterator it = entries.Begin(); it != entries.End(); ++it) {
    // Only the low byte names the parity group, so an entry of 0x0102 puts its drive in group 2.
    // The map creates a group's list on first use, and drives keep their ascending order within
    // it.
    groups[static_cast<unsigned char>(it->entry & 0xFF)].PushBack(it->drive);
  }
  for (Common::map<unsigned char, DriveList>::iterator it = groups.Begin(); it != groups.End(); ++it) {
    Discovery::PublishChild(logicalDrive, new Schema::ParityGroup(it->first, it->second));
  }
  return result;
}

}  // namespace Operations
