// Creating logical drives on the simulated controller: every RAID level on
// the drive counts it takes, the sizes and stripe sizes at and past the
// limits the argument tree states, several volumes at once; each result is
// read back from the re-enumerated tree.

#include <gtest/gtest.h>

#include "core/DeviceLookup.h"
#include "operations/create/AutoConfiguration.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/create/support/CreateEstate.h"
#include "tests/support/OperationResults.h"

using namespace CreateTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// The same name looks up what an array's tree offers, performs the creation and asks why it is
// unavailable. It is performed on an array, so each test needs one before it can create a logical
// drive.
const char kCreate[] = "OPERATION_WRITE_CREATE_LOGICAL_DRIVE";

// A controller with count unassigned drives and a pending array of all of
// them; answers the array.
DevicePtr PendingArray(unsigned count, DevicePtr& controller) {
  // One drive more than the array takes is loaded, so the last one stays outside the array. For
  // count 3 the drives are 0 to 3, and the array gets 0, 1 and 2.
  controller = LoadController(Drives(count + 1));
  Arguments drives;
  for (unsigned n = 0; n < count; ++n)
    drives.push_back(
        {"ATTR_NAME_UNIQUE_ID", Text(controller, "ATTR_NAME_UNIQUE_ID") + ",PD:" + std::to_string(n)});
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
  // returns a pointer cannot do. A failure here is recorded and the function goes on.
  EXPECT_THAT(PerformOn(controller, kCreateArray, drives), Succeeded());
  // The caller's controller is replaced by the one read again, because the new array is looked up
  // in the re-enumerated tree. No array there gives an empty pointer, which callers must test
  // before they use the result.
  controller = Rescan();
  const std::vector<DevicePtr> arrays = Arrays(controller);
  return arrays.empty() ? DevicePtr() : arrays[0];
}

TEST(CreateLogicalDrive, EveryLevelOnTheDrivesItTakes) {
  const struct {
    const char* raid;
    unsigned drives;
    // Empty for levels that take no parity group count. Six drives in 2 groups make two RAID 5
    // sets of three, and eight in 2 groups two RAID 6 sets of four, the same counts the plain
    // levels use above.
    const char* groups;
  } cases[] = {
      {"ATTR_VALUE_RAID_0", 1, ""},   {"ATTR_VALUE_RAID_1", 2, ""},  {"ATTR_VALUE_RAID_5", 3, ""},
      {"ATTR_VALUE_RAID_6", 4, ""},   {"ATTR_VALUE_RAID_10", 4, ""}, {"ATTR_VALUE_RAID_50", 6, "2"},
      {"ATTR_VALUE_RAID_60", 8, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raid);
    DevicePtr controller;
    const DevicePtr array = PendingArray(c.drives, controller);
    ASSERT_NE(nullptr, array.Get());
    Offer offer;
    // Stripe size, sectors and maximum come from the array's own tree, so the request below asks
    // for what was offered and not for figures fixed in the test.
    ASSERT_TRUE(DefaultOffer(Tree(array, kCreate), c.raid, c.groups, offer));
    Arguments arguments = {{"ATTR_NAME_RAID", c.raid},
                           {"ATTR_NAME_STRIPE_SIZE", offer.stripe},
                           {"ATTR_NAME_SECTORS", offer.sectors},
                           {"ATTR_NAME_USEABLE_BLOCKS", offer.maximum}};
    // The argument is sent for RAID 50 and RAID 60 only; for the other levels it is left out
    // altogether, not sent empty.
    if (*c.groups) arguments.push_back({"ATTR_NAME_PARITY_GROUP_COUNT", c.groups});
    const Core::OperationReturn result = PerformOn(array, kCreate, arguments);
    ASSERT_THAT(result, Succeeded());
    // Every case starts from a freshly loaded controller without logical drives, so the lowest
    // free number is 0.
    EXPECT_EQ("0", ResultText(result, "ATTR_NAME_DRIVE_NUMBER"));

    controller = Rescan();
    const std::vector<DevicePtr> drives = LogicalDrives(controller);
    // Fatal, because the checks below index the first element.
    ASSERT_EQ(1u, drives.size());
    EXPECT_EQ(c.raid, Text(drives[0], "ATTR_NAME_RAID"));
    EXPECT_EQ(offer.stripe, Text(drives[0], "ATTR_NAME_STRIPE_SIZE"));
    EXPECT_EQ(offer.sectors, Text(drives[0], "ATTR_NAME_SECTORS"));
    // Only an upper bound is checked here. That the largest size comes back to the block is
    // checked for RAID 5 by the test of the cylinder table below.
    EXPECT_LE(std::stoull(Text(drives[0], "ATTR_NAME_USEABLE_BLOCKS")), std::stoull(offer.maximum));
    EXPECT_EQ("1", Text(controller, "ATTR_NAME_LOGICAL_DRIVE_COUNT"));
    // The creation must turn every member into a data drive. The loop stops at c.drives, so the
    // extra drive outside the array is not looked at.
    for (unsigned n = 0; n < c.drives; ++n) {
      EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA",
                Text(Find(controller, Text(controller, "ATTR_NAME_UNIQUE_ID") + ",PD:" + std::to_string(n)),
                     "ATTR_NAME_DRIVE_TYPE"));
    }
    // The array has no room left for another drive of the largest size.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE",
              Unavailable(Arrays(controller)[0], kCreate));
  }
}

// The tree offers levels by drive count; a level the drives cannot take is
// refused by the perform too and nothing is written.
TEST(CreateLogicalDrive, LevelsFollowTheDriveCount) {
  DevicePtr controller;
  const DevicePtr array = PendingArray(3, controller);
  ASSERT_NE(nullptr, array.Get());
  // Three drives suit RAID 5, while RAID 1 takes two and RAID 10 at least four, so the list must
  // hold the first and neither of the others.
  const std::vector<std::string> offered = DiscoveryTest::Offered(Tree(array, kCreate), "ATTR_NAME_RAID");
  EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), "ATTR_VALUE_RAID_5"));
  EXPECT_EQ(offered.end(), std::find(offered.begin(), offered.end(), "ATTR_VALUE_RAID_1"));
  EXPECT_EQ(offered.end(), std::find(offered.begin(), offered.end(), "ATTR_VALUE_RAID_10"));

  // All five levels are tried on the same array without loading again. That works only because a
  // refused request writes nothing; the last check of the test confirms it for all of them
  // together.
  for (const char* raid : {"ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_10", "ATTR_VALUE_RAID_6",
                           "ATTR_VALUE_RAID_1E", "ATTR_VALUE_RAID_GARBAGE"}) {
    SCOPED_TRACE(raid);
    // The other arguments keep to values that the next test creates RAID 5 drives with on such an
    // array, so the level is the one argument to be named in the answer.
    const Core::OperationReturn result = PerformOn(array, kCreate,
                                                   {{"ATTR_NAME_RAID", raid},
                                                    {"ATTR_NAME_STRIPE_SIZE", "128"},
                                                    {"ATTR_NAME_SECTORS", "32"},
                                                    {"ATTR_NAME_USEABLE_BLOCKS", "1000000"}});
    EXPECT_THAT(result, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
    EXPECT_EQ("ATTR_NAME_RAID", ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  }
  EXPECT_TRUE(LogicalDrives(Rescan()).empty());
}

// Sizes, stripe sizes, geometries and volume counts at and past their limits
// on a three-drive RAID 5 array.
TEST(CreateLogicalDrive, ArgumentLimits) {
  DevicePtr controller;
  // This array is only read, for the limits of three such drives. Each case below builds its own
  // equal array, so the maximum found here holds for all of them.
  const DevicePtr probe = PendingArray(3, controller);
  ASSERT_NE(nullptr, probe.Get());
  Offer offer;
  ASSERT_TRUE(DefaultOffer(Tree(probe, kCreate), "ATTR_VALUE_RAID_5", "", offer));
  const uint64_t maximum = std::stoull(offer.maximum);
  const struct {
    const char* what;
    // Kept as text because they are sent as text, also where the number is out of range. An empty
    // volumes means that the argument is not sent, which differs from "0", a request that is
    // refused.
    std::string stripe, sectors, blocks, volumes;
    const char* status;
    // Read by status: the failure reason for a FAILURE, the name of the bad argument for
    // ARGUMENT_INVALID, and empty for a success.
    const char* reasonOrArgument;
    // Logical drives found after a rescan, 0 for each refusal. The smallest sizes are whole
    // cylinders of 255 x sectors blocks: 4 x 8160 = 32640 for 32 sectors, and 2 x 16065 = 32130
    // for 63.
    unsigned made;
  } cases[] = {
      {"largest size", offer.stripe, offer.sectors, offer.maximum, "", "ATTR_VALUE_STATUS_SUCCESS", "", 1},
      {"one block too many", offer.stripe, offer.sectors, std::to_string(maximum + 1), "",
       "ATTR_VALUE_STATUS_FAILURE", "ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG", 0},
      {"smallest for 32 sectors", "128", "32", "32640", "", "ATTR_VALUE_STATUS_SUCCESS", "", 1},
      {"below it", "128", "32", "32639", "", "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_SMALL", 0},
      {"smallest for 63 sectors", "128", "63", "32130", "", "ATTR_VALUE_STATUS_SUCCESS", "", 1},
      {"stripe size 0", "0", "32", "1000000", "", "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_STRIPE_SIZE", 0},
      {"stripe size not offered", "100", "32", "1000000", "", "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_STRIPE_SIZE", 0},
      {"sectors not offered", "128", "17", "1000000", "", "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_SECTORS", 0},
      {"no volumes", "128", "32", "1000000", "0", "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_SMALL", 0},
      {"three volumes", "128", "32", "3000000", "3", "ATTR_VALUE_STATUS_SUCCESS", "", 3},
      {"more volumes than the controller takes", "128", "32", "3000000", "65", "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_BIG", 0},
      // count x blocks would wrap past 2^64 if it were multiplied.
      {"per-volume size that overflows", "128", "32", "9223372036854775808", "2", "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new controller and array for each case, since a drive made by an earlier one would take
    // space and a number from the next.
    const DevicePtr array = PendingArray(3, controller);
    ASSERT_NE(nullptr, array.Get());
    Arguments arguments = {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                           {"ATTR_NAME_STRIPE_SIZE", c.stripe},
                           {"ATTR_NAME_SECTORS", c.sectors},
                           {"ATTR_NAME_USEABLE_BLOCKS", c.blocks}};
    if (!c.volumes.empty()) arguments.push_back({"ATTR_NAME_VOLUMES_TO_CREATE", c.volumes});
    // Without the modifier the size is the total that the volumes share. Here it counts for each
    // volume, so two of 2^63 blocks ask for 2^64, which is 0 in 64 bits and would look like a tiny
    // request.
    if (std::string(c.what) == "per-volume size that overflows")
      arguments.push_back(
          {"ATTR_NAME_USEABLE_BLOCKS_MODIFIER", "ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_PER_VOLUME"});
    const Core::OperationReturn result = PerformOn(array, kCreate, arguments);
    EXPECT_THAT(result, HasStatus(c.status));
    // The two kinds of refusal answer in different attributes, so the status decides which one is
    // read. A success has nothing to compare.
    if (std::string(c.status) == "ATTR_VALUE_STATUS_FAILURE") {
      EXPECT_EQ(c.reasonOrArgument, ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
    } else if (*c.reasonOrArgument) {
      EXPECT_EQ(c.reasonOrArgument, ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
    }
    // Read again after refusals too: a request that is turned down must leave no logical drive
    // behind.
    controller = Rescan();
    const std::vector<DevicePtr> drives = LogicalDrives(controller);
    EXPECT_EQ(c.made, drives.size());
    // Only the case of three volumes makes 3. Its 3,000,000 blocks are a total, which gives each
    // volume 1,000,000.
    if (c.made == 3) {
      // The three volumes share the request and follow one another.
      uint64_t offset = 0;
      for (const DevicePtr& drive : drives) {
        EXPECT_EQ(offset, std::stoull(Text(drive, "ATTR_NAME_DATA_OFFSET")));
        // Offsets count blocks on one drive, while the total counts those on all three, parity
        // included. A third of the total is therefore how far the volume reaches on each drive,
        // and the next one must begin right there.
        offset += std::stoull(Text(drive, "ATTR_NAME_TOTAL_BLOCKS")) / 3;
        EXPECT_EQ("1000000", Text(drive, "ATTR_NAME_USEABLE_BLOCKS"));
      }
    }
  }
}

// Just past 65,535 whole cylinders the largest size offered is no whole
// number of cylinders: it is made exactly, not cut to the cylinders the
// table holds.
TEST(CreateLogicalDrive, TheLargestSizeJustPastTheCylinderTableIsMadeExactly) {
  const struct {
    const char* sectors;
    uint64_t driveBlocks;
    // RAID 5 on three drives holds two drives' worth of data, so this is a little under twice
    // driveBlocks. It lies 1,184 blocks past 65,535 cylinders of 8160 for 32 sectors, and 5,409
    // past those of 16065 for 63.
    uint64_t offered;
  } cases[] = {{"32", 267416768, 534766784}, {"63", 526446176, 1052825184}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sectors);
    json drives = json::array();
    // The drives are built by hand and not by Drives(), because the case depends on their exact
    // size. All three go into the array.
    for (unsigned n = 0; n < 3; ++n) drives.push_back(Drive(n, "SAS", false, c.driveBlocks));
    DevicePtr controller = LoadController(drives);
    Arguments members;
    for (unsigned n = 0; n < 3; ++n)
      members.push_back(
          {"ATTR_NAME_UNIQUE_ID", Text(controller, "ATTR_NAME_UNIQUE_ID") + ",PD:" + std::to_string(n)});
    ASSERT_THAT(PerformOn(controller, kCreateArray, members), Succeeded());
    controller = Rescan();
    ASSERT_EQ(1u, Arrays(controller).size());
    Offer offer;
    // The offer is asked for at the case's own stripe size and sectors, since the sectors set the
    // cylinder size and so where the table ends.
    ASSERT_TRUE(OfferAt(Tree(Arrays(controller)[0], kCreate), "ATTR_VALUE_RAID_5", "128", c.sectors, offer));
    const uint64_t cylinder = 255 * std::stoull(c.sectors);
    ASSERT_EQ(c.offered, std::stoull(offer.maximum));
    // These two bounds keep the case meaningful: the maximum must fall strictly between 65,535 and
    // 65,536 cylinders. For 32 sectors that is 534,765,600 < 534,766,784 < 534,773,760.
    ASSERT_GT(c.offered, 65535 * cylinder);
    ASSERT_LT(c.offered, 65536 * cylinder);
    ASSERT_THAT(PerformOn(Arrays(controller)[0], kCreate,
                          {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                           {"ATTR_NAME_STRIPE_SIZE", "128"},
                           {"ATTR_NAME_SECTORS", c.sectors},
                           {"ATTR_NAME_USEABLE_BLOCKS", offer.maximum}}),
                Succeeded());
    const std::vector<DevicePtr> made = LogicalDrives(Rescan());
    ASSERT_EQ(1u, made.size());
    // A size cut to whole cylinders would read 534765600 here instead of 534766784 for the
    // 32-sector case.
    EXPECT_EQ(offer.maximum, Text(made[0], "ATTR_NAME_USEABLE_BLOCKS"));
    EXPECT_EQ(c.sectors, Text(made[0], "ATTR_NAME_SECTORS"));
  }
}

TEST(CreateLogicalDrive, SecondDriveTakesTheLowestFreeNumberAndTheNextOffset) {
  // Numbers 0 and 1 are on the first array and 3 is on the second, so the gap at 2 is the lowest
  // free number. Counting the drives would give 3, which is taken, and so would looking at the
  // first array alone and adding nothing for the other.
  const DevicePtr controller0 = LoadController(
      Drives(5),
      json::array({DiscoveryTest::ArrayOf({0, 1, 2},
                                          json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 8355840}},
                                                       {{"number", 1}, {"raid", "5"}, {"blocks", 8355840}}})),
                   DiscoveryTest::ArrayOf(
                       {3, 4}, json::array({{{"number", 3}, {"raid", "1"}, {"blocks", 1000000}}}))}));
  ASSERT_NE(nullptr, controller0.Get());
  const DevicePtr array = Arrays(controller0)[0];
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(array, "ATTR_NAME_STATUS"));
  // Read before the creation, because it is the offset the new drive is expected to get.
  const std::string next = Text(array, "ATTR_NAME_NEXT_DATA_OFFSET");
  // With AUTO_REENUMERATE set, the new drive must appear in the tree already held, so the lookup
  // that follows uses the old array handle without a rescan.
  const Core::OperationReturn result = PerformOn(array, kCreate,
                                                 {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                                                  {"ATTR_NAME_STRIPE_SIZE", "128"},
                                                  {"ATTR_NAME_SECTORS", "32"},
                                                  {"ATTR_NAME_USEABLE_BLOCKS", "1000000"},
                                                  {"ATTR_NAME_AUTO_REENUMERATE", "YES"}});
  ASSERT_THAT(result, Succeeded());
  EXPECT_EQ("2", ResultText(result, "ATTR_NAME_DRIVE_NUMBER"));
  // Added to the tree at once.
  const DevicePtr added = Find(array, Text(controller0, "ATTR_NAME_UNIQUE_ID") + ",LD:2");
  ASSERT_NE(nullptr, added.Get());
  EXPECT_EQ(next, Text(added, "ATTR_NAME_DATA_OFFSET"));
  // The full read must agree with the tree that was updated in place: the three drives loaded at
  // first and the new one.
  const DevicePtr controller = Rescan();
  EXPECT_EQ(4u, LogicalDrives(controller).size());
  EXPECT_EQ("4", Text(controller, "ATTR_NAME_LOGICAL_DRIVE_COUNT"));
}

// Volumes made at once with the logical-drive alignment switch on must fit
// with the array's alignment reserve kept free, whatever digits the reserve
// has. Array 0 on drives 0 and 1 holds a RAID 0 logical drive ending 512
// blocks short of a 2048-block boundary: a reserve of 2 x 512 = 1024 blocks.
// Two volumes of 930,240 blocks, each 465,344 per drive, and the 64-block
// pad before the second take 1,861,504 of the 1,862,400 free blocks: more
// than is left beside the reserve.
TEST(CreateLogicalDrive, VolumesKeepTheAlignmentReserveFree) {
  // The switch outlives this test's own objects, so the destructor turns it off again even when a
  // fatal assertion leaves the test early. Later tests would otherwise plan with alignment on.
  struct AlignmentOn {
    AlignmentOn() { Set("ENABLE"); }
    ~AlignmentOn() { Set("DISABLE"); }
    // A fatal assertion needs a function that returns void, which a constructor is not. It leaves
    // only Set, and the test body goes on to the checks of the reserve.
    static void Set(const char* what) {
      ASSERT_TRUE(
          SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT",
                                  (std::string("ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_") + what).c_str()));
    }
  } alignment;
  json drives = json::array();
  for (unsigned n = 0; n < 3; ++n) drives.push_back(Drive(n, "SAS", false, 1170304));
  // The 412,672 blocks of RAID 0 are 206,336 on each of the two drives, which is 100 x 2048 +
  // 1536. That leaves the 512 blocks to the boundary.
  LoadController(
      drives,
      json::array({DiscoveryTest::ArrayOf({0, 1}, json::array({{{"raid", "0"}, {"blocks", 412672}}}))}));
  const DevicePtr controller = Rescan();
  const DevicePtr array = Arrays(controller)[0];
  // Both figures are fixed first, as the case rests on them: 1,862,400 - 1,024 leaves 1,861,376
  // blocks, 128 fewer than the 1,861,504 needed. With a reserve read as 896 or less, both volumes
  // would fit.
  ASSERT_EQ("1024", Text(array, "ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT"));
  ASSERT_EQ("1862400", Text(array, "ATTR_NAME_FREE_BLOCKS"));
  // The total asked for, 1,860,480 blocks, is below the 1,861,376 left beside the reserve. Only
  // the space the volumes take on the drives and the pad go over it, so the shortage shows at the
  // second volume.
  const Core::OperationReturn result = PerformOn(array, kCreate,
                                                 {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                                                  {"ATTR_NAME_STRIPE_SIZE", "512"},
                                                  {"ATTR_NAME_SECTORS", "32"},
                                                  {"ATTR_NAME_USEABLE_BLOCKS", "1860480"},
                                                  {"ATTR_NAME_VOLUMES_TO_CREATE", "2"}});
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ALL_VOLUMES_CREATED",
            ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  // The one drive left is the RAID 0 drive the array was loaded with.
  EXPECT_EQ(1u, LogicalDrives(Rescan()).size()) << "the volume written first is taken back";
}

TEST(ClearConfiguration, DeletesEveryLogicalDriveAndForgetsTheArrays) {
  // Two arrays hold three logical drives between them, and drive 5 belongs to neither. One
  // operation on the controller has to clear both arrays.
  DevicePtr controller = LoadController(
      Drives(6),
      json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", 2000000}},
                                                                  {{"raid", "5"}, {"blocks", 2000000}}})),
                   DiscoveryTest::ArrayOf({3, 4}, json::array({{{"raid", "1"}, {"blocks", 1000000}}}))}));
  ASSERT_EQ(3u, LogicalDrives(controller).size());
  const char kClear[] = "OPERATION_WRITE_CLEAR_CONFIGURATION";
  ASSERT_THAT(PerformOn(controller, kClear, {}), Succeeded());
  controller = Rescan();
  EXPECT_TRUE(LogicalDrives(controller).empty());
  EXPECT_TRUE(Arrays(controller).empty());
  EXPECT_EQ("0", Text(controller, "ATTR_NAME_LOGICAL_DRIVE_COUNT"));
  // All six drives must read as unassigned, the five former members as well as the one that never
  // was in an array.
  for (unsigned n = 0; n < 6; ++n) {
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
              Text(Find(controller, Text(controller, "ATTR_NAME_UNIQUE_ID") + ",PD:" + std::to_string(n)),
                   "ATTR_NAME_DRIVE_TYPE"));
  }
  // With nothing left to delete the operation is no longer offered, and the reason says that the
  // controller is not configured.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED", Unavailable(controller, kClear));
}

// Not enabled at start-up (a host enables it): performed through a new
// instance, it runs the array's own creation operation.
TEST(ConfigureUnusedSpace, FillsThePendingArrayWithTheChosenLevel) {
  const struct {
    const char* asked;
    // Empty where the level is expected to be the tree's default, which is read from the array in
    // the loop. RAID 60 is a level the controller knows, but four drives are too few for it.
    const char* made;
  } cases[] = {{"ATTR_VALUE_RAID_6", "ATTR_VALUE_RAID_6"}, {"ATTR_VALUE_RAID_60", ""}, {"Any", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    DevicePtr controller;
    const DevicePtr array = PendingArray(4, controller);
    ASSERT_NE(nullptr, array.Get());
    // This instance is only asked what it offers; the one performed below is separate and carries
    // the argument.
    Operations::WriteConfigureUnusedSpace fill;
    const std::vector<std::string> offered =
        DiscoveryTest::Offered(fill.GetCapabilities(array), "ATTR_NAME_RAID");
    const std::vector<std::string> defaults =
        DiscoveryTest::Defaults(fill.GetCapabilities(array), "ATTR_NAME_RAID");
    // Exactly one default, because it is the level expected for the cases with an empty made.
    ASSERT_EQ(1u, defaults.size());
    // The levels offered must be the same as those of the array's own creation operation, in the
    // same order.
    EXPECT_EQ(DiscoveryTest::Offered(Tree(array, kCreate), "ATTR_NAME_RAID"), offered);
    const Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteConfigureUnusedSpace());
    DiscoveryTest::AddArgument(*operation, "ATTR_NAME_RAID", c.asked);
    ASSERT_THAT(array->Perform(operation), Succeeded());
    controller = Rescan();
    const std::vector<DevicePtr> drives = LogicalDrives(controller);
    ASSERT_EQ(1u, drives.size());
    // A level the array does not offer falls back to the tree's default.
    const std::string made = *c.made ? c.made : defaults[0];
    EXPECT_EQ(made, Text(drives[0], "ATTR_NAME_RAID"));
    // No size is passed, yet the drive must fill the array: afterwards no space is left for
    // another creation.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE",
              Unavailable(Arrays(controller)[0], kCreate));
  }
  // A text that is no level the controller knows is refused, not replaced.
  DevicePtr controller;
  const DevicePtr array = PendingArray(4, controller);
  ASSERT_NE(nullptr, array.Get());
  const Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteConfigureUnusedSpace());
  // Unlike RAID 60 above, this is no known level, so it does not fall back to the default. The
  // answer names the argument, and the rescan must find nothing written.
  DiscoveryTest::AddArgument(*operation, "ATTR_NAME_RAID", "ATTR_VALUE_RAID_7");
  const Core::OperationReturn refused = array->Perform(operation);
  EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_RAID", ResultText(refused, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_TRUE(LogicalDrives(Rescan()).empty());
}

}  // namespace

// A storage system's logical drives hang below the system, not below its
// controller: a new drive must take a number none of them holds, on an array
// the system already had and on one made through the engine.
TEST(CreateLogicalDrive, OnAStorageSystemTakesANumberItsDrivesLeaveFree) {
  DevicePtr system = LoadStorageSystem(
      Drives(6), json::array({DiscoveryTest::ArrayOf(
                     {0, 1, 2}, json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 8355840}},
                                             {{"number", 1}, {"raid", "5"}, {"blocks", 8355840}}}))}));
  ASSERT_NE(nullptr, system.Get());
  ASSERT_EQ(1u, Arrays(system).size());
  // Kept for the last checks, which show that neither creation moved the first drive.
  const std::string firstOffset = Text(LogicalDrives(system)[0], "ATTR_NAME_DATA_OFFSET");
  const Arguments raid5 = {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                           {"ATTR_NAME_STRIPE_SIZE", "128"},
                           {"ATTR_NAME_SECTORS", "32"},
                           {"ATTR_NAME_USEABLE_BLOCKS", "1000000"}};
  // Drives 0 and 1 hang below the system. Numbers looked for below the controller alone would seem
  // all free and give 0, a number in use.
  Core::OperationReturn result = PerformOn(Arrays(system)[0], kCreate, raid5);
  ASSERT_THAT(result, Succeeded());
  EXPECT_EQ("2", ResultText(result, "ATTR_NAME_DRIVE_NUMBER"));

  system = Rescan();
  Arguments drives;
  // Drives 0 to 2 are in the first array, so the second is made of the remaining three.
  for (unsigned n = 3; n < 6; ++n)
    drives.push_back(
        {"ATTR_NAME_UNIQUE_ID", Text(system, "ATTR_NAME_UNIQUE_ID") + ",PD:" + std::to_string(n)});
  ASSERT_THAT(PerformOn(system, kCreateArray, drives), Succeeded());
  system = Rescan();
  ASSERT_EQ(2u, Arrays(system).size());
  // The new array has no logical drives of its own, yet the number must be 3: numbers run across
  // the whole system, not per array.
  result = PerformOn(Arrays(system)[1], kCreate, raid5);
  ASSERT_THAT(result, Succeeded());
  EXPECT_EQ("3", ResultText(result, "ATTR_NAME_DRIVE_NUMBER"));

  system = Rescan();
  std::vector<std::string> numbers;
  for (const DevicePtr& drive : LogicalDrives(system))
    numbers.push_back(Text(drive, "ATTR_NAME_DRIVE_NUMBER"));
  // The order is compared as well, so the system must list its drives by rising number with no
  // duplicate and no gap.
  EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3"}), numbers);
  // The first array gained one drive beside its two, and the second holds only its own.
  EXPECT_EQ(3u, LogicalDrives(Arrays(system)[0]).size());
  EXPECT_EQ(1u, LogicalDrives(Arrays(system)[1]).size());
  // Offset and size of drive 0 must be as loaded, after two creations and the rescans between
  // them.
  EXPECT_EQ(firstOffset, Text(LogicalDrives(system)[0], "ATTR_NAME_DATA_OFFSET"));
  EXPECT_EQ("8355840", Text(LogicalDrives(system)[0], "ATTR_NAME_USEABLE_BLOCKS"));
}
