// Storage systems with their paths and controllers, host bus adapters, and
// the paired controller of a redundant pair.

#include <gtest/gtest.h>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/DiscoveryMask.h"
#include "discovery/HostBusAdapterDiscovery.h"
#include "discovery/PairedControllerDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/StorageSystem.h"
#include "selk/DeviceIterators.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Describes storage systems as JSON, loads them into the simulator and checks which devices
// discovery publishes below the root, below a storage system and below a controller.
// RemoteController makes one controller of a box, PairedBox puts two of them behind a local
// controller, and several tests alter that box before loading it. The order matters: an estate is
// loaded first, storage systems are discovered on the root, and their controllers are discovered
// on the system that was found. Paired controllers then come from a controller of the box, while
// external array controllers come from the local controller.
json RemoteController(const std::string& serial, json paths) {
  return json{{"serialNumber", serial}, {"firmware", "0150"}, {"paths", paths}};
}

// A box of the Pyrewick family reached through a local controller's ports 0
// and 1, its two controllers paired.
json PairedBox() {
  json first = RemoteController("TS-1", json::array({{{"host", "controller:0"}, {"port", 0}}}));
  // Status 0x0A must come out as paired, with the partner's serial number taken from
  // linkedSerialNumber.
  first["redundancy"] = {{"status", 0x0A}, {"linkedSerialNumber", "TS-2"}, {"currentMode", 0}};
  json second = RemoteController("TS-2", json::array({{{"host", "controller:0"}, {"port", 1}}}));
  // Status 0x08 with failure reason 2 must come out as a model mismatch. No linked serial number
  // is given, so the paired device must lack that attribute.
  second["redundancy"] = {{"status", 0x08}, {"failureReason", 2}, {"currentMode", 0}};
  return json{{"controllers", json::array({Controller("PENRITH", "LOCAL-1", 3)})},
              {"storageSystems", json::array({{{"productId", "TALLIS SAS 6000 "},
                                               {"chassisSerialNumber", "BOX-1"},
                                               {"controllers", json::array({first, second})}}})}};
}

TEST(StorageSystemDiscovery, OneSystemPerChassisWithAControllerPerPath) {
  Load(PairedBox());
  const DevicePtr root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverStorageSystem>(root), Succeeded());
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_EQ(1u, systems.size());
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(systems[0].Get());
  ASSERT_NE(nullptr, system);
  // Both controllers report chassis BOX-1, so they become two paths of one system instead of two
  // systems.
  EXPECT_EQ(2u, system->GetPaths().Size());
  EXPECT_EQ("ATTR_VALUE_BUS_TYPE_SCSI", std::string(system->GetBusType().CStr()));

  Perform<Operations::DiscoverArrayController>(systems[0]);
  const std::vector<DevicePtr> controllers = ChildrenOfType(systems[0], "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_EQ(2u, controllers.size());
  // The id joins the serial number and the host port: TS-1 on port 0 gives AC:TS-1_P0. Devices are
  // looked up by id so that the test does not depend on their order.
  const DevicePtr first = ChildWith(systems[0], "ATTR_NAME_UNIQUE_ID", "AC:TS-1_P0");
  ASSERT_NE(nullptr, first.Get());
  EXPECT_NE(nullptr, ChildWith(systems[0], "ATTR_NAME_UNIQUE_ID", "AC:TS-2_P1").Get());
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS", Text(first, "ATTR_NAME_CONTROLLER_NAME"));
  EXPECT_EQ("ATTR_VALUE_LOCATION_REMOTE", Text(first, "ATTR_NAME_LOCATION"));
  EXPECT_EQ("0", Text(first, "ATTR_NAME_HBA_PORT"));
  // Its serial number tells it from the box's other controller.
  EXPECT_EQ("TS-1", Text(first, "ATTR_NAME_CONTROLLER_SERIAL_NUMBER"));
  EXPECT_EQ("TS-2", Text(ChildWith(systems[0], "ATTR_NAME_UNIQUE_ID", "AC:TS-2_P1"),
                         "ATTR_NAME_CONTROLLER_SERIAL_NUMBER"));
  // The Pyrewick family writes its revision as d.dd.
  EXPECT_EQ("1.50", Text(first, "ATTR_NAME_FIRMWARE_VERSION"));

  // The first controller is paired; the second reports a model mismatch.
  EXPECT_THAT(Perform<Operations::DiscoverPairedController>(first), Succeeded());
  const std::vector<DevicePtr> paired = ChildrenOfType(first, "ATTR_VALUE_TYPE_PAIRED_CONTROLLER");
  ASSERT_EQ(1u, paired.size());
  EXPECT_EQ("ATTR_VALUE_PAIRING_STATUS_PAIRED", Text(paired[0], "ATTR_NAME_PAIRING_STATUS"));
  EXPECT_EQ("TS-2", Text(paired[0], "ATTR_NAME_PAIRED_CONTROLLER_SERIAL_NUMBER"));
  // The paired device extends the id of the controller it hangs below, here AC:TS-1_P0, with a
  // part of its own.
  EXPECT_EQ("AC:TS-1_P0,PC:0", Text(paired[0], "ATTR_NAME_UNIQUE_ID"));
  const DevicePtr second = ChildWith(systems[0], "ATTR_NAME_UNIQUE_ID", "AC:TS-2_P1");
  Perform<Operations::DiscoverPairedController>(second);
  const std::vector<DevicePtr> mismatch = ChildrenOfType(second, "ATTR_VALUE_TYPE_PAIRED_CONTROLLER");
  ASSERT_EQ(1u, mismatch.size());
  EXPECT_EQ("ATTR_VALUE_PAIRING_STATUS_FAIL_MODEL_MISMATCH", Text(mismatch[0], "ATTR_NAME_PAIRING_STATUS"));
  EXPECT_FALSE(mismatch[0]->HasAttribute("ATTR_NAME_PAIRED_CONTROLLER_SERIAL_NUMBER"));

  // A second visit updates the same system.
  Perform<Operations::DiscoverStorageSystem>(root);
  EXPECT_EQ(1u, ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").size());
}

TEST(StorageSystemDiscovery, PyrewickRevisionsAreWrittenAsUnitsAndHundredths) {
  // The first two digits are the units, without a leading zero, and the last two the hundredths:
  // 0150 gives 1.50 and 1234 gives 12.34, while 0000 keeps one zero before the point. A text that
  // is not four digits, such as the one with a leading space, passes through unchanged.
  const std::pair<const char*, const char*> revisions[] = {
      {"0150", "1.50"}, {"1234", "12.34"}, {"0000", "0.00"}, {" 150", " 150"}};
  json controllers = json::array();
  int port = 0;
  for (const auto& revision : revisions) {
    // Serial number and port both carry the running number, so every row gets a controller id of
    // its own, from AC:R0_P0 to AC:R3_P3.
    json controller = RemoteController(std::string("R") + std::to_string(port),
                                       json::array({{{"host", "controller:0"}, {"port", port}}}));
    controller["firmware"] = revision.first;
    controllers.push_back(controller);
    ++port;
  }
  json estate = PairedBox();
  // Replaces the pair but keeps the box's product id, which is what selects this way of writing
  // the revision.
  estate["storageSystems"][0]["controllers"] = controllers;
  Load(estate);
  const DevicePtr root = MakeRoot();
  Perform<Operations::DiscoverStorageSystem>(root);
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  Perform<Operations::DiscoverArrayController>(system);
  // Counts through the table again in step with the first loop, because the ids are rebuilt from
  // the row number.
  port = 0;
  for (const auto& revision : revisions) {
    SCOPED_TRACE(revision.first);
    const DevicePtr controller =
        ChildWith(system, "ATTR_NAME_UNIQUE_ID", "AC:R" + std::to_string(port) + "_P" + std::to_string(port));
    ASSERT_NE(nullptr, controller.Get());
    EXPECT_EQ(revision.second, Text(controller, "ATTR_NAME_FIRMWARE_VERSION"));
    ++port;
  }
}

TEST(StorageSystemDiscovery, EmptyIdentitiesAreNeverKeys) {
  json estate = PairedBox();
  // Both controllers now report an empty chassis serial number. Grouping by it would give one
  // system with an empty key; instead none is published, and the run still counts as a success.
  estate["storageSystems"][0]["chassisSerialNumber"] = "";
  Load(estate);
  const DevicePtr root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverStorageSystem>(root), Succeeded());
  EXPECT_TRUE(ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").empty());

  // A controller without a serial number gets no controller device.
  estate = PairedBox();
  // Here the chassis serial number is intact, so the system itself is found. The same root can be
  // used again because the first half left no system below it.
  estate["storageSystems"][0]["controllers"][1]["serialNumber"] = "";
  Load(estate);
  Perform<Operations::DiscoverStorageSystem>(root);
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  Perform<Operations::DiscoverArrayController>(system);
  const std::vector<DevicePtr> controllers = ChildrenOfType(system, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_EQ(1u, controllers.size());
  EXPECT_EQ("AC:TS-1_P0", Text(controllers[0], "ATTR_NAME_UNIQUE_ID"));
}

TEST(StorageSystemDiscovery, MaskRefusingTheNameLeavesOnlyTheVersion) {
  Load(PairedBox());
  Common::shared_ptr<Core::DeviceOperation> mask(new Operations::WriteAllowedControllerDiscovery());
  // The mask is switched on through an operation performed on the root, and has to be in force
  // before the storage system discovery.
  AddArgument(*mask, "ATTR_NAME_MASK_TYPE", "ATTR_VALUE_MASK_TYPE_ENABLED");
  const DevicePtr root = MakeRoot();
  root->Perform(mask);
  EXPECT_THAT(Perform<Operations::DiscoverStorageSystem>(root), Succeeded());
  EXPECT_TRUE(ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").empty());
  // The version attribute on the root shows that the discovery did run, so the empty result is due
  // to the mask and not to a run that never started.
  EXPECT_TRUE(root->HasAttribute("ATTR_NAME_SELK_VERSION"));
  // Switches the mask off before the test ends. The checks in between are EXPECTs, which do not
  // leave the function on failure, so this step is reached even when one of them fails.
  AddArgument(*mask, "ATTR_NAME_MASK_TYPE", "ATTR_VALUE_MASK_TYPE_DISABLED");
  root->Perform(mask);
}

// A controller of a box reached through the local controller's port, in the
// given redundancy state.
json PortController(const std::string& serial, int port, int mode, int status, int slotFlags) {
  json controller = RemoteController(serial, json::array({{{"host", "controller:0"}, {"port", port}}}));
  // These three values, together with the port, decide where the path lands in the system's list.
  controller["redundancy"] = {{"currentMode", mode}, {"status", status}, {"slotFlags", slotFlags}};
  return controller;
}

// Returns the serial numbers in the order in which the system holds its paths. A null device or
// one of another type gives an empty list, so a caller's comparison fails instead of crashing.
std::vector<std::string> PathSerials(const DevicePtr& device) {
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(device.Get());
  std::vector<std::string> serials;
  if (system == nullptr) {
    return serials;
  }
  for (Common::list<StorageSystemPath>::iterator it = system->GetPaths().Begin();
       it != system->GetPaths().End(); ++it) {
    serials.push_back(it->controllerSerialNumber.CStr());
  }
  return serials;
}

// Usable paths first (an active-standby controller only while active; an
// unknown mode never), then the lower slot flag, then the lower SCSI bus.
TEST(StorageSystemDiscovery, PathsInPathOrderOneSystemPerChassis) {
  // The estate order is deliberately not the expected one. SLOT-1 has the lowest bus, 0, but
  // follows MODE-08-BUS-2 because the slot flag is compared before the bus. STANDBY also has slot
  // 0 and bus 0, yet comes after all usable paths. UNKNOWN-MODE has the same status 0x04 that
  // makes ACTIVE-BUS-1 usable, and still counts as unusable because of its mode.
  json box = {{"productId", "KESTREL 2000"},
              {"chassisSerialNumber", "BOX-7"},
              {"controllers",
               json::array({PortController("STANDBY", 0, 0x01, 0x00, 0), PortController("SLOT-1", 0, 0, 0, 1),
                            PortController("MODE-08-BUS-2", 2, 0x08, 0, 0),
                            PortController("ACTIVE-BUS-1", 1, 0x02, 0x04, 0),
                            PortController("MODE-10-BUS-1", 1, 0x10, 0, 0),
                            PortController("UNKNOWN-MODE", 4, 0x20, 0x04, 0)})}};
  // A second chassis behind the same local controller. Its path must not turn up in the list of
  // BOX-7.
  json other = {{"productId", "KESTREL 2500"},
                {"chassisSerialNumber", "BOX-8"},
                {"controllers", json::array({PortController("ALONE", 5, 0, 0, 0)})}};
  Load(json{{"controllers", json::array({Controller("PENRITH", "LOCAL-1", 3)})},
            {"storageSystems", json::array({box, other})}});
  const DevicePtr root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverStorageSystem>(root), Succeeded());
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_EQ(2u, systems.size());
  const DevicePtr seven = ChildWith(root, "ATTR_NAME_CHASSIS_SERIAL_NUMBER", "BOX-7");
  ASSERT_NE(nullptr, seven.Get());
  EXPECT_EQ((std::vector<std::string>{"ACTIVE-BUS-1", "MODE-10-BUS-1", "MODE-08-BUS-2", "SLOT-1", "STANDBY",
                                      "UNKNOWN-MODE"}),
            PathSerials(seven));
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(seven.Get());
  // The three lists run parallel to the expected order above, one entry per path, and are indexed
  // by the loop counter. A controller added to the box needs an entry in each of them at its
  // sorted place.
  const std::vector<bool> usable = {true, true, true, true, false, false};
  const std::vector<int> slots = {0, 0, 0, 1, 0, 0};
  const std::vector<int> buses = {1, 1, 2, 0, 0, 4};
  size_t i = 0;
  for (Common::list<StorageSystemPath>::iterator it = system->GetPaths().Begin();
       it != system->GetPaths().End(); ++it, ++i) {
    SCOPED_TRACE(it->controllerSerialNumber.CStr());
    EXPECT_EQ(usable[i], it->active);
    EXPECT_EQ(slots[i], it->slot);
    // The path's target holds the port given in the estate: 1 for ACTIVE-BUS-1 and 4 for
    // UNKNOWN-MODE.
    EXPECT_EQ(buses[i], it->target);
    EXPECT_EQ(3, it->busCode);
    EXPECT_NE(nullptr, it->hostHandle);
  }
  // The first path carries the system's commands.
  EXPECT_EQ(system->GetPaths().Begin()->remoteHandle, system->ConcreteBMICDevice::GetHandle());
  EXPECT_EQ("ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL", Text(seven, "ATTR_NAME_STORAGE_SYSTEM_NAME"));
  const DevicePtr eight = ChildWith(root, "ATTR_NAME_CHASSIS_SERIAL_NUMBER", "BOX-8");
  ASSERT_NE(nullptr, eight.Get());
  EXPECT_EQ(std::vector<std::string>{"ALONE"}, PathSerials(eight));
}

// Paths alike in state, slot and bus (fibre paths have no SCSI bus) are put
// in the order of their hosts, whatever the order of the remote controllers.
TEST(StorageSystemDiscovery, EqualPathsInHostHandleOrder) {
  const json fibre = {{"pci", {{"bus", 9}}}};
  // FIRST is listed first but sits on the second adapter. Keeping the estate order would give
  // FIRST, SECOND, so the expected result shows that the host decides.
  json first = RemoteController("FIRST", json::array({{{"host", "fibre:1"}}}));
  json second = RemoteController("SECOND", json::array({{{"host", "fibre:0"}}}));
  Load(json{{"fibreAdapters", json::array({fibre, fibre})},
            {"storageSystems", json::array({{{"productId", "KESTREL 2000"},
                                             {"chassisSerialNumber", "BOX-9"},
                                             {"controllers", json::array({first, second})}}})}});
  const DevicePtr root = MakeRoot();
  Perform<Operations::DiscoverStorageSystem>(root);
  const DevicePtr system = ChildWith(root, "ATTR_NAME_CHASSIS_SERIAL_NUMBER", "BOX-9");
  ASSERT_NE(nullptr, system.Get());
  EXPECT_EQ((std::vector<std::string>{"SECOND", "FIRST"}), PathSerials(system));
  EXPECT_EQ("ATTR_VALUE_BUS_TYPE_FIBRE",
            std::string(dynamic_cast<Schema::StorageSystem*>(system.Get())->GetBusType().CStr()));
}

// A controller whose subsystem information cannot be read is left out; its
// partner still makes the system.
TEST(StorageSystemDiscovery, UnreadableChassisSerialIsSkipped) {
  json first = RemoteController("FIRST", json::array({{{"host", "fibre:0"}, {"port", 0}}}));
  json second = RemoteController("SECOND", json::array({{{"host", "fibre:0"}, {"port", 1}}}));
  Load(json{{"fibreAdapters", json::array({{{"pci", {{"bus", 9}}}}})},
            {"storageSystems", json::array({{{"productId", "KESTREL 2000"},
                                             {"chassisSerialNumber", "BOX-10"},
                                             {"controllers", json::array({first, second})}}})}});
  // No storage system exists yet to ask for a handle, so the test walks the library's own
  // iterators: the first fibre host, then the first remote device behind it. Each is checked
  // against End before it is dereferenced.
  FibreDeviceIterator hosts;
  ASSERT_NE(hosts.Begin(), hosts.End());
  SELK_HANDLE host = *hosts.Begin();
  RemoteDeviceIterator remotes(&host);
  ASSERT_NE(remotes.Begin(), remotes.End());
  // The redundancy read, then the subsystem information.
  SelkSim::Control::Fault fault;
  // In the SCSI standard, sense key 5 with additional code 0x24 is an illegal request with an
  // invalid field in the command.
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  // Two failures are needed. With one, just the redundancy read would fail and the chassis serial
  // number could still be read. The fault is tied to the handle of FIRST, so SECOND answers
  // normally and supplies BOX-10.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(*remotes.Begin(), 2, fault));
  const DevicePtr root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverStorageSystem>(root), Succeeded());
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_EQ(1u, systems.size());
  EXPECT_EQ("BOX-10", Text(systems[0], "ATTR_NAME_CHASSIS_SERIAL_NUMBER"));
  EXPECT_EQ(std::vector<std::string>{"SECOND"}, PathSerials(systems[0]));
}

// Boxes whose remote-device product id names a family take their name from
// the box's own product id; others are not asked.
TEST(StorageSystemDiscovery, FamilyProductIdsTakeTheBoxName) {
  // The first pair of a row holds the remote device's product id and the box's own; the first half
  // of the second pair is the expected name, and its other half is not used. Row one takes its
  // name from the box. Row two has no box name and falls back to the family. The last row gives a
  // box name that would lead elsewhere, but KESTREL 2000 is named without it.
  const std::pair<const char*, const char*> cases[][2] = {
      {{"BRAMBLE EL 3000", "BRAMBLE EL SFF"}, {"ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL", nullptr}},
      {{"BRAMBLE EL 3000", ""}, {"ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL", nullptr}},
      {{"TALLIS SAS 6000", "TALLIS SFF 25"}, {"ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_SFF", nullptr}},
      {{"KESTREL 2000", "BRAMBLE EL SFF"}, {"ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL", nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0].first);
    json box = {
        {"productId", c[0].first},
        {"chassisSerialNumber", "BOX-11"},
        {"controllers", json::array({RemoteController("ONLY", json::array({{{"host", "fibre:0"}}}))})}};
    // An empty text stands for a box without this entry, so the key is left out of the estate
    // instead of being set to an empty string.
    if (*c[0].second != '\0') {
      box["boxProductId"] = c[0].second;
    }
    Load(json{{"fibreAdapters", json::array({{{"pci", {{"bus", 9}}}}})},
              {"storageSystems", json::array({box})}});
    const DevicePtr root = MakeRoot();
    Perform<Operations::DiscoverStorageSystem>(root);
    const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
    ASSERT_EQ(1u, systems.size());
    EXPECT_EQ(c[1].first, Text(systems[0], "ATTR_NAME_STORAGE_SYSTEM_NAME"));
    // The system keeps the remote device's product id.
    EXPECT_EQ(0u, std::string(dynamic_cast<Schema::StorageSystem*>(systems[0].Get())->GetProductId().CStr())
                      .find(c[0].first));
  }
}

TEST(HostBusAdapterDiscovery, ControllersAsHostPortsBySasAddressOrAccessId) {
  json sas = Controller("PENRITH", "SAS-1", 3);
  sas["ports"] = json::array({{{"name", "1I"}, {"sasAddress", "5000000000000001"}},
                              {{"name", "2E"}, {"external", true}, {"sasAddress", "5000000000000002"}}});
  json parallel = Controller("QUORN", "PAR-1", 4);
  // Without SAS there is no port address to build an id from, so the access id takes its place,
  // preceded by the 4 passed to Controller above.
  parallel["sas"] = false;
  parallel["accessId"] = "ACCESS-7";
  Load(json{{"controllers", json::array({sas, parallel})}});
  const DevicePtr root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverHostBusAdapter>(root), Succeeded());
  const std::vector<DevicePtr> adapters = ChildrenOfType(root, "ATTR_VALUE_TYPE_HBA");
  ASSERT_EQ(2u, adapters.size());
  // The first port's address names the adapter, while the address list holds those of both ports,
  // the external one included.
  EXPECT_EQ("HBA:5000000000000001", Text(adapters[0], "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ(2u, adapters[0]->GetValue("ATTR_NAME_SAS_ADDRESS").AsList().Size());
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(adapters[0], "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_BUS_TYPE_PCI", Text(adapters[0], "ATTR_NAME_BUS_TYPE"));
  EXPECT_EQ("7A5E0806", Text(adapters[0], "ATTR_NAME_SUBSYSTEM_ID_HEX"));
  EXPECT_EQ("HBA:4_ACCESS-7", Text(adapters[1], "ATTR_NAME_UNIQUE_ID"));
}

TEST(ExternalArrayControllerDiscovery, OfferedOnLocalSasControllersOnly) {
  json local = Controller("PENRITH", "LOCAL-1", 3);
  local["physicalDrives"] = json::array({{{"number", 0}}});
  json estate = PairedBox();
  // Replaces the local controller of the pair by one that has a drive. It stays at index 0, which
  // the remote paths refer to as controller:0.
  estate["controllers"] = json::array({local});
  Load(estate);
  const DevicePtr root = MakeRoot();
  // Both discoveries run on the root: the first publishes the local controller, the second the
  // storage system from which the remote controller is taken for comparison.
  Perform<Operations::DiscoverArrayController>(root);
  Perform<Operations::DiscoverStorageSystem>(root);
  const DevicePtr controller = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:LOCAL-1");
  ASSERT_NE(nullptr, controller.Get());
  Operations::DiscoverExternalArrayController operation;
  EXPECT_TRUE(operation.Filter()->Apply(controller).IsAvailable());
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  Perform<Operations::DiscoverArrayController>(system);
  const DevicePtr remote = ChildrenOfType(system, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").at(0);
  EXPECT_EQ(
      "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
      std::string(operation.Filter()->Apply(remote).GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr()));

  // A drive is not the controller of an external array.
  EXPECT_THAT(Perform<Operations::DiscoverExternalArrayController>(controller), Succeeded());
  EXPECT_TRUE(ChildrenOfType(controller, "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER").empty());
}

// The box's first controller is reported by the local controller as unit 40
// among its drives; the second (no unit number) is not.
TEST(ExternalArrayControllerDiscovery, FindsTheUnitTheLocalControllerReports) {
  json local = Controller("PENRITH", "LOCAL-1", 3);
  local["physicalDrives"] = json::array({{{"number", 0}}});
  json estate = PairedBox();
  estate["controllers"] = json::array({local});
  estate["storageSystems"][0]["wwid"] = "50014380AABBCC01";
  // Just the path of the first controller gets a unit number. The second keeps its path without
  // one, so a single device is expected.
  estate["storageSystems"][0]["controllers"][0]["paths"][0]["externalLun"] = 40;
  Load(estate);
  const DevicePtr root = MakeRoot();
  Perform<Operations::DiscoverArrayController>(root);
  const DevicePtr controller = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:LOCAL-1");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_THAT(Perform<Operations::DiscoverExternalArrayController>(controller), Succeeded());
  const std::vector<DevicePtr> found =
      ChildrenOfType(controller, "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER");
  ASSERT_EQ(1u, found.size());
  const DevicePtr external = found[0];
  EXPECT_EQ("40", Text(external, "ATTR_NAME_DEVICE_NUMBER"));
  // The unit number is appended to the parent's id: unit 40 below AC:LOCAL-1 gives
  // AC:LOCAL-1,EAC:40. This is what lets a second run recognise the unit.
  EXPECT_EQ("AC:LOCAL-1,EAC:40", Text(external, "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ(0u, Text(external, "ATTR_NAME_PRODUCT_ID").find("TALLIS SAS 6000"));
  // The revision stays as the unit reports it, 0150. It is not rewritten to 1.50 as the firmware
  // version of the box's array controllers is.
  EXPECT_EQ(0u, Text(external, "ATTR_NAME_FIRMWARE_REVISION").find("0150"));
  EXPECT_EQ("50014380AABBCC01", Text(external, "ATTR_NAME_WWID"));
  // The path uses port 0, which the local controller names 1I.
  EXPECT_EQ("1I", Text(external, "ATTR_NAME_CONTROLLER_PORT"));

  // A second re-enumeration finds the same unit, not another.
  EXPECT_THAT(Perform<Operations::DiscoverExternalArrayController>(controller), Succeeded());
  EXPECT_EQ(1u, ChildrenOfType(controller, "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER").size());
}

// The unit's ports as the local controller reports them, and the addresses
// on the unit's own VPD page 0x83, which goes through the local
// controller's pass-through to the unit.
TEST(ExternalArrayControllerDiscovery, PortsActivePortAndTheAddressesOfTheUnitsPage) {
  // Each row adds members to the usual estate and lists four expected texts, where null means that
  // the attribute must be absent. In the first row activePath 1 picks the second of ports 0 and 1,
  // hence 2I, while the controller port stays that of the first. In the second, port 9 has no
  // name, so both port attributes show a placeholder. In the third, activePath 1 points at the
  // failed port, so no active port is published.
  const struct {
    const char* name;
    json path;               // members added to the path of the unit
    json system;             // members added to the storage system
    const char* port;        // null: no ATTR_NAME_CONTROLLER_PORT
    const char* activePort;  // null: no ATTR_NAME_ACTIVE_PORT
    const char* enclosure;   // null: no ATTR_NAME_ENCLOSURE_ADDRESS
    const char* tbm;         // null: no ATTR_NAME_TBM_ADDRESS
  } cases[] = {
      {"two ports, the second active, both addresses",
       {{"port", 0}, {"morePorts", {{{"port", 1}}}}, {"activePath", 1}},
       {{"enclosureAddress", "50014380FFEE0001"}, {"tbmAddress", "10.0.0.5"}},
       "1I",
       "2I",
       "50014380FFEE0001",
       "10.0.0.5"},
      {"a port the controller cannot name",
       {{"port", 9}},
       json::object(),
       "ATTR_VALUE_CONTROLLER_PORT_UNKNOWN",
       "??",
       nullptr,
       nullptr},
      {"the active path failed, the unit's own name only",
       {{"port", 1}, {"morePorts", {{{"port", 0}, {"failed", true}}}}, {"activePath", 1}},
       {{"tbmAddress", "192.168.7.21"}},
       "2I",
       nullptr,
       nullptr,
       "192.168.7.21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json local = Controller("PENRITH", "LOCAL-1", 3);
    local["physicalDrives"] = json::array({{{"number", 0}}});
    json estate = PairedBox();
    estate["controllers"] = json::array({local});
    estate["storageSystems"][0]["wwid"] = "50014380AABBCC01";
    // Adds the row's addresses to the system. A row that gives none leaves both address attributes
    // absent, even though the box has a WWID.
    estate["storageSystems"][0].update(c.system);
    // A reference into the estate, so the changes below reach the simulator as long as they come
    // before Load.
    json& path = estate["storageSystems"][0]["controllers"][0]["paths"][0];
    path["externalLun"] = 40;
    // Members with the same name are overwritten: PairedBox gives this path port 0, and the second
    // row turns it into 9.
    path.update(c.path);
    Load(estate);
    const DevicePtr root = MakeRoot();
    Perform<Operations::DiscoverArrayController>(root);
    const DevicePtr controller = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:LOCAL-1");
    ASSERT_NE(nullptr, controller.Get());
    EXPECT_THAT(Perform<Operations::DiscoverExternalArrayController>(controller), Succeeded());
    const std::vector<DevicePtr> found =
        ChildrenOfType(controller, "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER");
    // A failure here ends the whole test, including the rows still to come, because the checks
    // below read the first element.
    ASSERT_EQ(1u, found.size());
    // Turns a null in the table into a check for absence. The attribute's text goes into the
    // message, so an unexpected value can be seen at once.
    const auto expect = [&](const char* attribute, const char* value) {
      if (value == nullptr) {
        EXPECT_FALSE(found[0]->HasAttribute(attribute)) << attribute << ": " << Text(found[0], attribute);
      } else {
        EXPECT_EQ(value, Text(found[0], attribute)) << attribute;
      }
    };
    expect("ATTR_NAME_CONTROLLER_PORT", c.port);
    expect("ATTR_NAME_ACTIVE_PORT", c.activePort);
    expect("ATTR_NAME_ENCLOSURE_ADDRESS", c.enclosure);
    expect("ATTR_NAME_TBM_ADDRESS", c.tbm);
  }
}

}  // namespace
