// Physical drives as the controller's drive maps give them: data, spare
// (active or not), unassigned and transient data drives; the split between
// drive cages and the controller level; the library binding and the failures.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/DeviceLock.h"
#include "core/PassMemo.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/DriveCageDiscovery.h"
#include "discovery/PhysicalDriveDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageEnclosure.h"
#include "selk/CacheSwitches.h"
#include "selk/CallCache.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

constexpr const char* kPhysicalDrive = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";

// The bay follows from the number as number % 16 + 1, so drive 0 sits in bay 1, drive 15 in bay 16
// and drive 17 in bay 2. Drives sixteen apart share a bay number and need a different port or box
// to have an address of their own.
json Drive(unsigned number, const std::string& port = "1I", unsigned box = 1) {
  return json{{"number", number}, {"port", port}, {"box", box}, {"bay", number % 16 + 1}};
}

// Puts every listed drive at one port and box, in the order given. A test that needs drives in two
// places appends the others with Drive(). Starting from json::array() makes an empty list come out
// as an empty array, not as null.
json DrivesNumbered(std::initializer_list<unsigned> numbers, const std::string& port = "1I",
                    unsigned box = 1) {
  json drives = json::array();
  for (unsigned n : numbers) drives.push_back(Drive(n, port, box));
  return drives;
}

// The map is ordered by device number, which lets tests read its first and last keys as the lowest
// and highest drive. Two children with the same number would fold into one entry, so its size
// counts distinct numbers, not child devices.
std::map<unsigned, DevicePtr> DrivesUnder(const DevicePtr& device) {
  std::map<unsigned, DevicePtr> drives;
  for (const DevicePtr& drive : ChildrenOfType(device, kPhysicalDrive)) {
    // The downcast is unchecked and relies on ChildrenOfType having selected the children by the
    // physical drive type.
    drives[static_cast<Schema::PhysicalDrive*>(drive.Get())->GetDeviceNumber()] = drive;
  }
  return drives;
}

std::string Role(const DevicePtr& drive) { return Text(drive, "ATTR_NAME_DRIVE_TYPE"); }

// The transient mark is a private attribute, so it is asked for through the private lookup and not
// through Text() as the role is. A transient drive still has the role of a data drive; this mark
// is what tells the two apart.
bool IsTransient(const DevicePtr& drive) {
  return drive->HasPrivateAttributeValue("ATTR_NAME_TRANSIENT_DATA_DRIVE",
                                         "ATTR_VALUE_TRANSIENT_DATA_DRIVE_TRUE");
}

// The qualified call picks the handle of the ConcreteSCSIDevice base. The tests take a non-null
// result to mean that the drive was bound to an entry of the library's list.
SELK_HANDLE LibraryHandle(const DevicePtr& drive) {
  return static_cast<Schema::PhysicalDrive*>(drive.Get())->ConcreteSCSIDevice::GetHandle();
}

// An enclosure at the (port, box) addresses, as enclosure discovery records it.
DevicePtr AddEnclosure(const DevicePtr& controller, uint8_t port, uint8_t box) {
  // Ownership of the raw pointer passes to the shared pointer built in the Publish call below.
  Schema::StorageEnclosure* enclosure = new Schema::StorageEnclosure(box, "SER", "KEY", 0);
  enclosure->AddPortBox(Schema::StorageEnclosure::PortBox(port, box));
  Core::DevicePublisher::Publish(*controller, Common::shared_ptr<Core::Device>(enclosure));
  // Returns the first enclosure child and not necessarily the one just added, so a test should
  // call this once per controller. If nothing was published, at() throws and the test fails here.
  return ChildrenOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE").at(0);
}

// Drives 0 to 3 form a RAID 5 array with spare 6, drives 4 and 5 a RAID 1 array, and drive 7 is in
// neither. One discovery therefore has to give out the data, spare and unassigned roles side by
// side.
TEST(PhysicalDriveDiscovery, RolesComeFromTheLogicalDrivesMaps) {
  json controller = Controller("PENRITH", "PD-ROLES", 3);
  controller["physicalDrives"] = DrivesNumbered({0, 1, 2, 3, 4, 5, 6, 7});
  controller["tapeDrives"] = json::array({{{"number", 8}}});
  controller["arrays"] = json::array(
      {{{"drives", {0, 1, 2, 3}}, {"spares", {6}}, {"logicalDrives", json::array({{{"raid", "5"}}})}},
       {{"drives", {4, 5}}, {"logicalDrives", json::array({{{"raid", "1"}}})}}});
  const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  // The failure comes before the first drive discovery, so spare 6 is already standing in for
  // drive 1 when it is first published. Drive 1 itself must still read as a data drive, which is
  // why the loop below includes it.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));

  const Core::OperationReturn result = Perform<Operations::DiscoverPhysicalDrive>(device);
  EXPECT_THAT(result, Succeeded());
  std::map<unsigned, DevicePtr> drives = DrivesUnder(device);
  // This has to be a fatal check: operator[] on the map would insert an empty pointer for a
  // missing number, and the lines below would dereference it.
  ASSERT_EQ(8u, drives.size());  // no drive 8: a tape is not a disk
  for (unsigned n : {0, 1, 2, 3, 4, 5}) {
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA", Role(drives[n])) << n;
    // A data drive must lack the attribute altogether. A value of FALSE is reserved for a spare
    // that is not in use, as the next test shows.
    EXPECT_FALSE(drives[n]->HasAttribute("ATTR_NAME_IS_ACTIVE_SPARE")) << n;
    EXPECT_FALSE(IsTransient(drives[n])) << n;
  }
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_SPARE", Role(drives[6]));
  EXPECT_EQ("ATTR_VALUE_IS_ACTIVE_SPARE_TRUE", Text(drives[6], "ATTR_NAME_IS_ACTIVE_SPARE"));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Role(drives[7]));
  // The unique id is the controller's own id followed by ",PD:" and the drive number, here 5.
  EXPECT_EQ(Text(device, "ATTR_NAME_UNIQUE_ID") + ",PD:5", Text(drives[5], "ATTR_NAME_UNIQUE_ID"));
  // Enclosure-index mode: the library lists drive n as n itself.
  for (const auto& [n, drive] : drives) EXPECT_NE(nullptr, LibraryHandle(drive)) << n;
}

// The one logical drive is number 3: numbers 0 to 2 read as not configured
// and do not end the walk.
TEST(PhysicalDriveDiscovery, SpareStaysInactiveUntilADriveFails) {
  json controller = Controller("PENRITH", "PD-SPARE", 3);
  controller["physicalDrives"] = DrivesNumbered({0, 1, 2});
  controller["arrays"] = json::array({{{"drives", {0, 1}},
                                       {"spares", {2}},
                                       {"logicalDrives", json::array({{{"raid", "1"}, {"number", 3}}})}}});
  const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  Perform<Operations::DiscoverPhysicalDrive>(device);
  // Both drives of the RAID 1 pair still work, so spare 2 is published with an explicit FALSE.
  EXPECT_EQ("ATTR_VALUE_IS_ACTIVE_SPARE_FALSE", Text(DrivesUnder(device).at(2), "ATTR_NAME_IS_ACTIVE_SPARE"));

  // Found again after the failure: the same device object, its attributes
  // replaced by the new instance's.
  const DevicePtr before = DrivesUnder(device).at(2);
  // Drive 0 is one half of the mirror, so its failure is what brings spare 2 into use. The tree
  // shows nothing of this until the discovery on the next line runs.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 0));
  Perform<Operations::DiscoverPhysicalDrive>(device);
  EXPECT_EQ(before.Get(), DrivesUnder(device).at(2).Get());
  // The value is read through the pointer taken before the failure. Together with the identity
  // check above, this shows that the held object was updated and that callers need not look the
  // drive up again.
  EXPECT_EQ("ATTR_VALUE_IS_ACTIVE_SPARE_TRUE", Text(before, "ATTR_NAME_IS_ACTIVE_SPARE"));
}

// The array now holds drives 0 to 3, while its logical drive lists 0 to 4 as original drives.
// Drive 4 is the difference between the two lists: it is published as a data drive and also marked
// transient, and the four that appear in both lists are not marked.
TEST(PhysicalDriveDiscovery, DrivesOnlyInTheOriginalConfigurationAreTransientData) {
  json controller = Controller("PENRITH", "PD-MOVE", 3);
  controller["physicalDrives"] = DrivesNumbered({0, 1, 2, 3, 4});
  controller["arrays"] =
      json::array({{{"drives", {0, 1, 2, 3}},
                    {"logicalDrives", json::array({{{"raid", "5"}, {"originalDrives", {0, 1, 2, 3, 4}}}})}}});
  const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  EXPECT_THAT(Perform<Operations::DiscoverPhysicalDrive>(device), Succeeded());
  std::map<unsigned, DevicePtr> drives = DrivesUnder(device);
  ASSERT_EQ(5u, drives.size());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA", Role(drives[4]));
  EXPECT_TRUE(IsTransient(drives[4]));
  for (unsigned n : {0, 1, 2, 3}) EXPECT_FALSE(IsTransient(drives[n])) << n;
}

// The simulated controller reports four drives and no arrays. The array is published into the tree
// by hand, so the roles of drives 9, 10 and 11 can come only from that array's own maps, and drive
// 12, which is in none of them, stays unassigned.
TEST(PhysicalDriveDiscovery, ArrayWithoutLogicalDrivesNamesItsDrives) {
  json controller = Controller("PENRITH", "PD-NEWARRAY", 3);
  controller["physicalDrives"] = DrivesNumbered({9, 10, 11, 12});
  const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  // The drive maps are built for a BMICDevice, which a plain device pointer does not offer, so the
  // reference is reached by way of the ArrayController class.
  BMICDevice& bmic = static_cast<Schema::ArrayController&>(*device);
  PhysicalDriveMap data(bmic);
  PhysicalDriveMap spare(bmic);
  data.Set(9, true);
  data.Set(10, true);
  spare.Set(11, true);
  const PhysicalDriveMap none(bmic);
  const LogicalDriveMap noLogicalDrives(bmic);
  // Of the five drive maps the array takes, the first holds data drives 9 and 10 and the third
  // holds spare 11; the other three are empty. The logical drive map is empty too, which leaves
  // the discovery no logical drive to read roles from.
  Core::DevicePublisher::Publish(
      *device, Common::shared_ptr<Core::Device>(
                   new Schema::Array(0, noLogicalDrives, data, none, spare, none, none, {}, 0, false)));
  Perform<Operations::DiscoverPhysicalDrive>(device);
  std::map<unsigned, DevicePtr> drives = DrivesUnder(device);
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA", Role(drives.at(9)));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA", Role(drives.at(10)));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_SPARE", Role(drives.at(11)));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Role(drives.at(12)));

  // An array a configuration operation removed no longer counts.
  static_cast<Schema::Array&>(*ChildrenOfType(device, "ATTR_VALUE_TYPE_ARRAY").at(0)).SetRemoved(true);
  // The removed array is still a child of the controller and its maps still name drive 9. Only the
  // flag has changed, so a second discovery must skip the array and turn the drive from data to
  // unassigned.
  Perform<Operations::DiscoverPhysicalDrive>(device);
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Role(DrivesUnder(device).at(9)));
}

// Enclosure-index mode: the drives of boxes that report bays belong to the
// cages; a box without bays that is not one of the maker's server boxes
// leaves its drives at the controller level.
TEST(PhysicalDriveDiscovery, EnclosureIndexModeSplitsDrivesBetweenCagesAndController) {
  json controller = Controller("PENRITH", "PD-CAGES", 3);
  controller["enclosures"] =
      json::array({{{"port", "1I"}, {"box", 1}, {"bays", 4}},
                   {{"port", "2I"}, {"box", 1}, {"bays", 0}, {"vendor", "OTHER"}, {"product", "JBOD BOX"}}});
  // Drives 0 to 2 go into the box with four bays and drives 3 and 4 into the box with none, so
  // each side of the split has drives to claim.
  json drives = DrivesNumbered({0, 1, 2}, "1I", 1);
  drives.push_back(Drive(3, "2I", 1));
  drives.push_back(Drive(4, "2I", 1));
  controller["physicalDrives"] = drives;
  const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  EXPECT_THAT(Perform<Operations::DiscoverPhysicalDrive>(device), Succeeded());
  std::map<unsigned, DevicePtr> atController = DrivesUnder(device);
  // The map is sorted, so a lowest key of 3, a highest of 4 and the size of two checked next pin
  // the set down to exactly those drives.
  EXPECT_EQ((std::vector<unsigned>{3, 4}),
            (std::vector<unsigned>{atController.begin()->first, atController.rbegin()->first}));
  EXPECT_EQ(2u, atController.size());

  const DevicePtr enclosure = AddEnclosure(device, 0, 0);  // enclosure index 0
  EXPECT_THAT(Perform<Operations::DiscoverDriveCage>(enclosure), Succeeded());
  const std::vector<DevicePtr> cages = ChildrenOfType(enclosure, "ATTR_VALUE_TYPE_DRIVE_CAGE");
  // Stops the test before cages[0] is used if the enclosure gave no cage. Having exactly one also
  // means that the three drives below can have landed in only one place.
  ASSERT_EQ(1u, cages.size());
  EXPECT_THAT(Perform<Operations::DiscoverPhysicalDrive>(cages[0]), Succeeded());
  std::map<unsigned, DevicePtr> inCage = DrivesUnder(cages[0]);
  ASSERT_EQ(3u, inCage.size());
  EXPECT_EQ(0u, inCage.begin()->first);
  // The unique id hangs on the controller, not on the cage.
  EXPECT_EQ(Text(device, "ATTR_NAME_UNIQUE_ID") + ",PD:2", Text(inCage.at(2), "ATTR_NAME_UNIQUE_ID"));
}

// The controller and each of its cages read the same logical drives: within
// one pass a cage may take them from an earlier reading, but only while the
// cached replies it came from are the ones the cache still answers.
TEST(PhysicalDriveDiscovery, CageFollowsTheLogicalDrivesAsTheCacheAnswersThemNow) {
  CacheModuleSwitches on{2, 1, 2, 2};
  ASSERT_EQ(0u, SetCacheModuleSwitches(&on));
  json controller = Controller("PENRITH", "PD-CAGE-SPARE", 3);
  controller["enclosures"] = json::array({{{"port", "1I"}, {"box", 1}, {"bays", 4}}});
  controller["physicalDrives"] = DrivesNumbered({0, 1, 2}, "1I", 1);
  controller["arrays"] =
      json::array({{{"drives", {0, 1}}, {"spares", {2}}, {"logicalDrives", json::array({{{"raid", "1"}}})}}});
  const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  const DevicePtr enclosure = AddEnclosure(device, 0, 0);
  // The cage must exist before the pass begins, since the drive discovery below runs on it
  // directly.
  ASSERT_THAT(Perform<Operations::DiscoverDriveCage>(enclosure), Succeeded());
  const DevicePtr cage = ChildrenOfType(enclosure, "ATTR_VALUE_TYPE_DRIVE_CAGE").at(0);
  const SELK_HANDLE handle =
      static_cast<ConcreteBMICDevice&>(static_cast<Schema::ArrayController&>(*device)).GetHandle();
  // The test depends on replies being kept for this handle. Without that, every discovery would
  // read the controller afresh, and the checks below would pass without any reuse having been put
  // to the test.
  ASSERT_TRUE(CacheKeepsReplies(handle));
  // Looks the drive up again on each call, so the value is the one left by the latest discovery of
  // the cage.
  const auto activeSpare = [&] { return Text(DrivesUnder(cage).at(2), "ATTR_NAME_IS_ACTIVE_SPARE"); };

  {
    // All three discoveries below share this one scope, the one after the failure included. An
    // earlier reading that was reused without checking the cache would therefore still be at hand
    // and would give the old answer.
    Core::PassMemo::Scope pass;
    // The controller goes first, so that the cage discovered next can take the logical drives from
    // a reading already made in this pass.
    EXPECT_THAT(Perform<Operations::DiscoverPhysicalDrive>(device), Succeeded());
    EXPECT_THAT(Perform<Operations::DiscoverPhysicalDrive>(cage), Succeeded());
    EXPECT_EQ("ATTR_VALUE_IS_ACTIVE_SPARE_FALSE", activeSpare());
    // The cage's drives are bound to the library's handles listed for the
    // controller, each its own.
    std::set<SELK_HANDLE> handles;
    for (const auto& [n, drive] : DrivesUnder(cage)) {
      EXPECT_NE(nullptr, LibraryHandle(drive)) << n;
      handles.insert(LibraryHandle(drive));
    }
    // Three distinct handles for three drives: a set drops duplicates, so two drives bound to the
    // same library entry would leave fewer.
    EXPECT_EQ(3u, handles.size());

    // A data drive fails and the caches are cleared: the spare stands in.
    ASSERT_TRUE(SelkSim::Control::FailDrive(0, 0));
    // Clearing comes after the failure; otherwise the cached replies from before it would still
    // answer. The pass is still open, so the TRUE expected below requires the cage to drop the
    // earlier reading and ask again.
    DeviceCacheSwitches clear{handle, 0, 0, 4};
    ASSERT_EQ(0u, SetDeviceCacheSwitches(&clear));
    EXPECT_THAT(Perform<Operations::DiscoverPhysicalDrive>(cage), Succeeded());
    EXPECT_EQ("ATTR_VALUE_IS_ACTIVE_SPARE_TRUE", activeSpare());
  }
  // The switches belong to the cache module and not to this controller, so they are set back for
  // the tests that run later in the same process.
  CacheModuleSwitches off{1, 1, 1, 1};
  SetCacheModuleSwitches(&off);
}

// Port mode: a maker's box at port 0, box 1 puts drive numbers 16 to 31 into
// the cage (the controller reports no boxes per port, so the cage takes its
// own bay map); library numbers are 128 above the controller's.
TEST(PhysicalDriveDiscovery, PortModeLeavesInternalBoxDrivesToTheCage) {
  json controller = Controller("PENRITH", "PD-PORTS", 3);
  controller["sas"] = false;
  controller["ports"] = json::array({{{"name", "1I"}}, {{"name", "2I"}}});
  controller["enclosures"] = json::array({{{"port", "1I"}, {"box", 1}, {"bays", 8}}});
  // Drives 16 and 17 fall in the range 16 to 31 of the internal box and are left to the cage.
  // Drive 2, on the other port, lies outside it and is the only one the controller publishes.
  json drives = DrivesNumbered({16, 17}, "1I", 1);
  drives.push_back(Drive(2, "2I", 0));
  controller["physicalDrives"] = drives;
  const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  Perform<Operations::DiscoverPhysicalDrive>(device);
  std::map<unsigned, DevicePtr> atController = DrivesUnder(device);
  ASSERT_EQ(1u, atController.size());
  // Finding the handle takes the offset of 128: controller drive 2 is number 130 in the library's
  // list, and drive 17, checked in the cage below, is 145.
  EXPECT_NE(nullptr, LibraryHandle(atController.at(2)));

  // Port 0 and box 1 are the address that the range 16 to 31 belongs to, so the cage found under
  // this enclosure claims drives 16 and 17.
  const DevicePtr enclosure = AddEnclosure(device, 0, 1);
  Perform<Operations::DiscoverDriveCage>(enclosure);
  const std::vector<DevicePtr> cages = ChildrenOfType(enclosure, "ATTR_VALUE_TYPE_DRIVE_CAGE");
  ASSERT_EQ(1u, cages.size());
  Perform<Operations::DiscoverPhysicalDrive>(cages[0]);
  std::map<unsigned, DevicePtr> inCage = DrivesUnder(cages[0]);
  ASSERT_EQ(2u, inCage.size());
  EXPECT_NE(nullptr, LibraryHandle(inCage.at(17)));
}

// A storage system's drives hang on the system, keyed by it.
TEST(PhysicalDriveDiscovery, StorageSystemPublishesItsOwnDrives) {
  // The drives and the array are described on the box itself and not on its controller entry,
  // which has only a serial number and a path. Drive 3 is left out of the array so that an
  // unassigned drive is covered as well.
  json box = {
      {"productId", "KESTREL 2000    "},
      {"chassisSerialNumber", "BOX-PD"},
      {"physicalDrives", DrivesNumbered({0, 1, 2, 3})},
      {"arrays", json::array({{{"drives", {0, 1, 2}}, {"logicalDrives", json::array({{{"raid", "5"}}})}}})},
      {"controllers",
       json::array({{{"serialNumber", "BOX-CTL"}, {"paths", json::array({{{"host", "fibre:0"}}})}}})}};
  Load(json{
      {"fibreAdapters", json::array({{{"nodeWwn", "2000001B32A0B0C0"}, {"portWwn", "2100001B32A0B0C0"}}})},
      {"storageSystems", json::array({box})}});
  const DevicePtr root = MakeRoot();
  ASSERT_THAT(Perform<Operations::DiscoverStorageSystem>(root), Succeeded());
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_EQ(1u, systems.size());
  const Core::OperationReturn result = Perform<Operations::DiscoverPhysicalDrive>(systems[0]);
  EXPECT_THAT(result, Succeeded());
  std::map<unsigned, DevicePtr> drives = DrivesUnder(systems[0]);
  ASSERT_EQ(4u, drives.size());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA", Role(drives[2]));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Role(drives[3]));
  // The key is built from the chassis serial number BOX-PD. The serial number of the controller
  // inside, BOX-CTL, plays no part in it.
  EXPECT_EQ("SS:BOX-PD,PD:3", Text(drives[3], "ATTR_NAME_UNIQUE_ID"));
}

TEST(PhysicalDriveDiscovery, FailedIdentifyPublishesNothing) {
  json controller = Controller("PENRITH", "PD-FAIL", 3);
  controller["physicalDrives"] = DrivesNumbered({0, 1});
  const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  // The fault is armed only after the controller has been discovered, and for a single command, so
  // it strikes the first command the drive discovery sends on this handle. One failure there must
  // be enough to leave the tree without drives.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(
      static_cast<Schema::ArrayController&>(*device).ConcreteBMICDevice::GetHandle(), 1, fault));
  const Core::OperationReturn result = Perform<Operations::DiscoverPhysicalDrive>(device);
  EXPECT_THAT(result, Failed());
  // The sense data of the failed command has to reach the caller in the result, not just the fact
  // of the failure.
  EXPECT_TRUE(result.HasAttribute("ATTR_NAME_SCSI_SENSE_KEY"));
  EXPECT_TRUE(DrivesUnder(device).empty());
}

// One hand-built controller is taken through three states: no location set by the test, remote,
// then local. Only the location changes between the checks, so the change of answer comes from
// that attribute alone.
TEST(PhysicalDriveDiscovery, FilterAdmitsLocalControllersCagesAndStorageSystems) {
  Operations::DiscoverPhysicalDrive operation;
  const DevicePtr remote(new Schema::ArrayController(nullptr, 0, 32, 128, "R"));
  EXPECT_FALSE(operation.Filter()->Apply(remote).IsAvailable());
  remote->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  const Core::FilterReturn refused = operation.Filter()->Apply(remote);
  EXPECT_FALSE(refused.IsAvailable());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            std::string(refused.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr()));
  remote->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL"));
  EXPECT_TRUE(operation.Filter()->Apply(remote).IsAvailable());
  const DevicePtr root = MakeRoot();  // any other type passes
  EXPECT_TRUE(operation.Filter()->Apply(root).IsAvailable());
}

}  // namespace
