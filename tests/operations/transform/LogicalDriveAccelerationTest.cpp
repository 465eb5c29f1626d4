// Switching a solid-state array between the accelerated I/O path and
// independent mode on the simulated controller: the configurations' flag and
// the controller cache of exactly the array's logical drives follow, as the
// next re-enumeration shows; failures are reported, never success.

#include <gtest/gtest.h>

#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/transform/support/SpareEstate.h"
#include "tests/support/OperationResults.h"

namespace LogicalDriveAccelerationTest {

using namespace SpareTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

// Runs the acceleration operation on the arrays of a simulated controller and judges it by what a
// fresh discovery then reports. Each test loads the same estate through SolidStateEstate and picks
// an array by its position. Tests that perform the operation then call Rescan and look the array
// up again from the controller it returns, so the mode and cache states they compare come from the
// re-enumerated tree.
const char kAcceleration[] = "OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION";
const char kMode[] = "ATTR_NAME_ACCELERATION_MODE";
const char kAccelerated[] = "ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH";
const char kIndependent[] = "ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT";
const char kCacheOn[] = "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED";

// Drives 0-2 are SAS solid-state drives holding two logical drives; 3 and 4
// are hard disks holding one.
DevicePtr SolidStateEstate() {
  json drives = json::array();
  for (unsigned n = 0; n < 3; ++n) drives.push_back(Drive(n, "SAS", true));
  drives.push_back(Drive(3));
  drives.push_back(Drive(4));
  // The order here fixes the indexes used below: Arrays(controller)[0] is the solid-state array
  // with two RAID 5 logical drives, [1] the hard-disk array with one RAID 1.
  return LoadController(drives, json::array({Array({0, 1, 2}, {"5", "5"}, 10000000), Array({3, 4}, {"1"})}));
}

// Covers the logical drives of both arrays in one list, so comparing the whole list also catches a
// change to the hard-disk array or a logical drive that went missing.
std::vector<std::string> Accelerators(const DevicePtr& controller) {
  std::vector<std::string> states;
  for (const DevicePtr& drive : LogicalDrives(controller))
    states.push_back(Text(drive, "ATTR_NAME_ARRAY_ACCELERATOR"));
  return states;
}

TEST(ManageLogicalDriveAcceleration, SwitchesTheArraysLogicalDrivesBothWays) {
  DevicePtr controller = SolidStateEstate();
  // The starting state must hold, or the later comparisons would not show that the switch caused
  // the change.
  ASSERT_EQ((std::vector<std::string>{kCacheOn, kCacheOn, kCacheOn}), Accelerators(controller));
  DevicePtr array = Arrays(controller)[0];
  ASSERT_EQ(kIndependent, Text(array, kMode));
  ASSERT_EQ("", Unavailable(array, kAcceleration));
  // Both modes are offered, the present one included; only the present one is marked current.
  EXPECT_EQ((std::vector<std::string>{kAccelerated, kIndependent}),
            DiscoveryTest::Offered(Tree(array, kAcceleration), kMode));
  EXPECT_EQ((std::vector<std::string>{kIndependent}),
            DiscoveryTest::Current(Tree(array, kAcceleration), kMode));

  ASSERT_THAT(PerformOn(array, kAcceleration, {{kMode, kAccelerated}}), Succeeded());
  controller = Rescan();
  array = Arrays(controller)[0];
  EXPECT_EQ(kAccelerated, Text(array, kMode));
  EXPECT_EQ((std::vector<std::string>{kAccelerated}),
            DiscoveryTest::Current(Tree(array, kAcceleration), kMode));
  // The first two entries belong to the switched array and lose their cache; the third, on the
  // hard disks, must keep it.
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED",
                                      "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED", kCacheOn}),
            Accelerators(controller));

  // Asking for the present mode changes nothing.
  ASSERT_THAT(PerformOn(array, kAcceleration, {{kMode, kAccelerated}}), Succeeded());
  controller = Rescan();
  EXPECT_EQ(kAccelerated, Text(Arrays(controller)[0], kMode));

  ASSERT_THAT(PerformOn(Arrays(controller)[0], kAcceleration, {{kMode, kIndependent}}), Succeeded());
  controller = Rescan();
  EXPECT_EQ(kIndependent, Text(Arrays(controller)[0], kMode));
  EXPECT_EQ((std::vector<std::string>{kCacheOn, kCacheOn, kCacheOn}), Accelerators(controller));
}

TEST(ManageLogicalDriveAcceleration, ArgumentsAreChecked) {
  const struct {
    Arguments arguments;
    const char* status;
  } cases[] = {
      {{}, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"},
      {{{kMode, "ATTR_VALUE_ACCELERATION_MODE_FASTEST"}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
  };
  DevicePtr controller = SolidStateEstate();
  // With no arguments the mode is missing; with an unknown value it is invalid. Both results must
  // name the mode as the argument at fault.
  for (const auto& c : cases) {
    const Core::OperationReturn result = PerformOn(Arrays(controller)[0], kAcceleration, c.arguments);
    EXPECT_THAT(result, HasStatus(c.status));
    EXPECT_EQ(kMode, ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
    // The controller from this rescan also serves the next case, so the estate is loaded once.
    controller = Rescan();
    EXPECT_EQ(kIndependent, Text(Arrays(controller)[0], kMode));
  }
}

TEST(ManageLogicalDriveAcceleration, OfferedOnSolidStateDataArraysOnly) {
  const DevicePtr controller = SolidStateEstate();
  EXPECT_EQ("", Unavailable(Arrays(controller)[0], kAcceleration));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            Unavailable(Arrays(controller)[1], kAcceleration));
}

// A command that fails is a failure of the switch, whichever it is: the
// first one (the cache status read towards the accelerated path, a
// configuration read towards independent mode).
TEST(ManageLogicalDriveAcceleration, AFailedCommandIsAFailure) {
  for (const bool toAccelerated : {true, false}) {
    SCOPED_TRACE(toAccelerated ? "to accelerated" : "to independent");
    DevicePtr controller = SolidStateEstate();
    // The way back needs an accelerated array first. This happens before the fault is set, since
    // the setup's own commands would otherwise use it up.
    if (!toAccelerated) {
      ASSERT_THAT(PerformOn(Arrays(controller)[0], kAcceleration, {{kMode, kAccelerated}}), Succeeded());
      controller = Rescan();
    }
    // Independent in the first pass and accelerated in the second: the mode a failed switch has to
    // leave in place.
    const std::string before = Text(Arrays(controller)[0], kMode);
    SelkSim::Control::Fault fault;
    fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
    // The fault covers a single command, so it is set immediately before the operation it is meant
    // to hit.
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(ControllerHandle(controller), 1, fault));
    const Core::OperationReturn result = PerformOn(Arrays(controller)[0], kAcceleration,
                                                   {{kMode, toAccelerated ? kAccelerated : kIndependent}});
    EXPECT_FALSE(result.IsSuccess());
    controller = Rescan();
    EXPECT_EQ(before, Text(Arrays(controller)[0], kMode));
  }
}

}  // namespace LogicalDriveAccelerationTest
