/*
 * Moves a logical drive to another array of the same controller, either one that exists or one
 * created for the move. One search, FindMoveTargets, decides which arrays and unassigned drives
 * are acceptable. The filter and the capability tree present its answer, and Visit runs it again
 * and checks the arguments against the fresh result, so what is offered and what is accepted
 * follow the same rules. Visit then plans the change to the target array and, where needed, to the
 * source array before it sends either. The target is committed first, and the source gives up the
 * drive only after that commit succeeds.
 */
#include "operations/drive/MoveLogicalDrive.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/create/CreateArray.h"
#include "operations/create/DriveUse.h"
#include "operations/create/PendingArrayTarget.h"
#include "operations/drive/DriveFilters.h"
#include "operations/drive/DriveSupport.h"
#include "operations/read/ArgumentNames.h"
#include "operations/read/OperationArguments.h"
#include "operations/create/PlanRecords.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/NamedFilters.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

constexpr char kMoveType[] = "ATTR_NAME_MOVE_TYPE";
using OperationArguments::kUniqueId;
constexpr char kExisting[] = "ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY";
constexpr char kNew[] = "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY";
constexpr char kInterface[] = "ATTR_NAME_INTERFACE";

// Drives are sorted into these in this order; the tree offers them in the
// reverse order.
const char* const kMoveInterfaces[] = {"ATTR_VALUE_INTERFACE_SATA", "ATTR_VALUE_INTERFACE_SATA_SSD",
                                       "ATTR_VALUE_INTERFACE_SAS", "ATTR_VALUE_INTERFACE_SAS_SSD"};
// Also serves as the "no interface" answer: InterfaceOf returns it and Visit starts from it, so it
// must be compared against before it is used as an index into kMoveInterfaces.
constexpr size_t kInterfaceCount = sizeof(kMoveInterfaces) / sizeof(kMoveInterfaces[0]);

// An attribute the device lacks reads as 0. In the size checks this means an array that reports no
// free blocks has no room, rather than unknown room.
uint64_t UnsignedOf(const Core::Device& device, const char* name) {
  uint64_t value = 0;
  if (device.HasAttribute(name)) Common::StringToUInt64(value, device.GetValueString(name));
  return value;
}

int32_t SignedOf(const Core::Device& device, const char* name) {
  int32_t value = 0;
  if (device.HasAttribute(name)) Common::StringToInt32(value, device.GetValueString(name));
  return value;
}

// The search starts at the controlling device, so an ID that exists only under another controller
// comes back empty. The device found can be of any type, which is why callers still check it
// against the offered arrays or drives.
DevicePtr FirstBelowWithId(const DevicePtr& controlling, const Common::string& uniqueId) {
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute(kUniqueId, uniqueId));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Both attributes go into one finder, so a single device must match both: a failed physical drive
// below the array does not count.
bool HasFailedLogicalDrive(const DevicePtr& array) {
  Core::DeviceFinder failed(array);
  failed.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  failed.AddAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  return failed.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get() != nullptr;
}


// Counts the array's data drives only. A device that is not a Schema::Array counts as 0.
uint16_t DataDriveCountOf(Core::Device& array) {
  Schema::Array* typed = dynamic_cast<Schema::Array*>(&array);
  return typed != nullptr ? uint16_t(typed->GetDataDriveMap().Count()) : 0;
}

// Where the logical drive can go: the existing arrays and, when a new array
// may be made, the unassigned drives of each interface that can hold it.
struct MoveTargets {
  // Source and controlling stay empty when the logical drive has no array above it or that array
  // has no controlling device. Visit tests both before it plans anything.
  DevicePtr source;
  DevicePtr controlling;
  // The source array's data drive count, which a target must match exactly: with 4 here, an array
  // of 6 data drives is no target and a new array takes 4 drives.
  uint16_t dataDrives = 0;
  std::vector<DevicePtr> arrays;
  bool newArray = false;
  // Indexed like kMoveInterfaces and filled only when newArray is true. A list may hold fewer
  // drives than dataDrives, so every reader has to compare its size before treating that interface
  // as offered.
  std::vector<DevicePtr> drives[kInterfaceCount];

  // Compares device pointers, not IDs, so the array passed in must come from the same device tree
  // that the search walked.
  bool Offers(const DevicePtr& array) const {
    for (const DevicePtr& offered : arrays)
      if (offered.Get() == array.Get()) return true;
    return false;
  }
  // The interface whose offered drives hold the drive, or kInterfaceCount.
  size_t InterfaceOf(const DevicePtr& drive) const {
    if (!newArray) return kInterfaceCount;
    for (size_t i = 0; i < kInterfaceCount; ++i) {
      // The same threshold as in GetCapabilities: with dataDrives at 4 and three SAS drives free,
      // SAS is not offered, and naming one of those three drives is refused too.
      if (drives[i].size() < dataDrives) continue;
      for (const DevicePtr& offered : drives[i])
        if (offered.Get() == drive.Get()) return i;
    }
    return kInterfaceCount;
  }
};

// Free blocks alone can overstate the room, so where the array reports an alignment total, that
// total and a padding per data drive come off first. With a larger alignment of 262144 and 4 data
// drives, the pad is 262144 / 512 - 1 = 511 blocks and the product 2044. An alignment total of
// 1000 makes t 3044, so 10000 free blocks leave 6956 for the logical drive.
bool FitsInto(Core::Device& logicalDrive, Core::Device& array) {
  uint64_t usable = UnsignedOf(array, "ATTR_NAME_FREE_BLOCKS");
  if (array.HasAttribute("ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT")) {
    const int32_t alignment = std::max(SignedOf(logicalDrive, "ATTR_NAME_ALIGNMENT_SIZE"),
                                       SignedOf(array, "ATTR_NAME_ALIGNMENT_SIZE"));
    const uint32_t pad = uint32_t(alignment) / 512 - 1;
    const uint32_t product = pad * uint32_t(DataDriveCountOf(array));
    const uint64_t t =
        uint64_t(Common::StringToInt64(array.GetValueString("ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT"))) +
        product;
    // The values are unsigned, so the comparison comes before the subtraction: without it, an
    // overhead larger than the free space would wrap round to a huge amount of room.
    usable = t < usable ? usable - t : 0;
  }
  return usable >= UnsignedOf(logicalDrive, "ATTR_NAME_TOTAL_BLOCKS");
}

// What a new array for the logical drive asks of each of its drives: an
// unassigned drive that may take part, with room for the logical drive's
// share of each drive.
DriveUse::Need NewArrayDriveNeed(const DevicePtr& logicalDrive, const DevicePtr& source) {
  DriveUse::Need need;
  // Takes the setting from the array controller above the source array, as FindMoveTargets does,
  // so both judge drives under the same spare rebuild mode.
  need.predictive = DriveUse::PredictiveSpareRebuild(FindArrayController(source));
  need.minimumBlocks = UnsignedOf(*logicalDrive, "ATTR_NAME_BLOCKS_PER_DRIVE");
  need.measure = DriveUse::Measure::kUsable;
  return need;
}

// A refusal by the create filter is final unless its reason is the maximum array count. In that
// case the counts are compared again with the controller's own limit, inclusively: with a maximum
// of 64, 64 logical drives in 64 arrays still allow a new array, while 65 of either do not.
bool MayCreateArray(const DevicePtr& controlling, size_t arrayCount) {
  const Core::FilterReturn creatable = FilterCreateArray().Apply(controlling);
  if (creatable.IsAvailable()) return true;
  if (!creatable.HasAttributeValue("ATTR_NAME_UNAVAILABLE_REASON",
                                   "ATTR_VALUE_UNAVAILABLE_REASON_MAX_ARRAY_COUNT_REACHED")) {
    return false;
  }
  BMICDevice* bmic = dynamic_cast<BMICDevice*>(controlling.Get());
  if (bmic == nullptr) return false;
  const size_t maximum = bmic->GetMaxLogicalDrives();
  return CountLogicalDrives(controlling) <= maximum && arrayCount <= maximum;
}

// Returns early with empty lists when the source array or its controlling device cannot be found,
// so callers see "no targets" rather than an error. Otherwise it collects the existing arrays
// first and looks at unassigned drives only if a new array may be made.
MoveTargets FindMoveTargets(const DevicePtr& logicalDrive) {
  MoveTargets targets;
  targets.source = ArrayAbove(logicalDrive);
  if (targets.source.Get() == nullptr) return targets;
  targets.controlling = FindControllingDevice(targets.source);
  if (targets.controlling.Get() == nullptr) return targets;
  const DevicePtr controller = FindArrayController(targets.source);
  const bool predictive = DriveUse::PredictiveSpareRebuild(controller);
  targets.dataDrives = DataDriveCountOf(*targets.source);

  Core::DeviceList arrays = FindArrays(targets.controlling);
  const bool raidZero = logicalDrive->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0");
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    Core::Device& array = **it;
    // Skips the source itself and keeps only healthy data arrays whose data drive count equals the
    // source's. Spares do not enter into that count.
    if (it->Get() == targets.source.Get() || DataDriveCountOf(array) != targets.dataDrives ||
        !array.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") ||
        !array.HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_DATA")) {
      continue;
    }
    // RAID 0 has no redundancy from which a spare could be rebuilt after a failure. A RAID 0 drive
    // is therefore kept off arrays with roaming spares unless the controller rebuilds
    // predictively.
    if (raidZero && !predictive &&
        array.HasAttributeValue("ATTR_NAME_SPARE_REBUILD_MODE", "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING")) {
      continue;
    }
    // The costlier checks come last, after the attribute tests have thinned out the arrays: one
    // searches the devices below the array, the other works out its usable space.
    if (HasFailedLogicalDrive(*it) || !FitsInto(*logicalDrive, array)) continue;
    targets.arrays.push_back(*it);
  }

  // The count passed is of all arrays under the controlling device, including the source and those
  // just rejected as targets, because the limit applies to the controller and not to the
  // candidates.
  targets.newArray = MayCreateArray(targets.controlling, arrays.Size());
  if (!targets.newArray) return targets;
  const DriveUse::Need need = NewArrayDriveNeed(logicalDrive, targets.source);
  const std::shared_ptr<const DriveUse::DriveFactsList> drives = DriveUse::DrivesBelow(targets.controlling);
  for (const DriveUse::DriveFacts& drive : *drives) {
    if (!DriveUse::CanTakePart(drive, need)) continue;
    // Each drive lands in at most one list, and one whose interface is not in kMoveInterfaces is
    // dropped. InterfaceOf depends on this to give a single answer per drive.
    for (size_t i = 0; i < kInterfaceCount; ++i) {
      if (drive.hasInterface && drive.interfaceName == kMoveInterfaces[i]) {
        targets.drives[i].push_back(drive.device->GetSelf());
        break;
      }
    }
  }
  return targets;
}

// All classes in the tree share a closed instance range; only name, type, cardinality and action
// differ.
CapabilityPtr NewMoveClass(const char* name, const char* type, const char* cardinality, const char* action) {
  return CapabilityPtr(new CapabilityClass(name, type, cardinality, action,
                                           Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

// Decides whether the move can be offered for a logical drive at all. The checks run from the
// general to the specific and the first failure supplies the reason, so their order determines
// what the user is told.
class WriteMoveLogicalDriveFilter : public Core::Filter {
 public:
  explicit WriteMoveLogicalDriveFilter(Operations::WriteMoveLogicalDrive* operation)
      : m_operation(operation) {}

 private:
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result = ApplyLogicalDriveReshapeSteps(device);
    if (!result.IsAvailable()) return result;
    const DevicePtr source = ArrayAbove(device);
    const DevicePtr controller = source.Get() != nullptr ? FindArrayController(source) : DevicePtr();
    // Has to stay the first test, since the branches after it dereference source.
    if (source.Get() == nullptr) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_VALID_TARGET_ARRAY_NOT_AVAILABLE");
    } else if (source->HasAttributeValue("ATTR_NAME_STATUS",
                                         "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
    } else if (source->HasAttribute("ATTR_NAME_STATUS") &&
               !source->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    } else if (controller.Get() == nullptr ||
               !controller->HasPrivateAttributeValue("ATTR_NAME_MOVE_LUN_SUPPORTED",
                                                     "ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
    } else if (HasFailedLogicalDrive(source)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE");
    } else {
      // Builds the whole capability tree to learn whether any target exists, and passes on the
      // reason found at its root. This runs last because it is the most expensive check.
      const CapabilityPtr root = m_operation->GetCapabilities(device);
      if (root->HasAttribute("ATTR_NAME_UNAVAILABLE_REASON"))
        result.SetUnavailable(root->GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr());
    }
    return result;
  }

  // A plain pointer that the filter does not own, so the operation must outlive the filter.
  Operations::WriteMoveLogicalDrive* m_operation;
};

// Replaces the whole result, so any argument status recorded in it earlier is lost.
void FailWithReason(Core::OperationReturn& result, const char* reason) {
  result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Core::AttributePublisher::Publish(result, Core::Attribute("ATTR_NAME_OPERATION_FAILURE_REASON", reason));
}

}  // namespace

namespace Operations {

// Builds a tree with the move type at the top: the existing-array choice holds the array IDs, and
// the new-array choice holds interfaces, each with its own drive IDs. Branches without instances
// are left out, and if none remains the root carries an unavailable reason instead.
Common::shared_ptr<Core::Capability> WriteMoveLogicalDrive::GetCapabilities(DevicePtr device) {
  CapabilityPtr root(new Core::Capability());
  // A null device gives default targets with nothing in them, which ends in the unavailable reason
  // below.
  const MoveTargets targets = device.Get() != nullptr ? FindMoveTargets(device) : MoveTargets();
  CapabilityPtr moveClass = NewMoveClass(kMoveType, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                         Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
                                         Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE);
  CapabilityPtr arrayClass = NewMoveClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                          Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
                                          Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE);
  CapabilityPtr interfaceClass =
      NewMoveClass(kInterface, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                   Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_NONE);
  for (const DevicePtr& array : targets.arrays) {
    arrayClass->AddInstance(array->GetValueString(kUniqueId), false, false);
  }
  if (targets.newArray) {
    const Common::string count = Common::ToString(targets.dataDrives);
    // Counts down so that SAS SSD comes first and SATA last. The test reads i before decrementing
    // it, so the body sees 3 to 0 and the unsigned index never goes below zero inside it.
    for (size_t i = kInterfaceCount; i-- > 0;) {
      // The second test matters when dataDrives is 0: an empty list would pass the first one and
      // publish an interface with no drives.
      if (targets.drives[i].size() < targets.dataDrives || targets.drives[i].empty()) continue;
      CapabilityPtr driveClass = NewMoveClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                              Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE,
                                              Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE);
      for (const DevicePtr& drive : targets.drives[i]) {
        driveClass->AddInstance(drive->GetValueString(kUniqueId), false, false);
      }
      // Maximum and minimum are the same number, so the user must pick exactly as many drives as
      // the source array has data drives.
      Core::AttributePublisher::Publish(
          *driveClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, count));
      Core::AttributePublisher::Publish(
          *driveClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, count));
      CapabilityPtr interfaceInstance(new CapabilityInstance(kMoveInterfaces[i], false, false));
      Core::CapabilityPublisher::Publish(*interfaceInstance, driveClass);
      Core::CapabilityPublisher::Publish(*interfaceClass, interfaceInstance);
    }
  }
  const bool existing = arrayClass->CapabilitiesBegin() != arrayClass->CapabilitiesEnd();
  if (existing) {
    CapabilityPtr instance(new CapabilityInstance(kExisting, true, false));
    Core::CapabilityPublisher::Publish(*instance, arrayClass);
    Core::CapabilityPublisher::Publish(*moveClass, instance);
  }
  if (interfaceClass->CapabilitiesBegin() != interfaceClass->CapabilitiesEnd()) {
    // The first instance is the last entry of kMoveInterfaces that had enough drives, so SAS SSD
    // becomes the default when it is offered, then SAS, and so on down.
    Core::AttributePublisher::Publish(**interfaceClass->CapabilitiesBegin(),
                                      Core::Attribute(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                                      Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE));
    // The flag that is true on the existing-array choice is true here only when that choice is
    // absent, so exactly one move type carries it.
    CapabilityPtr instance(new CapabilityInstance(kNew, !existing, false));
    Core::CapabilityPublisher::Publish(*instance, interfaceClass);
    Core::CapabilityPublisher::Publish(*moveClass, instance);
  }
  if (moveClass->CapabilitiesBegin() != moveClass->CapabilitiesEnd()) {
    Core::CapabilityPublisher::Publish(*root, moveClass);
  } else {
    Core::AttributePublisher::Publish(
        *root, Core::Attribute("ATTR_NAME_UNAVAILABLE_REASON",
                               "ATTR_VALUE_UNAVAILABLE_REASON_VALID_TARGET_ARRAY_NOT_AVAILABLE"));
  }
  return root;
}

Core::DeviceOperation::Unoffered WriteMoveLogicalDrive::pUnofferedImpl(const DevicePtr& device,
                                                                       const Common::string& name,
                                                                       const Common::string& value) {
  // Explains only refused device IDs; for other arguments, or without a device or source array, it
  // returns an empty answer.
  if (name != kUniqueId || device.Get() == nullptr) return Unoffered();
  const DevicePtr source = ArrayAbove(device);
  if (source.Get() == nullptr) return Unoffered();
  // Of the interface chosen, when one is.
  DriveUse::Need need = NewArrayDriveNeed(device, source);
  // Narrows the explanation to the chosen interface, so a drive that is otherwise suitable can be
  // reported as being of the wrong kind.
  need.keepsInterface = HasArgument(kInterface);
  need.interfaceName = GetArgumentString(kInterface);
  return DriveUse::WhyNotOffered(FindControllingDevice(source), value, need);
}

Core::OperationReturn WriteMoveLogicalDrive::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  // Both arguments are checked before returning, so one call can report both as missing.
  if (!HasArgument(kUniqueId))
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kUniqueId, result);
  if (!HasArgument(kMoveType))
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kMoveType, result);
  if (!result.IsSuccess()) return result;
  if (!OperationArguments::CheckChoice(*this, kMoveType, {kExisting, kNew}, result)) return result;

  const DevicePtr self = logicalDrive.GetSelf();
  // Searched again rather than taken from an earlier GetCapabilities call, so the arguments are
  // judged against the state at the time of the move.
  const MoveTargets targets = FindMoveTargets(self);
  Schema::Array* source = dynamic_cast<Schema::Array*>(targets.source.Get());
  BMICDevice* bmic = dynamic_cast<BMICDevice*>(targets.controlling.Get());
  if (source == nullptr || bmic == nullptr)
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  const DevicePtr& controlling = targets.controlling;

  DevicePtr target;
  // A new array stays only when the logical drive is on it.
  std::optional<PendingArrayTarget> attached;
  if (GetArgumentString(kMoveType) == kNew) {
    // Every drive is checked against the offered ones: as many as the source
    // array has data drives, all of one interface.
    PhysicalDriveMap map(*bmic);
    size_t interfaceIndex = kInterfaceCount;
    Core::DeviceList chosen;
    // The drive IDs arrive as repeated settings of the same argument name, so the whole list is
    // walked instead of asking for one value.
    for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd() && result.IsSuccess(); ++it) {
      if (it->first != SET || it->second.first != kUniqueId) continue;
      const DevicePtr drive = FirstBelowWithId(controlling, it->second.second.ToString());
      if (drive.Get() == nullptr) {
        SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
        break;
      }
      // A device without a number cannot be placed in the drive map and is passed over. The count
      // check after the loop still demands the full number of drives.
      if (!drive->HasAttribute("ATTR_NAME_DEVICE_NUMBER")) continue;
      const size_t at = targets.InterfaceOf(drive);
      uint64_t number = 0;
      Common::StringToUInt64(number, drive->GetValueString("ATTR_NAME_DEVICE_NUMBER"));
      if (at == kInterfaceCount || number >= map.BitCount()) {
        SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
        break;
      }
      // The first accepted drive fixes the interface and each later one must match it, even if its
      // own interface is also on offer.
      if (interfaceIndex != kInterfaceCount && interfaceIndex != at) {
        FailWithReason(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE");
        break;
      }
      interfaceIndex = at;
      map.Set(size_t(number), true);
      chosen.PushBack(drive);
    }
    if (!result.IsSuccess()) return result;
    // Counts bits in the map, not arguments, so a repeated ID does not help: with 4 data drives,
    // the IDs A, A, B and C set three bits and are refused.
    if (map.Count() != targets.dataDrives) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
      return result;
    }
    DevicePtr pending;
    result =
        CreatePendingArray(result, false, map, kMoveInterfaces[interfaceIndex], controlling, *bmic, pending);
    if (!result.IsSuccess() || pending.Get() == nullptr) return result;
    // From here until Keep() is called, each return leaves the new array unkept. The object is
    // declared outside this block so that it lasts through planning and commit.
    attached.emplace(controlling, pending, chosen);
    attached->Read();
    target = pending;
  } else {
    target = FirstBelowWithId(controlling, GetArgumentString(kUniqueId));
    // Finding the ID is not enough: it could name the source array, a drive or an unsuitable
    // array, so it must also be among the offered targets.
    if (target.Get() == nullptr || !targets.Offers(target)) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
      return result;
    }
  }
  if (target.Get() == nullptr || !target->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
    FailWithReason(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_ARRAY_STATUS_NOT_OK");
    return result;
  }

  // Read before anything is changed, because the count and the number are still needed after the
  // logical drive has been removed from the source.
  const size_t sourceDrives = source->GetLogicalDriveMap().Count();
  const uint16_t number = logicalDrive.GetDriveNumber();
  VirtualLogicalDrive moved(self);
  uint16_t physicalDrives = 0;
  Common::StringToUInt16(physicalDrives, controlling->GetValueString("ATTR_NAME_PHYSICAL_DRIVE_COUNT"));
  moved.MergeDriveMap(source->GetDataDriveMap(), physicalDrives);
  // The plan: the logical drive on the target, then the source's logical
  // drives after it moved up into its place.
  const Common::shared_ptr<VirtualArray> onto = VirtualArray::Get(target);
  onto->AppendLogicalDrive(moved);
  VirtualArray::CommitPlan ontoPlan;
  // Only plans. Release follows at once, whether or not the plan succeeded, while the shared
  // pointer keeps the object for SendCommit later.
  result = onto->PlanCommit(false, ontoPlan);
  VirtualArray::Release(onto);
  // With logical drives 1, 2 and 3 on the source and 3 the last deletable one, moving 2 leaves a
  // gap and needs a second commit, while moving 3 does not.
  const bool compacts = logicalDrive.GetValueString("ATTR_NAME_DRIVE_NUMBER") !=
                        source->GetValueString("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE");
  Common::shared_ptr<VirtualArray> left;
  VirtualArray::CommitPlan leftPlan;
  // Planned before the target is committed, so a source that cannot be compacted stops the move
  // while neither array has been changed by it.
  if (result.IsSuccess() && compacts) {
    left = VirtualArray::Get(targets.source);
    left->DeleteLogicalDrive(number);
    result = left->PlanCommit(false, leftPlan);
    VirtualArray::Release(left);
  }
  // The source array goes with its last logical drive, and its spares with it.
  if (result.IsSuccess() && sourceDrives == 1) RecordReleasedSpares(targets.source, PhysicalDriveMap(*bmic));
  // The dividing line between planning and sending: when this returns false, neither commit goes
  // out and a pending array is not kept.
  if (!Core::Apply(result)) return result;

  // The target goes first, so a failure here returns with the source array's model still holding
  // the logical drive.
  result = onto->SendCommit(ontoPlan);
  if (!result.IsSuccess()) return result;
  // Comes before the source commit on purpose: the logical drive is now on the new array, which
  // must stay even if compacting the source fails.
  if (attached) attached->Keep();
  source->RemoveLogicalDrive(number);
  if (compacts) result = left->SendCommit(leftPlan);
  // The count was taken before the move, so 1 means the source is now empty. It is marked as
  // removed only if the commits succeeded.
  if (result.IsSuccess() && sourceDrives == 1) source->SetRemoved(true);
  return result;
}

// The cast is needed because the filter calls GetCapabilities, which is not const, while this
// method is.
Common::shared_ptr<Core::Filter> WriteMoveLogicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(
      new WriteMoveLogicalDriveFilter(const_cast<WriteMoveLogicalDrive*>(this)));
}

}  // namespace Operations
