/*
 * Links devices of the tree to each other by named associations, such as an array to its data
 * drives or a controller to its preferred logical drives. Each operation names the candidate type
 * in its constructor, and its Visit builds predicates on the stack and hands them to the base
 * class, which asks them about the visited device and the candidates. The filters state when an
 * operation applies and give the reason when it does not. Predicates may remember the visited
 * device between calls, so they are made anew for each Visit. The array predicate also shares a
 * sorted drive table through the pass memo.
 */
#include "discovery/Associations.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/PassMemo.h"
#include "discovery/InitiatorDiscovery.h"
#include "schema/Array.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/DriveGroup.h"
#include "schema/HostBusAdapter.h"
#include "schema/LogicalDrive.h"
#include "schema/NamedFilters.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Core::DeviceAssociationOperation::AssociationPredicate Predicate;
// Maps a spare's device number to the number of the data drive it stands in for. AnyCast looks for
// exactly this type in the private attribute, so the code that stores the list must use the same
// map type.
typedef Common::map<unsigned short, unsigned short> ActiveSpareForList;

// Link directions given to the Predicate constructor. They are bit flags, so linking both ways is
// the OR of the two.
constexpr int32_t kToCandidate = Predicate::LINK_FROM_VISITED;
constexpr int32_t kBothWays = Predicate::LINK_FROM_VISITED | Predicate::LINK_FROM_CANDIDATE;

constexpr char kDriveType[] = "ATTR_NAME_DRIVE_TYPE";
constexpr char kDeviceNumber[] = "ATTR_NAME_DEVICE_NUMBER";
constexpr char kInitiatorId[] = "ATTR_NAME_INITIATOR_ID";
constexpr char kNotConfigured[] = "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED";
// Used as a key of its own in the access list and compared exactly. An entry with this number
// answers for the storage system as a whole and does not match a question about, say, logical
// drive 5.
constexpr uint16_t kEveryLogicalDrive = 0xFFFF;

bool IsType(const Core::Device& device, const char* type) {
  return device.HasAttributeValue(Schema::ATTR_NAME_TYPE, type);
}

// "ATTR_NAME_LOGICAL_DRIVE_COUNT" of the device's controlling device is a
// number other than 0.
bool ControllerHasLogicalDrives(const DevicePtr& device) {
  // A missing controlling device or a missing count reads as no logical drives, so the filters
  // built on this then report the controller as not configured.
  const DevicePtr controlling = FindControllingDevice(device);
  if (controlling.Get() == nullptr || !controlling->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT")) {
    return false;
  }
  int32_t count = 0;
  Common::StringToInt32(count, controlling->GetValueString("ATTR_NAME_LOGICAL_DRIVE_COUNT"));
  return count != 0;
}

// Check that the attribute exists before calling this: a 0 left over from an absent value could
// not be told from drive number 0.
uint16_t DeviceNumberOf(const Core::Device& device) {
  uint16_t number = 0;
  Common::StringToUInt16(number, device.GetValueString(kDeviceNumber));
  return number;
}

// Local controllers are excluded because the matching predicate works from the path list of a
// controlling StorageSystem.
class ArrayControllerHostBusAdapterFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result;
    if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    return result;
  }
};

class ArrayControllerLogicalDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result;
    if (!ControllerHasLogicalDrives(device)) {
      result.SetUnavailable(kNotConfigured);
    }
    return result;
  }
};

// Goes up to the controlling device and then down to the first array controller found there,
// because the SSP2 test applies to a controller and not to a logical drive. If either step finds
// nothing, the reason is that the controller is not yet discovered.
class LogicalDriveInitiatorFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    const DevicePtr controlling = FindControllingDevice(device);
    if (controlling.Get() == nullptr) {
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
    }
    Core::DeviceFinder finder(controlling);
    finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    const DevicePtr controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (controller.Get() == nullptr) {
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED");
    }
    return FilterIsSSP2Controller().Apply(controller);
  }
};

class PhysicalDrivePhysicalDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result;
    // The configuration test comes first, so on a controller without logical drives even a drive
    // that is no spare gets the not-configured reason. After that, only physical drives of type
    // spare pass, since the predicate starts from a spare.
    if (!ControllerHasLogicalDrives(device)) {
      result.SetUnavailable(kNotConfigured);
    } else if (!IsType(*device, Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE) ||
               !device->HasAttributeValue(kDriveType, "ATTR_VALUE_DRIVE_TYPE_SPARE")) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    return result;
  }
};

// ---- Predicates ------------------------------------------------------------

class InterconnectPathPredicate : public Predicate {
 public:
  InterconnectPathPredicate() : Predicate("ASSOCIATION_INTERCONNECT_PATH", kBothWays) {}
  // Serial number and host handle must match within the same path entry. With paths (A, h1) and
  // (B, h2), controller A is linked to the adapter with handle h1 and not to the one with h2.
  bool Accepts(DevicePtr visited, DevicePtr candidate) override {
    Schema::StorageSystem* system =
        dynamic_cast<Schema::StorageSystem*>(FindControllingDevice(visited).Get());
    const Schema::HostBusAdapter* adapter = dynamic_cast<const Schema::HostBusAdapter*>(candidate.Get());
    // A dynamic_cast of a null pointer gives null, so this test also covers a visited device that
    // has no controlling device.
    if (system == nullptr || adapter == nullptr ||
        !visited->HasAttribute("ATTR_NAME_CONTROLLER_SERIAL_NUMBER")) {
      return false;
    }
    const Common::string serial = visited->GetValueString("ATTR_NAME_CONTROLLER_SERIAL_NUMBER");
    Common::list<StorageSystemPath>& paths = system->GetPaths();
    for (Common::list<StorageSystemPath>::iterator it = paths.Begin(); it != paths.End(); ++it) {
      if (it->controllerSerialNumber == serial && it->hostHandle == adapter->GetHandle()) {
        return true;
      }
    }
    return false;
  }
};

// Decides from the controlling device's redundancy mode which logical drives a controller is the
// preferred path for. The controlling device is handed in, so it is looked up once per Visit and
// not once per candidate.
class PreferredPathPredicate : public Predicate {
 public:
  explicit PreferredPathPredicate(const DevicePtr& controlling)
      : Predicate("ASSOCIATION_PREFERRED_PATH", kBothWays), m_controlling(controlling) {}

  bool Accepts(DevicePtr visited, DevicePtr candidate) override {
    if (m_controlling.Get() == nullptr) {
      return false;
    }
    // A controller that is its own controlling device has no second path to weigh, so each
    // candidate is accepted.
    if (IsType(*m_controlling, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
      return true;
    }
    Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(m_controlling.Get());
    if (system == nullptr) {
      return false;
    }
    // Without a redundancy mode there is nothing to choose between controllers by, so each
    // candidate is accepted.
    if (!system->HasAttribute("ATTR_NAME_REDUNDANCY_MODE")) {
      return true;
    }
    // In active-standby mode the answer depends on the visited controller alone: an active one
    // gets all candidates and any other gets none.
    if (system->HasAttributeValue("ATTR_NAME_REDUNDANCY_MODE", "ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY")) {
      return visited->HasAttributeValue("ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE");
    }
    // Of the remaining modes only the asymmetrical one is decided per logical drive, and a mode
    // not named here yields no link.
    if (!system->HasAttributeValue("ATTR_NAME_REDUNDANCY_MODE",
                                   "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE")) {
      return false;
    }
    const Schema::LogicalDrive* logical = dynamic_cast<const Schema::LogicalDrive*>(candidate.Get());
    // Without preferred-path data no link is made. Otherwise clear bits in the map would be read
    // as a preference for slot 0.
    if (logical == nullptr || !visited->HasAttribute("ATTR_NAME_IO_SLOT") || !system->HasPreferredPaths()) {
      return false;
    }
    // The bit of the logical drive selects the slot. If bit 3 is set, drive 3 is linked to the
    // controller whose slot is "1"; if it is clear, to the one in slot "0".
    const bool owner = system->GetPreferredPathMap().Test(logical->GetDriveNumber());
    return visited->HasAttributeValue("ATTR_NAME_IO_SLOT", owner ? "1" : "0");
  }

 private:
  DevicePtr m_controlling;
};

// Judges the candidate alone and ignores the visited device. It therefore serves both the
// controller and the storage-system operation, which pass the controlling device to limit the
// search.
class UnassignedDrivePredicate : public Predicate {
 public:
  UnassignedDrivePredicate() : Predicate("ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE", kToCandidate) {}
  bool Accepts(DevicePtr, DevicePtr candidate) override {
    return candidate->HasAttributeValue(kDriveType, "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
  }
};

// Both halves of an entry must match. With the single entry (3, X), initiator X has access to
// logical drive 3, but not to drive 4 and not to the system-wide key. An initiator without an id
// has no access.
bool HasAccess(Schema::StorageSystem& system, uint16_t logicalDrive, const Core::Device& initiator) {
  if (!initiator.HasAttribute(kInitiatorId)) {
    return false;
  }
  const Common::string id = initiator.GetValueString(kInitiatorId);
  Common::list<Schema::StorageSystem::AccessEntry>& access = system.GetAccessList();
  for (Common::list<Schema::StorageSystem::AccessEntry>::iterator it = access.Begin(); it != access.End();
       ++it) {
    if (it->first == logicalDrive && it->second == id) {
      return true;
    }
  }
  return false;
}

// Only a storage system keeps an access list: a logical drive of a local
// controller has no initiator with access.
class LunInitiatorWithAccessPredicate : public Predicate {
 public:
  LunInitiatorWithAccessPredicate() : Predicate("ASSOCIATION_INITIATOR_WITH_ACCESS", kToCandidate) {}
  bool Accepts(DevicePtr visited, DevicePtr candidate) override {
    const Schema::LogicalDrive* logical = dynamic_cast<const Schema::LogicalDrive*>(visited.Get());
    Schema::StorageSystem* system =
        dynamic_cast<Schema::StorageSystem*>(FindControllingDevice(visited).Get());
    return logical != nullptr && system != nullptr &&
           HasAccess(*system, logical->GetDriveNumber(), *candidate);
  }
};

// Here the visited device is the storage system itself, so no controlling device is looked up.
// Only entries under the system-wide key count, and initiators listed just for single logical
// drives are not linked.
class InitiatorWithAccessPredicate : public Predicate {
 public:
  InitiatorWithAccessPredicate() : Predicate("ASSOCIATION_INITIATOR_WITH_ACCESS", kToCandidate) {}
  bool Accepts(DevicePtr visited, DevicePtr candidate) override {
    Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(visited.Get());
    return system != nullptr && HasAccess(*system, kEveryLogicalDrive, *candidate);
  }
};

// The visited device as the class a predicate needs: a predicate is asked
// about one visited device and every candidate in turn.
template <class Class>
class VisitedAs {
 public:
  Class* Of(const DevicePtr& visited) {
    // A failed cast is remembered as well and is not tried again for the same device. The start
    // state is consistent, since a null device gives a null cast. Only raw pointers are kept, so
    // the visited device must outlive the predicate.
    if (visited.Get() != m_device) {
      m_device = visited.Get();
      m_cast = dynamic_cast<Class*>(m_device);
    }
    return m_cast;
  }

 private:
  Core::Device* m_device = nullptr;
  Class* m_cast = nullptr;
};

// The physical drives among the candidates as (device number, position)
// pairs sorted by number: every array of a controller is judged against the
// same drives, so while no device changes they are looked at once per pass.
struct KeptDriveNumbers : Core::PassMemo::Entry {
  // The number comes first so that sorting groups by it. Two drives with the same number stay as
  // two pairs, each with its own position.
  std::vector<std::pair<uint32_t, uint32_t>> byNumber;
};

// The address of this object is the key, not its value. Together with the address of the candidate
// list it identifies the entry in the pass memo.
const char kKeptDriveNumbersTag = 0;

// The result refers either to an entry held by the memo or to the caller's spare, so spare must
// live as long as the reference is used.
const KeptDriveNumbers& DriveNumbersOf(const Core::DeviceList& candidates, KeptDriveNumbers& spare) {
  Core::PassMemo* memo = Core::PassMemo::Current();
  if (memo != nullptr) {
    if (const KeptDriveNumbers* kept =
            memo->FindFresh<KeptDriveNumbers>(&candidates, &kKeptDriveNumbersTag)) {
      return *kept;
    }
  }
  auto made = std::make_unique<KeptDriveNumbers>();
  uint32_t position = 0;
  // The position advances for every candidate, including those that are not physical drives,
  // because it has to index the candidate list itself.
  for (Core::DeviceList::const_iterator it = candidates.Begin(); it != candidates.End(); ++it, ++position) {
    if (const Schema::PhysicalDrive* drive = dynamic_cast<const Schema::PhysicalDrive*>(it->Get())) {
      made->byNumber.emplace_back(drive->GetDeviceNumber(), position);
    }
  }
  // AcceptsEach searches this table with lower_bound, which needs it sorted.
  std::sort(made->byNumber.begin(), made->byNumber.end());
  if (memo != nullptr) {
    return *memo->Store(&candidates, &kKeptDriveNumbersTag, std::move(made));
  }
  // With no current memo nothing can hold the table, so it moves into the caller's object and is
  // built again at the next call.
  spare.byNumber = std::move(made->byNumber);
  return spare;
}

// A drive whose number is set in one of the array's maps.
class ArrayMapPredicate : public Predicate {
 public:
  // The getter is a member pointer, so one class serves the data, spare and transient maps.
  typedef const PhysicalDriveMap& (Schema::Array::*MapGetter)() const;
  ArrayMapPredicate(const char* name, MapGetter getter) : Predicate(name, kBothWays), m_getter(getter) {}
  // Must give the same answer as AcceptsEach below for each drive. A change to the rule in one has
  // to be made in the other.
  bool Accepts(DevicePtr visited, DevicePtr candidate) override {
    Schema::Array* array = m_visited.Of(visited);
    if (array == nullptr) {
      return false;
    }
    const Schema::PhysicalDrive* drive = dynamic_cast<const Schema::PhysicalDrive*>(candidate.Get());
    return drive != nullptr && (array->*m_getter)().Test(drive->GetDeviceNumber());
  }
  // A controller's arrays times its drives: judged by the numbers set in
  // the map, without a look at every drive per array.
  bool AcceptsEach(const DevicePtr& visited, const Core::DeviceList& candidates,
                   std::vector<uint32_t>& accepted) override {
    accepted.clear();
    Schema::Array* array = m_visited.Of(visited);
    if (array == nullptr) {
      // An empty list together with true means that no candidate is accepted, just as Accepts
      // answers false for a device that is not an array.
      return true;
    }
    KeptDriveNumbers spare;
    const std::vector<std::pair<uint32_t, uint32_t>>& byNumber = DriveNumbersOf(candidates, spare).byNumber;
    const PhysicalDriveMap& map = (array->*m_getter)();
    const size_t end = map.BitCount();
    // Visits only the bits that are set, and NextSet answers at least the bit count when none is
    // left. A map with bits 4 and 9 takes two rounds, however many drives the controller has.
    for (size_t n = map.NextSet(0); n < end; n = map.NextSet(n + 1)) {
      // Position 0 is the lowest possible, so the search lands on the first pair with number n. In
      // the table (4, 7), (9, 0), (9, 3) the search for 9 stops at (9, 0), and the inner loop
      // takes positions 0 and 3. A number that no candidate has adds nothing.
      auto at = std::lower_bound(byNumber.begin(), byNumber.end(), std::make_pair(uint32_t(n), uint32_t(0)));
      for (; at != byNumber.end() && at->first == n; ++at) accepted.push_back(at->second);
    }
    // Positions were gathered in order of drive number, 7, 0, 3 in the example above, and are put
    // back into candidate order, 0, 3, 7.
    std::sort(accepted.begin(), accepted.end());
    return true;
  }

 private:
  MapGetter m_getter;
  VisitedAs<Schema::Array> m_visited;
};

// A drive whose number is in the group's list.
template <class Group>
class GroupMemberPredicate : public Predicate {
 public:
  // Uses the same association name as an array's data drives but links only from the group to the
  // drive. Group can be any device class whose GetDriveNumbers returns a list of drive numbers.
  GroupMemberPredicate() : Predicate("ASSOCIATION_DATA_DRIVE", kToCandidate) {}
  bool Accepts(DevicePtr visited, DevicePtr candidate) override {
    Group* group = m_visited.Of(visited);
    if (group == nullptr) {
      return false;
    }
    const Schema::PhysicalDrive* drive = dynamic_cast<const Schema::PhysicalDrive*>(candidate.Get());
    if (group == nullptr || drive == nullptr) {
      return false;
    }
    Common::list<unsigned short>& numbers = group->GetDriveNumbers();
    for (Common::list<unsigned short>::iterator it = numbers.Begin(); it != numbers.End(); ++it) {
      if (*it == drive->GetDeviceNumber()) {
        return true;
      }
    }
    return false;
  }

 private:
  VisitedAs<Group> m_visited;
};

// Links a spare to the data drive it currently replaces. The visited device must be the spare and
// the candidate the data drive; the reverse pairing is refused, and kBothWays supplies the link
// back.
class ActiveSparePredicate : public Predicate {
 public:
  ActiveSparePredicate() : Predicate("ASSOCIATION_ACTIVE_SPARE", kBothWays) {}
  bool Accepts(DevicePtr visited, DevicePtr candidate) override {
    // These attribute checks come before the walk over the logical drives, which would otherwise
    // run for each candidate. They also ensure that both device numbers exist before they are
    // converted.
    if (visited.Get() == candidate.Get() ||
        !visited->HasAttributeValue(kDriveType, "ATTR_VALUE_DRIVE_TYPE_SPARE") ||
        !candidate->HasAttributeValue(kDriveType, "ATTR_VALUE_DRIVE_TYPE_DATA") ||
        !visited->HasAttribute(kDeviceNumber) || !candidate->HasAttribute(kDeviceNumber)) {
      return false;
    }
    const uint16_t spare = DeviceNumberOf(*visited);
    const uint16_t data = DeviceNumberOf(*candidate);
    const Core::DeviceList logicalDrives = FindLogicalDrives(FindControllingDevice(visited));
    for (Core::DeviceList::const_iterator it = logicalDrives.Begin(); it != logicalDrives.End(); ++it) {
      // The box is a named local because list points at the value obtained from it and is used
      // until the end of this round.
      const Common::Any box = (*it)->GetPrivateAttribute("ATTR_NAME_ACTIVE_SPARE_FOR_LIST");
      const ActiveSpareForList* list = Common::AnyCast<ActiveSpareForList>(box);
      if (list == nullptr) {
        continue;
      }
      // An entry 12 to 3 links spare 12 to data drive 3 only. If another logical drive maps the
      // same spare to a different drive, the search goes on, and one match anywhere is enough.
      ActiveSpareForList::const_iterator found = list->Find(spare);
      if (found != list->End() && found->second == data) {
        return true;
      }
    }
    return false;
  }
};

// Takes ownership, so pass only a freshly created filter that nothing else deletes.
Common::shared_ptr<Core::Filter> NewFilter(Core::Filter* filter) {
  return Common::shared_ptr<Core::Filter>(filter);
}

}  // namespace

namespace Operations {

// The type handed to the base class is that of the candidates, not of the device that is visited.
// The other constructors below follow the same pattern.
AssociationArrayControllerHostBusAdapter::AssociationArrayControllerHostBusAdapter()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_HBA) {}

Core::OperationReturn AssociationArrayControllerHostBusAdapter::Visit(Core::Device& device) {
  InterconnectPathPredicate predicate;
  // Passes an empty device where the other operations pass the controlling device or the visited
  // system. The predicate finds the storage system from the visited controller by itself.
  ApplyPredicate(device.GetSelf(), predicate, DevicePtr());
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Filter> AssociationArrayControllerHostBusAdapter::pFilterImpl() const {
  return NewFilter(new ArrayControllerHostBusAdapterFilter());
}

AssociationArrayControllerLogicalDrive::AssociationArrayControllerLogicalDrive()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE) {}

Core::OperationReturn AssociationArrayControllerLogicalDrive::Visit(Core::Device& device) {
  const DevicePtr controlling = FindControllingDevice(device.GetSelf());
  PreferredPathPredicate predicate(controlling);
  // Without a controlling device no links are made and the result is still success. The Visits
  // below that look up a controlling device behave the same way.
  if (controlling.Get() != nullptr) {
    ApplyPredicate(device.GetSelf(), predicate, controlling);
  }
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Filter> AssociationArrayControllerLogicalDrive::pFilterImpl() const {
  return NewFilter(new ArrayControllerLogicalDriveFilter());
}

AssociationArrayControllerPhysicalDrive::AssociationArrayControllerPhysicalDrive()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

Core::OperationReturn AssociationArrayControllerPhysicalDrive::Visit(Core::Device& device) {
  const DevicePtr controlling = FindControllingDevice(device.GetSelf());
  UnassignedDrivePredicate predicate;
  if (controlling.Get() != nullptr) {
    ApplyPredicate(device.GetSelf(), predicate, controlling);
  }
  return Core::OperationReturn();
}

// Needs only a controller that passes the status check, not one with logical drives: unassigned
// drives are of interest on an unconfigured controller too.
Common::shared_ptr<Core::Filter> AssociationArrayControllerPhysicalDrive::pFilterImpl() const {
  return NewFilter(new FilterControllerStatus());
}

AssociationLogicalDriveInitiator::AssociationLogicalDriveInitiator()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_INITIATOR) {}

Core::OperationReturn AssociationLogicalDriveInitiator::Visit(Core::Device& device) {
  const DevicePtr controlling = FindControllingDevice(device.GetSelf());
  // The predicate accepts only when the controlling device is a StorageSystem, so for a logical
  // drive of a local controller this adds no links and still succeeds.
  LunInitiatorWithAccessPredicate predicate;
  if (controlling.Get() != nullptr) {
    ApplyPredicate(device.GetSelf(), predicate, controlling);
  }
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Filter> AssociationLogicalDriveInitiator::pFilterImpl() const {
  return NewFilter(new LogicalDriveInitiatorFilter());
}

AssociationStorageSystemInitiator::AssociationStorageSystemInitiator()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_INITIATOR) {}

Core::OperationReturn AssociationStorageSystemInitiator::Visit(Core::Device& device) {
  InitiatorWithAccessPredicate predicate;
  // The storage system is its own search scope, so it is passed as both the visited and the
  // controlling device.
  ApplyPredicate(device.GetSelf(), predicate, device.GetSelf());
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Filter> AssociationStorageSystemInitiator::pFilterImpl() const {
  return NewFilter(new Core::NullFilter());
}

AssociationArrayPhysicalDrive::AssociationArrayPhysicalDrive()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

Core::OperationReturn AssociationArrayPhysicalDrive::Visit(Core::Device& device) {
  const DevicePtr controlling = FindControllingDevice(device.GetSelf());
  // Three predicates go through one call, each with its own map and association name. The list
  // holds their addresses, so they have to be locals that live until ApplyPredicates returns.
  ArrayMapPredicate data("ASSOCIATION_DATA_DRIVE", &Schema::Array::GetDataDriveMap);
  ArrayMapPredicate spare("ASSOCIATION_SPARE_DRIVE", &Schema::Array::GetSpareDriveMap);
  ArrayMapPredicate transient("ASSOCIATION_TRANSIENT_DATA_DRIVE", &Schema::Array::GetTransientDataDriveMap);
  PredicateList predicates;
  predicates.PushBack(&data);
  predicates.PushBack(&spare);
  predicates.PushBack(&transient);
  if (controlling.Get() != nullptr) {
    ApplyPredicates(device.GetSelf(), predicates, controlling);
  }
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Filter> AssociationArrayPhysicalDrive::pFilterImpl() const {
  return NewFilter(new Core::NullFilter());
}

AssociationMirrorGroupPhysicalDrive::AssociationMirrorGroupPhysicalDrive()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

Core::OperationReturn AssociationMirrorGroupPhysicalDrive::Visit(Core::Device& device) {
  const DevicePtr controlling = FindControllingDevice(device.GetSelf());
  // Membership comes from the group's own list of drive numbers and not from a drive map, hence a
  // different predicate from the one used for arrays.
  GroupMemberPredicate<Schema::MirrorGroup> member;
  PredicateList predicates;
  predicates.PushBack(&member);
  if (controlling.Get() != nullptr) {
    ApplyPredicates(device.GetSelf(), predicates, controlling);
  }
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Filter> AssociationMirrorGroupPhysicalDrive::pFilterImpl() const {
  return NewFilter(new Core::NullFilter());
}

AssociationParityGroupPhysicalDrive::AssociationParityGroupPhysicalDrive()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

Core::OperationReturn AssociationParityGroupPhysicalDrive::Visit(Core::Device& device) {
  const DevicePtr controlling = FindControllingDevice(device.GetSelf());
  // Works as for mirror groups; only the class that the visited device is cast to differs. A
  // device of another class gets no links.
  GroupMemberPredicate<Schema::ParityGroup> member;
  PredicateList predicates;
  predicates.PushBack(&member);
  if (controlling.Get() != nullptr) {
    ApplyPredicates(device.GetSelf(), predicates, controlling);
  }
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Filter> AssociationParityGroupPhysicalDrive::pFilterImpl() const {
  return NewFilter(new Core::NullFilter());
}

AssociationPhysicalDrivePhysicalDrive::AssociationPhysicalDrivePhysicalDrive()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

Core::OperationReturn AssociationPhysicalDrivePhysicalDrive::Visit(Core::Device& device) {
  const DevicePtr controlling = FindControllingDevice(device.GetSelf());
  // Visited and candidate are both physical drives here, so a drive meets itself among the
  // candidates, and the predicate refuses that pair.
  ActiveSparePredicate activeSpare;
  PredicateList predicates;
  predicates.PushBack(&activeSpare);
  if (controlling.Get() != nullptr) {
    ApplyPredicates(device.GetSelf(), predicates, controlling);
  }
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Filter> AssociationPhysicalDrivePhysicalDrive::pFilterImpl() const {
  return NewFilter(new PhysicalDrivePhysicalDriveFilter());
}

AssociationStorageSystemPhysicalDrive::AssociationStorageSystemPhysicalDrive()
    : Core::DeviceAssociationOperation(Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

Core::OperationReturn AssociationStorageSystemPhysicalDrive::Visit(Core::Device& device) {
  const DevicePtr controlling = FindControllingDevice(device.GetSelf());
  // The same predicate as for an array controller, so both kinds of device carry their unassigned
  // drives under one association name.
  UnassignedDrivePredicate predicate;
  if (controlling.Get() != nullptr) {
    ApplyPredicate(device.GetSelf(), predicate, controlling);
  }
  return Core::OperationReturn();
}

Common::shared_ptr<Core::Filter> AssociationStorageSystemPhysicalDrive::pFilterImpl() const {
  return NewFilter(new FilterControllerStatus());
}

}  // namespace Operations
