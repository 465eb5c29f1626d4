// The logical-drive information read over simulated estates: what a healthy
// drive of each RAID level shows, and how failed drives, rebuilds onto
// spares, erases and controller flags change it.

#include <gtest/gtest.h>

#include "common/Any.h"
#include "common/Map.h"
#include "core/PassMemo.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "operations/read/ExpandRebuildRead.h"
#include "operations/read/LogicalDriveRead.h"
#include "schema/ArrayController.h"
#include "selk/CacheSwitches.h"
#include "selk/CallCache.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/read/support/ReadEstate.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using namespace ReadTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

constexpr uint64_t kReserved = 0x8000;  // blocks the controller keeps at the end of each drive

// One controller with `drives` drives and the given arrays.
void LoadLogicalDriveController(size_t drives, const json& arrays, unsigned cacheMB = 1024) {
  json controller = Controller("PENRITH", "R2-LD-01", 3);
  controller["cacheMB"] = cacheMB;
  controller["physicalDrives"] = Drives(drives);
  controller["arrays"] = arrays;
  Load(OneControllerEstate(controller));
}

// The arrays are searched in order and the number is compared as text, because attributes hold
// strings: 2 is looked up as "2". A number found under no array gives an empty pointer, which a
// caller has to test.
DevicePtr Drive(const LogicalTree& tree, unsigned number) {
  for (const DevicePtr& array : tree.arrays) {
    DevicePtr found = ChildWith(array, "ATTR_NAME_DRIVE_NUMBER", std::to_string(number));
    if (found.Get() != nullptr) return found;
  }
  return DevicePtr();
}

// The drive, read; fails the test when the read fails.
DevicePtr ReadDrive(const LogicalTree& tree, unsigned number) {
  DevicePtr drive = Drive(tree, number);
  EXPECT_NE(nullptr, drive.Get()) << "logical drive " << number;
  // EXPECT carries on after a failure, and ASSERT cannot be used in a function that returns a
  // value, so the null case has to leave by hand before the read would use the pointer.
  if (drive.Get() == nullptr) return drive;
  Core::OperationReturn result = Perform<Operations::ReadLogicalDriveInfo>(drive);
  EXPECT_THAT(result, Succeeded());
  return drive;
}

// Keys are spare drives and values the failed drives they stand in for, so {3, 1} means spare 3
// replaces drive 1. The copy into a std::map lets a test compare the whole list in one
// expectation.
std::map<uint16_t, uint16_t> ActiveSpares(const DevicePtr& drive) {
  Common::Any box = drive->GetPrivateAttribute("ATTR_NAME_ACTIVE_SPARE_FOR_LIST");
  const Common::map<uint16_t, uint16_t>* list = Common::AnyCast<Common::map<uint16_t, uint16_t>>(box);
  std::map<uint16_t, uint16_t> result;
  // No list at all is a failure, while an empty one is a normal answer. A test that expects no
  // spares therefore still checks that the read published the list.
  if (list == nullptr) {
    ADD_FAILURE() << "no active-spare list";
    return result;
  }
  for (Common::map<uint16_t, uint16_t>::const_iterator it = list->Begin(); it != list->End(); ++it) {
    result[it->first] = it->second;
  }
  return result;
}

TEST(ReadLogicalDriveInfo, HealthyDriveOfEachRaidLevel) {
  // drives counts all members, dataDrives those left after mirrors and parity. RAID 6 over 5
  // drives loses two to parity and keeps 3; RAID 60 over 8 drives is two groups of 4 that lose two
  // each and keep 4 in all.
  const struct {
    const char* raid;
    unsigned drives;
    unsigned dataDrives;
    const char* name;
    const char* parityGroups;  // "" where the level has none
  } cases[] = {
      {"0", 2, 2, "ATTR_VALUE_RAID_0", ""},    {"1", 2, 1, "ATTR_VALUE_RAID_1", ""},
      {"5", 4, 3, "ATTR_VALUE_RAID_5", ""},    {"6", 5, 3, "ATTR_VALUE_RAID_6", ""},
      {"10", 4, 2, "ATTR_VALUE_RAID_10", ""},  {"50", 6, 4, "ATTR_VALUE_RAID_50", "2"},
      {"60", 8, 4, "ATTR_VALUE_RAID_60", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raid);
    std::vector<unsigned> members;
    for (unsigned i = 0; i < c.drives; ++i) members.push_back(i);
    // Whole cylinders (255 x 32 blocks) and whole strips on every data drive.
    const uint64_t perDrive = 512ull * 8160;
    // perDrive is 512 x 8160 = 4177920 blocks, a multiple of both the 8160-block cylinder and the
    // 512-block strip, so no rounding enters the expected sizes. For RAID 5 over 4 drives the
    // usable size is 3 x 4177920 = 12533760 blocks.
    const uint64_t blocks = perDrive * c.dataDrives;
    LoadLogicalDriveController(c.drives,
                               json::array({ArrayOf(members, json::array({{{"raid", c.raid},
                                                                           {"number", 2},
                                                                           {"blocks", blocks},
                                                                           {"stripBlocks", 512},
                                                                           {"label", "payroll"}}}))}));
    LogicalTree tree = DiscoverLogicalTree();
    DevicePtr drive = ReadDrive(tree, 2);
    ASSERT_NE(nullptr, drive.Get());
    EXPECT_EQ(c.name, Text(drive, "ATTR_NAME_RAID"));
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(drive, "ATTR_NAME_STATUS"));
    EXPECT_EQ(std::to_string(blocks), Text(drive, "ATTR_NAME_USEABLE_BLOCKS"));
    // Total counts what the drive occupies on all members, mirrors and parity included: 4 x
    // 4177920 = 16711680 for the RAID 5 case against 12533760 usable.
    EXPECT_EQ(std::to_string(perDrive * c.drives), Text(drive, "ATTR_NAME_TOTAL_BLOCKS"));
    EXPECT_EQ("512", Text(drive, "ATTR_NAME_STRIPE_SIZE"));
    EXPECT_EQ("32", Text(drive, "ATTR_NAME_SECTORS"));
    EXPECT_EQ("0", Text(drive, "ATTR_NAME_DATA_OFFSET"));
    EXPECT_EQ("2", Text(drive, "ATTR_NAME_DRIVE_NUMBER"));
    EXPECT_EQ(c.parityGroups, Text(drive, "ATTR_NAME_PARITY_GROUP_COUNT"));
    EXPECT_EQ("payroll", Text(drive, "ATTR_NAME_LOGICAL_DRIVE_NAME"));
    EXPECT_EQ("ATTR_VALUE_CACHING_ASSOCIATION_NONE", Text(drive, "ATTR_NAME_CACHING_ASSOCIATION"));
    EXPECT_EQ("ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA", Text(drive, "ATTR_NAME_LOGICAL_DRIVE_TYPE"));
    EXPECT_EQ("ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED", Text(drive, "ATTR_NAME_ARRAY_ACCELERATOR"));
    EXPECT_EQ("ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE",
              Text(drive, "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR"));
    EXPECT_NE("", Text(drive, "ATTR_NAME_SIGNATURE"));
    EXPECT_EQ("0", Text(drive, "ATTR_NAME_SIGNATURE_OTHER"));
    // These attributes describe states a healthy drive is not in. They have to be absent, not
    // merely empty, so HasAttribute is asked and not Text.
    EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_PRIMARY_LUN"));
    EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_REBUILD_PERCENT_COMPLETE"));
    EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_MEDIA_EXCHANGE_READY"));
    EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_ERASE_STATUS"));
    EXPECT_TRUE(ActiveSpares(drive).empty());
  }
}

TEST(ReadLogicalDriveInfo, SecondDriveOfAnArrayStartsBehindTheFirst) {
  // 255 strips per drive each.
  LoadLogicalDriveController(
      3, json::array({ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", 261120}},
                                                      {{"raid", "5"}, {"blocks", 261120}}}))}));
  LogicalTree tree = DiscoverLogicalTree();
  EXPECT_EQ("0", Text(ReadDrive(tree, 0), "ATTR_NAME_DATA_OFFSET"));
  // The offset counts blocks on each member, not blocks of the logical drive. RAID 5 over 3 drives
  // spreads 261120 usable blocks over 2 data drives, 130560 on each (255 strips of 512), and the
  // second drive starts there.
  EXPECT_EQ("130560", Text(ReadDrive(tree, 1), "ATTR_NAME_DATA_OFFSET"));
}

TEST(ReadLogicalDriveInfo, FailedDriveWithoutSpareLeavesInterimRecovery) {
  LoadLogicalDriveController(4, json::array({ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}}})),
                                             ArrayOf({3}, json::array({{{"raid", "0"}}}))}));
  // Each array loses one member. RAID 5 over drives 0 to 2 still has its data through parity,
  // while the RAID 0 on drive 3 alone has nothing to recover from, so the same kind of failure
  // gives two different states.
  ASSERT_TRUE(Control::FailDrive(0, 1));
  ASSERT_TRUE(Control::FailDrive(0, 3));
  LogicalTree tree = DiscoverLogicalTree();
  EXPECT_EQ("ATTR_VALUE_STATUS_INTERIM_RECOVERY", Text(ReadDrive(tree, 0), "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILED", Text(ReadDrive(tree, 1), "ATTR_NAME_STATUS"));
}

// Within one pass the logical drives' replies may be read once and shared by
// the arrays and the drives, but a drive sees a failure exactly when an
// uncached read would: at once with the cache off, after the caches are
// cleared with the cache on, never while the cache still answers the old one.
TEST(ReadLogicalDriveInfo, DrivesOfAPassSeeAFailureAsTheCacheAnswersIt) {
  struct Case {
    const char* name;
    bool cacheOn;
    bool clearCaches;
    const char* statusAfterFailure;
  };
  const Case cases[] = {
      {"cache off", false, false, "ATTR_VALUE_STATUS_INTERIM_RECOVERY"},
      {"cache on, cleared", true, true, "ATTR_VALUE_STATUS_INTERIM_RECOVERY"},
      {"cache on, kept", true, false, "ATTR_VALUE_STATUS_OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheModuleSwitches on{2, 1, 2, 2};
    if (c.cacheOn) ASSERT_EQ(0u, SetCacheModuleSwitches(&on));
    LoadLogicalDriveController(4, json::array({ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}}})),
                                               ArrayOf({3}, json::array({{{"raid", "0"}}}))}));
    LogicalTree tree = DiscoverLogicalTree();
    const SELK_HANDLE handle =
        dynamic_cast<Schema::ArrayController*>(tree.controller.Get())->ConcreteBMICDevice::GetHandle();
    // Confirms that the switch reached this controller. Without this check a cache that stayed off
    // would show up only later, as a wrong status in the kept case.
    EXPECT_EQ(c.cacheOn, CacheKeepsReplies(handle));
    {
      // The scope opens the pass and the closing brace ends it, so the reads before and after the
      // failure belong to the same pass. That is the situation in which a reply kept from the
      // first reads could hide the failure.
      Core::PassMemo::Scope pass;
      EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(ReadDrive(tree, 0), "ATTR_NAME_STATUS"));
      EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(ReadDrive(tree, 1), "ATTR_NAME_STATUS"));
      ASSERT_TRUE(Control::FailDrive(0, 1));
      if (c.clearCaches) {
        // Only the cache behind this handle is cleared; the pass stays open. A reply remembered by
        // the pass must therefore not outlive the cached one.
        DeviceCacheSwitches clear{handle, 0, 0, 4};
        ASSERT_EQ(0u, SetDeviceCacheSwitches(&clear));
      }
      EXPECT_EQ(c.statusAfterFailure, Text(ReadDrive(tree, 0), "ATTR_NAME_STATUS"));
      EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(ReadDrive(tree, 1), "ATTR_NAME_STATUS"));
    }
    // These switches name no controller, so a cache left on would carry over into the next case
    // and the tests after it.
    CacheModuleSwitches off{1, 1, 1, 1};
    SetCacheModuleSwitches(&off);
  }
}

TEST(ReadLogicalDriveInfo, RebuildOntoActiveSpareAdvancesWithTheClock) {
  // RAID 5 over 3 drives, 10485760 blocks on each: the rebuild writes 1048576
  // blocks per simulated second.
  LoadLogicalDriveController(
      4, json::array({ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", 2ull * 10485760}}}), {3})}));
  LogicalTree tree = DiscoverLogicalTree();
  // The failure comes after discovery and the clock has not moved since, so the first read finds
  // the rebuild onto spare 3 begun but with nothing written yet: recovering, at 0 percent.
  ASSERT_TRUE(Control::FailDrive(0, 1));
  DevicePtr drive = ReadDrive(tree, 0);
  EXPECT_EQ("ATTR_VALUE_STATUS_RECOVERING", Text(drive, "ATTR_NAME_STATUS"));
  EXPECT_EQ("0", Text(drive, "ATTR_NAME_REBUILD_PERCENT_COMPLETE"));
  EXPECT_EQ((std::map<uint16_t, uint16_t>{{3, 1}}), ActiveSpares(drive));

  Control::AdvanceClock(4000);
  // 4000 ms at 1048576 blocks a second write 4194304 of the 10485760 blocks, which is 40 percent.
  drive = ReadDrive(tree, 0);
  EXPECT_EQ("40", Text(drive, "ATTR_NAME_REBUILD_PERCENT_COMPLETE"));

  Control::AdvanceClock(7000);
  // Now 11000 ms have passed, more than the 10000 ms the whole rebuild takes. The read has to
  // remove the percentage that the one before left on the same device.
  drive = ReadDrive(tree, 0);
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(drive, "ATTR_NAME_STATUS"));
  EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_REBUILD_PERCENT_COMPLETE"));
  // The spare keeps standing in for the failed drive.
  EXPECT_EQ((std::map<uint16_t, uint16_t>{{3, 1}}), ActiveSpares(drive));
}

TEST(ReadLogicalDriveInfo, EraseStateFromTheEraseWord) {
  const uint64_t perDrive = 10485760;  // ten simulated seconds of erasing
  LoadLogicalDriveController(
      6, json::array(
             {ArrayOf(
                  {0, 1},
                  json::array(
                      {{{"raid", "1"}, {"number", 0}, {"blocks", perDrive}, {"erasing", {{"pattern", 2}}}}})),
              ArrayOf({2, 3}, json::array({{{"raid", "1"},
                                            {"number", 1},
                                            {"blocks", perDrive},
                                            {"erasing", {{"pattern", 0}, {"queued", true}}}}})),
              ArrayOf({4, 5}, json::array({{{"raid", "1"}, {"number", 2}, {"blocks", perDrive}}}))}));
  LogicalTree tree = DiscoverLogicalTree();
  Control::AdvanceClock(2500);
  DevicePtr erasing = ReadDrive(tree, 0);
  EXPECT_EQ("ATTR_VALUE_STATUS_ERASE_IN_PROGRESS", Text(erasing, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_ERASING", Text(erasing, "ATTR_NAME_ERASE_STATUS"));
  // The estate numbers a logical drive's patterns from 0 and the attribute from 1, so 2 is shown
  // as pattern 3 and the 0 of the queued drive below as pattern 1.
  EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_3", Text(erasing, "ATTR_NAME_ERASE_PATTERN"));
  // 2500 ms erase 2621440 of 10485760 blocks, a quarter. The queued drive below has seen the same
  // clock but has not begun, so it stays at 0.
  EXPECT_EQ("25", Text(erasing, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));

  DevicePtr queued = ReadDrive(tree, 1);
  EXPECT_EQ("ATTR_VALUE_STATUS_ERASE_IN_PROGRESS", Text(queued, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE", Text(queued, "ATTR_NAME_ERASE_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_PATTERN_1", Text(queued, "ATTR_NAME_ERASE_PATTERN"));
  EXPECT_EQ("0", Text(queued, "ATTR_NAME_ERASE_PERCENT_COMPLETE"));

  EXPECT_FALSE(ReadDrive(tree, 2)->HasAttribute("ATTR_NAME_ERASE_STATUS"));

  // Done, the drive stays offline until it is enabled; its status says the
  // erase completed, and the progress reads between full reads keep that.
  Control::AdvanceClock(10000);
  // 12500 ms are now past the 10000 ms the erase needs. The pattern and percentage published by
  // the earlier read belong to a running erase and have to be taken away again.
  erasing = ReadDrive(tree, 0);
  EXPECT_EQ("ATTR_VALUE_STATUS_ERASE_COMPLETED", Text(erasing, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_ERASE_STATUS_COMPLETED", Text(erasing, "ATTR_NAME_ERASE_STATUS"));
  EXPECT_FALSE(erasing->HasAttribute("ATTR_NAME_ERASE_PATTERN"));
  EXPECT_FALSE(erasing->HasAttribute("ATTR_NAME_ERASE_PERCENT_COMPLETE"));
  EXPECT_THAT(Perform<Operations::ReadExpandRebuildInfo>(erasing), Succeeded());
  EXPECT_EQ("ATTR_VALUE_STATUS_ERASE_COMPLETED", Text(erasing, "ATTR_NAME_STATUS"));
}

TEST(ReadLogicalDriveInfo, ReportedFlagsComeAndGoWithTheController) {
  LoadLogicalDriveController(
      4,
      json::array(
          {ArrayOf({0, 1},
                   json::array(
                       {{{"raid", "1"}, {"number", 0}, {"mediaExchanged", true}, {"expandFailure", 0x83}}})),
           ArrayOf({2, 3}, json::array({{{"raid", "1"}, {"number", 1}}}))}));
  LogicalTree tree = DiscoverLogicalTree();
  DevicePtr flagged = ReadDrive(tree, 0);
  EXPECT_EQ("ATTR_VALUE_MEDIA_EXCHANGE_READY_TRUE", Text(flagged, "ATTR_NAME_MEDIA_EXCHANGE_READY"));
  EXPECT_EQ("ATTR_VALUE_EXPAND_FAILURE_TRUE", Text(flagged, "ATTR_NAME_EXPAND_FAILURE"));

  // A value left from an earlier read goes when the controller stops reporting it.
  DevicePtr clean = Drive(tree, 1);
  clean->SetAttribute(Core::Attribute("ATTR_NAME_MEDIA_EXCHANGE_READY",
                                      Core::AttributeValue("ATTR_VALUE_MEDIA_EXCHANGE_READY_TRUE")));
  clean->SetAttribute(
      Core::Attribute("ATTR_NAME_EXPAND_FAILURE", Core::AttributeValue("ATTR_VALUE_EXPAND_FAILURE_TRUE")));
  // The return value is not needed: the read works on the same device that clean points to. Since
  // the controller reports neither flag for this drive, the read has to remove both attributes,
  // not just refrain from setting them.
  ReadDrive(tree, 1);
  EXPECT_FALSE(clean->HasAttribute("ATTR_NAME_MEDIA_EXCHANGE_READY"));
  EXPECT_FALSE(clean->HasAttribute("ATTR_NAME_EXPAND_FAILURE"));
}

TEST(ReadLogicalDriveInfo, ControllerCacheMissingDisablesTheAccelerator) {
  // The last argument sets cacheMB to 0. The drive itself is described like a healthy one, so both
  // accelerator attributes have to follow from the controller.
  LoadLogicalDriveController(2, json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}}}))}), 0);
  LogicalTree tree = DiscoverLogicalTree();
  DevicePtr drive = ReadDrive(tree, 0);
  EXPECT_EQ("ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED", Text(drive, "ATTR_NAME_ARRAY_ACCELERATOR"));
  EXPECT_EQ("ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED",
            Text(drive, "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR"));
}

TEST(ReadLogicalDriveInfo, IoBypassAcceleratorOnlyWhereTheControllerBypasses) {
  LoadLogicalDriveController(
      2, json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}, {"ioBypass", true}}}))}));
  LogicalTree tree = DiscoverLogicalTree(true);
  DevicePtr drive = ReadDrive(tree, 0);
  EXPECT_EQ("ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS",
            Text(drive, "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR"));
  // The estate still has ioBypass set on the drive; only the controller's own mark is taken away.
  // The second read then falls back to the controller cache, so the drive's flag alone does not
  // decide.
  tree.controller->RemovePrivateAttribute("ATTR_NAME_IO_BYPASS_SUPPORTED");
  drive = ReadDrive(tree, 0);
  EXPECT_EQ("ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE",
            Text(drive, "ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR"));
}

TEST(ReadLogicalDriveInfo, FailedCommandIsTheResultAndPublishesNothing) {
  LoadLogicalDriveController(2, json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}}}))}));
  LogicalTree tree = DiscoverLogicalTree();
  DevicePtr drive = Drive(tree, 0);
  ASSERT_NE(nullptr, drive.Get());
  Control::Fault fault;
  // Sense key 5 is ILLEGAL REQUEST in the SCSI standard, and the result gives it as decimal text,
  // "5".
  fault.sense = Control::SenseData(0x05, 0x24);
  // Armed after discovery and for one command only, so discovery cannot use the fault up and the
  // first command of the read meets it.
  ASSERT_TRUE(Control::FailNextCommands(dynamic_cast<ConcreteBMICDevice*>(tree.controller.Get())->GetHandle(),
                                        1, fault));
  Core::OperationReturn result = Perform<Operations::ReadLogicalDriveInfo>(drive);
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("5", result.GetValueString("ATTR_NAME_SCSI_SENSE_KEY"));
  EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_RAID"));
  EXPECT_FALSE(drive->HasAttribute("ATTR_NAME_STATUS"));
}

}  // namespace
