/*
 * Makes new arrays, ordinary or caching, out of unassigned physical drives. The filters decide
 * whether creation is available, DriveTree offers the usable drives grouped by interface, and
 * Perform checks the chosen ones, has CreatePendingArray build the array, records the plan and,
 * once Core::Apply agrees, publishes the result in the device tree. Filter, tree, final check and
 * the explanation for a drive not offered all start from the requirements of NewArrayNeed; a
 * change there reaches all four. The caching variant has a stricter filter, offers solid-state
 * interfaces only, and is told apart in Perform by m_caching.
 */
#include "operations/create/CreateArray.h"

#include "common/Any.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/create/CacheRamTable.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/create/DriveUse.h"
#include "operations/create/PlanRecords.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

namespace {

// The order is a preference: DriveTree makes the first interface with a usable drive the default,
// so SAS SSD comes before SATA when both have candidates.
const char* const kInterfaces[] = {
    "ATTR_VALUE_INTERFACE_SAS_SSD",  "ATTR_VALUE_INTERFACE_SAS",         "ATTR_VALUE_INTERFACE_SATA_SSD",
    "ATTR_VALUE_INTERFACE_SATA",     "ATTR_VALUE_INTERFACE_SAS_LOGICAL", "ATTR_VALUE_INTERFACE_SATA_LOGICAL",
    "ATTR_VALUE_INTERFACE_PARALLEL",
};
// IsSolidState compares with both entries by index and the caching GetCapabilities passes the
// count as a literal 2, so a further entry needs changes in both places.
const char* const kSolidStateInterfaces[] = {"ATTR_VALUE_INTERFACE_SAS_SSD", "ATTR_VALUE_INTERFACE_SATA_SSD"};

bool IsSolidState(const Common::string& interfaceName) {
  return interfaceName == kSolidStateInterfaces[0] || interfaceName == kSolidStateInterfaces[1];
}

// What a new array asks of each of its drives: an unassigned drive that
// may take part (of any interface: the drives chosen share one).
DriveUse::Need NewArrayNeed(const Common::shared_ptr<Core::Device>& controlling) {
  DriveUse::Need need;
  need.place = DriveUse::Place::kData;
  need.predictive = DriveUse::PredictiveSpareRebuild(controlling);
  return need;
}

// Whether some drive below the controlling device may take part in a new
// array (a solid-state one, with solidStateOnly). Only an unassigned drive
// may, so only those are read, up to the first that does.
bool AnyDriveTakesPart(const Common::shared_ptr<Core::Device>& controlling, bool solidStateOnly) {
  const DriveUse::Need need = NewArrayNeed(controlling);
  Core::DeviceList drives;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
  finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    const DriveUse::DriveFacts drive = DriveUse::FactsOf(**it);
    if (DriveUse::CanTakePart(drive, need) && (!solidStateOnly || IsSolidState(drive.interfaceName)))
      return true;
  }
  return false;
}

// Returns a new, empty class for choosing several drives by unique ID. DriveTree needs one per
// interface, fills it, and adds the minimum and maximum counts once a drive qualifies.
Common::shared_ptr<Core::Capability> DriveClass() {
  Common::shared_ptr<Core::Capability> drives(new CapabilityClass(
      "ATTR_NAME_UNIQUE_ID", "ATTR_VALUE_INSTANCE_TYPE_DEVICE", "ATTR_VALUE_CARDINALITY_MULTIPLE",
      "ATTR_VALUE_ACTION_ABSOLUTE", "ATTR_VALUE_INSTANCE_RANGE_CLOSED"));
  return drives;
}

// The argument tree over the given interfaces: each interface that has
// candidates holds the class of its drives; the first is the default.
Common::shared_ptr<Core::Capability> DriveTree(const Common::shared_ptr<Core::Device>& device,
                                               const char* const* interfaces, size_t interfaceCount) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  // Without a controlling device there are no drives to read, and the caller gets a tree without
  // arguments instead of a null pointer.
  if (controlling.Get() == nullptr) return root;
  const uint16_t maximum = CreateSupport::PrivateUInt16(controlling, "ATTR_NAME_MAX_DRIVES_PER_ARRAY");
  const DriveUse::Need need = NewArrayNeed(controlling);
  const std::shared_ptr<const DriveUse::DriveFactsList> drives = DriveUse::DrivesBelow(controlling);

  Common::shared_ptr<Core::Capability> interfaceClass(new CapabilityClass(
      "ATTR_NAME_INTERFACE", "ATTR_VALUE_INSTANCE_TYPE_STRING", "ATTR_VALUE_CARDINALITY_SINGLE",
      "ATTR_VALUE_ACTION_NONE", "ATTR_VALUE_INSTANCE_RANGE_CLOSED"));
  // Serves twice: it marks the first published interface as the default, and if it is still true
  // after the loop no interface had a candidate, so the empty interface class is not published.
  bool first = true;
  for (size_t i = 0; i < interfaceCount; ++i) {
    Common::shared_ptr<Core::Capability> driveClass = DriveClass();
    bool any = false;
    for (const DriveUse::DriveFacts& drive : *drives) {
      // A drive that reports no interface is listed under none of them, even if it could otherwise
      // take part.
      if (!(drive.hasInterface && drive.interfaceName == interfaces[i]) ||
          !DriveUse::CanTakePart(drive, need))
        continue;
      driveClass->AddInstance(drive.uniqueId, false, false);
      any = true;
    }
    // The class built for this interface is dropped here, so that no interface is offered without
    // a drive to pick.
    if (!any) continue;
    Core::AttributePublisher::Publish(*driveClass,
                                      Core::Attribute("ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM", "1"));
    Core::AttributePublisher::Publish(
        *driveClass, Core::Attribute("ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM", Common::ToString(maximum)));
    Common::shared_ptr<Core::Capability> instance(new CapabilityInstance(interfaces[i], first, false));
    first = false;
    Core::CapabilityPublisher::Publish(*instance, driveClass);
    Core::CapabilityPublisher::Publish(*interfaceClass, instance);
  }
  if (!first) Core::CapabilityPublisher::Publish(*root, interfaceClass);
  return root;
}

// A cast from one base to another: it gives null both for a null device and for one that is no
// BMICDevice, so a single test by the caller covers both.
BMICDevice* ControllerInterface(const Common::shared_ptr<Core::Device>& device) {
  return dynamic_cast<BMICDevice*>(device.Get());
}

}  // namespace

// Builds the array object and hands it back through the last parameter without publishing it in
// the tree. An empty drive map gives a success with the array left untouched, so a caller has to
// test the pointer as well as the result.
Core::OperationReturn CreatePendingArray(Core::OperationReturn result, bool caching,
                                         const DriveMap& dataDrives, const Common::string& interfaceName,
                                         Common::shared_ptr<Core::Device> controlling, BMICDevice& controller,
                                         Common::shared_ptr<Core::Device>& array) {
  // The result passed in is discarded; the answer depends on this call alone.
  result = Core::OperationReturn();
  const uint16_t maximum =
      CreateSupport::PrivateUInt16(FindArrayController(controlling), "ATTR_NAME_MAX_DRIVES_PER_ARRAY");
  // The limit itself is allowed: with a maximum of 16, 16 drives pass and 17 are refused with the
  // reason published in the result.
  if (dataDrives.Count() > maximum) {
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        result,
        Core::Attribute("ATTR_NAME_OPERATION_FAILURE_REASON",
                        "ATTR_VALUE_OPERATION_FAILURE_REASON_EXCEEDED_MAXIMUM_PHYSICAL_DRIVES_PER_ARRAY"));
    return result;
  }
  if (dataDrives.Count() == 0) return result;
  // The new number is the count of arrays already present: with two there, it is 2.
  const uint16_t number = uint16_t(CountArrays(controlling));
  // True only for an ordinary array on solid-state drives whose controlling device reports IO
  // bypass support; a caching array or one on SAS or SATA disks gets false.
  const bool independent = !caching && IsSolidState(interfaceName) &&
                           controlling->HasPrivateAttributeValue("ATTR_NAME_IO_BYPASS_SUPPORTED",
                                                                 "ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE");
  // One empty map stands for the four drive sets other than the data drives; the array also starts
  // without logical drives.
  const PhysicalDriveMap empty(controller);
  array = Common::shared_ptr<Core::Device>(
      new Schema::Array(number, LogicalDriveMap(controller), PhysicalDriveMap(dataDrives), empty, empty,
                        empty, empty, Common::list<LogicalDriveVolumeRecord>(), 0, independent));
  // The number travels in the result, so whoever ran the operation can tell which array it made.
  Core::AttributePublisher::Publish(result,
                                    Core::Attribute("ATTR_NAME_ARRAY_NUMBER", Common::ToString(number)));
  return result;
}

// The checks run in order and the first refusal supplies the reason. The encryption lockout comes
// last, so it is reported only where a new array would otherwise be possible.
Core::FilterReturn FilterCreateArray::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result = FilterControllerStatusHBAMode().Apply(device);
  if (!result.IsAvailable()) return result;
  if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    return result;
  }
  result = FilterControllerStatus().Apply(device);
  if (!result.IsAvailable()) return result;
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  BMICDevice* controller = ControllerInterface(controlling);
  if (controller == nullptr) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
    return result;
  }
  // The logical drive limit bounds both counts. With a limit of 64, 64 arrays refuse another, and
  // so do 64 logical drives spread over fewer arrays, since a new array could then hold none.
  const size_t maximum = controller->GetMaxLogicalDrives();
  if (CountArrays(controlling) >= maximum || CountLogicalDrives(controlling) >= maximum) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_MAX_ARRAY_COUNT_REACHED");
    return result;
  }
  if (!AnyDriveTakesPart(controlling, false)) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNASSIGNED_DRIVES_FOR_CREATION_NOT_AVAILABLE");
    return result;
  }
  if (device->HasAttributeValue("ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT",
                                "ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE"))
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT");
  return result;
}

namespace {

class WriteCreateCachingArrayFilter : public FilterCreateArray {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// Adds the conditions of SSD caching to those of an ordinary array: controller support, a usable
// cache status, no caching array yet, no array being transformed, at least one logical drive fit
// for caching, and an unassigned solid-state drive. Applying it sends a command to the controller
// and rewrites the engine's cache RAM table and type list, so it is more than a look at the tree.
Core::FilterReturn WriteCreateCachingArrayFilter::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result = FilterCreateArray::pApplyImpl(device);
  if (!result.IsAvailable()) return result;
  const Common::shared_ptr<Core::Device> controller = FindArrayController(device);
  if (controller.Get() == nullptr) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
    return result;
  }
  // Only an explicit "not supported" refuses; a controller without this attribute goes on to the
  // next checks.
  if (controller->HasPrivateAttributeValue("ATTR_NAME_SSD_CACHING_SUPPORTED",
                                           "ATTR_VALUE_SSD_CACHING_SUPPORTED_FALSE")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
    return result;
  }
  result = FilterCacheStatus().Apply(device);
  if (!result.IsAvailable()) return result;

  // Both calls must come before MaxCacheableVolumeSize, which combines the list with the table.
  // With either one empty the limit is 0 and no logical drive would qualify.
  BuildCachingAlgorithmTypeList();
  ReadLUCacheRamInfo(controller);
  const uint64_t largest = MaxCacheableVolumeSize();
  Core::DeviceList arrays = FindArrays(controller);
  // Settled over all arrays before the next loop, which depends on the final answer.
  bool transforming = false;
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    transforming = transforming || (*it)->HasAttributeValue("ATTR_NAME_IS_ARRAY_TRANSFORMING",
                                                            "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE");
  }
  bool cacheArrayExists = false;
  bool dataArraySeen = false;
  bool cacheable = false;
  // Skipped altogether while an array is transforming, so that reason is the one reported even if
  // a caching array exists. Finding a cacheable drive does not end the loop, because a later array
  // may still turn out to be the caching one.
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End() && !transforming; ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE")) {
      cacheArrayExists = true;
      break;
    }
    if (!(*it)->HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_DATA")) continue;
    dataArraySeen = true;
    Core::DeviceList drives = FindLogicalDrives(*it);
    for (Core::DeviceList::iterator d = drives.Begin(); d != drives.End() && !cacheable; ++d) {
      uint64_t blocks = 0;
      Common::StringToUInt64(blocks, (*d)->GetValueString("ATTR_NAME_USEABLE_BLOCKS"));
      // Both bounds are inclusive. The lower one, 0x200000 blocks of 512 bytes, is 1 GiB: a drive
      // of exactly that size passes and one block less does not. If no offered type has a usable
      // line size the upper bound is 0 and every drive fails.
      cacheable = !(*d)->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                           "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS") &&
                  (*d)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
                  blocks >= MinCacheableVolumeSize() && blocks <= largest;
    }
  }
  if (cacheArrayExists) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_ARRAY_EXISTS");
    return result;
  }
  if (transforming) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING");
    return result;
  }
  // Having no data array and having only unsuitable logical drives share one reason.
  if (!dataArraySeen || !cacheable) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHEABLE_VOLUMES");
    return result;
  }
  // The inherited check was content with an unassigned drive of any kind, so the search is
  // repeated for solid-state ones.
  if (!AnyDriveTakesPart(controller, true))
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNASSIGNED_SSD_DRIVES_FOR_CREATION_NOT_AVAILABLE");
  return result;
}

}  // namespace

namespace Operations {

// The device is passed twice because Perform needs it both as a node of the tree and as the
// controller interface that the drive maps are built from.
Core::OperationReturn WriteCreateArray::Visit(Schema::StorageSystem& device) {
  Core::OperationReturn result;
  Perform(result, device, device);
  return result;
}

Core::OperationReturn WriteCreateArray::Visit(Schema::ArrayController& device) {
  Core::OperationReturn result;
  Perform(result, device, device);
  return result;
}

// Every chosen drive is checked before any is marked, so a refused choice
// leaves the tree as it was.
void WriteCreateArray::Perform(Core::OperationReturn& result, Core::Device& device, BMICDevice& controller) {
  const Common::shared_ptr<Core::Device> self = device.GetSelf();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(self);
  if (controlling.Get() == nullptr) {
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    return;
  }
  // When set, SAS drives, solid-state ones included, are refused in the loop below, while SATA
  // drives remain usable.
  const bool unsupportedSas =
      controlling->HasAttributeValue("ATTR_NAME_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES",
                                     "ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_TRUE");
  const DriveUse::Need need = NewArrayNeed(controlling);
  PhysicalDriveMap map(controller);
  Common::string firstInterface;
  Core::DeviceList chosen;
  // The loop stops at the first fault and leaves its kind in these variables; the tests after it
  // turn each kind into its own failure.
  bool driveTypeFault = false;
  // The first drive named that cannot take part, and why.
  Common::string unavailable;
  const char* why = nullptr;
  bool named = false;
  for (ArgumentList::iterator it = ArgumentsBegin(); it != ArgumentsEnd(); ++it) {
    // Other arguments are passed over, the interface among them: the interface of the array is
    // taken from the drives themselves.
    if (it->first != SET || it->second.first != "ATTR_NAME_UNIQUE_ID") continue;
    named = true;
    Core::DeviceFinder finder(controlling);
    finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", it->second.second));
    // The search starts at the controlling device, so an ID that is not found below it counts as
    // an invalid argument.
    const Common::shared_ptr<Core::Device> drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (drive.Get() == nullptr) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, "ATTR_NAME_UNIQUE_ID",
                        result);
      break;
    }
    // The search went by ID alone, so the match may be something other than a physical drive.
    if (!drive->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, "ATTR_NAME_UNIQUE_ID",
                        result);
      break;
    }
    // A null answer means the drive may be used; otherwise the text is the reason published after
    // the loop together with the drive's ID.
    why = DriveUse::Refusal(DriveUse::FactsOf(*drive), need);
    if (why != nullptr) {
      unavailable = it->second.second.ToString();
      break;
    }
    const Common::string interfaceName = drive->GetValueString("ATTR_NAME_INTERFACE");
    // The drive is usable in itself but of the wrong kind for this array, for example a SATA disk
    // named for a caching array.
    if ((unsupportedSas &&
         (interfaceName == "ATTR_VALUE_INTERFACE_SAS" || interfaceName == "ATTR_VALUE_INTERFACE_SAS_SSD")) ||
        (m_caching && !IsSolidState(interfaceName))) {
      driveTypeFault = true;
      break;
    }
    // The drive map is indexed by device number, so a drive without one cannot be entered and is
    // passed over. If that happens to all of them, the list stays empty and the choice is refused
    // below.
    if (!drive->HasAttribute("ATTR_NAME_DEVICE_NUMBER")) continue;
    // The first accepted drive sets the interface for the rest: a SAS drive followed by a SATA one
    // stops here at the second.
    if (!firstInterface.IsEmpty() && firstInterface != interfaceName) {
      driveTypeFault = true;
      break;
    }
    if (firstInterface.IsEmpty()) firstInterface = interfaceName;
    uint16_t number = 0;
    Common::StringToUInt16(number, drive->GetValueString("ATTR_NAME_DEVICE_NUMBER"));
    // Map and list are filled together: the array is built from the map, while the list keeps the
    // devices whose drive type is recorded and changed later.
    map.Set(number, true);
    chosen.PushBack(drive);
  }
  if (why != nullptr) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, "ATTR_NAME_UNIQUE_ID",
                      result);
    Core::AttributePublisher::Publish(
        result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, why));
    Core::AttributePublisher::Publish(
        result, Core::Attribute(Core::OperationReturn::ATTR_NAME_REFUSED_DEVICE, unavailable));
    return;
  }
  if (!named) {
    // Nothing was chosen: no array to make, and no argument to blame.
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(result,
                                      Core::Attribute("ATTR_NAME_OPERATION_FAILURE_REASON",
                                                      "ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES"));
    return;
  }
  // Covers the wrong kind of drive, a mix of interfaces, and a choice that left no drive with a
  // device number.
  if (driveTypeFault || chosen.Size() == 0) {
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        result, Core::Attribute("ATTR_NAME_OPERATION_FAILURE_REASON",
                                "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE"));
    return;
  }
  if (!result.IsSuccess()) return;
  Common::shared_ptr<Core::Device> array;
  result = CreatePendingArray(result, m_caching, map, firstInterface, controlling, controller, array);
  // Also ends the run when the drive count was over the controller's limit; nothing has been
  // recorded or published by then.
  if (!result.IsSuccess() || array.Get() == nullptr) return;
  // The plan: the array that comes, its drives, what of each the smallest
  // leaves unused.
  const Common::string made = RecordArrayComes(controlling);
  for (Core::DeviceList::iterator it = chosen.Begin(); it != chosen.End(); ++it)
    RecordRole(*it, made, "ATTR_VALUE_DRIVE_TYPE_DATA");
  // The list of extents is empty because the new array holds no logical drive yet.
  RecordArrayLayout(controlling, made, map, std::vector<PlannedExtent>());
  if (m_caching) RecordCachingArrayCount(controlling, 1);
  // The array lives in the tree alone until a logical drive is written on
  // it: putting it there is this write's change.
  if (!Core::Apply(result)) return;
  // From here on the drives no longer match the search for unassigned ones, so another creation
  // will not count them as available.
  for (Core::DeviceList::iterator it = chosen.Begin(); it != chosen.End(); ++it) {
    Core::AttributePublisher::Publish(**it,
                                      Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA"));
  }
  Core::DevicePublisher::Publish(device, array);
  // This is the attribute WriteCreateCachingArrayFilter looks for, so a second caching array is
  // refused while this one exists.
  if (m_caching) {
    Core::AttributePublisher::Publish(*array,
                                      Core::Attribute("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE"));
  }
}

Common::shared_ptr<Core::Capability> WriteCreateArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  return DriveTree(device, kInterfaces, sizeof(kInterfaces) / sizeof(kInterfaces[0]));
}

// Explains why a drive ID is not among the offered ones; for other arguments the default answer is
// returned.
Core::DeviceOperation::Unoffered WriteCreateArray::pUnofferedImpl(
    const Common::shared_ptr<Core::Device>& device, const Common::string& name, const Common::string& value) {
  if (name != "ATTR_NAME_UNIQUE_ID") return Unoffered();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  // Of the interface chosen, when one is.
  DriveUse::Need need = NewArrayNeed(controlling);
  // With an interface argument set, the drive is also judged against it, as the tree lists drives
  // under their own interface. Without one, keepsInterface is false and drives of different
  // interfaces are judged alike.
  need.keepsInterface = HasArgument("ATTR_NAME_INTERFACE");
  need.interfaceName = GetArgumentString("ATTR_NAME_INTERFACE");
  return DriveUse::WhyNotOffered(controlling, value, need);
}

Common::shared_ptr<Core::Filter> WriteCreateArray::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new FilterCreateArray());
}

// Uses the same tree as an ordinary array but over the solid-state interfaces only, which matches
// the check Perform makes when m_caching is set.
Common::shared_ptr<Core::Capability> WriteCreateCachingArray::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  return DriveTree(device, kSolidStateInterfaces, 2);
}

Common::shared_ptr<Core::Filter> WriteCreateCachingArray::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteCreateCachingArrayFilter());
}

}  // namespace Operations
