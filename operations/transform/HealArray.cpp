/*
 * Offers and carries out the replacement of an array's failed data drives by unassigned ones.
 * GetCapabilities lists the drives that fit and asks for exactly as many as have failed. The
 * filter first rules out arrays in an unsuitable state, asking the controller for the live status
 * of the logical drives, and then takes over any reason the description gives. Visit rebuilds the
 * drive and spare maps without the failed members, adds the named replacements, and hands the maps
 * to the VirtualArray model to plan and send. Failed spares are dropped and not replaced.
 */
#include "operations/transform/HealArray.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/read/ArgumentNames.h"
#include "operations/transform/ArrayReshapeSupport.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"
#include "schema/PhysicalDrive.h"

namespace {

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

using OperationArguments::kUniqueId;
using Reshape::Fail;

bool IsFailed(Core::Device& drive) {
  return drive.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
}

unsigned FailedCount(Core::Device& array, const char* association) {
  unsigned failed = 0;
  Core::DeviceList drives = Reshape::Associated(array, association);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it)
    failed += IsFailed(**it) ? 1 : 0;
  return failed;
}

// An orphaned backup counts as a backup too. The filter refuses the heal for both.
bool IsBackupArray(Core::Device& array) {
  return array.HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP") ||
         array.HasAttributeValue("ATTR_NAME_ARRAY_TYPE",
                                 "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN");
}

}  // namespace

// Returns UINT64_MAX when there is no array, no spare or no spare with a known size, which callers
// can use as no upper limit. Counts of 0 are passed over, so spares of 1000, 0 and 800 blocks give
// 800.
uint64_t GetSmallestSpareTotalBlocks(const Common::shared_ptr<Core::Device>& array) {
  uint64_t smallest = UINT64_MAX;
  if (array.Get() == nullptr) return smallest;
  Core::DeviceList spares = Reshape::Associated(*array, "ASSOCIATION_SPARE_DRIVE");
  for (Core::DeviceList::iterator it = spares.Begin(); it != spares.End(); ++it) {
    if (!(*it)->HasAttribute("ATTR_NAME_TOTAL_BLOCKS")) continue;
    const uint64_t blocks = CreateSupport::DecimalAttribute(**it, "ATTR_NAME_TOTAL_BLOCKS");
    if (blocks != 0 && blocks < smallest) smallest = blocks;
  }
  return smallest;
}

// Asks the controller for the status of each logical drive in the array's map and returns the
// reason for the first busy one, in number order. Null means none is busy. The text returned is a
// literal, so callers need not copy or free it.
const char* BusyLogicalDriveReason(Schema::Array& array) {
  const DriveMap& numbers = array.GetLogicalDriveMap();
  if (numbers.Count() == 0) return nullptr;
  // Each busy status with what holds the heal back, so the refusal names
  // the work that runs and not a transformation that does not.
  static const struct {
    const char* status;
    const char* reason;
  } kBusy[] = {
      {"ATTR_VALUE_STATUS_RECOVERING", "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_REBUILDING"},
      {"ATTR_VALUE_STATUS_EXPANDING", "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING"},
      {"ATTR_VALUE_STATUS_RPI_IN_PROGRESS",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE"},
      {"ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION", "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING"},
  };
  // Takes the reports of the status commands and is then dropped; callers see only the reason.
  Core::OperationReturn reads;
  for (size_t n = 0; n < numbers.BitCount(); ++n) {
    if (!numbers.Test(n)) continue;
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(uint16_t(n), 0, 0);
    // An array whose state cannot be read may be transforming.
    if (!PerformBmicCommandAndReport(status, array, reads))
      return "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING";
    const Common::string name = LogicalDriveStatusName(*status.Data());
    // A status that is not in the table does not hold the heal back, so a failed logical drive
    // passes here.
    for (const auto& busy : kBusy) {
      if (name == busy.status) return busy.reason;
    }
  }
  return nullptr;
}

// This is also false while a logical drive is rebuilding or initializing, or when a status cannot
// be read, not only during a transformation.
bool HasNoTransformingLogicalDrive(Schema::Array& array) { return BusyLogicalDriveReason(array) == nullptr; }

namespace Operations {

// Builds either a list of replacement drives or a reason why there is none, never both. Visit
// accepts only drives from this list, so a condition changed here changes what can be performed.
Common::shared_ptr<Core::Capability> WriteHealArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  CapabilityPtr root(new Core::Capability());
  if (device.Get() == nullptr) return root;
  const unsigned failed = FailedCount(*device, "ASSOCIATION_DATA_DRIVE");
  if (failed < 1) {
    Core::AttributePublisher::Publish(
        *root,
        Core::Attribute("ATTR_NAME_UNAVAILABLE_REASON", "ATTR_VALUE_UNAVAILABLE_REASON_NO_FAILED_DRIVES"));
    return root;
  }
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  const Common::string interfaceName = device->GetValueString("ATTR_NAME_INTERFACE");
  // The interface search can match devices of other kinds, so the loop below keeps just the
  // physical drives.
  Core::DeviceList drives =
      FindDescendants(controlling, Core::Attribute("ATTR_NAME_INTERFACE", interfaceName));
  std::vector<Common::shared_ptr<Core::Device>> ordered;
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) ordered.push_back(*it);
  }
  // Smallest first, so the default choice falls on the smallest drives that fit and larger ones
  // stay free. The stable sort keeps drives of equal size in the order they were found.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return CreateSupport::DecimalAttribute(*a, "ATTR_NAME_TOTAL_BLOCKS") <
           CreateSupport::DecimalAttribute(*b, "ATTR_NAME_TOTAL_BLOCKS");
  });
  // The upper limit for a replacement. A larger drive would make the array hold a member bigger
  // than its smallest spare.
  const uint64_t largest = GetSmallestSpareTotalBlocks(device);
  CapabilityPtr idClass(new CapabilityClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                            Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE,
                                            Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                            Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  // Minimum and maximum are the same number, as each failed drive needs one replacement.
  const Common::string count = Common::ToString(uint64_t(failed));
  Core::AttributePublisher::Publish(
      *idClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, count));
  Core::AttributePublisher::Publish(
      *idClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, count));
  const DriveUse::Need need = Reshape::ArrayMemberNeed(device, controlling);
  unsigned defaults = failed, candidates = 0;
  for (const Common::shared_ptr<Core::Device>& drive : ordered) {
    const DriveUse::DriveFacts facts = DriveUse::FactsOf(*drive);
    // A drive without block counts has no size that could be checked.
    if (!facts.hasBlockCounts || !DriveUse::CanTakePart(facts, need) || facts.usable > largest) continue;
    // The first drives that fit are proposed until there is one for each failure. With 2 failed
    // drives and 3 candidates, the first two are marked and the third is only listed.
    const bool chosen = defaults > 0;
    if (defaults > 0) --defaults;
    // Proposed, not current: no drive replaces a failed one until a request
    // names it, so a request that names none stands on no replacement.
    idClass->AddInstance(facts.uniqueId, chosen, false);
    ++candidates;
  }
  // A partial heal is not offered: with 2 failed drives and 1 candidate the list is discarded and
  // only the reason is published.
  if (candidates < failed) {
    Core::AttributePublisher::Publish(
        *root, Core::Attribute("ATTR_NAME_UNAVAILABLE_REASON",
                               "ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE"));
  } else {
    Core::CapabilityPublisher::Publish(*root, idClass);
  }
  return root;
}

namespace {

// Decides whether the heal is available. The first matching branch of the chain sets the reason,
// and the logical drive status commands are sent only after the plain attribute checks before them
// have passed.
class WriteHealArrayFilter : public Core::Filter {
 public:
  explicit WriteHealArrayFilter(WriteHealArray* operation) : m_operation(operation) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsNotCaching().Apply(device);
    if (!result.IsAvailable()) return result;
    const Common::shared_ptr<Core::Device> controller =
        CreateSupport::FirstArrayController(FindControllingDevice(device));
    Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
    // A missing cache size is treated like a size of 0.
    if (controller.Get() == nullptr || !controller->HasAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE") ||
        controller->HasAttributeValue("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "0")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO");
    } else if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_OK");
    } else if (array == nullptr) {
      // A device that is no array is refused without a reason.
      result.SetAvailable(false);
    } else if (array->GetLogicalDriveMap().Count() == 0) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED");
    } else if (const char* busy = BusyLogicalDriveReason(*array)) {
      result.SetUnavailable(busy);
    } else if (const Core::FilterReturn other = FilterControllerNotTransforming().Apply(device);
               !other.IsAvailable()) {
      // The controller would refuse the heal's changes beside another
      // array's transformation, or a rebuild.
      result = other;
    } else if (const Core::FilterReturn rebuilding = FilterControllerNotRebuilding().Apply(device);
               !rebuilding.IsAvailable()) {
      result = rebuilding;
    } else if (IsBackupArray(*device)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
    } else if (device->HasAttributeValue("ATTR_NAME_ARRAY_TYPE",
                                         "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY")) {
      // The primary half of a split mirror can be healed only if all its logical drives are RAID 1
      // or RAID 10. One of another level is enough to refuse.
      Core::DeviceList drives = FindLogicalDrives(device);
      for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
        if (!(*it)->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1") &&
            !(*it)->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_10")) {
          result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
          break;
        }
      }
    }
    // If no branch above matched, the result is still available and the remaining checks run.
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterCacheStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    const CapabilityPtr tree = m_operation->GetCapabilities(device);
    if (tree->HasAttribute("ATTR_NAME_UNAVAILABLE_REASON"))
      result.SetUnavailable(tree->GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr());
    return result;
  }

  // Not owned; the filter must not be used after the operation is gone.
  WriteHealArray* m_operation;
};

}  // namespace

// Unlike the description, this works on whole drive maps: failed members are taken out,
// replacements put in, and the outcome is the full new membership. Each check must pass before the
// model is touched.
Core::OperationReturn WriteHealArray::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = array.GetSelf();
  PhysicalDriveMap drives(array.GetDataDriveMap());
  PhysicalDriveMap spares(array.GetSpareDriveMap());
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self);
  // The blocks the array uses on each drive, and so the least a replacement must provide.
  const uint64_t required = GetArrayUsedBlocksPerDrive(self);
  uint64_t smallest = UINT64_MAX;
  uint32_t alignment = 512;
  unsigned failed = 0, failedSpares = 0, added = 0;
  Core::DeviceList data = Reshape::Associated(array, "ASSOCIATION_DATA_DRIVE");
  for (Core::DeviceList::iterator it = data.Begin(); it != data.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    if (drive == nullptr || !IsFailed(*drive)) continue;
    // Data drives 1, 2 and 3 with 2 failed and 7 as its replacement end as 1, 3 and 7. The count
    // of failures is compared with the count of replacements further down.
    drives.ClearDrive(drive->GetDeviceNumber());
    ++failed;
  }
  Core::DeviceList spareDrives = Reshape::Associated(array, "ASSOCIATION_SPARE_DRIVE");
  for (Core::DeviceList::iterator it = spareDrives.Begin(); it != spareDrives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    if (drive == nullptr || !IsFailed(*drive)) continue;
    // A failed spare leaves the map and nothing takes its place. The count serves only for the
    // notice added to a successful result.
    spares.ClearDrive(drive->GetDeviceNumber());
    ++failedSpares;
  }
  // Only the replacements the description offers now are taken: unassigned
  // drives of the array's interface with a known, large enough size.
  const std::set<std::string> offered = Reshape::OfferedIds(CheckedOffer(self), kUniqueId);
  // Stops at the first problem, since the loop runs only while the result is a success.
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd() && result.IsSuccess(); ++it) {
    if (it->first != SET || it->second.first != kUniqueId) continue;
    const Common::string id = it->second.second.ToString();
    Schema::PhysicalDrive* drive =
        dynamic_cast<Schema::PhysicalDrive*>(Reshape::FindBelow(controlling, id).Get());
    if (drive == nullptr) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
      break;
    }
    const uint64_t usable = Reshape::UsableBlocks(*drive);
    // The smallest replacement size goes to the model along with the maps. It stays UINT64_MAX if
    // no named drive has block counts.
    if (Reshape::HasBlockCounts(*drive) && usable < smallest) smallest = usable;
    // Size is tested before the offer, so a drive that is too small gets that reason and not just
    // an invalid argument. A usable size of 0 is not judged as too small and is left to the offer
    // check.
    if (usable != 0 && usable < required) {
      Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_SIZE_TOO_SMALL");
    } else if (offered.count(id.CStr()) == 0 || drives.Test(drive->GetDeviceNumber())) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
    }
    if (GetCapabilityMaskLDAlignment()) {
      const uint32_t native =
          uint32_t(CreateSupport::DecimalAttribute(*drive, "ATTR_NAME_NATIVE_BLOCK_SIZE", UINT32_MAX));
      // A native size of 0 is taken as 1, which leaves the alignment unchanged. A size of 4096
      // raises the starting 512 to 4096.
      alignment = Common::LeastCommonMultiple(native != 0 ? native : 1, alignment);
    }
    drives.Set(drive->GetDeviceNumber(), true);
    ++added;
  }
  // Two failed drives with one replacement named fail here, and so does a request that names none
  // while drives have failed.
  if (result.IsSuccess() && added != failed)
    Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS");
  if (!result.IsSuccess()) return result;
  // From here each path must reach the release below, so an early return must not be added without
  // it.
  const Common::shared_ptr<VirtualArray> model = VirtualArray::Get(self);
  model->ReplacePhysicalDrives(drives, spares, alignment, smallest);
  VirtualArray::CommitPlan plan;
  result = model->PlanCommit(true, plan);
  // Once rebuilt, the array and its logical drives are whole again.
  if (result.IsSuccess()) {
    Core::PlanChangeTo(array, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
    // This list hides the drive map of the same name, which the model has already been given. The
    // expected statuses are recorded after planning succeeds and before Core::Apply runs.
    Core::DeviceList drives = FindLogicalDrives(array.GetSelf());
    for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it)
      Core::PlanChangeTo(**it, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
  }
  if (Core::Apply(result)) result = model->SendCommit(plan);
  VirtualArray::Release(model);
  // Told only on success, because a heal that failed has not been confirmed to have removed the
  // spare.
  if (result.IsSuccess() && failedSpares > 0) {
    Core::AttributePublisher::Publish(result,
                                      Core::Attribute("ATTR_NAME_OPERATION_EXTENDED_INFO",
                                                      "ATTR_VALUE_OPERATION_EXTENDED_INFO_SPARE_REMOVED"));
  }
  return result;
}

Core::DeviceOperation::Unoffered WriteHealArray::pUnofferedImpl(
    const Common::shared_ptr<Core::Device>& device, const Common::string& name, const Common::string& value) {
  // Explains just the drive argument of an array, using the same member need that GetCapabilities
  // applies to its candidates.
  if (name != kUniqueId || dynamic_cast<Schema::Array*>(device.Get()) == nullptr) return Unoffered();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  return DriveUse::WhyNotOffered(controlling, value, Reshape::ArrayMemberNeed(device, controlling));
}

Common::shared_ptr<Core::Filter> WriteHealArray::pFilterImpl() const {
  // The cast is needed because the filter calls GetCapabilities, which is not const.
  return Common::shared_ptr<Core::Filter>(new WriteHealArrayFilter(const_cast<WriteHealArray*>(this)));
}

}  // namespace Operations
