// Storage systems with their paths and controllers, host bus adapters, and
// the paired controller of a redundant pair.

#include <gtest/gtest.h>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/DiscoveryMask.h"
#include "discovery/HostBusAdapterDiscovery.h"
#include "discovery/PairedControllerDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/StorageSystem.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiscoveryTest;
using nlohmann::json;

namespace {

template <class Operation>
Core::OperationReturn Discover(const DevicePtr& device) {
  return device->Perform(Common::shared_ptr<Core::DeviceOperation>(new Operation()));
}

json RemoteController(const std::string& serial, json paths) {
  return json{{"serialNumber", serial}, {"firmware", "0150"}, {"paths", paths}};
}

// A box of the Pyrewick family reached through a local controller's ports 0
// and 1, its two controllers paired.
json PairedBox() {
  json first = RemoteController("TS-1", json::array({{{"host", "controller:0"}, {"port", 0}}}));
  first["redundancy"] = {{"status", 0x0A}, {"linkedSerialNumber", "TS-2"}, {"currentMode", 0}};
  json second = RemoteController("TS-2", json::array({{{"host", "controller:0"}, {"port", 1}}}));
  second["redundancy"] = {{"status", 0x08}, {"failureReason", 2}, {"currentMode", 0}};
  return json{{"controllers", json::array({Controller("PENRITH", "LOCAL-1", 3)})},
              {"storageSystems", json::array({{{"productId", "TALLIS SAS 6000 "},
                                               {"chassisSerialNumber", "BOX-1"},
                                               {"controllers", json::array({first, second})}}})}};
}

TEST(StorageSystemDiscovery, OneSystemPerChassisWithAControllerPerPath) {
  Load(PairedBox());
  const DevicePtr root = MakeRoot();
  EXPECT_TRUE(Discover<Operations::DiscoverStorageSystem>(root).IsSuccess());
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_EQ(1u, systems.size());
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(systems[0].Get());
  ASSERT_NE(nullptr, system);
  EXPECT_EQ(2u, system->GetPaths().Size());
  EXPECT_EQ("ATTR_VALUE_BUS_TYPE_SCSI", std::string(system->GetBusType().CStr()));

  Discover<Operations::DiscoverArrayController>(systems[0]);
  const std::vector<DevicePtr> controllers = ChildrenOfType(systems[0], "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_EQ(2u, controllers.size());
  const DevicePtr first = ChildWith(systems[0], "ATTR_NAME_UNIQUE_ID", "AC:TS-1_P0");
  ASSERT_NE(nullptr, first.Get());
  EXPECT_NE(nullptr, ChildWith(systems[0], "ATTR_NAME_UNIQUE_ID", "AC:TS-2_P1").Get());
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS", Text(first, "ATTR_NAME_CONTROLLER_NAME"));
  EXPECT_EQ("ATTR_VALUE_LOCATION_REMOTE", Text(first, "ATTR_NAME_LOCATION"));
  EXPECT_EQ("0", Text(first, "ATTR_NAME_HBA_PORT"));
  // The Pyrewick family writes its revision as d.dd.
  EXPECT_EQ("1.50", Text(first, "ATTR_NAME_FIRMWARE_VERSION"));

  // The first controller is paired; the second reports a model mismatch.
  EXPECT_TRUE(Discover<Operations::DiscoverPairedController>(first).IsSuccess());
  const std::vector<DevicePtr> paired = ChildrenOfType(first, "ATTR_VALUE_TYPE_PAIRED_CONTROLLER");
  ASSERT_EQ(1u, paired.size());
  EXPECT_EQ("ATTR_VALUE_PAIRING_STATUS_PAIRED", Text(paired[0], "ATTR_NAME_PAIRING_STATUS"));
  EXPECT_EQ("TS-2", Text(paired[0], "ATTR_NAME_PAIRED_CONTROLLER_SERIAL_NUMBER"));
  EXPECT_EQ("AC:TS-1_P0,PC:0", Text(paired[0], "ATTR_NAME_UNIQUE_ID"));
  const DevicePtr second = ChildWith(systems[0], "ATTR_NAME_UNIQUE_ID", "AC:TS-2_P1");
  Discover<Operations::DiscoverPairedController>(second);
  const std::vector<DevicePtr> mismatch = ChildrenOfType(second, "ATTR_VALUE_TYPE_PAIRED_CONTROLLER");
  ASSERT_EQ(1u, mismatch.size());
  EXPECT_EQ("ATTR_VALUE_PAIRING_STATUS_FAIL_MODEL_MISMATCH", Text(mismatch[0], "ATTR_NAME_PAIRING_STATUS"));
  EXPECT_FALSE(mismatch[0]->HasAttribute("ATTR_NAME_PAIRED_CONTROLLER_SERIAL_NUMBER"));

  // A second visit updates the same system.
  Discover<Operations::DiscoverStorageSystem>(root);
  EXPECT_EQ(1u, ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").size());
}

TEST(StorageSystemDiscovery, PyrewickRevisionsAreWrittenAsUnitsAndHundredths) {
  const std::pair<const char*, const char*> revisions[] = {
      {"0150", "1.50"}, {"1234", "12.34"}, {"0000", "0.00"}, {" 150", " 150"}};
  json controllers = json::array();
  int port = 0;
  for (const auto& revision : revisions) {
    json controller = RemoteController(std::string("R") + std::to_string(port),
                                       json::array({{{"host", "controller:0"}, {"port", port}}}));
    controller["firmware"] = revision.first;
    controllers.push_back(controller);
    ++port;
  }
  json estate = PairedBox();
  estate["storageSystems"][0]["controllers"] = controllers;
  Load(estate);
  const DevicePtr root = MakeRoot();
  Discover<Operations::DiscoverStorageSystem>(root);
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  Discover<Operations::DiscoverArrayController>(system);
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
  estate["storageSystems"][0]["chassisSerialNumber"] = "";
  Load(estate);
  const DevicePtr root = MakeRoot();
  EXPECT_TRUE(Discover<Operations::DiscoverStorageSystem>(root).IsSuccess());
  EXPECT_TRUE(ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").empty());

  // A controller without a serial number gets no controller device.
  estate = PairedBox();
  estate["storageSystems"][0]["controllers"][1]["serialNumber"] = "";
  Load(estate);
  Discover<Operations::DiscoverStorageSystem>(root);
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  Discover<Operations::DiscoverArrayController>(system);
  const std::vector<DevicePtr> controllers = ChildrenOfType(system, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_EQ(1u, controllers.size());
  EXPECT_EQ("AC:TS-1_P0", Text(controllers[0], "ATTR_NAME_UNIQUE_ID"));
}

TEST(StorageSystemDiscovery, MaskRefusingTheNameLeavesOnlyTheVersion) {
  Load(PairedBox());
  Common::shared_ptr<Core::DeviceOperation> mask(new Operations::WriteAllowedControllerDiscovery());
  AddArgument(*mask, "ATTR_NAME_MASK_TYPE", "ATTR_VALUE_MASK_TYPE_ENABLED");
  const DevicePtr root = MakeRoot();
  root->Perform(mask);
  EXPECT_TRUE(Discover<Operations::DiscoverStorageSystem>(root).IsSuccess());
  EXPECT_TRUE(ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").empty());
  EXPECT_TRUE(root->HasAttribute("ATTR_NAME_SELK_VERSION"));
  AddArgument(*mask, "ATTR_NAME_MASK_TYPE", "ATTR_VALUE_MASK_TYPE_DISABLED");
  root->Perform(mask);
}

TEST(HostBusAdapterDiscovery, ControllersAsHostPortsBySasAddressOrAccessId) {
  json sas = Controller("PENRITH", "SAS-1", 3);
  sas["ports"] = json::array({{{"name", "1I"}, {"sasAddress", "5000000000000001"}},
                              {{"name", "2E"}, {"external", true}, {"sasAddress", "5000000000000002"}}});
  json parallel = Controller("QUORN", "PAR-1", 4);
  parallel["sas"] = false;
  parallel["accessId"] = "ACCESS-7";
  Load(json{{"controllers", json::array({sas, parallel})}});
  const DevicePtr root = MakeRoot();
  EXPECT_TRUE(Discover<Operations::DiscoverHostBusAdapter>(root).IsSuccess());
  const std::vector<DevicePtr> adapters = ChildrenOfType(root, "ATTR_VALUE_TYPE_HBA");
  ASSERT_EQ(2u, adapters.size());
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
  estate["controllers"] = json::array({local});
  Load(estate);
  const DevicePtr root = MakeRoot();
  Discover<Operations::DiscoverArrayController>(root);
  Discover<Operations::DiscoverStorageSystem>(root);
  const DevicePtr controller = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:LOCAL-1");
  ASSERT_NE(nullptr, controller.Get());
  Operations::DiscoverExternalArrayController operation;
  EXPECT_TRUE(operation.Filter()->Apply(controller).IsAvailable());
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  Discover<Operations::DiscoverArrayController>(system);
  const DevicePtr remote = ChildrenOfType(system, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").at(0);
  EXPECT_EQ(
      "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
      std::string(operation.Filter()->Apply(remote).GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr()));

  // A drive is not the controller of an external array.
  EXPECT_TRUE(Discover<Operations::DiscoverExternalArrayController>(controller).IsSuccess());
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
  estate["storageSystems"][0]["controllers"][0]["paths"][0]["externalLun"] = 40;
  Load(estate);
  const DevicePtr root = MakeRoot();
  Discover<Operations::DiscoverArrayController>(root);
  const DevicePtr controller = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:LOCAL-1");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_TRUE(Discover<Operations::DiscoverExternalArrayController>(controller).IsSuccess());
  const std::vector<DevicePtr> found = ChildrenOfType(controller, "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER");
  ASSERT_EQ(1u, found.size());
  const DevicePtr external = found[0];
  EXPECT_EQ("40", Text(external, "ATTR_NAME_DEVICE_NUMBER"));
  EXPECT_EQ("AC:LOCAL-1,EAC:40", Text(external, "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ(0u, Text(external, "ATTR_NAME_PRODUCT_ID").find("TALLIS SAS 6000"));
  EXPECT_EQ(0u, Text(external, "ATTR_NAME_FIRMWARE_REVISION").find("0150"));
  EXPECT_EQ("50014380AABBCC01", Text(external, "ATTR_NAME_WWID"));
  EXPECT_EQ("1I", Text(external, "ATTR_NAME_CONTROLLER_PORT"));

  // A second re-enumeration finds the same unit, not another.
  EXPECT_TRUE(Discover<Operations::DiscoverExternalArrayController>(controller).IsSuccess());
  EXPECT_EQ(1u, ChildrenOfType(controller, "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER").size());
}

}  // namespace
