// Refreshing an array's logical drives and rescanning a controller's drives
// on the simulated controller: the refresh writes every configuration back
// unchanged (a fresh read shows the same blocks), stops at the first refused
// command, and is offered only on arrays with a failed drive that is not one
// of their data drives; the rescan reports a controller that refuses it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "operations/drive/MaintenanceWrites.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "selk/CacheState.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// Array 0 of data drives 0-2 with logical drives 0 and 1 and spare 3; array 1
// of drives 4-5.
std::string LoadArrays(const std::string& serial,
                       const json& firstLogical = {{"raid", "5"}, {"blocks", 2000000}}) {
  json first = firstLogical;
  first["number"] = 0;
  json estate = Estate(
      serial,
      json::array(
          {DiscoveryTest::ArrayOf(
               {0, 1, 2}, json::array({first, {{"number", 1}, {"raid", "5"}, {"blocks", 2000000}}}), {3}),
           DiscoveryTest::ArrayOf({4, 5}, json::array({{{"number", 2}, {"raid", "1"}}}))}),
      6);
  LoadAndDiscover(estate);
  return "AC:" + serial;
}

std::vector<uint8_t> Configuration(const DevicePtr& logicalDrive) {
  Schema::LogicalDrive& drive = dynamic_cast<Schema::LogicalDrive&>(*logicalDrive);
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(drive.GetDriveNumber(), 0, 0);
  if (!sense.Perform(static_cast<BMICDevice&>(drive))) return {};
  return std::vector<uint8_t>(sense.GetData(), sense.GetData() + sense.GetDataSize());
}

void* HandleOf(const DevicePtr& controller) {
  return dynamic_cast<ConcreteBMICDevice&>(*controller).GetHandle();
}

TEST(RefreshLogicalDrives, WritesEveryConfigurationBackUnchanged) {
  const std::string id = LoadArrays("REFRESH-01");
  const DevicePtr array = Find(id + ",A:0");
  ASSERT_NE(nullptr, array.Get());
  // Catalogued with the diagnostic operations, enabled for no class.
  EXPECT_EQ(nullptr, Offered(array, "OPERATION_WRITE_REFRESH_LOGICAL_DRIVES").Get());
  Common::shared_ptr<Core::DeviceOperation> refresh(new Operations::WriteRefreshLogicalDrives());
  const std::vector<uint8_t> before0 = Configuration(Find(id + ",LD:0"));
  const std::vector<uint8_t> before1 = Configuration(Find(id + ",LD:1"));
  ASSERT_FALSE(before0.empty());
  const Core::OperationReturn done = PerformWith(array, refresh);
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Reenumerate();
  EXPECT_EQ(before0, Configuration(Find(id + ",LD:0")));
  EXPECT_EQ(before1, Configuration(Find(id + ",LD:1")));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK",
            std::string(Find(id + ",LD:1")->GetValueString("ATTR_NAME_STATUS").CStr()));
  // The bypass after each change was taken, so none is pending: another
  // bypass alone is refused.
  NoTransferLogicalDriveCommand<BypassVolumeStateTrait> bypass(0, 0, 0);
  EXPECT_FALSE(
      bypass.Perform(static_cast<BMICDevice&>(dynamic_cast<Schema::LogicalDrive&>(*Find(id + ",LD:0")))));
}

TEST(RefreshLogicalDrives, TheFirstFailedCommandEndsTheWalk) {
  const std::string id = LoadArrays("REFRESH-02");
  const DevicePtr array = Find(id + ",A:0");
  ASSERT_NE(nullptr, array.Get());
  // The first read of logical drive 0 fails at the controller (not answered
  // from the call cache).
  void* handle = HandleOf(Find(id));
  SelkCache::ClearHandleCaches(handle, true);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x04, 0x44);
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
  Common::shared_ptr<Core::DeviceOperation> refresh(new Operations::WriteRefreshLogicalDrives());
  const Core::OperationReturn done = PerformWith(array, refresh);
  EXPECT_THAT(done, Failed());
  EXPECT_EQ("4", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
  // Neither drive had its configuration written back: no bypass is pending.
  for (uint16_t number : {0, 1}) {
    NoTransferLogicalDriveCommand<BypassVolumeStateTrait> bypass(number, 0, 0);
    EXPECT_FALSE(bypass.Perform(static_cast<BMICDevice&>(dynamic_cast<Schema::Array&>(*array)))) << number;
  }
}

TEST(RefreshLogicalDrives, FilterOrder) {
  const std::string id = LoadArrays("REFRESH-03");
  const DevicePtr array = Find(id + ",A:0");
  const DevicePtr healthy = Find(id + ",A:1");
  const DevicePtr controller = Find(id);
  ASSERT_NE(nullptr, array.Get());
  ASSERT_NE(nullptr, healthy.Get());
  Common::shared_ptr<Core::DeviceOperation> refresh(new Operations::WriteRefreshLogicalDrives());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_OK", UnavailableReason(healthy, refresh));
  // The controller reports a failed drive of the array that is none of its
  // data drives (a spare, or a drive it no longer has in the failed state).
  array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE"));
  EXPECT_EQ("", UnavailableReason(array, refresh));

  const Common::string size = controller->GetValueString("ATTR_NAME_TRANSFORMATION_CACHE_SIZE");
  const struct {
    const char* size;  // nullptr: removed
    const char* reason;
  } sizes[] = {
      {"0", "ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO"},
      {nullptr, "ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO"},
      {"00", ""},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.size == nullptr ? "(none)" : c.size);
    if (c.size == nullptr) {
      controller->RemoveAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE");
    } else {
      controller->SetAttribute(Core::Attribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", c.size));
    }
    EXPECT_EQ(c.reason, UnavailableReason(array, refresh));
  }
  controller->SetAttribute(Core::Attribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", size));

  // A data drive of the array fails: the refresh is not for that.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  Reenumerate();
  ASSERT_EQ("ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE",
            std::string(array->GetValueString("ATTR_NAME_STATUS").CStr()));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_DATA_DRIVE", UnavailableReason(array, refresh));

  // No logical drive: not applicable; performed anyway it sends nothing.
  Schema::Array& emptied = dynamic_cast<Schema::Array&>(*healthy);
  LogicalDriveMap none(emptied.GetLogicalDriveMap());
  none.ClearAll();
  emptied.SetLogicalDriveMap(none);
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(healthy, refresh));
}

TEST(RescanPhysicalDrives, ReportsAControllerThatRefusesIt) {
  const std::string id = LoadArrays("RESCAN-01");
  const DevicePtr controller = Find(id);
  ASSERT_NE(nullptr, controller.Get());
  Common::shared_ptr<Core::DeviceOperation> rescan(new Operations::WriteRescanPhysicalDrives());
  EXPECT_EQ("", UnavailableReason(controller, rescan));
  EXPECT_THAT(PerformWith(controller, rescan), Succeeded());

  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x04, 0x44);
  for (uint32_t count : {1u, 2u}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(HandleOf(controller), count, fault));
    const Core::OperationReturn done = PerformWith(controller, rescan);
    EXPECT_THAT(done, Failed());
    EXPECT_EQ("4", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
  }
  // The controller answers again.
  EXPECT_THAT(PerformWith(controller, rescan), Succeeded());
}

}  // namespace
