/*
 * Moves an array onto a set of drives of the same size as its present one, which may include
 * drives it already has. MoveChoices finds the drives that can be named and serves both the quick
 * availability test and the full description. Visit checks the named drives against that
 * description, gathers the block limit and the alignment for the new set, and only then opens the
 * array's model. The model plans the replacement first and sends it in a separate step, which can
 * be held back.
 */
#include "operations/transform/MoveArray.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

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

using OperationArguments::kUniqueId;
using Reshape::Fail;

constexpr char kNoDrivesToMoveTo[] = "ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE";

// The drives a move of the array may name, in walk order: its own data
// drives (taken) and the drives that may take their place. Answers how
// many of the latter there are; with firstOnly it stops at the first,
// without listing. The listed facts live as long as kept.
unsigned MoveChoices(const Common::shared_ptr<Core::Device>& device, bool firstOnly,
                     std::vector<std::pair<const Reshape::DriveFacts*, bool>>* listed,
                     std::shared_ptr<const Reshape::DriveFactsList>& kept) {
  // The pointer is used below without a test, so the device must be an array; both callers make
  // sure of that first.
  Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  const DriveUse::Need need = Reshape::ArrayMemberNeed(device, controlling);
  unsigned candidates = 0;
  kept = Reshape::DrivesBelow(controlling);
  for (const Reshape::DriveFacts& drive : *kept) {
    // Entries without a physical drive have no device number to test against the array's map.
    if (drive.physical == nullptr) continue;
    // The array's own drives are judged by interface and refusal only, not by size, as they
    // already hold the data. They are listed but not counted, because staying on the same drives
    // is not a move.
    if (array->GetDataDriveMap().Test(drive.physical->GetDeviceNumber())) {
      const bool sameInterface = drive.hasInterface && drive.interfaceName == need.interfaceName;
      if (listed != nullptr && sameInterface && !drive.IsRefused(need.predictive))
        listed->emplace_back(&drive, true);
    } else if (DriveUse::CanTakePart(drive, need)) {
      ++candidates;
      // The caller wants only to know whether there is a choice, so one candidate is enough and
      // the rest of the walk is saved.
      if (firstOnly) return candidates;
      if (listed != nullptr) listed->emplace_back(&drive, false);
    }
  }
  return candidates;
}

}  // namespace

namespace Operations {

const char* WriteMoveArray::UnavailableReason(const Common::shared_ptr<Core::Device>& device) {
  if (dynamic_cast<Schema::Array*>(device.Get()) == nullptr) return nullptr;
  std::shared_ptr<const Reshape::DriveFactsList> kept;
  // Uses the same walk as GetCapabilities, so both give the same answer. Null also comes back for
  // a device that is not an array.
  return MoveChoices(device, true, nullptr, kept) != 0 ? nullptr : kNoDrivesToMoveTo;
}

Common::shared_ptr<Core::Capability> WriteMoveArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  CapabilityPtr root(new Core::Capability());
  Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
  if (array == nullptr) return root;
  CapabilityPtr idClass(new CapabilityClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                            Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE,
                                            Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                            Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  // Used as both minimum and maximum: an array with five data drives must be given exactly five,
  // counting those it keeps.
  const Common::string count = Common::ToString(uint64_t(uint16_t(array->GetDataDriveMap().Count())));
  Core::AttributePublisher::Publish(
      *idClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, count));
  Core::AttributePublisher::Publish(
      *idClass, Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, count));
  std::vector<std::pair<const Reshape::DriveFacts*, bool>> listed;
  std::shared_ptr<const Reshape::DriveFactsList> kept;
  const unsigned candidates = MoveChoices(device, false, &listed, kept);
  for (const auto& [drive, member] : listed) {
    // Both flags are true for the array's present drives and false for the others, which sets the
    // current members apart in the list.
    idClass->AddInstance(drive->uniqueId, member, member);
  }
  // Without a candidate from outside the array the whole choice is dropped, even if its own drives
  // were listed, and only the reason is published.
  if (candidates != 0) {
    Core::CapabilityPublisher::Publish(*root, idClass);
  } else {
    Core::AttributePublisher::Publish(*root,
                                      Core::Attribute("ATTR_NAME_UNAVAILABLE_REASON", kNoDrivesToMoveTo));
  }
  return root;
}

Core::DeviceOperation::Unoffered WriteMoveArray::pUnofferedImpl(
    const Common::shared_ptr<Core::Device>& device, const Common::string& name, const Common::string& value) {
  if (name != kUniqueId || dynamic_cast<Schema::Array*>(device.Get()) == nullptr) return Unoffered();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  // The need is the one MoveChoices applies to drives outside the array, so the reason given
  // matches why the drive was left out.
  return DriveUse::WhyNotOffered(controlling, value, Reshape::ArrayMemberNeed(device, controlling));
}

// Builds the complete new set of data drives rather than a list of changes: a present drive that
// is not named leaves the array.
Core::OperationReturn WriteMoveArray::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = array.GetSelf();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self);
  PhysicalDriveMap drives(array);
  PhysicalDriveMap spares(array);
  const uint64_t required = GetArrayUsedBlocksPerDrive(self);
  // Starts at the largest value so that the first drive with known block counts replaces it. If
  // none of the drives has them, it reaches the model unchanged.
  uint64_t smallest = UINT64_MAX;
  uint32_t alignment = 512;
  // The drives named are checked against what the description offers now:
  // the array's own drives and large enough unassigned drives of its
  // interface.
  const std::set<std::string> offered = Reshape::OfferedIds(CheckedOffer(self), kUniqueId);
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
    // Drives without block counts are passed over, as they would otherwise pull the limit down to
    // a size that is not known.
    if (Reshape::HasBlockCounts(*drive) && usable < smallest) smallest = usable;
    const bool member = array.GetDataDriveMap().Test(drive->GetDeviceNumber());
    // Gives a drive that is too small its own reason instead of the general invalid argument. If
    // the array uses 1000 blocks per drive, an outside drive with 800 fails here; one with 0
    // counts as unknown and is left to the offer check.
    if (!member && usable != 0 && usable < required) {
      Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_SIZE_TOO_SMALL");
    } else if (offered.count(id.CStr()) == 0) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
    }
    if (GetCapabilityMaskLDAlignment()) {
      const uint32_t native =
          uint32_t(CreateSupport::DecimalAttribute(*drive, "ATTR_NAME_NATIVE_BLOCK_SIZE", UINT32_MAX));
      // A native block size of 0 is replaced by 1, which leaves the alignment as it was: 1 and 512
      // give 512, while 4096 and 512 give 4096.
      alignment = Common::LeastCommonMultiple(native != 0 ? native : 1, alignment);
    }
    drives.Set(drive->GetDeviceNumber(), true);
  }
  // A drive named twice sets one bit only, so three names for two different drives fail on an
  // array with three data drives.
  if (result.IsSuccess() && array.GetDataDriveMap().Count() != drives.Count())
    Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS");
  if (!result.IsSuccess()) return result;
  const Common::shared_ptr<VirtualArray> model = VirtualArray::Get(self);
  // No bit is set in the spare map in this method; the model is given it as it was created.
  model->ReplacePhysicalDrives(drives, spares, alignment, smallest);
  VirtualArray::CommitPlan plan;
  result = model->PlanCommit(false, plan);
  // The plan is sent only if Core::Apply lets its result through; otherwise the result of planning
  // is returned. The model is released in both cases.
  if (Core::Apply(result)) result = model->SendCommit(plan);
  VirtualArray::Release(model);
  return result;
}

Common::shared_ptr<Core::Filter> WriteMoveArray::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(
      new Reshape::ReshapeArrayFilter<WriteMoveArray>(const_cast<WriteMoveArray*>(this), true));
}

}  // namespace Operations
