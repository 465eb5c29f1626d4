// Configuring unassigned drives and the whole controller automatically on
// the simulated controller. Neither operation is enabled at start-up; these
// tests enable them on the controller class, as a device list that holds
// them would offer them. Every result is read back by re-enumerating.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/OperationTables.h"
#include "operations/create/UnassignedDriveConfiguration.h"
#include "schema/Array.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/create/support/CreateEstate.h"
#include "tests/support/OperationResults.h"

using namespace CreateTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

const char kUnassigned[] = "OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE";
const char kAuto[] = "OPERATION_WRITE_AUTO_CONFIGURE_STORAGE";

// Controllers offer both steps; storage systems the automatic configuration
// without the unassigned-drive step.
bool EnableOnce() {
  static bool enabled = false;
  if (enabled) return false;
  enabled = true;
  EnableOperation("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", kUnassigned);
  EnableOperation("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", kAuto);
  EnableOperation("ATTR_VALUE_TYPE_STORAGE_SYSTEM", kAuto);
  EnableOperation("ATTR_VALUE_TYPE_ARRAY", "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE");
  return true;
}

DevicePtr Load(const json& drives, const json& arrays = json::array(), const char* model = "PENRITH") {
  DevicePtr controller = LoadController(drives, arrays, model);
  if (EnableOnce()) controller = Rescan();
  return controller;
}

std::string DriveId(const DevicePtr& controller, unsigned number) {
  return Text(controller, "ATTR_NAME_UNIQUE_ID") + ",PD:" + std::to_string(number);
}

std::set<unsigned> DataDrives(const DevicePtr& array) {
  return DiscoveryTest::MapMembers(dynamic_cast<Schema::Array&>(*array).GetDataDriveMap());
}
std::set<unsigned> SpareDrives(const DevicePtr& array) {
  return DiscoveryTest::MapMembers(dynamic_cast<Schema::Array&>(*array).GetSpareDriveMap());
}

// The spare choices offered below a RAID level of the tree.
std::vector<std::string> SpareChoices(const Common::shared_ptr<Core::Capability>& tree,
                                      const std::string& level) {
  for (Core::CapabilityList::iterator it = tree->CapabilitiesBegin(); it != tree->CapabilitiesEnd(); ++it) {
    for (Core::CapabilityList::iterator i = (*it)->CapabilitiesBegin(); i != (*it)->CapabilitiesEnd(); ++i) {
      if ((*i)->GetValueString("ATTR_NAME_RAID") == level.c_str())
        return DiscoveryTest::Offered(*i, "ATTR_NAME_ASSIGN_SPARE");
    }
  }
  return {};
}

TEST(ConfigureUnassignedDrives, LevelRules) {
  const struct {
    uint8_t n;
    bool raid5, raid6;
    const char* level;
  } defaults[] = {
      {0, true, true, "ATTR_VALUE_RAID_5"},   {1, true, true, "ATTR_VALUE_RAID_0"},
      {2, true, true, "ATTR_VALUE_RAID_1"},   {3, true, true, "ATTR_VALUE_RAID_5"},
      {4, true, true, "ATTR_VALUE_RAID_6"},   {4, true, false, "ATTR_VALUE_RAID_5"},
      {4, false, true, "ATTR_VALUE_RAID_10"}, {3, false, false, "ATTR_VALUE_RAID_1"},
  };
  for (const auto& d : defaults)
    EXPECT_EQ(d.level, std::string(DefaultRaidLevel(d.n, d.raid5, false, d.raid6).CStr())) << int(d.n);
  EXPECT_EQ("ATTR_VALUE_RAID_1E", std::string(DefaultRaidLevel(3, false, true, false).CStr()));
  EXPECT_EQ(8, MinimumDriveCount("ATTR_VALUE_RAID_61"));
  EXPECT_EQ(3, MinimumDriveCount("ATTR_VALUE_RAID_1E"));
  EXPECT_EQ(1, MinimumDriveCount("Any"));
}

TEST(ConfigureUnassignedDrives, ArgumentTreeFollowsTheLargestGroupOfEqualDrives) {
  json drives = Drives(3);
  drives.push_back(Drive(3, "SAS", false, 50000000));
  drives.push_back(Drive(4, "SATA"));
  const DevicePtr controller = Load(drives);
  ASSERT_EQ("", Unavailable(controller, kUnassigned));
  const auto tree = Tree(controller, kUnassigned);
  const std::vector<std::string> levels = DiscoveryTest::Offered(tree, "ATTR_NAME_RAID");
  ASSERT_GE(levels.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_RAID_0", "ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_5"}),
            levels);
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_RAID_5"}), DiscoveryTest::Defaults(tree, "ATTR_NAME_RAID"));
  // Only RAID 1 leaves a drive of three for a spare.
  for (const std::string& level : levels) {
    const std::vector<std::string> expected =
        level == "ATTR_VALUE_RAID_1"
            ? std::vector<std::string>{"ATTR_VALUE_ASSIGN_SPARE_TRUE", "ATTR_VALUE_ASSIGN_SPARE_FALSE"}
            : std::vector<std::string>{};
    EXPECT_EQ(expected, SpareChoices(tree, level)) << level;
  }
  // The automatic configuration offers the same choices.
  EXPECT_EQ(levels, DiscoveryTest::Offered(Tree(controller, kAuto), "ATTR_NAME_RAID"));
}

// Every cycle makes one pending array of equal drives, trimmed for the level,
// with a spare when asked, until no array can be made. A spare is a choice
// only where a drive can be spared.
TEST(ConfigureUnassignedDrives, CyclesUntilNoArrayCanBeMade) {
  const char kTrue[] = "ATTR_VALUE_ASSIGN_SPARE_TRUE";
  const char kFalse[] = "ATTR_VALUE_ASSIGN_SPARE_FALSE";
  const struct {
    const char* raid;
    const char* spare;  // null: not given
    unsigned drives;
    std::vector<size_t> arraySizes;
    size_t spares;  // of the first array
  } cases[] = {
      {"ATTR_VALUE_RAID_5", kFalse, 5, {5}, 0},
      {"ATTR_VALUE_RAID_5", kTrue, 5, {4}, 1},
      // Three is not more than RAID 5's smallest count: no drive is spared.
      {"ATTR_VALUE_RAID_5", nullptr, 3, {3}, 0},
      {"ATTR_VALUE_RAID_1", kFalse, 5, {2, 2, 1}, 0},
      {"ATTR_VALUE_RAID_10", kFalse, 5, {4, 1}, 0},
      {"ATTR_VALUE_RAID_10", kTrue, 5, {4}, 1},
      {"ATTR_VALUE_RAID_0", nullptr, 3, {3}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.raid) + (c.spare != nullptr ? std::string(" ") + c.spare : "") + ", " +
                 std::to_string(c.drives));
    DevicePtr controller = Load(Drives(c.drives));
    Arguments arguments = {{"ATTR_NAME_RAID", c.raid}};
    if (c.spare != nullptr) arguments.push_back({"ATTR_NAME_ASSIGN_SPARE", c.spare});
    if (c.spare == nullptr) {
      // A spare asked for is refused, and nothing is made.
      const Core::OperationReturn refused =
          PerformOn(controller, kUnassigned, {{"ATTR_NAME_RAID", c.raid}, {"ATTR_NAME_ASSIGN_SPARE", kTrue}});
      EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
      EXPECT_EQ("ATTR_NAME_ASSIGN_SPARE", ResultText(refused, "ATTR_NAME_ARGUMENT_NAME"));
      controller = Rescan();
      EXPECT_TRUE(Arrays(controller).empty());
    }
    ASSERT_THAT(PerformOn(controller, kUnassigned, arguments), Succeeded());
    controller = Rescan();
    const std::vector<DevicePtr> arrays = Arrays(controller);
    std::vector<size_t> sizes;
    for (const DevicePtr& array : arrays) sizes.push_back(DataDrives(array).size());
    EXPECT_EQ(c.arraySizes, sizes);
    ASSERT_FALSE(arrays.empty());
    EXPECT_EQ(c.spares, SpareDrives(arrays[0]).size());
    for (unsigned spare : SpareDrives(arrays[0]))
      EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_SPARE",
                Text(Find(controller, DriveId(controller, spare)), "ATTR_NAME_DRIVE_TYPE"));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNASSIGNED_DRIVES_FOR_CREATION_NOT_AVAILABLE",
              Unavailable(controller, "OPERATION_WRITE_CREATE_ARRAY"));
  }
}

// Of six large and two small drives the large ones form the first array,
// one of them its spare; the small ones form the next.
TEST(ConfigureUnassignedDrives, TakesTheLargestEqualDrivesFirst) {
  json drives = json::array();
  for (unsigned n = 0; n < 8; ++n)
    drives.push_back(Drive(n, "SAS", false, n == 2 || n == 5 ? 40000000 : 90000000));
  DevicePtr controller = Load(drives);
  ASSERT_THAT(PerformOn(controller, kUnassigned,
                        {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                         {"ATTR_NAME_ASSIGN_SPARE", "ATTR_VALUE_ASSIGN_SPARE_TRUE"}}),
              Succeeded());
  controller = Rescan();
  const std::vector<DevicePtr> arrays = Arrays(controller);
  ASSERT_EQ(2u, arrays.size());
  std::set<unsigned> large = DataDrives(arrays[0]);
  const std::set<unsigned> spare = SpareDrives(arrays[0]);
  ASSERT_EQ(1u, spare.size());
  large.insert(*spare.begin());
  EXPECT_EQ((std::set<unsigned>{0, 1, 3, 4, 6, 7}), large);
  EXPECT_EQ((std::set<unsigned>{2, 5}), DataDrives(arrays[1]));
}

// The issue-25 gap: the automatic configuration end to end. Unassigned
// drives become an array, its space a logical drive of the level; the
// controller keeps it all (read back from the simulated controller).
TEST(AutoConfigureStorage, ConfiguresUnassignedDrivesAndTheirSpace) {
  for (const bool spare : {false, true}) {
    SCOPED_TRACE(spare ? "with spare" : "without spare");
    DevicePtr controller = Load(Drives(6));
    ASSERT_EQ("", Unavailable(controller, kAuto));
    ASSERT_THAT(PerformOn(controller, kAuto,
                          {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                           {"ATTR_NAME_ASSIGN_SPARE",
                            spare ? "ATTR_VALUE_ASSIGN_SPARE_TRUE" : "ATTR_VALUE_ASSIGN_SPARE_FALSE"}}),
                Succeeded());
    controller = Rescan();
    const std::vector<DevicePtr> arrays = Arrays(controller);
    ASSERT_EQ(1u, arrays.size());
    EXPECT_EQ(spare ? 5u : 6u, DataDrives(arrays[0]).size());
    EXPECT_EQ(spare ? 1u : 0u, SpareDrives(arrays[0]).size());
    const std::vector<DevicePtr> logical = LogicalDrives(controller);
    ASSERT_FALSE(logical.empty());
    for (const DevicePtr& drive : logical) EXPECT_EQ("ATTR_VALUE_RAID_5", Text(drive, "ATTR_NAME_RAID"));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE",
              Unavailable(arrays[0], "OPERATION_WRITE_CREATE_LOGICAL_DRIVE"));
    EXPECT_NE("", Unavailable(controller, kAuto));
  }
}

// With no unassigned drives the first step does nothing; an array with room
// gets logical drives of the level, another array is left as it was.
TEST(AutoConfigureStorage, FillsTheFreeSpaceOfArrays) {
  DevicePtr controller = Load(
      Drives(5),
      json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", 20000000}}})),
                   DiscoveryTest::ArrayOf({3, 4}, json::array({{{"raid", "1"}}}))}));
  ASSERT_EQ(2u, LogicalDrives(controller).size());
  ASSERT_THAT(PerformOn(controller, kAuto, {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}), Succeeded());
  controller = Rescan();
  const std::vector<DevicePtr> arrays = Arrays(controller);
  ASSERT_EQ(2u, arrays.size());
  EXPECT_GE(LogicalDrives(arrays[0]).size(), 2u);
  EXPECT_EQ(1u, LogicalDrives(arrays[1]).size());
  EXPECT_EQ("ATTR_VALUE_RAID_5", Text(LogicalDrives(arrays[0]).back(), "ATTR_NAME_RAID"));
}

// A device that does not offer the unassigned-drive step while its
// unassigned drives could still form an array: the free-space step is asked
// for any level, and the array's free space gets the level its logical-drive
// creation offers by default, the best for the array's drives.
TEST(AutoConfigureStorage, AnyLevelIsTheDefaultLevelOfEachArray) {
  EnableOnce();
  DevicePtr system = LoadStorageSystem(
      Drives(5),
      json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({{{"raid", "0"}, {"blocks", 20000000}}}))}));
  ASSERT_NE(nullptr, system.Get());
  ASSERT_FALSE(system->HasOperation(kUnassigned));
  ASSERT_EQ("", Unavailable(system, kCreateArray));
  ASSERT_EQ("", Unavailable(system, kAuto));
  const std::vector<std::string> best = DiscoveryTest::Defaults(
      Tree(Arrays(system)[0], "OPERATION_WRITE_CREATE_LOGICAL_DRIVE"), "ATTR_NAME_RAID");
  ASSERT_EQ(std::vector<std::string>{"ATTR_VALUE_RAID_5"}, best);

  const Core::OperationReturn result = PerformOn(system, kAuto, {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}});
  ASSERT_THAT(result, Succeeded());
  system = Rescan();
  const std::vector<DevicePtr> logical = LogicalDrives(Arrays(system)[0]);
  ASSERT_EQ(2u, logical.size());
  EXPECT_EQ("ATTR_VALUE_RAID_5", Text(logical.back(), "ATTR_NAME_RAID"));
  EXPECT_EQ(1u, Arrays(system).size());
}

// The largest size the creation tree offers is the one its perform accepts,
// capped only by what the controller takes: configuring the unused space of
// an array makes one logical drive of all of it, or as many as that cap
// needs. The tree says which of the two bounds its maximum.
TEST(ConfigureUnusedSpace, FillsTheArrayWithTheLargestLogicalDrivesTheControllerTakes) {
  const char kFreeSpace[] = "ATTR_VALUE_MAXIMUM_VALUE_REASON_FREE_SPACE";
  const struct {
    const char* model;  // GARVIN's family has no large logical drives
    uint64_t blocks;    // of each of three drives
    const char* reason;
    size_t logicalDrives;
  } cases[] = {
      {"GARVIN", 1000000000, kFreeSpace, 1},
      {"GARVIN", 4000000000, "ATTR_VALUE_MAXIMUM_VALUE_REASON_CONTROLLER_LIMIT", 2},
      {"PENRITH", 4000000000, kFreeSpace, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.blocks));
    json drives = json::array();
    for (unsigned n = 0; n < 3; ++n) drives.push_back(Drive(n, "SAS", false, c.blocks));
    DevicePtr controller = Load(drives, json::array(), c.model);
    ASSERT_THAT(PerformOn(controller, kCreateArray,
                          {{"ATTR_NAME_UNIQUE_ID", DriveId(controller, 0)},
                           {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 1)},
                           {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 2)}}),
                Succeeded());
    controller = Rescan();
    DevicePtr array = Arrays(controller)[0];
    Offer offer;
    ASSERT_TRUE(
        DefaultOffer(Tree(array, "OPERATION_WRITE_CREATE_LOGICAL_DRIVE"), "ATTR_VALUE_RAID_5", "", offer));
    EXPECT_EQ(c.reason, offer.maximumReason);
    const uint64_t maximum = std::stoull(offer.maximum);
    if (std::string(c.reason) == kFreeSpace) {
      // All of the free space in 2048-block strips over two data drives.
      const uint64_t perDrive = c.blocks - 0x8000;
      EXPECT_EQ(2 * (perDrive - perDrive % 2048) + perDrive % 2048, maximum);
    } else {
      EXPECT_EQ(4294967295u, maximum);
    }

    ASSERT_THAT(
        PerformOn(array, "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE", {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}),
        Succeeded());
    controller = Rescan();
    const std::vector<DevicePtr> made = LogicalDrives(controller);
    ASSERT_EQ(c.logicalDrives, made.size());
    EXPECT_EQ(offer.maximum, Text(made[0], "ATTR_NAME_USEABLE_BLOCKS"));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE",
              Unavailable(Arrays(controller)[0], "OPERATION_WRITE_CREATE_LOGICAL_DRIVE"));
  }
}

}  // namespace
