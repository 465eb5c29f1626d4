// The array model's arithmetic on models built by hand: planning methods,
// validity, the order in which a plan is written, and the configuration block
// a planned logical drive becomes.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/Stream.h"
#include "common/TraceLog.h"
#include "core/DeviceLookup.h"
#include "operations/transform/VirtualArray.h"

namespace VirtualArrayPlanningTest {

// The text sits behind a shared_ptr so that a reader can keep hold of it after the stream itself
// is gone. Writes append, so one string collects them in order.
class TraceCapture : public Common::OutputStream {
 public:
  void Write(const void* data, size_t length) override {
    text->append(static_cast<const char*>(data), length);
  }
  std::shared_ptr<std::string> text = std::make_shared<std::string>();
};

// Collects the trace lines written while it lives.
class Traces {
 public:
  Traces() : m_capture(new TraceCapture()), m_text(m_capture->text) {
    // The registered shared pointer owns the capture, so this class does not delete it; m_text has
    // its own share of the string and does not depend on the stream's life.
    Common::RegisterTraceStream(Common::shared_ptr<Common::OutputStream>(m_capture));
  }
  // The call names no stream, so it is not limited to the one registered above. Keep one Traces
  // alive at a time.
  ~Traces() { Common::ClearTraceStreams(); }
  bool Has(const char* line) const { return m_text->find(line) != std::string::npos; }
  const std::string& Text() const { return *m_text; }

 private:
  // Must stay declared before m_text: members are initialised in declaration order, and m_text is
  // read out of the object this points to.
  TraceCapture* m_capture;
  std::shared_ptr<std::string> m_text;
};

// Turns the logical-drive alignment switch on for its life.
class AlignmentOn {
 public:
  AlignmentOn() { Set("ENABLE"); }
  // Sets the switch to off and does not put back an earlier value, so a nested instance would end
  // the outer one's effect too.
  ~AlignmentOn() { Set("DISABLE"); }

 private:
  // A separate void function because ASSERT_TRUE returns from the function it stands in, which
  // GoogleTest does not allow in a constructor or destructor.
  static void Set(const char* what) {
    ASSERT_TRUE(
        SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT",
                                (std::string("ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_") + what).c_str()));
  }
};

// Marks `count` consecutive positions from `first` in a map of 128, so Drives(4, 2) sets positions
// 4 and 5. Passing the old count as `first` gives exactly the drives that an expansion adds.
PhysicalDriveMap Drives(unsigned first, unsigned count) {
  PhysicalDriveMap map(size_t(128));
  for (unsigned d = first; d < first + count; ++d) map.Set(d, true);
  return map;
}

// One table row for a logical drive. The last two fields have defaults, so rows without parity
// groups or alignment can leave them out. Offsets and sizes are in blocks, the alignment is in
// bytes.
struct Shape {
  uint16_t number;
  const char* raid;
  uint64_t usable;
  uint16_t stripe;
  uint64_t offset;
  uint64_t blocksPerDrive;
  uint8_t groups = 0;
  uint32_t alignment = 0;
};

// Builds a drive whose plan equals its current state, so that a difference found later comes from
// the planning call or from the test's own edits.
VirtualLogicalDrive Model(const Shape& s, const PhysicalDriveMap& drives) {
  VirtualLogicalDrive m;
  m.number = s.number;
  m.sectorsPerTrack = 32;
  m.physicalDriveCount = 16;
  m.current.raid = s.raid;
  m.current.usableBlocks = s.usable;
  m.current.stripe = s.stripe;
  m.current.dataOffset = s.offset;
  m.current.blocksPerDrive = s.blocksPerDrive;
  m.current.parityGroups = s.groups;
  m.current.alignment = s.alignment;
  m.current.blockSize = 512;
  m.current.dataDrives = drives;
  // Whatever does not hold data counts as fault tolerance: RAID 5 on 4 drives has 3 data drives,
  // which leaves 1. The drive map must already be known here.
  m.current.drivesForFaultTolerance =
      uint8_t(drives.Count() - DataDriveCountOf(s.raid, uint16_t(drives.Count()), s.groups));
  // Large enough that the cache rule does not decide a case by accident; the tests of that rule
  // set their own small value.
  m.transformationCacheSize = 1u << 30;
  // Has to follow all the assignments to current, or the plan would differ from it in the fields
  // set afterwards.
  m.planned = m.current;
  return m;
}

// An array of `count` drives of 10,000,000 blocks (32,768 reserved) holding
// the logical drives in list order.
VirtualArray Array(unsigned count, const std::vector<Shape>& shapes) {
  VirtualArray a;
  a.plannedDrives = Drives(0, count);
  a.currentDrives = Drives(0, count);
  // With the reserved blocks taken off, 10,000,000 - 32,768 = 9,967,232 blocks per drive remain.
  // The fit cases further down are built around that limit.
  a.totalBlocksPerPhysicalDrive = a.plannedTotalBlocksPerPhysicalDrive = 10000000;
  a.reservedBlocksPerPhysicalDrive = 32768;
  a.raid5Offered = true;
  // Differs from the 128 that the mirror cases start with, so a mirror turned into RAID 5 shows
  // whether it took the default stripe or kept its own.
  a.raid5DefaultStripe = 512;
  for (const Shape& s : shapes) a.logicalDrives.PushBack(Model(s, a.currentDrives));
  return a;
}

// The pointers lead into the array's own list, so they hold only while the array and those
// elements exist. Fetch them again after a planning call, and copy a model before clearing the
// list.
std::vector<const VirtualLogicalDrive*> List(const VirtualArray& a) {
  std::vector<const VirtualLogicalDrive*> out;
  for (VirtualArray::LogicalDriveList::const_iterator it = a.logicalDrives.Begin();
       it != a.logicalDrives.End(); ++it)
    out.push_back(&*it);
  return out;
}

std::vector<uint64_t> Offsets(const VirtualArray& a) {
  std::vector<uint64_t> out;
  for (const VirtualLogicalDrive* m : List(a)) out.push_back(m->planned.dataOffset);
  return out;
}

std::vector<uint16_t> Numbers(const VirtualArray::LogicalDriveList& list) {
  std::vector<uint16_t> out;
  for (VirtualArray::LogicalDriveList::const_iterator it = list.Begin(); it != list.End(); ++it)
    out.push_back(it->number);
  return out;
}

TEST(VirtualArrayGeometry, BlocksPerDriveAndWholeCylinders) {
  // With 3 data drives and strips of 128, 1000 blocks are 7 full strips and a rest, so 3 rows x
  // 128 = 384. 818 blocks are 6 strips and 50 blocks, so 2 x 128 + 50 = 306. A stripe size or
  // drive count of 0 must give 0 instead of a division.
  const struct {
    uint64_t usable;
    uint16_t stripe, dataDrives;
    uint64_t expected;
  } striped[] = {
      {1000, 128, 3, 384},  // 7 strips do not fill whole rows: one row more
      {818, 128, 3, 306},   // 6 strips fill two rows, the rest on top
      {1024, 512, 2, 512}, {1000, 0, 3, 0}, {1000, 128, 0, 0},
  };
  for (const auto& c : striped) {
    SCOPED_TRACE(testing::Message() << c.usable << "/" << c.stripe << "/" << c.dataDrives);
    EXPECT_EQ(c.expected, StripedBlocksPerDrive(c.usable, c.stripe, c.dataDrives));
  }
  // A cylinder is 255 x sectors blocks. With 32 sectors that is 8,160, so 1,000,000 is cut to 122
  // x 8,160 = 995,520. From 65,535 cylinders (534,765,600 blocks) upwards the size stays as it is,
  // one block less is still rounded down, and 48 sectors do not round at all.
  const struct {
    uint64_t blocks;
    uint8_t sectors;
    uint64_t expected;
  } cylinders[] = {
      {1000000, 32, 995520},      {600000000, 32, 600000000},   {534765599, 32, 534757440},
      {534765600, 32, 534765600}, {1052819775, 63, 1052819775}, {1000000, 63, 996030},
      {1000000, 48, 1000000},
  };
  for (const auto& c : cylinders) {
    SCOPED_TRACE(c.blocks);
    EXPECT_EQ(c.expected, WholeCylinderBlocks(c.blocks, c.sectors));
  }
}

TEST(VirtualArrayPlanning, AddingDrivesRestripesAndTurnsOddMirrorsIntoParity) {
  const struct {
    const char* what;
    const char* raid;
    unsigned drives, added;
    uint8_t groups;
    // With adjust the group size is kept and the group count grows: 6 drives in 2 groups plus 3
    // become 3 groups of 3. Without it the count stays, so 6 plus 2 become 2 groups of 4.
    bool adjust, raid6;
    const char* plannedRaid;
    uint8_t plannedGroups, faultTolerance;
    uint16_t stripe;
  } cases[] = {
      {"mirror of 2 plus 1", "ATTR_VALUE_RAID_1", 2, 1, 0, false, false, "ATTR_VALUE_RAID_5", 0, 1, 512},
      {"mirror of 2 plus 2", "ATTR_VALUE_RAID_1", 2, 2, 0, false, false, "ATTR_VALUE_RAID_1", 0, 2, 128},
      {"mirror of 4 plus 1, RAID 6 offered", "ATTR_VALUE_RAID_10", 4, 1, 0, false, true, "ATTR_VALUE_RAID_6",
       0, 2, 256},
      {"RAID 50 of 6 in 2 groups plus 3", "ATTR_VALUE_RAID_50", 6, 3, 2, true, false, "ATTR_VALUE_RAID_50", 3,
       3, 128},
      {"RAID 50 without adjusting", "ATTR_VALUE_RAID_50", 6, 2, 2, false, false, "ATTR_VALUE_RAID_50", 2, 2,
       128},
      {"RAID 5 of 3 plus 1", "ATTR_VALUE_RAID_5", 3, 1, 0, false, false, "ATTR_VALUE_RAID_5", 0, 1, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualArray a = Array(c.drives, {{0, c.raid, 1000000, 128, 0, 1000000, c.groups}});
    a.raid6Offered = c.raid6;
    a.raid6DefaultStripe = 256;
    a.AddPhysicalDrives(Drives(c.drives, c.added), c.adjust, 0);
    const VirtualLogicalDrive& m = *List(a)[0];
    EXPECT_EQ(c.plannedRaid, std::string(m.planned.raid.CStr()));
    EXPECT_EQ(c.plannedGroups, m.planned.parityGroups);
    EXPECT_EQ(c.faultTolerance, m.planned.drivesForFaultTolerance);
    EXPECT_EQ(c.stripe, m.planned.stripe);
    EXPECT_EQ(c.drives + c.added, m.planned.dataDrives.Count());
    // The expected size follows from the planned level, not the old one. For the mirror of 2 plus
    // 1, RAID 5 has 2 data drives and a stripe of 512: 1,953 full strips and a rest need 977 rows,
    // or 500,224 blocks per drive.
    const uint16_t dd =
        DataDriveCountOf(m.planned.raid, uint16_t(c.drives + c.added), m.planned.parityGroups);
    EXPECT_EQ(StripedBlocksPerDrive(1000000, m.planned.stripe, dd), m.planned.blocksPerDrive);
    EXPECT_TRUE(a.IsValid(false)) << a.RefusedPlan().CStr();
  }
}

TEST(VirtualArrayPlanning, PlansThatWouldDivideByZeroAreRefused) {
  const struct {
    const char* what;
    Shape shape;
    unsigned drives, added;
    bool adjust;
  } cases[] = {
      {"stripe size 0", {0, "ATTR_VALUE_RAID_5", 1000000, 0, 0, 1000000}, 3, 1, false},
      {"RAID 50 with no parity groups", {0, "ATTR_VALUE_RAID_50", 1000000, 128, 0, 1000000, 0}, 6, 3, true},
      {"RAID 50 whose new drives make no whole groups",
       {0, "ATTR_VALUE_RAID_50", 1000000, 128, 0, 1000000, 2},
       6,
       1,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualArray a = Array(c.drives, {c.shape});
    // Created after the array is built, so the text holds only what planning and the validity
    // check write.
    Traces traces;
    a.AddPhysicalDrives(Drives(c.drives, c.added), c.adjust, 0);
    // The refusal has to be recorded by the planning call itself, before IsValid is asked, and
    // IsValid must then report it.
    EXPECT_FALSE(a.RefusedPlan().IsEmpty());
    EXPECT_FALSE(a.IsValid(false));
    EXPECT_TRUE(traces.Has("refused")) << traces.Text();
  }
  // Removing all but the parity groups' minimum can only fail the same way.
  VirtualArray shrink = Array(6, {{0, "ATTR_VALUE_RAID_50", 1000000, 128, 0, 1000000, 2}});
  // Takes out all six drives, so no drive is left to spread the blocks over; the plan must end up
  // invalid rather than divide by that count.
  shrink.RemovePhysicalDrives(Drives(0, 6), true, 0);
  EXPECT_FALSE(shrink.IsValid(false));
}

TEST(VirtualArrayPlanning, RemoveGapsWithoutAlignmentPacksFromTheStart) {
  VirtualArray a = Array(
      2, {{0, "ATTR_VALUE_RAID_0", 2000, 128, 0, 1000}, {1, "ATTR_VALUE_RAID_0", 4000, 128, 5000, 2000}});
  a.RemoveGaps();
  // The first drive covers blocks 0 to 999, so the second moves from 5000 down to 1000.
  EXPECT_EQ((std::vector<uint64_t>{0, 1000}), Offsets(a));
  // A number that no model has: nothing is removed, the gap still closes.
  VirtualArray b = Array(
      2, {{0, "ATTR_VALUE_RAID_0", 2000, 128, 0, 1000}, {1, "ATTR_VALUE_RAID_0", 4000, 128, 5000, 2000}});
  b.DeleteLogicalDrive(7);
  EXPECT_EQ((std::vector<uint64_t>{0, 1000}), Offsets(b));
}

TEST(VirtualArrayPlanning, RemoveGapsWithAlignmentKeepsWhatLiesBeforeTheFirstGap) {
  AlignmentOn alignment;
  const uint32_t mib = 1u << 20;  // 2048 blocks
  // Aligned and contiguous up to the third logical drive, which lies 4096
  // blocks after the second's end.
  VirtualArray a = Array(2, {{0, "ATTR_VALUE_RAID_0", 0, 128, 0, 2048, 0, mib},
                             {1, "ATTR_VALUE_RAID_0", 0, 128, 2048, 1000, 0, mib},
                             {2, "ATTR_VALUE_RAID_0", 0, 128, 7144, 500, 0, mib}});
  a.alignment = mib;
  a.RemoveGaps();
  // The first two drives stay put. The second ends at 2048 + 1000 = 3048, and the next multiple of
  // 2048 is 4096, which is where the third goes instead of directly behind it.
  EXPECT_EQ((std::vector<uint64_t>{0, 2048, 4096}), Offsets(a));

  // No gap: every logical drive is aligned from block 0 with the array's
  // alignment, which the planned alignment takes over.
  VirtualArray b = Array(2, {{0, "ATTR_VALUE_RAID_0", 0, 128, 0, 1000, 0, 512},
                             {1, "ATTR_VALUE_RAID_0", 0, 128, 1000, 1000, 0, 512}});
  b.alignment = mib;
  b.RemoveGaps();
  // The second drive starts at 1000 under its own alignment of 512 bytes, which is one block. The
  // array's 1 MiB moves it up to block 2048.
  EXPECT_EQ((std::vector<uint64_t>{0, 2048}), Offsets(b));
  EXPECT_EQ(mib, List(b)[1]->planned.alignment);
}

TEST(VirtualArrayPlanning, AlignmentUnitsBeyondSixteenBits) {
  AlignmentOn alignment;
  const uint32_t unit32MiB = 32u << 20;  // 65,536 blocks: 0 in 16 bits
  VirtualArray a = Array(2, {{0, "ATTR_VALUE_RAID_0", 0, 128, 0, 1000, 0, 512},
                             {1, "ATTR_VALUE_RAID_0", 0, 128, 1000, 1000, 0, 512}});
  a.alignment = unit32MiB;
  a.AlignLogicalDrives();
  // The first drive ends at block 1000, and the next multiple of 65,536 is 65,536 itself. A unit
  // cut to 16 bits would be 0 and could not round anything.
  EXPECT_EQ((std::vector<uint64_t>{0, 65536}), Offsets(a));
  VirtualLogicalDrive m = *List(a)[0];
  uint64_t position = 70000;
  // The position is passed by reference and rounded up in place: 256 MiB are 524,288 blocks, so
  // 70,000 becomes 524,288. The call also stores the alignment in the plan.
  m.AlignOffset(position, 256u << 20);
  EXPECT_EQ(524288u, position);
  EXPECT_EQ(256u << 20, m.planned.alignment);
}

TEST(VirtualArrayPlanning, MigrateAndExtendLayEverythingOutAgain) {
  VirtualArray a = Array(3, {{0, "ATTR_VALUE_RAID_5", 995520, 128, 0, 497920},
                             {1, "ATTR_VALUE_RAID_5", 995520, 128, 600000, 497920}});
  a.ExtendLogicalDrive(0, 1000000);
  std::vector<const VirtualLogicalDrive*> m = List(a);
  // The requested 1,000,000 blocks round down to 122 cylinders of 8,160, which is the 995,520 the
  // drive already has, so this request gains nothing.
  EXPECT_EQ(995520u, m[0]->planned.usableBlocks);
  a.ExtendLogicalDrive(0, 2000000);
  m = List(a);
  // 2,000,000 blocks hold 245 whole cylinders of 8,160, which makes 1,999,200. On 2 data drives
  // that takes 999,648 blocks per drive, and the second logical drive must start right there.
  EXPECT_EQ(1999200u, m[0]->planned.usableBlocks);
  EXPECT_EQ(StripedBlocksPerDrive(1999200, 128, 2), m[0]->planned.blocksPerDrive);
  EXPECT_EQ(m[0]->planned.blocksPerDrive, m[1]->planned.dataOffset);

  VirtualArray b = Array(3, {{0, "ATTR_VALUE_RAID_5", 995520, 128, 0, 497920},
                             {1, "ATTR_VALUE_RAID_5", 995520, 128, 600000, 497920}});
  b.MigrateLogicalDrive(9, "ATTR_VALUE_RAID_0", 0, 64, "", "");  // no such number: only re-packs
  EXPECT_EQ((std::vector<uint64_t>{0, 497920}), Offsets(b));
  b.MigrateLogicalDrive(1, "ATTR_VALUE_RAID_0", 0, 64, "", "");
  m = List(b);
  EXPECT_EQ("ATTR_VALUE_RAID_0", std::string(m[1]->planned.raid.CStr()));
  EXPECT_EQ(0, m[1]->planned.drivesForFaultTolerance);
  // RAID 0 uses all 3 drives for data: 995,520 blocks are 15,555 strips of 64, so 5,185 rows or
  // 331,840 blocks per drive.
  EXPECT_EQ(StripedBlocksPerDrive(995520, 64, 3), m[1]->planned.blocksPerDrive);
  // The first drive already lies at block 0 and has another number, so packing and migrating must
  // leave its plan equal to its current state.
  EXPECT_FALSE(m[0]->IsChanged());
}

// The migration choices are weighed without a copy of the model: each
// answer must be the one a copy planned with MigrateLogicalDrive gives.
TEST(VirtualArrayPlanning, MigrationFitsAnswersWhatAPlannedCopyAnswers) {
  const char* const levels[] = {"ATTR_VALUE_RAID_0",
                                "ATTR_VALUE_RAID_1",
                                "ATTR_VALUE_RAID_5",
                                "ATTR_VALUE_RAID_6",
                                "ATTR_VALUE_RAID_50",
                                "ATTR_VALUE_RAID_1E",
                                "UNKNOWN"};
  // Stripe size 0 is in the list on purpose: it makes a planned copy refused, and the check has to
  // say no as well.
  const uint16_t stripes[] = {0, 16, 64, 128, 512, 1024};
  const uint8_t groupCounts[] = {0, 2, 3};
  for (bool aligned : {false, true}) {
    std::unique_ptr<AlignmentOn> alignment(aligned ? new AlignmentOn() : nullptr);
    // Roomy, tight (the second drive ends near the capacity), already
    // refused, a layout whose drives sit past the capacity, and one that
    // fits only without alignment.
    VirtualArray roomy = Array(6, {{0, "ATTR_VALUE_RAID_5", 995520, 128, 0, 199104, 0, 1u << 20},
                                   {1, "ATTR_VALUE_RAID_1", 995520, 128, 300000, 331840, 0, 1u << 20}});
    VirtualArray tight = Array(3, {{0, "ATTR_VALUE_RAID_5", 9000000, 128, 0, 4500000},
                                   {1, "ATTR_VALUE_RAID_5", 10000000, 64, 4500000, 5000000}});
    VirtualArray refused = Array(3, {{0, "ATTR_VALUE_RAID_5", 995520, 128, 0, 497920}});
    // Stripe size 0 makes this array carry a refusal before the comparison starts, so the copies
    // taken from it begin in that state.
    refused.MigrateLogicalDrive(0, "ATTR_VALUE_RAID_5", 0, 0, "", "");
    ASSERT_FALSE(refused.RefusedPlan().IsEmpty());
    VirtualArray over = Array(3, {{0, "ATTR_VALUE_RAID_0", 40000000, 128, 0, 13333376}});
    // The second drive ends at the capacity only when the first is not
    // aligned (100,000 blocks is no multiple of 2,048).
    VirtualArray edge = Array(3, {{0, "ATTR_VALUE_RAID_0", 300000, 128, 0, 100000, 0, 1u << 20},
                                  {1, "ATTR_VALUE_RAID_0", 29601696, 16, 100000, 9867232, 0, 1u << 20}});
    // Unaligned, the second drive ends at 100,000 + 9,867,232 = 9,967,232, exactly the limit.
    // Aligned, it starts at 49 x 2,048 = 100,352 and ends 352 blocks too far. This proves that the
    // layout really tells the two passes apart.
    ASSERT_EQ(aligned, !edge.MigrationFits(1, "ATTR_VALUE_RAID_0", 0, 16));
    // Two logical drives of one number: both change, each with its own
    // drive count, so the answer depends on more than one count.
    VirtualArray twins = Array(4, {{1, "ATTR_VALUE_RAID_5", 995520, 128, 0, 331840},
                                   {1, "ATTR_VALUE_RAID_0", 995520, 128, 400000, 248880}});
    // DataDrivesAlone gives a count only if that count alone settles the answer for a stripe size.
    // It gives -1 when two models change, when no model has the number and when the plan is
    // already refused. RAID 5 on 6 drives gives 5.
    ASSERT_EQ(-1, twins.CheckMigration(1, "ATTR_VALUE_RAID_5", 0).DataDrivesAlone());
    ASSERT_EQ(-1, roomy.CheckMigration(7, "ATTR_VALUE_RAID_5", 0).DataDrivesAlone());
    ASSERT_EQ(-1, refused.CheckMigration(0, "ATTR_VALUE_RAID_5", 0).DataDrivesAlone());
    ASSERT_EQ(5, roomy.CheckMigration(1, "ATTR_VALUE_RAID_5", 0).DataDrivesAlone());
    // Checks of one drive that name the same count must answer alike for
    // every stripe size, whatever level and group count they came from.
    std::map<std::tuple<const VirtualArray*, uint16_t, int>, std::vector<bool>> answersByCount;
    // Each pass compares 6 layouts x 3 numbers x 7 levels x 3 group counts x 6 stripes = 2,268
    // cases. More than 226 of them must fit and fewer than 2,042, so a check that gives one
    // constant answer cannot slip through.
    int cases = 0;
    int fitting = 0;
    for (const VirtualArray* layout : {&roomy, &tight, &refused, &over, &edge, &twins}) {
      for (uint16_t number : {uint16_t(0), uint16_t(1), uint16_t(7)}) {
        for (const char* raid : levels) {
          for (uint8_t groups : groupCounts) {
            // One check answers for every stripe size.
            const VirtualArray::MigrationCheck check = layout->CheckMigration(number, raid, groups);
            std::vector<bool> answers;
            for (uint16_t stripe : stripes) answers.push_back(check.Fits(stripe));
            if (check.DataDrivesAlone() >= 0) {
              const auto key = std::make_tuple(layout, number, check.DataDrivesAlone());
              // emplace keeps the first answers stored under a key, so later checks with the same
              // layout, number and count are compared with those.
              const auto known = answersByCount.emplace(key, answers);
              EXPECT_EQ(known.first->second, answers) << aligned << " " << number << " " << raid << " "
                                                      << int(groups) << " " << check.DataDrivesAlone();
            }
            for (uint16_t stripe : stripes) {
              // Migrating alters the plan, so each case works on a fresh copy and the shared
              // layout stays as it was for the next one.
              VirtualArray plan(*layout);
              plan.MigrateLogicalDrive(number, raid, groups, stripe, "", "");
              const bool expected = plan.RefusedPlan().IsEmpty() && plan.Fits();
              EXPECT_EQ(expected, layout->MigrationFits(number, raid, groups, stripe))
                  << aligned << " " << number << " " << raid << " " << int(groups) << " " << stripe;
              EXPECT_EQ(expected, check.Fits(stripe))
                  << aligned << " " << number << " " << raid << " " << int(groups) << " " << stripe;
              ++cases;
              fitting += expected ? 1 : 0;
            }
          }
        }
      }
    }
    // Both answers come up often enough to mean something.
    EXPECT_GT(fitting, cases / 10);
    EXPECT_LT(fitting, cases - cases / 10);
  }
}

TEST(VirtualArrayValidity, EachRuleWithItsTraceLine) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each gets a fresh
    // array and edits it in place.
    void (*plan)(VirtualArray&);
    const char* trace;  // null: valid
  };
  const Case cases[] = {
      {"RAID 50 without parity groups",
       [](VirtualArray& a) {
         // Copied before the list is cleared, since the pointer from List leads to the element
         // that Clear removes. The other cases follow the same order.
         VirtualLogicalDrive m = *List(a)[0];
         a.logicalDrives.Clear();
         m.planned.raid = "ATTR_VALUE_RAID_50";
         m.planned.parityGroups = 0;
         a.logicalDrives.PushBack(m);
       },
       "The parity group count is not valid for this volume"},
      {"stripe 16 to 32 on RAID 5 of 4 with a cache of 95",
       [](VirtualArray& a) {
         VirtualLogicalDrive m = *List(a)[0];
         a.logicalDrives.Clear();
         m.current.stripe = 16;
         // RAID 5 of 4 has 3 data drives, so full stripes go from 48 to 96 blocks. Their least
         // common multiple is 96: a cache of 95 is one short, and 96 in the next case is just
         // enough.
         m.planned.stripe = 32;
         m.transformationCacheSize = 95;
         a.logicalDrives.PushBack(m);
       },
       "Stripe size migration not possible due to cache size"},
      {"stripe 16 to 32 on RAID 5 of 4 with a cache of 96",
       [](VirtualArray& a) {
         VirtualLogicalDrive m = *List(a)[0];
         a.logicalDrives.Clear();
         m.current.stripe = 16;
         m.planned.stripe = 32;
         m.transformationCacheSize = 96;
         a.logicalDrives.PushBack(m);
       },
       nullptr},
      // A level change alone restripes too: RAID 5 of 4 to RAID 6 of 4
      // takes full stripes of 48 to 32 blocks, which needs LCM(48, 32) = 96.
      {"RAID 5 of 4 to RAID 6, stripe 16 kept, with a cache of 95",
       [](VirtualArray& a) {
         VirtualLogicalDrive m = *List(a)[0];
         a.logicalDrives.Clear();
         m.planned.raid = "ATTR_VALUE_RAID_6";
         m.transformationCacheSize = 95;
         a.logicalDrives.PushBack(m);
       },
       "Stripe size migration not possible due to cache size"},
      {"RAID 5 of 4 to RAID 6, stripe 16 kept, with a cache of 96",
       [](VirtualArray& a) {
         VirtualLogicalDrive m = *List(a)[0];
         a.logicalDrives.Clear();
         m.planned.raid = "ATTR_VALUE_RAID_6";
         m.transformationCacheSize = 96;
         a.logicalDrives.PushBack(m);
       },
       nullptr},
      {"RAID 0 of 2 on 3 drives, moved up over itself",
       [](VirtualArray& a) {
         VirtualLogicalDrive m = *List(a)[0];
         a.logicalDrives.Clear();
         m.current.raid = m.planned.raid = "ATTR_VALUE_RAID_0";
         m.current.dataDrives = Drives(0, 2);
         m.planned.dataDrives = Drives(0, 3);
         m.current.dataOffset = 100;
         // The drive takes 331,840 blocks per drive, so a move from 100 to 200 overlaps its old
         // place. That is refused here, where the drive count grows from 2 to 3, but accepted in
         // the next case with 3 on both sides.
         m.planned.dataOffset = 200;
         a.logicalDrives.PushBack(m);
       },
       "Not a valid increase in offset"},
      {"the same move on an unchanged drive count",
       [](VirtualArray& a) {
         VirtualLogicalDrive m = *List(a)[0];
         a.logicalDrives.Clear();
         m.current.raid = m.planned.raid = "ATTR_VALUE_RAID_0";
         m.current.dataDrives = m.planned.dataDrives = Drives(0, 3);
         m.current.dataOffset = 100;
         m.planned.dataOffset = 200;
         a.logicalDrives.PushBack(m);
       },
       nullptr},
      {"past the end of the drives",
       [](VirtualArray& a) {
         VirtualLogicalDrive m = *List(a)[0];
         a.logicalDrives.Clear();
         // Gives 9,635,393; adding the 331,840 blocks per drive ends at 9,967,233, one block
         // beyond the limit.
         m.planned.dataOffset = 10000000 - 32768 - m.planned.blocksPerDrive + 1;
         a.logicalDrives.PushBack(m);
       },
       "Logical drives do not fit on array"},
      {"two models at one offset: the later one's end counts",
       [](VirtualArray& a) {
         VirtualLogicalDrive m = *List(a)[0];
         a.logicalDrives.Clear();
         m.planned.dataOffset = 9000000;
         m.planned.blocksPerDrive = 10;
         a.logicalDrives.PushBack(m);
         // The first model ends at 9,000,010 and fits, this one ends at 10,000,000 and does not. A
         // check that looked only at the first model with the highest offset would miss it.
         m.planned.blocksPerDrive = 1000000;
         a.logicalDrives.PushBack(m);
       },
       "Logical drives do not fit on array"},
      {"no logical drives", [](VirtualArray& a) { a.logicalDrives.Clear(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualArray a = Array(4, {{0, "ATTR_VALUE_RAID_5", 995520, 16, 0, 331840}});
    c.plan(a);
    // Starts after the case has changed the array, so a matching line can only come from IsValid.
    Traces traces;
    EXPECT_EQ(c.trace == nullptr, a.IsValid(false));
    if (c.trace != nullptr) EXPECT_TRUE(traces.Has(c.trace)) << traces.Text();
  }
  // A heal skips the fit test.
  VirtualArray a = Array(4, {{0, "ATTR_VALUE_RAID_5", 995520, 16, 9990000, 331840}});
  // The offset of 9,990,000 is already beyond the 9,967,232 usable blocks. The flag passed to
  // IsValid is what marks a heal and leaves that rule out.
  EXPECT_FALSE(a.IsValid(false));
  EXPECT_TRUE(a.IsValid(true));
}

// A drive can be written once its planned extent is clear of the places its neighbours occupy at
// that moment. In the case where both move down, drive 2 wants 2000 to 2999, which drive 1 holds
// until it has moved to 1000, so drive 1 comes first.
TEST(VirtualArrayCommitOrder, NeighboursNeverOverlap) {
  struct Case {
    const char* what;
    std::vector<Shape> shapes;
    std::vector<uint64_t> newOffsets;
    std::vector<uint64_t> newBlocksPerDrive;
    bool placeable;
    // Holds the numbers in writing order. Drives whose plan equals their current state do not
    // appear, which is why the first case expects only 2.
    std::vector<uint16_t> order;
  };
  const Case cases[] = {
      {"the third moves down into the gap",
       {{0, "ATTR_VALUE_RAID_0", 0, 128, 0, 1000}, {2, "ATTR_VALUE_RAID_0", 0, 128, 3000, 1000}},
       {0, 1000},
       {1000, 1000},
       true,
       {2}},
      {"both move down: the lower first",
       {{0, "ATTR_VALUE_RAID_0", 0, 128, 0, 1000},
        {1, "ATTR_VALUE_RAID_0", 0, 128, 2000, 1000},
        {2, "ATTR_VALUE_RAID_0", 0, 128, 3500, 1000}},
       {0, 1000, 2000},
       {1000, 1000, 1000},
       true,
       {1, 2}},
      {"both grow and move up: the upper first",
       {{0, "ATTR_VALUE_RAID_0", 0, 128, 0, 1000}, {1, "ATTR_VALUE_RAID_0", 0, 128, 1000, 1000}},
       {0, 1500},
       {1500, 1500},
       true,
       {1, 0}},
      {"overlapping the neighbour's current extent by one block",
       {{0, "ATTR_VALUE_RAID_0", 0, 128, 0, 1000}, {1, "ATTR_VALUE_RAID_0", 0, 128, 1000, 1000}},
       {0, 1000},
       {1001, 1000},
       false,
       {}},
      {"two that swap places can never be written",
       {{0, "ATTR_VALUE_RAID_0", 0, 128, 0, 1000}, {1, "ATTR_VALUE_RAID_0", 0, 128, 1000, 1000}},
       {1000, 0},
       {1000, 1000},
       false,
       {}},
      {"nothing changed", {{0, "ATTR_VALUE_RAID_0", 0, 128, 0, 1000}}, {0}, {1000}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualArray a = Array(2, c.shapes);
    size_t i = 0;
    for (VirtualArray::LogicalDriveList::iterator it = a.logicalDrives.Begin(); it != a.logicalDrives.End();
         ++it, ++i) {
      // The new values are matched to the models by position, so both vectors need one entry per
      // shape, in the same order.
      it->planned.dataOffset = c.newOffsets[i];
      it->planned.blocksPerDrive = c.newBlocksPerDrive[i];
    }
    VirtualArray::LogicalDriveList order;
    EXPECT_EQ(c.placeable, a.CommitOrder(order));
    // The order is compared only for plans that can be placed; what the list holds after a failure
    // is left open.
    if (c.placeable) EXPECT_EQ(c.order, Numbers(order));
  }
}

// Supplies the size limits that writing a configuration block asks for. Send reports failure, so
// code that relied on a command to the controller would not get through.
class Limits : public BMICDevice {
 public:
  uint8_t GetFlag() override { return 0; }
  uint16_t GetMaxLogicalDrives() override { return 64; }
  uint16_t GetMaxPhysicalDrives() override { return 128; }
  bool Send(BmicRequest&) override { return false; }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}
};

_LOGICAL_DRIVE_CONFIG Written(const VirtualLogicalDrive& m, const DriveMap& spares) {
  Limits controller;
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  // The marker value shows which bytes are rewritten: one still at 0x7F afterwards was left as it
  // came from the controller.
  block.Get()->bLogicalDriveAlignment = 0x7F;  // as sensed
  block.Get()->bParityDistributionMode = 0x7F;
  // EXPECT rather than ASSERT, because this function returns a value and ASSERT may only be used
  // in void functions.
  EXPECT_TRUE(m.WriteConfiguration(controller, block, spares, false));
  return *block.Get();
}

TEST(VirtualLogicalDriveConfiguration, PlannedGeometryInTheBlock) {
  const PhysicalDriveMap spares = Drives(8, 1);
  VirtualLogicalDrive m = Model({3, "ATTR_VALUE_RAID_0", 995520, 256, 4096, 497920}, Drives(0, 2));
  m.planned.dataDrives = Drives(0, 3);
  m.planned.raid = "ATTR_VALUE_RAID_5";
  m.planned.drivesForFaultTolerance = 1;
  m.planned.dataOffset = 8192;
  m.planned.parityDistribution = "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC";
  _LOGICAL_DRIVE_CONFIG c = Written(m, spares);
  EXPECT_EQ(3, +c.wAssignedDrives);
  // One bit per drive, eight to a byte: drives 0 to 2 give 0x07 in the first byte, and spare drive
  // 8 is the lowest bit of the second.
  EXPECT_EQ(0x07, +c.pbBigDriveAssignmentMap[0]);
  EXPECT_EQ(0x01, +c.pbBigSpareAssignmentMap[1]);
  EXPECT_EQ(256, +c.wDistribution);
  EXPECT_EQ(8192u, +c.dwDataOffset);
  EXPECT_EQ(3, +c.wFaultToleranceMode);
  EXPECT_EQ(1, +c.wDrivesConsumedForFaultTolerance);
  EXPECT_EQ(2, +c.bDataDistributionMode);
  EXPECT_EQ(3, +c.bParityDistributionMode);
  // 995,520 blocks / (255 x 32) = 122 cylinders, with nothing left over.
  EXPECT_EQ(122, +c.logicalDriveParamTable.wMaxCylinders);
  EXPECT_EQ(16, +c.wPhysicalDrives);
  EXPECT_EQ(0x7F, +c.bLogicalDriveAlignment);  // alignment off: as sensed

  // RAID 0 without predictive spare rebuild gets no spares.
  m.planned.raid = "ATTR_VALUE_RAID_0";
  EXPECT_EQ(0, Written(m, spares).pbBigSpareAssignmentMap[1]);
  m.predictiveSpareRebuild = true;
  EXPECT_EQ(0x01, Written(m, spares).pbBigSpareAssignmentMap[1]);

  // 65,535 whole cylinders fit the table; one cylinder more needs the
  // 64-bit size.
  m.sectorsPerTrack = 63;
  m.planned.usableBlocks = 1052819775ull;
  c = Written(m, spares);
  // 1,052,819,775 is 65,535 x 255 x 63, the largest size the table can express, so the 64-bit
  // field stays 0.
  EXPECT_EQ(0u, +c.qwBigBlocksInLogicalDrive);
  EXPECT_EQ(65535, +c.logicalDriveParamTable.wMaxCylinders);
  m.planned.usableBlocks += 255 * 63;
  c = Written(m, spares);
  EXPECT_EQ(m.planned.usableBlocks, +c.qwBigBlocksInLogicalDrive);
  EXPECT_EQ(65535, +c.logicalDriveParamTable.wMaxCylinders);
  EXPECT_EQ(65535, +c.logicalDriveParamTable.wLandingZone);
  // A size short of whole cylinders, well within the table, is written
  // exactly too: the table would lose its last partial cylinder.
  m.sectorsPerTrack = 32;
  m.planned.usableBlocks = 2000000;
  c = Written(m, spares);
  // 245 cylinders of 8,160 cover 1,999,200 blocks, which would drop the last 800. The exact size
  // therefore goes into the 64-bit field and the table is filled to its limit.
  EXPECT_EQ(2000000u, +c.qwBigBlocksInLogicalDrive);
  EXPECT_EQ(65535, +c.logicalDriveParamTable.wMaxCylinders);
  // Without sectors per track nothing is written that could hold it.
  m.sectorsPerTrack = 0;
  Limits controller;
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  EXPECT_FALSE(m.WriteConfiguration(controller, block, spares, false));
  EXPECT_FALSE(m.IsValid());
  // Needed again for the block below: Written expects success, which a sector count of 0 rules
  // out.
  m.sectorsPerTrack = 63;

  // RAID 60 writes its groups; a new alignment writes its code.
  AlignmentOn alignment;
  m.planned.raid = "ATTR_VALUE_RAID_60";
  m.planned.parityGroups = 2;
  // The current alignment is still 0, so this is a change. With the switch now on, the alignment
  // byte must be written instead of keeping its 0x7F.
  m.planned.alignment = 1u << 20;
  c = Written(m, spares);
  EXPECT_EQ(5, +c.wFaultToleranceMode);
  EXPECT_EQ(7, +c.bDataDistributionMode);
  EXPECT_EQ(2, +c.bNumberOfParityGroups);
  EXPECT_EQ(11, +c.bLogicalDriveAlignment);
}

}  // namespace VirtualArrayPlanningTest
