/*
 * Offers and carries out the growth of a data array by unassigned drives. Describe builds a tree
 * of choices, first the expand type, then the drives and the counts allowed, or gives a reason
 * when no type fits. The filter makes its own state checks and then runs Describe without the
 * drive list, so it refuses with the reason the description gives. Visit looks up the chosen type
 * in the current offer, checks the named drives against it, and only then changes the VirtualArray
 * model, plans, applies and sends. The count arithmetic in Describe therefore also decides what
 * Visit accepts.
 */
#include "operations/transform/ExpandArray.h"

#include <memory>
#include <set>
#include <vector>

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/read/ArgumentNames.h"
#include "operations/read/OperationArguments.h"
#include "operations/transform/ArrayReshapeSupport.h"
#include "operations/transform/TransformFilters.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/NamedFilters.h"
#include "schema/PhysicalDrive.h"

namespace {

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

constexpr char kExpandType[] = "ATTR_NAME_EXPAND_TYPE";
constexpr char kWiden[] = "ATTR_VALUE_EXPAND_TYPE_ORIGINAL";
constexpr char kAddGroups[] = "ATTR_VALUE_EXPAND_TYPE_ADD_PARITY_GROUPS";
using OperationArguments::kUniqueId;

// Both values are cut to 32 bits before the multiple is taken, so this is meant for drive and
// group counts, not for block counts.
uint64_t Lcm(uint64_t a, uint64_t b) { return Common::LeastCommonMultiple(uint32_t(a), uint32_t(b)); }

// Stores the number as decimal text. FindOffer parses the same text back, so the two must keep to
// one format.
void Mark(const CapabilityPtr& node, const char* name, uint64_t value) {
  Core::AttributePublisher::Publish(*node, Core::Attribute(name, Common::ToString(value)));
}

// A missing device counts as not having the value, so an array without a controller simply gets no
// parity group choice.
bool PrivateIs(const Common::shared_ptr<Core::Device>& device, const char* name, const char* value) {
  return device.Get() != nullptr && device->HasPrivateAttributeValue(name, value);
}

// What an expansion asks of each drive it adds: an unassigned drive of the
// array's interface that may take part, at least as large as each of the
// array's drives.
DriveUse::Need ExpandDriveNeed(Core::Device& array, const Common::shared_ptr<Core::Device>& controller) {
  // pUnofferedImpl builds its need here too, so a drive is explained as unoffered by the same
  // conditions that kept it out of the offer.
  DriveUse::Need need;
  need.predictive = DriveUse::PredictiveSpareRebuild(controller);
  need.keepsInterface = true;
  need.interfaceName = array.GetValueString("ATTR_NAME_INTERFACE");
  need.minimumBlocks = CreateSupport::DecimalAttribute(array, "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE");
  need.measure = DriveUse::Measure::kTotal;
  return need;
}

// The drives below the controlling device that may join the array.
std::vector<const Reshape::DriveFacts*> EligibleDrives(const Reshape::DriveFactsList& drives,
                                                       const DriveUse::Need& need) {
  // The pointers lead into the caller's list and own nothing, so that list must outlive the
  // result. Describe holds it by shared pointer for its whole run.
  std::vector<const Reshape::DriveFacts*> eligible;
  for (const Reshape::DriveFacts& drive : drives) {
    if (DriveUse::CanTakePart(drive, need)) eligible.push_back(&drive);
  }
  return eligible;
}

}  // namespace

namespace Operations {

Common::shared_ptr<Core::Capability> WriteExpandArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  return Describe(device, true);
}

Common::shared_ptr<Core::Capability> WriteExpandArray::Describe(
    const Common::shared_ptr<Core::Device>& device, bool describe) {
  CapabilityPtr root(new Core::Capability());
  Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
  // A device that is no array yields an empty root, with neither choices nor a reason.
  if (array == nullptr) return root;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  const Common::shared_ptr<Core::Device> controller = CreateSupport::FirstArrayController(controlling);
  const bool mpg = PrivateIs(controller, "ATTR_NAME_MPG_SUPPORTED", "ATTR_VALUE_MPG_SUPPORTED_TRUE");
  const Core::DeviceList logicalDrives = FindLogicalDrives(device);
  // One RAID 50 or 60 logical drive is enough to open the choice of adding parity groups, provided
  // the controller supports several groups.
  bool hasRaid5x = false;
  for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    hasRaid5x = hasRaid5x || (*it)->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_50") ||
                (*it)->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_60");
  }
  // Without a controlling device the list is empty, which ends below as no drives being available
  // and not as an error of its own.
  const std::shared_ptr<const Reshape::DriveFactsList> drives =
      controlling.Get() != nullptr ? Reshape::DrivesBelow(controlling)
                                   : std::make_shared<const Reshape::DriveFactsList>();
  const std::vector<const Reshape::DriveFacts*> candidates =
      EligibleDrives(*drives, ExpandDriveNeed(*device, controller));
  const uint64_t dataDrives = array->GetDataDriveMap().Count();
  const uint64_t perArray = CreateSupport::PrivateUInt16(controller, "ATTR_NAME_MAX_DRIVES_PER_ARRAY");
  bool hasSafeLimit =
      controlling.Get() != nullptr && controlling->HasPrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE");
  uint64_t maxSafe = 0;
  // A limit that is not held as unsigned long long is treated as no limit. Taking it as 0 instead
  // would shrink the addable drives to none for every striped array.
  if (hasSafeLimit) {
    const Common::Any value = controlling->GetPrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE");
    const unsigned long long* held = Common::AnyCast<unsigned long long>(value);
    hasSafeLimit = held != nullptr;
    maxSafe = held != nullptr ? *held : 0;
  }

  // The tree runs from the root to this class, to one instance per expand type, to an identifier
  // class, to the drives. FindOffer walks the same levels, so a change of shape must be made in
  // both.
  CapabilityPtr typeClass(new CapabilityClass(kExpandType, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                              Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
                                              Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                              Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  bool offeredAny = false;
  // Each type that fails overwrites the reason, so the last failure is the one kept. It is
  // published only if no type could be offered.
  Common::string reason;
  for (const char* type : {kWiden, kAddGroups}) {
    // This compares addresses, not text. It works because the loop runs over the very arrays named
    // here.
    const bool addGroups = type == kAddGroups;
    if (addGroups && !(mpg && hasRaid5x)) continue;
    uint64_t inc = 1;
    // Widening is the default whenever it is offered. Adding groups becomes the default only when
    // widening was turned down in the pass before.
    CapabilityPtr instance(new CapabilityInstance(type, !addGroups || !offeredAny, false));
    CapabilityPtr idClass(new CapabilityClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                              Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE,
                                              Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                              Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    for (const Reshape::DriveFacts* drive : candidates) {
      // Leaving out the instances changes no count, because the arithmetic below uses the
      // candidates and not the published list.
      if (!describe) break;
      idClass->AddInstance(drive->uniqueId, false, false);
    }
    uint64_t eligible = candidates.size();
    if (eligible == 0) {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE";
      continue;
    }
    // The two multiples gather what all logical drives ask of the added count. With 6 data drives
    // in 2 parity groups, widening must add drives in steps of 2, one for each group, while adding
    // groups needs steps of 3, the size of a whole group.
    uint64_t lcmGroups = 1;
    uint64_t lcmDrivesPerGroup = 1;
    uint64_t bestStripe = 0;
    uint64_t bestGroups = 1;
    bool striped = false;
    for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
      Core::Device& drive = **it;
      const Common::string raid = drive.GetValueString("ATTR_NAME_RAID");
      // These levels put no condition on the count here and take no part in the stripe limit. An
      // array holding only such logical drives keeps a step of 1.
      if (raid == "ATTR_VALUE_RAID_0" || raid == "ATTR_VALUE_RAID_1" || raid == "ATTR_VALUE_RAID_10" ||
          raid == "ATTR_VALUE_RAID_1E")
        continue;
      striped = true;
      const uint64_t stripe = CreateSupport::DecimalAttribute(drive, "ATTR_NAME_STRIPE_SIZE", 0xFFFF);
      uint64_t groups = 1;
      if (drive.HasAttribute("ATTR_NAME_PARITY_GROUP_COUNT")) {
        // A count of 0, or more groups than drives, describes no valid
        // layout: it counts as one group of every drive.
        groups = CreateSupport::DecimalAttribute(drive, "ATTR_NAME_PARITY_GROUP_COUNT", 0xFFFF);
        if (groups == 0 || groups > dataDrives) groups = 1;
        const uint64_t drivesPerGroup = dataDrives / groups;
        lcmGroups = Lcm(lcmGroups, groups);
        lcmDrivesPerGroup = Lcm(lcmDrivesPerGroup, drivesPerGroup);
        inc = Lcm(inc, addGroups ? drivesPerGroup : groups);
      } else if (raid == "ATTR_VALUE_RAID_1TMZ" || raid == "ATTR_VALUE_RAID_10TMZ") {
        // The triple mirror levels without a group count go in steps of 3 for both expand types.
        groups = 3;
        lcmGroups = Lcm(lcmGroups, 3);
        lcmDrivesPerGroup = Lcm(lcmDrivesPerGroup, 3);
        inc = Lcm(inc, 3);
      }
      // Keeps the logical drive with the largest stripe per group, as that one meets the safe
      // limit first. Stripe and group count are stored as a pair because the limit below needs
      // both.
      if (stripe / groups > bestStripe / bestGroups) {
        bestStripe = stripe;
        bestGroups = groups;
      }
    }
    uint64_t total = dataDrives + eligible;
    uint64_t addable = eligible;
    if (hasSafeLimit && striped) {
      // Takes drives away until the full stripe fits. With 6 data drives, 4 eligible, a stripe of
      // 256, one group and a limit of 2048, 10 drives give 2560 and 9 give 2304, but 8 give 2048,
      // so 2 remain addable. An array already over the limit ends with 0 and is refused below.
      while (total * bestStripe / bestGroups > maxSafe && addable > 0) {
        --total;
        --addable;
      }
    }
    // Both counts are rounded down to whole steps, so 5 eligible drives at a step of 2 become 4.
    // Fewer drives than one step become 0, which the next checks turn into a reason. Too few
    // drives is tested first, so the stripe limit is blamed only when enough drives exist.
    eligible -= eligible % inc;
    addable -= addable % inc;
    if (eligible < inc) {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_NOT_ENOUGH_DRIVES_FOR_PARITY_GROUPS";
      continue;
    }
    if (addable < inc) {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_MAX_PHYSICAL_DRIVE_AND_STRIPE_SIZE_REACHED";
      continue;
    }
    // Held at 0 when the array has reached or passed the limit, since the unsigned subtraction
    // would otherwise wrap to a huge number.
    const uint64_t room = perArray > dataDrives ? perArray - dataDrives : 0;
    Mark(idClass, Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, inc);
    Mark(idClass, Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, std::min(eligible, room));
    // This equals inc for either type, since the multiples grow by the same factors in the loop
    // above.
    Mark(idClass, Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT,
         addGroups ? lcmDrivesPerGroup : lcmGroups);
    Core::CapabilityPublisher::Publish(*instance, idClass);
    Core::CapabilityPublisher::Publish(*typeClass, instance);
    offeredAny = true;
  }
  if (offeredAny) {
    Core::CapabilityPublisher::Publish(*root, typeClass);
  } else if (!reason.IsEmpty()) {
    Core::AttributePublisher::Publish(*root, Core::Attribute("ATTR_NAME_UNAVAILABLE_REASON", reason));
  }
  return root;
}

namespace {

// Decides whether the expansion is available. The state checks run in order and stop at the first
// refusal, so their order decides which reason is shown when several apply.
class WriteExpandArrayFilter : public Core::Filter {
 public:
  explicit WriteExpandArrayFilter(WriteExpandArray* operation) : m_operation(operation) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (result.IsAvailable() && !HasLogicalDrives(device))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED");
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterTransformationCapable().Apply(device);
    if (result.IsAvailable()) result = FilterCacheStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    if (!device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
      return result;
    }
    if (HasFailedLogicalDrive(device)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE");
      return result;
    }
    // The drive list is not needed here, only whether the description carries a reason.
    const Common::shared_ptr<Core::Capability> tree = m_operation->Describe(device, false);
    if (tree->HasAttribute("ATTR_NAME_UNAVAILABLE_REASON")) {
      result.SetUnavailable(tree->GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr());
      return result;
    }
    Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
    const uint16_t perArray = CreateSupport::PrivateUInt16(
        CreateSupport::FirstArrayController(FindControllingDevice(device)), "ATTR_NAME_MAX_DRIVES_PER_ARRAY");
    // Describe does not refuse a full array; it only lowers the maximum to 0. This check gives
    // that case a reason of its own.
    if (array != nullptr && perArray == array->GetDataDriveMap().Count())
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_REACHED_MAXIMUM_PHYSICAL_DRIVES");
    return result;
  }

  // Not owned. The operation that made the filter must outlive it.
  WriteExpandArray* m_operation;
};

// The offered drives of the chosen expand type and the counts allowed.
struct ExpansionOffer {
  std::set<std::string> drives;
  // With these defaults and an empty drive set, a failed search accepts no drive.
  uint64_t minimum = 0, maximum = 0, increment = 1;
};

// Steps down from the type class to the instance of the chosen type and on to its drive class. It
// returns false as soon as a level is missing, before anything is written to the offer.
bool FindOffer(const Common::shared_ptr<Core::Capability>& root, const Common::string& type,
               ExpansionOffer& offer) {
  Core::CapabilityFinder classes(root);
  classes.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, kExpandType));
  const CapabilityPtr typeClass = classes.FindFirst();
  if (typeClass.Get() == nullptr) return false;
  Core::CapabilityFinder instances(typeClass);
  instances.AddAttribute(Core::Attribute(kExpandType, type));
  const CapabilityPtr instance = instances.FindFirst();
  if (instance.Get() == nullptr) return false;
  Core::CapabilityFinder ids(instance);
  ids.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, kUniqueId));
  const CapabilityPtr idClass = ids.FindFirst();
  if (idClass.Get() == nullptr) return false;
  for (Core::CapabilityList::iterator it = idClass->CapabilitiesBegin(); it != idClass->CapabilitiesEnd();
       ++it)
    offer.drives.insert((*it)->GetValueString(kUniqueId).CStr());
  offer.minimum = CreateSupport::ParseDecimal(
      idClass->GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM), UINT64_MAX);
  offer.maximum = CreateSupport::ParseDecimal(
      idClass->GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM), UINT64_MAX);
  offer.increment = CreateSupport::ParseDecimal(
      idClass->GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT), UINT64_MAX);
  // Visit divides by the increment, so 0 must not get through.
  if (offer.increment == 0) offer.increment = 1;
  return true;
}

}  // namespace

Core::DeviceOperation::Unoffered WriteExpandArray::pUnofferedImpl(
    const Common::shared_ptr<Core::Device>& device, const Common::string& name, const Common::string& value) {
  // Only the drive argument of an array can be explained; anything else gets an empty answer.
  if (name != kUniqueId || dynamic_cast<Schema::Array*>(device.Get()) == nullptr) return Unoffered();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  return DriveUse::WhyNotOffered(controlling, value,
                                 ExpandDriveNeed(*device, CreateSupport::FirstArrayController(controlling)));
}

// Problems with arguments are gathered in the result while the checks go on, so one request can
// report several. Nothing is planned until the return after the last check.
Core::OperationReturn WriteExpandArray::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = array.GetSelf();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self);
  if (!HasArgument(kExpandType))
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kExpandType, result);
  if (result.IsSuccess() &&
      !OperationArguments::CheckChoice(*this, kExpandType, {kWiden, kAddGroups}, result))
    return result;
  const Common::string type = GetArgumentString(kExpandType);
  const bool addGroups = type == kAddGroups;
  PhysicalDriveMap map(array);
  const bool aligned = GetCapabilityMaskLDAlignment();
  uint32_t alignment = 512;
  if (aligned)
    alignment = uint32_t(CreateSupport::DecimalAttribute(array, "ATTR_NAME_ALIGNMENT_SIZE", UINT32_MAX));
  // The request is checked against what the description offers now: the
  // drives of the chosen type, each once, in an allowed count.
  ExpansionOffer offer;
  // A missing expand type is looked up as widening here, so the drives are still checked. The
  // request fails later all the same, as the result already carries the missing argument.
  const bool offered = FindOffer(CheckedOffer(self), addGroups ? kAddGroups : kWiden, offer);
  size_t named = 0;
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    if (it->first != SET || it->second.first != kUniqueId) continue;
    // Refused drives are counted as well, so that a request naming only bad drives is reported for
    // its arguments and not as naming none.
    ++named;
    Core::DeviceFinder finder(controlling);
    finder.AddAttribute(Core::Attribute(kUniqueId, it->second.second));
    const Common::shared_ptr<Core::Device> found = controlling.Get() != nullptr
                                                       ? finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)
                                                       : Common::shared_ptr<Core::Device>();
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(found.Get());
    // The map test catches a drive named twice, because each accepted drive is set in the map
    // further down.
    if (drive == nullptr || !offered || offer.drives.count(it->second.second.ToString().CStr()) == 0 ||
        map.Test(drive->GetDeviceNumber())) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
      continue;
    }
    if (aligned) {
      const uint64_t native =
          CreateSupport::DecimalAttribute(*drive, "ATTR_NAME_NATIVE_BLOCK_SIZE", UINT32_MAX);
      // The alignment must suit each added drive. Starting from 512, a drive with native blocks of
      // 4096 raises it to 4096, and later drives of 512 leave it there.
      alignment = Common::LeastCommonMultiple(uint32_t(native), alignment);
    }
    map.Set(drive->GetDeviceNumber(), true);
  }
  if (result.IsSuccess() && named == 0) {
    // No drive was named: nothing to plan, and no argument to blame.
    Reshape::Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES");
    return result;
  }
  // With a minimum of 2, a maximum of 6 and a step of 2, the counts 2, 4 and 6 pass and 3 fails.
  // The minimum is tested first, which keeps the unsigned subtraction from wrapping.
  if (result.IsSuccess() &&
      (named < offer.minimum || named > offer.maximum || (named - offer.minimum) % offer.increment != 0)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
  }
  const uint16_t perArray = CreateSupport::PrivateUInt16(CreateSupport::FirstArrayController(controlling),
                                                         "ATTR_NAME_MAX_DRIVES_PER_ARRAY");
  if (perArray < array.GetDataDriveMap().Count() + map.Count()) {
    // This replaces the result, so argument statuses gathered before are dropped in favour of the
    // one failure reason.
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        result,
        Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                        "ATTR_VALUE_OPERATION_FAILURE_REASON_EXCEEDED_MAXIMUM_PHYSICAL_DRIVES_PER_ARRAY"));
  }
  if (!result.IsSuccess()) return result;
  // The model is obtained here and released at the end, with no return between, so a new early
  // exit must release it too. The plan is sent only if Core::Apply agrees; otherwise the result of
  // the planning is returned.
  const Common::shared_ptr<VirtualArray> model = VirtualArray::Get(self);
  model->AddPhysicalDrives(map, addGroups, alignment);
  VirtualArray::CommitPlan plan;
  result = model->PlanCommit(false, plan);
  if (Core::Apply(result)) result = model->SendCommit(plan);
  VirtualArray::Release(model);
  return result;
}

Common::shared_ptr<Core::Filter> WriteExpandArray::pFilterImpl() const {
  // The filter calls Describe, which is not const, hence the cast.
  return Common::shared_ptr<Core::Filter>(new WriteExpandArrayFilter(const_cast<WriteExpandArray*>(this)));
}

}  // namespace Operations
