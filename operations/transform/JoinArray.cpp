/*
 * Finds arrays that hold the other half of a split mirror and joins one of them with the visited
 * array, one pair of logical drives at a time. The filter runs cheap device checks first and then
 * asks the operation's own GetCapabilities, where an empty tree means that no partner array
 * exists. Visit works in two phases: it resolves the arguments, prepares a joined configuration
 * for each pair and records the plan, and only once Core::Apply returns true does it send the
 * prepared blocks. Both methods pair drives purely by their position in the ByDataOffset lists, so
 * the two lists must be walked in step.
 */
#include "operations/transform/JoinArray.h"

#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/read/ArgumentNames.h"
#include "operations/read/OperationArguments.h"
#include "operations/create/PlanRecords.h"
#include "operations/transform/SplitMirrorFilters.h"
#include "operations/transform/SplitMirrorSupport.h"
#include "schema/Array.h"
#include "schema/ArrayIds.h"
#include "schema/LogicalDrive.h"
#include "schema/NamedFilters.h"

using namespace SplitMirror;

namespace {

using OperationArguments::kUniqueId;
// Serves both as the class that GetCapabilities offers and as the argument that Visit reads, so
// the two must stay the same string.
constexpr char kExpose[] = "ATTR_NAME_EXPOSE_JOIN_VOLUME";

typedef Common::shared_ptr<Core::Device> DevicePtr;

Common::shared_ptr<Core::Capability> NewClass(const char* name, const char* instanceType) {
  return Common::shared_ptr<Core::Capability>(new CapabilityClass(
      name, instanceType, Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
      Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE, Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

// Gives the result the FAILED status together with a reason attribute. Visit uses it for refusals
// it can explain; internal errors such as a wrong device type return the plain FAILURE status
// without a reason.
Core::OperationReturn Failed(const char* reason) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_FAILED);
  Core::AttributePublisher::Publish(result, Core::Attribute("ATTR_NAME_OPERATION_FAILURE_REASON", reason));
  return result;
}

// The result is null when nothing below the controller carries the attribute, so callers have to
// test it before use.
DevicePtr FindBelow(const DevicePtr& controller, const Core::Attribute& wanted) {
  Core::DeviceFinder finder(controller);
  finder.AddAttribute(wanted);
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// GetCapabilities returns a root without children when no array matches, which makes this the test
// for "a partner exists".
bool HasChild(Core::Capability& root) { return root.CapabilitiesBegin() != root.CapabilitiesEnd(); }

// Keeps a raw pointer to the operation because the last check calls back into its GetCapabilities;
// the operation has to outlive the filter.
class WriteJoinArrayFilter : public Core::Filter {
 public:
  explicit WriteJoinArrayFilter(Operations::WriteJoinArray* operation) : m_operation(operation) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    // Each check runs only while the previous ones passed, so the reason reported is that of the
    // first check that failed.
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterSplitMirrorSupported().Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (!result.IsAvailable()) return result;
    // Only the combination of the first mask set and the offline mask clear is refused; with the
    // first mask clear the offline mask does not matter.
    if (GetCapabilityMaskZavo() && !GetCapabilityMaskOffline()) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED");
      return result;
    }
    CheckArrayStatus(*device, result);
    if (!result.IsAvailable()) return result;
    CheckJoinableLogicalDrives(device, result);
    if (!result.IsAvailable()) return result;
    // Comes last because it walks every array of the controller and compares logical drives pair
    // by pair. The dereference needs no null test, as GetCapabilities returns its root on every
    // path.
    if (!HasChild(*m_operation->GetCapabilities(device))) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_MATCHING_ARRAY_NOT_FOUND");
    }
    return result;
  }

  Operations::WriteJoinArray* m_operation;
};

}  // namespace

namespace Operations {

// Two mirrored drives never fit, and a mixed pair fits only with n-way mirroring.
bool WriteJoinArray::IsJoinablePair(const DevicePtr& controller, const DevicePtr& x,
                                    const DevicePtr& y) const {
  const bool nWay = NWayMirroring(controller);
  const bool fit = (IsPlain(*x) && IsPlain(*y)) ||
                   (nWay && ((IsPlain(*x) && IsMirrored(*y)) || (IsMirrored(*x) && IsPlain(*y))));
  if (!fit) return false;
  uint64_t a = Number(*x, "ATTR_NAME_TOTAL_BLOCKS");
  uint64_t b = Number(*y, "ATTR_NAME_TOTAL_BLOCKS");
  // A mirrored drive's block count is halved before the comparison: a plain drive of 1000 blocks
  // fits a mirrored one of 2000, since 2000 / 2 equals 1000, but not a mirrored one of 1000.
  if (nWay && IsMirrored(*x)) a /= 2;
  if (nWay && IsMirrored(*y)) b /= 2;
  return a == b;
}

// Builds a tree of one class with an instance for each matching array, and under each instance one
// class per drive pair offering the two drives to choose between. The expose choice sits beside
// the array class.
Common::shared_ptr<Core::Capability> WriteJoinArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  const DevicePtr controller = FindControllingDevice(device);
  const Core::DeviceList candidates = FindArrays(controller);
  const Core::DeviceList mine = ByDataOffset(device);
  Common::shared_ptr<Core::Capability> arrays =
      NewClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE);
  bool any = false;
  for (Core::DeviceList::const_iterator b = candidates.Begin(); b != candidates.End(); ++b) {
    const Core::Device& other = **b;
    // The candidates come from the whole controller and so can include the visited array itself;
    // the equal array number drops it. Arrays of another interface, or a missing array number on
    // either side, are passed over too.
    if (!device->HasAttribute("ATTR_NAME_ARRAY_NUMBER") || !other.HasAttribute("ATTR_NAME_ARRAY_NUMBER") ||
        SameText(*device, other, "ATTR_NAME_ARRAY_NUMBER") ||
        !SameText(*device, other, "ATTR_NAME_INTERFACE")) {
      continue;
    }
    const Core::DeviceList theirs = ByDataOffset(*b);
    // Without the test for zero an array with no logical drives would match another empty one, as
    // the loop below would find no pair to reject. Equal sizes also let that loop check only x
    // against its end.
    if (mine.Size() == 0 || mine.Size() != theirs.Size()) continue;
    bool pairs = true;
    for (Core::DeviceList::const_iterator x = mine.Begin(), y = theirs.Begin(); pairs && x != mine.End();
         ++x, ++y) {
      // One failing pair rules out the whole array. Signatures, health and size come first, then
      // the geometry and cache settings that both drives must share.
      pairs = SignaturesCross(**x, **y) &&
              (*x)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
              (*y)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
              IsJoinablePair(controller, *x, *y) && SameText(**x, **y, "ATTR_NAME_STRIPE_SIZE") &&
              SameText(**x, **y, "ATTR_NAME_SECTORS") && SameText(**x, **y, "ATTR_NAME_ARRAY_ACCELERATOR") &&
              SameText(**x, **y, "ATTR_NAME_DATA_OFFSET");
    }
    if (!pairs) continue;
    // The flag !any is true only for the first matching array, since any is set once an instance
    // has been published.
    Common::shared_ptr<Core::Capability> instance(
        new CapabilityInstance(Text(other, kUniqueId), !any, false));
    for (Core::DeviceList::const_iterator x = mine.Begin(), y = theirs.Begin(); x != mine.End(); ++x, ++y) {
      Common::shared_ptr<Core::Capability> pair =
          NewClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE);
      // The visited array's drive is the one offered with true. Visit behaves differently when no
      // drive is named: it then keeps the other array's drive.
      Offer(*pair, Text(**x, kUniqueId), true);
      Offer(*pair, Text(**y, kUniqueId), false);
      Core::CapabilityPublisher::Publish(*instance, pair);
    }
    Core::CapabilityPublisher::Publish(*arrays, instance);
    any = true;
  }
  // The expose choice is published only along with a matching array. Publishing it unconditionally
  // would give the root a child and make the filter accept arrays that have no partner.
  if (any) {
    Core::CapabilityPublisher::Publish(*root, arrays);
    Common::shared_ptr<Core::Capability> expose =
        NewClass(kExpose, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING);
    Offer(*expose, "ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE", true);
    Offer(*expose, "ATTR_VALUE_EXPOSE_JOIN_VOLUME_FALSE", false);
    Core::CapabilityPublisher::Publish(*root, expose);
  }
  return root;
}

Core::OperationReturn WriteJoinArray::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const DevicePtr self = array.GetSelf();
  const DevicePtr controller = FindControllingDevice(self);
  BMICDevice* bmic = dynamic_cast<BMICDevice*>(controller.Get());
  if (bmic == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  const bool nWay = NWayMirroring(controller);
  Core::OperationReturn checked;
  // The argument is optional: left out, it counts as false, while a value other than the two
  // listed ends the operation here.
  if (HasArgument(kExpose) &&
      !OperationArguments::CheckChoice(
          *this, kExpose, {"ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE", "ATTR_VALUE_EXPOSE_JOIN_VOLUME_FALSE"},
          checked)) {
    return checked;
  }
  const bool expose = HasArgumentValue(kExpose, "ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE");

  LogicalDriveMap chosen(*bmic);
  DevicePtr other;
  // Arrays and logical drives arrive under the same argument name, so the device found decides the
  // meaning: an array becomes the partner, a device with a drive number goes into the chosen map.
  // If several arrays are named, the last one counts.
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    if (it->first != SET || it->second.first != kUniqueId) continue;
    const DevicePtr found = FindBelow(controller, Core::Attribute(kUniqueId, it->second.second));
    if (found.Get() != nullptr && found->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY")) {
      other = found;
    } else if (found.Get() != nullptr && found->HasAttribute("ATTR_NAME_DRIVE_NUMBER")) {
      const size_t number = uint16_t(Number(*found, "ATTR_NAME_DRIVE_NUMBER"));
      if (number < chosen.BitCount()) chosen.Set(number, true);
    } else {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
    }
  }
  Schema::Array* otherArray = dynamic_cast<Schema::Array*>(other.Get());
  const Core::DeviceList mine = ByDataOffset(self);
  const Core::DeviceList theirs = otherArray != nullptr ? ByDataOffset(other) : Core::DeviceList();
  // The array itself, or one without a counterpart for every logical drive,
  // cannot be joined with it.
  if (otherArray == nullptr || otherArray == &array || theirs.Size() < mine.Size()) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
  }
  // Each pair keeps the data of one side: both named says two things.
  for (Core::DeviceList::const_iterator a = mine.Begin(), b = theirs.Begin();
       result.IsSuccess() && a != mine.End(); ++a, ++b) {
    const Schema::LogicalDrive* first = dynamic_cast<const Schema::LogicalDrive*>(a->Get());
    const Schema::LogicalDrive* second = dynamic_cast<const Schema::LogicalDrive*>(b->Get());
    if (first != nullptr && second != nullptr && chosen.Test(first->GetDriveNumber()) &&
        chosen.Test(second->GetDriveNumber()))
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
  }
  if (!result.IsSuccess()) return result;

  // The union of both arrays' data drives; each pair's configuration is prepared with this same
  // map.
  PhysicalDriveMap drives(array.GetDataDriveMap());
  drives |= otherArray->GetDataDriveMap();
  // The plan besides the levels: the spares the joined drives keep (those of
  // the blocks sent).
  PhysicalDriveMap keptSpares(array);
  // A prepared join, held back until the whole plan has succeeded, so that a pair failing late in
  // the planning leaves no earlier pair already joined.
  struct Join {
    uint16_t number;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  };
  std::vector<Join> joins;
  // The half whose data the first pair keeps: the joined array is that one.
  Schema::Array* keptHalf = nullptr;
  bool match = true;
  for (Core::DeviceList::const_iterator a = mine.Begin(), b = theirs.Begin();
       a != mine.End() && result.IsSuccess() && match; ++a, ++b) {
    // Checked here as well as in GetCapabilities, because the arguments decide which array is
    // used. The flag match lets the reason be set after the loop.
    if (!SignaturesCross(**a, **b)) {
      match = false;
      break;
    }
    if (!nWay && ((*a)->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1") ||
                  (*b)->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"))) {
      result = Failed("ATTR_VALUE_OPERATION_FAILURE_REASON_FEATURE_UNSUPPORTED");
      break;
    }
    Schema::LogicalDrive* first = dynamic_cast<Schema::LogicalDrive*>(a->Get());
    Schema::LogicalDrive* second = dynamic_cast<Schema::LogicalDrive*>(b->Get());
    if (first == nullptr || second == nullptr) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      break;
    }
    // With drive 1 here paired with drive 3 there, naming 1 addresses 1 and makes 3 the partner;
    // naming 3, or neither, addresses 3. Both being named was refused above.
    const bool keepFirst = chosen.Test(first->GetDriveNumber());
    // Only the first pair sets this, even if later pairs keep the data of the other side.
    if (keptHalf == nullptr) keptHalf = keepFirst ? &array : otherArray;
    Schema::LogicalDrive& addressed = keepFirst ? *first : *second;
    Schema::LogicalDrive& partner = keepFirst ? *second : *first;
    // A plain drive joined with a mirrored one, which n-way mirroring alone allows.
    const bool triple = nWay && (IsMirrored(**a) || IsMirrored(**b));
    // The joined configuration starts from what the controller holds for the drive that keeps its
    // data, and PrepareJoin then adapts that block.
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(addressed.GetDriveNumber(), 0, 0);
    if (!PerformBmicCommandAndReport(sense, array, result)) break;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
    if (!PrepareJoin(array, block, drives, triple, partner.GetDriveNumber(), kJoinKeepingData)) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      break;
    }
    RecordPlanned(addressed.GetSelf(), *block.Get());
    RecordJoin(addressed.GetSelf(), partner.GetSelf());
    // The spares are read from the block after PrepareJoin, so they are the ones that will really
    // be sent; they are gathered over all pairs before the release is recorded below.
    SpareDriveMap spares(*bmic);
    if (spares.Load(block)) keptSpares |= spares;
    joins.push_back(Join{addressed.GetDriveNumber(), block});
  }
  if (!match) result = Failed("ATTR_VALUE_OPERATION_FAILURE_REASON_NO_SIGNATURE_MATCH");
  if (!result.IsSuccess()) return result;
  // The half whose data is not kept goes; its drives join the kept one.
  if (keptHalf != nullptr) RecordArrayJoins(keptHalf == &array ? other : self, keptHalf->GetSelf());
  RecordReleasedSpares(self, keptSpares);
  RecordReleasedSpares(other, keptSpares);

  // Up to here the controller has only been read from. Every command that changes it has to stay
  // below this point.
  if (!Core::Apply(result)) return result;
  // From here on failures must leave the loop by break and not return, or background activity
  // would stay paused without the matching resume below.
  if (expose) NoTransferControllerCommand<PauseBackgroundActivityTrait>(1, 0).Perform(*bmic);
  for (Join& planned : joins) {
    // The first failed command stops the remaining joins; those already sent are not undone.
    if (!result.IsSuccess()) break;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = planned.block;
    SetLogicalDriveCommand<JoinSplitLogicalDriveTrait> join(planned.number, block, 0, 0);
    PerformBmicCommandAndReport(join, array, result);
    // Exposing takes a second configuration write after the join, and only for a drive whose
    // joined block still has the hidden bit set.
    if (expose && (block.Get()->bBIOSDisableFlag & kHidden) != 0) {
      SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> again(planned.number, 0, 0);
      if (PerformBmicCommandAndReport(again, array, result)) {
        block.Get()->bBIOSDisableFlag &= uint8_t(~kHidden);
        SetLogicalDriveCommand<ChangeLogicalDriveConfigurationTrait> change(planned.number, block, 0, 0);
        PerformBmicCommandAndReport(change, array, result);
      }
    }
  }
  if (expose) NoTransferControllerCommand<ResumeBackgroundActivityTrait>(0, 0).Perform(*bmic);
  // Left only when every join succeeded, as the combined drive map does not describe the array
  // after a partial run.
  if (result.IsSuccess() && keptHalf != nullptr) Schema::LeaveArrayIdHint(*keptHalf, drives);
  return result;
}

Common::shared_ptr<Core::Filter> WriteJoinArray::pFilterImpl() const {
  // The cast is needed because the filter calls GetCapabilities, which is not const.
  return Common::shared_ptr<Core::Filter>(new WriteJoinArrayFilter(const_cast<WriteJoinArray*>(this)));
}

}  // namespace Operations
