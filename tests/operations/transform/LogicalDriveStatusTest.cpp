// The logical-drive status command (0x12) against the simulated controller:
// the status block's members at their places agree with what happened to the
// drives, and a small controller is asked for the fixed block without a
// length probe.

#include <gtest/gtest.h>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "commands/DeviceInterfaces.h"
#include "schema/LogicalDriveConfiguration.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/transform/support/SpareEstate.h"

namespace LogicalDriveStatusTest {

using namespace SpareTest;
using nlohmann::json;

struct Status {
  bool sent = false;
  _LOGICAL_DRIVE_STATUS block{};
  std::set<unsigned> failed, activeSpares;
  size_t length = 0;
};

Status Sense(const DevicePtr& controller, uint16_t number) {
  Status status;
  BMICDevice* device = dynamic_cast<BMICDevice*>(controller.Get());
  SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> sense(number, 0, 0);
  Core::OperationReturn result;
  status.sent = PerformBmicCommandAndReport(sense, *device, result);
  if (!status.sent) return status;
  status.block = *sense.Data();
  status.length = sense.WholeBlock().ByteSize();
  status.failed = DiscoveryTest::MapMembers(FailedDriveMap(*device, sense.WholeBlock()));
  status.activeSpares = DiscoveryTest::MapMembers(ActiveSpareDriveMap(*device, sense.WholeBlock()));
  return status;
}

TEST(LogicalDriveStatusCommand, ReportsFailedAndRecoveringDrives) {
  // Logical drive 0: RAID 0 on drives 0 and 1. Logical drive 1: RAID 1 on
  // drives 2 and 3 with spare 4.
  DevicePtr controller =
      LoadController(Drives(5), json::array({Array({0, 1}, {"0"}), Array({2, 3}, {"1"}, 20000000, {4})}));
  Status healthy = Sense(controller, 1);
  ASSERT_TRUE(healthy.sent);
  EXPECT_EQ(0, int(healthy.block.bUnitStatus));
  EXPECT_EQ(sizeof(_LOGICAL_DRIVE_STATUS), healthy.length);
  EXPECT_EQ(sizeof(_LOGICAL_DRIVE_STATUS), size_t(healthy.block.dwFixedStructureLength));
  EXPECT_NE(0, int(healthy.block.wMaximumPhysicalDevicesSupported));

  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 3));
  controller = Rescan();
  const Status failed = Sense(controller, 0);
  EXPECT_EQ(1, int(failed.block.bUnitStatus));
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILED", std::string(LogicalDriveStatusName(failed.block).CStr()));
  EXPECT_EQ((std::set<unsigned>{1}), failed.failed);

  // The spare stands in for drive 3 and rebuilds.
  const Status recovering = Sense(controller, 1);
  EXPECT_EQ(5, int(recovering.block.bUnitStatus));
  EXPECT_EQ((std::set<unsigned>{3}), recovering.failed);
  EXPECT_EQ((std::set<unsigned>{4}), recovering.activeSpares);
  EXPECT_EQ(3, int(recovering.block.bSpareToReplaceMap[4]));
  EXPECT_NE(0u, uint64_t(recovering.block.qwBigBlocksLeftToRecover));
}

}  // namespace LogicalDriveStatusTest
