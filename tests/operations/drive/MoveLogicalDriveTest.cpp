// Moving a logical drive to another array of its controller on the
// simulator: onto an existing array (the source closes the hole, or goes
// when it held nothing else) and onto a new array of unassigned drives, read
// back by re-enumeration; the targets the tree offers (free space with the
// alignment pad); and choices the perform refuses because the tree would not
// offer them. The controller's move support is set as the read would publish
// it (no read publishes it yet).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Any.h"
#include "core/Capability.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "operations/drive/MoveLogicalDrive.h"
#include "schema/Array.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Sizes of whole cylinders (255 heads, 32 or 63 sectors), as a layout
// rewrite keeps them.
json MoveVolume(const char* raid, uint64_t blocks) { return {{"raid", raid}, {"blocks", blocks}}; }

// Both attributes go onto devices already in the discovered tree, so this runs after
// LoadAndDiscover and any Reenumerate that comes before the move, and ahead of the first question
// put to the operation. The callers pass as lastDeleteable the highest logical drive number in the
// source array: 1 where it holds drives 0 and 1, and 0 where it holds drive 0 alone. A failed
// ASSERT returns from this helper, not from the calling test.
void AllowMoves(const std::string& serial, const char* sourceArray, unsigned lastDeleteable) {
  const DevicePtr controller = Find("AC:" + serial);
  ASSERT_NE(nullptr, controller.Get());
  controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_MOVE_LUN_SUPPORTED", Common::Any(Common::string("ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE"))));
  const DevicePtr array = Find("AC:" + serial + sourceArray);
  ASSERT_NE(nullptr, array.Get());
  array->SetAttribute(
      Core::Attribute("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", std::to_string(lastDeleteable).c_str()));
}

// Copying into a std::string makes the EXPECT comparisons go by content instead of by pointer. The
// device is dereferenced unchecked, so callers pass one that was found.
std::string MoveText(const DevicePtr& device, const char* name) {
  return device->GetValueString(name).CStr();
}

// Every value offered for the argument anywhere in the tree, in tree order.
std::vector<std::string> OfferedBelow(const Common::shared_ptr<Core::Capability>& node,
                                      const char* argument) {
  // The node's own values come first and then each child's subtree, depth first. Duplicates are
  // kept, so comparing the whole vector also checks that nothing is offered twice.
  std::vector<std::string> values = DiscoveryTest::Offered(node, argument);
  for (auto it = node->CapabilitiesBegin(); it != node->CapabilitiesEnd(); ++it) {
    for (const std::string& value : OfferedBelow(*it, argument)) values.push_back(value);
  }
  return values;
}

// The unique id of the array that holds the logical drive.
std::string ArrayHolding(const DevicePtr& drive) {
  // The search climbs from the logical drive to the nearest match. With no array above it the
  // result is an empty string, so two drives without arrays would compare equal; the first test
  // also checks the data drives themselves.
  Core::DeviceFinder finder(drive);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"));
  const DevicePtr array = finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
  return array.Get() != nullptr ? MoveText(array, "ATTR_NAME_UNIQUE_ID") : "";
}

// The data drives of the array that holds the logical drive.
std::vector<unsigned> DataDrivesUnder(const DevicePtr& drive) {
  Core::DeviceFinder finder(drive);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"));
  std::vector<unsigned> numbers;
  // A null search result stays null through dynamic_cast, so the single check below covers both no
  // array found and a device of another class.
  Schema::Array* array =
      dynamic_cast<Schema::Array*>(finder.FindFirst(Core::DeviceFinder::DIRECTION_UP).Get());
  if (array == nullptr) return numbers;
  // Bits are read from low to high, so the numbers come out ascending and can be compared directly
  // with lists such as {3, 4, 5}.
  for (unsigned n = 0; n < array->GetDataDriveMap().BitCount(); ++n)
    if (array->GetDataDriveMap().Test(n)) numbers.push_back(n);
  return numbers;
}

// Logical drives 0 and 1 share the array on drives 0 to 2, and logical drive 2 sits alone on
// drives 3 to 5. Moving drive 0 therefore leaves a hole in front of drive 1 and has to land behind
// drive 2.
TEST(MoveLogicalDrive, OntoAnExistingArrayTheSourceClosesTheHole) {
  const std::string serial = "MOVE-01";
  // 16450560 blocks is a whole number of cylinders in both geometries: 2016 cylinders of 255 x 32
  // and 1024 of 255 x 63. That is why the exact size can be expected back after the move.
  LoadAndDiscover(Estate(
      serial, json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({MoveVolume("5", 16450560),
                                                                          MoveVolume("5", 16450560)})),
                           DiscoveryTest::ArrayOf({3, 4, 5}, json::array({MoveVolume("5", 16450560)}))})));
  const DevicePtr drive = Find("AC:" + serial + ",LD:0");
  const DevicePtr target = Find("AC:" + serial + ",A:1");
  ASSERT_NE(nullptr, drive.Get());
  ASSERT_NE(nullptr, target.Get());
  // The id is taken before the move because the request needs it and because arrays are renumbered
  // by the re-enumeration that follows.
  const std::string targetId = MoveText(target, "ATTR_NAME_UNIQUE_ID");
  AllowMoves(serial, ",A:0", 1);
  const Common::shared_ptr<Core::DeviceOperation> move =
      Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteMoveLogicalDrive());
  ASSERT_NE(nullptr, move.Get());
  // An empty reason means the operation is available. This is asserted first so that a later
  // failure concerns the tree or the perform and not the preconditions.
  ASSERT_EQ("", UnavailableReason(drive, move));
  const Common::shared_ptr<Core::Capability> root = move->GetCapabilities(drive);
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY"},
            DiscoveryTest::Defaults(root, "ATTR_NAME_MOVE_TYPE"));
  // Exactly one id is expected anywhere in the tree, which also shows that the source array is not
  // offered as its own target.
  EXPECT_EQ(std::vector<std::string>{targetId}, OfferedBelow(root, "ATTR_NAME_UNIQUE_ID"));

  const Core::OperationReturn done = PerformWith(
      drive, move,
      {{"ATTR_NAME_MOVE_TYPE", "ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY"}, {"ATTR_NAME_UNIQUE_ID", targetId}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  // The checks below must see the layout the controller now reports, so the tree is read again and
  // the devices are looked up afresh.
  Reenumerate();
  const DevicePtr moved = Find("AC:" + serial + ",LD:0");
  const DevicePtr stayed = Find("AC:" + serial + ",LD:1");
  const DevicePtr neighbour = Find("AC:" + serial + ",LD:2");
  ASSERT_NE(nullptr, moved.Get());
  ASSERT_NE(nullptr, stayed.Get());
  ASSERT_NE(nullptr, neighbour.Get());
  // Arrays are numbered afresh; their drives tell them apart.
  EXPECT_EQ(ArrayHolding(neighbour), ArrayHolding(moved));
  // Logical drive numbers survive the move, 0 for the moved drive and 1 for the one left behind,
  // so the numbers still identify them while their arrays must now differ.
  EXPECT_NE(ArrayHolding(stayed), ArrayHolding(moved));
  EXPECT_EQ(std::vector<unsigned>({3, 4, 5}), DataDrivesUnder(moved));
  EXPECT_EQ(std::vector<unsigned>({0, 1, 2}), DataDrivesUnder(stayed));
  // Appended after the target's own logical drive; the source's remaining
  // drive moved down to the start.
  EXPECT_GT(std::stoull(MoveText(moved, "ATTR_NAME_DATA_OFFSET")),
            std::stoull(MoveText(neighbour, "ATTR_NAME_DATA_OFFSET")));
  EXPECT_EQ("0", MoveText(stayed, "ATTR_NAME_DATA_OFFSET"));
  EXPECT_EQ("16450560", MoveText(moved, "ATTR_NAME_USEABLE_BLOCKS"));
}

// Six drives with three in the only array leave 3, 4 and 5 unassigned, exactly as many as the
// source uses. With no second array, a new array is the only kind of move left to offer.
TEST(MoveLogicalDrive, OntoANewArrayOfUnassignedDrives) {
  const std::string serial = "MOVE-02";
  LoadAndDiscover(Estate(
      serial, json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({MoveVolume("5", 16450560)}))}), 6));
  const DevicePtr drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  AllowMoves(serial, ",A:0", 0);
  const Common::shared_ptr<Core::DeviceOperation> move =
      Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteMoveLogicalDrive());
  ASSERT_NE(nullptr, move.Get());
  ASSERT_EQ("", UnavailableReason(drive, move));
  const Common::shared_ptr<Core::Capability> root = move->GetCapabilities(drive);
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_MOVE_TYPE_NEW_ARRAY"},
            DiscoveryTest::Defaults(root, "ATTR_NAME_MOVE_TYPE"));
  const std::vector<std::string> ids = {"AC:" + serial + ",PD:3", "AC:" + serial + ",PD:4",
                                        "AC:" + serial + ",PD:5"};
  EXPECT_EQ(ids, OfferedBelow(root, "ATTR_NAME_UNIQUE_ID"));

  Arguments arguments = {{"ATTR_NAME_MOVE_TYPE", "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY"}};
  // The drive argument is repeated, one entry of the same name per drive, so the arguments have to
  // be a list of pairs and not a map keyed by name.
  for (const std::string& id : ids) arguments.push_back({"ATTR_NAME_UNIQUE_ID", id});
  const Core::OperationReturn done = PerformWith(drive, move, arguments);
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Reenumerate();
  const DevicePtr moved = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, moved.Get());
  EXPECT_EQ("16450560", MoveText(moved, "ATTR_NAME_USEABLE_BLOCKS"));
  // The moved drive is the first in its new array, so its data starts at block 0.
  EXPECT_EQ("0", MoveText(moved, "ATTR_NAME_DATA_OFFSET"));
  EXPECT_EQ(std::vector<unsigned>({3, 4, 5}), DataDrivesUnder(moved));
  // The controller copies the data on its clock; the old drives carry the
  // original until it is done, then they are free.
  const char* kData = "ATTR_VALUE_DRIVE_TYPE_DATA";
  const char* kUnassigned = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
  const struct {
    int64_t advance;
    const char* oldDrives;
  } phases[] = {{0, kData}, {int64_t(24) * 3600 * 1000, kUnassigned}};
  // The phases run in order on one simulated clock: the first advances nothing and catches the
  // copy still under way, the second adds 24 x 3600 x 1000 = 86400000 ms, enough for it to finish
  // without any real waiting.
  for (const auto& phase : phases) {
    SelkSim::Control::AdvanceClock(phase.advance);
    Reenumerate();
    // The source array is gone from the tree in both phases, even while its old drives still
    // report as data drives.
    EXPECT_EQ(1u, FindArrays(Find("AC:" + serial)).Size());
    for (unsigned n = 0; n < 6; ++n) {
      SCOPED_TRACE(std::to_string(phase.advance) + " ms, drive " + std::to_string(n));
      // Only drives 0 to 2 change between the phases; drives 3 to 5 are data drives of the new
      // array from the start.
      EXPECT_EQ(n < 3 ? phase.oldDrives : kData,
                MoveText(Find("AC:" + serial + ",PD:" + std::to_string(n)), "ATTR_NAME_DRIVE_TYPE"));
    }
  }
}

// Array 0 has three drives, array 1 has two, and 5, 6 and 7 of the eight drives are unassigned. So
// a new array is possible while no existing one qualifies, and each refused request must leave
// that layout untouched.
TEST(MoveLogicalDrive, ChoicesTheTreeWouldNotOfferAreRefused) {
  const std::string serial = "MOVE-03";
  LoadAndDiscover(
      Estate(serial,
             json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({MoveVolume("5", 1000000)})),
                          DiscoveryTest::ArrayOf({3, 4}, json::array({MoveVolume("1", 1000000)}))}),
             8));
  const DevicePtr drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  const std::string id = "AC:" + serial;
  const std::string source = MoveText(Find(id + ",A:0"), "ATTR_NAME_UNIQUE_ID");
  const std::string twoDriveArray = MoveText(Find(id + ",A:1"), "ATTR_NAME_UNIQUE_ID");
  const std::string existing = "ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY";
  const std::string fresh = "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY";
  // Each row names the argument to be blamed. Requests for an existing array are blamed on the
  // move type even when they carry an id, since that type is not offered here at all. Requests for
  // a new array get past the type and are blamed on the drive ids. The rows with a data drive or
  // an unknown drive list three ids, the right count, so the bad id alone causes the refusal.
  const struct {
    const char* why;
    Arguments arguments;
    const char* status;
    const char* argument;
  } cases[] = {
      {"nothing given", {}, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", "ATTR_NAME_MOVE_TYPE"},
      {"new array, no drives",
       {{"ATTR_NAME_MOVE_TYPE", fresh}},
       "ATTR_VALUE_STATUS_ARGUMENT_MISSING",
       "ATTR_NAME_UNIQUE_ID"},
      // No other array can take the drive: the tree offers no move to an
      // existing array at all.
      {"no target",
       {{"ATTR_NAME_MOVE_TYPE", existing}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_MOVE_TYPE"},
      {"its own array",
       {{"ATTR_NAME_MOVE_TYPE", existing}, {"ATTR_NAME_UNIQUE_ID", source}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_MOVE_TYPE"},
      {"fewer data drives",
       {{"ATTR_NAME_MOVE_TYPE", existing}, {"ATTR_NAME_UNIQUE_ID", twoDriveArray}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_MOVE_TYPE"},
      {"no such array",
       {{"ATTR_NAME_MOVE_TYPE", existing}, {"ATTR_NAME_UNIQUE_ID", id + ",A:9"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_MOVE_TYPE"},
      {"too few drives",
       {{"ATTR_NAME_MOVE_TYPE", fresh},
        {"ATTR_NAME_UNIQUE_ID", id + ",PD:5"},
        {"ATTR_NAME_UNIQUE_ID", id + ",PD:6"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_UNIQUE_ID"},
      {"a data drive",
       {{"ATTR_NAME_MOVE_TYPE", fresh},
        {"ATTR_NAME_UNIQUE_ID", id + ",PD:3"},
        {"ATTR_NAME_UNIQUE_ID", id + ",PD:5"},
        {"ATTR_NAME_UNIQUE_ID", id + ",PD:6"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_UNIQUE_ID"},
      {"an unknown drive",
       {{"ATTR_NAME_MOVE_TYPE", fresh},
        {"ATTR_NAME_UNIQUE_ID", id + ",PD:5"},
        {"ATTR_NAME_UNIQUE_ID", id + ",PD:6"},
        {"ATTR_NAME_UNIQUE_ID", id + ",PD:99"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_UNIQUE_ID"},
  };
  // Support is switched on before the loop so that the refusals come from the arguments given.
  AllowMoves(serial, ",A:0", 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh operation for each row keeps anything one refusal leaves behind out of the next.
    Common::shared_ptr<Core::DeviceOperation> move(new Operations::WriteMoveLogicalDrive());
    const Core::OperationReturn done = PerformWith(drive, move, c.arguments);
    EXPECT_EQ(c.status, ResultText(done, "ATTR_NAME_STATUS"));
    EXPECT_EQ(c.argument, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  }
  // Reading the layout back from the simulator would expose a request that was reported as refused
  // but still changed something.
  Reenumerate();
  const DevicePtr after = Find(id + ",LD:0");
  ASSERT_NE(nullptr, after.Get());
  EXPECT_EQ(source, ArrayHolding(after));
  EXPECT_EQ(2u, FindArrays(Find(id)).Size());
}

// A drive that fails while unassigned is not offered for the new array,
// and a request that names it anyway is refused naming it, as a failed
// drive; the logical drive stays where it was.
TEST(MoveLogicalDrive, AFailedUnassignedDriveIsNotOfferedForTheNewArray) {
  const std::string serial = "MOVE-05";
  // Seven drives leave four unassigned, 3 to 6. After one fails, three are left, still enough for
  // a new array, so the tree keeps offering that move.
  LoadAndDiscover(Estate(
      serial, json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({MoveVolume("5", 16450560)}))}), 7));
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 4));
  // The failure happens in the simulator; the tree shows it only once it is read again, and the
  // attributes set by AllowMoves go onto that newer tree.
  Reenumerate();
  const DevicePtr drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  AllowMoves(serial, ",A:0", 0);
  const std::string id = "AC:" + serial;
  Common::shared_ptr<Core::DeviceOperation> move(new Operations::WriteMoveLogicalDrive());
  EXPECT_EQ((std::vector<std::string>{id + ",PD:3", id + ",PD:5", id + ",PD:6"}),
            OfferedBelow(move->GetCapabilities(drive), "ATTR_NAME_UNIQUE_ID"));
  // Three drives are named, as many as the source has, and 3 and 5 are healthy, so the refusal can
  // only be about drive 4.
  const Core::OperationReturn done = PerformWith(drive, move,
                                                 {{"ATTR_NAME_MOVE_TYPE", "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY"},
                                                  {"ATTR_NAME_UNIQUE_ID", id + ",PD:3"},
                                                  {"ATTR_NAME_UNIQUE_ID", id + ",PD:4"},
                                                  {"ATTR_NAME_UNIQUE_ID", id + ",PD:5"}});
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(done, "ATTR_NAME_STATUS")) << Describe(done);
  EXPECT_EQ("ATTR_NAME_UNIQUE_ID", ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_FAILED",
            ResultText(done, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  // The refusal has to point at the failed drive itself, not at the first or last one in the
  // request.
  EXPECT_EQ(id + ",PD:4", ResultText(done, "ATTR_NAME_REFUSED_DEVICE"));
  Reenumerate();
  EXPECT_EQ(std::vector<unsigned>({0, 1, 2}), DataDrivesUnder(Find(id + ",LD:0")));
}

// All four drives belong to arrays, so no unassigned drive's id can appear among the offers. Only
// the capability tree is examined and nothing is performed, which is why this test does not call
// AllowMoves.
TEST(MoveLogicalDrive, AnArrayIsOfferedOnlyWithRoomBeyondItsAlignmentPad) {
  const std::string serial = "MOVE-04";
  LoadAndDiscover(
      Estate(serial,
             json::array({DiscoveryTest::ArrayOf({0, 1}, json::array({MoveVolume("1", 1000000)})),
                          DiscoveryTest::ArrayOf({2, 3}, json::array({MoveVolume("1", 1000000)}))}),
             4));
  const DevicePtr drive = Find("AC:" + serial + ",LD:0");
  const DevicePtr candidate = Find("AC:" + serial + ",A:1");
  ASSERT_NE(nullptr, drive.Get());
  ASSERT_NE(nullptr, candidate.Get());
  const std::string candidateId = MoveText(candidate, "ATTR_NAME_UNIQUE_ID");
  // The expected pad of 2047 blocks follows the array's 1048576 bytes, which is 2048 blocks of 512
  // bytes, less one. The logical drive's own 4096 bytes would be just 8 blocks.
  drive->SetAttribute(Core::Attribute("ATTR_NAME_ALIGNMENT_SIZE", "4096"));
  candidate->SetAttribute(Core::Attribute("ATTR_NAME_ALIGNMENT_SIZE", "1048576"));
  candidate->SetAttribute(Core::Attribute("ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT", "100"));
  Common::shared_ptr<Core::DeviceOperation> move(new Operations::WriteMoveLogicalDrive());
  // pad 2047 blocks on each of 2 drives, plus 100: 4194 blocks of the free
  // space are not usable.
  const struct {
    const char* free;
    const char* total;
    bool offered;
  } cases[] = {
      {"10000", "5806", true},
      {"10000", "5807", false},
      {"4000", "1", false},
  };
  // With 10000 free blocks, 10000 - 4194 = 5806 remain, so a drive of exactly 5806 fits and one of
  // 5807 does not. With 4000 free the pad exceeds the free space; the usable room must then count
  // as none, not wrap round to a huge number, so even a single block is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.free) + " " + c.total);
    candidate->SetAttribute(Core::Attribute("ATTR_NAME_FREE_BLOCKS", c.free));
    drive->SetAttribute(Core::Attribute("ATTR_NAME_TOTAL_BLOCKS", c.total));
    // The tree is built anew on each pass because it has to reflect the sizes just set on the two
    // devices.
    const std::vector<std::string> offered =
        OfferedBelow(move->GetCapabilities(drive), "ATTR_NAME_UNIQUE_ID");
    // The emptiness test comes first because front() may not be called on an empty vector, which
    // is what a refused array leaves here.
    EXPECT_EQ(c.offered, !offered.empty() && offered.front() == candidateId);
  }
}

}  // namespace
