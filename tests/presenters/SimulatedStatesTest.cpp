// The presenters over a tree discovered from the simulated estate, as the
// engine's start-up builds it: a controller with a cache problem and an
// enclosure whose fans failed, a RAID 5 logical drive that rebuilds onto its
// spare after one of its drives fails, and a storage system whose two
// controllers form a redundant pair. One estate and one tree per process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/DeviceFinder.h"
#include "discovery/DeviceTree.h"
#include "discovery/PairedControllerDiscovery.h"
#include "presenters/ArrayPresenters.h"
#include "presenters/ControllerPresenters.h"
#include "presenters/EnclosurePresenters.h"
#include "presenters/LogicalDrivePresenters.h"
#include "presenters/PairedControllerPresenters.h"
#include "presenters/PhysicalDrivePresenters.h"
#include "presenters/RootPresenters.h"
#include "presenters/operations/PresentationOperations.h"
#include "registry/Startup.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/presenters/support/PresenterBench.h"

using nlohmann::json;
using PresenterTest::DevicePtr;
using PresenterTest::English;
using PresenterTest::Property;
using namespace ZAVOWEBCORE;

namespace {

// Numbers start at 0 and bays at 1. Adding 100 to the number keeps the end of the wwid at three
// digits, and so its length at 16: drive 4 ends in 104.
json Drive(unsigned number, unsigned bay) {
  return json{{"number", number},
              {"interface", "SAS"},
              {"media", "rotating"},
              {"rpm", 10000},
              {"blocks", 1172123568},
              {"model", "VS600SAS15K"},
              {"serialNumber", "SIMD" + std::to_string(number)},
              {"wwid", "5A1B2C00D0000" + std::to_string(100 + number)},
              {"port", "1I"},
              {"box", 1},
              {"bay", bay}};
}

// The port becomes part of the unique id after discovery: TS-1 on port 0 is found as "AC:TS-1_P0".
// The redundancy block is passed through as it is, so the two controllers of a system can report
// different things.
json RemoteController(const std::string& serial, unsigned port, json redundancy) {
  return json{{"serialNumber", serial},
              {"firmware", "0150"},
              {"paths", json::array({{{"host", "controller:0"}, {"port", port}}})},
              {"redundancy", redundancy}};
}

// The ids used by the tests come from here: the serial numbers PRES-1, PRES-2, BOX-1, TS-1 and
// TS-2 reappear in the unique ids they look up. Changing one means changing those lookups.
json Estate() {
  json controller = DiscoveryTest::Controller("PENRITH", "PRES-1", 3);
  json troubled = DiscoveryTest::Controller("PENRITH", "PRES-2", 4);
  // This is what the second controller later reports as a cache problem. It gets no drives, which
  // adds one more message in its test.
  troubled["state"] = {{"cacheDisabled", 2}};
  controller["enclosures"] = json::array({{{"port", "1I"},
                                           {"box", 1},
                                           {"bays", 12},
                                           {"vendor", "VELKA"},
                                           {"product", "BASTRION 12LFF"},
                                           {"firmware", "1.06"},
                                           {"serialNumber", "ENC-1"},
                                           {"fans", "failed"}}});
  json drives = json::array();
  // Six drives in bays 1 to 6. Drives 0 to 3 hold the array, 4 is its spare and 5 belongs to no
  // array.
  for (unsigned n = 0; n < 6; ++n) drives.push_back(Drive(n, n + 1));
  controller["physicalDrives"] = drives;
  // RAID 5 survives the loss of one drive, and the spare gives the rebuild a target. With both,
  // failing drive 1 leads to a rebuild and not to a failed logical drive.
  controller["arrays"] = json::array({{{"drives", {0, 1, 2, 3}},
                                       {"spares", {4}},
                                       {"logicalDrives", json::array({{{"number", 0}, {"raid", "5"}}})}}});
  // The two reports differ on purpose: TS-1 names TS-2 as its partner, while TS-2 names none and
  // gives a failure reason. One pair thus yields both a paired and a not paired label.
  json system = {
      {"productId", "TALLIS SAS 6000 "},
      {"chassisSerialNumber", "BOX-1"},
      {"controllers",
       json::array(
           {RemoteController("TS-1", 0,
                             {{"status", 0x0A}, {"linkedSerialNumber", "TS-2"}, {"currentMode", 1}}),
            RemoteController("TS-2", 1, {{"status", 0x08}, {"failureReason", 2}, {"currentMode", 1}})})}};
  return json{{"controllers", json::array({controller, troubled})},
              {"storageSystems", json::array({system})}};
}

// The first call loads the estate, and later calls scan again without loading, so a drive failed
// in between stays failed.
DevicePtr Rescanned() {
  static bool started = false;
  if (!started) {
    started = true;
    ::unsetenv("SELKSIM_STATE");
    SelkSim::Control::SetStateFile("");
    // Has to come before the root is used for the scan below, as the scan finds what is loaded at
    // that moment.
    DiscoveryTest::Load(Estate());
    EnableStartupOperations(false);
  }
  const DevicePtr root = GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  return root;
}

// The paired controller is not there after a plain scan. This operation adds it below the given
// controller, so it must run before a lookup of an id that ends in "PC:0".
void Discovered(const DevicePtr& controller) {
  EXPECT_TRUE(
      controller
          ->Perform(Common::shared_ptr<Core::DeviceOperation>(new Operations::DiscoverPairedController()))
          .IsSuccess());
}

// Looks downwards from the root for the unique id. An ASSERT macro cannot stand in a function that
// returns a value, so a miss is recorded with the id and the null pointer is returned all the
// same.
DevicePtr Find(const DevicePtr& root, const std::string& uniqueId) {
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", uniqueId.c_str()));
  const DevicePtr found = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  EXPECT_NE(found.Get(), nullptr) << uniqueId;
  return found;
}

// The tree after drive 1 of the first controller failed and its logical
// drive began to rebuild onto the spare.
DevicePtr Degraded() {
  // Kept for the whole process: the drive fails once, and the tests share the result. Whichever
  // test runs first does the work, so they do not depend on their order.
  static DevicePtr root;
  if (root.Get() == nullptr) {
    // The estate has to be loaded before a drive in it can fail. The first scan also builds the
    // tree in its healthy state, and the scan after the failure brings in the change.
    Rescanned();
    EXPECT_TRUE(SelkSim::Control::FailDrive(0, 1));
    root = Rescanned();
  }
  return root;
}

// Reads an attribute of a device, with an empty string when it is missing. The function of the
// same name in PresenterTest looks up catalogue text instead, so that one is called with its
// namespace below.
std::string Text(const DevicePtr& device, const char* name) {
  return device->HasAttribute(name) ? device->GetValueString(name).CStr() : "";
}

std::string Entry(const char* type, int code, const char* id, const DevicePtr& device) {
  return PresenterTest::Entry(type, code, id, PresenterTest::Id(device));
}

// Runs an operation that adds what the presenters show, such as the marketing name, to the device
// itself. It has to run before the attribute is read or a presenter is built on it.
template <class Operation>
void Present(const DevicePtr& device) {
  EXPECT_TRUE(device->Perform(Common::shared_ptr<Core::DeviceOperation>(new Operation())).IsSuccess());
}

TEST(SimulatedStates, FailedDrive) {
  const DevicePtr drive = Find(Degraded(), "AC:PRES-1,PD:1");
  // Stops the test when the simulated failure did not reach the tree, as the checks after it would
  // then fail for a reason that has nothing to do with the presenter.
  ASSERT_EQ(Text(drive, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_FAILED");
  Present<Operations::ReadPhysicalDrivePresentation>(drive);
  // This is 600 times 2097152 and not the 1172123568 blocks given in the estate, so the operation
  // rounds to a marketing size instead of copying the count.
  EXPECT_EQ(Text(drive, "ATTR_NAME_MARKETING_BLOCKS"), "1258291200");
  EXPECT_EQ(Text(drive, "ATTR_NAME_LOCATION_HINT"), "ATTR_VALUE_LOCATION_HINT_NONE");
  CPhysicalDrivePresenter presenter(drive, English());
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_ERROR");
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_ERROR", 274, "STR_MSG_PDRIVE_FAILED", drive));
  // Drive 1 sits in bay 2, because the estate counts bays from 1.
  EXPECT_EQ(Property(presenter, "GUI_NAME_DRIVE_LOCATION"), "Box 1 : Bay 2");
  // The size is taken from the presenter's own property, so this checks how the label is put
  // together and not the size.
  EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"),
            English()
                ->MapStringWithArguments("STR_PDRIVE_NAME",
                                         Property(presenter, "GUI_ATTR_NAME_MARKETING_SIZE").c_str(), "SAS",
                                         "Box 1 : Bay 2")
                .CStr());
  EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_SMALL"), "images/sasdrive20.png");
  // Its cage stands in the controller's internal enclosure.
  EXPECT_EQ(Property(presenter, "GUI_NAME_STORAGE_ENCLOSURE"), "AC:PRES-1,SE:ENC-100");
}

TEST(SimulatedStates, RebuildingLogicalDriveAndItsArray) {
  const DevicePtr root = Degraded();
  const DevicePtr drive = Find(root, "AC:PRES-1,LD:0");
  ASSERT_EQ(Text(drive, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_RECOVERING");
  // Held in a shared pointer because it is handed to the roll-up further down.
  Common::shared_ptr<CDevicePresenter> logical(new CLogicalDrivePresenter(drive, English()));
  EXPECT_EQ(Property(*logical.Get(), "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_WARNING", 778, "STR_MSG_LDRIVE_RECOVERING", drive));
  // A search backwards from position 0 can match at the very start alone, so this tests a prefix.
  // The percentage is read from the device, as the simulation decides how far the rebuild is.
  EXPECT_EQ(
      Property(*logical.Get(), "GUI_NAME_LABEL")
          .rfind("(Rebuilding " + Text(drive, "ATTR_NAME_REBUILD_PERCENT_COMPLETE") + "%) Logical Drive 1 (",
                 0),
      0u);
  EXPECT_EQ(Property(*logical.Get(), "GUI_NAME_ICON_LARGE"), "images/logdriverbld60.gif");
  // Number 0 in the estate is shown as 1, and the short label drops the rebuild note.
  EXPECT_EQ(Property(*logical.Get(), "GUI_NAME_LABEL_SHORT"), "Logical Drive 1");

  const DevicePtr array = Find(root, "AC:PRES-1,A:0");
  Present<Operations::ReadArrayPresentation>(array);
  EXPECT_EQ(Text(array, "ATTR_NAME_ARRAY_LABEL"), "A");
  Common::shared_ptr<CDevicePresenter> arrayPresenter(new CArrayPresenter(array, English()));
  // The array reports an error for the failed drive while its logical drive, still usable, reports
  // a warning.
  EXPECT_EQ(Property(*arrayPresenter.Get(), "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_ERROR", 298, "STR_MSG_ARRAY_HAS_FAILED_PHYSICAL_DRIVE", array));
  EXPECT_NE(Property(*arrayPresenter.Get(), "GUI_NAME_LABEL").find("SAS Array A"), std::string::npos);
  EXPECT_EQ(Property(*arrayPresenter.Get(), "GUI_NAME_ICON_SMALL"), "images/arraysas20.png");

  // Rolled up as the tree writer does: the controller, itself healthy, shows
  // the worst state below it and every message, each with its own device.
  const DevicePtr controller = Find(root, "AC:PRES-1");
  const DevicePtr enclosure = Find(root, "AC:PRES-1,SE:ENC-100");
  CArrayControllerPresenter top(controller, English());
  EXPECT_EQ(Property(top, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_OK");
  // Messages are appended in the order of these calls, so enclosure, array and logical drive must
  // stay in the order of the expected list below.
  top.RollUpStatus(
      Common::shared_ptr<CDevicePresenter>(new CStorageEnclosurePresenter(enclosure, English())));
  top.RollUpStatus(arrayPresenter);
  top.RollUpStatus(logical);
  // The logical drive came last with just a warning, so the type is the worst one seen and not the
  // latest.
  EXPECT_EQ(Property(top, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_ERROR");
  EXPECT_EQ(Property(top, "GUI_NAME_STATUS_ICON_LARGE"), "images/critical36.png");
  EXPECT_EQ(Property(top, "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_ERROR", 332, "STR_MSG_FAN_FAILURE", enclosure) + "&" +
                Entry("GUI_VALUE_STATUS_TYPE_ERROR", 298, "STR_MSG_ARRAY_HAS_FAILED_PHYSICAL_DRIVE", array) +
                "&" + Entry("GUI_VALUE_STATUS_TYPE_WARNING", 778, "STR_MSG_LDRIVE_RECOVERING", drive));
}

TEST(SimulatedStates, ControllerWithACacheProblem) {
  // The failed drive belongs to the other controller. The shared tree is used because there is one
  // per process.
  const DevicePtr controller = Find(Degraded(), "AC:PRES-2");
  ASSERT_EQ(Text(controller, "ATTR_NAME_CONTROLLER_STATE"), "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM");
  Present<Operations::ReadArrayControllerPresentation>(controller);
  EXPECT_EQ(Text(controller, "ATTR_NAME_MARKETING_NAME"), "Tessar N850");
  CArrayControllerPresenter presenter(controller, English());
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_FATAL");
  // The one cache setting in the estate gives two messages, a fatal one for the state and a
  // warning for its cause. The presenter lists them together, and the fatal one sets the overall
  // type.
  EXPECT_EQ(
      Property(presenter, "GUI_NAME_STATUS_MESSAGES"),
      Entry("GUI_VALUE_STATUS_TYPE_FATAL", 351, "STR_MSG_CONTROLLER_CACHE_STATUS_PROBLEM", controller) + "&" +
          Entry("GUI_VALUE_STATUS_TYPE_WARNING", 346, "STR_MSG_CACHE_DISABLED_WRONG_BOARD", controller) +
          "&" +
          // It has no drives either.
          Entry("GUI_VALUE_STATUS_TYPE_WARNING", 267, "STR_ERR_NO_DRIVES", controller));
  EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_LARGE"), "images/ctrl60.png");
  EXPECT_NE(Property(presenter, "GUI_NAME_LABEL").find("Tessar N850"), std::string::npos);
  EXPECT_EQ(Property(presenter, "GUI_ATTR_NAME_CACHE_BACKUP_TYPE"),
            PresenterTest::Text("GUI_ATTR_VALUE_CACHE_BACKUP_TYPE_BATTERY"));
}

TEST(SimulatedStates, RedundantPairOfAStorageSystem) {
  const DevicePtr root = Degraded();
  const DevicePtr system = Find(root, "SS:BOX-1");
  // The ending is the port of the path, so the same controller on another port would have another
  // id.
  const DevicePtr first = Find(root, "AC:TS-1_P0");
  const DevicePtr second = Find(root, "AC:TS-2_P1");
  Present<Operations::ReadStorageSystemPresentation>(system);
  EXPECT_EQ(Text(system, "ATTR_NAME_MARKETING_NAME"), "Tallis SAS LFF Storage System");
  Present<Operations::ReadArrayControllerPresentation>(first);
  EXPECT_EQ(Text(first, "ATTR_NAME_MARKETING_NAME"), "Tallis SAS");

  CStorageSystemPresenter presenter(system, English());
  EXPECT_EQ(presenter.Properties().count("GUI_NAME_REDUNDANCY_PATH_STATUS"), 0u);
  // The mismatch that TS-2 reports does not change the status of the system at this point, before
  // the paired controllers are discovered.
  EXPECT_EQ(Property(presenter, "GUI_NAME_REDUNDANCY_STATUS"), "GUI_VALUE_STATUS_TYPE_OK");
  // The box holds no drives.
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_WARNING", 267, "STR_ERR_NO_DRIVES", system));
  EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_LARGE"), "images/kelpiedevice60.png");

  // The pair as each controller reports it: paired, and a model mismatch.
  Discovered(first);
  // Each controller is asked separately, since the two paired devices below come from different
  // reports.
  Discovered(second);
  const DevicePtr pairedOfFirst = Find(root, "AC:TS-1_P0,PC:0");
  const DevicePtr pairedOfSecond = Find(root, "AC:TS-2_P1,PC:0");
  CPairedControllerPresenter paired(pairedOfFirst, English());
  EXPECT_EQ(Property(paired, "GUI_NAME_LABEL"), "Paired Controller: Paired");
  EXPECT_EQ(Property(paired, "GUI_NAME_STATUS_MESSAGES"), "");
  CPairedControllerPresenter mismatch(pairedOfSecond, English());
  EXPECT_EQ(Property(mismatch, "GUI_NAME_LABEL"), "Paired Controller: Not Paired");
  // The error names the paired controller device and not the controller that it belongs to.
  EXPECT_EQ(Property(mismatch, "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_ERROR", 350, "STR_MSG_PAIRING_STATUS_FAIL_MODEL_MISMATCH",
                  pairedOfSecond));
}

TEST(SimulatedStates, EnclosureWithAFailedFan) {
  const DevicePtr root = Degraded();
  const DevicePtr enclosure = Find(root, "AC:PRES-1,SE:ENC-100");
  // The enclosure processor is a device of its own. Its operation gives it the same marketing name
  // as the enclosure, but its version is known to it alone.
  const DevicePtr processor = Find(root, "AC:PRES-1,S:6");
  Present<Operations::ReadStorageEnclosurePresentation>(enclosure);
  Present<Operations::ReadSEPPresentation>(processor);
  EXPECT_EQ(Text(enclosure, "ATTR_NAME_MARKETING_NAME"), "BASTRION 12 LFF DRIVE CAGE");
  EXPECT_EQ(Text(processor, "ATTR_NAME_MARKETING_NAME"), "BASTRION 12 LFF DRIVE CAGE");
  CStorageEnclosurePresenter presenter(enclosure, English());
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_ERROR");
  EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_ERROR", 332, "STR_MSG_FAN_FAILURE", enclosure));
  // Internal, but named and with a serial number below a controller.
  EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"), "BASTRION 12 LFF DRIVE CAGE at Port 1I : Box 1");
  EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_SMALL"), "images/storenclosure20.png");
  // The version comes from the processor and the bay count from the drive cage, so the presenter
  // gathers facts of several devices. They are compared with the source devices and not with fixed
  // values.
  EXPECT_EQ(Property(presenter, "ATTR_NAME_SEP_VERSION"), Text(processor, "ATTR_NAME_SEP_VERSION"));
  EXPECT_EQ(Property(presenter, "ATTR_NAME_DRIVE_BAYS"),
            Text(Find(root, "AC:PRES-1,DC:001I"), "ATTR_NAME_DRIVE_BAYS"));
}

}  // namespace
