/*
 * Takes data drives out of an array while its logical drives stay, and describes how many may
 * leave. Each logical drive's RAID level gives a minimum count and a step; RulesOf joins them into
 * one rule for the array, used by both the description and the write. DescribeShrink also raises
 * the minimum until the logical drives fit. Visit checks the named drives, removes them from a
 * model of the array, then plans, applies and sends the change. If the spares have become too
 * small, they leave in the model first and in the device tree only after success.
 */
#include "operations/transform/ShrinkArray.h"

#include <algorithm>
#include <set>

#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/read/ArgumentNames.h"
#include "operations/transform/ArrayReshapeSupport.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/PhysicalDrive.h"

namespace {

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

constexpr char kShrinkType[] = "ATTR_NAME_SHRINK_TYPE";
constexpr char kOriginal[] = "ATTR_VALUE_SHRINK_TYPE_ORIGINAL";
constexpr char kRemoveGroups[] = "ATTR_VALUE_SHRINK_TYPE_REMOVE_PARITY_GROUPS";
using OperationArguments::kUniqueId;
constexpr char kTooFew[] = "ATTR_VALUE_UNAVAILABLE_REASON_MINIMUM_PHYSICAL_DRIVES_REACHED";
// The largest 16-bit count. As a minimum it can be undercut by no removal, so a logical drive that
// returns it keeps the array from shrinking.
constexpr uint16_t kImpossible = 65535;

bool IsRaid(Core::Device& drive, const char* level) {
  return drive.HasAttributeValue("ATTR_NAME_RAID", level);
}

bool IsGroupedParity(Core::Device& drive) {
  return IsRaid(drive, "ATTR_VALUE_RAID_50") || IsRaid(drive, "ATTR_VALUE_RAID_60");
}

uint16_t ParityGroups(Core::Device& drive) {
  // Can be zero, so whoever divides by it must test it first.
  return uint16_t(CreateSupport::DecimalAttribute(drive, "ATTR_NAME_PARITY_GROUP_COUNT", 0xFFFF));
}

// The rules over every logical drive of the array.
struct DriveCountRules {
  // Starting at one leaves both rules neutral: an array without logical drives may shrink to a
  // single drive, one drive at a time.
  uint16_t minimum = 1;
  uint16_t increment = 1;
};

// The strictest minimum and the least common step win. RAID 5 (minimum 3, step 1) beside RAID 10
// (minimum 2, step 2) gives a minimum of 3 and a step of 2.
DriveCountRules RulesOf(const Core::DeviceList& logicalDrives, uint16_t dataDrives, bool removeGroups) {
  DriveCountRules rules;
  for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    rules.minimum = std::max(rules.minimum, GetShrinkMinimumDriveCount(**it, dataDrives, removeGroups));
    rules.increment = uint16_t(Common::LeastCommonMultiple(
        rules.increment, GetShrinkDriveIncrement(**it, dataDrives, removeGroups)));
    // Callers divide by the step, and the narrowing to 16 bits could leave zero.
    if (rules.increment == 0) rules.increment = 1;
  }
  return rules;
}

// Blocks each data drive of the array offers to logical drives.
uint64_t UsablePerDrive(Core::Device& array) {
  const uint64_t total = CreateSupport::DecimalAttribute(array, "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE");
  const uint64_t reserved =
      CreateSupport::DecimalAttribute(array, "ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE", UINT32_MAX);
  // Gives zero when the reserved part is as large as the drive or larger, where the subtraction
  // would wrap.
  return total > reserved ? total - reserved : 0;
}

uint64_t SizeSum(const Core::DeviceList& logicalDrives) {
  uint64_t sum = 0;
  for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it)
    sum += CreateSupport::DecimalAttribute(**it, "ATTR_NAME_TOTAL_BLOCKS");
  return sum;
}

uint16_t DataDriveCount(Schema::Array& array) { return uint16_t(array.GetDataDriveMap().Count()); }

}  // namespace

// The fewest data drives the array may be left with for this logical drive's sake. `dataDrives` is
// the present count and matters only for RAID 50 and 60, where it gives the size of a parity
// group.
uint16_t GetShrinkMinimumDriveCount(Core::Device& drive, uint16_t dataDrives, bool removeGroups) {
  if (IsRaid(drive, "ATTR_VALUE_RAID_0")) return 1;
  if (IsRaid(drive, "ATTR_VALUE_RAID_1") || IsRaid(drive, "ATTR_VALUE_RAID_10")) return 2;
  if (IsRaid(drive, "ATTR_VALUE_RAID_5")) return 3;
  if (IsRaid(drive, "ATTR_VALUE_RAID_1TMZ") || IsRaid(drive, "ATTR_VALUE_RAID_10TMZ")) return 3;
  if (IsRaid(drive, "ATTR_VALUE_RAID_6")) return 4;
  if (IsGroupedParity(drive)) {
    // Without parity groups the rules divide by zero: nothing may leave.
    const uint16_t groups = ParityGroups(drive);
    // Also covers fewer drives than groups, where the integer division gives a group size of zero.
    if (groups == 0 || dataDrives / groups == 0) return kImpossible;
    // The groups keep their size and at least two must stay: 12 drives in 3 groups make groups of
    // 4, so the minimum is 8.
    if (removeGroups) return uint16_t(2 * (dataDrives / groups));
    // The number of groups stays and each needs 3 drives for RAID 50 or 4 for RAID 60: two RAID 60
    // groups need 8. Worked out in 32 bits and capped, so it cannot wrap.
    return uint16_t(
        std::min<uint32_t>((IsRaid(drive, "ATTR_VALUE_RAID_50") ? 3u : 4u) * groups, kImpossible));
  }
  // A level not listed above cannot be shrunk.
  return kImpossible;
}

// The number of drives that must leave together, so that each mirror set or parity group stays
// whole.
uint16_t GetShrinkDriveIncrement(Core::Device& drive, uint16_t dataDrives, bool removeGroups) {
  if (IsRaid(drive, "ATTR_VALUE_RAID_1") || IsRaid(drive, "ATTR_VALUE_RAID_10")) return 2;
  if (IsRaid(drive, "ATTR_VALUE_RAID_1TMZ") || IsRaid(drive, "ATTR_VALUE_RAID_10TMZ")) return 3;
  if (IsGroupedParity(drive)) {
    const uint16_t groups = ParityGroups(drive);
    // The value is of no consequence here, since the minimum for the same case is already
    // kImpossible; it only has to be nonzero.
    if (groups == 0 || dataDrives / groups == 0) return 1;
    // Removing groups takes a whole group at a time; otherwise each group gives up one drive. For
    // 12 drives in 3 groups the steps are 4 and 3.
    return removeGroups ? uint16_t(dataDrives / groups) : groups;
  }
  return 1;
}

// Whether each spare of the array is at least as large as the smallest data drive that stays. A
// device that is not an array has no spares to fail the test.
bool SparesFitRemainingDrives(Core::Device& device, const Common::shared_ptr<Core::Device>& controlling,
                              const DriveMap& removed) {
  Schema::Array* array = dynamic_cast<Schema::Array*>(&device);
  if (array == nullptr) return true;
  // Keeps this value if no staying data drive reports a size, and then a spare with a smaller size
  // counts as not fitting.
  uint64_t smallest = UINT64_MAX;
  Core::DeviceList drives = Reshape::PhysicalDrives(controlling);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    if (drive == nullptr || !drive->HasAttributeValue("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA") ||
        !drive->HasAttribute("ATTR_NAME_TOTAL_BLOCKS"))
      continue;
    const uint16_t number = drive->GetDeviceNumber();
    // Drives about to leave are skipped: taking out the smallest drive can raise the bar for the
    // spares.
    if (removed.Test(number) || !array->GetDataDriveMap().Test(number)) continue;
    smallest = std::min(smallest, CreateSupport::DecimalAttribute(*drive, "ATTR_NAME_TOTAL_BLOCKS"));
  }
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    if (drive == nullptr ||
        !drive->HasAttributeValue("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE") ||
        !drive->HasAttribute("ATTR_NAME_TOTAL_BLOCKS") ||
        !array->GetSpareDriveMap().Test(drive->GetDeviceNumber()))
      continue;
    // With staying drives of 2000 and 1000 blocks, a spare of 1000 fits and one of 900 does not.
    // One misfit decides for the whole set.
    if (CreateSupport::DecimalAttribute(*drive, "ATTR_NAME_TOTAL_BLOCKS") < smallest) return false;
  }
  return true;
}

namespace {

// The description of the drive counts the array can shrink by, into
// *described; without one, answers at the first choice whether there is
// any, building nothing. True when a choice is offered.
bool DescribeShrink(const Common::shared_ptr<Core::Device>& device, CapabilityPtr* described) {
  CapabilityPtr root;
  // Set before the check for an array, so the caller gets a description, if an empty one, for
  // other devices too.
  if (described != nullptr) root = *described = CapabilityPtr(new Core::Capability());
  Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
  if (array == nullptr) return false;
  const bool parityGroups = Reshape::ParityGroupsSupported(device);
  const uint16_t d = DataDriveCount(*array);
  const bool aligned = GetCapabilityMaskLDAlignment();
  const uint32_t alignment =
      aligned ? uint32_t(CreateSupport::DecimalAttribute(*array, "ATTR_NAME_ALIGNMENT_SIZE", UINT32_MAX))
              : 512;
  const Core::DeviceList logicalDrives = FindLogicalDrives(device);
  bool groupedParity = false;
  uint64_t slack = 0;
  for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    groupedParity = groupedParity || IsGroupedParity(**it);
    if (aligned) {
      // An alignment below one block adds no slack (it would wrap).
      const uint32_t own =
          uint32_t(CreateSupport::DecimalAttribute(**it, "ATTR_NAME_ALIGNMENT_SIZE", UINT32_MAX));
      // The stricter alignment in blocks: 1048576 bytes are 2048 blocks, which adds 2047 to the
      // slack.
      const uint32_t blocks = std::max(alignment, own) / 512;
      slack += blocks > 0 ? blocks - 1 : 0;
    }
  }
  const uint64_t sum = SizeSum(logicalDrives);
  const uint64_t perDrive = UsablePerDrive(*array);

  CapabilityPtr typeClass;
  if (described != nullptr) {
    typeClass = CapabilityPtr(new CapabilityClass(
        kShrinkType, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
        Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
        Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  }
  bool offered = false;
  // The plain shrink comes first, so it is the one marked as first offered when both are possible.
  for (const char* type : {kOriginal, kRemoveGroups}) {
    // Compares addresses, which works because the list holds the named constants themselves.
    const bool removeGroups = type == kRemoveGroups;
    // Whole parity groups can leave only if the controller supports it and a RAID 50 or 60 logical
    // drive exists.
    if (removeGroups && !(parityGroups && groupedParity)) continue;
    DriveCountRules rules = RulesOf(logicalDrives, d, removeGroups);
    // The largest multiple of the step within the present count: 7 drives with a step of 2 give 6.
    const uint32_t limit = uint32_t(d / rules.increment) * rules.increment;
    uint32_t minimum = rules.minimum;
    // Raises the minimum step by step until the logical drives fit. With 8 drives of 1000 usable
    // blocks, 4500 blocks in use, no alignment, a minimum of 3 and a step of 1, it ends at 5.
    while (minimum < limit) {
      // The slack is counted per drive, so the need grows with the number of drives tried.
      const uint64_t needed = aligned ? sum + minimum * slack : sum;
      if (perDrive * minimum >= needed) break;
      minimum += rules.increment;
    }
    // At least one full step must lie between the present count and the minimum. With 4 drives, a
    // minimum of 3 and a step of 2, one step would leave 2, so nothing is offered. Signed, because
    // the difference can fall below zero.
    if (minimum >= limit || int32_t(d) - int32_t(rules.increment) < int32_t(minimum)) {
      if (described != nullptr)
        Core::AttributePublisher::Publish(*root, Core::Attribute("ATTR_NAME_UNAVAILABLE_REASON", kTooFew));
      continue;
    }
    if (described == nullptr) return true;
    // The most drives that can leave in whole steps: 8 drives with a minimum of 5 and a step of 1
    // allow 3.
    const uint32_t largest = ((d - minimum) / rules.increment) * rules.increment;
    CapabilityPtr instance(new CapabilityInstance(type, !offered, false));
    CapabilityPtr idClass(new CapabilityClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                              Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE,
                                              Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                              Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    // The smallest selection is one step, and larger ones grow by whole steps up to the maximum.
    Core::AttributePublisher::Publish(
        *idClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM,
                                  Common::ToString(uint64_t(rules.increment))));
    Core::AttributePublisher::Publish(
        *idClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM,
                                  Common::ToString(uint64_t(largest))));
    Core::AttributePublisher::Publish(
        *idClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT,
                                  Common::ToString(uint64_t(rules.increment))));
    // All data drives are listed as candidates; the limits above govern only how many may be
    // picked.
    Core::DeviceList drives = Reshape::Associated(*device, "ASSOCIATION_DATA_DRIVE");
    for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
      idClass->AddInstance((*it)->GetValueString(kUniqueId), false, false);
    }
    Core::CapabilityPublisher::Publish(*instance, idClass);
    Core::CapabilityPublisher::Publish(*typeClass, instance);
    offered = true;
  }
  if (offered) {
    // One type may have left a reason although the other is offered, and a description with a
    // choice must not carry one.
    root->RemoveAttribute("ATTR_NAME_UNAVAILABLE_REASON");
    Core::CapabilityPublisher::Publish(*root, typeClass);
  }
  return offered;
}

}  // namespace

namespace Operations {

const char* WriteShrinkArray::UnavailableReason(const Common::shared_ptr<Core::Device>& device) {
  // The description would say why: an array offered no choice says too few
  // drives would be left (one that is not an array says nothing).
  if (dynamic_cast<Schema::Array*>(device.Get()) == nullptr) return nullptr;
  return DescribeShrink(device, nullptr) ? nullptr : kTooFew;
}

Common::shared_ptr<Core::Capability> WriteShrinkArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  CapabilityPtr root;
  // The answer is not needed: without a choice, the reason is already in the description.
  DescribeShrink(device, &root);
  return root;
}

namespace {

void Fail(Core::OperationReturn& result, const char* reason) {
  // Replaces the whole result, argument statuses included, so Visit calls it only while the result
  // is still a success.
  result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Core::AttributePublisher::Publish(
      result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, reason));
}

}  // namespace

Core::OperationReturn WriteShrinkArray::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = array.GetSelf();
  if (!HasArgument(kShrinkType))
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kShrinkType, result);
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self);
  // Collects the drives to remove by device number; drives named twice count once.
  PhysicalDriveMap removal(array);
  const Core::DeviceList logicalDrives = FindLogicalDrives(self);
  const Common::string type = GetArgumentString(kShrinkType);
  const bool removeGroups = type == kRemoveGroups;
  // The type must be one this array can offer: removing parity groups needs
  // the controller's support and a RAID 50 or 60 logical drive.
  bool groupedParity = false;
  for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it)
    groupedParity = groupedParity || IsGroupedParity(**it);
  if (result.IsSuccess() && type != kOriginal &&
      !(removeGroups && groupedParity && Reshape::ParityGroupsSupported(self)))
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kShrinkType, result);
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    if (it->first != SET || it->second.first != kUniqueId) continue;
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(
        Reshape::FindBelow(controlling, it->second.second.ToString()).Get());
    // Only data drives of this array can leave it.
    if (drive == nullptr || !array.GetDataDriveMap().Test(drive->GetDeviceNumber())) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
      // Goes on to the next id, so the remaining ones are checked as well.
      continue;
    }
    removal.Set(drive->GetDeviceNumber(), true);
  }
  // The least common multiple of 512 and the native block sizes of the drives that stay: one drive
  // of 4096 among them gives 4096.
  uint32_t blockSize = 512;
  if (result.IsSuccess() && GetCapabilityMaskLDAlignment()) {
    Core::DeviceList drives = Reshape::Associated(array, "ASSOCIATION_DATA_DRIVE");
    for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
      Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
      // Drives that leave no longer restrict the block size.
      if (drive == nullptr || removal.Test(drive->GetDeviceNumber())) continue;
      const uint32_t native =
          uint32_t(CreateSupport::DecimalAttribute(*drive, "ATTR_NAME_NATIVE_BLOCK_SIZE", UINT32_MAX));
      // A native size of zero is taken as one, which leaves the multiple unchanged where zero
      // would spoil it.
      blockSize = Common::LeastCommonMultiple(native != 0 ? native : 1, blockSize);
    }
  }
  const uint16_t d = DataDriveCount(array);
  const uint16_t r = uint16_t(removal.Count());
  const DriveCountRules rules = RulesOf(logicalDrives, d, removeGroups);
  // Zero when the array is already below its minimum; the negative difference would otherwise
  // become a huge unsigned limit.
  const uint32_t largest = d >= rules.minimum ? ((d - rules.minimum) / rules.increment) * rules.increment : 0;
  // Cannot go below zero, since only data drives of this array were let into `removal`.
  const uint32_t remaining = d - r;
  // For RAID 10 on 8 drives the minimum is 2 and the step 2: up to 6 may leave, but not 3.
  if (result.IsSuccess() && (remaining < rules.minimum || r > largest || r % rules.increment != 0))
    Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS");
  // The rules above know only RAID levels. RAID 0 could go down to one drive by them, yet its
  // blocks must still fit on what remains.
  if (result.IsSuccess() && UsablePerDrive(array) * remaining < SizeSum(logicalDrives))
    Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ENOUGH_SPACE_ON_PHYSICAL_DRIVE");
  if (!result.IsSuccess()) return result;
  // Spares smaller than the drives that stay leave the array; the tree says
  // so only once the controller has the new layout.
  const bool dropSpares =
      array.GetSpareDriveMap().Count() != 0 && !SparesFitRemainingDrives(array, controlling, removal);
  const Common::shared_ptr<VirtualArray> model = VirtualArray::Get(self);
  // Cleared before the commit is planned, so the planned layout already has no spares.
  if (dropSpares) model->spareDrives.ClearAll();
  // Changes the model only; the device tree and the controller keep the old layout until the plan
  // is sent.
  model->RemovePhysicalDrives(removal, removeGroups, blockSize);
  VirtualArray::CommitPlan plan;
  result = model->PlanCommit(false, plan);
  // When this returns false nothing is sent, and the result from planning is returned.
  const bool applied = Core::Apply(result);
  if (applied) result = model->SendCommit(plan);
  // Released whether or not the plan was sent.
  VirtualArray::Release(model);
  // After a withheld or failed write the array still has its spares, so its map must stay as it
  // was.
  if (applied && result.IsSuccess() && dropSpares) {
    // A cleared copy is handed over, so the array's map is replaced in one step through its
    // setter.
    PhysicalDriveMap none(array.GetSpareDriveMap());
    none.ClearAll();
    array.SetSpareDriveMap(none);
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteShrinkArray::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(
      new Reshape::ReshapeArrayFilter<WriteShrinkArray>(const_cast<WriteShrinkArray*>(this), false));
}

}  // namespace Operations
