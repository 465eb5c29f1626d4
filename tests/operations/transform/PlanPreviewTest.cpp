// Transformations asked for their plan only: they refuse what the write
// refuses, record each logical drive they would rewrite with its RAID level
// and strip size before and after, send the controller no write and leave
// the tree as it was; the write then does what the plan said.

#include <algorithm>

#include <gtest/gtest.h>

#include "core/WriteRun.h"
#include "operations/drive/MigrateLogicalDrive.h"
#include "schema/Array.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/operations/transform/support/TransformBench.h"
#include "tests/operations/transform/support/PlanViews.h"

namespace PlanPreviewTest {

using namespace TransformTest;
using PlanPreview = Core::WriteRun;

// The controller commands sent since the log was cleared that are not reads.
size_t ControllerWritesSent() {
  size_t writes = 0;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    if (call.kind == SelkSim::Control::CallKind::Control && call.code == 0x8001 &&
        call.direction != SELK_DIRECTION_IN && call.direction != SELK_DIRECTION_CONTROLLER_IN)
      ++writes;
  }
  return writes;
}

std::string PreviewDriveId(const std::string& serial, unsigned number) {
  return "AC:" + serial + ",PD:" + std::to_string(number);
}

// The result's status, argument and reason, as one text.
std::string Outcome(const Core::OperationReturn& result) {
  return ResultText(result, "ATTR_NAME_STATUS") + " " + ResultText(result, "ATTR_NAME_ARGUMENT_NAME") + " " +
         ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON");
}

std::string MigrationRefusal(const DevicePtr& device) {
  Operations::WriteMigrateLogicalDrive operation;
  return operation.Filter()->Apply(device).GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

// A RAID 1+0 logical drive on drives 0 to 3; drive 4 free.
nlohmann::json MirrorOnFour(const std::string& serial) {
  return Estate(serial,
                nlohmann::json::array({DiscoveryTest::ArrayOf(
                    {0, 1, 2, 3}, nlohmann::json::array({{{"raid", "10"}, {"blocks", 522240}}}))}),
                5);
}

TEST(PlanPreview, ExpandingAMirrorByOneDriveNamesItsNewLevelAndTheWriteMakesIt) {
  const std::string serial = "PLAN-EXPAND";
  LoadAndDiscover(MirrorOnFour(serial));
  const DevicePtr array = Arrays(serial)[0];
  const DevicePtr drive = LogicalDrive(serial, 0);
  const Arguments arguments{{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                            {"ATTR_NAME_UNIQUE_ID", PreviewDriveId(serial, 4)}};
  std::vector<PlannedLayout> planned;
  SelkSim::Control::ClearCallLog();
  {
    PlanPreview preview(PlanPreview::Purpose::kPreview);
    const Core::OperationReturn result = PerformWith(array, "OPERATION_WRITE_EXPAND_ARRAY", arguments);
    // Planned to its commit, which is withheld.
    ASSERT_TRUE(preview.ReachedPoint()) << Describe(result);
    planned = LayoutChanges(preview.Plan());
  }
  EXPECT_EQ(0u, ControllerWritesSent());
  ASSERT_EQ(1u, planned.size());
  EXPECT_EQ(Text(drive, "ATTR_NAME_UNIQUE_ID"), planned[0].uniqueId);
  EXPECT_EQ("ATTR_VALUE_RAID_10", planned[0].raidBefore);
  EXPECT_EQ("ATTR_VALUE_RAID_6", planned[0].raidAfter);
  EXPECT_EQ(Number(drive, "ATTR_NAME_STRIPE_SIZE"), planned[0].stripeBefore);
  Reenumerate();
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3}), DataDrives(Arrays(serial)[0]));
  EXPECT_EQ("ATTR_VALUE_RAID_10", Text(LogicalDrive(serial, 0), "ATTR_NAME_RAID"));

  // Without a preview the same request makes what the plan named.
  ASSERT_FALSE(Core::IsWriting());
  const Core::OperationReturn written =
      PerformWith(Arrays(serial)[0], "OPERATION_WRITE_EXPAND_ARRAY", arguments);
  ASSERT_TRUE(written.IsSuccess()) << Describe(written);
  Reenumerate();
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3, 4}), DataDrives(Arrays(serial)[0]));
  EXPECT_EQ("ATTR_VALUE_RAID_6", Text(LogicalDrive(serial, 0), "ATTR_NAME_RAID"));
  EXPECT_EQ(planned[0].stripeAfter, Number(LogicalDrive(serial, 0), "ATTR_NAME_STRIPE_SIZE"));
}

TEST(PlanPreview, RefusesWhatTheWriteRefusesAndPlansNothing) {
  const struct {
    const char* what;
    const char* operation;
    bool onArray;
    Arguments arguments;
  } cases[] = {
      {"a drive of the array itself",
       "OPERATION_WRITE_EXPAND_ARRAY",
       true,
       {{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
        {"ATTR_NAME_UNIQUE_ID", PreviewDriveId("PLAN-REFUSED-0", 0)}}},
      {"no strip size",
       "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
       false,
       {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}},
      {"a level the drives cannot hold",
       "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
       false,
       {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_60"}, {"ATTR_NAME_STRIPE_SIZE", "128"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = "PLAN-REFUSED-" + std::to_string(&c - cases);
    LoadAndDiscover(MirrorOnFour(serial));
    const DevicePtr device = c.onArray ? Arrays(serial)[0] : LogicalDrive(serial, 0);
    ASSERT_NE(nullptr, device.Get());
    ASSERT_EQ("", UnavailableReason(device, c.operation)) << MigrationRefusal(device);
    SelkSim::Control::ClearCallLog();
    std::string previewed;
    {
      PlanPreview preview(PlanPreview::Purpose::kPreview);
      previewed = Outcome(PerformWith(device, c.operation, c.arguments));
      EXPECT_TRUE(preview.Plan().effects.empty());
    }
    const Core::OperationReturn written = PerformWith(device, c.operation, c.arguments);
    EXPECT_FALSE(written.IsSuccess());
    EXPECT_EQ(Outcome(written), previewed);
    EXPECT_EQ(0u, ControllerWritesSent());
  }
}

// Shrinking past the size of the array's spare drops the spare from the
// array in the tree before the plan is made: a preview puts it back.
TEST(PlanPreview, APreviewedShrinkLeavesTheArraysSpares) {
  const std::string serial = "PLAN-SHRINK";
  nlohmann::json estate =
      Estate(serial,
             nlohmann::json::array({DiscoveryTest::ArrayOf(
                 {0, 1, 2, 3}, nlohmann::json::array({{{"raid", "0"}, {"blocks", 200000}}}), {4})}),
             5);
  for (unsigned small : {0u, 1u, 4u}) estate["controllers"][0]["physicalDrives"][small]["blocks"] = 2000000;
  LoadAndDiscover(estate);
  const DevicePtr array = Arrays(serial)[0];
  Schema::Array* shown = dynamic_cast<Schema::Array*>(array.Get());
  ASSERT_NE(nullptr, shown);
  ASSERT_EQ(1u, shown->GetSpareDriveMap().Count());
  SelkSim::Control::ClearCallLog();
  PlanPreview preview(PlanPreview::Purpose::kPreview);
  const Core::OperationReturn result =
      PerformWith(array, "OPERATION_WRITE_SHRINK_ARRAY",
                  {{"ATTR_NAME_SHRINK_TYPE", "ATTR_VALUE_SHRINK_TYPE_ORIGINAL"},
                   {"ATTR_NAME_UNIQUE_ID", PreviewDriveId(serial, 0)},
                   {"ATTR_NAME_UNIQUE_ID", PreviewDriveId(serial, 1)}});
  EXPECT_TRUE(preview.ReachedPoint()) << Describe(result);
  EXPECT_EQ(1u, LayoutChanges(preview.Plan()).size());
  EXPECT_EQ(1u, shown->GetSpareDriveMap().Count());
  EXPECT_EQ(0u, ControllerWritesSent());
  // The plan names the spare it drops.
  const auto released = ReleasedSpares(preview.Plan());
  ASSERT_EQ(1u, released.size());
  EXPECT_EQ(PreviewDriveId(serial, 4), released[0].first);
  EXPECT_EQ(Text(array, "ATTR_NAME_UNIQUE_ID"), released[0].second);
}

// A RAID 1 array on drives 0 and 1 with drive 2 its spare: the plan names
// each spare the write takes from the array, and the write then leaves
// those and only those to no array.
TEST(PlanPreview, NamesTheSparesTheWriteTakesFromTheArray) {
  const struct {
    const char* operation;
    Arguments arguments;
    std::vector<std::string> released;
  } cases[] = {
      // A move plans the array without spares.
      {"OPERATION_WRITE_MOVE_ARRAY", {{"ATTR_NAME_UNIQUE_ID", "3"}, {"ATTR_NAME_UNIQUE_ID", "4"}}, {"2"}},
      // An expansion keeps them.
      {"OPERATION_WRITE_EXPAND_ARRAY",
       {{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"}, {"ATTR_NAME_UNIQUE_ID", "3"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    const std::string serial = "PLAN-SPARES-" + std::to_string(&c - cases);
    LoadAndDiscover(Estate(serial,
                           nlohmann::json::array({DiscoveryTest::ArrayOf(
                               {0, 1}, nlohmann::json::array({{{"raid", "1"}, {"blocks", 200000}}}), {2})}),
                           5));
    Arguments arguments = c.arguments;
    for (auto& [name, value] : arguments) {
      if (name == "ATTR_NAME_UNIQUE_ID") value = PreviewDriveId(serial, unsigned(std::stoul(value)));
    }
    std::vector<std::string> named;
    {
      PlanPreview preview(PlanPreview::Purpose::kPreview);
      const Core::OperationReturn result = PerformWith(Arrays(serial)[0], c.operation, arguments);
      ASSERT_TRUE(preview.ReachedPoint()) << Describe(result);
      for (const auto& [spare, array] : ReleasedSpares(preview.Plan())) {
        EXPECT_EQ(Text(Arrays(serial)[0], "ATTR_NAME_UNIQUE_ID"), array);
        named.push_back(spare);
      }
    }
    std::vector<std::string> expected;
    for (const std::string& number : c.released)
      expected.push_back(PreviewDriveId(serial, std::stoul(number)));
    EXPECT_EQ(expected, named);

    const Core::OperationReturn written = PerformWith(Arrays(serial)[0], c.operation, arguments);
    ASSERT_TRUE(written.IsSuccess()) << Describe(written);
    Reenumerate();
    Schema::Array* array = dynamic_cast<Schema::Array*>(Arrays(serial)[0].Get());
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(!c.released.empty(), !array->GetSpareDriveMap().Test(2));
  }
}

// A RAID 5 logical drive 0 then a RAID 1+0 logical drive 1 on drives 0 to
// 5, with room behind them. A transformation of drive 0 that takes more of
// each drive moves drive 1 behind it: its plan names both as laid out again,
// drive 1 with its level and strip unchanged, and the write moves drive 1.
TEST(PlanPreview, NamesEveryLogicalDriveATransformationLaysOutAgain) {
  const struct {
    const char* operation;
    Arguments arguments;
  } cases[] = {
      {"OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
       {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_6"}, {"ATTR_NAME_STRIPE_SIZE", "128"}}},
      {"OPERATION_WRITE_EXTEND_LOGICAL_DRIVE", {{"ATTR_NAME_USEABLE_BLOCKS", "800000"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    const std::string serial = "PLAN-RELAID-" + std::to_string(&c - cases);
    LoadAndDiscover(Estate(serial,
                           nlohmann::json::array({DiscoveryTest::ArrayOf(
                               {0, 1, 2, 3, 4, 5}, nlohmann::json::array({{{"raid", "5"}, {"blocks", 400000}},
                                                                          {{"raid", "10"}, {"blocks", 120000}}}))}),
                           6));
    const DevicePtr second = LogicalDrive(serial, 1);
    const uint64_t offset = Number(second, "ATTR_NAME_DATA_OFFSET");
    SelkSim::Control::ClearCallLog();
    std::vector<PlannedLayout> planned;
    {
      PlanPreview preview(PlanPreview::Purpose::kPreview);
      const Core::OperationReturn result = PerformWith(LogicalDrive(serial, 0), c.operation, c.arguments);
      ASSERT_TRUE(preview.ReachedPoint()) << Describe(result);
      planned = LayoutChanges(preview.Plan());
    }
    EXPECT_EQ(0u, ControllerWritesSent());
    std::vector<std::string> named;
    for (const PlannedLayout& change : planned) {
      EXPECT_TRUE(change.relaid) << change.uniqueId;
      named.push_back(change.uniqueId);
      if (change.uniqueId == Text(second, "ATTR_NAME_UNIQUE_ID")) {
        EXPECT_EQ(change.raidBefore, change.raidAfter);
        EXPECT_EQ(change.stripeBefore, change.stripeAfter);
      }
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ((std::vector<std::string>{Text(LogicalDrive(serial, 0), "ATTR_NAME_UNIQUE_ID"),
                                        Text(second, "ATTR_NAME_UNIQUE_ID")}),
              named);

    const Core::OperationReturn written = PerformWith(LogicalDrive(serial, 0), c.operation, c.arguments);
    ASSERT_TRUE(written.IsSuccess()) << Describe(written);
    Reenumerate();
    EXPECT_NE(offset, Number(LogicalDrive(serial, 1), "ATTR_NAME_DATA_OFFSET"));
    // The drive transformed takes what the plan said, from the start.
    EXPECT_EQ(planned.back().raidAfter, Text(LogicalDrive(serial, 0), "ATTR_NAME_RAID"));
  }
}

}  // namespace PlanPreviewTest
