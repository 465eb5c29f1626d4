/*
 * Offers RAID levels for a controller's unassigned drives and then builds arrays from them until
 * array creation is no longer available or a step fails. The argument tree is sized by the largest
 * group of unassigned drives that match in interface and size. The write checks its arguments
 * first, then repeats one cycle: collect equal candidates, split them into array and spare drives,
 * create the array, attach the spares, re-enumerate. Cycles share no state except the device tree,
 * so each relies on the re-enumeration of the one before.
 */
#include "operations/create/UnassignedDriveConfiguration.h"

#include <map>
#include <utility>

#include "common/Convert.h"
#include "common/List.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/create/AutoConfiguration.h"
#include "operations/create/ConfigurationSteps.h"
#include "operations/create/CreateLogicalDrive.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/read/OperationArguments.h"
#include "schema/ArrayController.h"
#include "schema/StorageSystem.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

using ConfigurationSteps::FindClass;
using ConfigurationSteps::Reenumerate;
using ConfigurationSteps::Set;

const char kCreateArray[] = "OPERATION_WRITE_CREATE_ARRAY";
const char kManageSpare[] = "OPERATION_WRITE_MANAGE_SPARE_DRIVE";
// The same two values are offered in the argument tree, checked on input and compared when the
// drives are split, so the three places must stay in step.
const char kSpareTrue[] = "ATTR_VALUE_ASSIGN_SPARE_TRUE";
const char kSpareFalse[] = "ATTR_VALUE_ASSIGN_SPARE_FALSE";

CapabilityPtr StringClass(const char* name) {
  return CapabilityPtr(new CapabilityClass(name, "ATTR_VALUE_INSTANCE_TYPE_STRING",
                                           "ATTR_VALUE_CARDINALITY_SINGLE", "ATTR_VALUE_ACTION_ABSOLUTE",
                                           "ATTR_VALUE_INSTANCE_RANGE_CLOSED"));
}

// Adds one level to the tree if n drives reach its `smallest` count, with a spare question nested
// below it only if the level still fits once `spareReserve` drives are set aside. For RAID 5 with
// a reserve of 1 and a minimum of 3, three drives give the level alone and four also give the
// spare choice.
void AddRaidLevelChoice(Core::Capability& raidClass, unsigned n, unsigned spareReserve, unsigned smallest,
                        const char* level, const Common::string& defaultLevel) {
  if (n < smallest) return;
  CapabilityPtr instance(new CapabilityInstance(level, defaultLevel == level, false));
  // The first test keeps the unsigned subtraction from wrapping round to a huge count when n is
  // below the reserve.
  if (n >= spareReserve && n - spareReserve >= smallest) {
    CapabilityPtr spare = StringClass("ATTR_NAME_ASSIGN_SPARE");
    spare->AddInstance(kSpareTrue, true, false);
    spare->AddInstance(kSpareFalse, false, false);
    Core::CapabilityPublisher::Publish(*instance, spare);
  }
  Core::CapabilityPublisher::Publish(raidClass, instance);
}

// The equal drives of the first interface that array creation offers,
// largest first.
Core::DeviceList CollectCandidateDrives(Core::Device& device, const DevicePtr& controlling) {
  Core::DeviceList candidates;
  const DevicePtr self = device.GetSelf();
  // The candidates come from array creation's own argument tree, so a drive is used only if that
  // operation currently offers it.
  const CapabilityPtr tree = device.GetOperation(kCreateArray)->GetCapabilities(self);
  const CapabilityPtr interfaceClass = FindClass(tree, "ATTR_NAME_INTERFACE");
  if (interfaceClass.Get() == nullptr ||
      interfaceClass->CapabilitiesBegin() == interfaceClass->CapabilitiesEnd())
    return candidates;
  // Only the first interface is followed, which keeps drives of different interfaces out of one
  // array.
  const CapabilityPtr driveClass = FindClass(*interfaceClass->CapabilitiesBegin(), "ATTR_NAME_UNIQUE_ID");
  if (driveClass.Get() == nullptr) return candidates;
  for (Core::CapabilityList::iterator it = driveClass->CapabilitiesBegin();
       it != driveClass->CapabilitiesEnd(); ++it) {
    Core::DeviceList found = FindDescendants(
        controlling, Core::Attribute("ATTR_NAME_UNIQUE_ID", (*it)->GetValueString("ATTR_NAME_UNIQUE_ID")));
    for (Core::DeviceList::iterator drive = found.Begin(); drive != found.End(); ++drive)
      candidates.PushBack(*drive);
  }
  // The first drive's size is taken as the largest below, so the filter depends on this order.
  Common::Sort(candidates.Begin(), candidates.End(), DeviceAttributeLess("ATTR_NAME_TOTAL_BLOCKS", 1));
  Core::DeviceList equal;
  if (candidates.Size() == 0) return equal;
  const Common::string largest = (*candidates.Begin())->GetValueString("ATTR_NAME_TOTAL_BLOCKS");
  for (Core::DeviceList::iterator it = candidates.Begin(); it != candidates.End(); ++it) {
    // Sizes are compared as text, which is enough for equality. Smaller drives are left out of
    // this cycle: sizes 900, 900 and 600 give the two drives of 900.
    if ((*it)->GetValueString("ATTR_NAME_TOTAL_BLOCKS") == largest) equal.PushBack(*it);
  }
  return equal;
}

// Starts from 0, so a size that the conversion leaves unset counts as zero blocks.
uint64_t TotalBlocks(Core::Device& drive) {
  uint64_t blocks = 0;
  Common::StringToUInt64(blocks, drive.GetValueString("ATTR_NAME_TOTAL_BLOCKS"));
  return blocks;
}

// Works in two stages: first the spares are chosen, then the array drives are trimmed to a count
// that suits the level. The candidates must be of equal size, because the first one stands for all
// of them. An empty list passes through untouched.
void SplitArrayAndSpareDrives(const DevicePtr& controlling, const Core::DeviceList& candidates,
                              const Common::string& raid, const Common::string& spareChoice,
                              Core::DeviceList& arrayDrives, Core::DeviceList& spareDrives) {
  const unsigned minimum = MinimumDriveCount(raid);
  arrayDrives = candidates;
  spareDrives = Core::DeviceList();
  // RAID 0 has no redundancy for a spare to rebuild from, and two drives or fewer leave none to
  // set aside, so in these cases the request for a spare is passed over without an error.
  if (spareChoice == kSpareTrue && arrayDrives.Size() > 2 && raid != "ATTR_VALUE_RAID_0") {
    Core::Device& first = **arrayDrives.Begin();
    const Common::string interfaceName = first.GetValueString("ATTR_NAME_INTERFACE");
    const uint64_t size = TotalBlocks(first);
    Core::DeviceFinder finder(controlling);
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
    finder.AddAttribute(Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"));
    finder.AddAttribute(Core::Attribute("ATTR_NAME_INTERFACE", interfaceName));
    Core::DeviceList spares;
    finder.Find(spares, Core::DeviceFinder::DIRECTION_DOWN);
    for (Core::DeviceList::iterator it = spares.Begin(); it != spares.End(); ++it) {
      // A spare has to be at least as large as the drive it replaces. Every existing spare of the
      // same interface that is large enough is taken, not just one.
      if (TotalBlocks(**it) >= size) spareDrives.PushBack(*it);
    }
    // A candidate is given up only if no existing spare fits and the level keeps its minimum. With
    // RAID 5, four candidates become three array drives and one spare, while three candidates all
    // go to the array.
    if (spareDrives.Size() == 0 && arrayDrives.Size() > minimum) {
      spareDrives.PushBack(*arrayDrives.Begin());
      arrayDrives.Erase(arrayDrives.Begin());
    }
  }
  // At or below the minimum nothing is trimmed, so a list that is too short reaches array creation
  // as it is.
  if (arrayDrives.Size() <= minimum) return;
  size_t keep = arrayDrives.Size();
  // RAID 1 takes a pair, RAID 10 an even count, RAID 1E an odd count and RAID 5 at most 15. Seven
  // drives become six for RAID 10, six become five for RAID 1E, and 18 become 15 for RAID 5. Other
  // levels keep all their drives.
  if (raid == "ATTR_VALUE_RAID_1") {
    keep = 2;
  } else if (raid == "ATTR_VALUE_RAID_10" && keep % 2 != 0) {
    --keep;
  } else if (raid == "ATTR_VALUE_RAID_1E" && keep % 2 == 0) {
    --keep;
  } else if (raid == "ATTR_VALUE_RAID_5" && keep > 15) {
    keep = 15;
  }
  // Drops drives from the end of the list. They go into neither list, so they are still unassigned
  // when the next cycle collects its candidates.
  while (arrayDrives.Size() > keep) {
    Core::DeviceList::iterator last = arrayDrives.Begin();
    for (size_t i = 1; i < arrayDrives.Size(); ++i) ++last;
    arrayDrives.Erase(last);
  }
}

// Spare management belongs to the array, not to the controller, so the array has to be created and
// found in the tree before the spares can be assigned. Without spares the result of the creation
// is returned directly.
Core::OperationReturn CreateArrayWithSpares(Core::Device& device, const Core::DeviceList& arrayDrives,
                                            const Core::DeviceList& spareDrives) {
  const Common::shared_ptr<Core::DeviceOperation> create = device.GetOperation(kCreateArray);
  for (Core::DeviceList::const_iterator it = arrayDrives.Begin(); it != arrayDrives.End(); ++it)
    Set(*create, "ATTR_NAME_UNIQUE_ID", (*it)->GetValueString("ATTR_NAME_UNIQUE_ID"));
  Core::OperationReturn result = device.Perform(create);
  if (!result.IsSuccess() || spareDrives.Size() == 0) return result;
  Core::DeviceFinder finder(device.GetSelf());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"));
  // The number reported by the creation is the only link from its result to the new array's
  // device.
  finder.AddAttribute(
      Core::Attribute("ATTR_NAME_ARRAY_NUMBER", result.GetValueString("ATTR_NAME_ARRAY_NUMBER")));
  const DevicePtr array = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (array.Get() == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  // The array is re-enumerated before its operations are queried, and a failure here ends the work
  // before any spare is assigned.
  Reenumerate(array, result);
  if (!result.IsSuccess()) return result;
  // A new array that cannot take the spare is not configured as asked.
  if (!array->HasOperation(kManageSpare))
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  const Common::shared_ptr<Core::DeviceOperation> spare = array->GetOperation(kManageSpare);
  for (Core::DeviceList::const_iterator it = spareDrives.Begin(); it != spareDrives.End(); ++it)
    Set(*spare, "ATTR_NAME_UNIQUE_ID", (*it)->GetValueString("ATTR_NAME_UNIQUE_ID"));
  return array->Perform(spare);
}

}  // namespace

// A linear search by value. The result decides both whether a candidate may become a spare and
// whether trimming applies.
uint8_t MinimumDriveCount(const Common::string& raid) {
  static const std::pair<const char*, uint8_t> kCounts[] = {
      {"ATTR_VALUE_RAID_0", 1},  {"ATTR_VALUE_RAID_1", 2}, {"ATTR_VALUE_RAID_10", 4},
      {"ATTR_VALUE_RAID_1E", 3}, {"ATTR_VALUE_RAID_5", 3}, {"ATTR_VALUE_RAID_50", 6},
      {"ATTR_VALUE_RAID_51", 6}, {"ATTR_VALUE_RAID_6", 4}, {"ATTR_VALUE_RAID_60", 8},
      {"ATTR_VALUE_RAID_61", 8},
  };
  for (const auto& entry : kCounts) {
    if (raid == entry.first) return entry.second;
  }
  return 1;
}

// Picks a level by drive count first, then replaces it if the controller lacks RAID 5. With RAID 5
// and 6 supported, 1, 2, 3 and 4 drives give RAID 0, 1, 5 and 6.
Common::string DefaultRaidLevel(uint8_t n, bool raid5, bool raid1EPermitted, bool raid6) {
  Common::string level = "ATTR_VALUE_RAID_5";
  if (n == 1) {
    level = "ATTR_VALUE_RAID_0";
  } else if (n == 2) {
    level = "ATTR_VALUE_RAID_1";
  } else if (n >= 4 && raid6) {
    level = "ATTR_VALUE_RAID_6";
  }
  // RAID 6 also falls back when RAID 5 is missing, matching the argument tree, which offers RAID 6
  // only if both are supported. Four drives then give RAID 10, and three give RAID 1E or RAID 1.
  if (!raid5 && (level == "ATTR_VALUE_RAID_5" || level == "ATTR_VALUE_RAID_6")) {
    if (n >= 4) {
      level = "ATTR_VALUE_RAID_10";
    } else {
      level = raid1EPermitted ? "ATTR_VALUE_RAID_1E" : "ATTR_VALUE_RAID_1";
    }
  }
  return level;
}

namespace Operations {

Common::shared_ptr<Core::Filter> WriteConfigureUnassignedPhysicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new FilterConfigureUnassignedPhysicalDrive());
}

// Without a controlling device the tree holds a RAID class with no levels. The same happens with
// no unassigned drives, since even RAID 0 needs one.
Common::shared_ptr<Core::Capability> WriteConfigureUnassignedPhysicalDrive::GetCapabilities(
    DevicePtr device) {
  CapabilityPtr root(new Core::Capability());
  CapabilityPtr raidClass = StringClass("ATTR_NAME_RAID");
  Core::CapabilityPublisher::Publish(*root, raidClass);
  const DevicePtr controlling = FindControllingDevice(device);
  if (controlling.Get() == nullptr) return root;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
  Core::DeviceList drives;
  finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
  // Counts drives by interface and size together. Four SAS drives of one size and two of another
  // give n = 4, not 6.
  std::map<std::pair<std::string, std::string>, unsigned> groups;
  unsigned n = 0;
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    const unsigned count =
        ++groups[std::make_pair(std::string((*it)->GetValueString("ATTR_NAME_INTERFACE").CStr()),
                                std::string((*it)->GetValueString("ATTR_NAME_TOTAL_BLOCKS").CStr()))];
    if (count > n) n = count;
  }
  // The count is a byte wide; more drives than that still count as many.
  if (n > 255) n = 255;
  Core::DeviceFinder controllers(controlling);
  controllers.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  Schema::ArrayController* controller =
      dynamic_cast<Schema::ArrayController*>(controllers.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get());
  // If no array controller is found, both flags are false and only RAID 0, 1 and 10 can be
  // offered.
  const bool raid5 = controller != nullptr && controller->SupportsRaid5();
  const bool raid6 =
      controller != nullptr &&
      controller->HasPrivateAttributeValue("ATTR_NAME_IS_DPX_SUPPORTED", "ATTR_VALUE_IS_DPX_SUPPORTED_TRUE");
  const Common::string level = DefaultRaidLevel(uint8_t(n), raid5, false, raid6);
  // Passing n as the reserve leaves zero drives, below the minimum of 1, so RAID 0 never gets a
  // spare choice.
  AddRaidLevelChoice(*raidClass, n, n, 1, "ATTR_VALUE_RAID_0", level);
  AddRaidLevelChoice(*raidClass, n, 1, 2, "ATTR_VALUE_RAID_1", level);
  AddRaidLevelChoice(*raidClass, n, 1, 4, "ATTR_VALUE_RAID_10", level);
  if (raid5) AddRaidLevelChoice(*raidClass, n, 1, 3, "ATTR_VALUE_RAID_5", level);
  if (raid5 && raid6) AddRaidLevelChoice(*raidClass, n, 1, 4, "ATTR_VALUE_RAID_6", level);
  return root;
}

Core::OperationReturn WriteConfigureUnassignedPhysicalDrive::Visit(Core::Device& device) {
  Core::OperationReturn result;
  if (!HasArgument("ATTR_NAME_RAID")) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, "ATTR_NAME_RAID", result);
    return result;
  }
  const Common::string raid = GetArgumentString("ATTR_NAME_RAID");
  // A missing spare argument means no spare. Only a value that was actually given is checked
  // below.
  const Common::string spareChoice = HasArgument("ATTR_NAME_ASSIGN_SPARE")
                                         ? GetArgumentString("ATTR_NAME_ASSIGN_SPARE")
                                         : Common::string(kSpareFalse);
  const DevicePtr controlling = FindControllingDevice(device.GetSelf());
  if (controlling.Get() == nullptr) return result;
  if (HasArgument("ATTR_NAME_ASSIGN_SPARE") &&
      !OperationArguments::CheckChoice(*this, "ATTR_NAME_ASSIGN_SPARE", {kSpareTrue, kSpareFalse}, result)) {
    return result;
  }
  // The level is checked against the controller's own table before any array is created, so an
  // unsupported level changes nothing.
  if (CreateSupport::OfferedLevel(ControllerRaidTable(controlling), raid).Get() == nullptr) {
    OperationArguments::Refuse("ATTR_NAME_RAID", result);
    return result;
  }
  // Every cycle takes at least one unassigned drive; the bound only guards
  // against a controller that never lets creation become unavailable.
  for (unsigned cycles = 0; result.IsSuccess() && device.HasOperation(kCreateArray) && cycles < 1024;
       ++cycles) {
    const Core::DeviceList candidates = CollectCandidateDrives(device, controlling);
    Core::DeviceList arrayDrives;
    Core::DeviceList spareDrives;
    SplitArrayAndSpareDrives(controlling, candidates, raid, spareChoice, arrayDrives, spareDrives);
    // The next cycle takes the drives the controller left unassigned.
    if (!Core::ApplyInSteps(result)) return result;
    result = CreateArrayWithSpares(device, arrayDrives, spareDrives);
    // The loop condition and the next candidate list both read the tree, which must first show the
    // drives just used as taken.
    if (result.IsSuccess()) Reenumerate(controlling, result);
  }
  return result;
}

Core::OperationReturn WriteConfigureUnassignedPhysicalDrive::Visit(Schema::StorageSystem& device) {
  // The cast selects the general overload. Without it the call would resolve to this same method
  // and recurse without end.
  return Visit(static_cast<Core::Device&>(device));
}

Core::OperationReturn WriteConfigureUnassignedPhysicalDrive::Visit(Schema::ArrayController& device) {
  return Visit(static_cast<Core::Device&>(device));
}

}  // namespace Operations
