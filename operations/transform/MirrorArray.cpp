/*
 * Mirrors an array of RAID 0 logical drives onto an equal number of unassigned drives. A filter
 * decides whether the array qualifies, the capability tree offers the mirror types and the drives,
 * and Visit checks the arguments against that same drive list before it changes anything. Control
 * then splits: ExpandExisting plans the new level on the array's model and commits it once, while
 * TempRemirror sends commands for one logical drive after another, writing a copy on the new
 * drives and joining it to the original. The filter, the description and the argument check share
 * Candidates and MirrorDriveNeed, so a change to either moves all three together.
 */
#include "operations/transform/MirrorArray.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerDriveMaps.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/create/DriveUse.h"
#include "operations/read/ArgumentNames.h"
#include "operations/read/OperationArguments.h"
#include "operations/transform/ArrayReshapeSupport.h"
#include "operations/transform/ConfigurationCommands.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"
#include "schema/PhysicalDrive.h"

namespace {

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

constexpr char kMirrorType[] = "ATTR_NAME_MIRROR_TYPE";
constexpr char kExpandExisting[] = "ATTR_VALUE_MIRROR_TYPE_EXPAND_EXISTING";
constexpr char kTempRemirror[] = "ATTR_VALUE_MIRROR_TYPE_TEMP_REMIRROR";
using OperationArguments::kUniqueId;
using Reshape::DataDriveCount;
constexpr char kNoDrives[] = "ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE";

// Bytes of the configuration block outside the named members.
constexpr size_t kDriveTypeMixFlag = 131;
// Start of a two-byte field: PutWord fills bytes 232 and 233.
constexpr size_t kOtherVolumeDriveNumber = 232;

// What a mirror asks of each drive it adds: an unassigned drive of the
// array's interface that may take part, at least as large as each of the
// array's drives.
DriveUse::Need MirrorDriveNeed(const Common::shared_ptr<Core::Device>& array) {
  DriveUse::Need need;
  need.predictive = DriveUse::PredictiveSpareRebuild(FindArrayController(array));
  need.keepsInterface = true;
  need.interfaceName = array->GetValueString("ATTR_NAME_INTERFACE");
  // The minimum is a total block count, so the measure set below has to be the total as well for
  // the comparison to be like with like.
  need.minimumBlocks = CreateSupport::DecimalAttribute(*array, "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE");
  need.measure = DriveUse::Measure::kTotal;
  return need;
}

// The unique ids of the drives below the controlling device that may
// mirror the array, in walk order.
std::vector<Common::string> Candidates(const Common::shared_ptr<Core::Device>& array) {
  std::vector<Common::string> listed;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(array);
  // Without a controlling device there is nothing to search. The empty list makes GetCapabilities
  // report missing drives for an array that has data drives, and makes Visit refuse each drive
  // named.
  if (controlling.Get() == nullptr) return listed;
  const DriveUse::Need need = MirrorDriveNeed(array);
  const std::shared_ptr<const DriveUse::DriveFactsList> drives = DriveUse::DrivesBelow(controlling);
  for (const DriveUse::DriveFacts& drive : *drives) {
    if (DriveUse::CanTakePart(drive, need)) listed.push_back(drive.uniqueId);
  }
  return listed;
}

// Sorts the array's logical drives by data offset, the order in which both mirror types then work
// through them.
Core::DeviceList OrderedLogicalDrives(const Common::shared_ptr<Core::Device>& array) {
  Core::DeviceList drives = FindLogicalDrives(array);
  Common::Sort(drives.Begin(), drives.End(), DeviceAttributeLess("ATTR_NAME_DATA_OFFSET", 0));
  return drives;
}

// Stores a 16-bit value low byte first, whatever the byte order of the host: 0x0102 at offset 232
// puts 0x02 in byte 232 and 0x01 in byte 233. The offset is not checked, so offset + 1 must lie
// within the block.
void PutWord(_LOGICAL_DRIVE_CONFIG& block, size_t offset, uint16_t value) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&block);
  bytes[offset] = uint8_t(value);
  bytes[offset + 1] = uint8_t(value >> 8);
}

// Runs the cheaper state checks first and the full drive search last. Each stage returns on a
// refusal, so the reason shown belongs to the first stage that failed.
class WriteMirrorArrayFilter : public Core::Filter {
 public:
  explicit WriteMirrorArrayFilter(const Operations::WriteMirrorArray* operation) : m_operation(operation) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
    // An array without logical drives has nothing to mirror and is reported as not saved.
    if (array == nullptr || array->GetLogicalDriveMap().Count() == 0) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED");
      return result;
    }
    // A spare that is too small does not stand in the way, as the spare plays no part in choosing
    // the mirror drives; any other status than OK refuses the array.
    if (!device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
        !device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    }
    // An initializing array has already been refused by the test above, being neither OK nor short
    // of spare size. This replaces that general reason with the specific one.
    if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE"))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
    if (!result.IsAvailable()) return result;
    Core::DeviceList drives = FindLogicalDrives(device);
    // The loop ends at the first logical drive that is not OK or not RAID 0, so one such drive
    // refuses the whole array and gives the reason.
    for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End() && result.IsAvailable(); ++it) {
      if (!(*it)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK");
      } else if (!(*it)->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0")) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_RAID_0");
      }
    }
    if (!result.IsAvailable()) return result;
    Core::FilterReturn expand;
    Core::FilterReturn temporary;
    // One workable mirror type is enough, and the second is tried only when the first is refused.
    // If both are refused, the caller sees the reason for expanding; the one for the temporary
    // copy is dropped.
    if (!m_operation->CanExpandExisting(device, expand) && !m_operation->CanTempRemirror(device, temporary))
      return expand;
    // Building the description finds out whether enough drives exist, so the filter and the offer
    // cannot disagree. The cast is needed because GetCapabilities is not const.
    const CapabilityPtr tree =
        const_cast<Operations::WriteMirrorArray*>(m_operation)->GetCapabilities(device);
    if (tree->HasAttribute("ATTR_NAME_UNAVAILABLE_REASON"))
      result.SetUnavailable(tree->GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr());
    return result;
  }

  // Not owned: the operation must outlive the filter that pFilterImpl hands out.
  const Operations::WriteMirrorArray* m_operation;
};

}  // namespace

Core::FilterReturn FilterReMirrorFromOfflineLDSupported::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  // Two reasons are set in turn: this one stands if no controller is found, and the next one once
  // there are controllers but none reports mirror drive pairs.
  result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
  Core::DeviceList controllers = FindDescendants(
      FindControllingDevice(device), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  if (controllers.IsEmpty()) return result;
  result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_JOIN_SPLIT_NOT_SUPPORTED");
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    Schema::ArrayController* controller = dynamic_cast<Schema::ArrayController*>(it->Get());
    // A single supporting controller settles the answer, so the walk stops there.
    if (controller != nullptr && controller->SupportsMirrorDrivePairInfo()) {
      result.SetAvailable(true);
      break;
    }
  }
  return result;
}

namespace Operations {

bool WriteMirrorArray::CanExpandExisting(const Common::shared_ptr<Core::Device>& array,
                                         Core::FilterReturn& result) const {
  // The result is read before it is written: a refusal passed in stays and no filter runs. Callers
  // hand in a fresh result to get an answer about this array alone.
  if (result.IsAvailable()) result = FilterTransformationCapable().Apply(array);
  if (result.IsAvailable()) result = FilterCacheStatus().Apply(array);
  return result.IsAvailable();
}

bool WriteMirrorArray::CanTempRemirror(const Common::shared_ptr<Core::Device>& array,
                                       Core::FilterReturn& result) const {
  // Unlike CanExpandExisting, this overwrites whatever the result held before.
  result = FilterReMirrorFromOfflineLDSupported().Apply(array);
  if (!result.IsAvailable()) return false;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(array);
  BMICDevice* transport = dynamic_cast<BMICDevice*>(controlling.Get());
  const size_t count = CountLogicalDrives(controlling);
  // The copy needs a logical drive number of its own for a while. With a limit of 64, an array on
  // a controller with 63 logical drives passes and one with 64 is refused. The limit is only
  // tested when the controlling device is a BMICDevice.
  if (transport != nullptr && count >= transport->GetMaxLogicalDrives())
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED");
  return result.IsAvailable();
}

Common::shared_ptr<Core::Capability> WriteMirrorArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  CapabilityPtr root(new Core::Capability());
  if (dynamic_cast<Schema::Array*>(device.Get()) == nullptr) return root;
  const uint16_t n = DataDriveCount(device);
  CapabilityPtr drives(new CapabilityClass(kUniqueId, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_DEVICE,
                                           Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE,
                                           Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                           Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  const std::vector<Common::string> candidates = Candidates(device);
  for (const Common::string& drive : candidates) drives->AddInstance(drive, false, false);
  // Too few drives leaves a tree with only the reason in it, without types or drives.
  // WriteMirrorArrayFilter looks for exactly this attribute, so it must stay on the root.
  if (candidates.size() < n) {
    Core::AttributePublisher::Publish(*root, Core::Attribute("ATTR_NAME_UNAVAILABLE_REASON", kNoDrives));
    return root;
  }
  CapabilityPtr types(new CapabilityClass(kMirrorType, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                          Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
                                          Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                          Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  Core::FilterReturn expandResult;
  Core::FilterReturn temporaryResult;
  // Each check gets its own result, because CanExpandExisting would take over a refusal left by
  // the other. The reasons are not used here; a refused type is simply not listed.
  const bool expand = CanExpandExisting(device, expandResult);
  const bool temporary = CanTempRemirror(device, temporaryResult);
  if (expand) types->AddInstance(kExpandExisting, true, false);
  // The first flag is true for just one offered type: expanding when it is possible, otherwise the
  // temporary copy.
  if (temporary) types->AddInstance(kTempRemirror, !expand, false);
  // Minimum and maximum are the same number, so the choice must be exact: an array with four data
  // drives asks for four new ones, no more and no fewer.
  Core::AttributePublisher::Publish(
      *drives,
      Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, Common::ToString(n)));
  Core::AttributePublisher::Publish(
      *drives,
      Core::Attribute(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM, Common::ToString(n)));
  Core::CapabilityPublisher::Publish(*root, types);
  Core::CapabilityPublisher::Publish(*root, drives);
  return root;
}

// Explains why a drive is absent from the offer. It tests against the same need as Candidates, so
// the explanation fits the list; other arguments and devices that are not arrays get an empty
// answer.
Core::DeviceOperation::Unoffered WriteMirrorArray::pUnofferedImpl(
    const Common::shared_ptr<Core::Device>& device, const Common::string& name, const Common::string& value) {
  if (name != kUniqueId || dynamic_cast<Schema::Array*>(device.Get()) == nullptr) return Unoffered();
  return DriveUse::WhyNotOffered(FindControllingDevice(device), value, MirrorDriveNeed(device));
}

// Collects argument errors in one result and acts only if none was found. A missing argument does
// not end the check at once, so the named drives are still examined and both missing arguments can
// be reported together.
Core::OperationReturn WriteMirrorArray::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = array.GetSelf();
  if (!HasArgument(kUniqueId))
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kUniqueId, result);
  if (!HasArgument(kMirrorType))
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kMirrorType, result);
  if (result.IsSuccess() &&
      !OperationArguments::CheckChoice(*this, kMirrorType, {kExpandExisting, kTempRemirror}, result))
    return result;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self);
  // The argument may still be missing at this point, hence the test before it is read.
  const bool expand = HasArgument(kMirrorType) && GetArgumentString(kMirrorType) == kExpandExisting;
  PhysicalDriveMap newDrives(array);
  const bool aligned = GetCapabilityMaskLDAlignment();
  uint32_t alignment = 512;
  if (aligned)
    alignment = uint32_t(CreateSupport::DecimalAttribute(array, "ATTR_NAME_ALIGNMENT_SIZE", UINT32_MAX));
  // The chosen drives are checked against those the description offers now
  // (unassigned, healthy, of the array's interface and size).
  std::set<std::string> offered;
  for (const Common::string& drive : Candidates(self)) offered.insert(drive.CStr());
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    // Other arguments, the mirror type among them, pass through the same list and are skipped.
    if (it->first != SET || it->second.first != kUniqueId) continue;
    Core::DeviceFinder finder(controlling);
    finder.AddAttribute(Core::Attribute(kUniqueId, it->second.second));
    const Common::shared_ptr<Core::Device> found = controlling.Get() != nullptr
                                                       ? finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)
                                                       : Common::shared_ptr<Core::Device>();
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(found.Get());
    // Being found below the controlling device is not enough: a drive already in use is found too,
    // but is not in the offered set.
    if (drive == nullptr || offered.count(it->second.second.ToString().CStr()) == 0) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
      continue;
    }
    if (aligned) {
      // The alignment has to suit every drive taken in. Starting from 512, a drive with 4096-byte
      // native blocks raises it to 4096, and further 512-byte drives leave it there.
      alignment = Common::LeastCommonMultiple(
          uint32_t(CreateSupport::DecimalAttribute(*drive, "ATTR_NAME_NATIVE_BLOCK_SIZE", UINT32_MAX)),
          alignment);
    }
    newDrives.Set(drive->GetDeviceNumber(), true);
  }
  // The map holds one bit per drive, so a drive named twice counts once. For an array with two
  // data drives, naming the same drive twice gives a count of 1 and is refused.
  if (result.IsSuccess() && newDrives.Count() != array.GetDataDriveMap().Count())
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
  if (!result.IsSuccess()) return result;
  const Core::DeviceList ordered = OrderedLogicalDrives(self);
  // Only the expansion takes the alignment; the temporary copy reuses the offsets of the originals
  // instead.
  return expand ? ExpandExisting(array, ordered, newDrives, alignment)
                : TempRemirror(array, ordered, newDrives);
}

Core::OperationReturn WriteMirrorArray::ExpandExisting(Schema::Array& array,
                                                       const Core::DeviceList& logicalDrives,
                                                       const DriveMap& newDrives, uint32_t alignment) {
  // Visit has made the number of new drives equal to that of the data drives. One new drive
  // therefore means a pair, RAID 1, while three new drives give six in all and RAID 1+0.
  const Common::string level = newDrives.Count() == 1 ? "ATTR_VALUE_RAID_1" : "ATTR_VALUE_RAID_10";
  const Common::shared_ptr<VirtualArray> model = VirtualArray::Get(array.GetSelf());
  // The drives go into the model before any logical drive is migrated, because the mirrored level
  // spreads over the old and the new drives together.
  model->AddPhysicalDrives(newDrives, false, alignment);
  for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
    // The present stripe size is passed on, so only the level changes.
    model->MigrateLogicalDrive(
        uint16_t(CreateSupport::DecimalAttribute(**it, "ATTR_NAME_DRIVE_NUMBER", 0xFFFF)), level, 0,
        uint16_t(CreateSupport::DecimalAttribute(**it, "ATTR_NAME_STRIPE_SIZE", 0xFFFF)), "", "");
  }
  // One commit carries the plan for all logical drives. The model is released after it whether or
  // not it succeeded, so an early return must not be put in between.
  const Core::OperationReturn result = model->Commit(false);
  VirtualArray::Release(model);
  return result;
}

Core::OperationReturn WriteMirrorArray::TempRemirror(Schema::Array& array,
                                                     const Core::DeviceList& logicalDrives,
                                                     const DriveMap& newDrives) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = array.GetSelf();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self);
  // Numbers are taken from all logical drives below the controlling device, not just this array's,
  // since a copy must not land on a number another array uses.
  LogicalDriveMap used(array);
  Core::DeviceList all = FindLogicalDrives(controlling);
  for (Core::DeviceList::iterator it = all.Begin(); it != all.End(); ++it) {
    Schema::LogicalDrive* drive = dynamic_cast<Schema::LogicalDrive*>(it->Get());
    if (drive != nullptr) used.Set(drive->GetDriveNumber(), true);
  }
  size_t freeNumber = 0;
  while (freeNumber < used.BitCount() && used.Test(freeNumber)) ++freeNumber;
  if (freeNumber >= used.BitCount()) {
    // Every number holds a logical drive: there is none for the copy.
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  // The same number serves each logical drive in turn. That works only if the join has freed it
  // again, which the check of the assigned drives below confirms on every round.
  const uint16_t temporary = uint16_t(freeNumber);
  // The drives of the finished mirror: the array's own data drives plus the new ones.
  PhysicalDriveMap both(array.GetDataDriveMap());
  both |= newDrives;
  const bool hasCount =
      controlling.Get() != nullptr && controlling->HasAttribute("ATTR_NAME_PHYSICAL_DRIVE_COUNT");
  const uint16_t physicalDrives =
      hasCount
          ? uint16_t(CreateSupport::DecimalAttribute(*controlling, "ATTR_NAME_PHYSICAL_DRIVE_COUNT", 0xFFFF))
          : 0;
  // Stops at the first failure. Logical drives joined in earlier rounds stay mirrored.
  for (Core::DeviceList::const_iterator it = logicalDrives.Begin();
       it != logicalDrives.End() && result.IsSuccess(); ++it) {
    Schema::LogicalDrive* logical = dynamic_cast<Schema::LogicalDrive*>(it->Get());
    if (logical == nullptr) continue;
    const uint16_t number = logical->GetDriveNumber();
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> senseSource(number, 0, 0);
    if (!PerformBmicCommandAndReport(senseSource, array, result)) break;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> source = senseSource.WholeBlock();
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> senseFree(temporary, 0, 0);
    if (!PerformBmicCommandAndReport(senseFree, array, result)) break;
    // The block read from the free number is the base for the copy, so fields not set below keep
    // what the controller returned.
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> copy = senseFree.WholeBlock();
    _LOGICAL_DRIVE_CONFIG& c = *copy.Get();
    const _LOGICAL_DRIVE_CONFIG& s = *source.Get();
    // A number with drives assigned is in use. Leaving here, before the first write, keeps that
    // logical drive from being overwritten.
    if (c.wAssignedDrives != 0) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      break;
    }
    c.wCPCPort = 2;
    c.bDataDistributionMode = 2;
    c.bParityShiftFactor = 4;
    c.bParityDistributionMode = 0;
    // This byte has no named member, so it is reached by its offset in the block.
    reinterpret_cast<uint8_t*>(&c)[kDriveTypeMixFlag] = 0;
    c.dwSignature = MakeConfigurationSignature();
    if (hasCount) c.wPhysicalDrives = physicalDrives;
    c.wBlockSize = 512;
    c.wDistribution = s.wDistribution;
    // The copy itself carries no redundancy; the mirror mode is set only in the block sent with
    // the join.
    c.wFaultToleranceMode = 0;
    DataDriveMap copyDrives(array);
    copyDrives |= newDrives;
    copyDrives.Store(copy);
    c.wAssignedDrives = uint16_t(newDrives.Count());
    // The copy starts at the same offset on the new drives as the original does on its own, and
    // takes the same block count below, so the two halves line up.
    SetDataOffset(self, copy, CreateSupport::DecimalAttribute(**it, "ATTR_NAME_DATA_OFFSET"));
    c.wOS = s.wOS;
    c.qwBigBlocksInLogicalDrive = s.qwBigBlocksInLogicalDrive;
    c.logicalDriveParamTable = s.logicalDriveParamTable;
    // Sets one bit and keeps the others: 0x01 becomes 0x03.
    c.bBIOSDisableFlag |= 0x02;
    // The length is a fixed seven bytes from this member on, so it depends on the layout of the
    // block and must be looked at again if that changes.
    std::memcpy(&c.bConfigModMajorVer, &s.bConfigModMajorVer, 7);
    std::memcpy(c.bScratchPad, s.bScratchPad, sizeof(c.bScratchPad));
    WholeConfigurationCommand<SetLogicalDriveConfigurationTrait> set(temporary, copy);
    if (!PerformBmicCommandAndReport(set, array, result)) break;

    // This is the same block that s refers to. Everything the copy takes from the original must be
    // read before this point, as the fields are now rewritten for the join.
    _LOGICAL_DRIVE_CONFIG& j = *source.Get();
    PutWord(j, kOtherVolumeDriveNumber, temporary);
    j.wFaultToleranceMode = 2;
    // Counts both halves: two data drives and two new ones give 4.
    j.wAssignedDrives = uint16_t(both.Count());
    DataDriveMap joined(array);
    joined |= both;
    joined.Store(source);
    j.bBreakUpFlags = 2;
    j.dwOtherVolumeSignature = 0;
    WholeConfigurationCommand<JoinSplitLogicalDriveTrait> join(number, source);
    // Success goes on to the next logical drive; the rest of the loop body runs only when the join
    // failed.
    if (PerformBmicCommandAndReport(join, array, result)) continue;
    // The copy is removed again; how that goes is not reported.
    Core::OperationReturn cleanup;
    // The cleanup has a result of its own, so the failure of the join stays in the main result,
    // which also ends the loop.
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> again(temporary, 0, 0);
    if (PerformBmicCommandAndReport(again, array, cleanup)) {
      Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> remove = again.WholeBlock();
      // Zero assigned drives is what marks a number as free in the check above, so writing it back
      // gives the number up.
      remove.Get()->wAssignedDrives = 0;
      WholeConfigurationCommand<SetLogicalDriveConfigurationTrait> drop(temporary, remove);
      PerformBmicCommandAndReport(drop, array, cleanup);
    }
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteMirrorArray::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteMirrorArrayFilter(this));
}

}  // namespace Operations
