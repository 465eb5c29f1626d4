/*
 * Offers and carries out the choice of spare drives for an array. A filter first decides whether
 * the array can be given spares at all, then the capability tree lists the drives that may serve,
 * split by dedicated and roaming mode where the controller supports both. One routine,
 * DescribeSpares, serves the filter as a yes or no and the tree as a full description, so the two
 * follow the same rules. The write checks each requested drive again, records the plan, and edits
 * the configuration block of each logical drive it affects. Those blocks are all read and edited
 * before Core::Apply is called, and are sent to the controller only after it returns true.
 */
#include "operations/transform/SpareDrives.h"

#include <memory>
#include <vector>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/create/PlanRecords.h"
#include "operations/read/ArgumentNames.h"
#include "operations/transform/ArrayReshapeSupport.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"
#include "schema/PhysicalDrive.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

using OperationArguments::kUniqueId;
using Reshape::Fail;
const char kSpareRebuildMode[] = "ATTR_NAME_SPARE_REBUILD_MODE";
const char kDedicated[] = "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED";
const char kRoaming[] = "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING";
const char kSpareAssociation[] = "ASSOCIATION_SPARE_DRIVE";


bool RoamingSparesSupported(const DevicePtr& device) {
  return device.Get() != nullptr &&
         device->HasPrivateAttributeValue("ATTR_NAME_ROAMING_SPARES_SUPPORTED",
                                          "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE");
}

// An absent attribute reads as 0. Used as a minimum size, 0 rules nothing out, since no unsigned
// size is below it.
uint64_t Blocks(Core::Device& device, const char* name) {
  uint64_t value = 0;
  if (device.HasAttribute(name)) Common::StringToUInt64(value, device.GetValueString(name));
  return value;
}

bool IsType(Core::Device& device, const char* type) {
  return device.HasAttributeValue("ATTR_NAME_TYPE", type);
}

// The arrays whose spare map holds the drive.
Core::DeviceList SparedArrays(Core::Device& drive) {
  // The list stays empty both when the drive has no spare association and when the association
  // comes back null, so callers need only test the size.
  Core::DeviceList arrays;
  if (!drive.HasAssociation(kSpareAssociation)) return arrays;
  const Common::shared_ptr<Core::DeviceAssociation> association = drive.GetAssociation(kSpareAssociation);
  if (association.Get() == nullptr) return arrays;
  for (Core::DeviceList::iterator it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
    arrays.PushBack(*it);
  return arrays;
}

uint16_t DeviceNumber(Core::Device& drive) {
  Schema::PhysicalDrive* physical = dynamic_cast<Schema::PhysicalDrive*>(&drive);
  // A device that is not a physical drive yields 0, which is also a number a map can hold, so the
  // caller must check the type first, as Visit does before it sets a bit.
  return physical != nullptr ? physical->GetDeviceNumber() : 0;
}

// Spares first, then unassigned drives, each in walk order.
std::vector<const Reshape::DriveFacts*> CandidateDrives(const Reshape::DriveFactsList& drives) {
  // The result points into the list passed in, so that list must outlive it; DescribeSpares keeps
  // the shared pointer for that reason. A drive flagged neither spare nor unassigned is left out.
  std::vector<const Reshape::DriveFacts*> candidates;
  for (const Reshape::DriveFacts& drive : drives) {
    if (drive.spare) candidates.push_back(&drive);
  }
  for (const Reshape::DriveFacts& drive : drives) {
    if (drive.unassigned) candidates.push_back(&drive);
  }
  return candidates;
}

// What a spare of the array asks of a drive that is not one yet: an
// unassigned drive or another array's spare, of the array's interface, that
// may take part, at least as large as each of the array's drives.
DriveUse::Need SpareDriveNeed(Core::Device& array, bool predictive) {
  DriveUse::Need need;
  need.place = DriveUse::Place::kSpare;
  need.predictive = predictive;
  need.keepsInterface = true;
  need.interfaceName = array.GetValueString("ATTR_NAME_INTERFACE");
  // The bound is the array's per-drive block count. If the array has no such attribute the bound
  // becomes 0 and any size passes, which is why the filter turns such an array away first.
  need.minimumBlocks = Blocks(array, "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE");
  need.measure = DriveUse::Measure::kTotalAsSpare;
  return need;
}

// The same of its state and role alone: what a spare the array holds
// already must still meet.
DriveUse::Need StateNeed(Core::Device& array, bool predictive) {
  DriveUse::Need need = SpareDriveNeed(array, predictive);
  // Size and interface are lifted here because the callers judge them separately: the listing
  // compares the size of a held spare itself, and Visit reports each of the two with its own
  // failure reason.
  need.keepsInterface = false;
  need.minimumBlocks = 0;
  return need;
}

// The inputs shared by the dedicated and roaming passes; DescribeSpares fills this once and
// changes only the roaming flag between them. The spare map is borrowed from the array, not owned.
struct Listing {
  const DriveMap* spareMap;
  bool roamingSupported;
  DriveUse::Need need;
  DriveUse::Need state;  // of the spares the array holds
  bool roaming;          // the roaming listing, else the dedicated one
};

// Each listing needs a class of its own, because the drives offered under dedicated and roaming
// can differ. The cardinality bounds are added later by AddSpareDriveInstances, once the number of
// drives is known.
CapabilityPtr NewDriveClass() {
  return CapabilityPtr(new CapabilityClass(kUniqueId, "ATTR_VALUE_INSTANCE_TYPE_DEVICE",
                                           "ATTR_VALUE_CARDINALITY_MULTIPLE", "ATTR_VALUE_ACTION_ABSOLUTE",
                                           "ATTR_VALUE_INSTANCE_RANGE_CLOSED"));
}

// Lists the candidates that may spare the array into the drive class (when
// there is one); answers how many.
uint16_t AddSpareDriveInstances(const std::vector<const Reshape::DriveFacts*>& candidates,
                                Core::Capability* driveClass, const Listing& listing) {
  uint16_t listed = 0;
  for (const Reshape::DriveFacts* facts : candidates) {
    Core::Device& drive = *facts->device;
    const uint64_t size = facts->totalBlocksAsSpare;
    // A drive counts as already held only if the array's spare map has its bit and the drive
    // itself reads as a spare. The second test also keeps a device without a physical drive behind
    // it, looked up as number 0, from matching on the map alone.
    const bool present =
        listing.spareMap->Test(facts->physical != nullptr ? facts->physical->GetDeviceNumber() : 0) &&
        facts->spare;
    bool listedHere = false;
    if (present) {
      // The array's own spares stay listed, to be kept or let go, while
      // their state lets them take part.
      if (!DriveUse::CanTakePart(*facts, listing.state)) continue;
      // A held spare whose size reads 0 stays listed, so that an unknown size does not take it out
      // of the choice. A known size must still reach the array's minimum.
      listedHere = size == 0 || size >= listing.need.minimumBlocks;
      // A spare shared by several arrays is not offered as roaming. For example, a held drive
      // associated with two arrays has Size() 2 and drops out of the roaming listing, but stays in
      // the dedicated one.
      if (listing.roaming && SparedArrays(drive).Size() > 1) listedHere = false;
    } else if (!DriveUse::CanTakePart(*facts, listing.need)) {
      continue;
    } else if (facts->spare) {
      // A spare of another array; one without the association counts as
      // dedicated to its array.
      listedHere = !listing.roaming;
      // Where roaming exists, another array's spare is offered only if that array uses it as
      // dedicated. The mode is read from the first associated array.
      if (listedHere && listing.roamingSupported) {
        Core::DeviceList arrays = SparedArrays(drive);
        if (arrays.Size() != 0 && (*arrays.Begin())->HasAttributeValue(kSpareRebuildMode, kRoaming))
          listedHere = false;
      }
    } else {
      // An unassigned drive that meets the full need goes into both listings.
      listedHere = true;
    }
    if (!listedHere) continue;
    if (driveClass != nullptr) {
      // Both flags are set for a spare the array already holds and clear for a new candidate, so
      // the description shows the present selection.
      driveClass->AddInstance(facts->uniqueId, present, present);
    }
    // Counted even without a class to fill, because the filter's call needs only the number.
    ++listed;
  }
  // The bounds follow the count: two held spares and three unassigned drives give a maximum of 5.
  // The minimum of 0 lets a request name no drive at all, which releases the array's spares.
  if (listed != 0 && driveClass != nullptr) {
    Core::AttributePublisher::Publish(
        *driveClass, Core::Attribute("ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM", Common::ToString(listed)));
    Core::AttributePublisher::Publish(*driveClass,
                                      Core::Attribute("ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM", "0"));
  }
  return listed;
}

bool HoldsRaid0(const DevicePtr& array) {
  Core::DeviceList drives = FindLogicalDrives(array);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0")) return true;
  }
  return false;
}

// Whether the array may be offered any spare, and with a root, the
// description of the spares offered.
bool DescribeSpares(const DevicePtr& device, Core::Capability* root) {
  Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
  const DevicePtr controlling = FindControllingDevice(device);
  if (array == nullptr || controlling.Get() == nullptr) return false;
  const std::shared_ptr<const Reshape::DriveFactsList> drives = Reshape::DrivesBelow(controlling);
  const std::vector<const Reshape::DriveFacts*> candidates = CandidateDrives(*drives);
  Listing listing;
  listing.spareMap = &array->GetSpareDriveMap();
  listing.roamingSupported = RoamingSparesSupported(FindArrayController(device));
  listing.need = SpareDriveNeed(*array, DriveUse::PredictiveSpareRebuild(controlling));
  listing.state = StateNeed(*array, listing.need.predictive);
  listing.roaming = false;
  // Without a root this gives an empty pointer, whose Get() is null, and that switches
  // AddSpareDriveInstances to counting only.
  const auto driveClass = [root]() { return root != nullptr ? NewDriveClass() : CapabilityPtr(); };

  // A controller without roaming gets the drive class directly under the root, with no mode level
  // above it.
  if (!listing.roamingSupported) {
    CapabilityPtr drives = driveClass();
    if (AddSpareDriveInstances(candidates, drives.Get(), listing) == 0) return false;
    if (root != nullptr) Core::CapabilityPublisher::Publish(*root, drives);
    return true;
  }
  const bool roamingCurrent = array->HasAttributeValue(kSpareRebuildMode, kRoaming);
  CapabilityPtr modeClass;
  CapabilityPtr dedicated;
  CapabilityPtr roaming;
  if (root != nullptr) {
    modeClass = CapabilityPtr(new CapabilityClass(
        kSpareRebuildMode, "ATTR_VALUE_INSTANCE_TYPE_STRING", "ATTR_VALUE_CARDINALITY_SINGLE",
        "ATTR_VALUE_ACTION_ABSOLUTE", "ATTR_VALUE_INSTANCE_RANGE_CLOSED"));
    dedicated = CapabilityPtr(new CapabilityInstance(kDedicated, true, !roamingCurrent));
    roaming = CapabilityPtr(new CapabilityInstance(kRoaming, false, roamingCurrent));
  }
  bool any = false;
  CapabilityPtr dedicatedDrives = driveClass();
  if (AddSpareDriveInstances(candidates, dedicatedDrives.Get(), listing) != 0) {
    if (root == nullptr) return true;
    // The tree is put together from the inside out: drives into the mode instance, the instance
    // into the mode class, and the class into the root at the end. A mode with no drives to offer
    // is thus never published.
    Core::CapabilityPublisher::Publish(*dedicated, dedicatedDrives);
    Core::CapabilityPublisher::Publish(*modeClass, dedicated);
    any = true;
  }
  // Roaming is offered if predictive rebuild is on, if the array has no logical drives yet, or if
  // none of them is RAID 0. The test that walks the logical drives comes last and runs only when
  // the cheaper two fail.
  if (listing.need.predictive || array->GetLogicalDriveMap().Count() == 0 || !HoldsRaid0(device)) {
    listing.roaming = true;
    CapabilityPtr roamingDrives = driveClass();
    if (AddSpareDriveInstances(candidates, roamingDrives.Get(), listing) != 0) {
      if (root == nullptr) return true;
      Core::CapabilityPublisher::Publish(*roaming, roamingDrives);
      Core::CapabilityPublisher::Publish(*modeClass, roaming);
      any = true;
    }
  }
  // The root can be dereferenced here because this flag is set only when there is one: with a null
  // root, a listing that found drives has already returned true.
  if (any) Core::CapabilityPublisher::Publish(*root, modeClass);
  return any;
}

// Decides whether the operation is available for a device. General device and controller checks
// run first; the array's own conditions follow as one chain in which the first match supplies the
// reason, so reordering the branches changes what the user is told.
class WriteManageSpareDriveFilter : public Core::Filter {
 private:
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (!result.IsAvailable()) return result;
    Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
    // The per-drive block count is the minimum size for a spare, so without it no candidate could
    // be measured.
    if (array == nullptr || !array->HasAttribute("ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN");
      return result;
    }
    result = FilterControllerStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    const bool predictive = DriveUse::PredictiveSpareRebuild(FindControllingDevice(device));
    const char* reason = nullptr;
    // Worked out on a local map, so the array's own maps stay unchanged. With data drives 1, 2 and
    // 3 and failed drives 3 and 9, only 3 remains: a failed drive that holds no data for the array
    // does not block the operation here.
    PhysicalDriveMap failedData(array->GetDataDriveMap());
    failedData &= array->GetFailedDriveMap();
    const Common::string status = array->GetValueString("ATTR_NAME_STATUS");
    // Predictive rebuild relaxes two of these conditions. An array with fewer than two data drives
    // passes if the configured-controller filter agrees too, and an array whose logical drives
    // have no fault tolerance passes without further conditions.
    if (array->HasAttributeValue("ATTR_NAME_IS_ARRAY_TRANSFORMING",
                                 "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE")) {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING";
    } else if (array->GetDataDriveMap().Count() < 2 &&
               !(predictive && FilterConfiguredController().Apply(device).IsAvailable())) {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ONE_PHYSICAL_DRIVE";
    } else if (array->GetLogicalDriveMap().Count() != 0 &&
               !array->HasAttributeValue("ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE",
                                         "ATTR_VALUE_HAS_FAULT_TOLERANT_DRIVE_TRUE") &&
               !predictive) {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_NEEDS_FAULT_TOLERANT_LOGICAL_DRIVE";
    } else if (failedData.Count() != 0) {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_DATA_DRIVE";
    } else if (status == "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE") {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE";
    } else if (status == "ATTR_VALUE_STATUS_HAS_ERASING_DRIVE") {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK";
    } else if (!DescribeSpares(device, nullptr)) {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_ASSIGNABLE_SPARES_NOT_AVAILABLE";
    } else if (array->GetActiveSpareDriveMap().Count() != 0) {
      reason = "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ACTIVE_SPARE";
    }
    if (reason != nullptr) result.SetUnavailable(reason);
    return result;
  }
};

}  // namespace

namespace Operations {

Common::shared_ptr<Core::Filter> WriteManageSpareDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageSpareDriveFilter());
}

Common::shared_ptr<Core::Capability> WriteManageSpareDrive::GetCapabilities(DevicePtr device) {
  CapabilityPtr root(new Core::Capability());
  // The answer is not needed here: if nothing can be offered, the root simply goes back without
  // choices.
  DescribeSpares(device, root.Get());
  return root;
}

Core::DeviceOperation::Unoffered WriteManageSpareDrive::pUnofferedImpl(const DevicePtr& device,
                                                                       const Common::string& name,
                                                                       const Common::string& value) {
  // Only a drive id on an array can be explained; other arguments get the default answer. The
  // explanation uses the full need, size and interface included, as the listing does for a drive
  // the array does not hold yet.
  if (name != kUniqueId || dynamic_cast<Schema::Array*>(device.Get()) == nullptr) return Unoffered();
  const DevicePtr controlling = FindControllingDevice(device);
  return DriveUse::WhyNotOffered(controlling, value,
                                 SpareDriveNeed(*device, DriveUse::PredictiveSpareRebuild(controlling)));
}

// Works in stages: read the mode, check every requested drive, record the plan, prepare the
// changed configurations, call Core::Apply, write, and finally update the drive types shown in the
// tree. The first drive that is refused ends the method before anything is planned.
Core::OperationReturn WriteManageSpareDrive::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const DevicePtr self = array.GetSelf();
  const DevicePtr controlling = FindControllingDevice(self);
  const DevicePtr controller = FindArrayController(self);
  if (controlling.Get() == nullptr || controller.Get() == nullptr) {
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    return result;
  }
  PhysicalDriveMap spares(array);
  Core::DeviceList chosen;
  const uint64_t minimum = Blocks(array, "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE");
  const Common::string interfaceName = array.GetValueString("ATTR_NAME_INTERFACE");
  const bool predictive = DriveUse::PredictiveSpareRebuild(controller);
  const bool roamingSupported = RoamingSparesSupported(controller);

  // 0 stands for dedicated and 1 for roaming. The array's present mode is the starting point, so a
  // request that names no mode, or a value other than these two, keeps it. If several are given,
  // the last one wins.
  int32_t mode = array.GetSpareRebuildMode();
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    if (it->first != SET || it->second.first != kSpareRebuildMode) continue;
    if (it->second.second == kDedicated) mode = 0;
    if (it->second.second == kRoaming) mode = 1;
  }

  // The request names the complete set of spares, matching the absolute action published with the
  // drive class, so a spare that should stay has to be named again. Naming a drive twice just sets
  // the same bit twice.
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd() && result.IsSuccess(); ++it) {
    if (it->first != SET || it->second.first != kUniqueId) continue;
    Core::DeviceFinder finder(controlling);
    finder.AddAttribute(Core::Attribute(kUniqueId, it->second.second));
    const DevicePtr drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    // The search covers whatever lies below the controlling device, so an id may belong to
    // something other than a drive. The type check must come before the drive's state and number
    // are used.
    if (drive.Get() == nullptr || !IsType(*drive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
      break;
    }
    // Only an unassigned drive or a spare (a data drive of any array would
    // be both) that may take part: its state and role by the one rule (the
    // controller keeps no failed spare either), its size and interface with
    // this write's own reasons below.
    if (const char* why = DriveUse::Refusal(DriveUse::FactsOf(*drive), StateNeed(array, predictive))) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kUniqueId, result);
      Core::AttributePublisher::Publish(
          result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, why));
      Core::AttributePublisher::Publish(
          result,
          Core::Attribute(Core::OperationReturn::ATTR_NAME_REFUSED_DEVICE, it->second.second.ToString()));
      break;
    }
    // A drive that does not report its total blocks skips the size test. Otherwise a size equal to
    // the minimum is enough; one block less fails.
    if (drive->HasAttribute("ATTR_NAME_TOTAL_BLOCKS") && Blocks(*drive, "ATTR_NAME_TOTAL_BLOCKS") < minimum)
      Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_SPARE_DRIVE_SIZE_TOO_SMALL");
    if (drive->GetValueString("ATTR_NAME_INTERFACE") != interfaceName)
      Fail(result, "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE");
    if (!result.IsSuccess()) break;
    chosen.PushBack(drive);
    spares.Set(DeviceNumber(*drive), true);
  }
  if (!result.IsSuccess()) return result;
  // An array left without spares has nothing to roam: its type is dedicated
  // again, whatever the request gave.
  if (spares.Count() == 0) mode = 0;

  // The plan: the drives that become the array's spares and those that stop
  // being, and the spare type it keeps.
  RecordSpares(self, spares);
  // The mode goes into the plan only for an array that already shows one.
  if (array.HasAttribute(kSpareRebuildMode))
    Core::PlanChangeTo(array, kSpareRebuildMode, mode == 1 ? kRoaming : kDedicated);

  // The chosen drives show as spares once the array holds them.
  const auto markChosen = [&chosen] {
    for (Core::DeviceList::iterator it = chosen.Begin(); it != chosen.End(); ++it)
      Core::AttributePublisher::Publish(
          **it, Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"));
  };

  if (array.GetLogicalDriveMap().Count() == 0) {
    // An array no logical drive is written on yet holds its spares in the
    // tree alone.
    if (!Core::Apply(result)) return result;
    markChosen();
    array.SetSpareDriveMap(spares);
    array.SetSpareRebuildMode(mode);
    return result;
  }
  const bool aligned =
      GetCapabilityMaskLDAlignment() &&
      array.HasPrivateAttributeValue("ATTR_NAME_ARRAY_HAS_SPACE_BETWEEN_ADJACENT_DRIVES",
                                     "ATTR_VALUE_ARRAY_HAS_SPACE_BETWEEN_ADJACENT_DRIVES_TRUE");
  // The plan: the configurations that change, each with its new spares.
  struct Configuration {
    uint16_t number;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  };
  std::vector<Configuration> changed;
  Core::DeviceList logicalDrives = FindLogicalDrives(self);
  for (Core::DeviceList::iterator it = logicalDrives.Begin(); it != logicalDrives.End() && result.IsSuccess();
       ++it) {
    Schema::LogicalDrive* logical = dynamic_cast<Schema::LogicalDrive*>(it->Get());
    if (logical == nullptr) continue;
    // Without predictive rebuild a RAID 0 logical drive gets no spares, so its configuration is
    // neither read nor rewritten, even when other logical drives of the same array are.
    if (logical->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0") && !predictive) continue;
    const uint16_t number = logical->GetDriveNumber();
    // The current block is read from the controller and edited in place, so the fields this method
    // does not touch go back as they were read.
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number, 0, 0);
    if (!PerformBmicCommandAndReport(sense, array, result)) break;
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block = sense.WholeBlock();
    // Spares and mode as the drive already has them: nothing to write.
    const SpareDriveMap held(array, block);
    // Bit 0 of these flags holds the spare mode, with the same values as mode: 0 dedicated, 1
    // roaming.
    const uint8_t heldMode = block.Get()->bMoreUnitFlags & 0x01;
    // The mode bit matters only where roaming is supported. If a drive already has spares 5 and 6
    // and the request names the same two, it is skipped when the mode matches too; a change from
    // dedicated to roaming alone still causes a write.
    if (held == SpareDriveMap(array, spares) && (!roamingSupported || heldMode == (mode & 0x01))) continue;
    // The data drives come from the block just read, not from the request, so changing the spares
    // does not alter which drives hold data.
    DataDriveMap data(array, block);
    data.Store(block);
    SpareDriveMap spareMap(array, spares);
    spareMap.Store(block);
    // Only bit 0 is replaced. Flags of 0x06 with mode 1 become 0x07, and 0x07 with mode 0 become
    // 0x06. Without roaming support the bit stays as read.
    if (roamingSupported)
      block.Get()->bMoreUnitFlags = uint8_t((block.Get()->bMoreUnitFlags & ~0x01) | (mode & 0x01));
    StampConfigurationVersion(array, block, aligned);
    changed.push_back(Configuration{number, block});
  }
  // Nothing has been sent to change the controller up to this point; a false answer ends the
  // method with the configurations unwritten.
  if (!Core::Apply(result)) return result;
  // One write per changed logical drive, stopping at the first failure. Configurations written
  // before it are not rolled back here, and the chosen drives are then not marked as spares.
  for (Configuration& configuration : changed) {
    if (!CreateSupport::WriteConfiguration(array, configuration.number, configuration.block, result)) break;
  }
  if (result.IsSuccess()) markChosen();
  return result;
}

}  // namespace Operations
