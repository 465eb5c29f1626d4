// The association operations over trees built in code: which devices each
// links, in which directions, from which search root, and their filters.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "core/DeviceAssociation.h"
#include "core/PassMemo.h"
#include "discovery/Associations.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/DriveGroup.h"
#include "schema/HostBusAdapter.h"
#include "schema/Initiator.h"
#include "schema/LogicalDrive.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageSystem.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using ZavoTest::Succeeded;

namespace {

// Passed as a plain number to the constructor of Schema::PhysicalDrive, so the values have to
// agree with the ones that class uses.
enum Kind { kData = 0, kSpare = 1, kUnassigned = 2 };

// Takes ownership of a freshly allocated child by wrapping it in a shared pointer for publishing.
// The raw pointer is used once more afterwards, which works because the parent holds the child by
// then; the caller gets the child's own shared pointer, not a second owner built from the raw one.
DevicePtr Attach(const DevicePtr& parent, Core::Device* child) {
  Core::DevicePublisher::Publish(*parent, Common::shared_ptr<Core::Device>(child));
  return child->GetSelf();
}

// Sets the location and an OK status because the filters tested below look at such attributes. The
// key tells controllers under one root apart.
DevicePtr LocalController(const DevicePtr& root, const char* key) {
  const DevicePtr controller = Attach(root, new Schema::ArrayController(nullptr, 0, 32, 128, key));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL"));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  return controller;
}

DevicePtr AddDrive(const DevicePtr& parent, uint16_t number, Kind kind) {
  return Attach(parent, new Schema::PhysicalDrive(nullptr, number, kind));
}

// The size of 512 leaves room for the highest drive number used here, 300. The size_t makes clear
// that this is the constructor taking a size, not a drive number.
PhysicalDriveMap Map(std::initializer_list<unsigned> drives) {
  PhysicalDriveMap map(size_t(512));
  for (unsigned n : drives) map.Set(n, true);
  return map;
}

// Mind the order: this helper takes data, spare, transient, while the constructor of Schema::Array
// takes data, transient, spare.
DevicePtr AddArray(const DevicePtr& parent, uint16_t number, const PhysicalDriveMap& data,
                   const PhysicalDriveMap& spare, const PhysicalDriveMap& transient) {
  const PhysicalDriveMap none = Map({});
  // Left empty: logical drives are attached as children of the array, and the map is not filled in
  // to match them.
  LogicalDriveMap logical{DriveMap(PhysicalDriveMap(size_t(32)))};
  return Attach(parent, new Schema::Array(number, logical, data, transient, spare, none, none, {}, 0, false));
}

DevicePtr AddLogicalDrive(const DevicePtr& parent, uint16_t number) {
  return Attach(parent, new Schema::LogicalDrive(number, "", "", "", "", nullptr, false, ""));
}

// The members of the device's association of that name, by identity.
std::set<Core::Device*> Members(const DevicePtr& device, const char* name) {
  std::set<Core::Device*> members;
  Common::shared_ptr<Core::DeviceAssociation> association = device->GetAssociation(name);
  // A missing association and one without devices both give an empty set, so tests cannot tell the
  // two apart through this helper. Being a set, it also hides repeated members and their order.
  if (association.Get() == nullptr) return members;
  for (Core::DeviceList::iterator it = association->DevicesBegin(); it != association->DevicesEnd(); ++it) {
    members.insert(it->Get());
  }
  return members;
}

// Counts entries one by one, so a device linked twice counts as 2 where Members would still show
// it once.
size_t MemberCount(const DevicePtr& device, const char* name) {
  Common::shared_ptr<Core::DeviceAssociation> association = device->GetAssociation(name);
  size_t count = 0;
  if (association.Get() == nullptr) return 0;
  for (Core::DeviceList::iterator it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
    ++count;
  return count;
}

// Calls Visit directly without asking the operation's filter, so a link can be tried on a device
// in any state. Availability is tested separately through Unavailable.
template <class Operation>
Core::OperationReturn Link(const DevicePtr& device) {
  return Operation().Visit(*device);
}

// An empty string means the operation is available; otherwise the filter's reason is returned,
// copied into the std::string before the filter's result goes out of scope.
template <class Operation>
std::string Unavailable(const DevicePtr& device) {
  const Core::FilterReturn result = Operation().Filter()->Apply(device);
  return result.IsAvailable() ? "" : result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

std::set<Core::Device*> Set(std::initializer_list<DevicePtr> devices) {
  std::set<Core::Device*> set;
  for (const DevicePtr& d : devices) set.insert(d.Get());
  return set;
}

TEST(AssociationArrayPhysicalDrive, DataSpareAndTransientDrivesBothWays) {
  const DevicePtr root = MakeRoot();
  const DevicePtr controller = LocalController(root, "K1");
  // Drives sit under a cage and at the controller level: the search covers
  // the controller's whole subtree.
  const DevicePtr cage = Attach(controller, new Schema::DriveCage(0, 0, "1I", Map({0, 1})));
  const DevicePtr d0 = AddDrive(cage, 0, kData);
  const DevicePtr d1 = AddDrive(cage, 1, kData);
  const DevicePtr d2 = AddDrive(controller, 2, kSpare);
  const DevicePtr d3 = AddDrive(controller, 3, kData);
  const DevicePtr d4 = AddDrive(controller, 4, kUnassigned);
  // Drive 3 is of kind kData but stands in the array's transient map, and it has to appear under
  // the transient association and not under the data one. The array's maps decide the role, not
  // the kind of the drive.
  const DevicePtr array = AddArray(controller, 0, Map({0, 1}), Map({2}), Map({3}));
  // A drive of another controller with a number in the map is not a candidate.
  const DevicePtr other = LocalController(root, "K2");
  const DevicePtr foreign = AddDrive(other, 0, kData);

  EXPECT_THAT(Link<Operations::AssociationArrayPhysicalDrive>(array), Succeeded());
  EXPECT_EQ(Set({d0, d1}), Members(array, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ(Set({d2}), Members(array, "ASSOCIATION_SPARE_DRIVE"));
  EXPECT_EQ(Set({d3}), Members(array, "ASSOCIATION_TRANSIENT_DATA_DRIVE"));
  EXPECT_EQ(Set({array}), Members(d0, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ(Set({array}), Members(d2, "ASSOCIATION_SPARE_DRIVE"));
  EXPECT_EQ(Set({array}), Members(d3, "ASSOCIATION_TRANSIENT_DATA_DRIVE"));
  EXPECT_TRUE(Members(d4, "ASSOCIATION_DATA_DRIVE").empty());
  EXPECT_TRUE(Members(foreign, "ASSOCIATION_DATA_DRIVE").empty());

  // Running again adds no duplicate.
  Link<Operations::AssociationArrayPhysicalDrive>(array);
  // Counted with MemberCount, since the set built by Members would swallow a duplicate. Both ends
  // are checked because each keeps its own list.
  EXPECT_EQ(2u, MemberCount(array, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ(1u, MemberCount(d0, "ASSOCIATION_DATA_DRIVE"));
}

// Within one pass the arrays of a controller are judged against the same
// drives, looked at once; each array still gets its own drives, and a drive
// that joins during the pass is seen.
TEST(AssociationArrayPhysicalDrive, ArraysOfOnePassEachGetTheirOwnDrives) {
  const DevicePtr root = MakeRoot();
  const DevicePtr controller = LocalController(root, "K1");
  const DevicePtr d0 = AddDrive(controller, 0, kData);
  const DevicePtr d1 = AddDrive(controller, 1, kData);
  const DevicePtr d2 = AddDrive(controller, 2, kSpare);
  const DevicePtr first = AddArray(controller, 0, Map({0}), Map({2}), Map({}));
  // No drive has number 5 yet. A number in the map without a drive is passed over without failing,
  // so the first run links drive 1 alone.
  const DevicePtr second = AddArray(controller, 1, Map({1, 5}), Map({2}), Map({}));

  // Opened once the tree is built and kept until the test ends, so all links below, including the
  // one after drive 5 joins, fall within the same pass.
  Core::PassMemo::Scope pass;
  EXPECT_THAT(Link<Operations::AssociationArrayPhysicalDrive>(first), Succeeded());
  EXPECT_THAT(Link<Operations::AssociationArrayPhysicalDrive>(second), Succeeded());
  EXPECT_EQ(Set({d0}), Members(first, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ(Set({d1}), Members(second, "ASSOCIATION_DATA_DRIVE"));
  // A spare may serve several arrays: drive 2 is in both spare maps and must list both.
  EXPECT_EQ(Set({first, second}), Members(d2, "ASSOCIATION_SPARE_DRIVE"));

  // Joins while the pass is still open. Drives remembered from the earlier links would lack it, so
  // the second array finds drive 5 only if the change to the tree is noticed.
  const DevicePtr d5 = AddDrive(controller, 5, kData);
  EXPECT_THAT(Link<Operations::AssociationArrayPhysicalDrive>(second), Succeeded());
  EXPECT_EQ(Set({d1, d5}), Members(second, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ(Set({second}), Members(d5, "ASSOCIATION_DATA_DRIVE"));
}

// An array lists its drives in the order the tree holds them, not by number,
// inside a pass or out of one; a number held by two drives links both.
TEST(AssociationArrayPhysicalDrive, ArrayListsItsDrivesInTreeOrder) {
  for (const bool inPass : {false, true}) {
    SCOPED_TRACE(inPass ? "in a pass" : "outside a pass");
    const DevicePtr root = MakeRoot();
    const DevicePtr controller = LocalController(root, "K1");
    // The cage is attached before the controller's own drives and holds 9 ahead of 7, which makes
    // tree order differ from number order.
    const DevicePtr cage = Attach(controller, new Schema::DriveCage(0, 0, "1I", Map({9, 7})));
    const DevicePtr d9 = AddDrive(cage, 9, kData);
    const DevicePtr d7 = AddDrive(cage, 7, kData);
    const DevicePtr d0 = AddDrive(controller, 0, kData);
    const DevicePtr again7 = AddDrive(controller, 7, kData);
    const DevicePtr d3 = AddDrive(controller, 3, kUnassigned);
    const DevicePtr array = AddArray(controller, 0, Map({0, 7, 9}), Map({}), Map({}));

    // Held by pointer so the scope can be optional and still last to the end of the iteration; one
    // declared inside an if block would close before the link runs.
    std::unique_ptr<Core::PassMemo::Scope> pass(inPass ? new Core::PassMemo::Scope : nullptr);
    EXPECT_THAT(Link<Operations::AssociationArrayPhysicalDrive>(array), Succeeded());
    // A vector keeps the order of the association, which the set from Members would replace by the
    // order of addresses.
    std::vector<Core::Device*> members;
    Common::shared_ptr<Core::DeviceAssociation> data = array->GetAssociation("ASSOCIATION_DATA_DRIVE");
    ASSERT_NE(nullptr, data.Get());
    for (Core::DeviceList::iterator it = data->DevicesBegin(); it != data->DevicesEnd(); ++it) {
      members.push_back(it->Get());
    }
    // Tree order gives 9, 7, 0, 7, with the cage's drives first. Sorting by number would give 0,
    // 7, 7, 9, and stopping at the first match would lose the second drive 7.
    EXPECT_EQ((std::vector<Core::Device*>{d9.Get(), d7.Get(), d0.Get(), again7.Get()}), members);
    EXPECT_TRUE(Members(d3, "ASSOCIATION_DATA_DRIVE").empty());
  }
}

TEST(AssociationGroupPhysicalDrive, GroupsListTheirDrivesOneWay) {
  const DevicePtr root = MakeRoot();
  const DevicePtr controller = LocalController(root, "K1");
  const DevicePtr d0 = AddDrive(controller, 0, kData);
  const DevicePtr d1 = AddDrive(controller, 1, kData);
  const DevicePtr d2 = AddDrive(controller, 2, kData);
  const DevicePtr array = AddArray(controller, 0, Map({0, 1, 2}), Map({}), Map({}));
  const DevicePtr logical = AddLogicalDrive(array, 0);
  // Groups know their drives by number only; linking has to find the matching devices in the
  // controller's tree, above the logical drive the group hangs under.
  Common::list<unsigned short> mirrored;
  mirrored.PushBack(0);
  mirrored.PushBack(2);
  const DevicePtr mirror = Attach(logical, new Schema::MirrorGroup(0, mirrored));
  Common::list<unsigned short> parity;
  parity.PushBack(1);
  const DevicePtr group = Attach(logical, new Schema::ParityGroup(1, parity));

  EXPECT_THAT(Link<Operations::AssociationMirrorGroupPhysicalDrive>(mirror), Succeeded());
  EXPECT_THAT(Link<Operations::AssociationParityGroupPhysicalDrive>(group), Succeeded());
  EXPECT_EQ(Set({d0, d2}), Members(mirror, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ(Set({d1}), Members(group, "ASSOCIATION_DATA_DRIVE"));
  // The array's own association is never run in this test, so an empty result here shows that
  // linking the groups left nothing on the drive.
  EXPECT_TRUE(Members(d0, "ASSOCIATION_DATA_DRIVE").empty());
}

// The logical drives' read keeps, per active spare, the data drive it stands
// in for; numbers compare as 16-bit values.
TEST(AssociationPhysicalDrivePhysicalDrive, ActiveSpareAndTheDriveItReplaces) {
  const DevicePtr root = MakeRoot();
  const DevicePtr controller = LocalController(root, "K1");
  // Has to be above zero, because the filter turns down drives of a controller that has no logical
  // drives.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_COUNT", "2"));
  const DevicePtr d2 = AddDrive(controller, 2, kData);
  // Numbers above 255 show that no byte is lost: cut to 8 bits, 260 would become 4 and 300 would
  // become 44, and no drive here has either number.
  const DevicePtr d260 = AddDrive(controller, 260, kData);
  const DevicePtr spare6 = AddDrive(controller, 6, kSpare);
  const DevicePtr spare300 = AddDrive(controller, 300, kSpare);
  const DevicePtr idle = AddDrive(controller, 7, kSpare);
  const DevicePtr array = AddArray(controller, 0, Map({2, 260}), Map({6, 7, 300}), Map({}));
  const DevicePtr first = AddLogicalDrive(array, 0);
  const DevicePtr second = AddLogicalDrive(array, 1);
  Common::map<unsigned short, unsigned short> standsIn;
  // The key is the spare and the value the data drive it replaces. The two pairs sit on different
  // logical drives, so a spare has to be searched for in more than the first one.
  standsIn[6] = 2;
  first->SetPrivateAttribute(
      Core::PrivateAttribute("ATTR_NAME_ACTIVE_SPARE_FOR_LIST", Common::Any(standsIn)));
  Common::map<unsigned short, unsigned short> large;
  large[300] = 260;
  second->SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_ACTIVE_SPARE_FOR_LIST", Common::Any(large)));

  EXPECT_EQ("", Unavailable<Operations::AssociationPhysicalDrivePhysicalDrive>(spare6));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            Unavailable<Operations::AssociationPhysicalDrivePhysicalDrive>(d2));
  for (const DevicePtr& spare : {spare6, spare300, idle}) {
    EXPECT_THAT(Link<Operations::AssociationPhysicalDrivePhysicalDrive>(spare), Succeeded());
  }
  EXPECT_EQ(Set({d2}), Members(spare6, "ASSOCIATION_ACTIVE_SPARE"));
  EXPECT_EQ(Set({spare6}), Members(d2, "ASSOCIATION_ACTIVE_SPARE"));
  EXPECT_EQ(Set({d260}), Members(spare300, "ASSOCIATION_ACTIVE_SPARE"));
  EXPECT_EQ(Set({spare300}), Members(d260, "ASSOCIATION_ACTIVE_SPARE"));
  // Drive 7 is in the array's spare map but in no logical drive's list. That is a success without
  // a link, not a failure.
  EXPECT_TRUE(Members(idle, "ASSOCIATION_ACTIVE_SPARE").empty());

  // A controller without logical drives reports only that.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED",
            Unavailable<Operations::AssociationPhysicalDrivePhysicalDrive>(d2));
}

TEST(AssociationUnassignedDrive, ControllerListsUnassignedDrivesOfItsSubtree) {
  const DevicePtr root = MakeRoot();
  const DevicePtr controller = LocalController(root, "K1");
  const DevicePtr cage = Attach(controller, new Schema::DriveCage(0, 0, "1I", Map({5})));
  const DevicePtr inCage = AddDrive(cage, 5, kUnassigned);
  const DevicePtr atTop = AddDrive(controller, 9, kUnassigned);
  AddDrive(controller, 1, kData);
  AddDrive(controller, 2, kSpare);

  EXPECT_EQ("", Unavailable<Operations::AssociationArrayControllerPhysicalDrive>(controller));
  EXPECT_THAT(Link<Operations::AssociationArrayControllerPhysicalDrive>(controller), Succeeded());
  EXPECT_EQ(Set({inCage, atTop}), Members(controller, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE"));
  // One way only: the controller lists the drives, and they gain no link back.
  EXPECT_TRUE(Members(inCage, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE").empty());

  controller->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_OK"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK",
            Unavailable<Operations::AssociationArrayControllerPhysicalDrive>(controller));
  // The status is still not OK from the step before, yet the filter lets the controller through:
  // for a controller that is not present the status is no obstacle.
  controller->SetAttribute(
      Core::Attribute("ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT"));
  EXPECT_EQ("", Unavailable<Operations::AssociationArrayControllerPhysicalDrive>(controller));
}

// A storage system with two controllers in slots 0 and 1.
struct Box {
  DevicePtr root;
  DevicePtr system;
  DevicePtr slot0;
  DevicePtr slot1;
  // A third controller without slot, serial number or status, for the cases where one of these
  // decides.
  DevicePtr unslotted;
  DevicePtr ld1;
  DevicePtr ld3;
};

// The single path names serial number CTL-A, which only the controller in slot 0 carries, so only
// that one is reached through the host handle. Tests that do not look at adapters leave the handle
// null.
Box MakeBox(SELK_HANDLE host = nullptr) {
  Box box;
  box.root = MakeRoot();
  StorageSystemPath path;
  path.hostHandle = host;
  path.controllerSerialNumber = "CTL-A";
  path.active = true;
  box.system = Attach(box.root, new Schema::StorageSystem(path, 32, 128, "CHASSIS", "KESTREL 2000", "FIBRE"));
  box.slot0 = Attach(box.system, new Schema::ArrayController(nullptr, 0, 32, 128, "S0"));
  box.slot0->SetAttribute(Core::Attribute("ATTR_NAME_IO_SLOT", "0"));
  box.slot0->SetAttribute(Core::Attribute("ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "CTL-A"));
  box.slot1 = Attach(box.system, new Schema::ArrayController(nullptr, 0, 32, 128, "S1"));
  box.slot1->SetAttribute(Core::Attribute("ATTR_NAME_IO_SLOT", "1"));
  box.slot1->SetAttribute(Core::Attribute("ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "CTL-B"));
  box.unslotted = Attach(box.system, new Schema::ArrayController(nullptr, 0, 32, 128, "S2"));
  const DevicePtr array = AddArray(box.system, 0, Map({0, 1}), Map({}), Map({}));
  box.ld1 = AddLogicalDrive(array, 1);
  box.ld3 = AddLogicalDrive(array, 3);
  return box;
}

TEST(AssociationArrayControllerLogicalDrive, LocalControllerIsThePathOfEveryLogicalDrive) {
  const DevicePtr root = MakeRoot();
  const DevicePtr controller = LocalController(root, "K1");
  // The count attribute has not been set yet, and its absence is treated as no logical drives.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED",
            Unavailable<Operations::AssociationArrayControllerLogicalDrive>(controller));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_COUNT", "2"));
  EXPECT_EQ("", Unavailable<Operations::AssociationArrayControllerLogicalDrive>(controller));
  const DevicePtr array = AddArray(controller, 0, Map({0}), Map({}), Map({}));
  const DevicePtr ld0 = AddLogicalDrive(array, 0);
  const DevicePtr ld1 = AddLogicalDrive(array, 1);
  Link<Operations::AssociationArrayControllerLogicalDrive>(controller);
  EXPECT_EQ(Set({ld0, ld1}), Members(controller, "ASSOCIATION_PREFERRED_PATH"));
  EXPECT_EQ(Set({controller}), Members(ld0, "ASSOCIATION_PREFERRED_PATH"));
}

TEST(AssociationArrayControllerLogicalDrive, StorageSystemRedundancyModesChooseThePath) {
  Box box = MakeBox();
  Schema::StorageSystem& system = static_cast<Schema::StorageSystem&>(*box.system);
  // Links add up, so every controller and logical drive is cleared before each run; otherwise the
  // links of the previous mode would pass for results of the next. Both ends need clearing, as
  // each keeps its own list.
  auto runAll = [&]() {
    for (const DevicePtr& d : {box.slot0, box.slot1, box.unslotted, box.ld1, box.ld3}) {
      d->RemoveNamedAssociation("ASSOCIATION_PREFERRED_PATH");
    }
    for (const DevicePtr& c : {box.slot0, box.slot1, box.unslotted}) {
      Link<Operations::AssociationArrayControllerLogicalDrive>(c);
    }
  };

  // No redundancy mode: every controller.
  runAll();
  EXPECT_EQ(Set({box.ld1, box.ld3}), Members(box.unslotted, "ASSOCIATION_PREFERRED_PATH"));

  // Asymmetrical active-active: logical drive 3's bit is 1, logical drive 1's
  // is 0; only controllers with a slot take part, and only with valid paths.
  system.SetAttribute(
      Core::Attribute("ATTR_NAME_REDUNDANCY_MODE", "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE"));
  runAll();
  // The mode is set but no preferred paths have been stored yet, so not even a controller with a
  // slot gets a link.
  EXPECT_TRUE(Members(box.slot1, "ASSOCIATION_PREFERRED_PATH").empty());
  Schema::StorageSystem::OwnershipMap owners(system);
  // Only bit 3 is set, and the bit's value names the slot: logical drive 3 goes to slot 1, and
  // logical drive 1, whose bit stays 0, goes to slot 0. The true passed to SetPreferredPaths is
  // what makes the map count as valid.
  owners.Set(3, true);
  system.SetPreferredPaths(true, owners);
  runAll();
  EXPECT_EQ(Set({box.ld3}), Members(box.slot1, "ASSOCIATION_PREFERRED_PATH"));
  EXPECT_EQ(Set({box.ld1}), Members(box.slot0, "ASSOCIATION_PREFERRED_PATH"));
  EXPECT_TRUE(Members(box.unslotted, "ASSOCIATION_PREFERRED_PATH").empty());

  // Active-standby: the active controller takes every logical drive.
  system.SetAttribute(
      Core::Attribute("ATTR_NAME_REDUNDANCY_MODE", "ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY"));
  box.slot0->SetAttribute(Core::Attribute("ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE"));
  box.slot1->SetAttribute(Core::Attribute("ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_STANDBY"));
  runAll();
  // Bit 3 of the ownership map still points to slot 1, but it has no say in this mode: slot 0 gets
  // logical drive 3 as well.
  EXPECT_EQ(Set({box.ld1, box.ld3}), Members(box.slot0, "ASSOCIATION_PREFERRED_PATH"));
  EXPECT_TRUE(Members(box.slot1, "ASSOCIATION_PREFERRED_PATH").empty());

  // Any other mode: none.
  system.SetAttribute(Core::Attribute("ATTR_NAME_REDUNDANCY_MODE", "ATTR_VALUE_REDUNDANCY_MODE_OTHER"));
  runAll();
  EXPECT_TRUE(Members(box.slot0, "ASSOCIATION_PREFERRED_PATH").empty());
  EXPECT_TRUE(Members(box.ld1, "ASSOCIATION_PREFERRED_PATH").empty());
}

TEST(AssociationInitiator, AccessListEntriesLinkInitiators) {
  Box box = MakeBox();
  Schema::StorageSystem& system = static_cast<Schema::StorageSystem&>(*box.system);
  const DevicePtr host = Attach(box.system, new Schema::Initiator("HOST-A"));
  const DevicePtr other = Attach(box.system, new Schema::Initiator("HOST-B"));
  system.AddAccessEntry(Schema::StorageSystem::AccessEntry(3, "HOST-A"));
  // This number means the storage system itself and is no wildcard: HOST-A shows up on the system,
  // while logical drive 1 lists HOST-B alone.
  system.AddAccessEntry(Schema::StorageSystem::AccessEntry(0xFFFF, "HOST-A"));
  system.AddAccessEntry(Schema::StorageSystem::AccessEntry(1, "HOST-B"));

  Link<Operations::AssociationLogicalDriveInitiator>(box.ld3);
  Link<Operations::AssociationLogicalDriveInitiator>(box.ld1);
  Link<Operations::AssociationStorageSystemInitiator>(box.system);
  EXPECT_EQ(Set({host}), Members(box.ld3, "ASSOCIATION_INITIATOR_WITH_ACCESS"));
  EXPECT_EQ(Set({other}), Members(box.ld1, "ASSOCIATION_INITIATOR_WITH_ACCESS"));
  EXPECT_EQ(Set({host}), Members(box.system, "ASSOCIATION_INITIATOR_WITH_ACCESS"));
  // The initiator gets no link back, although two devices list it.
  EXPECT_TRUE(Members(host, "ASSOCIATION_INITIATOR_WITH_ACCESS").empty());

  // Admitted for second-generation access control only.
  EXPECT_EQ("", Unavailable<Operations::AssociationLogicalDriveInitiator>(box.ld3));
  // A single controller of this kind in the system is enough to refuse its logical drives.
  box.slot0->SetAttribute(Core::Attribute("ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_DUNMORE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SSP_NOT_SUPPORTED",
            Unavailable<Operations::AssociationLogicalDriveInitiator>(box.ld3));

  // A logical drive of a local controller has no access list.
  const DevicePtr root = MakeRoot();
  const DevicePtr local = LocalController(root, "K1");
  const DevicePtr array = AddArray(local, 0, Map({0}), Map({}), Map({}));
  const DevicePtr localDrive = AddLogicalDrive(array, 3);
  // Name and logical drive number both match an entry of the box above, so a link here could come
  // only from looking beyond the drive's own controller.
  Attach(local, new Schema::Initiator("HOST-A"));
  Link<Operations::AssociationLogicalDriveInitiator>(localDrive);
  EXPECT_TRUE(Members(localDrive, "ASSOCIATION_INITIATOR_WITH_ACCESS").empty());
}

TEST(AssociationArrayControllerHostBusAdapter, PathsOfTheStorageSystemLinkAdapters) {
  // Made-up handle values that nothing here opens; what matters is that the two differ.
  SELK_HANDLE reached = reinterpret_cast<SELK_HANDLE>(uintptr_t(0x1001));
  SELK_HANDLE elsewhere = reinterpret_cast<SELK_HANDLE>(uintptr_t(0x1002));
  Box box = MakeBox(reached);
  // Built with the handle stored in the storage system's path, which is what ties it to the path.
  // The other adapter also has a port name but a different handle, so it must stay unlinked.
  const DevicePtr adapter = Attach(box.root, new Schema::HostBusAdapter(reached));
  adapter->SetAttribute(Core::Attribute("ATTR_NAME_WWN_PORT", "2100001B32A0B0C0"));
  const DevicePtr unrelated = Attach(box.root, new Schema::HostBusAdapter(elsewhere));
  unrelated->SetAttribute(Core::Attribute("ATTR_NAME_WWN_PORT", "2100001B32A0B0C1"));

  for (const DevicePtr& c : {box.slot0, box.slot1, box.unslotted}) {
    EXPECT_EQ("", Unavailable<Operations::AssociationArrayControllerHostBusAdapter>(c));
    // Success is expected of all three controllers, although only slot 0 has a path: finding no
    // adapter is no failure.
    EXPECT_THAT(Link<Operations::AssociationArrayControllerHostBusAdapter>(c), Succeeded());
  }
  EXPECT_EQ(Set({adapter}), Members(box.slot0, "ASSOCIATION_INTERCONNECT_PATH"));
  EXPECT_EQ(Set({box.slot0}), Members(adapter, "ASSOCIATION_INTERCONNECT_PATH"));
  EXPECT_TRUE(Members(box.slot1, "ASSOCIATION_INTERCONNECT_PATH").empty());
  EXPECT_TRUE(Members(unrelated, "ASSOCIATION_INTERCONNECT_PATH").empty());

  const DevicePtr local = LocalController(box.root, "K1");
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            Unavailable<Operations::AssociationArrayControllerHostBusAdapter>(local));
}

TEST(AssociationStorageSystemPhysicalDrive, UnassignedDrivesOfTheBox) {
  Box box = MakeBox();
  const DevicePtr free = AddDrive(box.system, 4, kUnassigned);
  AddDrive(box.system, 0, kData);
  box.slot0->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  box.slot1->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  // Two controllers are OK, but the unslotted one has no status at all, and that is enough to
  // refuse. Every controller of the system has to report OK.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK",
            Unavailable<Operations::AssociationStorageSystemPhysicalDrive>(box.system));
  box.unslotted->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  EXPECT_EQ("", Unavailable<Operations::AssociationStorageSystemPhysicalDrive>(box.system));
  Link<Operations::AssociationStorageSystemPhysicalDrive>(box.system);
  EXPECT_EQ(Set({free}), Members(box.system, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE"));

  const DevicePtr empty =
      Attach(MakeRoot(), new Schema::StorageSystem(StorageSystemPath(), 32, 128, "C2", "P", "FIBRE"));
  // Without any controller, "all are OK" would hold trivially; the filter reports a reason of its
  // own instead.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED",
            Unavailable<Operations::AssociationStorageSystemPhysicalDrive>(empty));
}

}  // namespace
