// Putting an array's logical drives onto another drive set, performed on the
// simulated controller through the engine's registration: shrinking, moving,
// healing and replacing arrays, and the controller switches that offer them.
// Each result is read back by the next re-enumeration, and the controller's
// transformation is followed on its clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/Capability.h"
#include "operations/drive/ExtendLogicalDrive.h"
#include "operations/drive/MigrateLogicalDrive.h"
#include "operations/transform/ExpandArray.h"
#include "operations/transform/HealArray.h"
#include "operations/transform/MoveArray.h"
#include "operations/transform/ReplaceArray.h"
#include "operations/transform/ShrinkArray.h"
#include "schema/Array.h"
#include "selksim/Control.h"
#include "tests/operations/transform/support/TransformBench.h"

namespace ReshapeCases {

using namespace TransformTest;

// Finish and FollowTransformation turn blocks into clock time with this rate. It has to agree with
// the simulator's own, or the half-way check in FollowTransformation lands outside its window.
constexpr uint64_t kRate = 1u << 20;  // blocks per second the simulated controller transforms

// Builds the unique id by which a drive is named in arguments and found in the tree: serial
// "HEAL-4" and number 3 give "AC:HEAL-4,PD:3".
std::string DriveId(const std::string& serial, unsigned number) {
  return "AC:" + serial + ",PD:" + std::to_string(number);
}

// The estate with the controller's state object and per-drive changes.
nlohmann::json WithDrives(nlohmann::json estate, const std::map<unsigned, nlohmann::json>& drives,
                          const nlohmann::json& state = nlohmann::json()) {
  // The estate was passed by value, so this reference changes the local copy and the caller's
  // estate stays as it was. The first controller is the one changed.
  nlohmann::json& controller = estate["controllers"][0];
  // update merges: the given keys replace the drive's values and its other keys stay. The number
  // is an index into the drive list and must name an existing drive, because indexing past the end
  // of a JSON array would grow it.
  for (const auto& [number, changes] : drives) controller["physicalDrives"][number].update(changes);
  // The default argument is a null value, which leaves the controller without any change to its
  // state object.
  if (!state.is_null()) controller["state"] = state;
  return estate;
}

// Moves the clock by the time 100 million blocks take at kRate: 100000000 * 1000 / 1048576 gives
// 95367 ms. The product is far beyond 32 bits, hence the int64_t operands. The tree is read again
// afterwards, since moving the clock alone does not refresh it.
void Finish() {
  SelkSim::Control::AdvanceClock(int64_t(100) * 1000000 * 1000 / int64_t(kRate));
  Reenumerate();
}

// Finds an array by one of its data drives, so tests need not rely on the order of arrays after a
// change. It answers an empty pointer when no array has the drive, which the replace test uses to
// show that the old array is gone.
DevicePtr ArrayWith(const std::string& serial, unsigned drive) {
  for (const DevicePtr& a : Arrays(serial)) {
    for (unsigned d : DataDrives(a))
      if (d == drive) return a;
  }
  return DevicePtr();
}

// Turns drive numbers into one ATTR_NAME_UNIQUE_ID argument apiece, so the same name repeats in
// the list. A negative number becomes PD:99, an id for which the estates here have no drive; an
// empty list gives no arguments at all.
Arguments Drives(const std::string& serial, const std::vector<int>& numbers) {
  Arguments arguments;
  for (int n : numbers)
    arguments.push_back(
        {"ATTR_NAME_UNIQUE_ID", n < 0 ? "AC:" + serial + ",PD:99" : DriveId(serial, unsigned(n))});
  return arguments;
}

// Takes the first list by value and appends to that copy, keeping the order: the first list's
// arguments stay ahead of the second's.
Arguments Plus(Arguments arguments, const Arguments& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The first class of that name anywhere below the node.
Common::shared_ptr<Core::Capability> ClassNamed(const Common::shared_ptr<Core::Capability>& node,
                                                const char* name) {
  // Walks depth first and checks a child before going below it, so a class in an earlier branch
  // wins over one in a later branch. The start node itself is not tested and must not be empty; no
  // match gives an empty pointer.
  for (Core::CapabilityList::iterator it = node->CapabilitiesBegin(); it != node->CapabilitiesEnd(); ++it) {
    if ((*it)->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, name)) return *it;
    const Common::shared_ptr<Core::Capability> below = ClassNamed(*it, name);
    if (below.Get() != nullptr) return below;
  }
  return Common::shared_ptr<Core::Capability>();
}

// The instance of that value of the root's class of that name.
Common::shared_ptr<Core::Capability> InstanceOf(const Common::shared_ptr<Core::Capability>& root,
                                                const char* name, const char* value) {
  // Looks for the value in the first class of that name and no further. Where class or value is
  // missing the answer is a new capability without children, not an empty pointer, so callers can
  // search it without a check of their own.
  const Common::shared_ptr<Core::Capability> named = ClassNamed(root, name);
  if (named.Get() == nullptr) return Common::shared_ptr<Core::Capability>(new Core::Capability());
  for (Core::CapabilityList::iterator it = named->CapabilitiesBegin(); it != named->CapabilitiesEnd(); ++it) {
    if ((*it)->HasAttributeValue(name, value)) return *it;
  }
  return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

// Writes the bounds as minimum-maximum/increment. A class that asks for exactly one drive in steps
// of one reads "1-1/1", and one that has no increment ends at the slash, as in "2-2/". An empty
// class pointer gives "(none)", so a missing class shows up as a plain mismatch.
std::string Cardinality(const Common::shared_ptr<Core::Capability>& idClass) {
  if (idClass.Get() == nullptr) return "(none)";
  return std::string(
             idClass->GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM).CStr()) +
         "-" + idClass->GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM).CStr() +
         "/" + idClass->GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT).CStr();
}

// The choices an operation offers for this device, or an empty pointer when the device does not
// offer the operation. Callers here first assert that the filter lets it through or go on to
// compare what the tree offers.
Common::shared_ptr<Core::Capability> Tree(const DevicePtr& device, const char* operation) {
  const Common::shared_ptr<Core::DeviceOperation> offered = Offered(device, operation);
  return offered.Get() != nullptr ? offered->GetCapabilities(device) : Common::shared_ptr<Core::Capability>();
}

// Follows the transformation the last write started: one logical drive
// running from 0 %, part way after half its time, and every logical drive
// done and OK at the end.
void FollowTransformation(const std::string& serial) {
  // The write has changed the controller, so the tree is read again before looking for the drive
  // in progress. Fatal assertions in this helper leave the helper alone; the calling test carries
  // on after it.
  Reenumerate();
  DevicePtr running;
  for (const DevicePtr& drive : LogicalDrives(Controller(serial))) {
    // Keeps the first expanding drive and passes over any later one.
    if (Text(drive, "ATTR_NAME_STATUS") == "ATTR_VALUE_STATUS_EXPANDING" && running.Get() == nullptr)
      running = drive;
  }
  ASSERT_NE(nullptr, running.Get());
  // The number is remembered because the tree is read again below, and the drive is then looked up
  // afresh by number.
  const unsigned number = unsigned(Number(running, "ATTR_NAME_DRIVE_NUMBER"));
  // The simulated clock has not been moved since the write, so no progress can have been made yet.
  EXPECT_EQ("0", Text(running, "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));
  const uint64_t perDrive = Number(running, "ATTR_NAME_BLOCKS_PER_DRIVE");
  // Half the time the drive's blocks take. With 261120 blocks per drive, 261120 * 1000 / 1048576
  // is 249 ms, halved to 124 ms. Multiplying before dividing matters: 261120 / 1048576 alone would
  // truncate to zero.
  SelkSim::Control::AdvanceClock(int64_t(perDrive * 1000 / kRate / 2));
  Reenumerate();
  const uint64_t percent = Number(LogicalDrive(serial, number), "ATTR_NAME_EXPAND_PERCENT_COMPLETE");
  // The bounds are wide around 50 % because the milliseconds above are rounded down and the
  // percentage is a whole number.
  EXPECT_GT(percent, 30u);
  EXPECT_LT(percent, 70u);
  Finish();
  // By now the clock has passed the end of the work, so the progress attribute should be gone and
  // not stand at 100.
  for (const DevicePtr& drive : LogicalDrives(Controller(serial))) {
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(drive, "ATTR_NAME_STATUS"));
    EXPECT_EQ("", Text(drive, "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));
  }
  for (const DevicePtr& array : Arrays(serial)) EXPECT_EQ("", Text(array, "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
}

// The filter's reason of a new instance of the operation ("" when available).
template <class Operation>
std::string Refusal(const DevicePtr& device) {
  // Asks the filter alone and performs nothing, so it can be called before and after a change
  // without disturbing the estate. Its plain signature also lets an instance of the template serve
  // as a function pointer in kReshapesOfArrayB.
  Operation operation;
  Core::FilterReturn result = operation.Filter()->Apply(device);
  // The returned string is built within this expression, while the temporary whose CStr is read is
  // still alive.
  return result.IsAvailable() ? "" : result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

// Switches advanced expansion and parity groups off one at a time, then checks that the controller
// carries the matching private attributes and that move, replace, shrink and expand react to the
// right one.
TEST(ExpansionFirmwareSwitches, ControllerReadPublishesThemAndOperationsFollow) {
  const struct {
    bool advancedExpansion, parityGroups;
  } cases[] = {{true, true}, {false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.advancedExpansion) + std::to_string(c.parityGroups));
    // The row's index makes the serial, such as "ACE-1" for the second row. Taking it from the
    // address works because the loop variable is a reference into the table. As lookups go by
    // serial, a case cannot pick up the devices of another.
    const std::string serial = "ACE-" + std::to_string(&c - cases);
    // A RAID 50 of three groups on nine drives, three drives free.
    nlohmann::json array = DiscoveryTest::ArrayOf(
        {0, 1, 2, 3, 4, 5, 6, 7, 8},
        nlohmann::json::array({{{"raid", "50"}, {"parityGroups", 3}, {"blocks", 261120}}}));
    // Twelve drives with nine in the array leave three free: enough to add one more group of
    // three, but not to build a second array of nine.
    LoadAndDiscover(
        WithDrives(Estate(serial, nlohmann::json::array({array}), 12), {},
                   {{"advancedExpansion", c.advancedExpansion}, {"multipleParityGroups", c.parityGroups}}));
    const DevicePtr controller = Controller(serial);
    EXPECT_TRUE(controller->HasPrivateAttributeValue(
        "ATTR_NAME_ACE_SUPPORTED",
        c.advancedExpansion ? "ATTR_VALUE_ACE_SUPPORTED_TRUE" : "ATTR_VALUE_ACE_SUPPORTED_FALSE"));
    EXPECT_TRUE(controller->HasPrivateAttributeValue(
        "ATTR_NAME_MPG_SUPPORTED",
        c.parityGroups ? "ATTR_VALUE_MPG_SUPPORTED_TRUE" : "ATTR_VALUE_MPG_SUPPORTED_FALSE"));
    const DevicePtr a = Arrays(serial)[0];
    // Without advanced expansion, move, replace and shrink are all refused for this one reason,
    // ahead of any reason to do with drives.
    const std::string refusal = c.advancedExpansion ? "" : "ATTR_VALUE_UNAVAILABLE_REASON_ACE_NOT_SUPPORTED";
    EXPECT_EQ(refusal, Refusal<Operations::WriteMoveArray>(a));
    // Nine free drives of one interface would be needed for a new array.
    EXPECT_EQ(
        c.advancedExpansion ? "ATTR_VALUE_UNAVAILABLE_REASON_VALID_REPLACEMENT_ARRAY_NOT_AVAILABLE" : refusal,
        Refusal<Operations::WriteReplaceArray>(a));
    // Shrinking keeps three drives per group, nine in all: only whole
    // groups can go, and that needs several parity groups.
    EXPECT_EQ(!c.advancedExpansion ? "ATTR_VALUE_UNAVAILABLE_REASON_ACE_NOT_SUPPORTED"
              : c.parityGroups     ? ""
                                   : "ATTR_VALUE_UNAVAILABLE_REASON_MINIMUM_PHYSICAL_DRIVES_REACHED",
              Refusal<Operations::WriteShrinkArray>(a));
    // The expected expand types depend on parity groups and not on advanced expansion, so the
    // second row still offers both. The parity group entry goes in front because the offered list
    // is sorted before the comparison.
    std::vector<std::string> expandTypes{"ATTR_VALUE_EXPAND_TYPE_ORIGINAL"};
    if (c.parityGroups) expandTypes.insert(expandTypes.begin(), "ATTR_VALUE_EXPAND_TYPE_ADD_PARITY_GROUPS");
    std::vector<std::string> offered =
        DiscoveryTest::Offered(Tree(a, "OPERATION_WRITE_EXPAND_ARRAY"), "ATTR_NAME_EXPAND_TYPE");
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(expandTypes, offered);
    // Nine drives in three groups leave three per group, the least a RAID 5 group can have. Taking
    // single drives is therefore not offered, just whole groups.
    if (c.advancedExpansion && c.parityGroups) {
      EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_SHRINK_TYPE_REMOVE_PARITY_GROUPS"}),
                DiscoveryTest::Offered(Tree(a, "OPERATION_WRITE_SHRINK_ARRAY"), "ATTR_NAME_SHRINK_TYPE"));
    }
  }
}

// RAID 5 over drives 0 to 3 (two logical drives), RAID 1 on 6 and 7.
nlohmann::json ShrinkEstate(const std::string& serial, unsigned raid5Drives = 4) {
  // The count may go up to 6 before the first array would run into drives 6 and 7 of the second.
  std::vector<unsigned> drives;
  for (unsigned d = 0; d < raid5Drives; ++d) drives.push_back(d);
  // Over four drives, one of the four shares is parity, so 522240 blocks take 174080 from each
  // drive. After shrinking to three drives the same logical drive takes 261120 from each.
  const nlohmann::json five = {{"raid", "5"}, {"blocks", 522240}};
  nlohmann::json first = DiscoveryTest::ArrayOf(drives, nlohmann::json::array({five, five}));
  nlohmann::json second =
      DiscoveryTest::ArrayOf({6, 7}, nlohmann::json::array({{{"raid", "1"}, {"blocks", 1000000}}}));
  return Estate(serial, nlohmann::json::array({first, second}));
}

// Runs each row on a freshly loaded estate. Bad names end as an invalid argument that names the
// argument, while well-formed names in the wrong number end as a failure with a reason.
TEST(ShrinkArrayOnSimulator, TakesOutTheNamedDrivesOfTheArrayOnly) {
  const struct {
    const char* what;
    std::vector<int> drives;  // -1 names nothing
    bool typeGiven;
    const char* status;
    const char* detail;  // argument name or failure reason
  } cases[] = {
      {"no shrink type", {3}, false, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", "ATTR_NAME_SHRINK_TYPE"},
      {"a drive of another array", {6}, true, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID"},
      {"an unassigned drive", {4}, true, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID"},
      {"a name of nothing", {-1}, true, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID"},
      {"two drives where RAID 5 keeps three",
       {2, 3},
       true,
       "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS"},
      {"one data drive", {1}, true, "ATTR_VALUE_STATUS_SUCCESS", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = "SHRINK-" + std::to_string(&c - cases);
    LoadAndDiscover(ShrinkEstate(serial));
    const DevicePtr a = ArrayWith(serial, 0);
    ASSERT_EQ("", Refusal<Operations::WriteShrinkArray>(a));
    const Common::shared_ptr<Core::Capability> tree = Tree(a, "OPERATION_WRITE_SHRINK_ARRAY");
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_SHRINK_TYPE_ORIGINAL"}),
              DiscoveryTest::Offered(tree, "ATTR_NAME_SHRINK_TYPE"));
    // Four drives less the three that RAID 5 keeps leave exactly one that can go.
    EXPECT_EQ("1-1/1", Cardinality(ClassNamed(tree, "ATTR_NAME_UNIQUE_ID")));
    Arguments arguments = Drives(serial, c.drives);
    // The first row leaves the type out although its drive is valid, so the missing argument is
    // the sole cause of its refusal.
    if (c.typeGiven) arguments.push_back({"ATTR_NAME_SHRINK_TYPE", "ATTR_VALUE_SHRINK_TYPE_ORIGINAL"});
    const Core::OperationReturn result = PerformWith(a, "OPERATION_WRITE_SHRINK_ARRAY", arguments);
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    // The detail column sits in one of two attributes: the failure reason for a plain failure, the
    // argument name for a bad argument. On success the argument name is read and has to be empty.
    EXPECT_EQ(c.detail,
              ResultText(result, result.IsSuccess() || std::string(c.status) != "ATTR_VALUE_STATUS_FAILURE"
                                     ? "ATTR_NAME_ARGUMENT_NAME"
                                     : "ATTR_NAME_OPERATION_FAILURE_REASON"));
    // A refused write must leave the controller alone. Reading the estate again shows that the
    // array still has its four drives there and not merely in the old tree.
    if (!result.IsSuccess()) {
      Reenumerate();
      EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3}), DataDrives(ArrayWith(serial, 0)));
      continue;
    }
    FollowTransformation(serial);
    // Drive 1 is gone from the middle and the others keep their numbers, which shows that the
    // named drive was taken and not the last one.
    EXPECT_EQ((std::vector<unsigned>{0, 2, 3}), DataDrives(ArrayWith(serial, 0)));
    EXPECT_EQ((std::vector<unsigned>{6, 7}), DataDrives(ArrayWith(serial, 6)));
    // Logical drives 0 and 1 are the two on the RAID 5 array; both must keep their size although
    // they now lie on fewer drives.
    for (unsigned n = 0; n < 2; ++n) {
      EXPECT_EQ("522240", Text(LogicalDrive(serial, n), "ATTR_NAME_USEABLE_BLOCKS"));
      EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive(serial, n), "ATTR_NAME_STATUS"));
    }
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(Find(DriveId(serial, 1)), "ATTR_NAME_DRIVE_TYPE"));
  }
}

// Taking out the one small data drive leaves the small spare too small for
// the drives that stay: the controller gets the layout without it, and the
// tree shows it gone at once.
TEST(ShrinkArrayOnSimulator, ASpareSmallerThanTheDrivesThatStayLeaves) {
  // Drives 0 and 4 are cut to 60000000 blocks and the rest keep the estate's size. With drive 0 in
  // the array the spare is as large as the smallest member; once it leaves, the spare is smaller
  // than all that stay.
  const std::string serial = "SHRINK-SPARE";
  nlohmann::json estate = ShrinkEstate(serial);
  estate["controllers"][0]["arrays"][0]["spares"] = {4};
  LoadAndDiscover(WithDrives(estate, {{0, {{"blocks", 60000000}}}, {4, {{"blocks", 60000000}}}}));
  const Core::OperationReturn result =
      PerformWith(ArrayWith(serial, 0), "OPERATION_WRITE_SHRINK_ARRAY",
                  Plus(Drives(serial, {0}), {{"ATTR_NAME_SHRINK_TYPE", "ATTR_VALUE_SHRINK_TYPE_ORIGINAL"}}));
  ASSERT_TRUE(result.IsSuccess()) << Describe(result);
  // Checked before any new enumeration, so it shows what the write itself did to the tree. The
  // array is looked up by drive 1 because drive 0 has just left it.
  EXPECT_EQ(0u, dynamic_cast<Schema::Array&>(*ArrayWith(serial, 1)).GetSpareDriveMap().Count());
  Finish();
  EXPECT_EQ((std::vector<unsigned>{1, 2, 3}), DataDrives(ArrayWith(serial, 1)));
  // The same check after the work is done and the tree has been read again, which now shows the
  // controller's own view.
  EXPECT_EQ(0u, dynamic_cast<Schema::Array&>(*ArrayWith(serial, 1)).GetSpareDriveMap().Count());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(Find(DriveId(serial, 4)), "ATTR_NAME_DRIVE_TYPE"));
}

TEST(ShrinkArrayOnSimulator, RefusedAtTheLevelsMinimum) {
  const std::string serial = "SHRINK-MIN";
  // Three drives are already the minimum for RAID 5, so the filter refuses the operation outright
  // and nothing is performed.
  LoadAndDiscover(ShrinkEstate(serial, 3));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_MINIMUM_PHYSICAL_DRIVES_REACHED",
            Refusal<Operations::WriteShrinkArray>(ArrayWith(serial, 0)));
}

// RAID 0 over drives 0 and 1 (two logical drives), RAID 1 on 6 and 7.
nlohmann::json MoveEstate(const std::string& serial) {
  // RAID 0 has no parity, so 261120 blocks over two drives take 130560 from each, for each of the
  // two logical drives.
  const nlohmann::json zero = {{"raid", "0"}, {"blocks", 261120}};
  nlohmann::json first = DiscoveryTest::ArrayOf({0, 1}, nlohmann::json::array({zero, zero}));
  nlohmann::json second =
      DiscoveryTest::ArrayOf({6, 7}, nlohmann::json::array({{{"raid", "1"}, {"blocks", 1000000}}}));
  return Estate(serial, nlohmann::json::array({first, second}));
}

// Names new drive sets for a two-drive array. The set may overlap the old one, as {0, 4} does, and
// the refused rows leave the after column empty because it is not read for them.
TEST(MoveArrayOnSimulator, MovesOntoTheNamedDrives) {
  const struct {
    const char* what;
    std::vector<int> drives;
    const char* status;
    const char* detail;
    std::vector<unsigned> after;
  } cases[] = {
      {"a drive of another array", {2, 6}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID", {}},
      {"a name of nothing", {2, -1}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID", {}},
      {"three drives for two",
       {2, 3, 4},
       "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS",
       {}},
      {"one of its own and one new", {0, 4}, "ATTR_VALUE_STATUS_SUCCESS", "", {0, 4}},
      {"two new drives", {2, 3}, "ATTR_VALUE_STATUS_SUCCESS", "", {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = "MOVE-" + std::to_string(&c - cases);
    LoadAndDiscover(MoveEstate(serial));
    const DevicePtr a = ArrayWith(serial, 0);
    ASSERT_EQ("", Refusal<Operations::WriteMoveArray>(a));
    // A move keeps the number of drives, so minimum and maximum both equal the array's two; the
    // increment is not set and its text is empty.
    EXPECT_EQ("2-2/", Cardinality(ClassNamed(Tree(a, "OPERATION_WRITE_MOVE_ARRAY"), "ATTR_NAME_UNIQUE_ID")));
    const Core::OperationReturn result =
        PerformWith(a, "OPERATION_WRITE_MOVE_ARRAY", Drives(serial, c.drives));
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    EXPECT_EQ(c.detail, ResultText(result, std::string(c.status) == "ATTR_VALUE_STATUS_FAILURE"
                                               ? "ATTR_NAME_OPERATION_FAILURE_REASON"
                                               : "ATTR_NAME_ARGUMENT_NAME"));
    if (!result.IsSuccess()) {
      Reenumerate();
      EXPECT_EQ((std::vector<unsigned>{0, 1}), DataDrives(ArrayWith(serial, 0)));
      continue;
    }
    FollowTransformation(serial);
    // The array is looked up through the first new drive here and through the second below, so
    // both have to lead to an array, and the second to one with both logical drives.
    EXPECT_EQ(c.after, DataDrives(ArrayWith(serial, c.after[0])));
    EXPECT_EQ(2u, LogicalDrives(ArrayWith(serial, c.after[1])).size());
    EXPECT_EQ("261120", Text(LogicalDrive(serial, 1), "ATTR_NAME_USEABLE_BLOCKS"));
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive(serial, 1), "ATTR_NAME_STATUS"));
    EXPECT_EQ((std::vector<unsigned>{6, 7}), DataDrives(ArrayWith(serial, 6)));
    // Drive 1 is left out of both successful sets, while drive 0 stays in one of them, so drive 1
    // is the one that must be free in either case.
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(Find(DriveId(serial, 1)), "ATTR_NAME_DRIVE_TYPE"));
  }
}

TEST(MoveArrayOnSimulator, RefusedWithoutLargeEnoughDrives) {
  const std::string serial = "MOVE-SMALL";
  // The free drives hold less than the logical drives take of each drive.
  const nlohmann::json zero = {{"raid", "0"}, {"blocks", 1566720}};
  nlohmann::json first = DiscoveryTest::ArrayOf({0, 1}, nlohmann::json::array({zero, zero}));
  nlohmann::json estate = WithDrives(Estate(serial, nlohmann::json::array({first}), 4),
                                     {{2, {{"blocks", 1100000}}}, {3, {{"blocks", 1100000}}}});
  LoadAndDiscover(estate);
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE",
            Refusal<Operations::WriteMoveArray>(ArrayWith(serial, 0)));
}

// RAID 5 over drives 0 to 2 whose drive 1 fails; drives 3 to 5 free.
void LoadFailedArray(const std::string& serial) {
  const nlohmann::json five = {{"raid", "5"}, {"blocks", 522240}};
  nlohmann::json array = DiscoveryTest::ArrayOf({0, 1, 2}, nlohmann::json::array({five}));
  // Six drives with three in the array and no spare, so nothing takes the failed drive's place
  // until a heal names one.
  LoadAndDiscover(Estate(serial, nlohmann::json::array({array}), 6));
  // The drive fails after loading, on controller 0, and the tree is read again so that the array
  // shows the failure. The assertion returns from this helper alone, not from the test that called
  // it.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  Reenumerate();
}

// Offers the failed drive itself, a working member, and too many or too few drives before the one
// valid choice. That choice is drive 4, not the first one offered, so a heal that ignored the name
// would be noticed.
TEST(HealArrayOnSimulator, RebuildsOntoTheNamedReplacement) {
  const struct {
    const char* what;
    std::vector<int> drives;
    const char* status;
    const char* detail;
  } cases[] = {
      {"the failed drive itself", {1}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID"},
      {"a working data drive", {0}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID"},
      {"two for one",
       {3, 4},
       "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS"},
      {"none",
       {},
       "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS"},
      {"one unassigned drive", {4}, "ATTR_VALUE_STATUS_SUCCESS", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = "HEAL-" + std::to_string(&c - cases);
    LoadFailedArray(serial);
    const DevicePtr a = Arrays(serial)[0];
    ASSERT_EQ("", Refusal<Operations::WriteHealArray>(a));
    const Common::shared_ptr<Core::Capability> tree = Tree(a, "OPERATION_WRITE_HEAL_ARRAY");
    // One drive has failed, so exactly one replacement is asked for.
    EXPECT_EQ("1-1/", Cardinality(ClassNamed(tree, "ATTR_NAME_UNIQUE_ID")));
    // The choices are the three unassigned drives; neither the failed drive nor the working
    // members are among them.
    EXPECT_EQ((std::vector<std::string>{DriveId(serial, 3), DriveId(serial, 4), DriveId(serial, 5)}),
              DiscoveryTest::Offered(tree, "ATTR_NAME_UNIQUE_ID"));
    const Core::OperationReturn result =
        PerformWith(a, "OPERATION_WRITE_HEAL_ARRAY", Drives(serial, c.drives));
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    EXPECT_EQ(c.detail, ResultText(result, std::string(c.status) == "ATTR_VALUE_STATUS_FAILURE"
                                               ? "ATTR_NAME_OPERATION_FAILURE_REASON"
                                               : "ATTR_NAME_ARGUMENT_NAME"));
    Reenumerate();
    if (!result.IsSuccess()) {
      // After a refusal the failed drive is still a member, so the list is the original one.
      EXPECT_EQ((std::vector<unsigned>{0, 1, 2}), DataDrives(Arrays(serial)[0]));
      continue;
    }
    // The replacement is in the drive list before any time has passed. The transformation followed
    // next fills it, and progresses like any other reshaping.
    EXPECT_EQ((std::vector<unsigned>{0, 2, 4}), DataDrives(Arrays(serial)[0]));
    FollowTransformation(serial);
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(Arrays(serial)[0], "ATTR_NAME_STATUS"));
    // Once healed, the array has nothing left to heal and the filter says so. This would also
    // catch a heal that left the array marked as failed.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_OK",
              Refusal<Operations::WriteHealArray>(Arrays(serial)[0]));
  }
}

TEST(HealArrayOnSimulator, DropsFailedSpares) {
  const std::string serial = "HEAL-SPARE";
  const nlohmann::json five = {{"raid", "5"}, {"blocks", 522240}};
  LoadAndDiscover(Estate(
      serial, nlohmann::json::array({DiscoveryTest::ArrayOf({0, 1, 2}, nlohmann::json::array({five}), {5})}),
      6));
  // The spare fails first, so nothing stands in for the data drive.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 5));
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  Reenumerate();
  const DevicePtr a = Arrays(serial)[0];
  ASSERT_EQ("", Refusal<Operations::WriteHealArray>(a));
  // One replacement is named although two drives have failed: the heal replaces the data drive and
  // drops the spare.
  const Core::OperationReturn result = PerformWith(a, "OPERATION_WRITE_HEAL_ARRAY", Drives(serial, {3}));
  ASSERT_TRUE(result.IsSuccess()) << Describe(result);
  // The write succeeds but reports that it took the spare out, so the removal is not silent.
  EXPECT_EQ("ATTR_VALUE_OPERATION_EXTENDED_INFO_SPARE_REMOVED",
            ResultText(result, "ATTR_NAME_OPERATION_EXTENDED_INFO"));
  FollowTransformation(serial);
  ASSERT_EQ(1u, Arrays(serial).size());
  EXPECT_EQ((std::vector<unsigned>{0, 2, 3}), DataDrives(Arrays(serial)[0]));
  // The pointer form of the cast gives null for a device of another class, which the assertion
  // catches before the spare map is read.
  Schema::Array* healed = dynamic_cast<Schema::Array*>(Arrays(serial)[0].Get());
  ASSERT_NE(nullptr, healed);
  EXPECT_EQ(0u, healed->GetSpareDriveMap().Count());
}

// A failed array whose own logical drive is being rebuilt onto its spare
// cannot be healed yet, and the refusal says so: the rebuild is no
// transformation of the array.
TEST(HealArrayOnSimulator, HeldBackByTheRebuildOfItsOwnLogicalDrive) {
  const std::string serial = "HEAL-REBUILDING";
  const nlohmann::json five = {{"raid", "5"}, {"blocks", 522240}};
  LoadAndDiscover(Estate(
      serial, nlohmann::json::array({DiscoveryTest::ArrayOf({0, 1, 2}, nlohmann::json::array({five}), {6})})));
  // Spare 6 is sound, so failing drive 0 starts a rebuild onto it. The next assertion makes sure
  // the rebuild is really running, as the refusal would otherwise have no such cause.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 0));
  Reenumerate();
  ASSERT_EQ("ATTR_VALUE_STATUS_RECOVERING", Text(LogicalDrive(serial, 0), "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_REBUILDING",
            Refusal<Operations::WriteHealArray>(Arrays(serial)[0]));
}

// RAID 1 over drives 0 and 1, RAID 0 on 6 and 7; drives 4 and 5 SATA.
nlohmann::json ReplaceEstate(const std::string& serial) {
  nlohmann::json first =
      DiscoveryTest::ArrayOf({0, 1}, nlohmann::json::array({{{"raid", "1"}, {"blocks", 522240}}}));
  nlohmann::json second =
      DiscoveryTest::ArrayOf({6, 7}, nlohmann::json::array({{{"raid", "0"}, {"blocks", 1000000}}}));
  // With drives 0, 1, 6 and 7 in use, two SAS and two SATA drives are free: either pair can make
  // the replacement for a two-drive array, but a mix cannot.
  return WithDrives(Estate(serial, nlohmann::json::array({first, second})),
                    {{4, {{"interface", "SATA"}}}, {5, {{"interface", "SATA"}}}});
}

// A count that does not fit is an invalid argument here, while the move and heal tests expect a
// failure for it. Mixed interfaces are the row that ends as a failure.
TEST(ReplaceArrayOnSimulator, NewArrayOfNamedDrivesOfOneInterface) {
  const struct {
    const char* what;
    std::vector<int> drives;
    const char* status;
    const char* detail;
  } cases[] = {
      {"a SAS and a SATA drive",
       {2, 4},
       "ATTR_VALUE_STATUS_FAILURE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE"},
      {"a drive of another array", {2, 6}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID"},
      {"one drive for two", {2}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID"},
      {"two SATA drives", {4, 5}, "ATTR_VALUE_STATUS_SUCCESS", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = "REPLACE-" + std::to_string(&c - cases);
    LoadAndDiscover(ReplaceEstate(serial));
    const DevicePtr a = ArrayWith(serial, 0);
    ASSERT_EQ("", Refusal<Operations::WriteReplaceArray>(a));
    const Common::shared_ptr<Core::Capability> tree = Tree(a, "OPERATION_WRITE_REPLACE_ARRAY");
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY"}),
              DiscoveryTest::Offered(tree, "ATTR_NAME_REPLACE_TYPE"));
    // Each interface with two free drives, SAS first (the default).
    const Common::shared_ptr<Core::Capability> fresh =
        InstanceOf(tree, "ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY");
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_INTERFACE_SAS", "ATTR_VALUE_INTERFACE_SATA"}),
              DiscoveryTest::Offered(fresh, "ATTR_NAME_INTERFACE"));
    // The successful row names the SATA drives although SAS is the default, so it shows that the
    // named drives decide and not the default.
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_INTERFACE_SAS"}),
              DiscoveryTest::Defaults(fresh, "ATTR_NAME_INTERFACE"));
    const Core::OperationReturn result = PerformWith(
        a, "OPERATION_WRITE_REPLACE_ARRAY",
        Plus({{"ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY"}}, Drives(serial, c.drives)));
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    EXPECT_EQ(c.detail, ResultText(result, std::string(c.status) == "ATTR_VALUE_STATUS_FAILURE"
                                               ? "ATTR_NAME_OPERATION_FAILURE_REASON"
                                               : "ATTR_NAME_ARGUMENT_NAME"));
    Reenumerate();
    // The array on drives 6 and 7 takes no part and is checked for refused and successful rows
    // alike.
    EXPECT_EQ((std::vector<unsigned>{6, 7}), DataDrives(ArrayWith(serial, 6)));
    if (!result.IsSuccess()) {
      EXPECT_EQ((std::vector<unsigned>{0, 1}), DataDrives(ArrayWith(serial, 0)));
      // A refused replacement must not leave a half-made array behind: drive 2, named in the
      // refused rows, is still free and the number of arrays has not grown.
      EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(Find(DriveId(serial, 2)), "ATTR_NAME_DRIVE_TYPE"));
      EXPECT_EQ(2u, Arrays(serial).size());
      continue;
    }
    FollowTransformation(serial);
    // The count stays at two because the new array takes the place of the old one, which the next
    // line shows to be gone.
    EXPECT_EQ(2u, Arrays(serial).size());
    EXPECT_EQ(DevicePtr().Get(), ArrayWith(serial, 0).Get());
    EXPECT_EQ((std::vector<unsigned>{4, 5}), DataDrives(ArrayWith(serial, 4)));
    // The logical drive comes through with its number, level and size; what has changed is the set
    // of drives below it.
    EXPECT_EQ("ATTR_VALUE_RAID_1", Text(LogicalDrive(serial, 0), "ATTR_NAME_RAID"));
    EXPECT_EQ("522240", Text(LogicalDrive(serial, 0), "ATTR_NAME_USEABLE_BLOCKS"));
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(Find(DriveId(serial, 0)), "ATTR_NAME_DRIVE_TYPE"));
  }
}

// Moves the logical drive of one array onto an array made beforehand. Two wrong targets are tried
// first on the same estate, so the success that follows also shows that the refusals did no harm.
TEST(ReplaceArrayOnSimulator, ExistingPendingArrayAsTarget) {
  const std::string serial = "REPLACE-PENDING";
  LoadAndDiscover(ReplaceEstate(serial));
  // A pending array of drives 2 and 3, known only to the tree.
  const Core::OperationReturn created =
      PerformWith(Controller(serial), "OPERATION_WRITE_CREATE_ARRAY", Drives(serial, {2, 3}));
  ASSERT_TRUE(created.IsSuccess()) << Describe(created);
  // Both arrays are looked up after this enumeration, so the pending one has to survive it to be
  // found.
  Reenumerate();
  const DevicePtr source = ArrayWith(serial, 0);
  const DevicePtr pending = ArrayWith(serial, 2);
  ASSERT_NE(nullptr, pending.Get());
  const Common::shared_ptr<Core::Capability> tree = Tree(source, "OPERATION_WRITE_REPLACE_ARRAY");
  // The SATA drives could still make a new array; the pending one is the default.
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY",
                                      "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY"}),
            DiscoveryTest::Offered(tree, "ATTR_NAME_REPLACE_TYPE"));
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY"}),
            DiscoveryTest::Defaults(tree, "ATTR_NAME_REPLACE_TYPE"));
  // Of the three arrays just the pending one is offered, by its id: the source is not its own
  // target, and the array on drives 6 and 7 already holds a logical drive.
  EXPECT_EQ((std::vector<std::string>{Text(pending, "ATTR_NAME_UNIQUE_ID")}),
            DiscoveryTest::Offered(
                InstanceOf(tree, "ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY"),
                "ATTR_NAME_UNIQUE_ID"));
  const std::string pendingId = Text(pending, "ATTR_NAME_UNIQUE_ID");
  // The source array and an array with logical drives are no targets.
  for (const DevicePtr& wrong : {source, ArrayWith(serial, 6)}) {
    const Core::OperationReturn refused =
        PerformWith(source, "OPERATION_WRITE_REPLACE_ARRAY",
                    {{"ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY"},
                     {"ATTR_NAME_UNIQUE_ID", Text(wrong, "ATTR_NAME_UNIQUE_ID")}});
    EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(refused, "ATTR_NAME_STATUS"))
        << Describe(refused);
  }
  const Core::OperationReturn result =
      PerformWith(source, "OPERATION_WRITE_REPLACE_ARRAY",
                  {{"ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY"},
                   {"ATTR_NAME_UNIQUE_ID", pendingId}});
  ASSERT_TRUE(result.IsSuccess()) << Describe(result);
  FollowTransformation(serial);
  // Three arrays have become two: the source is gone, and the pending array on drives 2 and 3 now
  // carries logical drive 0.
  EXPECT_EQ(2u, Arrays(serial).size());
  EXPECT_EQ((std::vector<unsigned>{2, 3}), DataDrives(ArrayWith(serial, 2)));
  EXPECT_EQ("ATTR_VALUE_RAID_1", Text(LogicalDrive(serial, 0), "ATTR_NAME_RAID"));
}

// Each write that would start reshaping array B (drives 3 to 5) while
// something else runs on the controller.
struct ReshapeOfArrayB {
  const char* what;
  // Zero can mean none because drive 0 belongs to array A in the estates that use this table.
  unsigned failedDrive;  // of array B, 0 for none
  // Chooses the device the filter is asked about: logical drive 1, which is array B's, or array B
  // itself.
  bool onLogicalDrive;
  // An instance of Refusal, which makes its own operation for each call, so the rows share no
  // state.
  std::string (*refusal)(const DevicePtr&);
};
// Healing is the row that fails a drive, since an array whose drives all work is refused as
// already in order, whatever else the controller does.
const ReshapeOfArrayB kReshapesOfArrayB[] = {
    {"extending array B's logical drive", 0, true, Refusal<Operations::WriteExtendLogicalDrive>},
    {"migrating it", 0, true, Refusal<Operations::WriteMigrateLogicalDrive>},
    {"expanding array B", 0, false, Refusal<Operations::WriteExpandArray>},
    {"healing array B", 4, false, Refusal<Operations::WriteHealArray>},
};

// The controller transforms one array at a time: while array A's logical
// drive transforms, nothing that would start a transformation of array B
// is offered, and once A's is done it is again.
TEST(OneArrayAtATime, NoOtherArrayIsReshapedWhileOneTransforms) {
  for (const ReshapeOfArrayB& c : kReshapesOfArrayB) {
    SCOPED_TRACE(c.what);
    const std::string serial = "ONE-AT-A-TIME-" + std::to_string(&c - kReshapesOfArrayB);
    const nlohmann::json five = {{"raid", "5"}, {"blocks", 522240}};
    nlohmann::json transforming = five;
    // At kRate 2^30 blocks take 1024 seconds, so the transformation is still running at the first
    // checks, where the clock has not moved.
    transforming["expanding"] = {{"blocksLeft", 1u << 30}};
    LoadAndDiscover(Estate(
        serial,
        nlohmann::json::array({DiscoveryTest::ArrayOf({0, 1, 2}, nlohmann::json::array({transforming})),
                               DiscoveryTest::ArrayOf({3, 4, 5}, nlohmann::json::array({five}))})));
    if (c.failedDrive != 0) {
      ASSERT_TRUE(SelkSim::Control::FailDrive(0, c.failedDrive));
      Reenumerate();
    }
    // Looks the device up again at each call, so that after the second enumeration the filter is
    // asked about the device in the current tree.
    const auto device = [&] { return c.onLogicalDrive ? LogicalDrive(serial, 1) : ArrayWith(serial, 3); };
    // Array A's own logical drive is refused for its array's transformation. Array B is refused
    // for the controller's, so the two reasons stay apart.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING",
              Refusal<Operations::WriteExtendLogicalDrive>(LogicalDrive(serial, 0)));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_TRANSFORMING", c.refusal(device()));
    // 1000 << 12 is 4096000 ms, four times the 1024000 ms that the remaining blocks need.
    SelkSim::Control::AdvanceClock(int64_t(1000) << 12);
    Reenumerate();
    EXPECT_EQ("", c.refusal(device()));
  }
}

// The controller starts no transformation while it rebuilds a logical
// drive, of whichever array: while array A rebuilds onto its spare, nothing
// that would reshape array B is offered, and once the rebuild is done it is.
TEST(NoTransformationWhileARebuildRuns, NothingReshapesAnotherArray) {
  // Uses the same rows as the test above, but the controller is busy with a rebuild, and the
  // reason expected for array B changes with it.
  for (const ReshapeOfArrayB& c : kReshapesOfArrayB) {
    SCOPED_TRACE(c.what);
    const std::string serial = "REBUILDING-" + std::to_string(&c - kReshapesOfArrayB);
    const nlohmann::json five = {{"raid", "5"}, {"blocks", 522240}};
    LoadAndDiscover(Estate(
        serial, nlohmann::json::array({DiscoveryTest::ArrayOf({0, 1, 2}, nlohmann::json::array({five}), {6}),
                                       DiscoveryTest::ArrayOf({3, 4, 5}, nlohmann::json::array({five}))})));
    ASSERT_TRUE(SelkSim::Control::FailDrive(0, 0));
    // Array B has no spare, so failing its drive starts no second rebuild; the one running belongs
    // to array A.
    if (c.failedDrive != 0) ASSERT_TRUE(SelkSim::Control::FailDrive(0, c.failedDrive));
    Reenumerate();
    ASSERT_EQ("ATTR_VALUE_STATUS_RECOVERING", Text(LogicalDrive(serial, 0), "ATTR_NAME_STATUS"));
    const auto device = [&] { return c.onLogicalDrive ? LogicalDrive(serial, 1) : ArrayWith(serial, 3); };
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_REBUILDING", c.refusal(device()));
    SelkSim::Control::AdvanceClock(int64_t(1000) << 12);
    Reenumerate();
    // Asserted before array B is asked about again, because its being free to reshape means
    // something just when the rebuild is known to be over.
    ASSERT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive(serial, 0), "ATTR_NAME_STATUS"));
    EXPECT_EQ("", c.refusal(device()));
  }
}

}  // namespace ReshapeCases
