// Managing an array's spare drives on the simulated controller: the spares
// and their mode reach every logical drive's configuration and come back in
// the next re-enumeration; refused choices change nothing; a pending array
// keeps its spares until its first logical drive carries them.

#include <gtest/gtest.h>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "commands/DeviceInterfaces.h"
#include "core/OperationTables.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/transform/support/SpareEstate.h"
#include "tests/support/OperationResults.h"

namespace SpareDrivesTest {

using namespace SpareTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

const char kManageSpare[] = "OPERATION_WRITE_MANAGE_SPARE_DRIVE";
const char kRoaming[] = "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING";
const char kDedicated[] = "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED";

// Drives 0-2 hold a RAID 5 logical drive; 3 and 4 are equal SAS drives, 5 is
// SATA, 6 is a small SAS drive, 7 and 8 hold a RAID 1 logical drive.
json MixedDrives() {
  json drives = Drives(5);
  drives.push_back(Drive(5, "SATA"));
  drives.push_back(Drive(6, "SAS", false, 30000000));
  drives.push_back(Drive(7));
  drives.push_back(Drive(8));
  return drives;
}

json MixedArrays() { return json::array({Array({0, 1, 2}, {"5"}), Array({7, 8}, {"1"})}); }

// The spare map and bMoreUnitFlags of a logical drive's configuration, as the
// controller answers them.
struct Configuration {
  std::set<unsigned> spares;
  uint8_t moreUnitFlags = 0;
};
Configuration ReadConfiguration(const DevicePtr& controller, uint16_t number) {
  Configuration read;
  BMICDevice* device = dynamic_cast<BMICDevice*>(controller.Get());
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number, 0, 0);
  Core::OperationReturn result;
  EXPECT_TRUE(PerformBmicCommandAndReport(sense, *device, result));
  read.spares = DiscoveryTest::MapMembers(SpareDriveMap(*device, sense.WholeBlock()));
  read.moreUnitFlags = sense.Data()->bMoreUnitFlags;
  return read;
}

TEST(ManageSpareDrive, OffersDrivesOfTheArraysInterfaceAndSize) {
  const DevicePtr controller = LoadController(MixedDrives(), MixedArrays());
  const DevicePtr array = Arrays(controller)[0];
  ASSERT_EQ("", Unavailable(array, kManageSpare));
  const auto tree = Tree(array, kManageSpare);
  // Roaming spares are supported: the listings hang below the two modes.
  EXPECT_EQ((std::vector<std::string>{kDedicated, kRoaming}),
            DiscoveryTest::Offered(tree, "ATTR_NAME_SPARE_REBUILD_MODE"));
  EXPECT_EQ((std::vector<std::string>{kDedicated}),
            DiscoveryTest::Current(tree, "ATTR_NAME_SPARE_REBUILD_MODE"));
  for (const char* mode : {kDedicated, kRoaming}) {
    EXPECT_EQ((std::vector<std::string>{DriveId(controller, 3), DriveId(controller, 4)}),
              OfferedBelow(tree, "ATTR_NAME_SPARE_REBUILD_MODE", mode, "ATTR_NAME_UNIQUE_ID"))
        << mode;
  }
}

// The whole set is replaced each time: spares and mode are in every logical
// drive's configuration, and the tree shows them after re-enumeration.
TEST(ManageSpareDrive, ReplacesTheSpareSetInEveryConfiguration) {
  DevicePtr controller = LoadController(MixedDrives(), MixedArrays());
  const struct {
    std::vector<unsigned> spares;
    const char* mode;
    const char* shownMode;
  } steps[] = {
      {{3}, kRoaming, kRoaming},
      {{3, 4}, kDedicated, kDedicated},
      {{4}, nullptr, kDedicated},
      {{3}, kRoaming, kRoaming},
      // No drive: every spare goes, and with them the roaming type, whether
      // the request names a type or not.
      {{}, nullptr, kDedicated},
      {{3}, kRoaming, kRoaming},
      {{}, kRoaming, kDedicated},
      {{}, kDedicated, kDedicated},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::PrintToString(step.spares));
    Arguments arguments;
    if (step.mode != nullptr) arguments.push_back({"ATTR_NAME_SPARE_REBUILD_MODE", step.mode});
    for (unsigned n : step.spares) arguments.push_back({"ATTR_NAME_UNIQUE_ID", DriveId(controller, n)});
    ASSERT_THAT(PerformOn(Arrays(controller)[0], kManageSpare, arguments), Succeeded());

    controller = Rescan();
    const DevicePtr array = Arrays(controller)[0];
    const std::set<unsigned> expected(step.spares.begin(), step.spares.end());
    EXPECT_EQ(expected, Spares(array));
    EXPECT_EQ(step.shownMode, Text(array, "ATTR_NAME_SPARE_REBUILD_MODE"));
    for (unsigned n : {3u, 4u}) {
      EXPECT_EQ(expected.count(n) ? "ATTR_VALUE_DRIVE_TYPE_SPARE" : "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
                DriveType(controller, n))
          << n;
    }
    const Configuration config = ReadConfiguration(controller, 0);
    EXPECT_EQ(expected, config.spares);
    EXPECT_EQ(std::string(step.shownMode) == kRoaming, (config.moreUnitFlags & 0x01) != 0);
    // The other array keeps none.
    EXPECT_TRUE(Spares(Arrays(controller)[1]).empty());
  }
}

// An array of two logical drives whose roaming spare is taken away: both
// configurations lose the spare and the roaming bit, and the array reads
// dedicated; the other bits of bMoreUnitFlags stay as they were.
TEST(ManageSpareDrive, EmptyingTheSparesMakesTheTypeDedicatedInEveryConfiguration) {
  DevicePtr controller = LoadController(Drives(5), json::array({Array({0, 1, 2}, {"5", "5"})}));
  ASSERT_THAT(PerformOn(Arrays(controller)[0], kManageSpare,
                        {{"ATTR_NAME_SPARE_REBUILD_MODE", kRoaming},
                         {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 3)}}),
              Succeeded());
  controller = Rescan();
  ASSERT_EQ(kRoaming, Text(Arrays(controller)[0], "ATTR_NAME_SPARE_REBUILD_MODE"));
  uint8_t otherBits[2];
  for (uint16_t number : {0, 1}) {
    const Configuration config = ReadConfiguration(controller, number);
    ASSERT_EQ((std::set<unsigned>{3}), config.spares) << number;
    ASSERT_NE(0, config.moreUnitFlags & 0x01) << number;
    otherBits[number] = config.moreUnitFlags & ~0x01;
  }
  ASSERT_THAT(PerformOn(Arrays(controller)[0], kManageSpare, {{"ATTR_NAME_SPARE_REBUILD_MODE", kRoaming}}),
              Succeeded());
  controller = Rescan();
  EXPECT_EQ(kDedicated, Text(Arrays(controller)[0], "ATTR_NAME_SPARE_REBUILD_MODE"));
  EXPECT_TRUE(Spares(Arrays(controller)[0]).empty());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", DriveType(controller, 3));
  for (uint16_t number : {0, 1}) {
    const Configuration config = ReadConfiguration(controller, number);
    EXPECT_TRUE(config.spares.empty()) << number;
    EXPECT_EQ(otherBits[number], config.moreUnitFlags) << number;
  }
}

// Each refused choice leaves the spares and the drives as they were; the
// first bad drive of a list stops it. Drives the description does not offer
// (of another interface, too small) are refused as arguments, with the
// reason the drive cannot take part.
TEST(ManageSpareDrive, RefusedChoicesChangeNothing) {
  const struct {
    const char* what;
    std::vector<std::string> drives;  // drive numbers, or an id naming nothing
    const char* status;
    const char* reason;
  } cases[] = {
      {"a data drive of another array",
       {"3", "7"},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_IN_USE"},
      {"a data drive of the array itself",
       {"1"},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_IN_USE"},
      {"no such drive", {"AC:NOBODY,PD:1"}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", ""},
      {"another interface",
       {"5", "3"},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_INTERFACE_DIFFERS"},
      {"too small",
       {"6"},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_SIZE_TOO_SMALL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DevicePtr controller = LoadController(
        MixedDrives(), json::array({Array({0, 1, 2}, {"5"}, 20000000, {4}), Array({7, 8}, {"1"})}));
    Arguments arguments;
    for (const std::string& drive : c.drives) {
      const bool number = drive.size() == 1;
      arguments.push_back(
          {"ATTR_NAME_UNIQUE_ID", number ? DriveId(controller, unsigned(std::stoi(drive))) : drive});
    }
    const Core::OperationReturn result = PerformOn(Arrays(controller)[0], kManageSpare, arguments);
    EXPECT_THAT(result, HasStatus(c.status));
    EXPECT_EQ(c.reason, ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
    if (std::string(c.status) == "ATTR_VALUE_STATUS_ARGUMENT_INVALID")
      EXPECT_EQ("ATTR_NAME_UNIQUE_ID", ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
    controller = Rescan();
    EXPECT_EQ((std::set<unsigned>{4}), Spares(Arrays(controller)[0]));
    EXPECT_EQ((std::set<unsigned>{4}), ReadConfiguration(controller, 0).spares);
    for (unsigned n : {3u, 5u, 6u})
      EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", DriveType(controller, n)) << n;
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA", DriveType(controller, 7));
  }
}

// A spare that fails is offered no more than a drive that fails
// unassigned, since the controller keeps no failed spare: naming either is
// refused as a failed drive, and a new spare set lets it go.
TEST(ManageSpareDrive, AFailedSpareOrDriveIsNoCandidate) {
  DevicePtr controller = LoadController(
      MixedDrives(), json::array({Array({0, 1, 2}, {"5"}, 20000000, {4}), Array({7, 8}, {"1"})}));
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 4));
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 6));
  controller = Rescan();
  ASSERT_EQ("ATTR_VALUE_STATUS_FAILED", Text(Find(controller, DriveId(controller, 4)), "ATTR_NAME_STATUS"));
  const auto tree = Tree(Arrays(controller)[0], kManageSpare);
  EXPECT_EQ((std::vector<std::string>{DriveId(controller, 3)}),
            OfferedBelow(tree, "ATTR_NAME_SPARE_REBUILD_MODE", kDedicated, "ATTR_NAME_UNIQUE_ID"));

  for (unsigned failed : {4u, 6u}) {
    SCOPED_TRACE(failed);
    const Core::OperationReturn refused = PerformOn(Arrays(controller)[0], kManageSpare,
                                                    {{"ATTR_NAME_UNIQUE_ID", DriveId(controller, 3)},
                                                     {"ATTR_NAME_UNIQUE_ID", DriveId(controller, failed)}});
    EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
    EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_FAILED",
              ResultText(refused, "ATTR_NAME_OPERATION_FAILURE_REASON"));
    EXPECT_EQ(DriveId(controller, failed), ResultText(refused, "ATTR_NAME_REFUSED_DEVICE"));
  }
  controller = Rescan();
  EXPECT_EQ((std::set<unsigned>{4}), Spares(Arrays(controller)[0]));

  ASSERT_THAT(
      PerformOn(Arrays(controller)[0], kManageSpare, {{"ATTR_NAME_UNIQUE_ID", DriveId(controller, 3)}}),
      Succeeded());
  controller = Rescan();
  EXPECT_EQ((std::set<unsigned>{3}), Spares(Arrays(controller)[0]));
}

// Without predictive spare rebuild a RAID 0 logical drive carries no spares:
// it is neither read nor written, and the roaming listing is not offered.
TEST(ManageSpareDrive, LeavesRaid0LogicalDrivesAlone) {
  DevicePtr controller = LoadController(MixedDrives(), json::array({Array({0, 1, 2}, {"5", "0"}, 10000000)}));
  const DevicePtr array = Arrays(controller)[0];
  EXPECT_EQ((std::vector<std::string>{kDedicated}),
            DiscoveryTest::Offered(Tree(array, kManageSpare), "ATTR_NAME_SPARE_REBUILD_MODE"));
  ASSERT_THAT(PerformOn(array, kManageSpare, {{"ATTR_NAME_UNIQUE_ID", DriveId(controller, 3)}}), Succeeded());
  controller = Rescan();
  EXPECT_EQ((std::set<unsigned>{3}), ReadConfiguration(controller, 0).spares);
  EXPECT_TRUE(ReadConfiguration(controller, 1).spares.empty());
  EXPECT_EQ((std::set<unsigned>{3}), Spares(Arrays(controller)[0]));
}

TEST(ManageSpareDrive, UnavailableWhereNoSpareCanHelp) {
  const struct {
    const char* what;
    json arrays;
    const char* reason;
  } cases[] = {
      {"one drive", json::array({Array({0}, {"0"})}),
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ONE_PHYSICAL_DRIVE"},
      {"only RAID 0", json::array({Array({0, 1}, {"0"})}),
       "ATTR_VALUE_UNAVAILABLE_REASON_NEEDS_FAULT_TOLERANT_LOGICAL_DRIVE"},
      {"no candidate", json::array({Array({0, 1, 2, 3, 4, 6}, {"5"}), Array({7, 8}, {"1"})}),
       "ATTR_VALUE_UNAVAILABLE_REASON_ASSIGNABLE_SPARES_NOT_AVAILABLE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json drives = MixedDrives();
    const DevicePtr controller = LoadController(drives, c.arrays);
    EXPECT_EQ(c.reason, Unavailable(Arrays(controller)[0], kManageSpare));
  }
}

// A pending array keeps its spares on the device; the first logical drive
// written on it carries them to the controller.
TEST(ManageSpareDrive, PendingArrayKeepsSparesUntilItsFirstLogicalDrive) {
  DevicePtr controller = LoadController(Drives(5), json::array());
  ASSERT_THAT(PerformOn(controller, "OPERATION_WRITE_CREATE_ARRAY",
                        {{"ATTR_NAME_UNIQUE_ID", DriveId(controller, 0)},
                         {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 1)},
                         {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 2)}}),
              Succeeded());
  controller = Rescan();
  DevicePtr array = Arrays(controller)[0];
  ASSERT_THAT(PerformOn(array, kManageSpare,
                        {{"ATTR_NAME_SPARE_REBUILD_MODE", kRoaming},
                         {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 4)}}),
              Succeeded());
  controller = Rescan();
  array = Arrays(controller)[0];
  EXPECT_EQ((std::set<unsigned>{4}), Spares(array));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_SPARE", DriveType(controller, 4));
  EXPECT_EQ(kRoaming, Text(array, "ATTR_NAME_SPARE_REBUILD_MODE"));
  // Its spare removed, the pending array's type is dedicated again, roaming
  // given or not; the spare given again with the roaming type takes it.
  for (const Arguments& emptied : {Arguments{}, Arguments{{"ATTR_NAME_SPARE_REBUILD_MODE", kRoaming}}}) {
    ASSERT_THAT(PerformOn(array, kManageSpare, emptied), Succeeded());
    controller = Rescan();
    array = Arrays(controller)[0];
    EXPECT_TRUE(Spares(array).empty());
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", DriveType(controller, 4));
    EXPECT_EQ(kDedicated, Text(array, "ATTR_NAME_SPARE_REBUILD_MODE"));
  }
  ASSERT_THAT(PerformOn(array, kManageSpare,
                        {{"ATTR_NAME_SPARE_REBUILD_MODE", kRoaming},
                         {"ATTR_NAME_UNIQUE_ID", DriveId(controller, 4)}}),
              Succeeded());
  controller = Rescan();
  array = Arrays(controller)[0];
  EXPECT_EQ((std::set<unsigned>{4}), Spares(array));

  // Not enabled at start-up: enabled here, as a device list holding it offers it.
  static bool enabled = false;
  if (!enabled) {
    enabled = true;
    EnableOperation("ATTR_VALUE_TYPE_ARRAY", "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE");
    controller = Rescan();
    array = Arrays(controller)[0];
  }
  ASSERT_THAT(
      PerformOn(array, "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE", {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}),
      Succeeded());
  controller = Rescan();
  ASSERT_EQ(1u, LogicalDrives(controller).size());
  const Configuration config = ReadConfiguration(controller, 0);
  EXPECT_EQ((std::set<unsigned>{4}), config.spares);
  EXPECT_NE(0, config.moreUnitFlags & 0x01);
  EXPECT_EQ(kRoaming, Text(Arrays(controller)[0], "ATTR_NAME_SPARE_REBUILD_MODE"));
}

// A failed write is reported with the command's status; logical drives
// written before it keep their new spares (nothing is rolled back).
TEST(ManageSpareDrive, AFailedWriteIsReported) {
  DevicePtr controller = LoadController(MixedDrives(), MixedArrays());
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(ControllerHandle(controller), 1, fault));
  const Core::OperationReturn result =
      PerformOn(Arrays(controller)[0], kManageSpare, {{"ATTR_NAME_UNIQUE_ID", DriveId(controller, 3)}});
  EXPECT_FALSE(result.IsSuccess());
  controller = Rescan();
  EXPECT_TRUE(Spares(Arrays(controller)[0]).empty());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", DriveType(controller, 3));
}

}  // namespace SpareDrivesTest
