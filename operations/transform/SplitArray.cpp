/*
 * Splits a mirrored array in two phases. MirrorChoices asks the controller how the drives are
 * mirrored and turns that into choices; the filter, GetCapabilities and ChosenDrives all go
 * through it, so what is offered and what is accepted follow the same layout. Visit then senses
 * and prepares one configuration block for each logical drive, and sends the splits only after the
 * whole plan has succeeded and Core::Apply lets it go on. The numbers in use are collected before
 * planning, because each backup needs a free one.
 */
#include "operations/transform/SplitArray.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/PlanRecords.h"
#include "operations/read/ArgumentNames.h"
#include "operations/read/OperationArguments.h"
#include "operations/transform/SplitMirrorFilters.h"
#include "operations/transform/SplitMirrorSupport.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"

using namespace SplitMirror;

namespace {

using OperationArguments::kUniqueId;
constexpr char kHide[] = "ATTR_NAME_HIDE_BACKUP_VOLUME";
constexpr char kPairsDoNotMatch[] = "ATTR_VALUE_UNAVAILABLE_REASON_MIRROR_DRIVE_PAIRS_DO_NOT_MATCH";
// Length of the table ReadPairs copies. It is indexed by physical drive number, so a drive
// numbered 256 or above makes both builders give up.
constexpr size_t kPairEntries = 256;
// Bounds the group numbers that are used as an index into the group table. On the first logical
// drive a larger number is not placed; on a later one it counts as a disagreement.
constexpr uint16_t kMirrorGroups = 96;

typedef Common::shared_ptr<Core::Device> DevicePtr;

Common::shared_ptr<Core::Capability> NewClass(const char* name, const char* instanceType,
                                              const char* cardinality) {
  return Common::shared_ptr<Core::Capability>(
      new CapabilityClass(name, instanceType, cardinality, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                          Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

// The drive pairing (or group numbers) of one logical drive; false when the
// controller does not answer.
bool ReadPairs(const DevicePtr& logicalDrive, std::vector<uint16_t>& entries) {
  // A device that is not a logical drive also gives false, so callers cannot tell that case from a
  // failed read.
  Schema::LogicalDrive* drive = dynamic_cast<Schema::LogicalDrive*>(logicalDrive.Get());
  if (drive == nullptr) return false;
  SenseLogicalDriveCommand<MirrorDrivePairInfoTrait> pairs(drive->GetDriveNumber(), 0, 0);
  if (!pairs.Perform(*drive)) return false;
  const _MIRROR_DRIVE_PAIR_INFO& info = *pairs.Data();
  // The entries are copied out because info only refers to data reached through the local command.
  entries.assign(info.pwPairedDrive, info.pwPairedDrive + kPairEntries);
  return true;
}

// Gives BitCount() for an empty map, which is not a valid drive number, so the caller checks
// Count() first.
size_t LowestSet(const DriveMap& map) {
  size_t n = 0;
  while (n < map.BitCount() && !map.Test(n)) ++n;
  return n;
}

class WriteSplitArrayFilter : public Core::Filter {
 public:
  explicit WriteSplitArrayFilter(Operations::WriteSplitArray* operation) : m_operation(operation) {}

 private:
  // Each step runs only while the device is still available, so the reason reported belongs to the
  // first step that fails.
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterSplitMirrorSupported().Apply(device);
    if (!result.IsAvailable()) return result;
    if (GetCapabilityMaskZavo() && !GetCapabilityMaskOffline()) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED");
      return result;
    }
    CheckArrayStatus(*device, result);
    if (!result.IsAvailable()) return result;
    CheckSplittableLogicalDrives(device, result);
    if (!result.IsAvailable()) return result;
    // Builds the real choices, which reads the pairing from the controller, so an array whose
    // logical drives disagree is refused here with the same reason GetCapabilities would publish.
    const Common::shared_ptr<Core::Capability> root = m_operation->GetCapabilities(device);
    if (root->HasAttribute(kReason)) result.SetUnavailable(root->GetValueString(kReason).CStr());
    return result;
  }

  // Not owned: the filter must not be used after the operation that made it is gone.
  Operations::WriteSplitArray* m_operation;
};

}  // namespace

namespace Operations {

Common::string FindPhysicalDriveUniqueId(const DevicePtr& controller, uint16_t number) {
  Core::DeviceFinder finder(controller);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  // The number is matched as decimal text, so drive 12 is looked up as "12".
  finder.AddAttribute(Core::Attribute("ATTR_NAME_DEVICE_NUMBER", std::to_string(number).c_str()));
  const DevicePtr drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  return drive.Get() != nullptr ? Text(*drive, kUniqueId) : Common::string();
}

// The first logical drive defines the pairs and each later one must repeat them. With drives 0 to
// 3 and entries 0->2 and 1->3, the walk takes 0 and drops 2, then takes 1 and drops 3, giving two
// choices. A second logical drive with 0->1 fails the comparison with 2, and nothing is offered.
bool WriteSplitArray::AddMirrorPairCapabilities(const DriveMap& drives, const Core::DeviceList& logicalDrives,
                                                const DevicePtr& controller, Core::Capability& root) {
  bool ok = true;
  bool added = false;
  // Choices wait here until the last logical drive has agreed, so root is left untouched when the
  // method returns false.
  std::vector<Common::shared_ptr<Core::Capability>> pending;
  std::map<uint16_t, uint16_t> partners;
  bool first = true;
  for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); ok && it != logicalDrives.End(); ++it) {
    std::vector<uint16_t> entries;
    if (!ReadPairs(*it, entries)) {
      ok = false;
      break;
    }
    DriveMap remaining(drives);
    while (ok && remaining.Count() != 0) {
      const size_t i = LowestSet(remaining);
      // Drives beyond the table have no partner this command reports.
      if (i >= kPairEntries) {
        ok = false;
        break;
      }
      const uint16_t p = entries[i];
      remaining.Set(i, false);
      // The partner number comes from the controller and may lie outside the map, hence the bound.
      // Dropping the partner too keeps a pair from being offered a second time from its other
      // side.
      if (p < remaining.BitCount()) remaining.Set(p, false);
      if (!first) {
        // The key is present: each logical drive starts from the same map and stops at the first
        // difference, so up to here the walk has met the same drives as the first one did.
        ok = partners[uint16_t(i)] == p;
        continue;
      }
      partners[uint16_t(i)] = p;
      const Common::string a = FindPhysicalDriveUniqueId(controller, uint16_t(i));
      const Common::string b = FindPhysicalDriveUniqueId(controller, p);
      // A pair is offered only when both drives are found by number; an empty id could not be
      // matched to an argument later.
      if (a.Length() != 0 && b.Length() != 0) {
        added = true;
        Common::shared_ptr<Core::Capability> pair =
            NewClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                     Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE);
        Offer(*pair, a, true);
        Offer(*pair, b, false);
        pending.push_back(pair);
      }
    }
    first = false;
  }
  if (!(added && ok)) return false;
  for (const Common::shared_ptr<Core::Capability>& pair : pending)
    Core::CapabilityPublisher::Publish(root, pair);
  return true;
}

// Here the entries are group numbers, not partners. The first logical drive sorts the drives into
// groups; for later ones each drive must be listed in the group its entry names. Entries
// 0,0,0,1,1,1 for drives 0 to 5 give the groups {0,1,2} and {3,4,5}.
bool WriteSplitArray::AddMirrorGroupCapabilities(const DriveMap& drives,
                                                 const Core::DeviceList& logicalDrives,
                                                 const DevicePtr& controller, Core::Capability& root) {
  bool ok = true;
  bool any = false;
  std::vector<std::vector<uint16_t>> groups(kMirrorGroups);
  size_t placed = 0;
  bool first = true;
  for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); ok && it != logicalDrives.End(); ++it) {
    std::vector<uint16_t> entries;
    if (!ReadPairs(*it, entries)) {
      ok = false;
      break;
    }
    for (size_t i = 0; ok && i < drives.BitCount(); ++i) {
      if (!drives.Test(i)) continue;
      any = true;
      if (i >= kPairEntries) {
        ok = false;
        break;
      }
      const uint16_t g = entries[i];
      if (first) {
        if (g < kMirrorGroups) {
          groups[g].push_back(uint16_t(i));
          ++placed;
        }
      } else {
        ok = g < kMirrorGroups &&
             std::find(groups[g].begin(), groups[g].end(), uint16_t(i)) != groups[g].end();
      }
    }
    first = false;
  }
  if (!(any && ok)) return false;
  // Six placed drives give n = 2, so groups 0 and 1 must each hold three. If the same six sat in
  // groups 0 and 2, group 1 would be empty and the method would return false.
  const size_t n = placed / 3;
  // Groups are numbered from 0 and hold three drives each; any other layout
  // offers no choice rather than a wrong one.
  for (size_t k = 0; k < n; ++k) {
    // Checked for the n groups before the first is published, so a refusal leaves root without
    // half of the choices.
    if (groups[k].size() < 3) return false;
  }
  for (size_t k = 0; k < n; ++k) {
    Common::shared_ptr<Core::Capability> group =
        NewClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                 Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE);
    // The flag is true for the first two drives, the same count ChosenDrives demands from a choice
    // of multiple cardinality.
    for (size_t j = 0; j < 3; ++j) Offer(*group, FindPhysicalDriveUniqueId(controller, groups[k][j]), j < 2);
    Core::CapabilityPublisher::Publish(root, group);
  }
  return true;
}

// The result is never null. Failure shows as a kReason attribute on a root without choices, and
// callers must test for it before they use the tree.
Common::shared_ptr<Core::Capability> WriteSplitArray::MirrorChoices(const DevicePtr& device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  const DevicePtr controller = FindControllingDevice(device);
  const Core::DeviceList drives = FindLogicalDrives(device);
  Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
  bool built = false;
  if (array != nullptr && drives.Size() != 0 && array->GetDataDriveMap().BitCount() != 0) {
    const PhysicalDriveMap map(array->GetDataDriveMap());
    // The first logical drive's level decides for the whole array whether the controller's entries
    // are read as partners or as group numbers.
    const Core::Device& first = **drives.Begin();
    const bool triple = first.HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1TMZ") ||
                        first.HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_10TMZ");
    built = triple ? AddMirrorGroupCapabilities(map, drives, controller, *root)
                   : AddMirrorPairCapabilities(map, drives, controller, *root);
  }
  if (!built) Core::AttributePublisher::Publish(*root, Core::Attribute(kReason, kPairsDoNotMatch));
  return root;
}

Common::shared_ptr<Core::Capability> WriteSplitArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root = MirrorChoices(device);
  // Without a valid mirror choice there is nothing to split, so the hide choice is not added and
  // the reason goes back as it is.
  if (root->HasAttribute(kReason)) return root;
  Common::shared_ptr<Core::Capability> hide =
      NewClass(kHide, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
               Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE);
  // The two flags are opposites, so exactly one of the values is marked: not hidden when the
  // offline mask is set, hidden otherwise.
  Offer(*hide, "ATTR_VALUE_HIDE_BACKUP_VOLUME_FALSE", GetCapabilityMaskOffline());
  Offer(*hide, "ATTR_VALUE_HIDE_BACKUP_VOLUME_TRUE", !GetCapabilityMaskOffline());
  Core::CapabilityPublisher::Publish(*root, hide);
  return root;
}

PhysicalDriveMap WriteSplitArray::ChosenDrives(Schema::Array& array, Core::OperationReturn& result) {
  const DevicePtr controller = FindControllingDevice(array.GetSelf());
  PhysicalDriveMap chosen(array);
  // A set, so a drive named twice counts once in the comparison with the expected number.
  std::set<std::string> ids;
  bool valid = true;
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    if (it->first != SET || it->second.first != kUniqueId) continue;
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Core::Attribute(kUniqueId, it->second.second));
    const DevicePtr drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (drive.Get() == nullptr || !drive->HasAttribute("ATTR_NAME_DEVICE_NUMBER")) {
      // The loop goes on after a bad id, so the remaining arguments are still looked at; the
      // result is tested once the loop is done.
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
      continue;
    }
    const size_t number = uint16_t(Number(*drive, "ATTR_NAME_DEVICE_NUMBER"));
    // A number beyond the map cannot be set, but its id is still recorded below and takes part in
    // the check against the choices.
    if (number < chosen.BitCount()) chosen.Set(number, true);
    ids.insert(Text(*drive, kUniqueId).CStr());
  }
  if (!result.IsSuccess()) return chosen;
  // The choice must be one the array offers: one drive of each mirror pair,
  // two of each triple-mirror group, and nothing else.
  Common::shared_ptr<Core::Capability> choices = MirrorChoices(array.GetSelf());
  // Sums what the choices require: two pairs expect 2 ids, two triple groups expect 4. Comparing
  // the sum with the ids given catches extras. One drive from each of two pairs plus an unrelated
  // drive satisfies both pairs, yet 3 ids against 2 is refused.
  size_t expected = 0;
  valid = !choices->HasAttribute(kReason);
  for (Core::CapabilityList::iterator c = choices->CapabilitiesBegin();
       valid && c != choices->CapabilitiesEnd(); ++c) {
    const bool multiple = (*c)->HasAttributeValue(Core::Capability::ATTR_NAME_CARDINALITY,
                                                  Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE);
    size_t taken = 0;
    for (Core::CapabilityList::iterator i = (*c)->CapabilitiesBegin(); i != (*c)->CapabilitiesEnd(); ++i) {
      if (ids.count((*i)->GetValueString(kUniqueId).CStr()) != 0) ++taken;
    }
    const size_t wanted = multiple ? 2 : 1;
    valid = taken == wanted;
    expected += wanted;
  }
  if (!valid || expected != ids.size()) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
  }
  return chosen;
}

Core::OperationReturn WriteSplitArray::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const DevicePtr controller = FindControllingDevice(array.GetSelf());
  LogicalDriveMap inUse(array);
  // The numbers come from the controller, not just this array, so a backup does not get a number
  // another array uses.
  CollectLogicalDriveNumbers(controller, inUse);
  const PhysicalDriveMap kept = ChosenDrives(array, result);
  if (!result.IsSuccess()) return result;
  // The argument is optional: it is checked only when given, and leaving it out leaves hide false.
  if (HasArgument(kHide) &&
      !OperationArguments::CheckChoice(
          *this, kHide, {"ATTR_VALUE_HIDE_BACKUP_VOLUME_FALSE", "ATTR_VALUE_HIDE_BACKUP_VOLUME_TRUE"},
          result)) {
    return result;
  }
  const bool hide = HasArgumentValue(kHide, "ATTR_VALUE_HIDE_BACKUP_VOLUME_TRUE");
  // The plan: each logical drive's split block and the number its backup
  // takes.
  struct Split {
    uint16_t number;
    uint16_t backup;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  };
  std::vector<Split> splits;
  const LogicalDriveMap numbers(array.GetLogicalDriveMap());
  for (size_t n = 0; n < numbers.BitCount() && result.IsSuccess(); ++n) {
    if (!numbers.Test(n)) continue;
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(uint16_t(n), 0, 0);
    if (!PerformBmicCommandAndReport(sense, array, result)) break;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
    const uint16_t backup = TakeFreeNumber(inUse, array.GetMaxLogicalDrives());
    // Must be set before PrepareSplit and the split command, since this block is the one that is
    // sent.
    if (hide) block.Get()->bBIOSDisableFlag |= kHidden;
    if (!PrepareSplit(array, block, kept, backup)) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      break;
    }
    RecordPlanned(NumberedLogicalDrive(array.GetSelf(), uint16_t(n)), *block.Get());
    // Both halves are written without spares.
    RecordReleasedSpares(array.GetSelf(), PhysicalDriveMap(array));
    splits.push_back(Split{uint16_t(n), backup, block});
  }
  if (result.IsSuccess()) Core::PlanAsk("STR_WARNING_SPLIT_MIRROR", &array);
  // Up to here the controller has only been read. Keep every changing command below this line, or
  // a plan that fails halfway would already have altered the array.
  if (!Core::Apply(result)) return result;
  for (Split& planned : splits) {
    if (!result.IsSuccess()) break;
    const uint16_t backup = planned.backup;
    SetLogicalDriveCommand<JoinSplitLogicalDriveTrait> split(planned.number, planned.block, 0, 0);
    // A failed split also takes this continue, and the test at the top of the loop then ends it.
    // Logical drives split before the failure stay split.
    if (!PerformBmicCommandAndReport(split, array, result) || !hide) continue;
    // The backup exists only once the split has been carried out, so its configuration can be read
    // no earlier than this.
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> made(backup, 0, 0);
    if (!PerformBmicCommandAndReport(made, array, result)) break;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> stamped = made.WholeBlock();
    StampConfigurationVersion(array, stamped, stamped.Get()->bConfigModMajorVer == 15);
    // Addressed to the backup's number, not planned.number; the logical drive that stays is not
    // written again.
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> set(backup, stamped, 0, 0);
    PerformBmicCommandAndReport(set, array, result);
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteSplitArray::pFilterImpl() const {
  // The cast is needed because the filter calls GetCapabilities, which is not const.
  return Common::shared_ptr<Core::Filter>(new WriteSplitArrayFilter(const_cast<WriteSplitArray*>(this)));
}

}  // namespace Operations
