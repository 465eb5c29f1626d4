// The controller and storage-system reads in a start-up discovery: catalogued
// and enabled, they run in each controller's and storage system's main pass
// and leave their attributes on the devices of the engine's tree.

#include <gtest/gtest.h>

#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "schema/StorageSystem.h"
#include "tests/operations/read/support/ReadEstate.h"

using namespace ReadTest;
using DiscoveryTest::Controller;
using DiscoveryTest::Load;
using DiscoveryTest::Text;
using nlohmann::json;

namespace {

// Performs no read itself. Every attribute checked below was left by the start-up discovery, so a
// read that is not catalogued or not enabled shows up as a missing value.
TEST(ControllerReads, StartupDiscoveryRunsThemOnEveryControllerAndStorageSystem) {
  // The redundancy fields are given on the box's controllers, yet the mode they describe is
  // checked on the storage system further down.
  json remoteA = {{"serialNumber", "TREE-A"},
                  {"paths", json::array({{{"host", "fibre:0"}}})},
                  {"redundancy", {{"currentMode", 0x08}, {"moreSlotFlags", 1}, {"lunOwnership", 2}}}};
  json remoteB = remoteA;
  // The second controller is a copy with another serial number, so both halves of the box agree on
  // mode and ownership.
  remoteB["serialNumber"] = "TREE-B";
  Load(json{
      {"controllers", json::array({Controller("PENRITH", "TREE-1", 3), Controller("GARVIN", "TREE-2", 4)})},
      {"fibreAdapters", json::array({{{"nodeWwn", "2000001B32A0B0C0"}, {"portWwn", "2100001B32A0B0C0"}}})},
      {"storageSystems", json::array({{{"productId", "KESTREL 2000    "},
                                       {"chassisSerialNumber", "TREE-BOX"},
                                       {"controllers", json::array({remoteA, remoteB})}}})}});
  // The estate is loaded and the operations are enabled before the tree is first asked for, so
  // that discovery finds both in place.
  EnableStartupOperations(false);
  const DevicePtr root = GetDeviceTreeRoot();
  ASSERT_NE(nullptr, root.Get());

  // Controllers are looked up by unique ID, "AC:" followed by the serial number, so the test does
  // not depend on the order of the root's children.
  const DevicePtr sas = DiscoveryTest::ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:TREE-1");
  const DevicePtr vantrel = DiscoveryTest::ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:TREE-2");
  ASSERT_NE(nullptr, sas.Get());
  ASSERT_NE(nullptr, vantrel.Get());
  EXPECT_TRUE(sas->HasOperation("OPERATION_READ_ARRAY_CONTROLLER_INFO"));
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS",
            Private(sas, "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY"));
  EXPECT_EQ("ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE", Private(sas, "ATTR_NAME_IO_BYPASS_SUPPORTED"));
  // The two families differ in IO bypass, which shows that each controller was read for itself.
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VANTREL",
            Private(vantrel, "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY"));
  EXPECT_EQ("ATTR_VALUE_IO_BYPASS_SUPPORTED_FALSE", Private(vantrel, "ATTR_NAME_IO_BYPASS_SUPPORTED"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(sas, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE", Text(sas, "ATTR_NAME_CACHE_BOARD_PRESENT"));

  const DevicePtr system = Child(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_NE(nullptr, system.Get());
  EXPECT_EQ("ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE",
            Text(system, "ATTR_NAME_REDUNDANCY_MODE"));
  EXPECT_EQ("ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_EXPLICIT",
            Text(system, "ATTR_NAME_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE"));
  // Preferred paths are not attributes but members of the storage system class, hence the cast. It
  // gives null for another type, which is checked before use.
  Schema::StorageSystem* box = dynamic_cast<Schema::StorageSystem*>(system.Get());
  ASSERT_NE(nullptr, box);
  EXPECT_TRUE(box->HasPreferredPaths());
  EXPECT_TRUE(box->GetPreferredPathMap().Test(1));
  // The box's own controllers are read too.
  const DevicePtr boxController = Child(system, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  // This controller is a child of the storage system, not of the root, so it shows that the reads
  // also reach the second level of the tree.
  ASSERT_NE(nullptr, boxController.Get());
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(boxController, "ATTR_NAME_STATUS"));
}

}  // namespace
