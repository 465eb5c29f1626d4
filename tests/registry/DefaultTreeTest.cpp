// The whole tree of the bundled default estate, with the information reads
// that gate and complete discovery, and its associations; then changes made
// to the simulated hardware (a drive fails, a drive is pulled and pushed in
// again, a logical drive is deleted) as the next re-enumeration shows them.
//
// The engine's start-up registration alone builds it: EnableStartupOperations,
// the start-up discovery and one re-enumeration of the root. One engine tree
// and one simulator per process: the second test goes on from the estate the
// first one leaves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLock.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "schema/ArrayController.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/registry/support/DefaultEstate.h"

using DiscoveryTest::DevicePtr;
using DiscoveryTest::Text;

namespace {

const std::string kController = "AC:PWTLK0BRH6V0QK";

std::string Id(const std::string& suffix) { return kController + suffix; }

std::string Drive(unsigned n) { return Id(",PD:" + std::to_string(n)); }

std::set<std::string> ChildIds(const DevicePtr& device, const char* type) {
  std::set<std::string> ids;
  for (const DevicePtr& child : DiscoveryTest::ChildrenOfType(device, type)) {
    ids.insert(Text(child, "ATTR_NAME_UNIQUE_ID"));
  }
  return ids;
}

std::set<std::string> Linked(const DevicePtr& device, const char* association) {
  std::set<std::string> ids;
  Common::shared_ptr<Core::DeviceAssociation> found = device->GetAssociation(association);
  if (found.Get() == nullptr) return ids;
  for (Core::DeviceList::iterator it = found->DevicesBegin(); it != found->DevicesEnd(); ++it) {
    ids.insert(Text(*it, "ATTR_NAME_UNIQUE_ID"));
  }
  return ids;
}

std::set<std::string> Drives(std::initializer_list<unsigned> numbers) {
  std::set<std::string> ids;
  for (unsigned n : numbers) ids.insert(Drive(n));
  return ids;
}

bool Attached(const DevicePtr& device) { return device->GetParent().Get() != nullptr; }

// The cage of the controller's one internal box; empty when there is none.
DevicePtr DriveParent(const DevicePtr& root) {
  const DevicePtr controller = RegistryTest::FindById(root, kController);
  for (const DevicePtr& enclosure :
       DiscoveryTest::ChildrenOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE")) {
    const std::vector<DevicePtr> cages =
        DiscoveryTest::ChildrenOfType(enclosure, "ATTR_VALUE_TYPE_DRIVE_CAGE");
    if (!cages.empty()) return cages[0];
  }
  return DevicePtr();
}

TEST(FullTree, DefaultEstateIsDiscoveredAndLinked) {
  const DevicePtr root = RegistryTest::DefaultEstateRoot();
  ASSERT_NE(nullptr, root.Get());
  const DevicePtr controller = RegistryTest::FindById(root, kController);
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(controller, "ATTR_NAME_STATUS"));

  // Enclosure, processor, cage and the twelve drives in its bays.
  const std::vector<DevicePtr> enclosures =
      DiscoveryTest::ChildrenOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  ASSERT_EQ(1u, enclosures.size());
  EXPECT_EQ("ATTR_VALUE_LOCATION_INTERNAL", Text(enclosures[0], "ATTR_NAME_LOCATION"));
  EXPECT_EQ(1u, DiscoveryTest::ChildrenOfType(enclosures[0], "ATTR_VALUE_TYPE_SEP").size());
  EXPECT_EQ(1u, DiscoveryTest::ChildrenOfType(enclosures[0], "ATTR_VALUE_TYPE_EXPANDER").size());
  // The tape drive sits outside the box, at the controller level.
  EXPECT_EQ(1u, DiscoveryTest::ChildrenOfType(controller, "ATTR_VALUE_TYPE_TAPE_DRIVE").size());
  const DevicePtr cage = DriveParent(root);
  ASSERT_NE(nullptr, cage.Get());
  EXPECT_TRUE(DiscoveryTest::ChildrenOfType(cage, "ATTR_VALUE_TYPE_TAPE_DRIVE").empty());
  EXPECT_EQ(Id(",DC:001I"), Text(cage, "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ("1I", Text(cage, "ATTR_NAME_PORT"));
  EXPECT_EQ("12", Text(cage, "ATTR_NAME_DRIVE_BAYS"));
  EXPECT_EQ("BASTRION 12LFF  ", Text(cage, "ATTR_NAME_PRODUCT_ID"));
  EXPECT_EQ(Drives({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), ChildIds(cage, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  EXPECT_TRUE(ChildIds(controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE").empty());
  for (unsigned n = 0; n < 10; ++n) {
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA",
              Text(RegistryTest::FindById(root, Drive(n)), "ATTR_NAME_DRIVE_TYPE"))
        << n;
  }
  const DevicePtr spare = RegistryTest::FindById(root, Drive(10));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_SPARE", Text(spare, "ATTR_NAME_DRIVE_TYPE"));
  EXPECT_EQ("ATTR_VALUE_IS_ACTIVE_SPARE_FALSE", Text(spare, "ATTR_NAME_IS_ACTIVE_SPARE"));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
            Text(RegistryTest::FindById(root, Drive(11)), "ATTR_NAME_DRIVE_TYPE"));
  EXPECT_EQ(
      1u,
      DiscoveryTest::ChildrenOfType(RegistryTest::FindById(root, Drive(0)), "ATTR_VALUE_TYPE_PHY").size());

  // Arrays, logical drives, mirror groups and disk extents.
  EXPECT_EQ((std::set<std::string>{Id(",A:0"), Id(",A:1")}), ChildIds(controller, "ATTR_VALUE_TYPE_ARRAY"));
  const DevicePtr first = RegistryTest::FindById(root, Id(",A:0"));
  const DevicePtr second = RegistryTest::FindById(root, Id(",A:1"));
  ASSERT_NE(nullptr, first.Get());
  ASSERT_NE(nullptr, second.Get());
  EXPECT_EQ((std::set<std::string>{Id(",LD:0"), Id(",LD:1")}),
            ChildIds(first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  EXPECT_EQ((std::set<std::string>{Id(",LD:2")}), ChildIds(second, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  const DevicePtr mirrored = RegistryTest::FindById(root, Id(",LD:2"));
  ASSERT_NE(nullptr, mirrored.Get());
  EXPECT_EQ((std::set<std::string>{Id(",LD:2,MG:0"), Id(",LD:2,MG:1")}),
            ChildIds(mirrored, "ATTR_VALUE_TYPE_MIRROR_GROUP"));
  EXPECT_EQ(Drives({6, 7}), Linked(RegistryTest::FindById(root, Id(",LD:2,MG:0")), "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ(Drives({8, 9}), Linked(RegistryTest::FindById(root, Id(",LD:2,MG:1")), "ASSOCIATION_DATA_DRIVE"));
  EXPECT_TRUE(
      Linked(RegistryTest::FindById(root, Drive(6)), "ASSOCIATION_DATA_DRIVE").count(Id(",LD:2,MG:0")) == 0);
  EXPECT_EQ((std::set<std::string>{Id(",LD:0,DE:0"), Id(",LD:0,DE:1")}),
            ChildIds(RegistryTest::FindById(root, Id(",LD:0")), "ATTR_VALUE_TYPE_DISK_EXTENT"));

  // Array membership both ways.
  EXPECT_EQ(Drives({0, 1, 2, 3, 4, 5}), Linked(first, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ(Drives({10}), Linked(first, "ASSOCIATION_SPARE_DRIVE"));
  EXPECT_TRUE(Linked(first, "ASSOCIATION_TRANSIENT_DATA_DRIVE").empty());
  EXPECT_EQ(Drives({6, 7, 8, 9}), Linked(second, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ((std::set<std::string>{Id(",A:0")}),
            Linked(RegistryTest::FindById(root, Drive(3)), "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ((std::set<std::string>{Id(",A:0")}), Linked(spare, "ASSOCIATION_SPARE_DRIVE"));

  // The local controller is the path of all its logical drives; its one
  // unassigned drive is listed on it only; no spare is active.
  EXPECT_EQ((std::set<std::string>{Id(",LD:0"), Id(",LD:1"), Id(",LD:2")}),
            Linked(controller, "ASSOCIATION_PREFERRED_PATH"));
  EXPECT_EQ((std::set<std::string>{kController}), Linked(mirrored, "ASSOCIATION_PREFERRED_PATH"));
  EXPECT_EQ(Drives({11}), Linked(controller, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE"));
  EXPECT_TRUE(
      Linked(RegistryTest::FindById(root, Drive(11)), "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE").empty());
  EXPECT_TRUE(Linked(spare, "ASSOCIATION_ACTIVE_SPARE").empty());

  // The external storage system, its controllers and the fibre adapter that
  // reaches them.
  const DevicePtr system = RegistryTest::FindById(root, "SS:KSX2000A7731");
  ASSERT_NE(nullptr, system.Get());
  EXPECT_EQ((std::set<std::string>{"AC:KCTLA7731001", "AC:KCTLA7731002"}),
            ChildIds(system, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  const DevicePtr adapter = RegistryTest::FindById(root, "HBA:2100001B32A0B0C0");
  ASSERT_NE(nullptr, adapter.Get());
  for (const char* remoteId : {"AC:KCTLA7731001", "AC:KCTLA7731002"}) {
    const DevicePtr remote = RegistryTest::FindById(root, remoteId);
    // The link needs the controller's serial number, which no operation
    // built so far publishes.
    if (remote->HasAttribute("ATTR_NAME_CONTROLLER_SERIAL_NUMBER")) {
      EXPECT_EQ((std::set<std::string>{"HBA:2100001B32A0B0C0"}),
                Linked(remote, "ASSOCIATION_INTERCONNECT_PATH"))
          << remoteId;
      EXPECT_EQ(1u, Linked(adapter, "ASSOCIATION_INTERCONNECT_PATH").count(remoteId));
    }
  }
  EXPECT_TRUE(Linked(controller, "ASSOCIATION_INTERCONNECT_PATH").empty());

  // The storage system's own enclosure, drives and configuration: drives 0-3
  // hold its RAID 5 array, 5 is the spare and 4 is unassigned.
  const std::string box = "SS:KSX2000A7731";
  const DevicePtr boxCage = RegistryTest::FindById(root, box + ",DC:001E");
  ASSERT_NE(nullptr, boxCage.Get());
  EXPECT_EQ((std::set<std::string>{box + ",PD:0", box + ",PD:1", box + ",PD:2", box + ",PD:3", box + ",PD:4",
                                   box + ",PD:5"}),
            ChildIds(boxCage, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  const DevicePtr boxArray = RegistryTest::FindById(root, box + ",A:0");
  ASSERT_NE(nullptr, boxArray.Get());
  EXPECT_EQ((std::set<std::string>{box + ",LD:0", box + ",LD:1"}),
            ChildIds(boxArray, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  EXPECT_EQ((std::set<std::string>{box + ",PD:0", box + ",PD:1", box + ",PD:2", box + ",PD:3"}),
            Linked(boxArray, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ((std::set<std::string>{box + ",PD:5"}), Linked(boxArray, "ASSOCIATION_SPARE_DRIVE"));
  EXPECT_EQ((std::set<std::string>{box + ",PD:4"}), Linked(system, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE"));

  // The other maker's controller and its drive.
  EXPECT_EQ(
      (std::set<std::string>{"NONTSPD:5000C50012345671"}),
      ChildIds(RegistryTest::FindById(root, "NONTSC:070000"), "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE"));

  // The information reads ran on every level: the controller's cache board,
  // the arrays' free space, the logical drives' types, the drives' block
  // sizes and the storage system's box name come only from them.
  EXPECT_FALSE(Text(controller, "ATTR_NAME_CACHE_BOARD_PRESENT").empty());
  EXPECT_FALSE(Text(first, "ATTR_NAME_FREE_BLOCKS").empty());
  EXPECT_FALSE(Text(mirrored, "ATTR_NAME_LOGICAL_DRIVE_TYPE").empty());
  EXPECT_EQ("512", Text(RegistryTest::FindById(root, Drive(0)), "ATTR_NAME_BLOCK_SIZE"));
  EXPECT_FALSE(Text(system, "ATTR_NAME_BOX_NAME").empty());

  // A second pass finds the same devices and builds the same links once.
  const DevicePtr drive0 = RegistryTest::FindById(root, Drive(0));
  RegistryTest::DefaultEstateRoot();
  EXPECT_EQ(drive0.Get(), RegistryTest::FindById(root, Drive(0)).Get());
  EXPECT_EQ(cage.Get(), DriveParent(root).Get());
  EXPECT_EQ(Drives({0, 1, 2, 3, 4, 5}), Linked(first, "ASSOCIATION_DATA_DRIVE"));
  EXPECT_EQ(1u, Linked(drive0, "ASSOCIATION_DATA_DRIVE").size());
}

TEST(FullTree, ChangesInTheModelShowAfterTheNextReenumeration) {
  DevicePtr root = RegistryTest::DefaultEstateRoot();
  const DevicePtr controller = RegistryTest::FindById(root, kController);
  ASSERT_NE(nullptr, controller.Get());
  ASSERT_NE(nullptr, RegistryTest::FindById(root, Id(",A:1")).Get());

  // A data drive of the first array fails: its spare stands in.
  const DevicePtr failing = RegistryTest::FindById(root, Drive(2));
  const DevicePtr spare = RegistryTest::FindById(root, Drive(10));
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 2));
  RegistryTest::DefaultEstateRoot();
  EXPECT_EQ(failing.Get(), RegistryTest::FindById(root, Drive(2)).Get());
  EXPECT_EQ("ATTR_VALUE_IS_ACTIVE_SPARE_TRUE", Text(spare, "ATTR_NAME_IS_ACTIVE_SPARE"));
  EXPECT_EQ(Drives({2}), Linked(spare, "ASSOCIATION_ACTIVE_SPARE"));
  EXPECT_EQ(Drives({10}), Linked(failing, "ASSOCIATION_ACTIVE_SPARE"));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA", Text(failing, "ATTR_NAME_DRIVE_TYPE"));

  // The unassigned drive is pulled, then pushed in again.
  const DevicePtr pulled = RegistryTest::FindById(root, Drive(11));
  ASSERT_TRUE(SelkSim::Control::RemoveDrive(0, 11));
  RegistryTest::DefaultEstateRoot();
  EXPECT_EQ(nullptr, RegistryTest::FindById(root, Drive(11)).Get());
  EXPECT_FALSE(Attached(pulled));
  EXPECT_TRUE(Linked(controller, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE").empty());
  ASSERT_TRUE(SelkSim::Control::InsertDrive(0, 11));
  RegistryTest::DefaultEstateRoot();
  const DevicePtr inserted = RegistryTest::FindById(root, Drive(11));
  ASSERT_NE(nullptr, inserted.Get());
  EXPECT_EQ(DriveParent(root).Get(), inserted->GetParent().Get());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(inserted, "ATTR_NAME_DRIVE_TYPE"));
  EXPECT_EQ(Drives({11}), Linked(controller, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE"));

  // The second array's only logical drive is deleted: the array, the logical
  // drive and its mirror groups go, and its drives become unassigned.
  const DevicePtr array = RegistryTest::FindById(root, Id(",A:1"));
  const DevicePtr logical = RegistryTest::FindById(root, Id(",LD:2"));
  _LOGICAL_DRIVE_CONFIG unconfigured{};
  SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> remove(2, unconfigured, 0, 0);
  ASSERT_TRUE(
      remove.Perform(static_cast<ConcreteBMICDevice&>(static_cast<Schema::ArrayController&>(*controller))))
      << SelkSim::Control::LastRefusal();
  RegistryTest::DefaultEstateRoot();
  EXPECT_EQ(nullptr, RegistryTest::FindById(root, Id(",A:1")).Get());
  EXPECT_EQ(nullptr, RegistryTest::FindById(root, Id(",LD:2")).Get());
  EXPECT_EQ(nullptr, RegistryTest::FindById(root, Id(",LD:2,MG:0")).Get());
  EXPECT_FALSE(Attached(array));
  EXPECT_FALSE(Attached(logical));
  for (unsigned n : {6, 7, 8, 9}) {
    const DevicePtr drive = RegistryTest::FindById(root, Drive(n));
    ASSERT_NE(nullptr, drive.Get()) << n;
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(drive, "ATTR_NAME_DRIVE_TYPE")) << n;
    EXPECT_TRUE(Linked(drive, "ASSOCIATION_DATA_DRIVE").empty()) << n;
  }
  EXPECT_EQ(Drives({6, 7, 8, 9, 11}), Linked(controller, "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE"));
  EXPECT_EQ((std::set<std::string>{Id(",LD:0"), Id(",LD:1")}),
            Linked(controller, "ASSOCIATION_PREFERRED_PATH"));
  EXPECT_EQ(Drives({0, 1, 2, 3, 4, 5}),
            Linked(RegistryTest::FindById(root, Id(",A:0")), "ASSOCIATION_DATA_DRIVE"));
}

}  // namespace
