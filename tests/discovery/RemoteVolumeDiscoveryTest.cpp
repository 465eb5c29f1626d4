// Volumes of external storage that a local controller's host sees, published
// under the controller.

#include <gtest/gtest.h>

#include "discovery/RemoteVolumeDiscovery.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Builds a simulated estate, runs remote volume discovery on its local controller and reads the
// published children back as attribute text. The estate has one logical drive of the local
// controller, number 0, and two on a storage system reached through that controller, numbers 3 and
// 4. A run must publish just the latter two, and a second run must leave their count as it was.
// With local logical drives alone the discovery still succeeds and publishes nothing.
json RemoteVolumeEstate(bool localRemoteKinds) {
  json local = Controller("PENRITH", "PCTL-HOST", 3);
  local["physicalDrives"] = NumberedDrives(2);
  local["arrays"] = json::array({ArrayOf({0, 1}, json::array({{{"number", 0}, {"raid", "1"}}}))});
  json remote = {{"serialNumber", "KCTL-R"}, {"paths", json::array({{{"host", "controller:0"}}})}};
  json host = {
      {"accessName", "/dev/sdr"}, {"inUse", true}, {"bus", 2}, {"target", 1}, {"lun", 3}, {"disk", 9}};
  return {{"library", {{"localRemoteKinds", localRemoteKinds}}},
          {"controllers", json::array({local})},
          {"storageSystems",
           json::array(
               {{{"productId", "KESTREL 2000    "},
                 {"wwid", "50014380AABBCC01"},
                 {"physicalDrives", NumberedDrives(4)},
                 {"arrays",
                  json::array({ArrayOf({0, 1}, json::array({{{"number", 3}, {"raid", "1"}, {"host", host}}})),
                               ArrayOf({2, 3}, json::array({{{"number", 4}, {"raid", "1"}}}))})},
                 {"controllers", json::array({remote})}}})}};
}

TEST(RemoteVolumeDiscovery, VolumesOfExternalStorageWithTheirAddresses) {
  // The flag goes into the library section of the estate and changes nothing else, so both rounds
  // must meet the same expectations, whichever way the remote volumes are told from the local
  // ones.
  for (bool kinds : {true, false}) {
    SCOPED_TRACE(kinds ? "local and remote kinds" : "all logical drives, separated by record");
    const DevicePtr controller = LoadOneController(RemoteVolumeEstate(kinds));
    ASSERT_THAT(Perform<Operations::DiscoverRemoteVolumes>(controller), Succeeded());
    const std::vector<DevicePtr> volumes = ChildrenOfType(controller, "ATTR_VALUE_TYPE_REMOTE_VOLUME");
    // Three logical drives exist in the estate. A count of three here would mean that local drive
    // 0 was published as a remote volume as well.
    ASSERT_EQ(2u, volumes.size());
    const DevicePtr three = ChildWith(controller, "ATTR_NAME_VOLUME_NUMBER", "3");
    ASSERT_NE(nullptr, three.Get());
    EXPECT_EQ("2", Text(three, "ATTR_NAME_VOLUME_BUS_ID"));
    EXPECT_EQ("1", Text(three, "ATTR_NAME_VOLUME_TARGET_ID"));
    EXPECT_EQ("3", Text(three, "ATTR_NAME_VOLUME_LUN_ID"));
    EXPECT_EQ("9", Text(three, "ATTR_NAME_VOLUME_DISK_ID"));
    EXPECT_EQ("ATTR_VALUE_VOLUME_IN_USE_TRUE", Text(three, "ATTR_NAME_VOLUME_IN_USE"));
    EXPECT_EQ("/dev/sdr", Text(three, "ATTR_NAME_VOLUME_ACCESS_NAME"));
    EXPECT_EQ("KESTREL 2000    ", Text(three, "ATTR_NAME_VOLUME_ENCLOSURE_PRODUCT_ID"));
    EXPECT_EQ("50014380AABBCC01", Text(three, "ATTR_NAME_VOLUME_ENCLOSURE_WWID"));
    EXPECT_EQ(32u, Text(three, "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER").size());

    const DevicePtr four = ChildWith(controller, "ATTR_NAME_VOLUME_NUMBER", "4");
    ASSERT_NE(nullptr, four.Get());
    // Volume 4 has no host entry in the estate. It is therefore reported as not in use, and the
    // access name is left out rather than published empty.
    EXPECT_EQ("ATTR_VALUE_VOLUME_IN_USE_FALSE", Text(four, "ATTR_NAME_VOLUME_IN_USE"));
    EXPECT_FALSE(four->HasAttribute("ATTR_NAME_VOLUME_ACCESS_NAME"));
    EXPECT_NE(Text(three, "ATTR_NAME_UNIQUE_ID"), Text(four, "ATTR_NAME_UNIQUE_ID"));

    // Found again: the same two devices.
    Perform<Operations::DiscoverRemoteVolumes>(controller);
    EXPECT_EQ(2u, ChildrenOfType(controller, "ATTR_VALUE_TYPE_REMOTE_VOLUME").size());
  }
}

TEST(RemoteVolumeDiscovery, OnlyLocalLogicalDrivesGiveNone) {
  const DevicePtr controller =
      LoadOneController(ControllerEstate(json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}}}))})));
  ASSERT_THAT(Perform<Operations::DiscoverRemoteVolumes>(controller), Succeeded());
  EXPECT_TRUE(ChildrenOfType(controller, "ATTR_VALUE_TYPE_REMOTE_VOLUME").empty());
  DiscoverRemoteVolumeFilter filter;
  // Finding nothing does not make the operation unavailable: the filter still accepts a controller
  // that has local logical drives alone.
  EXPECT_TRUE(filter.Apply(controller).IsAvailable());
}

}  // namespace
