// Host disk extents of logical drives, from the library's extent records.

#include <gtest/gtest.h>

#include "registry/Startup.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiscoveryTest;
using nlohmann::json;

namespace {

// Loads a simulated controller whose logical drive 0 carries two host extents and whose logical
// drive 1 carries none, runs only the array, logical-drive and extent discoveries, and reads the
// published devices back from parent to child. The estate gives offsets and lengths in bytes,
// while the attributes are expected in 512-byte blocks with the remainder dropped.
TEST(DiskExtentDiscovery, ExtentsInBlocksWithTheirMountPoints) {
  EnableStartupOperations(false);
  // The second start lies 511 bytes past a block boundary: 2097663 / 512 is just under 4097, so
  // the offset must read 4096. Rounding up would show as 4097.
  json extents =
      json::array({{{"number", 0}, {"startBytes", 1048576}, {"lengthBytes", 1000}, {"mountPoint", "/data"}},
                   {{"number", 7}, {"startBytes", 2097152 + 511}, {"lengthBytes", 10485760}}});
  const DevicePtr controller = LoadOneController(ControllerEstate(json::array({
      ArrayOf(
          {0, 1},
          json::array({{{"number", 0}, {"raid", "1"}, {"blocks", 4194304}, {"host", {{"extents", extents}}}},
                       {{"number", 1}, {"raid", "1"}}})),
  })));
  ReenumerateOnly(controller, {"OPERATION_DISCOVER_ARRAYS", "OPERATION_DISCOVER_LOGICAL_DRIVES",
                               "OPERATION_DISCOVER_DISK_EXTENTS"});
  const DevicePtr array = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0");
  ASSERT_NE(nullptr, array.Get());
  const DevicePtr partitioned = ChildWith(array, "ATTR_NAME_DRIVE_NUMBER", "0");
  ASSERT_NE(nullptr, partitioned.Get());
  ASSERT_EQ(2u, ChildrenOfType(partitioned, "ATTR_VALUE_TYPE_DISK_EXTENT").size());

  const DevicePtr small = ChildWith(partitioned, "ATTR_NAME_DISK_EXTENT_NUMBER", "0");
  ASSERT_NE(nullptr, small.Get());
  EXPECT_EQ("2048", Text(small, "ATTR_NAME_DISK_EXTENT_OFFSET"));
  EXPECT_EQ("1", Text(small, "ATTR_NAME_DISK_EXTENT_SIZE"));  // 1000 bytes, rounded down
  EXPECT_EQ("/data", Text(small, "ATTR_NAME_DISK_EXTENT_MOUNT_POINT"));
  // An extent's id is the id of its logical drive plus DE and the extent number, here 0.
  EXPECT_EQ(Text(partitioned, "ATTR_NAME_UNIQUE_ID") + ",DE:0", Text(small, "ATTR_NAME_UNIQUE_ID"));

  const DevicePtr unmounted = ChildWith(partitioned, "ATTR_NAME_DISK_EXTENT_NUMBER", "7");
  ASSERT_NE(nullptr, unmounted.Get());
  EXPECT_EQ("4096", Text(unmounted, "ATTR_NAME_DISK_EXTENT_OFFSET"));
  EXPECT_EQ("20480", Text(unmounted, "ATTR_NAME_DISK_EXTENT_SIZE"));
  // Without a mount point in the record the attribute is absent, not empty.
  EXPECT_FALSE(unmounted->HasAttribute("ATTR_NAME_DISK_EXTENT_MOUNT_POINT"));

  const DevicePtr bare = ChildWith(array, "ATTR_NAME_DRIVE_NUMBER", "1");
  ASSERT_NE(nullptr, bare.Get());
  EXPECT_TRUE(ChildrenOfType(bare, "ATTR_VALUE_TYPE_DISK_EXTENT").empty());
}

}  // namespace
