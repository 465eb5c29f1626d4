// Deleting an array on the simulated controller: its logical drives are
// gone from the controller, its drives are unassigned again and the other
// arrays are untouched, as the next re-enumeration shows.

#include <gtest/gtest.h>

#include "tests/operations/transform/support/SpareEstate.h"
#include "tests/support/OperationResults.h"

namespace ArrayDeletionTest {

using namespace SpareTest;
using nlohmann::json;
using ZavoTest::Succeeded;

const char kDeleteArray[] = "OPERATION_WRITE_DELETE_ARRAY";

TEST(DeleteArray, RemovesTheArrayAndItsLogicalDrivesOnly) {
  const struct {
    const char* what;
    json arrays;
    size_t deleted;  // index of the array to delete
    std::vector<unsigned> freed;
    std::vector<unsigned> kept;
  } cases[] = {
      {"the only array, with two drives and a spare",
       json::array({Array({0, 1, 2}, {"5", "0"}, 10000000, {3})}),
       0,
       {0, 1, 2, 3},
       {}},
      {"the first of two",
       json::array({Array({0, 1}, {"1"}), Array({2, 3, 4}, {"5", "0"}, 10000000)}),
       0,
       {0, 1},
       {2, 3, 4}},
      {"the second of two",
       json::array({Array({0, 1}, {"1"}), Array({2, 3, 4}, {"5"})}),
       1,
       {2, 3, 4},
       {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DevicePtr controller = LoadController(Drives(6), c.arrays);
    const std::vector<DevicePtr> before = Arrays(controller);
    ASSERT_GT(before.size(), c.deleted);
    const std::string survivor =
        before.size() > 1 ? Text(before[1 - c.deleted], "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE") : "";
    const size_t survivingDrives = before.size() > 1 ? LogicalDrives(before[1 - c.deleted]).size() : 0;
    ASSERT_EQ("", Unavailable(before[c.deleted], kDeleteArray));
    ASSERT_THAT(PerformOn(before[c.deleted], kDeleteArray, {}), Succeeded());

    controller = Rescan();
    const std::vector<DevicePtr> after = Arrays(controller);
    ASSERT_EQ(before.size() - 1, after.size());
    EXPECT_EQ(survivingDrives, LogicalDrives(controller).size());
    if (!after.empty()) EXPECT_EQ(survivor, Text(after[0], "ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE"));
    for (unsigned n : c.freed) EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", DriveType(controller, n)) << n;
    for (unsigned n : c.kept) EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA", DriveType(controller, n)) << n;
  }
}

// An array made by the creation operation and not yet holding a logical
// drive is known only to the tree: deleting it must keep it from coming back.
TEST(DeleteArray, APendingArrayDoesNotComeBack) {
  DevicePtr controller = LoadController(Drives(4), json::array({Array({0, 1}, {"1"})}));
  ASSERT_THAT(PerformOn(controller, "OPERATION_WRITE_CREATE_ARRAY",
                        {{"ATTR_NAME_UNIQUE_ID", DriveId(controller, 2)},
                         {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 3)}}),
              Succeeded());
  controller = Rescan();
  ASSERT_EQ(2u, Arrays(controller).size());
  ASSERT_THAT(PerformOn(Arrays(controller)[1], kDeleteArray, {}), Succeeded());
  controller = Rescan();
  ASSERT_EQ(1u, Arrays(controller).size());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", DriveType(controller, 2));
  EXPECT_EQ(1u, LogicalDrives(controller).size());
}

// A data array beside only the SSD caching array takes the caching array
// with it: the pair is dissolved, both arrays go, and the controller holds
// no cache drive afterwards. Deleting the caching array alone leaves the
// data drive without its cache.
TEST(DeleteArray, CachingArrayGoesWithTheLastDataArray) {
  for (const bool deleteData : {true, false}) {
    SCOPED_TRACE(deleteData ? "data array" : "caching array");
    json drives = Drives(3);
    drives.push_back(Drive(3, "SAS", true));
    drives.push_back(Drive(4, "SAS", true));
    DevicePtr controller = LoadController(drives, json::array({Array({0, 1, 2}, {"5"}, 20000000)}));
    ASSERT_THAT(PerformOn(controller, "OPERATION_WRITE_CREATE_CACHING_ARRAY",
                          {{"ATTR_NAME_UNIQUE_ID", DriveId(controller, 3)},
                           {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 4)}}),
                Succeeded());
    controller = Rescan();
    ASSERT_EQ(2u, Arrays(controller).size());
    const DevicePtr cachingArray = Arrays(controller)[1];
    const DevicePtr data = LogicalDrives(controller)[0];
    ASSERT_THAT(PerformOn(cachingArray, "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE",
                          {{"ATTR_NAME_PRIMARY_LUN_TO_CACHE", Text(data, "ATTR_NAME_UNIQUE_ID")},
                           {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                           {"ATTR_NAME_USEABLE_BLOCKS", "2097152"}}),
                Succeeded());
    controller = Rescan();
    ASSERT_EQ(2u, LogicalDrives(controller).size());
    ASSERT_EQ("1", Text(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));

    ASSERT_THAT(PerformOn(Arrays(controller)[deleteData ? 0 : 1], kDeleteArray, {}), Succeeded());
    controller = Rescan();
    EXPECT_EQ("0", Text(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
    for (unsigned n : {3u, 4u}) EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", DriveType(controller, n)) << n;
    if (deleteData) {
      EXPECT_TRUE(Arrays(controller).empty());
      EXPECT_TRUE(LogicalDrives(controller).empty());
    } else {
      ASSERT_EQ(1u, Arrays(controller).size());
      ASSERT_EQ(1u, LogicalDrives(controller).size());
      EXPECT_EQ("ATTR_VALUE_CACHING_ASSOCIATION_NONE",
                Text(LogicalDrives(controller)[0], "ATTR_NAME_CACHING_ASSOCIATION"));
    }
  }
}

// Cache drives are deleted from the end of the caching array: with two data
// arrays cached, only the one whose cache drive is last may go; it takes its
// cache drive along and leaves the other pair as it was.
TEST(DeleteArray, CachedArraysGoInTheOrderOfTheirCacheDrives) {
  json drives = Drives(4);
  drives.push_back(Drive(4, "SAS", true));
  drives.push_back(Drive(5, "SAS", true));
  DevicePtr controller =
      LoadController(drives, json::array({Array({0, 1}, {"1"}, 20000000), Array({2, 3}, {"1"}, 20000000)}));
  ASSERT_THAT(PerformOn(controller, "OPERATION_WRITE_CREATE_CACHING_ARRAY",
                        {{"ATTR_NAME_UNIQUE_ID", DriveId(controller, 4)},
                         {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 5)}}),
              Succeeded());
  controller = Rescan();
  for (size_t data = 0; data < 2; ++data) {
    const DevicePtr primary = LogicalDrives(Arrays(controller)[data])[0];
    ASSERT_THAT(PerformOn(Arrays(controller)[2], "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE",
                          {{"ATTR_NAME_PRIMARY_LUN_TO_CACHE", Text(primary, "ATTR_NAME_UNIQUE_ID")},
                           {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                           {"ATTR_NAME_USEABLE_BLOCKS", "2097152"}}),
                Succeeded());
    controller = Rescan();
  }
  ASSERT_EQ("2", Text(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_ALL_LOGICAL_DRIVES_DELETEABLE",
            Unavailable(Arrays(controller)[0], kDeleteArray));
  ASSERT_EQ("", Unavailable(Arrays(controller)[1], kDeleteArray));
  const std::string kept = Text(LogicalDrives(Arrays(controller)[0])[0], "ATTR_NAME_UNIQUE_ID");
  ASSERT_THAT(PerformOn(Arrays(controller)[1], kDeleteArray, {}), Succeeded());

  controller = Rescan();
  ASSERT_EQ(2u, Arrays(controller).size());
  EXPECT_EQ("1", Text(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
  for (unsigned n : {2u, 3u}) EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", DriveType(controller, n)) << n;
  const DevicePtr primary = Find(controller, kept);
  EXPECT_EQ("ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN", Text(primary, "ATTR_NAME_CACHING_ASSOCIATION"));
  // The one left is now the caching array's last cache drive.
  EXPECT_EQ("", Unavailable(Arrays(controller)[0], kDeleteArray));
}

}  // namespace ArrayDeletionTest
