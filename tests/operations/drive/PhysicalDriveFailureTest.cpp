// Failing a drive on request: the controller marks it failed, the array's
// spare takes over, and the next re-enumeration shows both; the drive number
// travels with or without the 128 offset as the controller's features say.

#include <gtest/gtest.h>

#include <string>

#include "operations/drive/PhysicalDriveFailure.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

TEST(FailPhysicalDrive, TheSpareTakesOverWithAndWithoutSasFeatures) {
  const struct {
    const char* serial;
    bool sas;
  } cases[] = {{"FAIL-SAS", true}, {"FAIL-OLD", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    json estate = Estate(
        c.serial,
        json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({{{"number", 0}, {"raid", "5"}}}), {3})}));
    estate["controllers"][0]["sas"] = c.sas;
    LoadAndDiscover(estate);
    const std::string id = std::string("AC:") + c.serial;
    const DevicePtr drive = Find(id + ",PD:1");
    const DevicePtr spare = Find(id + ",PD:3");
    ASSERT_NE(nullptr, drive.Get());
    ASSERT_NE(nullptr, spare.Get());
    EXPECT_EQ("ATTR_VALUE_IS_ACTIVE_SPARE_FALSE",
              std::string(spare->GetValueString("ATTR_NAME_IS_ACTIVE_SPARE").CStr()));
    // Catalogued but enabled for no class.
    EXPECT_EQ(nullptr, Offered(drive, "OPERATION_WRITE_FAIL_PHYSICAL_DRIVE").Get());
    Common::shared_ptr<Core::DeviceOperation> fail(new Operations::WriteFailPhysicalDrive());
    EXPECT_EQ("", UnavailableReason(drive, fail));
    const Core::OperationReturn done = PerformWith(drive, fail);
    EXPECT_THAT(done, Succeeded()) << Describe(done);
    Reenumerate();
    EXPECT_EQ("ATTR_VALUE_STATUS_FAILED", std::string(drive->GetValueString("ATTR_NAME_STATUS").CStr()));
    EXPECT_EQ("ATTR_VALUE_IS_ACTIVE_SPARE_TRUE",
              std::string(spare->GetValueString("ATTR_NAME_IS_ACTIVE_SPARE").CStr()));
    // A drive the controller no longer has is refused.
    ASSERT_TRUE(SelkSim::Control::RemoveDrive(0, 4));
    const DevicePtr gone = Find(id + ",PD:4");
    ASSERT_NE(nullptr, gone.Get());
    EXPECT_THAT(PerformWith(gone, fail), Failed());
  }
}

}  // namespace
