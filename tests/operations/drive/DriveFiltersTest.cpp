// The shared logical-drive filters over a discovered array of two logical
// drives, with the attributes the reads would publish set by hand: which
// check decides, in which order.

#include <gtest/gtest.h>

#include <string>

#include "operations/drive/DriveFilters.h"
#include "tests/operations/drive/support/DriveBench.h"

using namespace DriveTest;
using nlohmann::json;

namespace {

// Applies the delete and backup filters directly to devices and compares the refusal reason, an
// empty text standing for available. The delete tests share one estate discovered for the whole
// suite: before each test the fixture looks its devices up again and writes a baseline in which
// both logical drives may be deleted, and the test then changes single attributes to see which
// check answers. The backup test builds a bare device for each row instead.
Core::PrivateAttribute MoveSupported() {
  return Core::PrivateAttribute("ATTR_NAME_MOVE_LUN_SUPPORTED",
                                Common::Any(Common::string("ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE")));
}

// Discovery runs once for the suite, so changes to the devices outlive a test. SetUp rewrites only
// the last deletable number, the statuses, the move attribute and the transformation cache size; a
// test that touches anything else must put it back itself.
class DeleteableFilter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadAndDiscover(Estate(
        "FILTER-01", json::array({DiscoveryTest::ArrayOf(
                         {0, 1, 2}, json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 2000000}},
                                                 {{"number", 1}, {"raid", "5"}, {"blocks", 2000000}}}))})));
  }
  void SetUp() override {
    array = Find("AC:FILTER-01,A:0");
    lower = Find("AC:FILTER-01,LD:0");
    upper = Find("AC:FILTER-01,LD:1");
    controller = Find("AC:FILTER-01");
    ASSERT_NE(nullptr, array.Get());
    ASSERT_NE(nullptr, lower.Get());
    ASSERT_NE(nullptr, upper.Get());
    // Number 1 makes upper the last deletable drive and leaves lower, number 0, below it, so the
    // two meet different checks.
    array->SetAttribute(Core::Attribute("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", "1"));
    array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
    controller->SetPrivateAttribute(MoveSupported());
    controller->SetAttribute(Core::Attribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "256"));
    for (const DevicePtr& d : {lower, upper})
      d->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  }
  static std::string Reason(const DevicePtr& device) {
    Core::FilterReturn result = FilterDeleteableLogicalDrive().Apply(device);
    return result.IsAvailable() ? "" : result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
  }
  DevicePtr array, lower, upper, controller;
};

TEST_F(DeleteableFilter, TheLastDeletableDriveIgnoresWhatWouldBlockAMove) {
  EXPECT_EQ("", Reason(upper));
  EXPECT_EQ("", Reason(lower));
  // A bad array status, a controller that cannot move and a failed neighbour are set together, and
  // upper still passes. Each of the first two alone would refuse lower.
  array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE"));
  controller->RemovePrivateAttribute("ATTR_NAME_MOVE_LUN_SUPPORTED");
  lower->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  EXPECT_EQ("", Reason(upper));
  // The drive's own status still counts: not configured refuses even the last drive, with the
  // three conditions above still in force.
  upper->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_CONFIGURED"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED", Reason(upper));
}

// Each refused row departs from the baseline in one input only, so its reason names the check that
// decided.
TEST_F(DeleteableFilter, ADriveBelowTheLastNeedsAHealthyArrayAndAMovingController) {
  const struct {
    const char* arrayStatus;  // nullptr: removed
    bool moveSupported;
    const char* upperStatus;
    const char* reason;
  } cases[] = {
      {"ATTR_VALUE_STATUS_OK", true, "ATTR_VALUE_STATUS_OK", ""},
      {nullptr, true, "ATTR_VALUE_STATUS_OK", ""},
      {"ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE", true, "ATTR_VALUE_STATUS_OK",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE"},
      {"ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE", true, "ATTR_VALUE_STATUS_OK",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK"},
      {"ATTR_VALUE_STATUS_OK", false, "ATTR_VALUE_STATUS_OK", "ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED"},
      {"ATTR_VALUE_STATUS_OK", true, "ATTR_VALUE_STATUS_FAILED",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE"},
  };
  // Each row writes all three inputs, so nothing carries over: the row without move support
  // removes the attribute and the next row sets it again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.arrayStatus != nullptr) {
      array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", c.arrayStatus));
    } else {
      // An absent array status is not a bad one: this row expects lower to stay available.
      array->RemoveAttribute("ATTR_NAME_STATUS");
    }
    if (c.moveSupported) {
      controller->SetPrivateAttribute(MoveSupported());
    } else {
      controller->RemovePrivateAttribute("ATTR_NAME_MOVE_LUN_SUPPORTED");
    }
    upper->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", c.upperStatus));
    EXPECT_EQ(c.reason, Reason(lower));
  }
  // The drive itself may be the array's one failed drive.
  upper->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  // The last row left the array OK and the controller able to move, so lower is now the only
  // failed drive. The same status on upper refused lower in the table; on lower itself it does
  // not.
  lower->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  EXPECT_EQ("", Reason(lower));
}

TEST_F(DeleteableFilter, UnknownWithoutNumbersAndCachingPartners) {
  // Without this number the filter cannot tell the last drive from one below it, so even upper is
  // refused.
  array->RemoveAttribute("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE");
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN", Reason(upper));
  array->SetAttribute(Core::Attribute("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", "1"));
  // Lower is still 0 against a last of 1. The association alone turns an available drive into a
  // refused one, and its kind selects the reason.
  lower->SetAttribute(
      Core::Attribute("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_PRIMARY_LOGICAL_DRIVE_IN_ARRAY", Reason(lower));
  lower->SetAttribute(
      Core::Attribute("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY", Reason(lower));
  lower->RemoveAttribute("ATTR_NAME_CACHING_ASSOCIATION");
  // A controller with caching drives cannot move the others.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT", "1"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE", Reason(lower));
  // SetUp does not reset this count; left at 1 it would refuse lower in a later test of the suite.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT", "0"));
}

// The device type decides which attribute matters: in the last row a physical drive carries a
// logical drive's backup value and stays available.
TEST(BackupFilter, ArraysAndLogicalDrivesOfABackupOnly) {
  const struct {
    const char* type;
    const char* name;
    const char* value;
    bool available;
  } cases[] = {
      {"ATTR_VALUE_TYPE_ARRAY", "ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP",
       false},
      {"ATTR_VALUE_TYPE_ARRAY", "ATTR_NAME_ARRAY_TYPE",
       "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN", false},
      {"ATTR_VALUE_TYPE_ARRAY", "ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_DATA", true},
      {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_NAME_LOGICAL_DRIVE_TYPE",
       "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP", false},
      {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_NAME_LOGICAL_DRIVE_TYPE",
       "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN", false},
      {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "ATTR_NAME_LOGICAL_DRIVE_TYPE",
       "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    DevicePtr device = DiscoveryTest::MakeRoot();
    device->SetAttribute(Core::Attribute("ATTR_NAME_TYPE", c.type));
    device->SetAttribute(Core::Attribute(c.name, c.value));
    Core::FilterReturn result = FilterIsNotBackupLogicalDevice().Apply(device);
    EXPECT_EQ(c.available, result.IsAvailable());
    if (!c.available) {
      EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE",
                std::string(result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr()));
    }
  }
}

}  // namespace
