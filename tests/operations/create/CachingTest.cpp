// The SSD caching configuration on the simulated controller: the cache RAM
// table and its size rules, a cache drive made from either end and paired
// with its data drive, a refused pairing taken back, and clearing a
// controller that holds a caching pair.

#include <gtest/gtest.h>

#include <cstring>

#include "operations/create/CacheRamTable.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/create/support/CreateEstate.h"
#include "tests/support/OperationResults.h"
#include "tests/support/TempDir.h"

using namespace CreateTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

const char kCachingArray[] = "OPERATION_WRITE_CREATE_CACHING_ARRAY";
const char kCachingDrive[] = "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE";

// A report of the given valid length with one algorithm entry.
std::vector<uint8_t> RamReport(uint16_t validLength, uint32_t memory, uint8_t type, uint8_t bytesPerLine,
                               uint16_t header, uint8_t cacheBits, uint8_t dataBits) {
  std::vector<uint8_t> report(512, 0);
  report[0] = uint8_t(validLength);
  report[1] = uint8_t(validLength >> 8);
  std::memcpy(&report[7], &memory, 4);
  report[11] = type;
  report[12] = bytesPerLine;
  report[13] = uint8_t(header);
  report[14] = uint8_t(header >> 8);
  report[16] = cacheBits;
  report[17] = dataBits;
  return report;
}

TEST(CacheRamTable, SizesFollowTheReport) {
  BuildCachingAlgorithmTypeList();
  const struct {
    const char* what;
    uint16_t validLength;
    uint32_t memory;
    uint8_t bytesPerLine;
    uint16_t header;
    uint8_t dataBits;
    uint16_t lines;
    uint64_t dataSize;
  } cases[] = {
      {"lines capped at 512", 16, 1000000, 100, 0, 20, 512, (1ull << 20) * 512},
      {"few lines", 16, 6400, 100, 0, 20, 64, (1ull << 20) * 64},
      {"no line size", 16, 1000000, 0, 0, 20, 0, 0},
      // The header takes all the memory: no caching, not a wrapped count.
      {"no memory beyond the header", 16, 100, 10, 4096, 20, 0, 0},
      {"no memory", 16, 0, 64, 0, 20, 0, 0},
      {"64 bits", 16, 1000000, 100, 0, 64, 512, 0},
      {"entry past the valid length", 15, 1000000, 100, 0, 20, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> report =
        RamReport(c.validLength, c.memory, 1, c.bytesPerLine, c.header, 10, c.dataBits);
    LoadLUCacheRamInfo(report.data(), report.size());
    EXPECT_EQ(c.lines, MaxCacheLineSize(1));
    if (c.dataBits == 64) {
      EXPECT_EQ(0x00FFFFFFFFFFFFFFull, MaxDataVolumeSizeFactor(1));
      // The product saturates instead of wrapping.
      EXPECT_EQ(UINT64_MAX, MaxDataVolumeSize(1));
    } else {
      EXPECT_EQ(c.dataSize, MaxDataVolumeSize(1));
    }
    EXPECT_EQ(c.lines >= 64 ? MaxDataVolumeSize(1) : 0u, MaxCacheableVolumeSize());
  }
}

// A controller of the caching firmware with a RAID 5 data drive and two
// solid-state drives.
DevicePtr CachingEstate(uint64_t dataBlocks = 8355840) {
  json drives = Drives(3);
  drives.push_back(Drive(3, "SAS", true));
  drives.push_back(Drive(4, "SAS", true));
  return LoadController(drives, json::array({DiscoveryTest::ArrayOf(
                                    {0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", dataBlocks}}}))}));
}

DevicePtr CachingArray(DevicePtr& controller) {
  const std::string id = Text(controller, "ATTR_NAME_UNIQUE_ID");
  EXPECT_THAT(PerformOn(controller, kCachingArray,
                        {{"ATTR_NAME_UNIQUE_ID", id + ",PD:3"}, {"ATTR_NAME_UNIQUE_ID", id + ",PD:4"}}),
              Succeeded());
  controller = Rescan();
  // Counted as soon as it stands, before its first logical drive.
  EXPECT_EQ("1", Text(controller, "ATTR_NAME_CACHE_ARRAY_COUNT"));
  EXPECT_EQ("0", Text(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
  for (const DevicePtr& array : Arrays(controller)) {
    if (Text(array, "ATTR_NAME_ARRAY_TYPE") == "ATTR_VALUE_ARRAY_TYPE_CACHE") return array;
  }
  return DevicePtr();
}

void ExpectPaired(const DevicePtr& controller) {
  const std::vector<DevicePtr> drives = LogicalDrives(controller);
  ASSERT_EQ(2u, drives.size());
  EXPECT_EQ("ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN", Text(drives[0], "ATTR_NAME_CACHING_ASSOCIATION"));
  EXPECT_EQ("1", Text(drives[0], "ATTR_NAME_CACHE_LUN"));
  EXPECT_EQ("ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN", Text(drives[1], "ATTR_NAME_CACHING_ASSOCIATION"));
  EXPECT_EQ("ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE", Text(drives[1], "ATTR_NAME_LOGICAL_DRIVE_TYPE"));
  EXPECT_EQ("0", Text(drives[1], "ATTR_NAME_PRIMARY_LUN"));
  EXPECT_EQ("128", Text(drives[1], "ATTR_NAME_STRIPE_SIZE"));
  EXPECT_EQ("1", Text(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
  EXPECT_EQ("1", Text(controller, "ATTR_NAME_CACHE_ARRAY_COUNT"));
  EXPECT_EQ("2", Text(controller, "ATTR_NAME_LOGICAL_DRIVE_COUNT"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ALREADY_CACHED", Unavailable(drives[0], kCachingDrive));
}

TEST(CreateCachingLogicalDrive, FromTheCachingArray) {
  DevicePtr controller = CachingEstate();
  const DevicePtr cachingArray = CachingArray(controller);
  ASSERT_NE(nullptr, cachingArray.Get());
  ASSERT_EQ("", Unavailable(cachingArray, kCachingDrive));
  const DevicePtr data = LogicalDrives(controller)[0];
  const auto tree = Tree(cachingArray, kCachingDrive);
  EXPECT_EQ((std::vector<std::string>{Text(data, "ATTR_NAME_UNIQUE_ID")}),
            DiscoveryTest::Offered(tree, "ATTR_NAME_PRIMARY_LUN_TO_CACHE"));
  // Below the data drive: RAID 0, and a tenth of the data drive raised to
  // the smallest cache drive.
  ASSERT_NE(tree->CapabilitiesBegin(), tree->CapabilitiesEnd());
  const auto primaries = *tree->CapabilitiesBegin();
  ASSERT_NE(primaries->CapabilitiesBegin(), primaries->CapabilitiesEnd());
  const auto primary = *primaries->CapabilitiesBegin();
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_RAID_0"}),
            DiscoveryTest::Offered(primary, "ATTR_NAME_RAID"));
  ASSERT_NE(primary->CapabilitiesBegin(), primary->CapabilitiesEnd());
  const auto raidClass = *primary->CapabilitiesBegin();
  ASSERT_NE(raidClass->CapabilitiesBegin(), raidClass->CapabilitiesEnd());
  EXPECT_EQ((std::vector<std::string>{"2097152"}),
            DiscoveryTest::Defaults(*raidClass->CapabilitiesBegin(), "ATTR_NAME_USEABLE_BLOCKS"));

  const Core::OperationReturn result =
      PerformOn(cachingArray, kCachingDrive,
                {{"ATTR_NAME_PRIMARY_LUN_TO_CACHE", Text(data, "ATTR_NAME_UNIQUE_ID")},
                 {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                 {"ATTR_NAME_USEABLE_BLOCKS", "2097152"}});
  ASSERT_THAT(result, Succeeded());
  EXPECT_EQ("1", ResultText(result, "ATTR_NAME_DRIVE_NUMBER"));
  controller = Rescan();
  ExpectPaired(controller);
  // The simulator keeps the pair's settings in its state.
  EXPECT_NE(std::string::npos, SelkSim::Control::ModelJson().find("\"cacheParameters\""));

  // Clearing the controller dissolves the pair and deletes both drives.
  ASSERT_THAT(PerformOn(controller, "OPERATION_WRITE_CLEAR_CONFIGURATION", {}), Succeeded());
  controller = Rescan();
  EXPECT_TRUE(LogicalDrives(controller).empty());
  EXPECT_TRUE(Arrays(controller).empty());
  EXPECT_EQ("0", Text(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
}

TEST(CreateCachingLogicalDrive, FromTheDataDrive) {
  DevicePtr controller = CachingEstate();
  ASSERT_NE(nullptr, CachingArray(controller).Get());
  const DevicePtr data = LogicalDrives(controller)[0];
  ASSERT_EQ("", Unavailable(data, kCachingDrive));
  ZavoTest::TempDir dir;
  SelkSim::Control::SetStateFile(dir.Path() + "/state.json");
  ASSERT_THAT(PerformOn(data, kCachingDrive,
                        {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}, {"ATTR_NAME_USEABLE_BLOCKS", "2097152"}}),
              Succeeded());
  ExpectPaired(Rescan());
  // The pair, its settings and the cache drive's cache switch survive a
  // restart of the simulated library from its state file.
  const json before = json::parse(SelkSim::Control::ModelJson());
  std::string error;
  const bool restarted = SelkSim::Control::Restart(&error);
  const std::string message = SelkSim::Control::StartupMessage();
  const json after = json::parse(SelkSim::Control::ModelJson());
  SelkSim::Control::SetStateFile("");
  ASSERT_TRUE(restarted) << error;
  EXPECT_EQ("", message);
  const json& config = after["controllers"][0];
  EXPECT_EQ(before["controllers"][0]["logicalDrives"], config["logicalDrives"]);
  EXPECT_EQ(json::array({1}), config["cacheOff"]);
  EXPECT_TRUE(config["logicalDrives"][1].contains("cacheParameters"));
}

// A pairing the perform refuses leaves no cache drive: a cache setting,
// which the offer does not describe (the pair starts with the defaults and
// its settings are changed afterwards), whatever its value, and an unknown
// data drive are refused before anything is written.
TEST(CreateCachingLogicalDrive, RefusedPairingsLeaveNoCacheDrive) {
  const struct {
    const char* what;
    const char* name;
    const char* value;
    const char* status;
  } cases[] = {
      {"too many read commands", "ATTR_NAME_MAX_LU_READ_COMMANDS", "65",
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"read commands not a number", "ATTR_NAME_MAX_LU_READ_COMMANDS", "6x",
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"unknown algorithm", "ATTR_NAME_CACHE_ALGORITHM", "ATTR_VALUE_CACHE_ALGORITHM_NONE",
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"a write policy", "ATTR_NAME_CACHE_WRITE_POLICY", "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKSAFE",
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"a cache line size", "ATTR_NAME_CACHE_LINE_SIZE", "ATTR_VALUE_CACHE_LINE_SIZE_64",
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"no such data drive", "ATTR_NAME_PRIMARY_LUN_TO_CACHE", "AC:NOBODY,LD:0",
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DevicePtr controller = CachingEstate();
    const DevicePtr cachingArray = CachingArray(controller);
    ASSERT_NE(nullptr, cachingArray.Get());
    const DevicePtr data = LogicalDrives(controller)[0];
    Arguments arguments = {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}, {"ATTR_NAME_USEABLE_BLOCKS", "2097152"}};
    if (std::string(c.name) != "ATTR_NAME_PRIMARY_LUN_TO_CACHE")
      arguments.push_back({"ATTR_NAME_PRIMARY_LUN_TO_CACHE", Text(data, "ATTR_NAME_UNIQUE_ID")});
    arguments.push_back({c.name, c.value});
    const Core::OperationReturn result = PerformOn(cachingArray, kCachingDrive, arguments);
    EXPECT_THAT(result, HasStatus(c.status));
    EXPECT_EQ("", ResultText(result, "ATTR_NAME_OPERATION_EXTENDED_INFO"));
    controller = Rescan();
    const std::vector<DevicePtr> drives = LogicalDrives(controller);
    ASSERT_EQ(1u, drives.size());
    EXPECT_EQ("ATTR_VALUE_CACHING_ASSOCIATION_NONE", Text(drives[0], "ATTR_NAME_CACHING_ASSOCIATION"));
    EXPECT_EQ("0", Text(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
  }
}

TEST(CreateCachingLogicalDrive, Availability) {
  // A data drive below the smallest cacheable size.
  DevicePtr controller = CachingEstate(2088960);
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHEABLE_VOLUMES", Unavailable(controller, kCachingArray));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHING_ARRAY",
            Unavailable(LogicalDrives(controller)[0], kCachingDrive));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_CACHING_ARRAY",
            Unavailable(Arrays(controller)[0], kCachingDrive));
}

}  // namespace
