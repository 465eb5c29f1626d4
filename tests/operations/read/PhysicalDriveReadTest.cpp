// The physical-drive information read over simulated controllers: what a
// healthy drive shows by interface and media, and the states that change it
// (a failed drive, an erase on the controller's clock, a failed command).

#include <gtest/gtest.h>

#include "core/DeviceFinder.h"
#include "core/OperationTables.h"
#include "core/PassMemo.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/DeviceTree.h"
#include "discovery/DiscoveryText.h"
#include "operations/read/PhysicalDriveRead.h"
#include "registry/Startup.h"
#include "schema/ArrayController.h"
#include "schema/PhysicalDrive.h"
#include "selk/CacheSwitches.h"
#include "selk/CallCache.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/read/support/ReadEstate.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ReadTest::AddDrive;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// In 512-byte blocks this is about 600 GB. The erase tests derive their times from it: at 2^20
// blocks a second the whole drive takes 1117824 ms, rounded down.
const uint64_t kBlocks = 1172123568ull;

// The bay is one above the number, so the drives of one estate sit in different bays of box 1
// unless a test overrides a key.
json Drive(unsigned number, const char* interface, const char* media) {
  return json{{"number", number}, {"interface", interface}, {"media", media}, {"blocks", kBlocks},
              {"box", 1},         {"bay", number + 1}};
}

// The one controller of an estate with these drives, discovered under a new
// root. maxPhysicalDrives above 128 gives the controller per-drive erase words.
DevicePtr LoadDriveController(const std::vector<json>& drives, unsigned maxPhysicalDrives = 128) {
  json controller = Controller("PENRITH", "PD-READ", 1);
  controller["physicalDrives"] = json(drives);
  controller["maxPhysicalDrives"] = maxPhysicalDrives;
  return DiscoverOneController(OneControllerEstate(controller));
}

Core::OperationReturn Read(const DevicePtr& drive) {
  return Perform<Operations::ReadPhysicalDriveInfo>(drive);
}

// The pointer has to hold an ArrayController, as the result of the cast is used at once. The tests
// assert that the controller was found before they call this.
SELK_HANDLE HandleOf(const DevicePtr& controller) {
  return dynamic_cast<Schema::ArrayController*>(controller.Get())->ConcreteBMICDevice::GetHandle();
}

TEST(ReadPhysicalDriveInfo, HealthyDrivesByInterfaceAndMedia) {
  json sasDisk = Drive(0, "SAS", "rotating");
  json sataDisk = Drive(1, "SATA", "rotating");
  // 2048 differs from the 32768 blocks the other drives show, so the value has to come from the
  // drive itself.
  sataDisk["risBlocks"] = 2048;
  json sasSsd = Drive(2, "SAS", "solidState");
  json sataSsd = Drive(3, "SATA", "solidState");
  sataSsd["logicalPerPhysical"] = 8;  // 512-byte emulation of 4096-byte media
  sataSsd["box"] = 2;
  json native4k = Drive(4, "SAS", "rotating");
  native4k["blockLength"] = 4096;
  // 255 does not count as a bay number: the read gives ATTR_VALUE_BAY_UNKNOWN for it, while bays
  // such as 4 are shown as numbers.
  native4k["bay"] = 255;
  const DevicePtr controller = LoadDriveController({sasDisk, sataDisk, sasSsd, sataSsd, native4k});
  ASSERT_NE(nullptr, controller.Get());

  // blockSize is what the drive is addressed in and nativeBlockSize what its media uses. Drive 3
  // shows 512 and 4096, since 8 logical blocks make one physical; drive 4 shows 4096 for both. In
  // these cases rpiCapable goes with SAS against SATA, and wearGauge with solid state.
  struct Case {
    uint16_t number;
    const char* interface;
    const char* risBlocks;
    const char* blockSize;
    const char* nativeBlockSize;
    const char* box;
    const char* bay;
    const char* rpiCapable;
    bool wearGauge;
  };
  const Case cases[] = {
      {0, "ATTR_VALUE_INTERFACE_SAS", "32768", "512", "512", "1", "1", "ATTR_VALUE_RPI_CAPABLE_TRUE", false},
      {1, "ATTR_VALUE_INTERFACE_SATA", "2048", "512", "512", "1", "2", "ATTR_VALUE_RPI_CAPABLE_FALSE", false},
      {2, "ATTR_VALUE_INTERFACE_SAS_SSD", "32768", "512", "512", "1", "3", "ATTR_VALUE_RPI_CAPABLE_TRUE",
       true},
      {3, "ATTR_VALUE_INTERFACE_SATA_SSD", "32768", "512", "4096", "2", "4", "ATTR_VALUE_RPI_CAPABLE_FALSE",
       true},
      {4, "ATTR_VALUE_INTERFACE_SAS", "32768", "4096", "4096", "1", "ATTR_VALUE_BAY_UNKNOWN",
       "ATTR_VALUE_RPI_CAPABLE_TRUE", false},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.number);
    const DevicePtr drive = AddDrive(controller, entry.number);
    ASSERT_NE(nullptr, drive.Get());
    const Core::OperationReturn result = Read(drive);
    ASSERT_THAT(result, Succeeded());
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(drive, "ATTR_NAME_STATUS"));
    EXPECT_EQ(entry.interface, Text(drive, "ATTR_NAME_INTERFACE"));
    // Always in 512-byte blocks, whatever the drive's own block size.
    EXPECT_EQ(std::to_string(kBlocks), Text(drive, "ATTR_NAME_TOTAL_BLOCKS"));
    EXPECT_EQ(entry.risBlocks, Text(drive, "ATTR_NAME_RIS_BLOCKS"));
    // Drive 4 answers 4096 here although its total above is still 1172123568; counted in its own
    // blocks it would be an eighth, 146515446.
    EXPECT_EQ(entry.blockSize, Text(drive, "ATTR_NAME_BLOCK_SIZE"));
    EXPECT_EQ(entry.nativeBlockSize, Text(drive, "ATTR_NAME_NATIVE_BLOCK_SIZE"));
    EXPECT_EQ(entry.box, Text(drive, "ATTR_NAME_BOX"));
    EXPECT_EQ(entry.bay, Text(drive, "ATTR_NAME_BAY"));
    EXPECT_EQ(entry.rpiCapable, Text(drive, "ATTR_NAME_RPI_CAPABLE"));
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(drive, "ATTR_NAME_DRIVE_TYPE"));
    EXPECT_EQ(std::to_string(entry.number), Text(drive, "ATTR_NAME_DEVICE_NUMBER"));
    EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_ERASE_STATUS"));
    // Checked both ways: a solid-state drive must have the attribute and a rotating one must not.
    // The estate sets no wear, so the 2 percent below is the simulator's own figure for such a
    // drive.
    EXPECT_EQ(entry.wearGauge, drive->HasAttribute("ATTR_NAME_EXINFO_SUPPORTED"));
    if (entry.wearGauge) {
      EXPECT_EQ("ATTR_VALUE_EXINFO_SUPPORTED_TRUE", Text(drive, "ATTR_NAME_EXINFO_SUPPORTED"));
      EXPECT_EQ("2", Text(drive, "ATTR_NAME_EXINFO_SSD_UTILIZATION"));
    }
  }
}

TEST(ReadPhysicalDriveInfo, StatusFollowsTheControllersView) {
  json failed = Drive(1, "SAS", "rotating");
  failed["state"] = "failed";
  const DevicePtr controller =
      LoadDriveController({Drive(0, "SAS", "rotating"), failed, Drive(2, "SATA", "solidState")});
  ASSERT_NE(nullptr, controller.Get());
  const DevicePtr healthy = AddDrive(controller, 0);
  const DevicePtr broken = AddDrive(controller, 1);
  const DevicePtr ssd = AddDrive(controller, 2);
  ASSERT_THAT(Read(healthy), Succeeded());
  // Reading a failed drive succeeds: the command is answered, and the failure is the content of
  // the answer, not its outcome.
  ASSERT_THAT(Read(broken), Succeeded());
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(healthy, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILED", Text(broken, "ATTR_NAME_STATUS"));
  // A failed drive still reports its size and place.
  EXPECT_EQ(std::to_string(kBlocks), Text(broken, "ATTR_NAME_TOTAL_BLOCKS"));

  // The drive fails while the engine runs: the next read shows it.
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 2));
  ASSERT_THAT(Read(ssd), Succeeded());
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILED", Text(ssd, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_INTERFACE_SATA_SSD", Text(ssd, "ATTR_NAME_INTERFACE"));
}

TEST(ReadPhysicalDriveInfo, EraseProgressAdvancesWithTheControllersClock) {
  json erasing = Drive(1, "SAS", "rotating");
  // Pattern 3 is shown as ATTR_VALUE_ERASE_PATTERN_3, with no shift, unlike the estates of the
  // logical drives, where 2 is shown as pattern 3.
  erasing["erase"] = {{"state", "erasing"}, {"pattern", 3}};
  json queued = Drive(2, "SATA", "rotating");
  queued["erase"] = {{"state", "queued"}, {"pattern", 4}};
  json aborted = Drive(3, "SAS", "rotating");
  aborted["erase"] = {{"state", "aborted"}};
  // 256 is above the 128 up to which a controller keeps no per-drive erase words, so here each
  // drive's state, pattern and progress can be told.
  const DevicePtr controller =
      LoadDriveController({Drive(0, "SAS", "rotating"), erasing, queued, aborted}, 256);
  ASSERT_NE(nullptr, controller.Get());
  const DevicePtr idle = AddDrive(controller, 0);
  const DevicePtr drive = AddDrive(controller, 1);
  const DevicePtr waiting = AddDrive(controller, 2);
  const DevicePtr stopped = AddDrive(controller, 3);

  ASSERT_THAT(Read(idle), Succeeded());
  EXPECT_FALSE(idle->HasAttribute("ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(idle, "ATTR_NAME_STATUS"));

  ASSERT_THAT(Read(drive), Succeeded());
  EXPECT_EQ("ATTR_VALUE_STATUS_ERASE_IN_PROGRESS", Text(drive, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ERASING", Text(drive, "ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_3", Text(drive, "ATTR_NAME_ERASE_PATTERN"));
  EXPECT_EQ("0", Text(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));

  // The simulated controller overwrites 2^20 blocks a second.
  const int64_t wholeMs = int64_t(kBlocks * 1000 / (1u << 20));
  // wholeMs is 1172123568000 / 1048576 = 1117824, rounded down. Half of it, 558912 ms, erases
  // 586061709 blocks, just short of half the drive, and the percentage is cut to 49, not rounded
  // to 50.
  SelkSim::Control::AdvanceClock(wholeMs / 2);
  ASSERT_THAT(Read(drive), Succeeded());
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ERASING", Text(drive, "ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("49", Text(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));

  SelkSim::Control::AdvanceClock(wholeMs);
  ASSERT_THAT(Read(drive), Succeeded());
  // Done, the drive stays offline until it is enabled; its status says so.
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_COMPLETED", Text(drive, "ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_ERASE_COMPLETED", Text(drive, "ATTR_NAME_STATUS"));
  // Both were set by the earlier reads on this same device, so the read has to remove them once
  // there is no running erase to describe.
  EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_ERASE_PATTERN"));
  EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_ERASE_PERCENT_COMPLETE"));

  // A queued erase waits its turn whatever the clock says.
  ASSERT_THAT(Read(waiting), Succeeded());
  EXPECT_EQ("ATTR_VALUE_STATUS_ERASE_IN_PROGRESS", Text(waiting, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE", Text(waiting, "ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_4", Text(waiting, "ATTR_NAME_ERASE_PATTERN"));
  EXPECT_EQ("0", Text(waiting, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));

  ASSERT_THAT(Read(stopped), Succeeded());
  EXPECT_EQ("ATTR_VALUE_STATUS_ERASE_ABORTED", Text(stopped, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ABORTED", Text(stopped, "ATTR_NAME_ERASE_STATUS"));
  EXPECT_FALSE(stopped->HasAttribute("ATTR_NAME_ERASE_PATTERN"));
}

TEST(ReadPhysicalDriveInfo, ARunningEraseSurvivesARestartOfTheController) {
  json erasing = Drive(0, "SAS", "rotating");
  erasing["erase"] = {{"state", "erasing"}, {"pattern", 1}};
  // Only the simulator's model is wanted from this load; the controller found is not kept, and a
  // new one is discovered from the saved state below.
  ASSERT_NE(nullptr, LoadDriveController({erasing}, 256).Get());
  const int64_t wholeMs = int64_t(kBlocks * 1000 / (1u << 20));
  SelkSim::Control::AdvanceClock(wholeMs / 4);

  // The state the simulator would keep, loaded as a new process would.
  const json state = json::parse(SelkSim::Control::ModelJson());
  const json& kept = state["controllers"][0]["physicalDrives"][0]["erase"];
  EXPECT_EQ("erasing", kept["state"]);
  EXPECT_EQ(1, kept["pattern"]);
  const DevicePtr controller = DiscoverOneController(state);
  ASSERT_NE(nullptr, controller.Get());
  const DevicePtr drive = AddDrive(controller, 0);
  ASSERT_THAT(Read(drive), Succeeded());
  EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_1", Text(drive, "ATTR_NAME_ERASE_PATTERN"));
  // The 279456 ms before the save erased a little less than a quarter, cut to 24 percent. A state
  // that saved only that an erase runs, and not how far it was, would start again at 0 here.
  EXPECT_EQ("24", Text(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));
  SelkSim::Control::AdvanceClock(wholeMs / 4);
  ASSERT_THAT(Read(drive), Succeeded());
  // Another quarter brings the total to 558912 ms, the same half as in a run without a restart,
  // and the same 49.
  EXPECT_EQ("49", Text(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));
}

// Within one pass the drives of a controller may share one reading of its
// erase-state block, each still showing its own word, but a drive sees the
// controller's clock move exactly when an uncached read would: at once with
// the cache off, after its caches are cleared with the cache on.
TEST(ReadPhysicalDriveInfo, DrivesOfAPassShareTheEraseBlockOnlyAsTheCacheAnswersIt) {
  struct Case {
    const char* name;
    bool cacheOn;
    bool clearCaches;
    const char* percentAfterClock;
  };
  const Case cases[] = {
      {"cache off", false, false, "49"},
      {"cache on, cleared", true, true, "49"},
      {"cache on, kept", true, false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheModuleSwitches on{2, 1, 2, 2};
    if (c.cacheOn) ASSERT_EQ(0u, SetCacheModuleSwitches(&on));
    json erasing = Drive(1, "SAS", "rotating");
    erasing["erase"] = {{"state", "erasing"}, {"pattern", 2}};
    json queued = Drive(2, "SATA", "rotating");
    queued["erase"] = {{"state", "queued"}, {"pattern", 4}};
    const DevicePtr controller = LoadDriveController({Drive(0, "SAS", "rotating"), erasing, queued}, 256);
    ASSERT_NE(nullptr, controller.Get());
    EXPECT_EQ(c.cacheOn, CacheKeepsReplies(HandleOf(controller)));
    const DevicePtr idle = AddDrive(controller, 0);
    const DevicePtr drive = AddDrive(controller, 1);
    const DevicePtr waiting = AddDrive(controller, 2);
    {
      Core::PassMemo::Scope pass;
      // The erasing drive is read first, so its reading of the block may serve the two after it.
      // The idle drive must still show no erase, and the queued one its own pattern 4, not the 2
      // of the first.
      ASSERT_THAT(Read(drive), Succeeded());
      EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_2", Text(drive, "ATTR_NAME_ERASE_PATTERN"));
      EXPECT_EQ("0", Text(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));
      ASSERT_THAT(Read(idle), Succeeded());
      EXPECT_FALSE(idle->HasAttribute("ATTR_NAME_ERASE_STATUS"));
      ASSERT_THAT(Read(waiting), Succeeded());
      EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE", Text(waiting, "ATTR_NAME_ERASE_STATUS"));
      EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_4", Text(waiting, "ATTR_NAME_ERASE_PATTERN"));

      // Half of the erase time goes by while the pass is still open, which takes an up-to-date
      // answer from 0 to 49 percent and makes a remembered one visible as 0.
      SelkSim::Control::AdvanceClock(int64_t(kBlocks * 1000 / (1u << 20)) / 2);
      if (c.clearCaches) {
        // Clears the caches of this controller only and leaves the pass open, so whatever the pass
        // remembers must give way together with the cached reply.
        DeviceCacheSwitches clear{HandleOf(controller), 0, 0, 4};
        ASSERT_EQ(0u, SetDeviceCacheSwitches(&clear));
      }
      ASSERT_THAT(Read(drive), Succeeded());
      EXPECT_EQ(c.percentAfterClock, Text(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));
      // Holds in all three cases: at half time the erase is running in the old and the new answer
      // alike, so only the percentage tells them apart.
      EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ERASING", Text(drive, "ATTR_NAME_ERASE_STATUS"));
    }
    CacheModuleSwitches off{1, 1, 1, 1};
    SetCacheModuleSwitches(&off);
  }
}

TEST(ReadPhysicalDriveInfo, SmallControllersKeepNoPerDriveEraseWords) {
  json erasing = Drive(0, "SAS", "rotating");
  erasing["erase"] = {{"state", "erasing"}};
  // 128 is the largest size without erase words; the other erase tests pass 256.
  const DevicePtr controller = LoadDriveController({erasing}, 128);
  ASSERT_NE(nullptr, controller.Get());
  const DevicePtr drive = AddDrive(controller, 0);
  ASSERT_THAT(Read(drive), Succeeded());
  // The drive is offline for the erase, but no word tells how far it is.
  EXPECT_EQ("ATTR_VALUE_STATUS_ERASE_IN_PROGRESS", Text(drive, "ATTR_NAME_STATUS"));
  // The status still says that an erase is running, so it does not depend on the erase word. The
  // details do, and are left out rather than filled with a made-up value.
  EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_ERASE_STATUS"));
}

TEST(ReadPhysicalDriveInfo, AFailedCommandPublishesNothing) {
  const DevicePtr controller =
      LoadDriveController({Drive(0, "SAS", "rotating"), Drive(1, "SAS", "rotating")});
  ASSERT_NE(nullptr, controller.Get());
  const DevicePtr drive = AddDrive(controller, 0);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  // Armed just before the read and for one command, so the first command of the read is the one
  // that fails. The later read of the pulled drive meets no leftover fault and fails on its own
  // account.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(HandleOf(controller), 1, fault));
  const Core::OperationReturn result = Read(drive);
  EXPECT_THAT(result, Failed());
  EXPECT_TRUE(result.HasAttribute("ATTR_NAME_SCSI_SENSE_KEY"));
  for (const char* name : {"ATTR_NAME_STATUS", "ATTR_NAME_TOTAL_BLOCKS", "ATTR_NAME_RIS_BLOCKS",
                           "ATTR_NAME_BLOCK_SIZE", "ATTR_NAME_NATIVE_BLOCK_SIZE", "ATTR_NAME_INTERFACE"}) {
    EXPECT_FALSE(drive->HasAttribute(name)) << name;
  }

  // A drive the controller no longer has.
  ASSERT_TRUE(SelkSim::Control::RemoveDrive(0, 1));
  // The device can still be added to the tree after the drive is gone from the controller, so it
  // is the read that has to find it missing.
  const DevicePtr pulled = AddDrive(controller, 1);
  EXPECT_THAT(Read(pulled), Failed());
  EXPECT_FALSE(pulled->HasAttribute("ATTR_NAME_TOTAL_BLOCKS"));
}

TEST(ReadPhysicalDriveInfo, AFoundAgainDriveReadsItsRealTypeAgain) {
  const DevicePtr controller = LoadDriveController({Drive(0, "SAS", "rotating")});
  ASSERT_NE(nullptr, controller.Get());
  const DevicePtr drive = AddDrive(controller, 0);
  ASSERT_THAT(Read(drive), Succeeded());
  // A failed array creation marked it as a data drive.
  drive->SetAttribute(Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA"));
  // The next re-enumeration finds it again as unassigned, then reads it.
  EXPECT_EQ(drive.Get(), AddDrive(controller, 0).Get());
  // AddDrive gave back the same device, not a new one, so the wrong type was set on the very
  // device that is read here, and must be gone afterwards.
  ASSERT_THAT(Read(drive), Succeeded());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(drive, "ATTR_NAME_DRIVE_TYPE"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(drive, "ATTR_NAME_STATUS"));
  EXPECT_EQ(std::to_string(kBlocks), Text(drive, "ATTR_NAME_TOTAL_BLOCKS"));
  EXPECT_EQ("0", Text(drive, "ATTR_NAME_DEVICE_NUMBER"));
}

// The engine's own tree (one per process; the tests above use roots of
// their own): drive discovery publishes the drives, the start-up enabled
// read completes them on every re-enumeration.
TEST(ReadPhysicalDriveInfo, EveryReenumerationReadsTheDrivesAgain) {
  // Start-up operations have to be enabled before the rescan, since the test never reads a drive
  // itself: what the drives show comes from the operations run by the rescan.
  EnableStartupOperations(false);
  EXPECT_TRUE(IsOperationCatalogued("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_READ_PHYSICAL_DRIVE_INFO"));
  EXPECT_TRUE(IsOperationCatalogued("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_READ_EXTENDED_INFO"));
  EXPECT_TRUE(
      IsOperationCatalogued("ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", "OPERATION_READ_EXTENDED_INFO"));
  // Asserted, not expected: without drive discovery no drive would be found, and the rest of the
  // test would say nothing.
  ASSERT_TRUE(
      IsOperationCatalogued("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_PHYSICAL_DRIVES"));
  json controller = Controller("PENRITH", "PD-TREE", 3);
  json ssd = Drive(2, "SATA", "solidState");
  // 25536 hours are 1064 days. 95 percent worn in that time is 11.2 days a percent, so the 5
  // percent left last 56 days, which is just enough for the 56-day warning checked below.
  ssd["wear"] = {{"percentUsed", 95}, {"powerOnHours", 25536}};
  controller["physicalDrives"] = json::array({Drive(0, "SAS", "rotating"), Drive(1, "SAS", "rotating"), ssd});
  controller["arrays"] =
      json::array({{{"drives", {0, 1}}, {"logicalDrives", {{{"number", 0}, {"raid", "1"}}}}}});
  Load(OneControllerEstate(controller));
  const DevicePtr root = GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  auto find = [&](unsigned number) {
    Core::DeviceFinder finder(root);
    // The ID joins the second argument given to Controller above with the drive number, so drive 1
    // is AC:PD-TREE,PD:1.
    const std::string id = "AC:PD-TREE,PD:" + std::to_string(number);
    finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", id.c_str()));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  };
  DevicePtr data = find(1);
  DevicePtr loose = find(2);
  ASSERT_NE(nullptr, data.Get());
  ASSERT_NE(nullptr, loose.Get());
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(data, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_DATA", Text(data, "ATTR_NAME_DRIVE_TYPE"));
  EXPECT_EQ(std::to_string(kBlocks), Text(loose, "ATTR_NAME_TOTAL_BLOCKS"));
  // The start-up list has no SSD read for drives of the family: the
  // information read leaves the wear gauge.
  EXPECT_EQ("ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE", Text(loose, "ATTR_NAME_EXINFO_HAS_56DAY_WARNING"));

  // A failed array creation marked the unassigned drive as a data drive; the
  // controller fails a drive of the array.
  loose->SetAttribute(Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA"));
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  RescanDeviceTree(false, everything);
  // Both drives are looked up again, so the checks hold for what the tree contains after the
  // rescan and not for pointers from before it.
  data = find(1);
  loose = find(2);
  ASSERT_NE(nullptr, data.Get());
  ASSERT_NE(nullptr, loose.Get());
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(loose, "ATTR_NAME_DRIVE_TYPE"));
  EXPECT_EQ("ATTR_VALUE_INTERFACE_SATA_SSD", Text(loose, "ATTR_NAME_INTERFACE"));
  // Drive 1 was OK after the first scan and failed later, so this status can only come from a read
  // made during the second one.
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILED", Text(data, "ATTR_NAME_STATUS"));
}

}  // namespace
