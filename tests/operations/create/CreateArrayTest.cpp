// Creating arrays on the simulated controller: the pending array and the
// drives' marks in the tree, kept over re-enumerations until a logical drive
// makes it real; refused choices change nothing.

#include <gtest/gtest.h>

#include "schema/Array.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/create/support/CreateEstate.h"
#include "tests/support/OperationResults.h"

using namespace CreateTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// Each test loads a controller from a JSON list of drives and arrays, performs a create operation
// on it, and then checks both the returned status and attributes and the devices found in the
// tree. Drives are named by the controller's unique id plus ",PD:" and their number, so a
// controller must be loaded before any argument can be built. Successful creations are read again
// after Rescan, through the controller it returns; refusals are checked on the controller the
// operation ran on.
std::string ArrayDriveId(const DevicePtr& controller, unsigned number) {
  return Text(controller, "ATTR_NAME_UNIQUE_ID") + ",PD:" + std::to_string(number);
}

// Repeats the same argument name once per drive, in the order given. Numbers are not checked
// against the tree, so tests can also name drives that the operation must refuse.
Arguments ChooseDrives(const DevicePtr& controller, std::initializer_list<unsigned> drives) {
  Arguments arguments;
  for (unsigned n : drives) arguments.push_back({"ATTR_NAME_UNIQUE_ID", ArrayDriveId(controller, n)});
  return arguments;
}

TEST(CreateArray, PendingArrayOfThreeDrivesSurvivesReenumeration) {
  DevicePtr controller = LoadController(Drives(4));
  ASSERT_NE(nullptr, controller.Get());
  const auto tree = Tree(controller, kCreateArray);
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_INTERFACE_SAS"}),
            DiscoveryTest::Offered(tree, "ATTR_NAME_INTERFACE"));

  const Core::OperationReturn result =
      PerformOn(controller, kCreateArray, ChooseDrives(controller, {0, 1, 2}));
  ASSERT_THAT(result, Succeeded());
  EXPECT_EQ("0", ResultText(result, "ATTR_NAME_ARRAY_NUMBER"));
  // Read before any rescan: the perform itself has to put the array into the current tree.
  std::vector<DevicePtr> arrays = Arrays(controller);
  ASSERT_EQ(1u, arrays.size());
  EXPECT_EQ(Text(controller, "ATTR_NAME_UNIQUE_ID") + ",A:0", Text(arrays[0], "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA",
            Text(Find(controller, ArrayDriveId(controller, 1)), "ATTR_NAME_DRIVE_TYPE"));

  // The controller knows nothing of it; the tree carries it over.
  controller = Rescan();
  // The list has to be fetched again from the new controller, as the earlier one was taken before
  // the rescan.
  arrays = Arrays(controller);
  ASSERT_EQ(1u, arrays.size());
  EXPECT_EQ((std::set<unsigned>{0, 1, 2}),
            DiscoveryTest::MapMembers(dynamic_cast<Schema::Array&>(*arrays[0]).GetDataDriveMap()));
  EXPECT_TRUE(LogicalDrives(controller).empty());
  // Drive 3 was never chosen, so it shows that only the named drives are marked.
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
            Text(Find(controller, ArrayDriveId(controller, 3)), "ATTR_NAME_DRIVE_TYPE"));
}

// A refused choice marks no drive and makes no array, whichever drive of the
// list is the bad one.
TEST(CreateArray, RefusedChoicesChangeNothing) {
  // Drives 0 to 2 are SAS, 3 is SATA and 4 is a SATA solid-state drive; the check at the end of
  // each case counts on these five.
  json drives = Drives(3);
  drives.push_back(Drive(3, "SATA"));
  drives.push_back(Drive(4, "SATA", true));
  const struct {
    std::vector<unsigned> drives;
    Arguments extra;  // after the drives
    const char* status;
    const char* reason;
    // Cases that leave this out expect the result to name no argument.
    const char* argument = "";  // named as the wrong one
  } cases[] = {
      {{0, 3}, {}, "ATTR_VALUE_STATUS_FAILURE", "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE"},
      {{0, 1},
       {{"ATTR_NAME_UNIQUE_ID", "AC:NOBODY,PD:9"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "",
       "ATTR_NAME_UNIQUE_ID"},
      // No drive named: nothing to make, and no argument to blame.
      {{}, {}, "ATTR_VALUE_STATUS_FAILURE", "ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES"},
      {{},
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"}},
       "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.drives) + " " + testing::PrintToString(c.extra));
    // Loaded anew for every case, so that a mark or array left by one refusal cannot affect the
    // next.
    const DevicePtr controller = LoadController(drives);
    Arguments arguments;
    for (unsigned n : c.drives) arguments.push_back({"ATTR_NAME_UNIQUE_ID", ArrayDriveId(controller, n)});
    // Appending keeps the bad id last: the second case sends drives 0 and 1, then the unknown one,
    // and so would catch drives being marked before the whole list is checked.
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const Core::OperationReturn result = PerformOn(controller, kCreateArray, arguments);
    EXPECT_THAT(result, HasStatus(c.status));
    EXPECT_EQ(c.reason, ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
    EXPECT_EQ(c.argument, ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
    EXPECT_TRUE(Arrays(controller).empty());
    for (unsigned n = 0; n < 5; ++n) {
      EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
                Text(Find(controller, ArrayDriveId(controller, n)), "ATTR_NAME_DRIVE_TYPE"))
          << n;
    }
  }
}

// A drive that is already a data drive is not a candidate: naming it is
// refused before anything is marked.
TEST(CreateArray, ADriveOfAnotherArrayIsRefused) {
  const DevicePtr controller = LoadController(
      Drives(4), json::array({DiscoveryTest::ArrayOf({0, 1}, json::array({{{"raid", "1"}}}))}));
  // The free drive 2 comes first, so a perform that marked drives as it went would leave it marked
  // when drive 0 is refused.
  const Core::OperationReturn result = PerformOn(controller, kCreateArray, ChooseDrives(controller, {2, 0}));
  EXPECT_THAT(result, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_UNIQUE_ID", ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ(1u, Arrays(controller).size());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
            Text(Find(controller, ArrayDriveId(controller, 2)), "ATTR_NAME_DRIVE_TYPE"));
}

TEST(CreateArray, CachingArrayTakesSolidStateDrivesOnly) {
  json drives = Drives(3);
  drives.push_back(Drive(3, "SAS", true));
  drives.push_back(Drive(4, "SATA", true));
  drives.push_back(Drive(5, "SAS"));
  // The caching array is only available while there is a data volume large enough to cache, which
  // this logical drive provides.
  json arrays =
      json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", 20000000}}}))});
  DevicePtr controller = LoadController(drives, arrays);
  const char kCaching[] = "OPERATION_WRITE_CREATE_CACHING_ARRAY";
  ASSERT_EQ("", Unavailable(controller, kCaching));
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_INTERFACE_SAS_SSD", "ATTR_VALUE_INTERFACE_SATA_SSD"}),
            DiscoveryTest::Offered(Tree(controller, kCaching), "ATTR_NAME_INTERFACE"));
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_INTERFACE_SAS_SSD"}),
            DiscoveryTest::Defaults(Tree(controller, kCaching), "ATTR_NAME_INTERFACE"));

  // A hard disk is no drive the description offers.
  const Core::OperationReturn hardDisk = PerformOn(controller, kCaching, ChooseDrives(controller, {3, 5}));
  EXPECT_THAT(hardDisk, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_UNIQUE_ID", ResultText(hardDisk, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ(1u, Arrays(controller).size());
  // One drive is enough, and drive 3 must still be free after the refused attempt.
  ASSERT_THAT(PerformOn(controller, kCaching, ChooseDrives(controller, {3})), Succeeded());
  controller = Rescan();
  const std::vector<DevicePtr> found = Arrays(controller);
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ("ATTR_VALUE_ARRAY_TYPE_CACHE", Text(found[1], "ATTR_NAME_ARRAY_TYPE"));
  // Solid-state drive 4 is still unassigned, so the reason must be the existing caching array and
  // not a lack of drives.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_ARRAY_EXISTS", Unavailable(controller, kCaching));
}

}  // namespace
