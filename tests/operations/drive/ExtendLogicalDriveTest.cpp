// The sizes a logical drive can grow to and when it may grow, on a
// simulated RAID 5 array of four drives (its sizes set as the reads would
// report them for the worked case), and the size requests the operation
// refuses before any planning: below the present size, past the largest.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/drive/ExtendLogicalDrive.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;

namespace {

constexpr const char* kSize = "ATTR_NAME_USEABLE_BLOCKS";

struct Tree {
  DevicePtr drive;
  DevicePtr array;
};

// Logical drive 0 (RAID 5, strip 512) on drives 0-3, with the worked sizes:
// 4,000,000 blocks on the drives, 2,000,000 free in the array, 32 sectors.
Tree LoadExtendable(const std::string& serial) {
  LoadAndDiscover(Estate(serial, json::array({DiscoveryTest::ArrayOf(
                                     {0, 1, 2, 3}, json::array({{{"raid", "5"}, {"blocks", 2000000}}}))})));
  Tree tree{Find("AC:" + serial + ",LD:0"), Find("AC:" + serial + ",A:0")};
  EXPECT_NE(nullptr, tree.drive.Get());
  EXPECT_NE(nullptr, tree.array.Get());
  if (tree.drive.Get() == nullptr || tree.array.Get() == nullptr) return tree;
  tree.drive->SetAttribute(Core::Attribute("ATTR_NAME_TOTAL_BLOCKS", "4000000"));
  tree.drive->SetAttribute(Core::Attribute(kSize, "3000000"));
  tree.drive->SetAttribute(Core::Attribute("ATTR_NAME_SECTORS", "32"));
  tree.drive->SetAttribute(Core::Attribute("ATTR_NAME_STRIPE_SIZE", "512"));
  tree.array->SetAttribute(Core::Attribute("ATTR_NAME_FREE_BLOCKS", "2000000"));
  return tree;
}

TEST(ExtendLogicalDrive, LargestSizeOfTheWorkedCase) {
  const Tree tree = LoadExtendable("EXT-01");
  ASSERT_NE(nullptr, tree.drive.Get());
  Common::shared_ptr<Core::DeviceOperation> extend(new Operations::WriteExtendLogicalDrive());
  // Per drive 1,500,000 blocks: 352 + 3 x 1,499,648 = 4,499,296, cut to whole
  // cylinders of 255 x 32 blocks.
  EXPECT_EQ(std::vector<std::string>({"3000000", "4496160"}),
            DiscoveryTest::Offered(extend->GetCapabilities(tree.drive), kSize));
  EXPECT_EQ(std::vector<std::string>{"3000000"},
            DiscoveryTest::Current(extend->GetCapabilities(tree.drive), kSize));
  EXPECT_EQ(std::vector<std::string>{"4496160"},
            DiscoveryTest::Defaults(extend->GetCapabilities(tree.drive), kSize));

  // No room beyond the present size: no argument, not available.
  const struct {
    const char* free;  // nullptr: absent
    const char* level;
  } none[] = {{"0", "ATTR_VALUE_RAID_5"}, {nullptr, "ATTR_VALUE_RAID_5"}, {"2000000", "ATTR_VALUE_RAID_1E"}};
  for (const auto& c : none) {
    SCOPED_TRACE(c.level);
    if (c.free == nullptr) {
      tree.array->RemoveAttribute("ATTR_NAME_FREE_BLOCKS");
    } else {
      tree.array->SetAttribute(Core::Attribute("ATTR_NAME_FREE_BLOCKS", c.free));
    }
    tree.drive->SetAttribute(Core::Attribute("ATTR_NAME_RAID", c.level));
    EXPECT_TRUE(DiscoveryTest::Offered(extend->GetCapabilities(tree.drive), kSize).empty());
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE",
              UnavailableReason(tree.drive, extend));
  }
}

TEST(ExtendLogicalDrive, SizesBelowThePresentOrPastTheLargestAreRefused) {
  const Tree tree = LoadExtendable("EXT-02");
  ASSERT_NE(nullptr, tree.drive.Get());
  Common::shared_ptr<Core::DeviceOperation> extend(new Operations::WriteExtendLogicalDrive());
  const struct {
    const char* size;  // nullptr: not given
    const char* status;
  } cases[] = {
      {nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"},
      {"", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"4e6", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"-1", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"99999999999999999999999", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"2999999", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},  // would shrink it
      {"0", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"4497408", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},  // the next unit above the largest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size == nullptr ? "(none)" : c.size);
    const Core::OperationReturn done = c.size == nullptr ? PerformWith(tree.drive, extend)
                                                         : PerformWith(tree.drive, extend, {{kSize, c.size}});
    EXPECT_EQ(c.status, ResultText(done, "ATTR_NAME_STATUS"));
    EXPECT_EQ(kSize, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  }
}

TEST(ExtendLogicalDrive, GrowsToTheLargestSizeAndTheNextReadShowsIt) {
  const std::string serial = "EXT-04";
  LoadAndDiscover(Estate(serial, json::array({DiscoveryTest::ArrayOf(
                                     {0, 1, 2, 3}, json::array({{{"raid", "5"}, {"blocks", 2000000}}}))})));
  const DevicePtr drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  const Common::shared_ptr<Core::DeviceOperation> extend =
      Offered(drive, "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE");
  ASSERT_NE(nullptr, extend.Get());
  const std::vector<std::string> sizes = DiscoveryTest::Offered(extend->GetCapabilities(drive), kSize);
  ASSERT_EQ(2u, sizes.size());
  const uint64_t largest = std::stoull(sizes[1]);
  ASSERT_GT(largest, std::stoull(sizes[0]));
  // A request in the largest size's 2048-block unit is taken as the largest.
  const std::string request = std::to_string(largest / 2048 * 2048);
  const Core::OperationReturn done = PerformWith(drive, extend, {{kSize, request}});
  ASSERT_THAT(done, ZavoTest::Succeeded()) << Describe(done);
  Reenumerate();
  EXPECT_EQ(sizes[1], std::string(drive->GetValueString(kSize).CStr()));
}

TEST(ExtendLogicalDrive, FilterOrder) {
  const Tree tree = LoadExtendable("EXT-03");
  ASSERT_NE(nullptr, tree.drive.Get());
  Common::shared_ptr<Core::DeviceOperation> extend(new Operations::WriteExtendLogicalDrive());
  EXPECT_EQ("", UnavailableReason(tree.drive, extend));
  const struct {
    const char* arrayStatus;  // nullptr: absent
    const char* driveStatus;
    const char* reason;
  } cases[] = {
      {nullptr, "ATTR_VALUE_STATUS_OK", ""},
      {"ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE", "ATTR_VALUE_STATUS_OK",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE"},
      {"ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE", "ATTR_VALUE_STATUS_OK",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK"},
      {"ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_ERASING"},
      // Erased, the drive stays offline until it is enabled again.
      {"ATTR_VALUE_STATUS_OK", "ATTR_VALUE_STATUS_ERASE_COMPLETED",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_ERASING"},
      {"ATTR_VALUE_STATUS_OK", "ATTR_VALUE_STATUS_FAILED",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.arrayStatus == nullptr) {
      tree.array->RemoveAttribute("ATTR_NAME_STATUS");
    } else {
      tree.array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", c.arrayStatus));
    }
    tree.drive->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", c.driveStatus));
    EXPECT_EQ(c.reason, UnavailableReason(tree.drive, extend));
  }
}

}  // namespace
