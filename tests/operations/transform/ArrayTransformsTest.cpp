// The array transformations that lay logical drives out again, performed on
// the simulated controller through the engine's registration: removing gaps,
// aligning, expanding and mirroring. Each result is read back by the next
// re-enumeration.

#include <gtest/gtest.h>

#include "core/Capability.h"
#include "core/DeviceLookup.h"
#include "operations/transform/ArrayLayoutWrites.h"
#include "operations/transform/ExpandArray.h"
#include "operations/transform/MirrorArray.h"
#include "selksim/Control.h"
#include "tests/operations/transform/support/TransformBench.h"

namespace ArrayTransformsTest {

using namespace TransformTest;

// Blocks a transformation is taken to move per simulated second. FinishTransformations derives its
// clock step from it, so if the simulator ran slower than this, one step would cover fewer blocks
// than the tests count on.
constexpr uint64_t kBlocksPerSecond = 1u << 20;

// Gives no data offset, so the simulator places the logical drive. The tests that use it count on
// contiguous placement: two of 261,120 blocks over two drives start at 0 and 130,560.
nlohmann::json RaidZero(uint64_t blocks) { return {{"raid", "0"}, {"blocks", blocks}}; }
// Fixes the start explicitly, which lets a test leave free space between logical drives. The
// offset counts blocks on each member drive, while blocks is the size of the whole logical drive.
nlohmann::json RaidZeroAt(uint64_t blocks, uint64_t dataOffset) {
  return {{"raid", "0"}, {"blocks", blocks}, {"dataOffset", dataOffset}};
}

// Reads the offsets in logical-drive number order, in blocks per drive. They come from the last
// discovery, so Reenumerate has to run between an operation and this call for the new layout to
// show.
std::vector<uint64_t> Offsets(const std::string& serial, unsigned count) {
  std::vector<uint64_t> offsets;
  for (unsigned n = 0; n < count; ++n)
    offsets.push_back(Number(LogicalDrive(serial, n), "ATTR_NAME_DATA_OFFSET"));
  return offsets;
}

// Builds the id from its parts without looking the drive up, so it can also name a drive that has
// failed or is already in use.
std::string DriveId(const std::string& serial, unsigned number) {
  return "AC:" + serial + ",PD:" + std::to_string(number);
}

// Lets every transformation of the estate finish.
void FinishTransformations() {
  // The step is enough for 10 million blocks per drive: 10,000,000 * 1000 / 1,048,576 gives 9,536
  // milliseconds. The ull suffix keeps the product of 10 billion from overflowing 32 bits, and
  // dividing last keeps the precision. A longer transformation needs several calls.
  SelkSim::Control::AdvanceClock(int64_t(10ull * 1000000 * 1000 / kBlocksPerSecond));
  Reenumerate();
}

// Turns the logical-drive alignment switch on for its life.
class AlignmentOn {
 public:
  // The switch outlives any one estate, so the destructor turns it off again even when a failed
  // ASSERT leaves the test early. Otherwise later tests would run with alignment on.
  AlignmentOn() { Set("ENABLE"); }
  ~AlignmentOn() { Set("DISABLE"); }

 private:
  // A separate void function because GoogleTest's fatal assertions return from the function they
  // stand in and cannot be used directly in a constructor or destructor. A failure here therefore
  // ends only Set, and the test body carries on.
  static void Set(const char* what) {
    ASSERT_TRUE(
        SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT",
                                (std::string("ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_") + what).c_str()));
  }
};

// Asks the filter of a freshly made operation instead of going through what the device offers, so
// it gives a reason even where the operation is unavailable. An empty string means available,
// which is why the tests compare with "".
template <class Operation>
std::string Refusal(const DevicePtr& device) {
  Operation operation;
  Core::FilterReturn result = operation.Filter()->Apply(device);
  return result.IsAvailable() ? "" : result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

// Hands the device an operation made here, not one fetched by name from those it offers. Arguments
// are added in list order and a name may occur more than once, which is how several drives are
// passed under ATTR_NAME_UNIQUE_ID.
template <class Operation>
Core::OperationReturn PerformNew(const DevicePtr& device, const Arguments& arguments) {
  Common::shared_ptr<Core::DeviceOperation> operation(new Operation());
  for (const auto& [name, value] : arguments) DiscoveryTest::AddArgument(*operation, name.c_str(), value);
  return device->Perform(operation);
}

TEST(RemoveArrayGaps, MovesTheLaterLogicalDrivesDownOnce) {
  const std::string serial = "GAPS-1";
  // RAID 0 logical drives of 497,856 blocks per drive, each starting on the
  // next 512-block strip: 320 blocks of free space after each.
  nlohmann::json array = DiscoveryTest::ArrayOf(
      {0, 1},
      nlohmann::json::array({RaidZeroAt(995520, 0), RaidZeroAt(995520, 498176), RaidZeroAt(995520, 996352)}));
  LoadAndDiscover(Estate(serial, nlohmann::json::array({array})));
  DevicePtr a = Arrays(serial)[0];
  EXPECT_EQ("ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS", Text(a, "ATTR_NAME_STATUS"));
  // An ASSERT, since performing the operation makes no sense if it is not available. The lookup by
  // name also checks that the operation is registered for the array.
  ASSERT_EQ("", UnavailableReason(a, "OPERATION_WRITE_REMOVE_ARRAY_GAPS"));
  const Core::OperationReturn result = PerformWith(a, "OPERATION_WRITE_REMOVE_ARRAY_GAPS");
  EXPECT_TRUE(result.IsSuccess()) << Describe(result);

  Reenumerate();
  // The offsets are already the final ones although the clock has not moved: the configuration
  // changes at once and the data follow. The second logical drive moves down by 320 blocks
  // (498,176 to 497,856) and the third by both gaps, 640 (996,352 to 995,712).
  EXPECT_EQ((std::vector<uint64_t>{0, 497856, 995712}), Offsets(serial, 3));
  a = Arrays(serial)[0];
  // While the data are still moving the refusal is about the transformation. Only after it
  // finishes does the reason become that there are no gaps, so the order of these two checks
  // matters.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING",
            Refusal<Operations::WriteRemoveArrayGaps>(a));
  FinishTransformations();
  a = Arrays(serial)[0];
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(a, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_NO_GAPS", Refusal<Operations::WriteRemoveArrayGaps>(a));
  EXPECT_EQ((std::vector<uint64_t>{0, 497856, 995712}), Offsets(serial, 3));
}

TEST(AlignLogicalDrives, OfferedOnlyWithAlignmentAndMovesEachOntoItsBoundary) {
  const std::string serial = "ALIGN-1";
  // 261,120 blocks (32 whole cylinders) over two drives: 130,560 blocks per
  // drive, a multiple of the strip but not of the 2,048-block alignment.
  nlohmann::json array = DiscoveryTest::ArrayOf(
      {0, 1}, nlohmann::json::array({RaidZero(261120), RaidZero(261120), RaidZero(261120)}));
  LoadAndDiscover(Estate(serial, nlohmann::json::array({array})));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            Refusal<Operations::WriteAlignLogicalDrives>(Arrays(serial)[0]));
  // Declared after the first refusal check, which needs the switch off, and kept alive to the end
  // of the test. The re-enumeration that follows lets the array's attributes be read again with
  // the switch on.
  AlignmentOn alignment;
  Reenumerate();
  DevicePtr a = Arrays(serial)[0];
  EXPECT_EQ("ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE",
            Text(a, "ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES"));
  ASSERT_EQ("", Refusal<Operations::WriteAlignLogicalDrives>(a));
  const Core::OperationReturn result = PerformNew<Operations::WriteAlignLogicalDrives>(a, {});
  EXPECT_TRUE(result.IsSuccess()) << Describe(result);
  FinishTransformations();
  // Each start is rounded up to the next multiple of 2,048. The second would begin at 130,560,
  // which is 63.75 units, so it goes to 64 * 2,048 = 131,072. The third would begin at 131,072 +
  // 130,560 = 261,632, or 127.75 units, and goes to 128 * 2,048 = 262,144.
  EXPECT_EQ((std::vector<uint64_t>{0, 131072, 262144}), Offsets(serial, 3));
  a = Arrays(serial)[0];
  EXPECT_EQ("", Text(a, "ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES"));
  // The alignment size is reported in bytes: 2,048 blocks of 512 bytes.
  EXPECT_EQ("1048576", Text(LogicalDrive(serial, 0), "ATTR_NAME_ALIGNMENT_SIZE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NO_UNALIGNED_LOGICAL_DRIVES",
            Refusal<Operations::WriteAlignLogicalDrives>(a));
}

// Array 0 on drives 0 and 1 (two contiguous RAID 0 logical drives of
// 261,120 blocks, 130,560 per drive), array 1 on drives 6 and 7 (RAID 1);
// drives 2 to 5 unassigned.
nlohmann::json TwoArrays(const std::string& serial) {
  // The second array is there so that tests can name a drive that is in use elsewhere, and can
  // check that a transformation of the first leaves its neighbour alone.
  nlohmann::json first =
      DiscoveryTest::ArrayOf({0, 1}, nlohmann::json::array({RaidZero(261120), RaidZero(261120)}));
  nlohmann::json second =
      DiscoveryTest::ArrayOf({6, 7}, nlohmann::json::array({{{"raid", "1"}, {"blocks", 1000000}}}));
  return Estate(serial, nlohmann::json::array({first, second}));
}

// Finds an array by a member drive, so the tests do not depend on the order in which arrays are
// listed. Returns a null pointer when no array has the drive as a data drive; callers pass drives
// that belong to one.
DevicePtr ArrayOnDrive(const std::string& serial, unsigned drive) {
  for (const DevicePtr& a : Arrays(serial)) {
    for (unsigned d : DataDrives(a))
      if (d == drive) return a;
  }
  return DevicePtr();
}

TEST(ExpandArray, OffersTheUnassignedDrivesAndChecksTheChoiceAgain) {
  // One row per request. Status, argument and reason are what the result must carry, and an empty
  // string means that the attribute must come back empty. The reason defaults to empty, which also
  // covers the unknown id and the missing type: they are refused without a further reason.
  const struct {
    const char* what;
    std::vector<std::string> drives;  // unique ids by drive number, "?" for one that names nothing
    bool typeGiven;
    const char* status;
    const char* argument;
    const char* reason = "";
    Core::DeviceOperation::EnAction kind = Core::DeviceOperation::SET;  // of the drive entries
  } cases[] = {
      {"a data drive of this array",
       {"0"},
       true,
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_UNIQUE_ID",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_IN_USE"},
      {"a data drive of another array",
       {"6"},
       true,
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_UNIQUE_ID",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_IN_USE"},
      {"a name of nothing", {"?"}, true, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_UNIQUE_ID"},
      {"no expand type", {"2"}, false, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", "ATTR_NAME_EXPAND_TYPE"},
      // Nothing to plan: no argument was wrong, none was sent.
      {"no drive",
       {},
       true,
       "ATTR_VALUE_STATUS_FAILURE",
       "",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES"},
      // A drive named with another kind is named wrongly, not left unnamed:
      // the operation takes its drives only as set.
      {"a drive to add",
       {"2"},
       true,
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_UNIQUE_ID",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_KIND_NOT_TAKEN",
       Core::DeviceOperation::ADD},
      {"a drive to clear",
       {"2"},
       true,
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_UNIQUE_ID",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_KIND_NOT_TAKEN",
       Core::DeviceOperation::CLEAR},
      {"a drive to remove",
       {"2"},
       true,
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_UNIQUE_ID",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_KIND_NOT_TAKEN",
       Core::DeviceOperation::REMOVE},
      {"two unassigned drives", {"2", "3"}, true, "ATTR_VALUE_STATUS_SUCCESS", ""},
  };
  // The loop variable must stay a reference: subtracting the start of the table from its address
  // gives the row's index, and with it a serial of its own for each case. A failed ASSERT inside
  // the loop ends the whole test, not just the row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = std::string("EXPAND-") + std::to_string(&c - cases);
    LoadAndDiscover(TwoArrays(serial));
    const DevicePtr a = ArrayOnDrive(serial, 0);
    ASSERT_EQ("", Refusal<Operations::WriteExpandArray>(a));
    const Common::shared_ptr<Core::Capability> tree =
        Offered(a, "OPERATION_WRITE_EXPAND_ARRAY")->GetCapabilities(a);
    // Only the plain expansion is offered for this array, so the requests below use that type.
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_EXPAND_TYPE_ORIGINAL"}),
              DiscoveryTest::Offered(tree, "ATTR_NAME_EXPAND_TYPE"));
    // The arguments go onto this operation object, which is then performed. It is fetched
    // separately from the one whose capabilities were read above.
    const Common::shared_ptr<Core::DeviceOperation> expand = Offered(a, "OPERATION_WRITE_EXPAND_ARRAY");
    if (c.typeGiven)
      DiscoveryTest::AddArgument(*expand, "ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL");
    for (const std::string& d : c.drives) {
      // The "?" row gets a well-formed id with a drive number the estate does not have, so it
      // tests the lookup and not the parsing of the id. The kind is passed on for each drive
      // because only SET is accepted.
      DiscoveryTest::AddArgument(*expand, "ATTR_NAME_UNIQUE_ID",
                                 d == "?" ? "AC:" + serial + ",PD:99" : DriveId(serial, std::stoi(d)),
                                 c.kind);
    }
    const Core::OperationReturn result = a->Perform(expand);
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    EXPECT_EQ(c.argument, ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
    EXPECT_EQ(c.reason, ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
    Reenumerate();
    // The expected drives follow the actual result, so a row whose status is wrong fails on that
    // check and the later ones still compare like with like.
    const bool expanded = result.IsSuccess();
    const std::vector<unsigned> drives =
        expanded ? std::vector<unsigned>{0, 1, 2, 3} : std::vector<unsigned>{0, 1};
    // A successful expansion shows its new members straight away, before the transformation has
    // run. After a refusal the array must still have just its two drives.
    EXPECT_EQ(drives, DataDrives(ArrayOnDrive(serial, 0)));
    EXPECT_EQ((std::vector<unsigned>{6, 7}), DataDrives(ArrayOnDrive(serial, 6)));
    if (!expanded) continue;
    FinishTransformations();
    // The logical drives keep their size over four drives, one after the other.
    const uint64_t perDrive = Number(LogicalDrive(serial, 0), "ATTR_NAME_BLOCKS_PER_DRIVE");
    EXPECT_EQ(261120u, Number(LogicalDrive(serial, 1), "ATTR_NAME_USEABLE_BLOCKS"));
    EXPECT_EQ(65536u, perDrive);  // 510 strips make no whole rows over four drives: one row more
    // The second logical drive starts exactly where the first ends, so widening the array has left
    // no gap between them.
    EXPECT_EQ(perDrive, Number(LogicalDrive(serial, 1), "ATTR_NAME_DATA_OFFSET"));
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive(serial, 1), "ATTR_NAME_STATUS"));
  }
}

TEST(ExpandArray, CountsFollowTheParityGroupsAndTheFullStripeLimit) {
  // Each row sets up one array on a controller with driveCount drives; those not in arrayDrives
  // are free to join. With 8 drives and a two-drive RAID 0, 6 are free, hence a maximum of 6. The
  // six-drive RAID 50 leaves 2 free, which is exactly one step of one drive per parity group.
  const struct {
    const char* what;
    nlohmann::json logicalDrive;
    std::vector<unsigned> arrayDrives;
    unsigned driveCount;
    const char* refusal;  // null: offered with these counts
    std::string minimum, maximum, increment;
  } cases[] = {
      {"RAID 0: any count up to the free drives", RaidZero(261120), {0, 1}, 8, nullptr, "1", "6", "1"},
      {"RAID 50 in two groups: pairs of drives",
       {{"raid", "50"}, {"parityGroups", 2}, {"blocks", 261120}},
       {0, 1, 2, 3, 4, 5},
       8,
       nullptr,
       "2",
       "2",
       "2"},
      {"RAID 50 in two groups with one free drive",
       {{"raid", "50"}, {"parityGroups", 2}, {"blocks", 261120}},
       {0, 1, 2, 3, 4, 5},
       7,
       "ATTR_VALUE_UNAVAILABLE_REASON_NOT_ENOUGH_DRIVES_FOR_PARITY_GROUPS",
       "",
       "",
       ""},
      // 8 MiB of full stripe: three drives of 8,192-block strips are past it.
      {"RAID 5 with strips too wide for another drive",
       {{"raid", "5"}, {"stripBlocks", 8192}, {"blocks", 261120}},
       {0, 1, 2},
       8,
       "ATTR_VALUE_UNAVAILABLE_REASON_MAX_PHYSICAL_DRIVE_AND_STRIPE_SIZE_REACHED",
       "",
       "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = std::string("EXPAND-COUNT-") + std::to_string(&c - cases);
    nlohmann::json array = DiscoveryTest::ArrayOf(c.arrayDrives, nlohmann::json::array({c.logicalDrive}));
    LoadAndDiscover(Estate(serial, nlohmann::json::array({array}), c.driveCount));
    const DevicePtr a = Arrays(serial)[0];
    // The null refusal is turned into "" first, because Refusal reports an available operation
    // that way and a null pointer must not be compared with a string.
    EXPECT_EQ(c.refusal != nullptr ? c.refusal : "", Refusal<Operations::WriteExpandArray>(a));
    if (c.refusal != nullptr) continue;
    const Common::shared_ptr<Core::Capability> tree = Operations::WriteExpandArray().GetCapabilities(a);
    // Walks down the capability tree: the expand type node, then its first child, the one type
    // offered, then that child's first child, the drive id entry. The limits on how many drives
    // may be chosen hang on that last node. The ASSERT comes before the first dereference, since
    // the finder yields null when nothing matches.
    Core::CapabilityFinder types(tree);
    types.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_EXPAND_TYPE"));
    ASSERT_NE(nullptr, types.FindFirst().Get());
    const Common::shared_ptr<Core::Capability> widen = *types.FindFirst()->CapabilitiesBegin();
    const Common::shared_ptr<Core::Capability> ids = *widen->CapabilitiesBegin();
    EXPECT_EQ(c.minimum,
              ids->GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM).CStr());
    EXPECT_EQ(c.maximum,
              ids->GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM).CStr());
    EXPECT_EQ(c.increment,
              ids->GetValueString(Core::Capability::ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT).CStr());
  }

  // A RAID 50 grows by whole pairs: one drive is refused, two keep both
  // groups over eight drives.
  const std::string serial = "EXPAND-RAID50";
  nlohmann::json array = DiscoveryTest::ArrayOf(
      {0, 1, 2, 3, 4, 5}, nlohmann::json::array({{{"raid", "50"}, {"parityGroups", 2}, {"blocks", 261120}}}));
  LoadAndDiscover(Estate(serial, nlohmann::json::array({array})));
  // Drive 6 alone would give seven drives, which two equal parity groups cannot share. The second
  // request reuses these arguments and adds drive 7, making two groups of four.
  Arguments one{{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                {"ATTR_NAME_UNIQUE_ID", DriveId(serial, 6)}};
  EXPECT_EQ(
      "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
      ResultText(PerformWith(Arrays(serial)[0], "OPERATION_WRITE_EXPAND_ARRAY", one), "ATTR_NAME_STATUS"));
  Arguments two = one;
  two.push_back({"ATTR_NAME_UNIQUE_ID", DriveId(serial, 7)});
  // Sent without re-enumerating after the refusal, so it also relies on the refused request having
  // left the array and its free drives unchanged.
  const Core::OperationReturn result = PerformWith(Arrays(serial)[0], "OPERATION_WRITE_EXPAND_ARRAY", two);
  EXPECT_TRUE(result.IsSuccess()) << Describe(result);
  FinishTransformations();
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}), DataDrives(Arrays(serial)[0]));
  EXPECT_EQ("ATTR_VALUE_RAID_50", Text(LogicalDrive(serial, 0), "ATTR_NAME_RAID"));
  EXPECT_EQ("2", Text(LogicalDrive(serial, 0), "ATTR_NAME_PARITY_GROUP_COUNT"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive(serial, 0), "ATTR_NAME_STATUS"));
}

// Both logical drives of an array expanded by one drive take new layouts at
// once, the second a new level too; it waits its turn behind the first, and
// until it transforms its data still lie in the layout it had: the read
// keeps that one beside the configuration (which the planners read), and
// lets it go once the transformation is done.
TEST(ExpandArray, ALogicalDriveWaitingItsTurnKeepsTheLayoutItHas) {
  const std::string serial = "EXPAND-QUEUED";
  // With six drives the RAID 5 has five data drives, 10 million blocks each, and the RAID 10 has
  // three mirrored pairs, 20 million each. Adding one drive makes seven, which cannot be split
  // into pairs, so the second logical drive has to change its level.
  nlohmann::json array = DiscoveryTest::ArrayOf(
      {0, 1, 2, 3, 4, 5},
      nlohmann::json::array({{{"raid", "5"}, {"blocks", 50000000}, {"stripBlocks", 512}},
                             {{"raid", "10"}, {"blocks", 60000000}, {"stripBlocks", 512}}}));
  LoadAndDiscover(Estate(serial, nlohmann::json::array({array})));
  // Taken before the expansion, because afterwards the ordinary attribute describes the new
  // layout. It is compared below with the kept original value.
  const std::string perDrive = Text(LogicalDrive(serial, 1), "ATTR_NAME_BLOCKS_PER_DRIVE");
  const Core::OperationReturn result =
      PerformWith(Arrays(serial)[0], "OPERATION_WRITE_EXPAND_ARRAY",
                  {{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                   {"ATTR_NAME_UNIQUE_ID", DriveId(serial, 6)}});
  ASSERT_TRUE(result.IsSuccess()) << Describe(result);
  Reenumerate();
  // Returns "(none)" for an attribute that is not there, which sets a missing original apart from
  // one that is present but empty. The originals are private attributes, so Text is not used for
  // them.
  const auto original = [](const DevicePtr& drive, const char* name) {
    return drive->HasPrivateAttribute(name) ? std::string(drive->GetPrivateAttribute(name).ToString().CStr())
                                            : std::string("(none)");
  };
  DevicePtr running = LogicalDrive(serial, 0);
  DevicePtr queued = LogicalDrive(serial, 1);
  EXPECT_EQ("ATTR_VALUE_STATUS_EXPANDING", Text(running, "ATTR_NAME_STATUS"));
  // The first logical drive is already transforming, so it has no kept layout; only the waiting
  // one does.
  EXPECT_EQ("(none)", original(running, "ATTR_NAME_ORIGINAL_RAID"));
  ASSERT_EQ("ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION", Text(queued, "ATTR_NAME_STATUS"));
  // The level is remembered rather than spelled out. The test requires that it is no longer RAID
  // 10 and, further down, that it is still the same once the work is done.
  const std::string target = Text(queued, "ATTR_NAME_RAID");
  EXPECT_NE("ATTR_VALUE_RAID_10", target);
  EXPECT_EQ("ATTR_VALUE_RAID_10", original(queued, "ATTR_NAME_ORIGINAL_RAID"));
  EXPECT_EQ("60000000", original(queued, "ATTR_NAME_ORIGINAL_USEABLE_BLOCKS"));
  EXPECT_EQ("512", original(queued, "ATTR_NAME_ORIGINAL_STRIPE_SIZE"));
  EXPECT_EQ(perDrive, original(queued, "ATTR_NAME_ORIGINAL_BLOCKS_PER_DRIVE"));
  EXPECT_NE(perDrive, Text(queued, "ATTR_NAME_BLOCKS_PER_DRIVE"));
  // The originals include only what the old layout had: RAID 10 has no parity groups, so no count
  // is kept.
  EXPECT_EQ("(none)", original(queued, "ATTR_NAME_ORIGINAL_PARITY_GROUP_COUNT"));

  // Over 8 million blocks per drive of the first, then 12 million of the second.
  for (int i = 0; i < 3; ++i) FinishTransformations();
  queued = LogicalDrive(serial, 1);
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(queued, "ATTR_NAME_STATUS"));
  EXPECT_EQ(target, Text(queued, "ATTR_NAME_RAID"));
  EXPECT_EQ("(none)", original(queued, "ATTR_NAME_ORIGINAL_RAID"));
  EXPECT_EQ("(none)", original(queued, "ATTR_NAME_ORIGINAL_USEABLE_BLOCKS"));
}

TEST(ExpandArray, RefusedWhenNoDriveCanJoin) {
  const std::string serial = "EXPAND-FULL";
  nlohmann::json array = DiscoveryTest::ArrayOf({0, 1}, nlohmann::json::array({RaidZero(1000000)}));
  // The controller gets just the two drives that the array already uses, so there is none left to
  // add.
  LoadAndDiscover(Estate(serial, nlohmann::json::array({array}), 2));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE",
            Refusal<Operations::WriteExpandArray>(Arrays(serial)[0]));
}

// More data drives make a wider full stripe, which the controller restripes
// to through its transformation cache: 1 MB (2,048 blocks) does not hold the
// least common multiple of 2 and 3 strips of 512 blocks, so the expansion is
// refused, saying why, with nothing sent.
TEST(ExpandArray, RefusedWhenTheTransformationCacheCannotHoldTheWiderFullStripe) {
  const std::string serial = "EXPAND-CACHE";
  nlohmann::json estate =
      Estate(serial, nlohmann::json::array({DiscoveryTest::ArrayOf(
                         {0, 1, 2}, nlohmann::json::array({{{"raid", "5"}, {"stripBlocks", 512}}}))}));
  // Changed in the finished estate description, and before LoadAndDiscover, since the simulated
  // controller is built from it. In numbers: the stripe goes from 2 * 512 = 1,024 to 3 * 512 =
  // 1,536 blocks, whose least common multiple is 3,072, more than the 2,048 that fit.
  estate["controllers"][0]["cacheMB"] = 1;
  LoadAndDiscover(estate);
  const Core::OperationReturn result =
      PerformWith(Arrays(serial)[0], "OPERATION_WRITE_EXPAND_ARRAY",
                  {{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                   {"ATTR_NAME_UNIQUE_ID", DriveId(serial, 3)}});
  // A general failure and not an invalid argument: drive 3 itself is a proper choice, and it is
  // the resulting layout that cannot be reached. The checks after the re-enumeration show that
  // nothing was started.
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILURE", ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_TRANSFORMATION_CACHE_TOO_SMALL",
            ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  Reenumerate();
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2}), DataDrives(Arrays(serial)[0]));
  EXPECT_EQ("", Text(Arrays(serial)[0], "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
}

TEST(MirrorArray, MirrorsRaidZeroOntoAsManyNewDrives) {
  // Mirroring needs one new drive for each existing data drive, so a two-drive RAID 0 takes
  // exactly two. The rows cover too few drives, the right number with one in use, and a correct
  // choice.
  const struct {
    const char* what;
    std::vector<unsigned> drives;
    const char* status;
  } cases[] = {
      {"one drive for two", {2}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"a data drive of another array", {2, 6}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"two new drives", {2, 3}, "ATTR_VALUE_STATUS_SUCCESS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = std::string("MIRROR-") + std::to_string(&c - cases);
    LoadAndDiscover(TwoArrays(serial));
    const DevicePtr a = ArrayOnDrive(serial, 0);
    ASSERT_EQ("", Refusal<Operations::WriteMirrorArray>(a));
    // The other array is RAID 1 and so already mirrored; the operation applies only to RAID 0
    // logical drives.
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_RAID_0",
              Refusal<Operations::WriteMirrorArray>(ArrayOnDrive(serial, 6)));
    Arguments arguments{{"ATTR_NAME_MIRROR_TYPE", "ATTR_VALUE_MIRROR_TYPE_EXPAND_EXISTING"}};
    for (unsigned d : c.drives) arguments.push_back({"ATTR_NAME_UNIQUE_ID", DriveId(serial, d)});
    const Core::OperationReturn result = PerformNew<Operations::WriteMirrorArray>(a, arguments);
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    Reenumerate();
    if (!result.IsSuccess()) {
      EXPECT_EQ((std::vector<unsigned>{0, 1}), DataDrives(ArrayOnDrive(serial, 0)));
      EXPECT_EQ("ATTR_VALUE_RAID_0", Text(LogicalDrive(serial, 0), "ATTR_NAME_RAID"));
      continue;
    }
    FinishTransformations();
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3}), DataDrives(ArrayOnDrive(serial, 0)));
    for (unsigned n = 0; n < 2; ++n) {
      SCOPED_TRACE(n);
      const DevicePtr drive = LogicalDrive(serial, n);
      EXPECT_EQ("ATTR_VALUE_RAID_10", Text(drive, "ATTR_NAME_RAID"));
      EXPECT_EQ("261120", Text(drive, "ATTR_NAME_USEABLE_BLOCKS"));
      // Four drives in RAID 10 still hold two drives' worth of data, so each carries 261,120 / 2 =
      // 130,560 blocks as before. That is also why the offsets checked below do not move.
      EXPECT_EQ("130560", Text(drive, "ATTR_NAME_BLOCKS_PER_DRIVE"));
      EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(drive, "ATTR_NAME_STATUS"));
    }
    EXPECT_EQ((std::vector<uint64_t>{0, 130560}), Offsets(serial, 2));
  }
}

// A drive that fails while unassigned is not offered to mirror onto, and a
// request that names it anyway is refused naming it, as a failed drive;
// the array is left as it was.
TEST(MirrorArray, AFailedUnassignedDriveIsNotOfferedAndNamedWhenChosen) {
  const std::string serial = "MIRROR-FAILED";
  LoadAndDiscover(TwoArrays(serial));
  // Fails the drive after the estate is loaded, while it belongs to no array. The re-enumeration
  // is needed for the discovered devices to show the failure.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 3));
  Reenumerate();
  const DevicePtr a = ArrayOnDrive(serial, 0);
  // Mirroring stays available because three sound unassigned drives remain and only two are
  // needed.
  ASSERT_EQ("", Refusal<Operations::WriteMirrorArray>(a));
  Operations::WriteMirrorArray mirror;
  const std::vector<std::string> offered =
      DiscoveryTest::Offered(mirror.GetCapabilities(a), "ATTR_NAME_UNIQUE_ID");
  EXPECT_EQ((std::vector<std::string>{DriveId(serial, 2), DriveId(serial, 4), DriveId(serial, 5)}), offered);
  // Drive 2 is a valid choice and drive 3 is not, with the count itself correct. The refusal can
  // therefore only be about the failed drive, and the result has to say which of the two it was.
  const Core::OperationReturn result = PerformNew<Operations::WriteMirrorArray>(
      a, {{"ATTR_NAME_MIRROR_TYPE", "ATTR_VALUE_MIRROR_TYPE_EXPAND_EXISTING"},
          {"ATTR_NAME_UNIQUE_ID", DriveId(serial, 2)},
          {"ATTR_NAME_UNIQUE_ID", DriveId(serial, 3)}});
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
  EXPECT_EQ("ATTR_NAME_UNIQUE_ID", ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_FAILED",
            ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  EXPECT_EQ(DriveId(serial, 3), ResultText(result, "ATTR_NAME_REFUSED_DEVICE"));
  Reenumerate();
  EXPECT_EQ((std::vector<unsigned>{0, 1}), DataDrives(ArrayOnDrive(serial, 0)));
}

}  // namespace ArrayTransformsTest
