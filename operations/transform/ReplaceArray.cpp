/*
 * Moves all logical drives of an array onto an existing empty array or a new one, and describes
 * which targets there are. WorkOutChoices is the common ground: UnavailableReason asks it for a
 * first choice only, GetCapabilities for all of them, and Visit accepts just the ids found in the
 * offer. Visit then appends the source's logical drives to a model of the target, plans the
 * commit, records what else changes and sends the plan if Core::Apply lets it. A new array is made
 * before that and kept only once the commit has succeeded.
 */
#include "operations/transform/ReplaceArray.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/DeviceInterfaces.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/DeviceSubscriber.h"
#include "core/WriteRun.h"
#include "operations/create/CreateArray.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/create/PendingArrayTarget.h"
#include "operations/read/ArgumentNames.h"
#include "operations/read/OperationArguments.h"
#include "operations/transform/ArrayReshapeSupport.h"
#include "operations/create/PlanRecords.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/ArrayIds.h"
#include "schema/PhysicalDrive.h"

namespace {

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;
typedef Common::shared_ptr<Core::Device> DevicePtr;

constexpr char kReplaceType[] = "ATTR_NAME_REPLACE_TYPE";
constexpr char kExisting[] = "ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY";
constexpr char kNew[] = "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY";
constexpr char kInterface[] = "ATTR_NAME_INTERFACE";
using OperationArguments::kUniqueId;
using Reshape::DataDriveCount;
using Reshape::Fail;
// The one reason given whenever there is neither a qualifying array nor enough drives for a new
// one.
constexpr char kNoTarget[] = "ATTR_VALUE_UNAVAILABLE_REASON_VALID_REPLACEMENT_ARRAY_NOT_AVAILABLE";
// The interfaces a new array may have, in the order they are offered.
const char* const kInterfaces[] = {"ATTR_VALUE_INTERFACE_SAS_SSD", "ATTR_VALUE_INTERFACE_SAS",
                                   "ATTR_VALUE_INTERFACE_SATA_SSD", "ATTR_VALUE_INTERFACE_SATA"};

CapabilityPtr NewClass(const char* name, const char* type, const char* cardinality, const char* action) {
  return CapabilityPtr(new CapabilityClass(name, type, cardinality, action,
                                           Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

// What the source array needs of a target.
struct SourceNeeds {
  // A target must have exactly this many data drives, and a new array is made of exactly this
  // many.
  uint16_t dataDrives = 0;
  uint64_t total = 0;  // the logical drives' blocks
  // Tightens the health check of a target whose spares are in roaming mode.
  bool hasRaid0 = false;
  std::map<uint32_t, uint16_t> alignments;  // bytes -> logical drives
};

SourceNeeds NeedsOf(const DevicePtr& source) {
  SourceNeeds needs;
  needs.dataDrives = DataDriveCount(source);
  // Without logical-drive alignment the map of alignments stays empty, and QualifiesAsTarget adds
  // no slack.
  const bool aligned = GetCapabilityMaskLDAlignment();
  Core::DeviceList drives = FindLogicalDrives(source);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    needs.total += CreateSupport::DecimalAttribute(**it, "ATTR_NAME_TOTAL_BLOCKS");
    needs.hasRaid0 = needs.hasRaid0 || (*it)->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0");
    // Drives of equal alignment share an entry: three logical drives aligned to 262144 bytes give
    // one entry with the count 3.
    if (aligned)
      ++needs.alignments[uint32_t(
          CreateSupport::DecimalAttribute(**it, "ATTR_NAME_ALIGNMENT_SIZE", UINT32_MAX))];
  }
  return needs;
}

// Tests from cheap to costly: another array without logical drives, the same number of data
// drives, a good status, then room for the source's blocks with the worst loss to alignment.
bool QualifiesAsTarget(const DevicePtr& candidate, const DevicePtr& source, const SourceNeeds& needs,
                       bool predictive) {
  Schema::Array* target = dynamic_cast<Schema::Array*>(candidate.Get());
  if (target == nullptr || candidate.Get() == source.Get() || target->GetLogicalDriveMap().Count() != 0)
    return false;
  const uint16_t m = uint16_t(target->GetDataDriveMap().Count());
  if (m != needs.dataDrives) return false;
  bool healthy = candidate->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
  // RAID 0 has no redundancy to rebuild a failed drive from, so a target with roaming spares is
  // refused for it unless predictive spare rebuild is on.
  if (needs.hasRaid0 &&
      candidate->HasAttributeValue("ATTR_NAME_SPARE_REBUILD_MODE", "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING") &&
      !predictive)
    healthy = false;
  if (!healthy) return false;
  const uint64_t perDrive =
      CreateSupport::DecimalAttribute(*candidate, "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE");
  const uint64_t reserved =
      CreateSupport::DecimalAttribute(*candidate, "ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE", UINT32_MAX);
  // Blocks over all data drives of the candidate, after the reserved blocks of each are taken off.
  const uint64_t usable = (perDrive - reserved) * m;
  uint64_t required = needs.total;
  if (GetCapabilityMaskLDAlignment()) {
    const uint32_t own =
        uint32_t(CreateSupport::DecimalAttribute(*candidate, "ATTR_NAME_ALIGNMENT_SIZE", UINT32_MAX));
    uint64_t slack = 0;
    for (const auto& [alignment, count] : needs.alignments) {
      // The stricter of the two alignments counts, in blocks of 512 bytes. At 262144 bytes that is
      // 512 blocks, so a logical drive can lose up to 511 to alignment; two such drives add 1022
      // to the slack.
      const uint32_t blocks = std::max(alignment, own) / 512;
      // An alignment below 512 bytes gives zero blocks, and subtracting one from that would wrap.
      slack += uint32_t((blocks > 0 ? blocks - 1 : 0) * count);
    }
    // The slack is lost on each data drive: 1022 blocks on a target of four data drives raise the
    // requirement by 4088.
    required += m * slack;
  }
  // An exact fit qualifies.
  return usable >= required;
}

// Whether a new array may be made: the controller allows one, or only its
// array count is at the limit while logical drives still fit.
bool NewArrayAllowed(const DevicePtr& controlling) {
  const Core::FilterReturn permitted = FilterCreateArray().Apply(controlling);
  if (permitted.IsAvailable()) return true;
  // Any other reason for refusing a new array is final; only the limit on the array count is
  // looked at further.
  if (!permitted.HasAttributeValue("ATTR_NAME_UNAVAILABLE_REASON",
                                   "ATTR_VALUE_UNAVAILABLE_REASON_MAX_ARRAY_COUNT_REACHED"))
    return false;
  BMICDevice* controller = dynamic_cast<BMICDevice*>(controlling.Get());
  if (controller == nullptr) return false;
  const size_t maximum = controller->GetMaxLogicalDrives();
  // Equality passes for both counts: at the maximum a further array is still allowed, as the
  // source retires once its logical drives have moved.
  return CountLogicalDrives(controlling) <= maximum && CountArrays(controlling) <= maximum;
}

// The instance of the replace type in the description, or null.
CapabilityPtr TypeInstance(const CapabilityPtr& root, const char* type) {
  for (Core::CapabilityList::iterator c = root->CapabilitiesBegin(); c != root->CapabilitiesEnd(); ++c) {
    // Only the class of replace types is searched, so an equal value elsewhere in the tree cannot
    // match.
    if (!(*c)->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, kReplaceType)) continue;
    for (Core::CapabilityList::iterator i = (*c)->CapabilitiesBegin(); i != (*c)->CapabilitiesEnd(); ++i) {
      if ((*i)->HasAttributeValue(kReplaceType, type)) return *i;
    }
  }
  // Reached too when the description holds nothing but an unavailable reason.
  return CapabilityPtr();
}

// Also sizes ReplaceChoices::drives, so an index into kInterfaces and one into the drive lists
// mean the same interface.
constexpr size_t kInterfaceCount = sizeof kInterfaces / sizeof kInterfaces[0];

// What a replacement may choose from: the existing arrays that qualify as
// targets, and per interface the unassigned drives a new array may be made
// of (offered when there are at least as many as the source has data
// drives).
struct ReplaceChoices {
  SourceNeeds needs;
  Core::DeviceList targets;
  // The pointers lead into the list held by `kept` and are good only as long as it lives.
  std::vector<const Reshape::DriveFacts*> drives[kInterfaceCount];
  // Holds on to the list of facts for as long as the choices point into it.
  std::shared_ptr<const Reshape::DriveFactsList> kept;

  // The test for an empty list matters for a source without data drives, where zero drives would
  // otherwise be enough.
  bool Offered(size_t i) const { return drives[i].size() >= needs.dataDrives && !drives[i].empty(); }
};

// What a new array in the source's place asks of each of its drives: an
// unassigned drive that may take part, with room for what the source uses
// of each of its drives.
DriveUse::Need ReplaceDriveNeed(const DevicePtr& source, const DevicePtr& controlling) {
  DriveUse::Need need;
  // The same predictive setting that QualifiesAsTarget is given, so both kinds of target are
  // judged alike.
  need.predictive = Reshape::PredictiveSpareRebuild(CreateSupport::FirstArrayController(controlling));
  // The room is asked per drive, since the new array has as many data drives as the source.
  need.minimumBlocks = GetArrayUsedBlocksPerDrive(source);
  need.measure = DriveUse::Measure::kUsable;
  return need;
}

// Works the choices out; false when the device is not an array with a
// controlling device. With firstOnly it stops at the first choice, which is
// enough to know that there is one.
bool WorkOutChoices(const DevicePtr& device, bool firstOnly, ReplaceChoices& choices) {
  const DevicePtr controlling = FindControllingDevice(device);
  if (dynamic_cast<Schema::Array*>(device.Get()) == nullptr || controlling.Get() == nullptr) return false;
  const DevicePtr controller = CreateSupport::FirstArrayController(controlling);
  const bool predictive = Reshape::PredictiveSpareRebuild(controller);
  choices.needs = NeedsOf(device);
  const SourceNeeds& needs = choices.needs;

  Core::DeviceList arrays = FindArrays(controlling);
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    if (!QualifiesAsTarget(*it, device, needs, predictive)) continue;
    choices.targets.PushBack(*it);
    // The choices are incomplete from here on, which is enough for UnavailableReason but not for a
    // description.
    if (firstOnly) return true;
  }

  // Still true: the existing arrays found above remain valid choices even if no new array may be
  // made.
  if (!NewArrayAllowed(controlling)) return true;
  const DriveUse::Need need = ReplaceDriveNeed(device, controlling);
  // Stored before the loop, because the loop keeps pointers to the list's elements.
  choices.kept = Reshape::DrivesBelow(controlling);
  for (const Reshape::DriveFacts& drive : *choices.kept) {
    if (!DriveUse::CanTakePart(drive, need)) continue;
    // The position of the drive's interface in kInterfaces: a SAS drive gives 1. A name not in the
    // table gives kInterfaceCount and the drive is passed over.
    const size_t i = size_t(std::find_if(std::begin(kInterfaces), std::end(kInterfaces),
                                         [&](const char* name) { return drive.interfaceName == name; }) -
                            std::begin(kInterfaces));
    if (i == kInterfaceCount) continue;
    choices.drives[i].push_back(&drive);
    // Asked after each drive added: for a source of four data drives the search ends at the fourth
    // fitting drive of one interface.
    if (firstOnly && choices.Offered(i)) return true;
  }
  return true;
}

}  // namespace

namespace Operations {

// Has to agree with GetCapabilities on whether there is a choice, so both use WorkOutChoices and
// ReplaceChoices::Offered.
const char* WriteReplaceArray::UnavailableReason(const DevicePtr& device) {
  ReplaceChoices choices;
  if (!WorkOutChoices(device, true, choices)) return kNoTarget;
  if (!choices.targets.IsEmpty()) return nullptr;
  // Reached without an existing target, so only a full set of drives of one interface can still
  // give a choice.
  for (size_t i = 0; i < kInterfaceCount; ++i) {
    if (choices.Offered(i)) return nullptr;
  }
  return kNoTarget;
}

// Builds a tree of replace types. The existing type leads straight to the ids of the target
// arrays; the new type leads to the interfaces, and each of these to the ids of its drives.
Common::shared_ptr<Core::Capability> WriteReplaceArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  CapabilityPtr root(new Core::Capability());
  ReplaceChoices choices;
  if (!WorkOutChoices(device, false, choices)) {
    Core::AttributePublisher::Publish(*root, Core::Attribute("ATTR_NAME_UNAVAILABLE_REASON", kNoTarget));
    return root;
  }

  CapabilityPtr arrayClass =
      NewClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
               Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE);
  // The class of target arrays is built in any case but published only when it has instances.
  const bool existing = !choices.targets.IsEmpty();
  for (Core::DeviceList::iterator it = choices.targets.Begin(); it != choices.targets.End(); ++it) {
    arrayClass->AddInstance((*it)->GetValueString(kUniqueId), false, false);
  }

  CapabilityPtr interfaceClass =
      NewClass(kInterface, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
               Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_NONE);
  bool anyInterface = false;
  // Serves as both the minimum and the maximum below, so exactly as many drives must be named as
  // the source has data drives.
  const Common::string n = Common::ToString(uint64_t(choices.needs.dataDrives));
  for (size_t i = 0; i < kInterfaceCount; ++i) {
    if (!choices.Offered(i)) continue;
    CapabilityPtr driveClass = NewClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                        Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE,
                                        Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE);
    for (const Reshape::DriveFacts* drive : choices.drives[i]) {
      driveClass->AddInstance(drive->uniqueId, false, false);
    }
    Core::AttributePublisher::Publish(
        *driveClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, n));
    Core::AttributePublisher::Publish(
        *driveClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, n));
    CapabilityPtr instance(new CapabilityInstance(kInterfaces[i], false, false));
    // The first interface offered is the default. If there are enough SAS and SATA drives but too
    // few SSDs, that is SAS.
    if (!anyInterface) {
      Core::AttributePublisher::Publish(
          *instance, Core::Attribute("ATTR_NAME_DEFAULT_VALUE", "ATTR_VALUE_DEFAULT_VALUE_TRUE"));
    }
    Core::CapabilityPublisher::Publish(*instance, driveClass);
    Core::CapabilityPublisher::Publish(*interfaceClass, instance);
    anyInterface = true;
  }

  CapabilityPtr typeClass =
      NewClass(kReplaceType, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
               Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE);
  if (existing) {
    CapabilityPtr instance(new CapabilityInstance(kExisting, true, false));
    Core::CapabilityPublisher::Publish(*instance, arrayClass);
    Core::CapabilityPublisher::Publish(*typeClass, instance);
  }
  if (anyInterface) {
    // The flag that the existing type sets to true is passed on to the new type only when there is
    // no existing target, so no two types carry it.
    CapabilityPtr instance(new CapabilityInstance(kNew, !existing, false));
    Core::CapabilityPublisher::Publish(*instance, interfaceClass);
    Core::CapabilityPublisher::Publish(*typeClass, instance);
  }
  if (existing || anyInterface) {
    Core::CapabilityPublisher::Publish(*root, typeClass);
  } else {
    Core::AttributePublisher::Publish(*root, Core::Attribute("ATTR_NAME_UNAVAILABLE_REASON", kNoTarget));
  }
  return root;
}

// Nothing is sent before Core::Apply, apart from what CreatePendingArray does for a new array;
// each failed check before that returns early.
Core::OperationReturn WriteReplaceArray::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  if (!HasArgument(kUniqueId))
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kUniqueId, result);
  if (!HasArgument(kReplaceType))
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kReplaceType, result);
  // Returns only after both arguments were looked at, so a request that lacks both hears of both.
  if (!result.IsSuccess()) return result;
  if (!OperationArguments::CheckChoice(*this, kReplaceType, {kExisting, kNew}, result)) return result;
  const DevicePtr source = array.GetSelf();
  const DevicePtr controlling = FindControllingDevice(source);
  BMICDevice* controller = dynamic_cast<BMICDevice*>(controlling.Get());
  if (controller == nullptr) {
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  // Every choice is checked against what the description offers now: a new
  // array's drives among the offered unassigned drives, an existing target
  // among the qualifying arrays (never the source itself).
  const CapabilityPtr tree = CheckedOffer(source);
  const bool newArray = GetArgumentString(kReplaceType) == kNew;
  // Taken from the branch of the chosen type alone: the id of an existing array is no valid drive
  // for a new one, nor the reverse.
  const std::set<std::string> offered =
      Reshape::OfferedIds(TypeInstance(tree, newArray ? kNew : kExisting), kUniqueId);
  DevicePtr target;
  // A new array stays only when the logical drives are on it.
  std::optional<PendingArrayTarget> attached;
  if (newArray) {
    PhysicalDriveMap map(*controller);
    Common::string interfaceName;
    Core::DeviceList chosen;
    // The id argument may occur many times, once per drive, so the whole list is walked instead of
    // asking for a single value.
    for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
      if (it->first != SET || it->second.first != kUniqueId) continue;
      const Common::string id = it->second.second.ToString();
      const DevicePtr found = Reshape::FindBelow(controlling, id);
      Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(found.Get());
      // A bad id marks the result as failed and the loop goes on, so later ids are still checked;
      // the failed result then prevents the new array.
      if (drive == nullptr || offered.count(id.CStr()) == 0) {
        SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
        continue;
      }
      const Common::string own = drive->GetValueString(kInterface);
      // The first accepted drive sets the interface that the others must share.
      if (!interfaceName.IsEmpty() && own != interfaceName) {
        Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE");
        continue;
      }
      interfaceName = own;
      // A drive named twice sets the same bit twice. Four ids with one repeated count as three
      // drives, which the check below refuses for a source of four.
      map.Set(drive->GetDeviceNumber(), true);
      chosen.PushBack(found);
    }
    if (result.IsSuccess() && map.Count() != DataDriveCount(source))
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
    DevicePtr pending;
    if (result.IsSuccess())
      result = CreatePendingArray(result, false, map, interfaceName, controlling, *controller, pending);
    if (!result.IsSuccess() || pending.Get() == nullptr) return result;
    // From here on a return that does not reach Keep gives the new array up.
    attached.emplace(controlling, pending, chosen);
    attached->Read();
    target = pending;
  } else {
    const Common::string id = GetArgumentString(kUniqueId);
    target = Reshape::FindBelow(controlling, id);
    if (dynamic_cast<Schema::Array*>(target.Get()) == nullptr || offered.count(id.CStr()) == 0)
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
  }
  // Both ways of finding a target meet here, so a newly made array has to report a good status
  // too.
  if (result.IsSuccess() &&
      (target.Get() == nullptr || !target->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")))
    Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_ARRAY_STATUS_NOT_OK");
  if (!result.IsSuccess()) return result;
  const Common::shared_ptr<VirtualArray> from = VirtualArray::Get(source);
  const Common::shared_ptr<VirtualArray> to = VirtualArray::Get(target);
  // Appended in the source's order, which puts them behind any logical drive the target's model
  // already has.
  for (VirtualArray::LogicalDriveList::iterator it = from->LogicalDrivesBegin();
       it != from->LogicalDrivesEnd(); ++it)
    to->AppendLogicalDrive(*it);
  VirtualArray::CommitPlan plan;
  // A new array takes over the source's id: the plan names it so.
  if (newArray) to->plannedAs = source->GetUniqueId();
  // Fills `plan` without sending it; SendCommit later sends this same plan.
  result = to->PlanCommit(false, plan);
  // The source array goes, and with it every spare it holds; its logical
  // drives move, and a new array holds them under its name.
  if (result.IsSuccess()) {
    // A fresh map has no bits set, so no spare of the source counts as staying.
    RecordReleasedSpares(source, PhysicalDriveMap(*controller));
    if (!newArray) RecordArrayGoes(source, false);
  }
  // Everything the plan should show must be recorded before this call. When it returns false
  // nothing is sent and the result is handed back as it stands.
  const bool applied = Core::Apply(result);
  if (applied) result = to->SendCommit(plan);
  // Both models are released before the result is looked at, so a failed or withheld commit gives
  // them back too.
  VirtualArray::Release(to);
  VirtualArray::Release(from);
  if (!applied || !result.IsSuccess()) return result;
  // Only now do the logical drives live on the new array, so it may stay.
  if (attached) attached->Keep();
  // The tree is changed only after a successful commit; on any earlier return the source still
  // counts as present.
  array.SetRemoved(true);
  if (Schema::Array* successor = dynamic_cast<Schema::Array*>(target.Get()))
    Schema::LeaveArrayIdHint(array, successor->GetDataDriveMap());
  return result;
}

Core::DeviceOperation::Unoffered WriteReplaceArray::pUnofferedImpl(const DevicePtr& device,
                                                                   const Common::string& name,
                                                                   const Common::string& value) {
  // Only a drive id asked of an array gets an explanation; other arguments get the empty answer.
  if (name != kUniqueId || dynamic_cast<Schema::Array*>(device.Get()) == nullptr) return Unoffered();
  const DevicePtr controlling = FindControllingDevice(device);
  // Of the interface chosen, when one is.
  DriveUse::Need need = ReplaceDriveNeed(device, controlling);
  // Without a chosen interface, a drive is not turned down for the interface it has.
  need.keepsInterface = HasArgument(kInterface);
  need.interfaceName = GetArgumentString(kInterface);
  // Uses the same need as WorkOutChoices, so the explanation matches the rule that kept the drive
  // out.
  return DriveUse::WhyNotOffered(controlling, value, need);
}

Common::shared_ptr<Core::Filter> WriteReplaceArray::pFilterImpl() const {
  // The filter takes a non-const operation while this method is const, hence the cast.
  return Common::shared_ptr<Core::Filter>(
      new Reshape::ReshapeArrayFilter<WriteReplaceArray>(const_cast<WriteReplaceArray*>(this), true));
}

}  // namespace Operations
