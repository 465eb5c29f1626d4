// Joining the two halves of a split mirror on the simulated controller: the
// halves come from a real split, the join is read back by a re-enumeration
// (one array of mirrored logical drives again), and the controller sees the
// commands the join sends, in order.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/WriteRun.h"
#include "operations/transform/JoinArray.h"
#include "schema/Array.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/operations/transform/support/SplitMirrorBench.h"
#include "tests/operations/transform/support/PlanViews.h"
#include "tests/support/OperationResults.h"

namespace JoinArrayTest {

using namespace SplitMirrorTest;
using TransformTest::LayoutChanges;
using TransformTest::PlannedLayout;
using TransformTest::ReleasedSpares;
using TransformTest::Joins;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

constexpr char kJoin[] = "OPERATION_WRITE_JOIN_ARRAY";

// A RAID 1+0 array on drives 0-3 (logical drives 0 and 1) split so that
// drives 0 and 3 keep 0 and 1, and drives 1 and 2 hold the new 2 and 3.
void LoadSplitHalves(const std::string& serial) {
  const std::string id = "AC:" + serial;
  LoadAndDiscover(Estate(
      serial, json::array({DiscoveryTest::ArrayOf(
                  {0, 1, 2, 3}, json::array({{{"number", 0}, {"raid", "10"}, {"blocks", 4000000}},
                                             {{"number", 1}, {"raid", "10"}, {"blocks", 4000000}}}))})));
  const DevicePtr array = ArrayOn(id, {0, 1, 2, 3});
  ASSERT_NE(nullptr, array.Get());
  const Core::OperationReturn split =
      PerformWith(array, Offered(array, "OPERATION_WRITE_SPLIT_ARRAY"),
                  {{"ATTR_NAME_UNIQUE_ID", DriveId(id, 0)},
                   {"ATTR_NAME_UNIQUE_ID", DriveId(id, 3)},
                   {"ATTR_NAME_HIDE_BACKUP_VOLUME", "ATTR_VALUE_HIDE_BACKUP_VOLUME_FALSE"}});
  ASSERT_THAT(split, Succeeded()) << Describe(split);
  Reenumerate();
  ASSERT_EQ(2u, Layout(id).size());
}

std::string IdOf(const DevicePtr& device) { return DiscoveryTest::Text(device, "ATTR_NAME_UNIQUE_ID"); }

// The controller commands that change something, in the order sent (reads
// may be answered from the engine's cache).
std::vector<uint8_t> Opcodes() {
  std::vector<uint8_t> opcodes;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    if (call.kind == SelkSim::Control::CallKind::Control && call.code == 0x8001 && call.opcode != 0x50) {
      opcodes.push_back(call.opcode);
    }
  }
  return opcodes;
}

TEST(JoinArray, JoinsTheHalvesBackKeepingTheDataOfTheChosenSide) {
  const struct {
    const char* serial;
    bool nameKeptDrives;  // name logical drives 0 and 1, else none
    std::vector<std::pair<unsigned, std::string>> after;
  } cases[] = {
      {"JOIN-01", true, {{0, "ATTR_VALUE_RAID_10"}, {1, "ATTR_VALUE_RAID_10"}}},
      // Without a choice the other array's drives are addressed and stay.
      {"JOIN-02", false, {{2, "ATTR_VALUE_RAID_10"}, {3, "ATTR_VALUE_RAID_10"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const std::string id = std::string("AC:") + c.serial;
    LoadSplitHalves(c.serial);
    const DevicePtr kept = ArrayOn(id, {0, 3});
    const DevicePtr other = ArrayOn(id, {1, 2});
    ASSERT_NE(nullptr, kept.Get());
    ASSERT_NE(nullptr, other.Get());
    const Common::shared_ptr<Core::DeviceOperation> join = Offered(kept, kJoin);
    ASSERT_NE(nullptr, join.Get());
    EXPECT_EQ("", UnavailableReason(kept, join));
    const Common::shared_ptr<Core::Capability> choices = join->GetCapabilities(kept);
    EXPECT_EQ((std::vector<std::string>{IdOf(other)}),
              DiscoveryTest::Offered(choices, "ATTR_NAME_UNIQUE_ID"));
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE"}),
              DiscoveryTest::Defaults(choices, "ATTR_NAME_EXPOSE_JOIN_VOLUME"));

    Arguments arguments = {{"ATTR_NAME_UNIQUE_ID", IdOf(other)},
                           {"ATTR_NAME_EXPOSE_JOIN_VOLUME", "ATTR_VALUE_EXPOSE_JOIN_VOLUME_FALSE"}};
    if (c.nameKeptDrives) {
      arguments.emplace_back("ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 0)));
      arguments.emplace_back("ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 1)));
    }
    SelkSim::Control::ClearCallLog();
    const Core::OperationReturn done = PerformWith(kept, join, arguments);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    // Expose false: a join per pair, nothing else.
    EXPECT_EQ((std::vector<uint8_t>{0x5E, 0x5E}), Opcodes());
    Reenumerate();
    EXPECT_EQ((std::vector<ArrayView>{{{0, 1, 2, 3}, c.after}}), Layout(id));
  }
}

TEST(JoinArray, ExposingPausesBackgroundActivityAroundTheJoins) {
  const std::string id = "AC:JOIN-03";
  LoadSplitHalves("JOIN-03");
  const DevicePtr kept = ArrayOn(id, {0, 3});
  const DevicePtr other = ArrayOn(id, {1, 2});
  ASSERT_NE(nullptr, kept.Get());
  const Common::shared_ptr<Core::DeviceOperation> join = Offered(kept, kJoin);
  ASSERT_NE(nullptr, join.Get());
  SelkSim::Control::ClearCallLog();
  const Core::OperationReturn done =
      PerformWith(kept, join,
                  {{"ATTR_NAME_UNIQUE_ID", IdOf(other)},
                   {"ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 0))},
                   {"ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 1))},
                   {"ATTR_NAME_EXPOSE_JOIN_VOLUME", "ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE"}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  // The kept drives are shown to the host already: no change is needed.
  EXPECT_EQ((std::vector<uint8_t>{0x98, 0x5E, 0x5E, 0x99}), Opcodes());
  Reenumerate();
  EXPECT_EQ(1u, Layout(id).size());
}

// Asked for its plan, a join names the mirror level each kept logical drive
// gets and sends nothing, not even the pause around exposed joins.
TEST(JoinArray, APreviewNamesTheMirrorLevelAndSendsNothing) {
  const std::string id = "AC:JOIN-06";
  LoadSplitHalves("JOIN-06");
  const std::vector<ArrayView> before = Layout(id);
  const DevicePtr kept = ArrayOn(id, {0, 3});
  const DevicePtr other = ArrayOn(id, {1, 2});
  ASSERT_NE(nullptr, kept.Get());
  const Common::shared_ptr<Core::DeviceOperation> join = Offered(kept, kJoin);
  ASSERT_NE(nullptr, join.Get());
  std::vector<PlannedLayout> planned;
  SelkSim::Control::ClearCallLog();
  {
    Core::WriteRun preview(Core::WriteRun::Purpose::kPreview);
    const Core::OperationReturn done =
        PerformWith(kept, join,
                    {{"ATTR_NAME_UNIQUE_ID", IdOf(other)},
                     {"ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 0))},
                     {"ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 1))},
                     {"ATTR_NAME_EXPOSE_JOIN_VOLUME", "ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE"}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    planned = LayoutChanges(preview.Plan());
  }
  EXPECT_EQ(std::vector<uint8_t>(), Opcodes());
  Reenumerate();
  EXPECT_EQ(before, Layout(id));
  ASSERT_EQ(2u, planned.size());
  for (unsigned number : {0u, 1u}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(IdOf(LogicalDriveNumbered(id, number)), planned[number].uniqueId);
    EXPECT_EQ("ATTR_VALUE_RAID_0", planned[number].raidBefore);
    EXPECT_EQ("ATTR_VALUE_RAID_10", planned[number].raidAfter);
    // Each half keeps its data where it is: nothing is laid out again.
    EXPECT_FALSE(planned[number].relaid);
  }
}

// A triple mirror on drives 0-5 with drive 6 its spare, split into a RAID
// 1+0 half on 0, 1, 3, 4 and a RAID 0 half on 2 and 5: the split's plan
// names the spare it releases. The RAID 1+0 half then gets drive 6 as its
// spare again. Joined, the plan names each logical drive that keeps its data
// with the one it absorbs, and the spare when the half that keeps its data
// has none; the joined array then keeps the spare or leaves it to no array,
// as planned.
TEST(JoinArray, APreviewNamesWhoseDataIsKeptAndTheSparesReleased) {
  const struct {
    const char* serial;
    bool keepMirror;  // name the RAID 1+0 half's logical drives 0 and 1
  } cases[] = {{"JOIN-07", true}, {"JOIN-08", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const std::string id = std::string("AC:") + c.serial;
    LoadAndDiscover(
        Estate(c.serial, json::array({DiscoveryTest::ArrayOf(
                             {0, 1, 2, 3, 4, 5},
                             json::array({{{"number", 0}, {"raid", "10TMZ"}, {"blocks", 4000000}},
                                          {{"number", 1}, {"raid", "10TMZ"}, {"blocks", 4000000}}}),
                             {6})})));
    const DevicePtr whole = ArrayOn(id, {0, 1, 2, 3, 4, 5});
    ASSERT_NE(nullptr, whole.Get());
    const Arguments halves = {{"ATTR_NAME_UNIQUE_ID", DriveId(id, 0)},
                              {"ATTR_NAME_UNIQUE_ID", DriveId(id, 4)},
                              {"ATTR_NAME_UNIQUE_ID", DriveId(id, 1)},
                              {"ATTR_NAME_UNIQUE_ID", DriveId(id, 3)}};
    {
      Core::WriteRun preview(Core::WriteRun::Purpose::kPreview);
      ASSERT_THAT(PerformWith(whole, Offered(whole, "OPERATION_WRITE_SPLIT_ARRAY"), halves), Succeeded());
      const auto released = ReleasedSpares(preview.Plan());
      ASSERT_EQ(1u, released.size());
      EXPECT_EQ(DriveId(id, 6), released[0].first);
      EXPECT_EQ(IdOf(whole), released[0].second);
    }
    ASSERT_THAT(PerformWith(whole, Offered(whole, "OPERATION_WRITE_SPLIT_ARRAY"), halves), Succeeded());
    Reenumerate();
    ASSERT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
              DiscoveryTest::Text(Find(DriveId(id, 6)), "ATTR_NAME_DRIVE_TYPE"));
    const DevicePtr mirror = ArrayOn(id, {0, 1, 3, 4});
    ASSERT_NE(nullptr, mirror.Get());
    ASSERT_THAT(PerformWith(mirror, Offered(mirror, "OPERATION_WRITE_MANAGE_SPARE_DRIVE"),
                            {{"ATTR_NAME_UNIQUE_ID", DriveId(id, 6)}}),
                Succeeded());
    Reenumerate();

    const DevicePtr visited = ArrayOn(id, {0, 1, 3, 4});
    const DevicePtr other = ArrayOn(id, {2, 5});
    ASSERT_NE(nullptr, other.Get());
    Arguments arguments = {{"ATTR_NAME_UNIQUE_ID", IdOf(other)}};
    if (c.keepMirror) {
      arguments.emplace_back("ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 0)));
      arguments.emplace_back("ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 1)));
    }
    const std::vector<unsigned> kept =
        c.keepMirror ? std::vector<unsigned>{0, 1} : std::vector<unsigned>{2, 3};
    const std::vector<unsigned> absorbed =
        c.keepMirror ? std::vector<unsigned>{2, 3} : std::vector<unsigned>{0, 1};
    {
      Core::WriteRun preview(Core::WriteRun::Purpose::kPreview);
      const Core::OperationReturn done = PerformWith(visited, Offered(visited, kJoin), arguments);
      ASSERT_THAT(done, Succeeded()) << Describe(done);
      const auto joins = Joins(preview.Plan());
      ASSERT_EQ(2u, joins.size());
      for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(IdOf(LogicalDriveNumbered(id, kept[i])), joins[i].first);
        EXPECT_EQ(IdOf(LogicalDriveNumbered(id, absorbed[i])), joins[i].second);
      }
      std::vector<std::string> released;
      for (const auto& [spare, array] : ReleasedSpares(preview.Plan())) {
        EXPECT_EQ(IdOf(visited), array);
        released.push_back(spare);
      }
      EXPECT_EQ(c.keepMirror ? std::vector<std::string>{} : std::vector<std::string>{DriveId(id, 6)},
                released);
    }
    ASSERT_THAT(PerformWith(visited, Offered(visited, kJoin), arguments), Succeeded());
    Reenumerate();
    Schema::Array* joined = dynamic_cast<Schema::Array*>(ArrayOn(id, {0, 1, 2, 3, 4, 5}).Get());
    ASSERT_NE(nullptr, joined);
    EXPECT_EQ(c.keepMirror ? std::set<unsigned>{6} : std::set<unsigned>{},
              DiscoveryTest::MapMembers(joined->GetSpareDriveMap()));
    EXPECT_EQ(c.keepMirror ? "ATTR_VALUE_DRIVE_TYPE_SPARE" : "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
              DiscoveryTest::Text(Find(DriveId(id, 6)), "ATTR_NAME_DRIVE_TYPE"));
  }
}

// The joined array is the array whose data it keeps, as its plan says: the
// other goes, its drives joining it. A request sent before the join with the
// gone array's id reaches nothing.
TEST(JoinArray, TheJoinedArrayKeepsTheIdOfTheHalfWhoseDataItKeeps) {
  const struct {
    const char* serial;
    bool keepVisited;  // name the visited half's logical drives 0 and 1
  } cases[] = {{"JOIN-09", true}, {"JOIN-10", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const std::string id = std::string("AC:") + c.serial;
    LoadSplitHalves(c.serial);
    const DevicePtr visited = ArrayOn(id, {0, 3});
    const DevicePtr other = ArrayOn(id, {1, 2});
    ASSERT_NE(nullptr, visited.Get());
    ASSERT_NE(nullptr, other.Get());
    const std::string visitedId = IdOf(visited);
    const std::string otherId = IdOf(other);
    ASSERT_NE(visitedId, otherId);
    Arguments arguments = {{"ATTR_NAME_UNIQUE_ID", otherId},
                           {"ATTR_NAME_EXPOSE_JOIN_VOLUME", "ATTR_VALUE_EXPOSE_JOIN_VOLUME_FALSE"}};
    if (c.keepVisited) {
      arguments.emplace_back("ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 0)));
      arguments.emplace_back("ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 1)));
    }
    const Core::OperationReturn done = PerformWith(visited, Offered(visited, kJoin), arguments);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    Reenumerate();
    const DevicePtr joined = ArrayOn(id, {0, 1, 2, 3});
    ASSERT_NE(nullptr, joined.Get());
    EXPECT_EQ(c.keepVisited ? visitedId : otherId, IdOf(joined));
    EXPECT_EQ(nullptr, Find(c.keepVisited ? otherId : visitedId).Get());
  }
}

// Each pair keeps the data of one side: naming both sides of one pair says
// two things and is refused unsent, also where the count of the names given
// fits the form (the other pair named by neither side).
TEST(JoinArray, BothSidesOfAPairNamedAreRefused) {
  const std::string id = "AC:JOIN-11";
  LoadSplitHalves("JOIN-11");
  const std::vector<ArrayView> before = Layout(id);
  const DevicePtr kept = ArrayOn(id, {0, 3});
  const DevicePtr other = ArrayOn(id, {1, 2});
  ASSERT_NE(nullptr, kept.Get());
  ASSERT_NE(nullptr, other.Get());
  const Common::shared_ptr<Core::DeviceOperation> join = Offered(kept, kJoin);
  ASSERT_NE(nullptr, join.Get());
  // Logical drive 0 pairs with 2, and 1 with 3.
  const Arguments arguments = {{"ATTR_NAME_UNIQUE_ID", IdOf(other)},
                               {"ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 0))},
                               {"ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 2))},
                               {"ATTR_NAME_EXPOSE_JOIN_VOLUME", "ATTR_VALUE_EXPOSE_JOIN_VOLUME_FALSE"}};
  for (const bool previewed : {true, false}) {
    SCOPED_TRACE(previewed ? "previewed" : "written");
    std::optional<Core::WriteRun> preview;
    if (previewed) preview.emplace(Core::WriteRun::Purpose::kPreview);
    SelkSim::Control::ClearCallLog();
    const Core::OperationReturn done = PerformWith(kept, join, arguments);
    EXPECT_THAT(done, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID")) << Describe(done);
    EXPECT_EQ("ATTR_NAME_UNIQUE_ID", std::string(done.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
    EXPECT_EQ(std::vector<uint8_t>(), Opcodes());
  }
  Reenumerate();
  EXPECT_EQ(before, Layout(id));
}

TEST(JoinArray, ArgumentsThatNameNoArrayTouchNoLogicalDrive) {
  const std::string id = "AC:JOIN-04";
  LoadSplitHalves("JOIN-04");
  const std::vector<ArrayView> before = Layout(id);
  const DevicePtr kept = ArrayOn(id, {0, 3});
  ASSERT_NE(nullptr, kept.Get());
  const Common::shared_ptr<Core::DeviceOperation> join = Offered(kept, kJoin);
  ASSERT_NE(nullptr, join.Get());
  const struct {
    const char* what;
    Arguments arguments;
  } cases[] = {
      {"an id that names nothing", {{"ATTR_NAME_UNIQUE_ID", "A:none"}}},
      {"no array", {{"ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 0))}}},
      {"the array itself", {{"ATTR_NAME_UNIQUE_ID", IdOf(kept)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Arguments arguments = c.arguments;
    arguments.emplace_back("ATTR_NAME_EXPOSE_JOIN_VOLUME", "ATTR_VALUE_EXPOSE_JOIN_VOLUME_TRUE");
    SelkSim::Control::ClearCallLog();
    const Core::OperationReturn done = PerformWith(kept, join, arguments);
    EXPECT_THAT(done, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID")) << Describe(done);
    EXPECT_EQ("ATTR_NAME_UNIQUE_ID", std::string(done.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
    // Refused before the controller hears of it.
    EXPECT_EQ(std::vector<uint8_t>(), Opcodes());
  }
  Reenumerate();
  EXPECT_EQ(before, Layout(id));
}

TEST(JoinArray, ASignatureMismatchIsRefusedBeforeAnyPairIsJoined) {
  const std::string id = "AC:JOIN-05";
  LoadSplitHalves("JOIN-05");
  const std::vector<ArrayView> before = Layout(id);
  const DevicePtr kept = ArrayOn(id, {0, 3});
  const DevicePtr other = ArrayOn(id, {1, 2});
  ASSERT_NE(nullptr, kept.Get());
  const Common::shared_ptr<Core::DeviceOperation> join = Offered(kept, kJoin);
  ASSERT_NE(nullptr, join.Get());
  // The tree has lost track of the second pair's partner: the join offers
  // no array to join with, and a request naming one is refused unsent.
  LogicalDriveNumbered(id, 1)->SetAttribute(Core::Attribute("ATTR_NAME_SIGNATURE_OTHER", "1"));
  const Arguments arguments = {{"ATTR_NAME_UNIQUE_ID", IdOf(other)},
                               {"ATTR_NAME_UNIQUE_ID", IdOf(LogicalDriveNumbered(id, 0))},
                               {"ATTR_NAME_EXPOSE_JOIN_VOLUME", "ATTR_VALUE_EXPOSE_JOIN_VOLUME_FALSE"}};
  SelkSim::Control::ClearCallLog();
  const Core::OperationReturn refused = PerformWith(kept, join, arguments);
  EXPECT_THAT(refused, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_UNIQUE_ID", std::string(refused.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  EXPECT_EQ(std::vector<uint8_t>(), Opcodes());
  // The join's own check, met while it plans, refuses before any pair is
  // joined.
  SelkSim::Control::ClearCallLog();
  for (const auto& [name, value] : arguments) DiscoveryTest::AddArgument(*join, name.c_str(), value);
  const Core::OperationReturn done =
      dynamic_cast<Operations::WriteJoinArray&>(*join).Visit(dynamic_cast<Schema::Array&>(*kept));
  join->ClearArguments();
  EXPECT_THAT(done, HasStatus("ATTR_VALUE_STATUS_FAILED"));
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_NO_SIGNATURE_MATCH",
            std::string(done.GetValueString("ATTR_NAME_OPERATION_FAILURE_REASON").CStr()));
  EXPECT_EQ(std::vector<uint8_t>(), Opcodes());
  Reenumerate();
  EXPECT_EQ(before, Layout(id));
  EXPECT_NE(nullptr, LogicalDriveNumbered(id, 2).Get());
}

TEST(JoinArray, OnlyTheOtherHalfIsOffered) {
  const std::string id = "AC:JOIN-06";
  LoadAndDiscover(Estate(
      "JOIN-06", json::array({DiscoveryTest::ArrayOf({0}, json::array({{{"number", 0}, {"raid", "0"}}})),
                              DiscoveryTest::ArrayOf({1}, json::array({{{"number", 1}, {"raid", "0"}}}))})));
  // Two plain arrays whose drives never were one mirror.
  const DevicePtr array = ArrayOn(id, {0});
  ASSERT_NE(nullptr, array.Get());
  const Common::shared_ptr<Core::DeviceOperation> join(new Operations::WriteJoinArray());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_MATCHING_ARRAY_NOT_FOUND", UnavailableReason(array, join));
}

}  // namespace JoinArrayTest
