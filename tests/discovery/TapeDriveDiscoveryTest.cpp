// Tape drive discovery: which tapes a controller, a drive cage and a storage
// system take, with their address, inquiry texts, serial number, tape-boot
// mode and paths, in enclosure-index and port mode.

#include <gtest/gtest.h>

#include "commands/DriveMap.h"
#include "common/Any.h"
#include "core/DeviceSubscriber.h"
#include "core/ReenumeratePredicates.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/DeviceTree.h"
#include "discovery/StorageSystemDiscovery.h"
#include "discovery/TapeDriveDiscovery.h"
#include "registry/Startup.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/TapeDrive.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

const char kTape[] = "ATTR_VALUE_TYPE_TAPE_DRIVE";

// Drive 0 and tape 1 in the internal cage (port 1I, box 1); tapes 2 (in
// tape-boot mode) and 3 (another maker's) outside any box.
json TapeEstate(bool sas = true) {
  json controller = Controller("PENRITH", "TAPE-CTL-1", 3);
  // Chooses the numbering: true gives enclosure-index mode, false gives port mode.
  controller["sas"] = sas;
  controller["ports"] = json::array({{{"name", "1I"}}, {{"name", "2I"}}});
  // With SAS off the box gets a product that is not one of the server's own, so there is no
  // internal cage and the tape at box 1 falls to the controller.
  controller["enclosures"] = json::array({{{"port", "1I"},
                                           {"box", 1},
                                           {"bays", 12},
                                           {"vendor", "VELKA"},
                                           {"product", sas ? "BASTRION 12LFF" : "OTHER BOX"}}});
  // Takes device number 0, which is why the tapes below are numbered 1, 2 and 3 in the order
  // listed. Adding a drive here would shift the numbers and the unique ids that the tests expect.
  controller["physicalDrives"] = json::array({{{"port", "1I"}, {"box", 1}, {"bay", 1}}});
  controller["tapeDrives"] = json::array(
      {{{"port", "1I"}, {"box", 1}, {"bay", 5}, {"serialNumber", "TAPE-IN-CAGE"}},
       {{"port", "2I"}, {"box", 0}, {"bay", 0}, {"serialNumber", "TAPE-BOOT"}, {"bootMode", true}},
       {{"port", "2I"},
        {"box", 0},
        {"bay", 1},
        {"vendor", "OTHERCO"},
        {"model", "DAT 160"},
        {"serialNumber", "TAPE-OTHER"}}});
  return OneControllerEstate(controller);
}

// Runs the operation on a controller, a cage or a storage system; the tapes it takes become
// children of the device passed in.
Core::OperationReturn DiscoverTapes(const DevicePtr& device) {
  return Perform<Operations::DiscoverTapeDrive>(device);
}

// Looks only among the children of the given parent, so a null result also shows that a tape was
// not taken by that parent.
DevicePtr TapeWithSerial(const DevicePtr& parent, const std::string& serial) {
  return ChildWith(parent, "ATTR_NAME_SERIAL_NUMBER", serial);
}

// Runs the operation on the controller first, then on the cage, then on the controller again, so
// that each tape is seen to have exactly one owner and to survive a repeated run.
TEST(TapeDriveDiscovery, ControllerTakesTapesOutsideBoxesAndTheCageItsOwn) {
  Load(TapeEstate());
  const DevicePtr controller = DiscoveredController();
  // Must be set before the discovery, since it decides whether path lists are published; the next
  // test leaves it out and expects none.
  controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_MULTI_PATH_SUPPORTED", Common::Any(Common::string("ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE"))));
  ASSERT_THAT(DiscoverTapes(controller), Succeeded());
  ASSERT_EQ(2u, ChildrenOfType(controller, kTape).size());
  // This tape sits in the internal box, so the controller leaves it for the cage.
  EXPECT_EQ(nullptr, TapeWithSerial(controller, "TAPE-IN-CAGE").Get());

  const DevicePtr boot = TapeWithSerial(controller, "TAPE-BOOT");
  ASSERT_NE(nullptr, boot.Get());
  EXPECT_EQ("2", Text(boot, "ATTR_NAME_DEVICE_NUMBER"));
  // The id is built from the controller's serial number and the device number, not from the tape's
  // own serial: TAPE-CTL-1 and number 2.
  EXPECT_EQ("AC:TAPE-CTL-1,TD:2", Text(boot, "ATTR_NAME_UNIQUE_ID"));
  // A cast to a reference throws on a wrong type, so no separate null check is needed.
  EXPECT_NE(nullptr, dynamic_cast<Schema::TapeDrive&>(*boot).GetHandle())
      << "bound to the library's tape object";
  EXPECT_EQ("2I", Text(boot, "ATTR_NAME_PORT"));
  EXPECT_EQ("0", Text(boot, "ATTR_NAME_BOX"));
  EXPECT_EQ("0", Text(boot, "ATTR_NAME_BAY"));
  // Enclosure-index mode addresses a tape by port, box and bay, so the SCSI bus must stay unset.
  EXPECT_FALSE(boot->HasAttribute("ATTR_NAME_SCSI_BUS"));
  EXPECT_EQ("VELKA   ", Text(boot, "ATTR_NAME_VENDOR_ID"));
  EXPECT_EQ("LTO-6 TAPE      ", Text(boot, "ATTR_NAME_PRODUCT_ID"));
  EXPECT_EQ("J5DW", Text(boot, "ATTR_NAME_REVISION_LEVEL"));
  // A second set of inquiry texts is published beside the first; here only the vendor differs. The
  // other maker's tape below has no such set.
  EXPECT_EQ("DRUMMEL ", Text(boot, "ATTR_NAME_DRUMMEL_VENDOR_ID"));
  EXPECT_EQ("LTO-6 TAPE      ", Text(boot, "ATTR_NAME_DRUMMEL_PRODUCT_ID"));
  EXPECT_EQ("J5DW", Text(boot, "ATTR_NAME_DRUMMEL_REVISION_LEVEL"));
  EXPECT_EQ("ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_ENABLED", Text(boot, "ATTR_NAME_TAPEBOOT_MODE"))
      << "it presents itself as a CD drive";
  // Tape-boot mode has a status value of its own, so code that tests for the plain OK value will
  // not match this tape.
  EXPECT_EQ("ATTR_VALUE_STATUS_OK_TAPEBOOT_MODE", Text(boot, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_MULTI_DOMAIN_STATUS_OK", Text(boot, "ATTR_NAME_MULTI_DOMAIN_STATUS"));
  const Core::AttributeList paths = boot->GetValue("ATTR_NAME_MULTI_DOMAIN_PATHS").AsList();
  ASSERT_EQ(1u, paths.Size()) << "the one path present";
  const Core::AttributeMap path = paths.Begin()->AsMap();
  // Find is dereferenced without a check against the end, so the path entry must contain each name
  // looked up here.
  EXPECT_EQ("2I", Common::string(path.Find("ATTR_NAME_PORT")->second.ToString()));
  EXPECT_EQ("0", Common::string(path.Find("ATTR_NAME_BAY")->second.ToString()));
  EXPECT_EQ("ATTR_VALUE_IS_PATH_ACTIVE_TRUE",
            Common::string(path.Find("ATTR_NAME_IS_PATH_ACTIVE")->second.ToString()));

  const DevicePtr other = TapeWithSerial(controller, "TAPE-OTHER");
  ASSERT_NE(nullptr, other.Get());
  // Together with the enabled and disabled tapes this covers all three mode values asserted in
  // this test: another maker's tape counts as not supporting the mode, rather than having it
  // switched off.
  EXPECT_EQ("ATTR_VALUE_TAPEBOOT_MODE_NOT_SUPPORTED", Text(other, "ATTR_NAME_TAPEBOOT_MODE"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(other, "ATTR_NAME_STATUS"));
  EXPECT_FALSE(other->HasAttribute("ATTR_NAME_DRUMMEL_VENDOR_ID"));

  // The internal cage: its bays hold drive 0 and tape 1.
  PhysicalDriveMap bays(size_t(128));
  // The bits are device numbers, not bay numbers: tape 1 is in bay 5 but sets bit 1. Drive 0 is in
  // the map too, yet must not show up as a tape.
  bays.Set(0, true);
  bays.Set(1, true);
  // The cage is built by hand and published under the controller, so the test needs no cage
  // discovery. The new object goes straight into a shared pointer, which owns it from then on.
  Core::DevicePublisher::Publish(*controller,
                                 Common::shared_ptr<Core::Device>(new Schema::DriveCage(0, 1, "1I", bays)));
  const DevicePtr cage = ChildrenOfType(controller, "ATTR_VALUE_TYPE_DRIVE_CAGE").at(0);
  ASSERT_THAT(DiscoverTapes(cage), Succeeded());
  ASSERT_EQ(1u, ChildrenOfType(cage, kTape).size());
  const DevicePtr inCage = TapeWithSerial(cage, "TAPE-IN-CAGE");
  ASSERT_NE(nullptr, inCage.Get());
  EXPECT_EQ("1I", Text(inCage, "ATTR_NAME_PORT"));
  EXPECT_EQ("1", Text(inCage, "ATTR_NAME_BOX"));
  EXPECT_EQ("5", Text(inCage, "ATTR_NAME_BAY"));
  EXPECT_EQ("ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_DISABLED", Text(inCage, "ATTR_NAME_TAPEBOOT_MODE"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(inCage, "ATTR_NAME_STATUS"));

  // Found again: the same objects.
  const Core::Device* before = boot.Get();
  // The first object is still held by boot, so its address cannot be taken by a new one; an equal
  // address means the tape was kept.
  ASSERT_THAT(DiscoverTapes(controller), Succeeded());
  EXPECT_EQ(2u, ChildrenOfType(controller, kTape).size());
  EXPECT_EQ(before, TapeWithSerial(controller, "TAPE-BOOT").Get());
}

// Same estate as above but without the multi-path attribute: the list disappears while the overall
// path status is still published.
TEST(TapeDriveDiscovery, WithoutMultiPathNoPathList) {
  Load(TapeEstate());
  const DevicePtr controller = DiscoveredController();
  ASSERT_THAT(DiscoverTapes(controller), Succeeded());
  const DevicePtr boot = TapeWithSerial(controller, "TAPE-BOOT");
  ASSERT_NE(nullptr, boot.Get());
  EXPECT_FALSE(boot->HasAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS"));
  EXPECT_EQ("ATTR_VALUE_MULTI_DOMAIN_STATUS_OK", Text(boot, "ATTR_NAME_MULTI_DOMAIN_STATUS"));
}

TEST(TapeDriveDiscovery, PortModeAddressesBySCSIBusAndId) {
  Load(TapeEstate(false));
  const DevicePtr controller = DiscoveredController();
  ASSERT_THAT(DiscoverTapes(controller), Succeeded());
  // No internal box: every tape is the controller's. The controller answers
  // the inquiry only at the drive number + 128.
  ASSERT_EQ(3u, ChildrenOfType(controller, kTape).size());
  const DevicePtr tape = TapeWithSerial(controller, "TAPE-IN-CAGE");
  ASSERT_NE(nullptr, tape.Get());
  // The address follows from the device number: number 1 becomes id 1 on bus 0.
  EXPECT_EQ("1", Text(tape, "ATTR_NAME_DEVICE_NUMBER"));
  EXPECT_EQ("0", Text(tape, "ATTR_NAME_SCSI_BUS"));
  EXPECT_EQ("1", Text(tape, "ATTR_NAME_SCSI_ID"));
  // Port, box and bay are known to the estate but are not published for a controller's tape in
  // port mode; a storage system's tape differs, as the next test shows.
  EXPECT_FALSE(tape->HasAttribute("ATTR_NAME_PORT"));
  EXPECT_FALSE(tape->HasAttribute("ATTR_NAME_BOX"));
  EXPECT_FALSE(tape->HasAttribute("ATTR_NAME_BAY"));
  EXPECT_FALSE(tape->HasAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS"));
}

// A storage system's tape drive carries the system's box and bay whichever
// way its controllers number drives; in port mode (no SAS numbering) it is
// addressed by SCSI bus and id besides, as under any controller, and by
// enclosure numbering by its port.
TEST(TapeDriveDiscovery, StorageSystemTapesCarryBoxAndBay) {
  // Each pass loads a fresh estate and root, so nothing found under one numbering carries over to
  // the other.
  for (const bool sas : {true, false}) {
    SCOPED_TRACE(sas ? "enclosure numbering" : "port mode");
    // The system's controller is reached through port 0 of a local controller, so the estate must
    // contain LOCAL-1 as well.
    json remote = {{"serialNumber", "R-1"},
                   {"sas", sas},
                   {"paths", json::array({{{"host", "controller:0"}, {"port", 0}}})}};
    json estate = {
        {"controllers", json::array({Controller("PENRITH", "LOCAL-1", 3)})},
        {"storageSystems",
         json::array(
             {{{"productId", "TALLIS SAS 6000 "},
               {"chassisSerialNumber", "BOX-9"},
               {"controllers", json::array({remote})},
               {"tapeDrives",
                json::array({{{"port", "1E"}, {"box", 2}, {"bay", 3}, {"serialNumber", "BOX-TAPE"}}})}}})}};
    Load(estate);
    const DevicePtr root = KeptRoot();
    Perform<Operations::DiscoverStorageSystem>(root);
    const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
    // Its controller comes first (it says how drives are numbered).
    Perform<Operations::DiscoverArrayController>(system);
    ASSERT_THAT(DiscoverTapes(system), Succeeded());
    const DevicePtr tape = TapeWithSerial(system, "BOX-TAPE");
    ASSERT_NE(nullptr, tape.Get());
    EXPECT_EQ("2", Text(tape, "ATTR_NAME_BOX"));
    EXPECT_EQ("3", Text(tape, "ATTR_NAME_BAY"));
    // Compares presence with the flag, so one line checks both passes: the port exists exactly
    // with enclosure numbering, bus and id exactly without it.
    EXPECT_EQ(sas, tape->HasAttribute("ATTR_NAME_PORT"));
    EXPECT_EQ(!sas, tape->HasAttribute("ATTR_NAME_SCSI_BUS"));
    EXPECT_EQ(!sas, tape->HasAttribute("ATTR_NAME_SCSI_ID"));
    // The attributes exist only in port mode. The tape is the system's only device, so it gets bus
    // 0 and id 0.
    if (!sas) {
      EXPECT_EQ("0", Text(tape, "ATTR_NAME_SCSI_BUS"));
      EXPECT_EQ("0", Text(tape, "ATTR_NAME_SCSI_ID"));
    }
  }
}

// Checks the filter first, then a failing command on a second controller.
TEST(TapeDriveDiscovery, FailedIdentifyControllerAndAvailability) {
  Operations::DiscoverTapeDrive operation;
  Load(TapeEstate());
  const DevicePtr controller = DiscoveredController();
  EXPECT_TRUE(operation.Filter()->Apply(controller).IsAvailable());
  Core::AttributePublisher::Publish(*controller,
                                    Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  EXPECT_FALSE(operation.Filter()->Apply(controller).IsAvailable());

  // The first controller is now marked remote, so the failure is tried on a newly loaded one.
  Load(TapeEstate());
  const DevicePtr fresh = DiscoveredController();
  Schema::ArrayController* array = dynamic_cast<Schema::ArrayController*>(fresh.Get());
  ASSERT_NE(nullptr, array);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(4, 0x44);
  // Only the next command on this handle fails, so nothing may be sent to the controller between
  // this call and the discovery.
  ASSERT_TRUE(
      SelkSim::Control::FailNextCommands(static_cast<ConcreteBMICDevice*>(array)->GetHandle(), 1, fault));
  const Core::OperationReturn result = DiscoverTapes(fresh);
  EXPECT_THAT(result, Failed());
  // The estate has two tapes outside any box, so an empty result shows that a failed run publishes
  // none of them.
  EXPECT_TRUE(ChildrenOfType(fresh, kTape).empty());
}

// The start-up lists put the operation in the controller's class list; a
// re-enumeration runs it and keeps the tapes it finds again.
TEST(TapeDriveDiscovery, ReenumerationRunsItFromTheClassList) {
  Load(TapeEstate());
  EnableStartupOperations(false);
  const DevicePtr controller = DiscoveredController();
  // The same predicate serves both runs, so the second differs from the first only in that the
  // tapes are already there.
  TopLevelReenumeratePredicate predicate(controller);
  ReenumerateDevice(controller, false, predicate);
  // Two rather than three, because the tape in the internal cage is not the controller's.
  ASSERT_EQ(2u, ChildrenOfType(controller, kTape).size());
  // Kept only as an address to compare after the second run; it is never dereferenced.
  const Core::Device* kept = TapeWithSerial(controller, "TAPE-BOOT").Get();
  ReenumerateDevice(controller, false, predicate);
  EXPECT_EQ(2u, ChildrenOfType(controller, kTape).size());
  EXPECT_EQ(kept, TapeWithSerial(controller, "TAPE-BOOT").Get());
}

}  // namespace
