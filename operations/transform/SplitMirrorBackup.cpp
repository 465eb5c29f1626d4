/*
 * Creates split-mirror backups and later joins them back, rolls back to them or turns them into
 * ordinary logical drives. Creating splits each logical drive as a plain split does, then marks
 * the new half as a hidden backup with a timestamp. Managing first finds the array that holds the
 * other half, by comparing logical drives in data-offset order, and the action decides which side
 * survives. Both operations read and prepare their configuration blocks first and send them only
 * after Core::Apply agrees, so the order of plan, Apply and write must be kept.
 */
#include "operations/transform/SplitMirrorBackup.h"

#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/read/OperationArguments.h"
#include "operations/transform/SplitMirrorFilters.h"
#include "operations/transform/SplitMirrorSupport.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"

using namespace SplitMirror;

namespace {

constexpr char kAction[] = "ATTR_NAME_SPLIT_MIRROR_ACTION";
constexpr char kRemirror[] = "ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR";
constexpr char kRollback[] = "ATTR_VALUE_SPLIT_MIRROR_ACTION_ROLLBACK";
constexpr char kActivate[] = "ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP";
constexpr char kArrayType[] = "ATTR_NAME_ARRAY_TYPE";
// A primary can be managed only together with the array holding its backup, while an orphan is
// acted on alone; the filter refuses other array types.
constexpr char kPrimary[] = "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY";
constexpr char kOrphan[] = "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN";

typedef Common::shared_ptr<Core::Device> DevicePtr;

// The array-status step both filters share: both tests run, the later
// reason replacing the earlier.
// A backup loses its marks: shown to the host, no partner, no backup
// property or time.
void ClearBackupMarks(_LOGICAL_DRIVE_CONFIG& config) {
  // Only the hidden and backup bits are cleared and the other bits of both bytes survive. The
  // casts bring the inverted masks, which are computed as int, back to one byte.
  config.bBIOSDisableFlag &= uint8_t(~kHidden);
  config.dwOtherVolumeSignature = 0;
  config.bLogicalDriveProperty &= uint8_t(~kBackup);
  config.dwBackupTimestamp = 0;
}

class WriteCreateSplitMirrorBackupFilter : public Core::Filter {
 public:
  explicit WriteCreateSplitMirrorBackupFilter(Operations::WriteCreateSplitMirrorBackup* operation)
      : m_operation(operation) {}

 private:
  // Each step runs only while the device is still available, so the first failing step supplies
  // the reason.
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterMirrorBackupAndRollbackSupported().Apply(device);
    if (!result.IsAvailable()) return result;
    CheckArrayStatus(*device, result);
    if (!result.IsAvailable()) return result;
    CheckSplittableLogicalDrives(device, result);
    if (!result.IsAvailable()) return result;
    // Building the choices reads the mirror layout from the controller; a reason on the root means
    // no valid choice exists, and it is passed on unchanged.
    const Common::shared_ptr<Core::Capability> root = m_operation->GetCapabilities(device);
    if (root->HasAttribute(kReason)) result.SetUnavailable(root->GetValueString(kReason).CStr());
    return result;
  }

  // Not owned: the operation has to outlive its filter.
  Operations::WriteCreateSplitMirrorBackup* m_operation;
};

// The manage operation's filter.
class WriteManageSplitMirrorBackupFilter : public Core::Filter {
 public:
  explicit WriteManageSplitMirrorBackupFilter(Operations::WriteManageSplitMirrorBackup* operation)
      : m_operation(operation) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (result.IsAvailable()) result = FilterMirrorBackupAndRollbackSupported().Apply(device);
    if (!result.IsAvailable()) return result;
    CheckArrayStatus(*device, result);
    if (!result.IsAvailable()) return result;
    CheckJoinableLogicalDrives(device, result);
    if (!result.IsAvailable()) return result;
    // A primary needs its backup array present, with each logical drive matching. An orphan passes
    // without a search, because activating it involves no second array.
    if (device->HasAttributeValue(kArrayType, kPrimary)) {
      if (m_operation->FindMatchingArray(device).Get() == nullptr) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_MATCHING_ARRAY_NOT_FOUND");
      }
    } else if (!device->HasAttributeValue(kArrayType, kOrphan)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
    }
    return result;
  }

  // Not owned, and used for FindMatchingArray, so the operation must still exist when the filter
  // is applied.
  Operations::WriteManageSplitMirrorBackup* m_operation;
};

}  // namespace

namespace Operations {

// ---- Create -----------------------------------------------------------------

Common::shared_ptr<Core::Capability> WriteCreateSplitMirrorBackup::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  // Only the mirror choices are offered, with no choice about hiding, because Visit hides each
  // backup it makes.
  return MirrorChoices(device);
}

Core::OperationReturn WriteCreateSplitMirrorBackup::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const DevicePtr controller = FindControllingDevice(array.GetSelf());
  LogicalDriveMap inUse(array);
  // Numbers are collected from the whole controller before planning, so that TakeFreeNumber can
  // avoid those of other arrays.
  CollectLogicalDriveNumbers(controller, inUse);
  const PhysicalDriveMap kept = ChosenDrives(array, result);
  if (!result.IsSuccess()) return result;
  // Taken once, so the backups made by one request carry the same time even though they are
  // written one after another.
  const uint32_t timestamp = MakePackedTimestamp();
  // The plan: each logical drive's split block and its backup's number.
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
    // Set before the block is prepared and sent, so the split request itself already carries the
    // hidden bit.
    block.Get()->bBIOSDisableFlag |= kHidden;
    if (!PrepareSplit(array, block, kept, backup)) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      break;
    }
    splits.push_back(Split{uint16_t(n), backup, block});
  }
  // Everything above only reads from the controller. A failure while planning any logical drive
  // therefore leaves the array as it was.
  if (!Core::Apply(result)) return result;
  for (Split& planned : splits) {
    const uint16_t backup = planned.backup;
    SetLogicalDriveCommand<JoinSplitLogicalDriveTrait> split(planned.number, planned.block, 0, 0);
    // A failure ends the loop here; logical drives handled earlier keep their finished backups.
    if (!PerformBmicCommandAndReport(split, array, result)) break;
    // The new half can be sensed only after the split, and its own configuration is the one to
    // mark, not the block that was sent.
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> made(backup, 0, 0);
    if (!PerformBmicCommandAndReport(made, array, result)) break;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> marked = made.WholeBlock();
    // The backup bit and the time are what ClearBackupMarks takes away again when the backup is
    // joined or activated.
    marked.Get()->bLogicalDriveProperty |= kBackup;
    marked.Get()->dwBackupTimestamp = timestamp;
    StampConfigurationVersion(array, marked, marked.Get()->bConfigModMajorVer == 15);
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> set(backup, marked, 0, 0);
    if (!PerformBmicCommandAndReport(set, array, result)) break;
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteCreateSplitMirrorBackup::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(
      new WriteCreateSplitMirrorBackupFilter(const_cast<WriteCreateSplitMirrorBackup*>(this)));
}

// ---- Manage -----------------------------------------------------------------

bool WriteManageSplitMirrorBackup::LogicalDrivesMatch(const DevicePtr&, const Core::Device& a,
                                                      const Core::Device& b) const {
  // Two mirrored logical drives do not fit. Plain with plain rejoins to an ordinary mirror; plain
  // with mirrored rejoins to a triple mirror, which is why Visit sets triple when either side is
  // mirrored.
  const bool fit =
      (IsPlain(a) && IsPlain(b)) || (IsPlain(a) && IsMirrored(b)) || (IsMirrored(a) && IsPlain(b));
  if (!fit) return false;
  uint64_t x = Number(a, "ATTR_NAME_TOTAL_BLOCKS");
  uint64_t y = Number(b, "ATTR_NAME_TOTAL_BLOCKS");
  // The block count of a mirrored logical drive covers both copies, so it is halved before the
  // comparison: a mirrored one of 2000 blocks compares as 1000 and matches a plain one of 1000.
  if (IsMirrored(a)) x >>= 1;
  if (IsMirrored(b)) y >>= 1;
  return x == y;
}

DevicePtr WriteManageSplitMirrorBackup::FindMatchingArray(const DevicePtr& array) {
  const DevicePtr controller = FindControllingDevice(array);
  const Core::DeviceList arrays = FindArrays(controller);
  // Both lists are sorted by data offset, so equal positions can be compared directly without
  // searching for the partner.
  const Core::DeviceList mine = ByDataOffset(array);
  for (Core::DeviceList::const_iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    const Core::Device& other = **it;
    // Skips the array itself, recognised by its array number.
    if (Text(other, "ATTR_NAME_ARRAY_NUMBER") == Text(*array, "ATTR_NAME_ARRAY_NUMBER")) continue;
    if (!SameText(*array, other, "ATTR_NAME_INTERFACE")) continue;
    const Core::DeviceList theirs = ByDataOffset(*it);
    // An empty array matches nothing. Equal sizes also keep b inside its list below, since the
    // loop tests only a against its end.
    if (mine.Size() == 0 || mine.Size() != theirs.Size()) continue;
    bool match = true;
    for (Core::DeviceList::const_iterator a = mine.Begin(), b = theirs.Begin(); match && a != mine.End();
         ++a, ++b) {
      // Every logical drive has to pass all of these tests. The last one asks that the other side
      // be a backup, so the search leads from a primary to its backup and not the other way round.
      match = SignaturesCross(**a, **b) &&
              (*a)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
              (*b)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
              LogicalDrivesMatch(controller, **a, **b) && SameText(**a, **b, "ATTR_NAME_STRIPE_SIZE") &&
              SameText(**a, **b, "ATTR_NAME_SECTORS") && SameText(**a, **b, "ATTR_NAME_ARRAY_ACCELERATOR") &&
              SameText(**a, **b, "ATTR_NAME_DATA_OFFSET") &&
              (*b)->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                                      "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP");
    }
    // The first array that fits is taken and later ones are not looked at.
    if (match) return *it;
  }
  return DevicePtr();
}

Common::shared_ptr<Core::Capability> WriteManageSplitMirrorBackup::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> action(new CapabilityClass(
      kAction, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  auto offer = [&action](const char* value, bool isDefault) { action->AddInstance(value, isDefault, false); };
  if (!device->HasAttributeValue(kArrayType, kOrphan)) {
    // When no matching array is found, the action is still published below, but without any value
    // to choose.
    if (FindMatchingArray(device).Get() != nullptr) {
      offer(kRemirror, true);
      offer(kRollback, false);
      offer(kActivate, false);
    }
  } else {
    offer(kActivate, false);
  }
  Core::CapabilityPublisher::Publish(*root, action);
  return root;
}

Core::OperationReturn WriteManageSplitMirrorBackup::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const DevicePtr self = array.GetSelf();
  if (!HasArgument(kAction)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kAction, result);
    return result;
  }
  if (!OperationArguments::CheckChoice(*this, kAction, {kRemirror, kRollback, kActivate}, result))
    return result;
  // An orphan is not searched for a partner, so matched stays null for it, and also for any array
  // whose backup is not found.
  const bool orphan = array.HasAttributeValue(kArrayType, kOrphan);
  const DevicePtr match = orphan ? DevicePtr() : FindMatchingArray(self);
  Schema::Array* matched = dynamic_cast<Schema::Array*>(match.Get());
  const Common::string action = GetArgumentString(kAction);
  // Stays empty unless the action joins; only the join branch below reads it.
  LogicalDriveMap surviving(array);
  bool join = false;
  bool rollBack = false;
  Schema::Array* target = nullptr;
  if (!orphan && matched != nullptr && (action == kRemirror || action == kRollback)) {
    join = true;
    rollBack = action == kRollback;
    // Decides which side's logical drives live on: this array's for a remirror, the backup's for a
    // rollback.
    CollectLogicalDriveNumbers(rollBack ? match : self, surviving);
    target = matched;
  } else if (!orphan && matched != nullptr && action == kActivate) {
    // Activating changes only the backup array; the configurations of the primary are not written.
    target = matched;
  } else if (orphan && action == kActivate) {
    target = &array;
  } else {
    // Also an array that is neither an orphan nor a primary with its backup:
    // there is nothing the action could act on.
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kAction, result);
    return result;
  }
  const Core::DeviceList targets = ByDataOffset(target->GetSelf());
  // The plan: each configuration to send, to the device it goes to.
  struct Configuration {
    // Not owned. Joins go through the array and plain configuration writes through the logical
    // drive itself, so planned must be used up while those objects exist.
    BMICDevice* device;
    uint16_t number;
    bool join;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  };
  std::vector<Configuration> planned;
  if (join) {
    // The joined logical drives span the data drives of both arrays, so the two maps are merged
    // before any block is prepared.
    PhysicalDriveMap drives(array.GetDataDriveMap());
    drives |= matched->GetDataDriveMap();
    const Core::DeviceList mine = ByDataOffset(self);
    bool mismatch = false;
    for (Core::DeviceList::const_iterator a = mine.Begin(), b = targets.Begin();
         a != mine.End() && b != targets.End() && result.IsSuccess(); ++a, ++b) {
      // Checked again for each pair just before planning. One mismatch fails the request as a
      // whole, and the flag lets the specific reason be published after the loop.
      if (!SignaturesCross(**a, **b)) {
        mismatch = true;
        break;
      }
      Schema::LogicalDrive* first = dynamic_cast<Schema::LogicalDrive*>(a->Get());
      Schema::LogicalDrive* second = dynamic_cast<Schema::LogicalDrive*>(b->Get());
      if (first == nullptr || second == nullptr) {
        result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
        break;
      }
      // If this array holds logical drive 1 and the backup is number 4, a remirror has only this
      // array's numbers in surviving, so 1 survives and 4 is joined into it. A rollback has the
      // backup's numbers there, so 4 survives and 1 is joined.
      const bool firstSurvives = surviving.Test(first->GetDriveNumber());
      Schema::LogicalDrive& survivor = firstSurvives ? *first : *second;
      Schema::LogicalDrive& joined = firstSurvives ? *second : *first;
      // The block is built on the survivor's configuration, and the joined logical drive
      // contributes only its number.
      SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(survivor.GetDriveNumber(), 0, 0);
      if (!PerformBmicCommandAndReport(sense, array, result)) break;
      Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
      const bool triple = IsMirrored(**a) || IsMirrored(**b);
      if (!PrepareJoin(array, block, drives, triple, joined.GetDriveNumber(),
                       rollBack ? kJoinRollingBack : kJoinKeepingData)) {
        result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
        break;
      }
      // Needed most in a rollback, where the survivor is the former backup and would otherwise
      // stay hidden and marked as one.
      ClearBackupMarks(*block.Get());
      StampConfigurationVersion(array, block, block.Get()->bConfigModMajorVer == 15);
      planned.push_back(Configuration{&array, survivor.GetDriveNumber(), true, block});
    }
    if (mismatch) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILED);
      Core::AttributePublisher::Publish(
          result, Core::Attribute("ATTR_NAME_OPERATION_FAILURE_REASON",
                                  "ATTR_VALUE_OPERATION_FAILURE_REASON_NO_SIGNATURE_MATCH"));
    }
  } else {
    for (Core::DeviceList::const_iterator it = targets.Begin(); it != targets.End() && result.IsSuccess();
         ++it) {
      Schema::LogicalDrive* drive = dynamic_cast<Schema::LogicalDrive*>(it->Get());
      // A target that is not a logical drive is passed over here, while the join above treats the
      // same case as a failure.
      if (drive == nullptr) continue;
      SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(drive->GetDriveNumber(), 0, 0);
      if (!PerformBmicCommandAndReport(sense, *target, result)) break;
      Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
      // Activation is nothing more than this: no drives move, the configuration is written back
      // without its backup marks.
      ClearBackupMarks(*block.Get());
      StampConfigurationVersion(*target, block, block.Get()->bConfigModMajorVer == 15);
      planned.push_back(Configuration{drive, drive->GetDriveNumber(), false, block});
    }
  }
  // No changing command has been sent before this point, so an error in any planned block stops
  // the request before the first write.
  if (!Core::Apply(result)) return result;
  for (Configuration& configuration : planned) {
    // Joins need the join/split command; activation sends an ordinary configuration to the same
    // number it was read from.
    if (configuration.join) {
      SetLogicalDriveCommand<JoinSplitLogicalDriveTrait> command(configuration.number, configuration.block, 0,
                                                                 0);
      PerformBmicCommandAndReport(command, *configuration.device, result);
    } else {
      SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> set(configuration.number, configuration.block,
                                                                    0, 0);
      PerformBmicCommandAndReport(set, *configuration.device, result);
    }
    // Stops at the first failure, so later logical drives keep their old configuration while
    // earlier ones keep the new one.
    if (!result.IsSuccess()) break;
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteManageSplitMirrorBackup::pFilterImpl() const {
  // The cast is needed because the filter stores a non-const operation, while this method is
  // const.
  return Common::shared_ptr<Core::Filter>(
      new WriteManageSplitMirrorBackupFilter(const_cast<WriteManageSplitMirrorBackup*>(this)));
}

}  // namespace Operations
