// The logical configuration: set-configuration writes, the consistency of
// every command that reports it, drive faults and persistence.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"
#include "tests/support/TempDir.h"

namespace {

using namespace SelkBench;
namespace Control = SelkSim::Control;

constexpr const char* kIdentifyLogical = "IDENTIFY_LOGICAL_DRIVE";

// Six SAS drives: a RAID 5 array on 0-2 with spare 5 holding logical drive 0;
// drives 3 and 4 unassigned.
nlohmann::json SmallEstate(bool spare = true) {
  nlohmann::json controller = ControllerWith({Drive(), Drive(), Drive(), Drive(), Drive(), Drive()});
  std::vector<int> spares;
  if (spare) spares.push_back(5);
  // Logical drive 0 has 41,943,040 blocks. RAID 5 over three drives keeps two drives' worth of
  // data, so each drive holds 20,971,520 blocks; the rebuild and transformation times in the tests
  // below rest on that figure.
  controller["arrays"] = nlohmann::json::array({Array({0, 1, 2}, spares, {Logical(0, "5", 41943040)})});
  return {{"controllers", {controller}}};
}

// A configuration block as the engine builds one: the controller's empty
// block for the number, filled member by member.
std::vector<uint8_t> NewConfig(SELK_HANDLE controller, uint16_t number, std::vector<uint16_t> data,
                               uint8_t faultTolerance, uint64_t cylinders, uint64_t dataOffset,
                               std::vector<uint16_t> spares = {}) {
  // Starting from the controller's own reply (0x50) keeps the members not set here at the values
  // the controller gave them.
  Reply empty = Bmic(controller, 0x50, 0, number, 512);
  EXPECT_TRUE(empty.Good()) << empty;
  std::vector<uint8_t> block = empty.data;
  // This count has to match the bits set in the data map below. Writing the block back with a
  // count of 0 deletes the logical drive.
  SetField(block, kConfig, "wAssignedDrives", data.size());
  SetField(block, kConfig, "wFaultToleranceMode", faultTolerance);
  SetField(block, kConfig, "bDataDistributionMode", 2);
  SetField(block, kConfig, "wDistribution", 512);
  SetField(block, kConfig, "wBlockSize", 512);
  // The size follows from the geometry: cylinders x 255 heads x 32 sectors, so 1000 cylinders make
  // 8,160,000 blocks.
  SetField(block, kConfig, "logicalDriveParamTable.wMaxCylinders", cylinders);
  SetField(block, kConfig, "logicalDriveParamTable.bMaxHeads", 255);
  SetField(block, kConfig, "logicalDriveParamTable.bSectorsPerTrack", 32);
  SetField(block, kConfig, "dwDataOffset", dataOffset);
  SetField(block, kConfig, "dwSignature", 0x1234ABCD);
  size_t dataMap = Offset(kConfig, "pbBigDriveAssignmentMap");
  size_t spareMap = Offset(kConfig, "pbBigSpareAssignmentMap");
  // Drive d is bit d % 8 of byte d / 8: drives 3 and 4 give 0x18 in byte 0, and drive 40 is bit 0
  // of byte 5.
  for (uint16_t d : data) block[dataMap + d / 8] |= uint8_t(1 << (d % 8));
  for (uint16_t d : spares) block[spareMap + d / 8] |= uint8_t(1 << (d % 8));
  return block;
}

std::vector<uint16_t> DataDrives(const std::vector<uint8_t>& config) {
  return DriveMap(config, kConfig, "dwDriveAssignmentMap", "pbBigDriveAssignmentMap",
                  "wOffsetToExtendedDriveAssignmentMap", 128);
}

std::vector<uint16_t> StatusMap(const std::vector<uint8_t>& status, const char* shortMap, const char* bigMap,
                                const char* extended) {
  return DriveMap(status, kStatus, shortMap, bigMap, extended, 128);
}

uint8_t UnitStatus(SELK_HANDLE controller, uint16_t number) {
  // The tests below use these states: 0 is OK, 1 failed, 2 not configured, 3 running without a
  // failed drive, 5 rebuilding onto a spare, 10 transforming, 12 waiting to transform and 18
  // initialising parity.
  Reply status = Bmic(controller, 0x12, 0, number, 1536);
  EXPECT_TRUE(status.Good()) << status;
  return uint8_t(Field(status.data, kStatus, "bUnitStatus"));
}

uint64_t RoleBits(SELK_HANDLE controller, uint16_t drive) {
  // Of the two bits kept, 0x20 marks a data drive and 0x40 a spare; 0 means that the drive belongs
  // to no array.
  Reply reply = IdentifyPhysical(controller, drive);
  EXPECT_TRUE(reply.Good()) << reply;
  return Field(reply.data, kDrive, "bMoreDeviceFlags") & 0x60;
}

// The state file is a setting of the simulator, not of the test, so it is reset both before the
// scenario is loaded and after the test. A path named by one test therefore does not stay in force
// for the next.
class ConfigurationTest : public testing::Test {
 protected:
  void SetUp() override {
    Control::SetStateFile("");
    Load(SmallEstate());
    m_controller = Controllers()[0];
  }
  void TearDown() override { Control::SetStateFile(""); }
  SELK_HANDLE m_controller = nullptr;
};

TEST_F(ConfigurationTest, ACreatedLogicalDriveIsReportedAlikeByEveryCommand) {
  EXPECT_EQ(RoleBits(m_controller, 3), 0u) << "unassigned before";
  // Drives 3 and 4 as a mirror (fault tolerance 2), starting at block 0 because nothing else lies
  // on them.
  std::vector<uint8_t> block = NewConfig(m_controller, 1, {3, 4}, 2, 1000, 0);
  Reply set = BmicOut(m_controller, 0x51, 0, 1, block);
  ASSERT_TRUE(set.Good()) << set << " " << Control::LastRefusal();

  Reply identify = Bmic(m_controller, 0x11, 0, 0, 512);
  EXPECT_EQ(Field(identify.data, kIdentify, "bConfiguredLogicalDrives"), 2u);

  Reply logical = Bmic(m_controller, 0x10, 0, 1, 512);
  ASSERT_TRUE(logical.Good()) << logical;
  uint64_t blocks = 1000u * 255 * 32;
  EXPECT_EQ(Field(logical.data, kIdentifyLogical, "dwBlocksOnVolume"), blocks);
  EXPECT_EQ(Field(logical.data, kIdentifyLogical, "bFaultToleranceMode"), 2u);
  EXPECT_EQ(UnitStatus(m_controller, 1), 0);

  Reply config = Bmic(m_controller, 0x50, 0, 1, 512);
  EXPECT_EQ(DataDrives(config.data), (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(Field(config.data, kConfig, "dwSignature"), 0x1234ABCDu) << "kept as written";
  EXPECT_EQ(Field(config.data, kConfig, "dwBlocksOnVolume"), blocks) << "computed by the controller";
  EXPECT_EQ(Field(config.data, kConfig, "dwBlocksPerDrive"), blocks) << "a mirror keeps one copy per drive";

  std::vector<SELK_HANDLE> volumes = Children(m_controller, SELK_KIND_LOCAL_LOGICAL_DRIVE);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(Number(volumes[1]), 1u);
  _SELK_LOGICAL_DRIVE_INFO record;
  ASSERT_EQ(Read(volumes[1], SELK_INFO_LOGICAL_DRIVE, record), 0u);
  // The identifier in the library's record and the one in the controller's 0x10 reply must be the
  // same 16 bytes, or one volume would appear under two identities.
  EXPECT_EQ(std::vector<uint8_t>(record.uniqueId, record.uniqueId + 16),
            std::vector<uint8_t>(logical.data.begin() + Offset(kIdentifyLogical, "bPage83Identifier"),
                                 logical.data.begin() + Offset(kIdentifyLogical, "bPage83Identifier") + 16));
  Reply capacity = Scsi(volumes[1], {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
  ASSERT_TRUE(capacity.Good()) << capacity;
  // READ CAPACITY (0x25) answers the address of the last block, high byte first, so 8,160,000
  // blocks are reported as 8,159,999.
  uint64_t last =
      uint64_t(capacity.data[0]) << 24 | capacity.data[1] << 16 | capacity.data[2] << 8 | capacity.data[3];
  EXPECT_EQ(last + 1, blocks);

  EXPECT_EQ(RoleBits(m_controller, 3), 0x20u);
  EXPECT_EQ(RoleBits(m_controller, 4), 0x20u);
  EXPECT_EQ(RoleBits(m_controller, 5), 0x40u);

  // Deleting it: the same commands agree again.
  SetField(block, kConfig, "wAssignedDrives", 0);
  // The same block with no assigned drives deletes the logical drive; its drives become free
  // again.
  ASSERT_TRUE(BmicOut(m_controller, 0x51, 0, 1, block).Good());
  EXPECT_EQ(Field(Bmic(m_controller, 0x11, 0, 0, 512).data, kIdentify, "bConfiguredLogicalDrives"), 1u);
  EXPECT_EQ(UnitStatus(m_controller, 1), 2) << "not configured";
  // Sense key 5 is ILLEGAL REQUEST: the number no longer names a logical drive.
  EXPECT_EQ(Bmic(m_controller, 0x10, 0, 1, 512).SenseKey(), 5);
  EXPECT_EQ(Children(m_controller, SELK_KIND_LOCAL_LOGICAL_DRIVE).size(), 1u);
  // The handle was taken while the volume existed, and it must turn invalid instead of answering
  // with old data.
  EXPECT_EQ(Read(volumes[1], SELK_INFO_LOGICAL_DRIVE, record), SELK_STATUS_INVALID_HANDLE);
  EXPECT_EQ(RoleBits(m_controller, 3), 0u);
}

// A RAID 5 logical drive made through a configuration write that asks for
// rapid parity initialisation is offline while it initialises, on the
// simulator's clock, in a minute and a half however large it is; a restart
// from the state file goes on at the same pace. One that leaves it to the
// background (the default) is OK at once.
TEST_F(ConfigurationTest, ANewLogicalDriveWithRapidParityInitialisesItOnTheSimulatorsClock) {
  ZavoTest::TempDir dir;
  Control::SetStateFile(dir.Path() + "/state.json");
  Load(SmallEstate(false));
  m_controller = Controllers()[0];
  Control::AdvanceClock(0);
  std::vector<uint8_t> background = NewConfig(m_controller, 1, {3, 4, 5}, 3, 1000, 0);
  ASSERT_TRUE(BmicOut(m_controller, 0x51, 0, 1, background).Good()) << Control::LastRefusal();
  EXPECT_EQ(UnitStatus(m_controller, 1), 0) << "initialised in the background";
  // Number 1 is deleted so that the same number and drives can be used again, this time with rapid
  // initialisation.
  SetField(background, kConfig, "wAssignedDrives", 0);
  ASSERT_TRUE(BmicOut(m_controller, 0x51, 0, 1, background).Good()) << Control::LastRefusal();

  std::vector<uint8_t> block = NewConfig(m_controller, 1, {3, 4, 5}, 3, 65535, 0);
  SetField(block, kConfig, "bFastParityInitialization", 1);
  ASSERT_TRUE(BmicOut(m_controller, 0x51, 0, 1, block).Good()) << Control::LastRefusal();
  // The whole share of one drive is the work to do, so it is what should be left before the clock
  // moves.
  const uint64_t perDrive = Field(Bmic(m_controller, 0x50, 0, 1, 512).data, kConfig, "dwBlocksPerDrive");
  const auto left = [&](SELK_HANDLE controller) {
    return Field(Bmic(controller, 0x12, 0, 1, 1536).data, kStatus, "dwBlocksLeftToRecover");
  };
  EXPECT_EQ(UnitStatus(m_controller, 1), 18) << "initialising parity";
  EXPECT_EQ(left(m_controller), perDrive);
  EXPECT_EQ(UnitStatus(m_controller, 0), 0) << "a drive of the scenario is left as it was";

  Control::AdvanceClock(45 * 1000);
  // After 45 of the 90 seconds half should be left, within one percent of a drive's share.
  EXPECT_NEAR(double(left(m_controller)), perDrive / 2.0, perDrive / 100.0);
  // Now at 89 seconds, one short of the end; the next step reaches 91.
  Control::AdvanceClock(44 * 1000);
  EXPECT_EQ(UnitStatus(m_controller, 1), 18) << "not done before its time";
  Control::AdvanceClock(2 * 1000);
  EXPECT_EQ(UnitStatus(m_controller, 1), 0) << "done in a minute and a half";

  // The state file holds the work as it stood at the last change (the
  // creation); a restart goes on from there at the drive's own pace.
  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  SELK_HANDLE controller = Controllers()[0];
  // The saved work is the full 90 seconds, since advancing the clock did not save anything. So 88
  // seconds after the restart it still runs, and at 91 it is done, although the first run had
  // finished already.
  Control::AdvanceClock(88 * 1000);
  EXPECT_EQ(UnitStatus(controller, 1), 18);
  Control::AdvanceClock(3 * 1000);
  EXPECT_EQ(UnitStatus(controller, 1), 0);
}

TEST_F(ConfigurationTest, ASecondLogicalDriveJoinsTheArrayThatHoldsItsDrives) {
  Reply first = Bmic(m_controller, 0x50, 0, 0, 512);
  // The first block behind logical drive 0 on each member drive: where its data starts plus what
  // it takes per drive.
  uint64_t end = Field(first.data, kConfig, "dwDataOffset") + Field(first.data, kConfig, "dwBlocksPerDrive");
  // The same data drives and the same spare as logical drive 0 put the new one into the existing
  // array instead of a new one.
  std::vector<uint8_t> block = NewConfig(m_controller, 1, {0, 1, 2}, 3, 500, end, {5});
  ASSERT_TRUE(BmicOut(m_controller, 0x51, 0, 1, block).Good()) << Control::LastRefusal();
  // Failing a drive of the array now degrades both of its logical drives.
  ASSERT_TRUE(Control::FailDrive(0, 0));
  EXPECT_EQ(UnitStatus(m_controller, 0), 5);
  EXPECT_EQ(UnitStatus(m_controller, 1), 5);
}

TEST_F(ConfigurationTest, ConfigurationsAControllerWouldNotAcceptAreRefused) {
  Reply first = Bmic(m_controller, 0x50, 0, 0, 512);
  uint64_t end = Field(first.data, kConfig, "dwDataOffset") + Field(first.data, kConfig, "dwBlocksPerDrive");
  // Drive 4 fails before the table is built, because the case with a failed data drive depends on
  // it.
  ASSERT_TRUE(Control::FailDrive(0, 4));
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    uint16_t number;
  } cases[] = {
      {"data drives shared with another array", NewConfig(m_controller, 1, {2, 3}, 2, 100, 0), 1},
      {"a failed data drive", NewConfig(m_controller, 1, {3, 4}, 2, 100, 0), 1},
      {"RAID 5 on two drives", NewConfig(m_controller, 1, {3, 4}, 3, 100, 0), 1},
      {"a drive that does not exist", NewConfig(m_controller, 1, {3, 40}, 2, 100, 0), 1},
      {"past the end of its drive", NewConfig(m_controller, 1, {3}, 0, 100, 1172000000), 1},
      {"overlapping the first logical drive", NewConfig(m_controller, 1, {0, 1, 2}, 3, 500, end - 512), 1},
      {"another array's spare as data drive", NewConfig(m_controller, 1, {3, 5}, 2, 100, 0), 1},
      {"a data drive as its own spare", NewConfig(m_controller, 1, {3}, 0, 100, 0, {3}), 1},
      {"short of a whole block", std::vector<uint8_t>(200, 0), 1},
  };
  // Each refusal must look like one to the host (SCSI status 2, sense key 5) and also leave a
  // reason in LastRefusal for whoever reads the simulator.
  for (const Case& c : cases) {
    Reply reply = BmicOut(m_controller, 0x51, 0, c.number, c.block);
    EXPECT_EQ(reply.scsiStatus, 2) << c.what;
    EXPECT_EQ(reply.SenseKey(), 5) << c.what;
    EXPECT_FALSE(Control::LastRefusal().empty()) << c.what;
  }
  // wAssignedDrives disagreeing with the data map.
  std::vector<uint8_t> mismatch = NewConfig(m_controller, 1, {3}, 0, 100, 0);
  SetField(mismatch, kConfig, "wAssignedDrives", 2);
  EXPECT_EQ(BmicOut(m_controller, 0x51, 0, 1, mismatch).Asc(), 0x26);
  // A number past the controller's range.
  EXPECT_EQ(BmicOut(m_controller, 0x51, 0, 64, NewConfig(m_controller, 1, {3}, 0, 100, 0)).Asc(), 0x24);
  EXPECT_EQ(Field(Bmic(m_controller, 0x11, 0, 0, 512).data, kIdentify, "bConfiguredLogicalDrives"), 1u)
      << "nothing changed";
}

// The size every command reports for logical drive number of the controller.
uint64_t ReportedBlocks(SELK_HANDLE controller, uint16_t number) {
  Reply identify = Bmic(controller, 0x10, 0, number, 512);
  EXPECT_TRUE(identify.Good()) << identify;
  const uint64_t onVolume = Field(identify.data, kIdentifyLogical, "dwBlocksOnVolume");
  // The 32-bit field reads 0xFFFFFFFF when the size is in the 64-bit field instead. A volume of
  // 2^32 + 2048 blocks is read from the big field, one of 2,000,000 from the small one.
  const uint64_t blocks = onVolume == 0xFFFFFFFFu
                              ? Field(identify.data, kIdentifyLogical, "qwBigBlocksInLogicalDrive")
                              : onVolume;
  Reply config = Bmic(controller, 0x50, 0, number, 512);
  const uint64_t configured = Field(config.data, kConfig, "dwBlocksOnVolume") == 0xFFFFFFFFu
                                  ? Field(config.data, kConfig, "qwBigBlocksInLogicalDrive")
                                  : Field(config.data, kConfig, "dwBlocksOnVolume");
  // Identify and configuration each apply that rule to their own fields, and both must arrive at
  // the same size.
  EXPECT_EQ(configured, blocks) << "logical drive " << number;
  return blocks;
}

// A scenario's logical drives: their sizes are kept exactly (whole cylinders
// or not, within the cylinder table's reach or past it), and each lies right
// behind the one before it unless the scenario places it further on.
TEST(ScenarioLayout, SizesAreExactAndEachLogicalDriveFollowsTheOneBefore) {
  const uint64_t sizes[] = {
      2000000,     // 245 cylinders of 255 x 32 and 800 blocks
      8160000,     // 1,000 whole cylinders
      600000000,   // 63 sectors a track, not whole cylinders
      1200000000,  // past 65,535 cylinders of 63 sectors
  };
  nlohmann::json logical = nlohmann::json::array();
  for (uint16_t n = 0; n < 4; ++n) logical.push_back(Logical(n, "5", sizes[n]));
  // The first three need about 305 million blocks per drive (610,160,000 / 2), so starting at
  // 500,000,000 leaves a gap that only an explicit offset can explain.
  logical[3]["dataOffset"] = 500000000;
  nlohmann::json controller = ControllerWith({Drive(), Drive(), Drive()});
  controller["arrays"] = nlohmann::json::array({Array({0, 1, 2}, {}, logical)});
  Load({{"controllers", {controller}}});
  SELK_HANDLE c = Controllers()[0];
  uint64_t end = 0;
  for (uint16_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ReportedBlocks(c, n), sizes[n]);
    Reply config = Bmic(c, 0x50, 0, n, 512);
    // The first starts at 0, the next two start where the one before ended, and the fourth must
    // keep its own offset.
    EXPECT_EQ(Field(config.data, kConfig, "dwDataOffset"), n == 3 ? 500000000u : end);
    end = Field(config.data, kConfig, "dwDataOffset") + Field(config.data, kConfig, "dwBlocksPerDrive");
  }
  // The state form keeps them as they are.
  const std::string state = Control::ModelJson();
  std::string error;
  // Loading the model's own JSON again must not round the sizes. Handles are enumerated again in
  // the loop below because the estate was replaced.
  ASSERT_TRUE(Control::LoadScenarioText(state, &error)) << error;
  for (uint16_t n = 0; n < 4; ++n) EXPECT_EQ(ReportedBlocks(Controllers()[0], n), sizes[n]);
}

// Logical drives above 2^32 - 1 blocks: a family that supports them says so
// and takes them; one that does not refuses them.
TEST(ScenarioLayout, OnlyFamiliesWithLargeLogicalDrivesTakeThem) {
  const struct {
    const char* model;
    bool large;
  } cases[] = {{"PENRITH", true}, {"TAVISH", true}, {"GARVIN", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    // With 4,000,000,000 blocks a drive there is room enough: 2^32 blocks on a three-drive RAID 5
    // need 2,147,483,648 per drive. A refusal is therefore about the controller family and not
    // about space.
    const nlohmann::json big = Drive("SAS", "rotating", 4000000000);
    nlohmann::json controller = ControllerWith({big, big, big, big, big, big});
    controller["model"] = c.model;
    controller["arrays"] = nlohmann::json::array({Array({0, 1, 2}, {}, {Logical(0, "5", 2000000)})});
    Load({{"controllers", {controller}}});
    SELK_HANDLE handle = Controllers()[0];
    // Bit 0x80 is how a controller says that it takes large logical drives; it must agree with
    // what the writes below are allowed to do.
    EXPECT_EQ((Field(Bmic(handle, 0x11, 0, 0, 512).data, kIdentify, "bMoreControllerFlags") & 0x80) != 0,
              c.large);
    // RAID 5 over drives 3 to 5: 4,294,967,296 blocks as set and as changed.
    std::vector<uint8_t> block = NewConfig(handle, 1, {3, 4, 5}, 3, 0xFFFF, 0);
    // The cylinder field is at its 16-bit maximum and cannot express this size, so the 64-bit
    // field carries it.
    SetField(block, kConfig, "qwBigBlocksInLogicalDrive", 1ull << 32);
    EXPECT_EQ(BmicOut(handle, 0x51, 0, 1, block).Good(), c.large) << Control::LastRefusal();
    std::vector<uint8_t> first = Bmic(handle, 0x50, 0, 0, 512).data;
    SetField(first, kConfig, "logicalDriveParamTable.wMaxCylinders", 0xFFFF);
    // Changing an existing drive (0x54) has to follow the same limit as creating one (0x51), so
    // logical drive 0 is grown past 2^32 as well.
    SetField(first, kConfig, "qwBigBlocksInLogicalDrive", (1ull << 32) + 2048);
    EXPECT_EQ(BmicOut(handle, 0x54, 0, 0, first).Good(), c.large) << Control::LastRefusal();
    // A refused change must leave the old 2,000,000 blocks in place.
    EXPECT_EQ(ReportedBlocks(handle, 0), c.large ? (1ull << 32) + 2048 : 2000000u);
  }
}

TEST_F(ConfigurationTest, AFailedDriveDegradesItsLogicalDrivesUntilTheSpareIsRebuilt) {
  // Loaded again without the spare, since with one the failure would start a rebuild (status 5)
  // instead of leaving the logical drive at status 3.
  Load(SmallEstate(false));
  m_controller = Controllers()[0];
  // The reason given here is what the drive's identify reply must report below.
  ASSERT_TRUE(Control::FailDrive(0, 1, 0x13));
  EXPECT_FALSE(Control::FailDrive(0, 1)) << "already failed";
  EXPECT_EQ(UnitStatus(m_controller, 0), 3) << "interim recovery";
  Reply status = Bmic(m_controller, 0x12, 0, 0, 1536);
  EXPECT_EQ(
      StatusMap(status.data, "dwDriveFailureMap", "pbBigDriveFailureMap", "wOffsetToExtendedDriveFailureMap"),
      (std::vector<uint16_t>{1}));
  Reply drive = IdentifyPhysical(m_controller, 1);
  ASSERT_TRUE(drive.Good()) << "a failed drive is still there";
  EXPECT_EQ(Field(drive.data, kDrive, "bLastFailureReason"), 0x13u);
  // A failed drive still counts among the six; only a pulled one leaves the enumeration.
  EXPECT_EQ(Children(m_controller, SELK_KIND_PHYSICAL_DRIVE).size(), 6u);

  // RAID 5 survives one missing drive, so the second failure takes the logical drive from 3 to 1.
  ASSERT_TRUE(Control::FailDrive(0, 2));
  EXPECT_EQ(UnitStatus(m_controller, 0), 1) << "two failures lose a RAID 5";
}

TEST_F(ConfigurationTest, ASpareTakesOverAndRebuildsOnTheSimulatorsClock) {
  ASSERT_TRUE(Control::FailDrive(0, 1));
  Reply status = Bmic(m_controller, 0x12, 0, 0, 1536);
  EXPECT_EQ(Field(status.data, kStatus, "bUnitStatus"), 5u) << "recovering";
  EXPECT_EQ(
      StatusMap(status.data, "dwActiveSpareMap", "pbBigActiveSpareMap", "wOffsetToExtendedActiveSpareMap"),
      (std::vector<uint16_t>{5}));
  // The drive being rebuilt is the spare that receives the data, 5, and not the failed drive 1.
  EXPECT_EQ(Field(status.data, kStatus, "wExtendedDriveRebuilding"), 5u);
  uint64_t left = Field(status.data, kStatus, "dwBlocksLeftToRecover");
  EXPECT_GT(left, 0u);
  Control::AdvanceClock(1000);
  uint64_t later = Field(Bmic(m_controller, 0x12, 0, 0, 1536).data, kStatus, "dwBlocksLeftToRecover");
  EXPECT_LT(later, left);
  // An hour is far more than needed: 20,971,520 blocks at 1,048,576 a second take 20 seconds.
  Control::AdvanceClock(3600 * 1000);
  EXPECT_EQ(UnitStatus(m_controller, 0), 0) << "rebuilt onto the spare";
  // After the rebuild drive 5 holds data but keeps the spare's role bit, because the failed drive
  // has not been replaced.
  EXPECT_EQ(RoleBits(m_controller, 5), 0x40u) << "still the array's spare";
}

TEST_F(ConfigurationTest, APulledDriveLeavesTheEstate) {
  // The handle is taken before the drive is pulled, to see what a host gets that still holds it.
  SELK_HANDLE drive = Children(m_controller, SELK_KIND_PHYSICAL_DRIVE)[3];
  ASSERT_TRUE(Control::RemoveDrive(0, 3));
  EXPECT_EQ(Children(m_controller, SELK_KIND_PHYSICAL_DRIVE).size(), 5u);
  EXPECT_EQ(Number(drive), 0xFFFFFFFFu);
  // INQUIRY fails in the library itself, not with a SCSI status, because no device is left to
  // answer.
  EXPECT_EQ(Scsi(drive, {0x12, 0, 0, 0, 96, 0}, 96).status, SELK_STATUS_DEVICE_NOT_RESPONDING);
  EXPECT_EQ(IdentifyPhysical(m_controller, 3).SenseKey(), 5);
  Reply identify = Bmic(m_controller, 0x11, 0, 0, 512);
  std::vector<uint16_t> present = DriveMap(identify.data, kIdentify, "dwDrivePresentMap",
                                           "pbBigDrivePresentMap", "wOffsetToExtendedDrivePresentMap", 128);
  EXPECT_EQ(std::count(present.begin(), present.end(), 3), 0);
  // Drive 0 carries data of the array, unlike drive 3, so pulling it starts the spare just as a
  // failure would.
  ASSERT_TRUE(Control::RemoveDrive(0, 0));
  EXPECT_EQ(UnitStatus(m_controller, 0), 5) << "the spare stands in for the pulled data drive";
}

TEST_F(ConfigurationTest, AWrittenConfigurationSurvivesARestartFromTheStateFile) {
  ZavoTest::TempDir dir;
  std::string state = dir.Path() + "/state.json";
  Control::SetStateFile(state);
  std::vector<uint8_t> block = NewConfig(m_controller, 1, {3, 4}, 2, 1000, 0);
  ASSERT_TRUE(BmicOut(m_controller, 0x51, 0, 1, block).Good()) << Control::LastRefusal();
  // This failure adds to the saved state, so the restart has to bring back the failed drive and
  // the working spare as well as the written configuration.
  ASSERT_TRUE(Control::FailDrive(0, 2));
  // The reply is kept before the restart, so that the whole block can be compared and not just the
  // fields set by the test.
  Reply written = Bmic(m_controller, 0x50, 0, 1, 512);
  std::vector<SELK_HANDLE> before = Children(m_controller, SELK_KIND_LOCAL_LOGICAL_DRIVE);
  _SELK_LOGICAL_DRIVE_INFO volumeBefore;
  ASSERT_EQ(Read(before[1], SELK_INFO_LOGICAL_DRIVE, volumeBefore), 0u);
  std::ifstream file(state);
  ASSERT_TRUE(file.good()) << "the state file was written";

  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  // Handles from before the restart are not reused; everything is enumerated again.
  SELK_HANDLE controller = Controllers()[0];
  EXPECT_NE(controller, m_controller) << "a new start gives new handles";
  Reply reread = Bmic(controller, 0x50, 0, 1, 512);
  EXPECT_EQ(reread.data, written.data);
  EXPECT_EQ(Field(Bmic(controller, 0x11, 0, 0, 512).data, kIdentify, "bConfiguredLogicalDrives"), 2u);
  std::vector<SELK_HANDLE> after = Children(controller, SELK_KIND_LOCAL_LOGICAL_DRIVE);
  ASSERT_EQ(after.size(), 2u);
  _SELK_LOGICAL_DRIVE_INFO volumeAfter;
  ASSERT_EQ(Read(after[1], SELK_INFO_LOGICAL_DRIVE, volumeAfter), 0u);
  EXPECT_EQ(0, std::memcmp(&volumeBefore, &volumeAfter, sizeof volumeAfter));
  EXPECT_EQ(UnitStatus(controller, 0), 5) << "the failed drive and its spare came back too";
  // FailDrive was called without a reason, and 0x0B is the one recorded in that case.
  EXPECT_EQ(Field(IdentifyPhysical(controller, 2).data, kDrive, "bLastFailureReason"), 0x0Bu);
}

// A transformation holds the original layout until it is done; a state
// written after that (by a later change) starts again without it, as the
// controller had it.
TEST_F(ConfigurationTest, AFinishedTransformationHoldsNoOriginalLayoutAfterARestart) {
  ZavoTest::TempDir dir;
  Control::SetStateFile(dir.Path() + "/state.json");
  Control::AdvanceClock(0);
  const auto held = [](SELK_HANDLE controller) {
    // Bit 0x02 of the configuration flags says that the original layout is still held.
    return (Field(Bmic(controller, 0x50, 0, 0, 512).data, kConfig, "bConfigurationFlags") & 0x02) != 0;
  };
  std::vector<uint8_t> block = Bmic(m_controller, 0x50, 0, 0, 512).data;
  // A doubled strip size is a new layout on the same drives, enough to make the controller rewrite
  // the data.
  SetField(block, kConfig, "wDistribution", 2 * Field(block, kConfig, "wDistribution"));
  ASSERT_TRUE(BmicOut(m_controller, 0x54, 0, 0, block).Good()) << Control::LastRefusal();
  EXPECT_TRUE(held(m_controller));
  EXPECT_EQ(UnitStatus(m_controller, 0), 10) << "transforming";
  Control::AdvanceClock(3600 * 1000);
  EXPECT_EQ(UnitStatus(m_controller, 0), 0);
  EXPECT_FALSE(held(m_controller));
  // Creating another logical drive is the later change: it writes the state file again now that
  // the transformation is over. Without it the file would still hold the state from when the
  // transformation began.
  std::vector<uint8_t> later = NewConfig(m_controller, 1, {3, 4}, 2, 1000, 0);
  ASSERT_TRUE(BmicOut(m_controller, 0x51, 0, 1, later).Good()) << Control::LastRefusal();

  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  SELK_HANDLE controller = Controllers()[0];
  EXPECT_FALSE(held(controller));
  EXPECT_EQ(UnitStatus(controller, 0), 0);
  // The drives must be those of the finished layout, with nothing of the original mixed in.
  EXPECT_EQ(DataDrives(Bmic(controller, 0x50, 0, 0, 512).data), (std::vector<uint16_t>{0, 1, 2}));
}

// A logical drive whose transformation waits behind another of its array
// still waits after a restart from the state file, holding the layout it
// had: the array's transformations go on one at a time, in their order.
TEST_F(ConfigurationTest, ATransformationWaitingItsTurnStillWaitsAfterARestart) {
  ZavoTest::TempDir dir;
  Control::SetStateFile(dir.Path() + "/state.json");
  nlohmann::json estate = SmallEstate();
  // The second logical drive has the same size and lies in the same array, so both transformations
  // take equally long and have to share one queue.
  estate["controllers"][0]["arrays"][0]["logicalDrives"].push_back(Logical(1, "5", 41943040));
  Load(estate);
  m_controller = Controllers()[0];
  Control::AdvanceClock(0);
  std::vector<uint64_t> strips;
  for (uint16_t number : {0, 1}) {
    std::vector<uint8_t> block = Bmic(m_controller, 0x50, 0, number, 512).data;
    strips.push_back(Field(block, kConfig, "wDistribution"));
    SetField(block, kConfig, "wDistribution", 2 * strips.back());
    // Both changes are accepted because they concern one array; the second is queued, which shows
    // as 12 next to the running 10.
    ASSERT_TRUE(BmicOut(m_controller, 0x54, 0, number, block).Good()) << Control::LastRefusal();
  }
  const auto statuses = [](SELK_HANDLE controller) {
    return std::vector<int>{UnitStatus(controller, 0), UnitStatus(controller, 1)};
  };
  EXPECT_EQ(statuses(m_controller), (std::vector<int>{10, 12}));

  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  const SELK_HANDLE controller = Controllers()[0];
  EXPECT_EQ(statuses(controller), (std::vector<int>{10, 12})) << "the second waits as it did";
  // Command 0x55 answers the layout a drive is being changed from. The waiting drive must still
  // give its old strip size, although 0x50 was already written with the new one.
  const Reply original = Bmic(controller, 0x55, 0, 1, 512);
  ASSERT_TRUE(original.Good()) << original;
  EXPECT_EQ(Field(original.data, kConfig, "wDistribution"), strips[1]);
  // Each rewrites 20971520 blocks per drive at 1048576 a second.
  Control::AdvanceClock(21 * 1000);
  EXPECT_EQ(statuses(controller), (std::vector<int>{0, 10})) << "its turn once the first is done";
  Control::AdvanceClock(20 * 1000);
  EXPECT_EQ(statuses(controller), (std::vector<int>{0, 0}));
}

// SENSE ORIGINAL CONFIGURATION answers the layout being transformed from,
// its level, strip and drives, also after a restart from the state file; a
// state file whose original layout names other drives than its original
// drives says two things and is refused.
TEST_F(ConfigurationTest, TheOriginalLayoutIsTheOneTransformedFrom) {
  ZavoTest::TempDir dir;
  const std::string state = dir.Path() + "/state.json";
  Control::SetStateFile(state);
  Control::AdvanceClock(0);
  // The configuration before the change, the reference for each later comparison.
  const std::vector<uint8_t> before = Bmic(m_controller, 0x50, 0, 0, 512).data;
  std::vector<uint8_t> block = before;
  SetField(block, kConfig, "wDistribution", 2 * Field(block, kConfig, "wDistribution"));
  ASSERT_TRUE(BmicOut(m_controller, 0x54, 0, 0, block).Good()) << Control::LastRefusal();
  // Run before and after the restart. The ASSERT inside returns only from the lambda, so a failure
  // in the first run does not keep the second from running.
  const auto checkOriginal = [&](SELK_HANDLE controller) {
    const Reply original = Bmic(controller, 0x55, 0, 0, 512);
    ASSERT_TRUE(original.Good()) << original;
    EXPECT_EQ(Field(original.data, kConfig, "wDistribution"), Field(before, kConfig, "wDistribution"));
    EXPECT_EQ(Field(original.data, kConfig, "wFaultToleranceMode"),
              Field(before, kConfig, "wFaultToleranceMode"));
    EXPECT_EQ(DataDrives(original.data), DataDrives(before));
    // The original layout is an ordinary configuration in itself and must not carry the flag of a
    // running transformation.
    EXPECT_EQ(Field(original.data, kConfig, "bConfigurationFlags") & 0x02, 0u);
    EXPECT_EQ(Field(Bmic(controller, 0x50, 0, 0, 512).data, kConfig, "wDistribution"),
              2 * Field(before, kConfig, "wDistribution"));
  };
  checkOriginal(m_controller);
  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_EQ(Control::StartupMessage(), "");
  checkOriginal(Controllers()[0]);

  nlohmann::json written = nlohmann::json::parse(std::ifstream(state));
  nlohmann::json* logical = nullptr;
  // Searches the whole document for the object with the original block, so the test does not
  // depend on where the state file keeps it. The pointer refers into written, which therefore must
  // stay in place until it has been edited and saved.
  const std::function<void(nlohmann::json&)> find = [&](nlohmann::json& node) {
    if (node.is_object() && node.contains("originalConfigBlock")) logical = &node;
    if (node.is_structured())
      for (nlohmann::json& child : node) find(child);
  };
  find(written);
  ASSERT_NE(logical, nullptr) << written.dump(1).substr(0, 2000);
  (*logical)["originalDrives"] = {0, 1};
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the restart reads it.
  std::ofstream(state, std::ios::trunc) << written.dump();
  // The restart itself succeeds; the refused state file shows up only in the startup message,
  // which names the member at fault.
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_NE(Control::StartupMessage().find("originalConfigBlock"), std::string::npos)
      << Control::StartupMessage();
}

// The controller transforms one array at a time: while one array's
// transformation runs, another array's new layout is refused and changes
// nothing, its layout written back unchanged is taken, and once the first is
// done the new layout is taken.
TEST_F(ConfigurationTest, AnotherArraysNewLayoutIsRefusedWhileATransformationRuns) {
  Control::AdvanceClock(0);
  const std::vector<uint8_t> made = NewConfig(m_controller, 1, {3, 4}, 2, 1000, 0);
  ASSERT_TRUE(BmicOut(m_controller, 0x51, 0, 1, made).Good()) << Control::LastRefusal();
  // Takes the block by value, so second stays as read. It is compared after the refusal and used
  // once more after the first transformation ends.
  const auto doubled = [](std::vector<uint8_t> block) {
    SetField(block, kConfig, "wDistribution", 2 * Field(block, kConfig, "wDistribution"));
    return block;
  };
  ASSERT_TRUE(BmicOut(m_controller, 0x54, 0, 0, doubled(Bmic(m_controller, 0x50, 0, 0, 512).data)).Good())
      << Control::LastRefusal();
  ASSERT_EQ(UnitStatus(m_controller, 0), 10) << "transforming";

  const std::vector<uint8_t> second = Bmic(m_controller, 0x50, 0, 1, 512).data;
  // Writing back an unchanged layout starts no transformation, so it is taken even now.
  EXPECT_TRUE(BmicOut(m_controller, 0x54, 0, 1, second).Good()) << Control::LastRefusal();
  const Reply refused = BmicOut(m_controller, 0x54, 0, 1, doubled(second));
  EXPECT_FALSE(refused.Good());
  // Sense key 2 with ASC 0x04 is NOT READY: the request is valid and can be repeated later, unlike
  // sense key 5 for a configuration that is wrong in itself.
  EXPECT_EQ(refused.SenseKey(), 0x02) << refused;
  EXPECT_EQ(refused.Asc(), 0x04) << refused;
  // The refused write must not have left part of the new layout behind.
  EXPECT_EQ(Bmic(m_controller, 0x50, 0, 1, 512).data, second);
  EXPECT_EQ(UnitStatus(m_controller, 1), 0);

  // An hour ends the first transformation; the same request that was refused must now be accepted.
  Control::AdvanceClock(3600 * 1000);
  ASSERT_EQ(UnitStatus(m_controller, 0), 0);
  EXPECT_TRUE(BmicOut(m_controller, 0x54, 0, 1, doubled(second)).Good()) << Control::LastRefusal();
  EXPECT_EQ(UnitStatus(m_controller, 1), 10) << "transforming";
}

// A rebuild named in the scenario's array form runs from the start, onto
// the spare that stands in for the failed drive.
TEST_F(ConfigurationTest, ARebuildNamedInTheArrayFormRunsFromTheStart) {
  nlohmann::json estate = SmallEstate();
  nlohmann::json& controller = estate["controllers"][0];
  controller["physicalDrives"][0]["state"] = "failed";
  // Both parts are needed: the drive's own failed state above, and this entry pairing failed drive
  // 0 with spare 5.
  controller["activeSpares"] = {{{"drive", 0}, {"spare", 5}}};
  // Two seconds of the simulated controller's rebuild (2^20 blocks a second).
  controller["arrays"][0]["logicalDrives"][0]["rebuildBlocksLeft"] = uint64_t(2) << 20;
  Load(estate);
  m_controller = Controllers()[0];
  EXPECT_EQ(UnitStatus(m_controller, 0), 5) << "rebuilding";
  Control::AdvanceClock(2000);
  EXPECT_EQ(UnitStatus(m_controller, 0), 0) << "rebuilt";
}

// While a logical drive rebuilds the controller starts no transformation,
// of any array, and says so in its identify reply; a new logical drive in
// free space is still made, a layout written back unchanged still taken.
// Once the rebuild is done the new layout is taken.
TEST_F(ConfigurationTest, NoNewLayoutIsTakenWhileALogicalDriveRebuilds) {
  Control::AdvanceClock(0);
  const auto expandDisabled = [&] {
    // Bit 0x80 tells the host that no new layout is accepted at present. It has to go on with the
    // rebuild and off again when the rebuild ends.
    return Field(Bmic(m_controller, 0x11, 0, 0, 512).data, kIdentify, "bExpandDisableCode") & 0x80;
  };
  EXPECT_EQ(expandDisabled(), 0u);
  ASSERT_TRUE(Control::FailDrive(0, 0));
  ASSERT_EQ(UnitStatus(m_controller, 0), 5) << "rebuilding onto spare 5";
  EXPECT_EQ(expandDisabled(), 0x80u);

  // Creating a logical drive on the free drives 3 and 4 moves no existing data, so the rebuild
  // does not stand in its way.
  const std::vector<uint8_t> made = NewConfig(m_controller, 1, {3, 4}, 2, 1000, 0);
  ASSERT_TRUE(BmicOut(m_controller, 0x51, 0, 1, made).Good()) << Control::LastRefusal();
  const std::vector<uint8_t> second = Bmic(m_controller, 0x50, 0, 1, 512).data;
  EXPECT_TRUE(BmicOut(m_controller, 0x54, 0, 1, second).Good()) << Control::LastRefusal();
  // A changed copy is kept beside second: the one serves to show that the refusal changed nothing,
  // the other is sent again after the rebuild.
  std::vector<uint8_t> doubled = second;
  SetField(doubled, kConfig, "wDistribution", 2 * Field(second, kConfig, "wDistribution"));
  const Reply refused = BmicOut(m_controller, 0x54, 0, 1, doubled);
  EXPECT_FALSE(refused.Good());
  EXPECT_EQ(refused.SenseKey(), 0x02) << refused;
  EXPECT_EQ(refused.Asc(), 0x04) << refused;
  // The layout must read back exactly as before the refused write.
  EXPECT_EQ(Bmic(m_controller, 0x50, 0, 1, 512).data, second);

  Control::AdvanceClock(3600 * 1000);
  ASSERT_EQ(UnitStatus(m_controller, 0), 0) << "rebuilt";
  EXPECT_EQ(expandDisabled(), 0u);
  // The very block that was refused is now taken, so the rebuild was the only obstacle.
  EXPECT_TRUE(BmicOut(m_controller, 0x54, 0, 1, doubled).Good()) << Control::LastRefusal();
  EXPECT_EQ(UnitStatus(m_controller, 1), 10) << "transforming";
}

TEST_F(ConfigurationTest, AStateFileThatCannotBeReadIsSetAsideWithItsFault) {
  ZavoTest::TempDir dir;
  std::string state = dir.Path() + "/state.json";
  // This is valid JSON of the wrong shape: physicalDrives is a number where a list belongs, so the
  // fault is found in the content and not by the parser.
  std::ofstream(state) << "{\"controllers\": [ {\"model\": \"PENRITH\", \"physicalDrives\": 3} ]}";
  Control::SetStateFile(state);
  std::string error;
  // A bad state file does not make the restart fail. The problem is reported in the startup
  // message, which has to name the file and the place inside it.
  EXPECT_TRUE(Control::Restart(&error)) << error;
  const std::string message = Control::StartupMessage();
  EXPECT_NE(message.find(state), std::string::npos) << message;
  EXPECT_NE(message.find("/controllers/0/physicalDrives"), std::string::npos) << message;
  EXPECT_EQ(SelkInitStatus(), 0u) << "started from the scenario";
  // Reset here because dir is destroyed when the test body ends, which is before TearDown runs.
  Control::SetStateFile("");
}

}  // namespace
