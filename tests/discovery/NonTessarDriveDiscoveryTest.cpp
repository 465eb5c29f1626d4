// The drives behind another maker's controller: identity from SCSI or ATA,
// keys, and what is left out.

#include <gtest/gtest.h>

#include <string>

#include "core/ReenumeratePredicates.h"
#include "discovery/DeviceTree.h"
#include "discovery/NonTessarDriveDiscovery.h"
#include "discovery/OtherControllerDiscovery.h"
#include "registry/Startup.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// These tests put drives behind a simulated controller of another maker, run the controller
// discovery and then the drive discovery, and compare the published children with the identity
// each drive was given. OtherMakerEstate wraps a list of drives into an estate, and DiscoverEstate
// loads it and returns the root with the controller, which stays null if there was not exactly
// one. The last test takes another path: it lets the start-up operations build the tree and then
// rescans it. Callers have to check the controller before they ask for its children.
const char kDriveType[] = "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE";

// The PCI address matters to the expected keys: bus 7, device 0 and function 0 return as two
// digits each in the controller's id NONTSC:070000, which is also part of the key of a drive
// without identity.
json OtherMakerEstate(const json& drives) {
  return json{{"otherControllers", json::array({{{"pci", {{"bus", 7}, {"device", 0}, {"function", 0}}},
                                                 {"description", "Other RAID controller"},
                                                 {"deviceName", "oraid0"},
                                                 {"drives", drives}}})}};
}

// The root (kept alive) and its one other-maker controller after both
// discoveries ran.
struct Discovered {
  DevicePtr root;
  // Null when the estate did not yield exactly one controller, so each test asserts on it before
  // use.
  DevicePtr controller;
};

Core::OperationReturn DiscoverDrives(const DevicePtr& controller) {
  return Perform<Operations::DiscoverNonTessarPhysicalDrive>(controller);
}

Discovered DiscoverEstate(const json& drives) {
  Load(OtherMakerEstate(drives));
  // The root is made after Load, and the controller discovery must run on it before there is a
  // device on which drives can be discovered.
  Discovered found{MakeRoot(), DevicePtr()};
  Perform<Operations::DiscoverNonTessarController>(found.root);
  const std::vector<DevicePtr> controllers =
      ChildrenOfType(found.root, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER");
  // An ASSERT cannot be used in a function that returns a value, so the failure is only recorded
  // here and the condition below keeps controllers[0] from being read out of an empty list.
  EXPECT_EQ(1u, controllers.size());
  if (controllers.size() == 1) {
    found.controller = controllers[0];
    EXPECT_THAT(DiscoverDrives(found.controller), Succeeded());
  }
  return found;
}

// Turns a missing attribute into a text of its own, so that a comparison can tell an attribute
// that was not published from one with an empty value.
std::string TextOr(const DevicePtr& device, const char* name) {
  return device->HasAttribute(name) ? Text(device, name) : "<none>";
}

// One row of the identity table. A row that gives only a name and a drive leaves uniqueId null and
// thereby expects the drive to be left out. A row with a uniqueId must also fill the fields from
// interface to totalBlocks, because these are compared with a std::string without a null check.
struct DriveCase {
  const char* name;
  json drive;
  const char* uniqueId = nullptr;  // nullptr: not published
  const char* wwid = nullptr;      // nullptr: not shown
  const char* interface = nullptr;
  const char* model = nullptr;
  const char* serial = nullptr;
  const char* firmware = nullptr;
  const char* totalBlocks = nullptr;
};

TEST(NonTessarDriveDiscovery, EachDriveWithItsIdentity) {
  const json sas = {{"interface", "SAS"}, {"model", "OM600SAS"},  {"serialNumber", "OMD00071"},
                    {"firmware", "OM02"}, {"blocks", 1172123568}, {"wwid", "5000C50012345671"}};
  const json sata = {{"interface", "SATA"}, {"model", "OM2000SATA"}, {"serialNumber", "OMS00042"},
                     {"firmware", "OM0C"},  {"blocks", 3907029168},  {"wwid", "5000C50099887766"}};
  // Takes the drive by value, so the shared sas and sata bases stay unchanged from row to row.
  // update overwrites the keys named in the changes and keeps the others: with(sata, {{"firmware",
  // "OM1A2B"}}) still has the model, serial number and WWN of sata.
  auto with = [](json drive, const json& changes) {
    drive.update(changes);
    return drive;
  };
  // The two large rows reach the 64-bit count by different routes. 17179869184 is 2^34 blocks of
  // 512 bytes, too many for a 32-bit count. With 4096-byte blocks the same capacity is 2^31
  // blocks, which does fit in 32 bits, but multiplying by 8 to get 512-byte blocks gives 2^34
  // again, so the conversion itself needs 64 bits.
  const DriveCase cases[] = {
      {"sas disk", sas, "NONTSPD:5000C50012345671", "5000C50012345671", "ATTR_VALUE_INTERFACE_SAS",
       "OM600SAS", "OMD00071", "OM02", "1172123568"},
      {"sas solid state", with(sas, {{"media", "solidState"}}), "NONTSPD:5000C50012345671",
       "5000C50012345671", "ATTR_VALUE_INTERFACE_SAS_SSD", "OM600SAS", "OMD00071", "OM02", "1172123568"},
      // Without the characteristics page the rate comes from the geometry page.
      {"sas ssd, geometry page", with(sas, {{"media", "solidState"}, {"characteristicsPage", false}}),
       "NONTSPD:5000C50012345671", "5000C50012345671", "ATTR_VALUE_INTERFACE_SAS_SSD", "OM600SAS", "OMD00071",
       "OM02", "1172123568"},
      {"sas disk, geometry page", with(sas, {{"characteristicsPage", false}}), "NONTSPD:5000C50012345671",
       "5000C50012345671", "ATTR_VALUE_INTERFACE_SAS", "OM600SAS", "OMD00071", "OM02", "1172123568"},
      // 4096-byte blocks are counted in 512-byte blocks.
      {"sas 4k blocks", with(sas, {{"blockLength", 4096}}), "NONTSPD:5000C50012345671", "5000C50012345671",
       "ATTR_VALUE_INTERFACE_SAS", "OM600SAS", "OMD00071", "OM02", "1172123568"},
      // Beyond 2^32 blocks the 16-byte capacity read gives the count.
      {"sas large", with(sas, {{"blocks", 17179869184ull}}), "NONTSPD:5000C50012345671", "5000C50012345671",
       "ATTR_VALUE_INTERFACE_SAS", "OM600SAS", "OMD00071", "OM02", "17179869184"},
      {"sas large 4k", with(sas, {{"blocks", 17179869184ull}, {"blockLength", 4096}}),
       "NONTSPD:5000C50012345671", "5000C50012345671", "ATTR_VALUE_INTERFACE_SAS", "OM600SAS", "OMD00071",
       "OM02", "17179869184"},
      {"sata disk", sata, "NONTSPD:5000C50099887766", "5000C50099887766", "ATTR_VALUE_INTERFACE_SATA",
       "OM2000SATA", "OMS00042", "OM0C", "3907029168"},
      {"sata solid state", with(sata, {{"media", "solidState"}}), "NONTSPD:5000C50099887766",
       "5000C50099887766", "ATTR_VALUE_INTERFACE_SATA_SSD", "OM2000SATA", "OMS00042", "OM0C", "3907029168"},
      {"sata behind an expander", with(sata, {{"interfaceKind", 3}}), "NONTSPD:5000C50099887766",
       "5000C50099887766", "ATTR_VALUE_INTERFACE_SATA", "OM2000SATA", "OMS00042", "OM0C", "3907029168"},
      // A full 8-character revision keeps its last four characters.
      {"sata long firmware", with(sata, {{"firmware", "OM1A2B3C"}}), "NONTSPD:5000C50099887766",
       "5000C50099887766", "ATTR_VALUE_INTERFACE_SATA", "OM2000SATA", "OMS00042", "2B3C", "3907029168"},
      {"sata short firmware", with(sata, {{"firmware", "OM1A2B"}}), "NONTSPD:5000C50099887766",
       "5000C50099887766", "ATTR_VALUE_INTERFACE_SATA", "OM2000SATA", "OMS00042", "OM1A2B", "3907029168"},
      // Without a WWN the serial number is the key, and no WWID is shown.
      {"sata without wwn", with(sata, {{"wwid", "0000000000000000"}}), "NONTSPD:OMS00042", nullptr,
       "ATTR_VALUE_INTERFACE_SATA", "OM2000SATA", "OMS00042", "OM0C", "3907029168"},
      {"unknown interface 0", with(sata, {{"interfaceKind", 0}}), nullptr},
      {"unknown interface 4", with(sata, {{"interfaceKind", 4}}), nullptr},
      {"sas tape", with(sas, {{"peripheralType", 1}}), nullptr},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row loads an estate of its own with a single drive, so nothing found for an earlier
    // row can satisfy a later one.
    const Discovered found = DiscoverEstate(json::array({c.drive}));
    ASSERT_NE(nullptr, found.controller.Get());
    const std::vector<DevicePtr> drives = ChildrenOfType(found.controller, kDriveType);
    // DiscoverEstate has already checked that the discovery succeeded, so a drive that does not
    // qualify is skipped quietly and is not an error of the operation.
    if (c.uniqueId == nullptr) {
      EXPECT_TRUE(drives.empty());
      continue;
    }
    // Guards drives[0]; a failure here ends the whole test, and the rows after it are not run.
    ASSERT_EQ(1u, drives.size());
    const DevicePtr& drive = drives[0];
    EXPECT_EQ(c.uniqueId, Text(drive, "ATTR_NAME_UNIQUE_ID"));
    EXPECT_EQ(c.wwid != nullptr ? c.wwid : "<none>", TextOr(drive, "ATTR_NAME_WWID"));
    EXPECT_EQ(c.interface, TextOr(drive, "ATTR_NAME_INTERFACE"));
    EXPECT_EQ(c.model, TextOr(drive, "ATTR_NAME_DRIVE_MODEL"));
    EXPECT_EQ(c.serial, TextOr(drive, "ATTR_NAME_SERIAL_NUMBER"));
    EXPECT_EQ(c.firmware, TextOr(drive, "ATTR_NAME_FIRMWARE_REVISION"));
    EXPECT_EQ(c.totalBlocks, TextOr(drive, "ATTR_NAME_TOTAL_BLOCKS"));
  }
}

// Drives with neither WWN nor serial number stay apart, each keyed by its
// controller and its place in the library's list, and keep their identity
// when discovered again.
TEST(NonTessarDriveDiscovery, DrivesWithoutAnyIdentityStayApart) {
  const json anonymous = {{"interface", "SATA"}, {"wwid", "0000000000000000"}, {"serialNumber", ""}};
  const json named = {{"interface", "SATA"}, {"wwid", "5000C500AABBCC01"}};
  // The named drive stands between the two anonymous ones on purpose. The place in the key counts
  // all drives, so the second anonymous drive gets P:2; a count of anonymous drives alone would
  // give P:1.
  const Discovered found = DiscoverEstate(json::array({anonymous, named, anonymous}));
  ASSERT_NE(nullptr, found.controller.Get());
  std::vector<DevicePtr> drives = ChildrenOfType(found.controller, kDriveType);
  ASSERT_EQ(3u, drives.size());
  EXPECT_EQ("NONTSPD:NONTSC:070000,P:0", Text(drives[0], "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ("NONTSPD:5000C500AABBCC01", Text(drives[1], "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ("NONTSPD:NONTSC:070000,P:2", Text(drives[2], "ATTR_NAME_UNIQUE_ID"));
  // The key made up from the controller and the place stays a key: it is not shown as a serial
  // number or WWID.
  EXPECT_FALSE(drives[0]->HasAttribute("ATTR_NAME_SERIAL_NUMBER"));
  EXPECT_FALSE(drives[0]->HasAttribute("ATTR_NAME_WWID"));

  EXPECT_THAT(DiscoverDrives(found.controller), Succeeded());
  const std::vector<DevicePtr> again = ChildrenOfType(found.controller, kDriveType);
  ASSERT_EQ(3u, again.size());
  for (size_t i = 0; i < again.size(); ++i) {
    // Compares addresses, not attributes: a second discovery has to keep the very same device
    // objects. The first vector still holds them, so a new device cannot turn up at an old
    // address.
    EXPECT_EQ(drives[i].Get(), again[i].Get());
  }
}

// The serial number page's own length byte may claim more than the 255-byte
// reply holds; such a serial number is refused, one that just fits is kept.
TEST(NonTessarDriveDiscovery, SerialNumberPageLengthIsBoundedByTheReply) {
  // The page starts with a 4-byte header, so 4 + 251 = 255 fills the reply exactly, while 4 + 255
  // = 259 runs past its end. 255 is also the largest value the length byte can express.
  const std::string fits(251, 'S');
  const std::string tooLong(255, 'L');
  // Each drive has its own WWN, so its key does not depend on the serial number and both can be
  // looked up whatever happens to it.
  const json drives =
      json::array({{{"interface", "SAS"}, {"wwid", "5000C50000000001"}, {"serialNumber", fits}},
                   {{"interface", "SAS"}, {"wwid", "5000C50000000002"}, {"serialNumber", tooLong}}});
  const Discovered found = DiscoverEstate(drives);
  ASSERT_NE(nullptr, found.controller.Get());
  const DevicePtr first = ChildWith(found.controller, "ATTR_NAME_UNIQUE_ID", "NONTSPD:5000C50000000001");
  const DevicePtr second = ChildWith(found.controller, "ATTR_NAME_UNIQUE_ID", "NONTSPD:5000C50000000002");
  ASSERT_NE(nullptr, first.Get());
  ASSERT_NE(nullptr, second.Get());
  EXPECT_EQ(fits, Text(first, "ATTR_NAME_SERIAL_NUMBER"));
  // Refusing the serial number costs the drive this one attribute only; it is still published,
  // with its WWID.
  EXPECT_FALSE(second->HasAttribute("ATTR_NAME_SERIAL_NUMBER"));
  EXPECT_EQ("5000C50000000002", Text(second, "ATTR_NAME_WWID"));
}

// Through the start-up tables: the drives appear under their controller; a
// drive that no longer answers is dropped by the next re-enumeration and
// comes back, under the same identity, once it answers again.
TEST(NonTessarDriveDiscovery, StartupDiscoveryAndRescanFollowTheDrives) {
  const json first = {{"interface", "SAS"}, {"wwid", "5000C50012345671"}};
  const json second = {{"interface", "SATA"}, {"wwid", "5000C50012345672"}};
  Load(OtherMakerEstate(json::array({first, second})));
  // The estate must be loaded first, because the start-up operations discover what is there: the
  // root fetched below already has the controller and its drives, without any Perform in this
  // test.
  EnableStartupOperations(false);
  const DevicePtr root = GetDeviceTreeRoot();
  ASSERT_NE(nullptr, root.Get());
  const DevicePtr controller = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "NONTSC:070000");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ(2u, ChildrenOfType(controller, kDriveType).size());
  const DevicePtr sas = ChildWith(controller, "ATTR_NAME_UNIQUE_ID", "NONTSPD:5000C50012345671");
  ASSERT_NE(nullptr, sas.Get());

  // The transport side of the device gives the handle that aims the fault at this drive alone, so
  // the SATA drive goes on answering.
  ConcreteSCSIDevice* transport = dynamic_cast<ConcreteSCSIDevice*>(sas.Get());
  ASSERT_NE(nullptr, transport);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x04, 0x44);
  // The fault covers one command. The first rescan uses it up and loses the drive, and the second
  // finds the drive answering again without anything being reset here.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(transport->GetHandle(), 1, fault));
  TopLevelReenumeratePredicate predicate(root);
  RescanDeviceTree(false, predicate);
  // Read through the controller pointer obtained before the rescan, so this also relies on the
  // controller device staying in the tree while its child is dropped.
  std::vector<DevicePtr> drives = ChildrenOfType(controller, kDriveType);
  ASSERT_EQ(1u, drives.size());
  EXPECT_EQ("NONTSPD:5000C50012345672", Text(drives[0], "ATTR_NAME_UNIQUE_ID"));

  RescanDeviceTree(false, predicate);
  drives = ChildrenOfType(controller, kDriveType);
  EXPECT_EQ(2u, drives.size());
  // The count alone could be met by a drive under another key, so the returning drive is looked up
  // by its old id.
  EXPECT_NE(nullptr, ChildWith(controller, "ATTR_NAME_UNIQUE_ID", "NONTSPD:5000C50012345671").Get());
}

}  // namespace
