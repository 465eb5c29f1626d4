/*
 * Records in the current write plan what a write will do to arrays, logical drives and drive
 * roles, together with the values that follow from it. The public functions add the direct effect
 * first and then work out drive types, counts and array letters from the tree as it stands
 * combined with the effects planned so far. That makes the order of calls matter: a derived value
 * sees only the effects recorded before it. Devices that do not exist yet are named by a reference
 * such as "#0", which the functions for coming devices return and later calls accept as an array
 * id.
 */
#include "operations/create/PlanRecords.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/read/ArrayRead.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/PhysicalDrive.h"

namespace Operations {

namespace {

constexpr char kData[] = "ATTR_VALUE_DRIVE_TYPE_DATA";
constexpr char kSpare[] = "ATTR_VALUE_DRIVE_TYPE_SPARE";
constexpr char kUnassigned[] = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
constexpr char kArrayType[] = "ATTR_VALUE_TYPE_ARRAY";
constexpr char kLogicalDriveType[] = "ATTR_VALUE_TYPE_LOGICAL_DRIVE";

Common::string Decimal(uint64_t value) { return Common::string(std::to_string(value).c_str()); }

bool IsType(Core::Device& device, const char* type) { return device.HasAttributeValue("ATTR_NAME_TYPE", type); }

// The arrays of the controlling device that the tree holds (not removed).
std::vector<Schema::Array*> ArraysOf(const PlanDevice& controlling) {
  std::vector<Schema::Array*> arrays;
  if (controlling.Get() == nullptr) return arrays;
  for (auto child = controlling->ChildrenBegin(); child != controlling->ChildrenEnd(); ++child) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(child->Get());
    if (array != nullptr && !array->IsRemoved()) arrays.push_back(array);
  }
  return arrays;
}

// The role the array holds the drive in now ("" for none).
const char* RoleNow(Schema::Array& array, size_t number) {
  // A failed drive still counts as a data drive of its array. The maps are indexed by the drive's
  // device number.
  if (array.GetDataDriveMap().Test(number) || array.GetFailedDriveMap().Test(number)) return kData;
  if (array.GetSpareDriveMap().Test(number)) return kSpare;
  return "";
}

// The plan's effects of a kind.
std::vector<const Core::PlanEffect*> Planned(Core::PlanEffect::Kind kind) {
  // Without a current plan the list is empty, so the callers find nothing planned and see the tree
  // as it is.
  const Core::WritePlan* plan = Core::CurrentWritePlan();
  return plan != nullptr ? plan->Of(kind) : std::vector<const Core::PlanEffect*>();
}

bool PlannedToGo(const Common::string& id) {
  for (const Core::PlanEffect* gone : Planned(Core::PlanEffect::Kind::kGoes))
    if (gone->device == id) return true;
  return false;
}

// The device the plan names by reference ("#N"): the N-th that comes.
const Core::PlanEffect* Coming(const Common::string& reference) {
  if (reference.IsEmpty() || reference.CStr()[0] != '#') return nullptr;
  const std::vector<const Core::PlanEffect*> comes = Planned(Core::PlanEffect::Kind::kComes);
  // The number counts from 0 over all coming devices, arrays and logical drives alike: if an array
  // and then a logical drive were planned, "#1" is the logical drive.
  const size_t index = std::stoul(reference.CStr() + 1);
  return index < comes.size() ? comes[index] : nullptr;
}

// Whether the array (an id or reference) is one of the controlling device.
bool OfControlling(const PlanDevice& controlling, const Common::string& array) {
  // A coming array is not in the tree, so its plan effect answers, by the id of the device it
  // comes below. Any other id is looked up among the arrays held.
  if (const Core::PlanEffect* coming = Coming(array)) return coming->device == controlling->GetUniqueId();
  for (Schema::Array* held : ArraysOf(controlling))
    if (held->GetUniqueId() == array) return true;
  return false;
}

// The drive type that its roles after the plan give the drive.
void RecordDriveType(const PlanDevice& drive) {
  // Works out the type from the drive's roles in all arrays of its controlling device, since one
  // drive can be a spare for several. Call it after the role change is in the plan.
  Schema::PhysicalDrive* physical = dynamic_cast<Schema::PhysicalDrive*>(drive.Get());
  if (physical == nullptr) return;
  const Common::string now = physical->GetValueString("ATTR_NAME_DRIVE_TYPE");
  // A drive that shows some other type keeps it: only these three follow from roles.
  if (now != kData && now != kSpare && now != kUnassigned) return;
  const PlanDevice controlling = FindControllingDevice(drive);
  const Common::string id = physical->GetUniqueId();
  // Role by array id or reference. The roles held now go in first, and planned ones then replace
  // them or add arrays that are still to come.
  std::map<std::string, std::string> roles;
  for (Schema::Array* array : ArraysOf(controlling))
    roles[array->GetUniqueId().CStr()] = RoleNow(*array, physical->GetDeviceNumber());
  for (const Core::PlanEffect* role : Planned(Core::PlanEffect::Kind::kRole))
    if (role->device == id) roles[role->other.CStr()] = role->after.CStr();
  bool data = false;
  bool spare = false;
  for (const auto& [array, role] : roles) {
    data = data || role == kData;
    spare = spare || role == kSpare;
  }
  // Data outranks spare, and spare outranks unassigned. A drive that spares two arrays and is
  // released by one still has a spare role in the other, so it stays a spare; released by both, it
  // becomes unassigned.
  Core::PlanChangeTo(*physical, "ATTR_NAME_DRIVE_TYPE", data ? kData : spare ? kSpare : kUnassigned);
}

// The device's logical drives that the tree holds.
std::vector<PlanDevice> LogicalDrivesBelow(const PlanDevice& device) {
  std::vector<PlanDevice> found;
  Core::DeviceList drives = FindLogicalDrives(device);
  for (auto it = drives.Begin(); it != drives.End(); ++it) found.push_back(*it);
  return found;
}

// Each physical drive of the controller that holds `array`, with its number.
template <typename Each>
void EachPhysicalDrive(const PlanDevice& array, Each each) {
  // The search starts at the controlling device and not at the array, so drives outside the array
  // are visited too. RecordSpares needs that to find new spares.
  Core::DeviceFinder finder(FindControllingDevice(array));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  Core::DeviceList drives;
  finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    const Schema::PhysicalDrive* drive = dynamic_cast<const Schema::PhysicalDrive*>(it->Get());
    if (drive != nullptr) each(*it, drive->GetDeviceNumber());
  }
}

// A count the controlling device and each controller below it show
// (a storage system counts for its controllers too), as the plan leaves it.
void RecordCountOnControllers(const PlanDevice& controlling, const char* attribute, uint64_t count) {
  // The controlling device is put in by hand and skipped among the controllers found, so it is
  // recorded once whether or not it is a controller itself.
  std::vector<PlanDevice> counting = {controlling};
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", Core::Device::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  Core::DeviceList controllers;
  finder.Find(controllers, Core::DeviceFinder::DIRECTION_DOWN);
  for (auto it = controllers.Begin(); it != controllers.End(); ++it)
    if (it->Get() != controlling.Get()) counting.push_back(*it);
  // A device that does not show the attribute is left without it.
  for (const PlanDevice& device : counting)
    if (device->HasAttribute(attribute)) Core::PlanChangeTo(*device, attribute, Decimal(count));
}

// The controlling device's count of logical drives, and each of its
// controllers', after the plan.
void RecordLogicalDriveCounts(const PlanDevice& controlling) {
  if (controlling.Get() == nullptr) return;
  // Held drives that stay plus drives that come: with five held, one going and two coming, the
  // count is 6.
  int64_t count = 0;
  for (const PlanDevice& drive : LogicalDrivesBelow(controlling))
    if (!PlannedToGo(drive->GetUniqueId())) ++count;
  // For a coming logical drive, the effect's device is its array, by id or by reference, and not
  // the controller.
  for (const Core::PlanEffect* coming : Planned(Core::PlanEffect::Kind::kComes))
    if (coming->type == kLogicalDriveType && OfControlling(controlling, coming->device)) ++count;
  RecordCountOnControllers(controlling, "ATTR_NAME_LOGICAL_DRIVE_COUNT", uint64_t(count));
  // The SSD cache took the controller's whole cache for writing: the last
  // cache that goes leaves the ratio so, which the tree does not show.
  bool caches = false, cacheStays = false;
  for (const PlanDevice& drive : LogicalDrivesBelow(controlling)) {
    if (!drive->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN")) continue;
    caches = true;
    if (!PlannedToGo(drive->GetUniqueId())) cacheStays = true;
  }
  // The note is due only when there was a cache logical drive and none remains. A read share of 0
  // stands for the whole cache given to writing.
  if (caches && !cacheStays) {
    const Common::string ratio = CreateSupport::CacheRatioValue(0);
    Core::PlanNoteValues("STR_WARNING_CACHE_RATIO_STAYS", *controlling, "ATTR_NAME_CACHE_RATIO", ratio, ratio,
                         "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS");
  }
}

// The arrays' numbers and letters after the plan: ordered by their lowest
// logical drive number, those without one last (in the order they hold now,
// those that come after those that stay).
void RecordArrayLetters(const PlanDevice& controlling) {
  Core::WritePlan* plan = Core::CurrentWritePlan();
  if (plan == nullptr || controlling.Get() == nullptr) return;
  // One array that will exist after the plan, with what its place in the order depends on.
  struct Placed {
    Common::string id;
    Core::Device* held;      // null for one that comes
    int64_t lowest;          // lowest logical drive number, or INT64_MAX
    size_t order;
  };
  std::vector<Placed> arrays;
  // The drive's number after the plan: a planned renumbering takes precedence over the number the
  // tree shows.
  const auto numberAfter = [&](Core::Device& drive) {
    int64_t number = Common::ParseUInt16(drive.GetValueString("ATTR_NAME_DRIVE_NUMBER"));
    for (const Core::PlanEffect* change : plan->Of(Core::PlanEffect::Kind::kChange))
      if (change->device == drive.GetUniqueId() && change->attribute == "ATTR_NAME_DRIVE_NUMBER")
        number = Common::ParseUInt16(change->after);
    return number;
  };
  for (Schema::Array* array : ArraysOf(controlling)) {
    // An array that goes takes no place, so the ones after it move up and leave no gap.
    if (PlannedToGo(array->GetUniqueId())) continue;
    Placed placed{array->GetUniqueId(), array, INT64_MAX, arrays.size()};
    // Logical drives that go no longer hold the array's place. If none stays, lowest remains
    // INT64_MAX and the array sorts behind those with a drive.
    for (auto child = array->ChildrenBegin(); child != array->ChildrenEnd(); ++child)
      if (IsType(**child, kLogicalDriveType) && !PlannedToGo((*child)->GetUniqueId()))
        placed.lowest = std::min(placed.lowest, numberAfter(**child));
    arrays.push_back(placed);
  }
  const std::vector<const Core::PlanEffect*> comes = plan->Of(Core::PlanEffect::Kind::kComes);
  // The index runs over all coming devices, skipped ones included, because the references count
  // them that way.
  for (size_t i = 0; i < comes.size(); ++i) {
    if (comes[i]->type != kArrayType || comes[i]->device != controlling->GetUniqueId()) continue;
    arrays.push_back({Common::string(("#" + std::to_string(i)).c_str()), nullptr, INT64_MAX, arrays.size()});
  }
  for (Placed& placed : arrays) {
    // Coming drives can lower the place of a held array as well as of a coming one, as placed.id
    // is either an id or a reference.
    for (const Core::PlanEffect* coming : comes) {
      if (coming->type != kLogicalDriveType || coming->device != placed.id || coming->label.IsEmpty()) continue;
      // The label is the drive number plus one, so label "4" stands for drive number 3. Drives
      // without a label have no known number and were skipped above.
      placed.lowest = std::min<int64_t>(placed.lowest, int64_t(Common::ParseUInt16(coming->label)) - 1);
    }
  }
  // On equal lowest numbers the order of entry decides: held arrays were entered first, coming
  // ones after them.
  std::stable_sort(arrays.begin(), arrays.end(), [](const Placed& a, const Placed& b) {
    return a.lowest != b.lowest ? a.lowest < b.lowest : a.order < b.order;
  });
  // Numbers are given from 0 in sorted order. If held arrays X and Y have lowest drives 4 and 1
  // and a coming array gets drive 0, the coming array is number 0, Y is 1 and X is 2.
  for (size_t number = 0; number < arrays.size(); ++number) {
    const Common::string label = ArrayLabelOf(uint16_t(number));
    if (arrays[number].held != nullptr) {
      Core::PlanChangeTo(*arrays[number].held, "ATTR_NAME_ARRAY_NUMBER", Decimal(number));
      Core::PlanChangeTo(*arrays[number].held, "ATTR_NAME_ARRAY_LABEL", label);
      continue;
    }
    // A coming array has no device to change, so its letter goes into its own effect. The loop
    // counts down over coming effects only: for "#1" the first lowers the index to 0 and the
    // second is the match.
    size_t index = std::stoul(arrays[number].id.CStr() + 1);
    for (Core::PlanEffect& effect : plan->effects) {
      if (effect.kind != Core::PlanEffect::Kind::kComes) continue;
      if (index-- == 0) {
        effect.label = label;
        break;
      }
    }
  }
}

}  // namespace

// The values before the change come from the caller and are not read from the drive.
void RecordPlannedChange(const PlanDevice& logicalDrive, const Common::string& raidBefore,
                         const Common::string& raidAfter, uint16_t stripeBefore, uint16_t stripeAfter, bool relaid) {
  if (logicalDrive.Get() == nullptr) return;
  Core::PlanChange(*logicalDrive, "ATTR_NAME_RAID", raidBefore, raidAfter);
  Core::PlanChange(*logicalDrive, "ATTR_NAME_STRIPE_SIZE", Decimal(stripeBefore), Decimal(stripeAfter));
  if (relaid) Core::PlanRelaid(*logicalDrive);
}

// Only takes spares away and adds none. With spares 3 and 5 held and 5 staying, drive 3 alone
// loses its role.
void RecordReleasedSpares(const PlanDevice& array, const DriveMap& stays) {
  Schema::Array* held = dynamic_cast<Schema::Array*>(array.Get());
  if (Core::CurrentWritePlan() == nullptr || held == nullptr) return;
  const DriveMap& spares = held->GetSpareDriveMap();
  EachPhysicalDrive(array, [&](const PlanDevice& drive, size_t number) {
    if (spares.Test(number) && !stays.Test(number)) RecordRole(drive, held->GetUniqueId(), "");
  });
}

// Records the difference in both directions. With spares 3 and 5 held and 5 and 7 wanted, 3 loses
// its role, 7 gains it and 5 gets no entry.
void RecordSpares(const PlanDevice& array, const DriveMap& spares) {
  Schema::Array* held = dynamic_cast<Schema::Array*>(array.Get());
  if (Core::CurrentWritePlan() == nullptr || held == nullptr) return;
  EachPhysicalDrive(array, [&](const PlanDevice& drive, size_t number) {
    const bool now = held->GetSpareDriveMap().Test(number);
    if (spares.Test(number) != now) RecordRole(drive, held->GetUniqueId(), now ? "" : kSpare);
  });
}

// The consumed drive is recorded as absorbed and also as going, which brings the counts and array
// letters up to date.
void RecordJoin(const PlanDevice& kept, const PlanDevice& consumed) {
  if (kept.Get() == nullptr || consumed.Get() == nullptr) return;
  Core::PlanAbsorbs(*kept, *consumed);
  RecordLogicalDriveGoes(consumed);
}

void RecordRole(const PlanDevice& drive, const Common::string& array, const char* after) {
  Schema::PhysicalDrive* physical = dynamic_cast<Schema::PhysicalDrive*>(drive.Get());
  if (physical == nullptr || Core::CurrentWritePlan() == nullptr) return;
  // Stays empty when the array is a reference to one that is still to come, since no held array
  // has that id.
  const char* before = "";
  for (Schema::Array* held : ArraysOf(FindControllingDevice(drive)))
    if (held->GetUniqueId() == array) before = RoleNow(*held, physical->GetDeviceNumber());
  Core::PlanRole(*physical, array, before, after);
  // Must follow PlanRole: the drive type is worked out from the planned roles, this one included.
  RecordDriveType(drive);
}

void RecordLogicalDriveGoes(const PlanDevice& logicalDrive) {
  if (logicalDrive.Get() == nullptr || Core::CurrentWritePlan() == nullptr) return;
  // Recorded first because the count and the letters below leave out drives that are planned to
  // go.
  Core::PlanGoes(*logicalDrive, true);
  const PlanDevice controlling = FindControllingDevice(logicalDrive);
  RecordLogicalDriveCounts(controlling);
  RecordArrayLetters(controlling);
}

// Counts the cache arrays that are present and not planned to go, and adds `coming` for those the
// tree does not hold yet. An array's own departure must therefore be in the plan before this is
// called.
void RecordCachingArrayCount(const PlanDevice& controlling, uint64_t coming) {
  if (controlling.Get() == nullptr || Core::CurrentWritePlan() == nullptr) return;
  uint64_t count = coming;
  for (auto it = controlling->ChildrenBegin(); it != controlling->ChildrenEnd(); ++it) {
    Core::Device& child = **it;
    if (child.IsPresent() && child.HasAttributeValue("ATTR_NAME_TYPE", kArrayType) &&
        child.HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE") &&
        !PlannedToGo(child.GetUniqueId()))
      ++count;
  }
  RecordCountOnControllers(controlling, "ATTR_NAME_CACHE_ARRAY_COUNT", count);
}

void RecordArrayJoins(const PlanDevice& gone, const PlanDevice& kept) {
  Schema::Array* leaving = dynamic_cast<Schema::Array*>(gone.Get());
  if (leaving == nullptr || kept.Get() == nullptr || Core::CurrentWritePlan() == nullptr) return;
  // Its data drives, read before the plan says they leave it.
  std::vector<PlanDevice> joining;
  Core::DeviceFinder finder(FindControllingDevice(gone));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  Core::DeviceList drives;
  finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
  for (auto it = drives.Begin(); it != drives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    // Comparing pointers is enough here, as RoleNow returns the kData array itself. It would stop
    // working if RoleNow returned a copy of the text.
    if (drive != nullptr && RoleNow(*leaving, drive->GetDeviceNumber()) == kData) joining.push_back(*it);
  }
  // The logical drives are not recorded as going: only the array ends, and its drives move to the
  // kept one.
  RecordArrayGoes(gone, false);
  // Comes after the release above, so each drive's type is worked out again with its data role in
  // the kept array and ends as data, not unassigned.
  for (const PlanDevice& drive : joining) RecordRole(drive, kept->GetUniqueId(), kData);
}

void RecordArrayGoes(const PlanDevice& array, bool logicalDrivesGo) {
  Schema::Array* held = dynamic_cast<Schema::Array*>(array.Get());
  if (held == nullptr || Core::CurrentWritePlan() == nullptr) return;
  // The logical drives are recorded before the array and directly through PlanGoes, so counts and
  // letters are worked out once at the end and not for each drive.
  if (logicalDrivesGo)
    for (const PlanDevice& drive : LogicalDrivesBelow(array)) Core::PlanGoes(*drive, true);
  // Has to precede the cache array count and the letters, which both skip arrays planned to go.
  Core::PlanGoes(*held, false);
  const PlanDevice controlling = FindControllingDevice(array);
  if (held->HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE"))
    RecordCachingArrayCount(controlling);
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  Core::DeviceList drives;
  finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
  for (auto it = drives.Begin(); it != drives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    // An empty role means the array does not hold the drive. Data, failed and spare drives are all
    // released, and a spare shared with another array keeps its spare type through that one.
    if (drive != nullptr && *RoleNow(*held, drive->GetDeviceNumber()) != '\0')
      RecordRole(*it, held->GetUniqueId(), "");
  }
  RecordLogicalDriveCounts(controlling);
  RecordArrayLetters(controlling);
}

// The returned reference is what RecordLogicalDriveComes, RecordRole and RecordArrayLayout take as
// the array. With no drive recorded on it yet, the array is lettered among the last; each logical
// drive that comes has the letters worked out again.
Common::string RecordArrayComes(const PlanDevice& controller) {
  if (controller.Get() == nullptr) return Common::string();
  const Common::string reference = Core::PlanComes(*controller, kArrayType, "STR_ARRAY_SHORT_NAME", Common::string());
  RecordArrayLetters(controller);
  return reference;
}

// The label shows the number plus one, so number 3 gives "4". A negative number means it is not
// known: the label stays empty and the drive does not affect the order of the letters.
Common::string RecordLogicalDriveComes(const PlanDevice& controller, const Common::string& array, int number) {
  if (controller.Get() == nullptr) return Common::string();
  const Common::string reference = Core::PlanComes(array, kLogicalDriveType, "STR_LDRIVE_SHORT_NAME",
                                                   number < 0 ? Common::string() : Decimal(uint64_t(number) + 1));
  RecordLogicalDriveCounts(controller);
  RecordArrayLetters(controller);
  return reference;
}

void RecordLogicalDriveNumber(const PlanDevice& logicalDrive, uint16_t number) {
  if (logicalDrive.Get() == nullptr || Core::CurrentWritePlan() == nullptr) return;
  // The array's last logical drive keeps its place under its new number.
  const PlanDevice array = logicalDrive->GetParent();
  if (array.Get() != nullptr &&
      array->GetValueString("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE") ==
          logicalDrive->GetValueString("ATTR_NAME_DRIVE_NUMBER"))
    Core::PlanAssume(*array, "ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", Decimal(number));
  Core::PlanChangeTo(*logicalDrive, "ATTR_NAME_DRIVE_NUMBER", Decimal(number));
  // The new number can change which drive is the array's lowest, and with it the order of all
  // arrays.
  RecordArrayLetters(FindControllingDevice(logicalDrive));
}

void RecordFreeBlocks(const PlanDevice& array, uint64_t after) {
  if (array.Get() != nullptr) Core::PlanChangeTo(*array, "ATTR_NAME_FREE_BLOCKS", Decimal(after));
}

// Compares the wanted data drives with those held and records joins and departures, then the
// capacity newcomers leave unused, then the space of a held array. `extents` must describe all the
// logical drives the array will have, as the free space is computed from them alone.
void RecordArrayLayout(const PlanDevice& controlling, const Common::string& array, const DriveMap& dataDrives,
                       const std::vector<PlannedExtent>& extents) {
  if (controlling.Get() == nullptr || Core::CurrentWritePlan() == nullptr) return;
  // Stays null when `array` is a reference to a coming array. Every member is then a newcomer, and
  // the work ends before the space is computed.
  Schema::Array* held = nullptr;
  for (Schema::Array* candidate : ArraysOf(controlling))
    if (candidate->GetUniqueId() == array) held = candidate;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  Core::DeviceList drives;
  finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
  std::vector<std::pair<PlanDevice, uint64_t>> members;
  uint64_t smallest = UINT64_MAX;
  Common::string interfaceName;
  for (auto it = drives.Begin(); it != drives.End(); ++it) {
    Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
    if (drive == nullptr) continue;
    const size_t number = drive->GetDeviceNumber();
    const bool member = dataDrives.Test(number);
    // A failed drive counts as already held, so it gets no second data role, and dropping it is
    // recorded as leaving.
    const bool was = held != nullptr && (held->GetDataDriveMap().Test(number) || held->GetFailedDriveMap().Test(number));
    if (member && !was) RecordRole(*it, array, kData);
    if (!member && was) RecordRole(*it, array, "");
    if (!member) continue;
    uint64_t total = 0;
    uint64_t reserved = 0;
    Common::StringToUInt64(total, drive->GetValueString("ATTR_NAME_TOTAL_BLOCKS"));
    Common::StringToUInt64(reserved, drive->GetValueString("ATTR_NAME_RIS_BLOCKS"));
    // Held at 0 when the reserved count exceeds the total, since an unsigned difference would wrap
    // to a huge size.
    const uint64_t usable = total > reserved ? total - reserved : 0;
    // UINT64_MAX marks a drive the array already had, so the loop below reports unused blocks for
    // newcomers only. Its real size still counts towards the smallest.
    members.emplace_back(*it, was ? UINT64_MAX : usable);
    smallest = std::min(smallest, usable);
    if (interfaceName.IsEmpty()) interfaceName = drive->GetValueString("ATTR_NAME_INTERFACE");
  }
  if (members.empty()) return;
  // Each member contributes only as much as the smallest one: a newcomer with 1000 usable blocks
  // beside a smallest of 900 leaves 100 unused.
  for (const auto& [drive, usable] : members)
    if (usable != UINT64_MAX && usable > smallest) Core::PlanUnused(*drive, array, usable - smallest);
  if (held == nullptr) return;
  ArraySpaceInput input;
  input.usableBlocksPerDrive = smallest;
  input.dataDrives = uint16_t(members.size());
  uint64_t alignmentBytes = 0;
  Common::StringToUInt64(alignmentBytes, held->GetValueString("ATTR_NAME_ALIGNMENT_SIZE"));
  // Turns bytes into blocks of 512: 4096 bytes are 8 blocks. A missing size or one below 512 bytes
  // gives 1, so the alignment is never 0.
  input.alignmentBlocks = alignmentBytes / 512 != 0 ? alignmentBytes / 512 : 1;
  const PlannedExtent* last = nullptr;
  for (const PlannedExtent& extent : extents) {
    input.extents.PushBack({extent.dataOffset, extent.blocksPerDrive});
    // Keeps the extent with the highest data offset; on equal offsets the one listed later wins.
    if (last == nullptr || extent.dataOffset >= last->dataOffset) last = &extent;
  }
  const ArraySpace space = ComputeArraySpace(input);
  RecordFreeBlocks(held->GetSelf(), space.freeBlocks);
  if (!interfaceName.IsEmpty()) Core::PlanChangeTo(*held, "ATTR_NAME_INTERFACE", interfaceName);
  Core::PlanAssume(*held, "ATTR_NAME_NEXT_DATA_OFFSET", Decimal(space.nextDataOffset));
  Core::PlanAssume(*held, "ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT", Decimal(space.blocksForAlignment));
  // A negative number means the last drive's number is not known yet, so nothing is assumed about
  // it.
  if (last != nullptr && last->number >= 0)
    Core::PlanAssume(*held, "ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", Decimal(uint64_t(last->number)));
}

// The layout without the logical drives planned to go, as a starting point for RecordArrayLayout.
// Offsets, sizes and numbers are those the tree shows now: planned changes to them are not
// applied, nor are coming drives added.
std::vector<PlannedExtent> ExtentsNow(const PlanDevice& array) {
  std::vector<PlannedExtent> extents;
  for (const PlanDevice& drive : LogicalDrivesBelow(array)) {
    if (PlannedToGo(drive->GetUniqueId())) continue;
    PlannedExtent extent;
    Common::StringToUInt64(extent.dataOffset, drive->GetValueString("ATTR_NAME_DATA_OFFSET"));
    Common::StringToUInt64(extent.blocksPerDrive, drive->GetValueString("ATTR_NAME_BLOCKS_PER_DRIVE"));
    extent.number = Common::ParseUInt16(drive->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
    extents.push_back(extent);
  }
  return extents;
}

}  // namespace Operations
