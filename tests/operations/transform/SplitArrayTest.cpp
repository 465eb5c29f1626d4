// Splitting a mirrored array on the simulated controller: the choices the
// controller's mirror pairing allows, the split itself read back by a
// re-enumeration (two arrays, crossed signatures), choices that are not one
// side of each mirror refused, and the filter over the states that stop it.

#include <gtest/gtest.h>

#include <string>

#include "core/WriteRun.h"
#include "operations/transform/SplitMirrorBackup.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tables/Selk.h"
#include "tests/operations/transform/support/SplitMirrorBench.h"
#include "tests/operations/transform/support/PlanViews.h"
#include "tests/support/OperationResults.h"

namespace SplitArrayTest {

using namespace SplitMirrorTest;
using TransformTest::LayoutChanges;
using TransformTest::PlannedLayout;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

constexpr char kSplit[] = "OPERATION_WRITE_SPLIT_ARRAY";

// Returns a list of one array whose two logical drives, 0 and 1, share the level and size. With
// two on the same drives, a test can see that a split reaches both and that the copies' numbers
// are handed out in order. A caller that needs a second array beside it takes element [0] out and
// builds its own list.
json MirroredArray(const std::vector<unsigned>& drives, const char* raid) {
  return json::array(
      {DiscoveryTest::ArrayOf(drives, json::array({{{"number", 0}, {"raid", raid}, {"blocks", 4000000}},
                                                   {{"number", 1}, {"raid", raid}, {"blocks", 4000000}}}))});
}

// Walks to the child capability at the given index, one mirror class in these tests, and lists its
// drive ids in the order offered, with "*" after each default. A pair offered as drive 0 (default)
// and drive 2 reads {"<id 0>*", "<id 2>"}, so one vector comparison checks members, order and
// defaults together. An index past the last child gives an empty list, which fails the comparison
// without touching a missing capability.
std::vector<std::string> Classes(const Common::shared_ptr<Core::Capability>& root, size_t index) {
  size_t i = 0;
  for (Core::CapabilityList::iterator c = root->CapabilitiesBegin(); c != root->CapabilitiesEnd(); ++c, ++i) {
    if (i != index) continue;
    std::vector<std::string> values;
    for (Core::CapabilityList::iterator v = (*c)->CapabilitiesBegin(); v != (*c)->CapabilitiesEnd(); ++v) {
      const std::string value = (*v)->GetValueString("ATTR_NAME_UNIQUE_ID").CStr();
      const bool isDefault =
          (*v)->HasAttributeValue("ATTR_NAME_DEFAULT_VALUE", "ATTR_VALUE_DEFAULT_VALUE_TRUE");
      values.push_back(value + (isDefault ? "*" : ""));
    }
    return values;
  }
  return {};
}

// Keeps drives 0 and 3, one from each pair but not the default choice 0 and 1, so the test also
// shows that the sides may be mixed across pairs. The layout is read back after a re-enumeration,
// and the logical drives are looked up anew from it.
TEST(SplitArray, OffersOneSideOfEachMirrorPairThenSplitsIntoTwoArrays) {
  const std::string id = "AC:SPLIT-01";
  LoadAndDiscover(Estate("SPLIT-01", MirroredArray({0, 1, 2, 3}, "10")));
  const DevicePtr array = ArrayOn(id, {0, 1, 2, 3});
  ASSERT_NE(nullptr, array.Get());
  const Common::shared_ptr<Core::DeviceOperation> split = Offered(array, kSplit);
  ASSERT_NE(nullptr, split.Get());
  EXPECT_EQ("", UnavailableReason(array, split));

  // The controller mirrors drive 0 on 2 and 1 on 3.
  const Common::shared_ptr<Core::Capability> choices = split->GetCapabilities(array);
  // Each class lists both copies of one mirror, and the default is the lower drive, so accepting
  // the defaults would keep drives 0 and 1.
  EXPECT_EQ((std::vector<std::string>{DriveId(id, 0) + "*", DriveId(id, 2)}), Classes(choices, 0));
  EXPECT_EQ((std::vector<std::string>{DriveId(id, 1) + "*", DriveId(id, 3)}), Classes(choices, 1));
  EXPECT_EQ(
      (std::vector<std::string>{"ATTR_VALUE_HIDE_BACKUP_VOLUME_FALSE", "ATTR_VALUE_HIDE_BACKUP_VOLUME_TRUE"}),
      DiscoveryTest::Offered(choices, "ATTR_NAME_HIDE_BACKUP_VOLUME"));

  const Core::OperationReturn done =
      PerformWith(array, split,
                  {{"ATTR_NAME_UNIQUE_ID", DriveId(id, 0)},
                   {"ATTR_NAME_UNIQUE_ID", DriveId(id, 3)},
                   {"ATTR_NAME_HIDE_BACKUP_VOLUME", "ATTR_VALUE_HIDE_BACKUP_VOLUME_FALSE"}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Reenumerate();
  // The kept drives hold the old numbers, the other copies the lowest free ones.
  EXPECT_EQ((std::vector<ArrayView>{{{0, 3}, {{0, "ATTR_VALUE_RAID_0"}, {1, "ATTR_VALUE_RAID_0"}}},
                                    {{1, 2}, {{2, "ATTR_VALUE_RAID_0"}, {3, "ATTR_VALUE_RAID_0"}}}}),
            Layout(id));
  // Numbers 0 and 1 stay with the kept drives, so the lowest free ones are 2 and 3, given in
  // order: the copy of 0 becomes 2 and the copy of 1 becomes 3.
  const struct {
    unsigned kept;
    unsigned split;
  } pairs[] = {{0, 2}, {1, 3}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.kept);
    const DevicePtr kept = LogicalDriveNumbered(id, pair.kept);
    const DevicePtr other = LogicalDriveNumbered(id, pair.split);
    ASSERT_NE(nullptr, kept.Get());
    ASSERT_NE(nullptr, other.Get());
    // Each half carries its own signature and records its partner's as the other one. Checking
    // both directions catches a split that updates one half alone.
    EXPECT_EQ(DiscoveryTest::Text(kept, "ATTR_NAME_SIGNATURE"),
              DiscoveryTest::Text(other, "ATTR_NAME_SIGNATURE_OTHER"));
    EXPECT_EQ(DiscoveryTest::Text(other, "ATTR_NAME_SIGNATURE"),
              DiscoveryTest::Text(kept, "ATTR_NAME_SIGNATURE_OTHER"));
    // Both halves were copies of the same data, so the size and the offset on the drives must be
    // equal for each to be readable by itself.
    EXPECT_EQ(DiscoveryTest::Text(kept, "ATTR_NAME_TOTAL_BLOCKS"),
              DiscoveryTest::Text(other, "ATTR_NAME_TOTAL_BLOCKS"));
    EXPECT_EQ(DiscoveryTest::Text(kept, "ATTR_NAME_DATA_OFFSET"),
              DiscoveryTest::Text(other, "ATTR_NAME_DATA_OFFSET"));
    // The request said not to hide the new volumes, so bit 0x02 must be clear. The triple mirror
    // test checks the opposite setting.
    EXPECT_EQ(0, SensedConfiguration(id, pair.split).bBIOSDisableFlag & 0x02);
  }
  // Each drive now reports one logical drive's data.
  for (unsigned drive = 0; drive < 4; ++drive) {
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA",
              DiscoveryTest::Text(Find(DriveId(id, drive)), "ATTR_NAME_DRIVE_TYPE"));
  }
}

// With three copies, the kept side is two drives of each class and one drive of each splits off.
// The kept array therefore stays mirrored while the new one has no redundancy, unlike a two-copy
// split, which leaves both sides at RAID 0.
TEST(SplitArray, HidesTheNewVolumesOnRequestAndSplitsATripleMirrorToAPair) {
  const std::string id = "AC:SPLIT-02";
  LoadAndDiscover(Estate("SPLIT-02", MirroredArray({0, 1, 2, 3, 4, 5}, "10TMZ")));
  const DevicePtr array = ArrayOn(id, {0, 1, 2, 3, 4, 5});
  ASSERT_NE(nullptr, array.Get());
  const Common::shared_ptr<Core::DeviceOperation> split = Offered(array, kSplit);
  ASSERT_NE(nullptr, split.Get());
  ASSERT_EQ("", UnavailableReason(array, split));
  // Three copies: drives 0, 2, 4 and 1, 3, 5; two of each stay.
  const Common::shared_ptr<Core::Capability> choices = split->GetCapabilities(array);
  // Two of the three drives in each class carry the default mark, matching the number of copies
  // that must stay.
  EXPECT_EQ((std::vector<std::string>{DriveId(id, 0) + "*", DriveId(id, 2) + "*", DriveId(id, 4)}),
            Classes(choices, 0));
  EXPECT_EQ((std::vector<std::string>{DriveId(id, 1) + "*", DriveId(id, 3) + "*", DriveId(id, 5)}),
            Classes(choices, 1));

  // Keeps 0 and 4 of the first class and 1 and 3 of the second, again not the defaults. What
  // remains is drive 2 from one class and drive 5 from the other, one full copy of the data, so
  // the new array is RAID 0 on {2, 5}.
  const Core::OperationReturn done =
      PerformWith(array, split,
                  {{"ATTR_NAME_UNIQUE_ID", DriveId(id, 0)},
                   {"ATTR_NAME_UNIQUE_ID", DriveId(id, 4)},
                   {"ATTR_NAME_UNIQUE_ID", DriveId(id, 1)},
                   {"ATTR_NAME_UNIQUE_ID", DriveId(id, 3)},
                   {"ATTR_NAME_HIDE_BACKUP_VOLUME", "ATTR_VALUE_HIDE_BACKUP_VOLUME_TRUE"}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Reenumerate();
  EXPECT_EQ((std::vector<ArrayView>{{{0, 1, 3, 4}, {{0, "ATTR_VALUE_RAID_10"}, {1, "ATTR_VALUE_RAID_10"}}},
                                    {{2, 5}, {{2, "ATTR_VALUE_RAID_0"}, {3, "ATTR_VALUE_RAID_0"}}}}),
            Layout(id));
  // Hiding applies to the new volumes, 2 and 3; the next line makes sure that the kept ones, 0 and
  // 1, did not get the bit as well.
  for (unsigned number : {2u, 3u}) EXPECT_EQ(0x02, SensedConfiguration(id, number).bBIOSDisableFlag & 0x02);
  for (unsigned number : {0u, 1u}) EXPECT_EQ(0, SensedConfiguration(id, number).bBIOSDisableFlag & 0x02);
}

// The copies take the lowest logical-drive numbers free, from 0: with 2, 3
// and 5 in use, the array holding 2 and 3 splits off 0 and 1. Arrays are
// lettered by their lowest logical-drive numbers, so the copies' array comes
// first and the others follow it. So for a split mirror backup.
TEST(SplitArray, TheNewCopiesTakeTheLowestFreeNumbers) {
  // Both operations run through the same steps and must give the same numbering. Each case has its
  // own serial, and so its own controller id, on a freshly loaded estate.
  const struct {
    const char* serial;
    Common::shared_ptr<Core::DeviceOperation> operation;  // null: the split the array offers
  } cases[] = {
      {"SPLIT-06", Common::shared_ptr<Core::DeviceOperation>()},
      {"SPLIT-07", Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteCreateSplitMirrorBackup())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const std::string id = std::string("AC:") + c.serial;
    const json arrays =
        json::array({DiscoveryTest::ArrayOf(
                         {0, 1, 2, 3}, json::array({{{"number", 2}, {"raid", "10"}, {"blocks", 4000000}},
                                                    {{"number", 3}, {"raid", "10"}, {"blocks", 4000000}}})),
                     DiscoveryTest::ArrayOf({4, 5}, json::array({{{"number", 5}, {"raid", "1"}}}))});
    LoadAndDiscover(Estate(c.serial, arrays));
    const DevicePtr array = ArrayOn(id, {0, 1, 2, 3});
    ASSERT_NE(nullptr, array.Get());
    // The backup operation is built directly and used as it is; the split has to be looked up on
    // the array, which exists once the estate of this case is discovered.
    const Common::shared_ptr<Core::DeviceOperation> split =
        c.operation.Get() != nullptr ? c.operation : Offered(array, kSplit);
    ASSERT_NE(nullptr, split.Get());
    // No hide choice is passed here, so this also covers a request that leaves that argument out.
    const Core::OperationReturn done = PerformWith(
        array, split, {{"ATTR_NAME_UNIQUE_ID", DriveId(id, 0)}, {"ATTR_NAME_UNIQUE_ID", DriveId(id, 1)}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    Reenumerate();
    // The entries follow the drives, not the array numbers: {0, 1} is listed first although the
    // loop below finds it to be array 1.
    EXPECT_EQ((std::vector<ArrayView>{{{0, 1}, {{2, "ATTR_VALUE_RAID_0"}, {3, "ATTR_VALUE_RAID_0"}}},
                                      {{2, 3}, {{0, "ATTR_VALUE_RAID_0"}, {1, "ATTR_VALUE_RAID_0"}}},
                                      {{4, 5}, {{5, "ATTR_VALUE_RAID_1"}}}}),
              Layout(id));
    // Array numbers follow the lowest logical drive held: the copies hold 0 and 1 and get "0", the
    // kept array holds 2 and 3 and gets "1", and the untouched mirror holds 5 and gets "2". The
    // kept array's number thus changes through the split, so code must not hold on to it across
    // one.
    const std::pair<std::set<unsigned>, const char*> numbered[] = {
        {{2, 3}, "0"}, {{0, 1}, "1"}, {{4, 5}, "2"}};
    for (const auto& [drives, number] : numbered) {
      const DevicePtr now = ArrayOn(id, drives);
      ASSERT_NE(nullptr, now.Get());
      EXPECT_EQ(number, DiscoveryTest::Text(now, "ATTR_NAME_ARRAY_NUMBER")) << *drives.begin();
    }
  }
}

// A controller takes no logical-drive number past its maximum: with the
// highest number it takes in use, the copies still take the lowest numbers
// free, previewed as written.
TEST(SplitArray, TheNewCopiesStayWithinTheControllersLogicalDriveNumbers) {
  const struct {
    const char* serial;
    Common::shared_ptr<Core::DeviceOperation> operation;  // null: the split the array offers
  } cases[] = {
      {"SPLIT-08", Common::shared_ptr<Core::DeviceOperation>()},
      {"SPLIT-09", Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteCreateSplitMirrorBackup())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const std::string id = std::string("AC:") + c.serial;
    const json arrays =
        json::array({DiscoveryTest::ArrayOf(
                         {0, 1, 2, 3}, json::array({{{"number", 0}, {"raid", "10"}, {"blocks", 4000000}},
                                                    {{"number", 1}, {"raid", "10"}, {"blocks", 4000000}}})),
                     DiscoveryTest::ArrayOf({4, 5}, json::array({{{"number", 7}, {"raid", "1"}}}))});
    json estate = Estate(c.serial, arrays);
    // Numbers count from 0, so a maximum of 8 makes 7 the highest, and the RAID 1 logical drive
    // above already has it. Taking the highest number in use plus one would give 8, out of range,
    // while 2 to 6 are still free.
    estate["controllers"][0]["maxLogicalDrives"] = 8;
    LoadAndDiscover(estate);
    const DevicePtr array = ArrayOn(id, {0, 1, 2, 3});
    ASSERT_NE(nullptr, array.Get());
    const Common::shared_ptr<Core::DeviceOperation> split =
        c.operation.Get() != nullptr ? c.operation : Offered(array, kSplit);
    ASSERT_NE(nullptr, split.Get());
    const Arguments kept = {{"ATTR_NAME_UNIQUE_ID", DriveId(id, 0)}, {"ATTR_NAME_UNIQUE_ID", DriveId(id, 1)}};
    // The preview covers the split offered by the array. Its run ends with this block, so the
    // PerformWith that follows really writes, with the same choices.
    if (c.operation.Get() == nullptr) {
      Core::WriteRun preview(Core::WriteRun::Purpose::kPreview);
      const Core::OperationReturn planned = PerformWith(array, split, kept);
      ASSERT_THAT(planned, Succeeded()) << Describe(planned);
    }
    const Core::OperationReturn done = PerformWith(array, split, kept);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    Reenumerate();
    EXPECT_EQ((std::vector<ArrayView>{{{0, 1}, {{0, "ATTR_VALUE_RAID_0"}, {1, "ATTR_VALUE_RAID_0"}}},
                                      {{2, 3}, {{2, "ATTR_VALUE_RAID_0"}, {3, "ATTR_VALUE_RAID_0"}}},
                                      {{4, 5}, {{7, "ATTR_VALUE_RAID_1"}}}}),
              Layout(id));
  }
}

TEST(SplitArray, RefusesChoicesThatAreNotOneSideOfEachMirrorAndChangesNothing) {
  const std::string id = "AC:SPLIT-03";
  // Element [0] unwraps the array from MirroredArray's list so that both arrays stand side by
  // side. The second one supplies drive 4, an existing drive that belongs to neither mirror pair
  // being split.
  const json arrays =
      json::array({MirroredArray({0, 1, 2, 3}, "10")[0],
                   DiscoveryTest::ArrayOf({4, 5}, json::array({{{"number", 2}, {"raid", "1"}}}))});
  LoadAndDiscover(Estate("SPLIT-03", arrays));
  const std::vector<ArrayView> before = Layout(id);
  const DevicePtr array = ArrayOn(id, {0, 1, 2, 3});
  ASSERT_NE(nullptr, array.Get());
  const Common::shared_ptr<Core::DeviceOperation> split = Offered(array, kSplit);
  ASSERT_NE(nullptr, split.Get());
  // The pairs are {0, 2} and {1, 3}, so a valid choice has exactly one drive of each, such as 0
  // and 3. Each list breaks that in its own way: {0, 2} has the right count but leaves the second
  // pair without a kept drive, and {0, 1, 2} covers both pairs but keeps one drive too many.
  const struct {
    const char* what;
    std::vector<std::string> ids;
  } cases[] = {
      {"both copies of one pair", {DriveId(id, 0), DriveId(id, 2)}},
      {"one pair left out", {DriveId(id, 0)}},
      {"a drive of another array", {DriveId(id, 0), DriveId(id, 4)}},
      {"a third drive", {DriveId(id, 0), DriveId(id, 1), DriveId(id, 2)}},
      {"no such device", {DriveId(id, 0), "PD:none"}},
      {"nothing chosen", {}},
  };
  // Discovery has already sent commands. Clearing the log here leaves just those of the refused
  // attempts to be checked.
  SelkSim::Control::ClearCallLog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Arguments arguments;
    for (const std::string& drive : c.ids) arguments.emplace_back("ATTR_NAME_UNIQUE_ID", drive);
    const Core::OperationReturn done = PerformWith(array, split, arguments);
    EXPECT_THAT(done, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID")) << Describe(done);
    EXPECT_EQ("ATTR_NAME_UNIQUE_ID", std::string(done.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  }
  // Opcode 0x5E must not appear for any of the attempts. The log is read before Reenumerate, whose
  // own commands would otherwise be mixed in.
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    EXPECT_NE(0x5E, call.opcode);
  }
  Reenumerate();
  EXPECT_EQ(before, Layout(id));
}

// Asked for its plan, a split names the level each logical drive keeps and
// sends nothing; the split itself then makes it.
TEST(SplitArray, APreviewNamesTheLevelEachLogicalDriveKeepsAndSendsNothing) {
  const std::string id = "AC:SPLIT-05";
  LoadAndDiscover(Estate("SPLIT-05", MirroredArray({0, 1, 2, 3}, "10")));
  const std::vector<ArrayView> before = Layout(id);
  const DevicePtr array = ArrayOn(id, {0, 1, 2, 3});
  ASSERT_NE(nullptr, array.Get());
  const Common::shared_ptr<Core::DeviceOperation> split = Offered(array, kSplit);
  ASSERT_NE(nullptr, split.Get());
  const Arguments arguments = {{"ATTR_NAME_UNIQUE_ID", DriveId(id, 0)},
                               {"ATTR_NAME_UNIQUE_ID", DriveId(id, 3)},
                               {"ATTR_NAME_HIDE_BACKUP_VOLUME", "ATTR_VALUE_HIDE_BACKUP_VOLUME_TRUE"}};
  // Declared outside the block because the plan belongs to the preview run, which is gone when the
  // block ends.
  std::vector<PlannedLayout> planned;
  SelkSim::Control::ClearCallLog();
  {
    // The run is not handed to PerformWith; it takes effect by being in scope. The braces matter:
    // without them the later PerformWith would still fall under the preview.
    Core::WriteRun preview(Core::WriteRun::Purpose::kPreview);
    const Core::OperationReturn done = PerformWith(array, split, arguments);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    planned = LayoutChanges(preview.Plan());
  }
  // Reading from the controller is allowed while planning. A control call passes if its direction
  // is inbound; any other direction, including one without data, counts as a write.
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    EXPECT_FALSE(call.kind == SelkSim::Control::CallKind::Control && call.direction != SELK_DIRECTION_IN)
        << "a write, opcode " << int(call.opcode);
  }
  Reenumerate();
  EXPECT_EQ(before, Layout(id));
  // The plan has one layout change for each existing logical drive, and the new copies are not
  // among them. The count is asserted first because the loop indexes the plan by logical drive
  // number.
  ASSERT_EQ(2u, planned.size());
  for (unsigned number : {0u, 1u}) {
    SCOPED_TRACE(number);
    const DevicePtr drive = LogicalDriveNumbered(id, number);
    EXPECT_EQ(DiscoveryTest::Text(drive, "ATTR_NAME_UNIQUE_ID"), planned[number].uniqueId);
    // Two of the four drives stay, one copy of each pair, so the mirroring goes and the striping
    // remains: RAID 10 becomes RAID 0 with the stripe size unchanged.
    EXPECT_EQ("ATTR_VALUE_RAID_10", planned[number].raidBefore);
    EXPECT_EQ("ATTR_VALUE_RAID_0", planned[number].raidAfter);
    EXPECT_EQ(DiscoveryTest::Text(drive, "ATTR_NAME_STRIPE_SIZE"),
              std::to_string(planned[number].stripeBefore));
    EXPECT_EQ(planned[number].stripeBefore, planned[number].stripeAfter);
  }
  // The same arguments and operation object now run without a preview, which shows that planning
  // left nothing behind that stops the real split.
  ASSERT_THAT(PerformWith(array, split, arguments), Succeeded());
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_RAID_0", DiscoveryTest::Text(LogicalDriveNumbered(id, 0), "ATTR_NAME_RAID"));
}

// Asks one operation object about several arrays. The first rows vary the RAID levels; the later
// ones keep the RAID 1 array and replace its status, so that the status alone decides the reason.
TEST(SplitArray, FilterReasonsOverLevelsAndStates) {
  const std::string id = "AC:SPLIT-04";
  const json arrays = json::array(
      {DiscoveryTest::ArrayOf({0, 1, 2}, json::array({{{"number", 0}, {"raid", "5"}}})),
       DiscoveryTest::ArrayOf({3, 4, 5, 6, 7, 8},
                              json::array({{{"number", 1}, {"raid", "10"}, {"blocks", 4000000}},
                                           {{"number", 2}, {"raid", "10TMZ"}, {"blocks", 4000000}}})),
       DiscoveryTest::ArrayOf({9, 10}, json::array({{{"number", 3}, {"raid", "1"}}}))});
  LoadAndDiscover(Estate("SPLIT-04", arrays, 11));
  const DevicePtr mirrored = ArrayOn(id, {9, 10});
  ASSERT_NE(nullptr, mirrored.Get());
  const Common::shared_ptr<Core::DeviceOperation> split = Offered(mirrored, kSplit);
  ASSERT_NE(nullptr, split.Get());
  // An empty reason means the split is available. A spare that is too small does not stop it,
  // whereas a failed array or an initializing logical drive does. The mixed array has its status
  // set to OK, so that its two mirrored levels are what the filter refuses.
  const struct {
    std::set<unsigned> drives;
    const char* status;  // nullptr: as read
    const char* reason;
  } cases[] = {
      {{0, 1, 2}, nullptr, "ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_RAID_1_OR_RAID_10"},
      {{3, 4, 5, 6, 7, 8}, "ATTR_VALUE_STATUS_OK", "ATTR_VALUE_UNAVAILABLE_REASON_MIXED_RAID_LEVELS"},
      {{9, 10}, nullptr, ""},
      {{9, 10}, "ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL", ""},
      {{9, 10}, "ATTR_VALUE_STATUS_FAILED", "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK"},
      {{9, 10},
       "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE",
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const DevicePtr array = ArrayOn(id, c.drives);
    ASSERT_NE(nullptr, array.Get());
    // The status is overwritten on the discovered device, not on the simulated controller. Nothing
    // is re-enumerated between rows, so the row that uses the status of drives 9 and 10 as read
    // must come before those that replace it.
    if (c.status != nullptr) array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", c.status));
    EXPECT_EQ(c.reason, UnavailableReason(array, split));
  }
}

}  // namespace SplitArrayTest
