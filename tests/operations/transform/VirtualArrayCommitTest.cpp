// The array model on the simulated controller: a model built from the tree,
// planned and committed, and the result read back by the next re-enumeration:
// the new layout, the transformation running on the controller's clock (held
// while background activity is paused), and a commit that fails part way.

#include <gtest/gtest.h>

#include "operations/transform/VirtualArray.h"
#include "selksim/Control.h"
#include "tests/operations/transform/support/TransformBench.h"

namespace VirtualArrayCommitTest {

using namespace TransformTest;

constexpr uint64_t kCommitBlocksPerSecond = 1u << 20;  // the simulated controller's transformation rate

// Three RAID 0 logical drives of 995,520 blocks (122 whole cylinders) on
// drives 0 and 1: each takes 497,856 blocks per drive and the next starts at
// the following 512-block strip, 320 blocks later.
nlohmann::json ThreeDrives(const std::string& serial) {
  nlohmann::json drives = nlohmann::json::array();
  for (uint64_t offset : {0, 498176, 996352})
    drives.push_back({{"raid", "0"}, {"blocks", 995520}, {"dataOffset", offset}});
  nlohmann::json array = DiscoveryTest::ArrayOf({0, 1}, drives);
  return Estate(serial, nlohmann::json::array({array}));
}

std::vector<uint64_t> Offsets(const std::string& serial) {
  std::vector<uint64_t> offsets;
  for (unsigned n = 0; n < 3; ++n)
    offsets.push_back(Number(LogicalDrive(serial, n), "ATTR_NAME_DATA_OFFSET"));
  return offsets;
}

Common::shared_ptr<VirtualArray> OnlyArrayModel(const std::string& serial) {
  const std::vector<DevicePtr> arrays = Arrays(serial);
  EXPECT_EQ(1u, arrays.size());
  return arrays.empty() ? Common::shared_ptr<VirtualArray>() : VirtualArray::Get(arrays[0]);
}

TEST(VirtualArrayCommit, ModelOfTheTreeAndItsCache) {
  LoadAndDiscover(ThreeDrives("VA-MODEL"));
  const DevicePtr array = Arrays("VA-MODEL")[0];
  const Common::shared_ptr<VirtualArray> model = VirtualArray::Get(array);
  EXPECT_EQ(model.Get(), VirtualArray::Get(array).Get());  // cached until released
  EXPECT_EQ((std::set<unsigned>{0, 1}), DiscoveryTest::MapMembers(model->currentDrives));
  EXPECT_EQ(100000000u - 0x8000, model->totalBlocksPerPhysicalDrive - model->reservedBlocksPerPhysicalDrive);
  ASSERT_EQ(3u, model->logicalDrives.Size());
  uint64_t previous = 0;
  unsigned number = 0;
  for (VirtualArray::LogicalDriveList::iterator it = model->LogicalDrivesBegin();
       it != model->LogicalDrivesEnd(); ++it, ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(number, it->number);
    EXPECT_EQ("ATTR_VALUE_RAID_0", std::string(it->current.raid.CStr()));
    EXPECT_EQ(995520u, it->current.usableBlocks);
    EXPECT_EQ(497856u, it->current.blocksPerDrive);
    EXPECT_EQ(512, it->current.stripe);
    EXPECT_EQ(32, it->sectorsPerTrack);
    EXPECT_EQ(2u, it->current.dataDrives.Count());
    EXPECT_GE(it->current.dataOffset, previous);
    previous = it->current.dataOffset;
    EXPECT_FALSE(it->IsChanged());
  }
  EXPECT_TRUE(model->IsValid(false));
  VirtualArray::Release(model);
  EXPECT_NE(model.Get(), VirtualArray::Get(array).Get());
  VirtualArray::Release(VirtualArray::Get(array));

  // A commit of an unchanged model sends nothing and succeeds: no logical
  // drive starts transforming.
  const Common::shared_ptr<VirtualArray> unchanged = OnlyArrayModel("VA-MODEL");
  EXPECT_TRUE(unchanged->Commit(false).IsSuccess());
  VirtualArray::Release(unchanged);
  Reenumerate();
  for (unsigned n = 0; n < 3; ++n)
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive("VA-MODEL", n), "ATTR_NAME_STATUS"));
}

TEST(VirtualArrayCommit, RemovingGapsMovesTheLaterDrivesDown) {
  LoadAndDiscover(ThreeDrives("VA-GAPS"));
  EXPECT_EQ((std::vector<uint64_t>{0, 498176, 996352}), Offsets("VA-GAPS"));
  const Common::shared_ptr<VirtualArray> model = OnlyArrayModel("VA-GAPS");
  model->RemoveGaps();
  const Core::OperationReturn result = model->Commit(false);
  VirtualArray::Release(model);
  EXPECT_TRUE(result.IsSuccess()) << Describe(result);
  Reenumerate();
  EXPECT_EQ((std::vector<uint64_t>{0, 497856, 995712}), Offsets("VA-GAPS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive("VA-GAPS", 0), "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_EXPANDING", Text(LogicalDrive("VA-GAPS", 1), "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE",
            Text(Arrays("VA-GAPS")[0], "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
}

TEST(VirtualArrayCommit, AFailureInTheMiddleLeavesTheUnwrittenDrivesAsTheyWere) {
  const struct {
    uint32_t changesThrough;
    std::vector<uint64_t> offsets;
  } cases[] = {
      {0, {0, 498176, 996352}},  // the first change fails: nothing moved
      {1, {0, 497856, 996352}},  // the second fails: the first stays written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changesThrough);
    const std::string serial = "VA-FAIL" + std::to_string(c.changesThrough);
    LoadAndDiscover(ThreeDrives(serial));
    SelkSim::Control::Fault fault;
    fault.sense = SelkSim::Control::SenseData(0x04, 0x44);  // hardware error, internal target failure
    fault.bmicOpcode = 0x54;
    fault.passFirst = c.changesThrough;
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(ControllerHandle(serial), 1, fault));
    const Common::shared_ptr<VirtualArray> model = OnlyArrayModel(serial);
    model->RemoveGaps();
    const Core::OperationReturn result = model->Commit(false);
    VirtualArray::Release(model);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ("4", ResultText(result, "ATTR_NAME_SCSI_SENSE_KEY")) << Describe(result);
    Reenumerate();
    EXPECT_EQ(c.offsets, Offsets(serial));
    EXPECT_EQ(c.changesThrough == 0 ? "ATTR_VALUE_STATUS_OK" : "ATTR_VALUE_STATUS_EXPANDING",
              Text(LogicalDrive(serial, 1), "ATTR_NAME_STATUS"));
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive(serial, 2), "ATTR_NAME_STATUS"));
  }
}

TEST(VirtualArrayCommit, APlanThatWouldOverlapANeighbourSendsNothing) {
  LoadAndDiscover(ThreeDrives("VA-SWAP"));
  const Common::shared_ptr<VirtualArray> model = OnlyArrayModel("VA-SWAP");
  // The first two logical drives trade places: each would land on the other.
  VirtualArray::LogicalDriveList::iterator first = model->LogicalDrivesBegin();
  VirtualArray::LogicalDriveList::iterator second = first;
  ++second;
  first->planned.dataOffset = second->current.dataOffset;
  second->planned.dataOffset = 0;
  const Core::OperationReturn result = model->Commit(false);
  VirtualArray::Release(model);
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILURE", ResultText(result, "ATTR_NAME_STATUS"));
  Reenumerate();
  EXPECT_EQ((std::vector<uint64_t>{0, 498176, 996352}), Offsets("VA-SWAP"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive("VA-SWAP", 0), "ATTR_NAME_STATUS"));
}

TEST(VirtualArrayCommit, HealingSetsTheFailedLogicalDriveAndChangesTheOthers) {
  const std::string serial = "VA-HEAL";
  // A RAID 0 and a RAID 1 logical drive on drives 0 and 1; drive 1 fails, so
  // the first is failed and the second runs on one drive.
  nlohmann::json array = DiscoveryTest::ArrayOf(
      {0, 1},
      nlohmann::json::array({{{"raid", "0"}, {"blocks", 1000000}}, {{"raid", "1"}, {"blocks", 1000000}}}));
  LoadAndDiscover(Estate(serial, nlohmann::json::array({array})));
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILED", Text(LogicalDrive(serial, 0), "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_INTERIM_RECOVERY", Text(LogicalDrive(serial, 1), "ATTR_NAME_STATUS"));

  const Common::shared_ptr<VirtualArray> model = OnlyArrayModel(serial);
  PhysicalDriveMap replaced(size_t(128));
  replaced.Set(0, true);
  replaced.Set(2, true);
  model->ReplacePhysicalDrives(replaced, PhysicalDriveMap(size_t(128)), 512, 100000000 - 0x8000);
  const Core::OperationReturn result = model->Commit(true);
  VirtualArray::Release(model);
  ASSERT_TRUE(result.IsSuccess()) << Describe(result);
  Reenumerate();
  ASSERT_EQ(1u, Arrays(serial).size());
  EXPECT_EQ((std::vector<unsigned>{0, 2}), DataDrives(Arrays(serial)[0]));
  // The failed one is set afresh on its new drives; the other transforms.
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive(serial, 0), "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_EXPANDING", Text(LogicalDrive(serial, 1), "ATTR_NAME_STATUS"));
}

// The percentage the status reports after `ms` of transformation of a
// logical drive of `perDrive` blocks per drive.
std::string PercentAfter(uint64_t ms, uint64_t perDrive) {
  const uint64_t written = std::min<uint64_t>(ms * kCommitBlocksPerSecond / 1000, perDrive);
  return std::to_string(written * 100 / perDrive);
}

TEST(VirtualArrayCommit, AnExpansionRunsWithTheClockHeldWhilePausedAndEndsInTheNewLayout) {
  const std::string serial = "VA-EXPAND";
  const nlohmann::json drive = {{"raid", "0"}, {"blocks", 995520}};
  nlohmann::json array = DiscoveryTest::ArrayOf({0, 1}, nlohmann::json::array({drive, drive}));
  LoadAndDiscover(Estate(serial, nlohmann::json::array({array})));
  const Common::shared_ptr<VirtualArray> model = OnlyArrayModel(serial);
  PhysicalDriveMap added(size_t(128));
  added.Set(2, true);
  model->AddPhysicalDrives(added, false, 0);
  const Core::OperationReturn result = model->Commit(false);
  VirtualArray::Release(model);
  ASSERT_TRUE(result.IsSuccess()) << Describe(result);

  Reenumerate();
  ASSERT_EQ(1u, Arrays(serial).size());
  const DevicePtr expanded = Arrays(serial)[0];
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2}), DataDrives(expanded));
  EXPECT_EQ("ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE", Text(expanded, "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
  // 995,520 blocks in 512-block strips over three drives.
  const uint64_t perDrive = StripedBlocksPerDrive(995520, 512, 3);
  EXPECT_EQ(perDrive, Number(LogicalDrive(serial, 0), "ATTR_NAME_BLOCKS_PER_DRIVE"));
  EXPECT_EQ(perDrive, Number(LogicalDrive(serial, 1), "ATTR_NAME_DATA_OFFSET"));
  EXPECT_EQ("ATTR_VALUE_RAID_0", Text(LogicalDrive(serial, 1), "ATTR_NAME_RAID"));
  EXPECT_EQ("0", Text(LogicalDrive(serial, 0), "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));
  // The second waits for the first.
  EXPECT_EQ("ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION", Text(LogicalDrive(serial, 1), "ATTR_NAME_STATUS"));

  const uint64_t half = perDrive * 1000 / kCommitBlocksPerSecond / 2;
  SelkSim::Control::AdvanceClock(int64_t(half));
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_STATUS_EXPANDING", Text(LogicalDrive(serial, 0), "ATTR_NAME_STATUS"));
  EXPECT_EQ(PercentAfter(half, perDrive), Text(LogicalDrive(serial, 0), "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));

  ASSERT_TRUE(PauseBackground(serial));
  SelkSim::Control::AdvanceClock(60000);
  Reenumerate();
  EXPECT_EQ(PercentAfter(half, perDrive), Text(LogicalDrive(serial, 0), "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));
  ASSERT_TRUE(ResumeBackground(serial));
  SelkSim::Control::AdvanceClock(int64_t(half / 2));
  Reenumerate();
  EXPECT_EQ(PercentAfter(half + half / 2, perDrive),
            Text(LogicalDrive(serial, 0), "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));

  // Both done: the new layout, nothing transforming.
  SelkSim::Control::AdvanceClock(int64_t(4 * perDrive * 1000 / kCommitBlocksPerSecond));
  Reenumerate();
  for (unsigned n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(LogicalDrive(serial, n), "ATTR_NAME_STATUS"));
    EXPECT_EQ("", Text(LogicalDrive(serial, n), "ATTR_NAME_EXPAND_PERCENT_COMPLETE"));
    EXPECT_EQ(perDrive, Number(LogicalDrive(serial, n), "ATTR_NAME_BLOCKS_PER_DRIVE"));
  }
  EXPECT_EQ("", Text(Arrays(serial)[0], "ATTR_NAME_IS_ARRAY_TRANSFORMING"));
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2}), DataDrives(Arrays(serial)[0]));
}

}  // namespace VirtualArrayCommitTest
