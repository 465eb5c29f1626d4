// The progress read of logical drives over simulated estates: rebuild,
// transformation and rapid parity initialisation advancing with the
// simulator's clock, and the progress attributes leaving when the work ends.

#include <gtest/gtest.h>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "operations/read/ExpandRebuildRead.h"
#include "operations/read/LogicalDriveRead.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

// 10485760 blocks per drive: ten simulated seconds of background work.
constexpr uint64_t kPerDrive = 10485760;

// One controller with RAID 1 pairs, one logical drive each (numbered from 0),
// each with the given extra scenario fields.
void LoadMirrors(const std::vector<json>& extras) {
  // The clock counts in milliseconds and the work moves 1048576 blocks per simulated second, so a
  // drive of kPerDrive blocks is finished after 10000.
  json controller = Controller("PENRITH", "R2-ER-01", 3);
  json drives = json::array();
  json arrays = json::array();
  for (size_t i = 0; i < extras.size(); ++i) {
    // Pair i takes bays 2i + 1 and 2i + 2, while its array refers to the drives by index, 2i and
    // 2i + 1. For i = 1 that is bays 3 and 4, indexes 2 and 3.
    drives.push_back({{"blocks", 100000000}, {"bay", 2 * i + 1}});
    drives.push_back({{"blocks", 100000000}, {"bay", 2 * i + 2}});
    json logical = {{"raid", "1"}, {"number", i}, {"blocks", kPerDrive}};
    // The extra fields are merged last, so they can also replace the defaults set just above.
    logical.update(extras[i]);
    arrays.push_back({{"drives", {2 * i, 2 * i + 1}}, {"logicalDrives", json::array({logical})}});
  }
  controller["physicalDrives"] = drives;
  controller["arrays"] = arrays;
  Load(OneControllerEstate(controller));
}

// The controller stays null and the list empty when no controller is found, so tests check the
// list's size before they index it.
struct Tree {
  DevicePtr root;
  DevicePtr controller;
  std::vector<DevicePtr> drives;  // by logical drive number
};

// Runs the discoveries from the top down: controllers below the root, arrays below the controller,
// logical drives below each array. Each step needs the devices created by the one before.
Tree Discover() {
  Tree tree;
  tree.root = MakeRoot();
  Perform<Operations::DiscoverArrayController>(tree.root);
  std::vector<DevicePtr> controllers = ChildrenOfType(tree.root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  if (controllers.empty()) return tree;
  tree.controller = controllers[0];
  Perform<Operations::DiscoverArray>(tree.controller);
  for (const DevicePtr& array : ChildrenOfType(tree.controller, "ATTR_VALUE_TYPE_ARRAY")) {
    Perform<Operations::DiscoverLogicalDrive>(array);
  }
  // Collects the drives in number order, whatever array they are in, so that a drive's index
  // equals its number. The loop ends at the first number not found: with drives 0 and 1, the
  // search for 2 stops it. A gap in the numbers would hide the drives after it.
  for (unsigned number = 0;; ++number) {
    DevicePtr found;
    for (const DevicePtr& array : ChildrenOfType(tree.controller, "ATTR_VALUE_TYPE_ARRAY")) {
      DevicePtr candidate = ChildWith(array, "ATTR_NAME_DRIVE_NUMBER", std::to_string(number));
      if (candidate.Get() != nullptr) found = candidate;
    }
    if (found.Get() == nullptr) break;
    tree.drives.push_back(found);
  }
  return tree;
}

// Refreshes one drive's progress attributes. The tests call it after each clock change, before
// they look at the drive again.
void Poll(const DevicePtr& drive) {
  Core::OperationReturn result = Perform<Operations::ReadExpandRebuildInfo>(drive);
  EXPECT_THAT(result, Succeeded());
}

TEST(ReadExpandRebuildInfo, IsAnOnDemandRead) {
  Operations::ReadExpandRebuildInfo read;
  // No pass flags are set, so the read belongs to no discovery pass and has to be performed
  // explicitly.
  EXPECT_EQ(0, read.PassFlags());
  EXPECT_EQ(Core::DeviceOperation::TYPE_READ, read.Type());
  EXPECT_EQ("OPERATION_READ_EXPAND_REBUILD_INFO", read.Name());
}

TEST(ReadExpandRebuildInfo, TransformationProgressesAndEnds) {
  // The first drive is being transformed, while the second only waits for its turn.
  LoadMirrors({json{{"expanding", json::object()}}, json{{"expanding", {{"queued", true}}}}});
  Tree tree = Discover();
  ASSERT_EQ(2u, tree.drives.size());
  const DevicePtr expanding = tree.drives[0];
  const DevicePtr queued = tree.drives[1];
  Poll(expanding);
  Poll(queued);
  EXPECT_EQ("ATTR_VALUE_STATUS_EXPANDING", Text(expanding, "ATTR_NAME_STATUS"));
  EXPECT_EQ("0", Text(expanding, "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));
  EXPECT_EQ("ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION", Text(queued, "ATTR_NAME_STATUS"));
  // A waiting drive has a status but no percentage, which sets it apart from one that has started
  // and stands at 0.
  EXPECT_FALSE(queued->HasAttribute("ATTR_NAME_EXPAND_PERCENT_COMPLETE"));

  // 6500 of 10000 ms is 65 percent.
  Control::AdvanceClock(6500);
  Poll(expanding);
  EXPECT_EQ("65", Text(expanding, "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));

  // The clock now stands at 10500 ms, past the end of the work, so the percentage has to be
  // removed and not stay at 100.
  Control::AdvanceClock(4000);
  Poll(expanding);
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(expanding, "ATTR_NAME_STATUS"));
  EXPECT_FALSE(expanding->HasAttribute("ATTR_NAME_EXPAND_PERCENT_COMPLETE"));
}

TEST(ReadExpandRebuildInfo, ProgressSurvivesARestartFromTheSavedState) {
  LoadMirrors({json{{"expanding", json::object()}}, json{{"erasing", {{"pattern", 3}}}}});
  // 4000 of 10000 ms puts the transformation at 40 percent when the state is saved.
  Control::AdvanceClock(4000);
  const std::string saved = Control::ModelJson();
  std::string error;
  ASSERT_TRUE(Control::LoadScenarioText(saved, &error)) << error;
  // The tree is discovered anew after the state has been loaded, so no device from before the
  // restart is used.
  Tree tree = Discover();
  ASSERT_EQ(2u, tree.drives.size());
  Poll(tree.drives[0]);
  EXPECT_EQ("40", Text(tree.drives[0], "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));
  // 7000 ms on top of the saved 4000 passes the 10000 needed. This works only if the saved
  // progress was really taken over.
  Control::AdvanceClock(7000);
  const std::string finished = Control::ModelJson();
  ASSERT_TRUE(Control::LoadScenarioText(finished, &error)) << error;
  tree = Discover();
  ASSERT_EQ(2u, tree.drives.size());
  Poll(tree.drives[0]);
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(tree.drives[0], "ATTR_NAME_STATUS"));
  // A finished erase stays reported as completed.
  EXPECT_NE(std::string::npos, finished.find("\"completed\": true"));
}

TEST(ReadExpandRebuildInfo, ParityInitialisationWithTwoDecimals) {
  LoadMirrors({json{{"parityInitialization", {{"blocksLeft", kPerDrive}}}},
               json{{"parityInitialization", {{"queued", true}}}}});
  Tree tree = Discover();
  ASSERT_EQ(2u, tree.drives.size());
  // 1234 ms is 12.3399 percent of the work in whole blocks. The expected 12.33 shows that the
  // digits are cut off, as rounding would give 12.34.
  Control::AdvanceClock(1234);
  Poll(tree.drives[0]);
  Poll(tree.drives[1]);
  EXPECT_EQ("ATTR_VALUE_STATUS_RPI_IN_PROGRESS", Text(tree.drives[0], "ATTR_NAME_STATUS"));
  // 1293942 of 10485760 blocks.
  EXPECT_EQ("12.33", Text(tree.drives[0], "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED"));
  EXPECT_EQ("ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS",
            Text(tree.drives[0], "ATTR_NAME_PARITY_INITIALIZATION_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_RPI_QUEUED", Text(tree.drives[1], "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED",
            Text(tree.drives[1], "ATTR_NAME_PARITY_INITIALIZATION_STATUS"));
  // The queued drive has an initialisation status of not started, but no percentage.
  EXPECT_FALSE(tree.drives[1]->HasAttribute("ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED"));

  // 11234 ms in all is beyond the end, so both progress attributes must go.
  Control::AdvanceClock(10000);
  Poll(tree.drives[0]);
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(tree.drives[0], "ATTR_NAME_STATUS"));
  EXPECT_FALSE(tree.drives[0]->HasAttribute("ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED"));
  EXPECT_FALSE(tree.drives[0]->HasAttribute("ATTR_NAME_PARITY_INITIALIZATION_STATUS"));
}

TEST(ReadExpandRebuildInfo, RebuildAfterADriveFails) {
  json controller = Controller("PENRITH", "R2-ER-02", 3);
  json drives = json::array();
  for (int i = 0; i < 3; ++i) drives.push_back({{"blocks", 100000000}, {"bay", i + 1}});
  controller["physicalDrives"] = drives;
  // The mirror uses drives 0 and 1, and drive 2 is its spare, which gives the rebuild a target
  // without a drive being replaced.
  controller["arrays"] =
      json::array({{{"drives", {0, 1}},
                    {"spares", {2}},
                    {"logicalDrives", json::array({{{"raid", "1"}, {"blocks", kPerDrive}}})}}});
  Load(OneControllerEstate(controller));
  Tree tree = Discover();
  ASSERT_EQ(1u, tree.drives.size());
  // Polling once before the failure shows that the later status comes from the failed drive.
  Poll(tree.drives[0]);
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(tree.drives[0], "ATTR_NAME_STATUS"));
  ASSERT_TRUE(Control::FailDrive(0, 0));
  // 2000 of the 10000 ms needed for kPerDrive blocks gives 20 percent.
  Control::AdvanceClock(2000);
  Poll(tree.drives[0]);
  EXPECT_EQ("ATTR_VALUE_STATUS_RECOVERING", Text(tree.drives[0], "ATTR_NAME_STATUS"));
  EXPECT_EQ("20", Text(tree.drives[0], "ATTR_NAME_REBUILD_PERCENT_COMPLETE"));
}

TEST(ReadExpandRebuildInfo, FailedStatusCommandLeavesTheDriveAsItWas) {
  LoadMirrors({json::object()});
  Tree tree = Discover();
  ASSERT_EQ(1u, tree.drives.size());
  // This poll sets a known OK status, which the failed read must leave in place.
  Poll(tree.drives[0]);
  Control::Fault fault;
  fault.libraryStatus = 0x80000001u;
  // The fault is set on the controller's handle, since the logical drive's status command goes
  // through it. It is armed after the poll, so the next read meets it.
  ASSERT_TRUE(Control::FailNextCommands(dynamic_cast<ConcreteBMICDevice*>(tree.controller.Get())->GetHandle(),
                                        1, fault));
  Core::OperationReturn result = Perform<Operations::ReadExpandRebuildInfo>(tree.drives[0]);
  EXPECT_THAT(result, Failed());
  // The failed result carries the low-level status, so the caller can learn the cause although the
  // drive shows no change.
  EXPECT_TRUE(result.HasAttribute("ATTR_NAME_LOW_LEVEL_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(tree.drives[0], "ATTR_NAME_STATUS"));
}

TEST(ProgressHundredths, DoneOverTotalWithoutOverflow) {
  // The arguments are the total and the amount left. A total of zero gives 0 and must not lead to
  // a division by zero.
  EXPECT_EQ(0u, ProgressHundredths(0, 0));
  EXPECT_EQ(0u, ProgressHundredths(100, 100));
  // More left than the total counts as nothing done. A plain unsigned subtraction would wrap round
  // to a huge number.
  EXPECT_EQ(0u, ProgressHundredths(100, 250));
  EXPECT_EQ(10000u, ProgressHundredths(100, 0));
  // One of three done is 3333.33 hundredths, cut to 3333.
  EXPECT_EQ(3333u, ProgressHundredths(3, 2));
  // Half of 2^62 is done. Multiplying 2^61 by 10000 first would not fit in 64 bits, so this fails
  // if the product is formed that way.
  EXPECT_EQ(5000u, ProgressHundredths(uint64_t(1) << 62, uint64_t(1) << 61));
}

}  // namespace
