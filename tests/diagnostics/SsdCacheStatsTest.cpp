// The SSD cache statistics read over a simulated caching pair: the counters
// the cache drive keeps, read from either drive of the pair, the totals and
// hit rates, a refused read, and where the read is offered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DeviceLookup.h"
#include "diagnostics/ReadSSDCacheStats.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// The pointers stay empty if loading or discovery does not produce the device, so tests check the
// pair before using it.
struct CachePair {
  DevicePtr controller;
  DevicePtr primary;  // logical drive 0
  DevicePtr cache;    // logical drive 1
};

// Sets a byte of a logical drive's configuration block (hexadecimal text)
// in a state document.
void PutConfigByte(json& drive, size_t offset, uint8_t value) {
  // Two digits stand for one byte, so byte 87 is at characters 174 and 175, and the value 0x04
  // turns them into '0' and '4'.
  std::string hex = drive["configBlock"].get<std::string>();
  // Checks the second digit's position, the higher of the two, because writing past the end of the
  // string would be undefined. A failure leaves this helper only; the caller carries on.
  ASSERT_LT(2 * offset + 1, hex.size());
  const char digits[] = "0123456789ABCDEF";
  hex[2 * offset] = digits[value >> 4];
  hex[2 * offset + 1] = digits[value & 0xF];
  drive["configBlock"] = hex;
}

// Logical drive 1 caches logical drive 0, its counters as given.
CachePair LoadCachePair(const json& statistics) {
  CachePair pair;
  // The estate is loaded twice. This first load lets the simulator build the configuration blocks,
  // which are then patched in its exported state and loaded again as a caching pair.
  Load(ControllerEstate(
      json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}, {"number", 0}, {"blocks", 100000}}})),
                   ArrayOf({2, 3}, json::array({{{"raid", "1"}, {"number", 1}, {"blocks", 50000}}}))}),
      4));
  json state = json::parse(SelkSim::Control::ModelJson());
  for (json& drive : state["controllers"][0]["logicalDrives"]) {
    const bool cache = drive["number"] == 1;
    // bLogicalDriveProperty (87): made as a cache drive; bLUCacheBits (268)
    // and wLUCacheOtherUnitNumber (271): the pair.
    if (cache) PutConfigByte(drive, 87, 0x04);
    // The two drives get different role bits and each other's number: drive 1 points to 0 and
    // drive 0 to 1.
    PutConfigByte(drive, 268, cache ? 0x01 : 0x02);
    PutConfigByte(drive, 271, cache ? 0 : 1);
    if (cache) {
      drive["cacheParameters"] = std::string(1024, '0');
      // Null statistics leave the key out, which the no-traffic case relies on to see zero counts.
      if (!statistics.is_null()) drive["cacheStatistics"] = statistics;
    }
  }
  state.erase("scenario");
  pair.controller = LoadOneController(state);
  if (pair.controller.Get() == nullptr) return pair;
  // Arrays must be discovered first, because logical drives are discovered array by array.
  Perform<Operations::DiscoverArray>(pair.controller);
  for (const DevicePtr& array : ChildrenOfType(pair.controller, "ATTR_VALUE_TYPE_ARRAY"))
    Perform<Operations::DiscoverLogicalDrive>(array);
  const Core::DeviceList drives = FindLogicalDrives(pair.controller);
  for (auto it = drives.Begin(); it != drives.End(); ++it) {
    // Drives are matched by number, so the order of the list does not matter.
    if (Text(*it, "ATTR_NAME_DRIVE_NUMBER") == "0") pair.primary = *it;
    if (Text(*it, "ATTR_NAME_DRIVE_NUMBER") == "1") pair.cache = *it;
  }
  // Returns before the attributes are set, since both drives are dereferenced from here on.
  if (pair.primary.Get() == nullptr || pair.cache.Get() == nullptr) return pair;
  // What the logical-drive read publishes for a pair.
  pair.primary->SetAttribute(
      Core::Attribute("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN"));
  // Only the primary drive names its partner; the case that reads through the primary expects the
  // counters kept by drive 1.
  pair.primary->SetAttribute(Core::Attribute("ATTR_NAME_CACHE_LUN", "1"));
  pair.cache->SetAttribute(
      Core::Attribute("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN"));
  pair.controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_SSD_CACHING_ENABLED", Common::Any(Common::string("ATTR_VALUE_SSD_CACHING_ENABLED_TRUE"))));
  return pair;
}

std::string SsdValue(const Core::OperationReturn& result, const char* name) {
  // The placeholder lets a table of expected values also state that an attribute must be absent,
  // which differs from one that is present with a zero.
  return result.HasAttribute(name) ? std::string(result.GetValueString(name).CStr()) : std::string("(none)");
}

TEST(SsdCacheStats, ReadsThePairsCountersFromEitherDrive) {
  const json counters = {
      {"read",
       {{"hits", 300}, {"missesDoLoad", 50}, {"missesLoading", 25}, {"missesSkip", 25}, {"missesLocked", 7}}},
      {"write", {{"hits", 10}, {"missesDoLoad", 30}}}};
  // The same counters with the locked count switched off. The 7 locked misses remain in the input,
  // so a total of 100 shows that they are not added.
  json shortForm = counters;
  shortForm["lockedCounters"] = false;
  // A total is the sum of the misses, and the rate is hits over hits plus misses, in percent with
  // six decimals. With locked misses that is 50 + 25 + 25 + 7 = 107 and 300 / 407 = 73.710074;
  // without them, 100 and 300 / 400 = 75. Writes give 10 / 40 = 25. With no hits and no misses the
  // divisor would be zero, so no rate is published.
  const struct {
    const char* what;
    json statistics;
    bool fromPrimary;
    std::vector<std::pair<const char*, std::string>> expected;
  } cases[] = {
      {"the cache drive, extended counters",
       counters,
       false,
       {{"ATTR_NAME_READ_CACHE_HITS", "300"},
        {"ATTR_NAME_READ_CACHE_MISSES_DO_LOAD", "50"},
        {"ATTR_NAME_READ_CACHE_MISSES_LOADING", "25"},
        {"ATTR_NAME_READ_CACHE_MISSES_SKIP", "25"},
        {"ATTR_NAME_READ_CACHE_MISSES_LOCKED", "7"},
        {"ATTR_NAME_READ_CACHE_MISSES_TOTAL", "107"},
        {"ATTR_NAME_READ_CACHE_HIT_RATE", "73.710074"},
        {"ATTR_NAME_WRITE_CACHE_HITS", "10"},
        {"ATTR_NAME_WRITE_CACHE_MISSES_LOCKED", "0"},
        {"ATTR_NAME_WRITE_CACHE_MISSES_TOTAL", "30"},
        {"ATTR_NAME_WRITE_CACHE_HIT_RATE", "25.000000"}}},
      {"the primary drive reads its cache drive's", counters, true, {{"ATTR_NAME_READ_CACHE_HITS", "300"}}},
      {"older firmware: totals summed, no locked count",
       shortForm,
       false,
       {{"ATTR_NAME_READ_CACHE_MISSES_TOTAL", "100"},
        {"ATTR_NAME_READ_CACHE_HIT_RATE", "75.000000"},
        {"ATTR_NAME_READ_CACHE_MISSES_LOCKED", "(none)"},
        {"ATTR_NAME_WRITE_CACHE_MISSES_LOCKED", "(none)"}}},
      {"no traffic: zero counts, no rates",
       json(),
       false,
       {{"ATTR_NAME_READ_CACHE_HITS", "0"},
        {"ATTR_NAME_READ_CACHE_MISSES_TOTAL", "0"},
        {"ATTR_NAME_WRITE_CACHE_MISSES_TOTAL", "0"},
        {"ATTR_NAME_READ_CACHE_HIT_RATE", "(none)"},
        {"ATTR_NAME_WRITE_CACHE_HIT_RATE", "(none)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pair is rebuilt for each case, so counters and attributes do not carry over from the one
    // before.
    const CachePair pair = LoadCachePair(c.statistics);
    ASSERT_NE(nullptr, pair.cache.Get());
    const Core::OperationReturn result =
        Perform<Operations::ReadSSDCacheStats>(c.fromPrimary ? pair.primary : pair.cache);
    EXPECT_THAT(result, Succeeded());
    // Checks just the attributes a case lists; others in the result are ignored.
    for (const auto& entry : c.expected)
      EXPECT_EQ(entry.second, SsdValue(result, entry.first)) << entry.first;
  }
}

TEST(SsdCacheStats, ARefusedReadIsAFailure) {
  const CachePair pair = LoadCachePair(json());
  ASSERT_NE(nullptr, pair.cache.Get());
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(5, 0x24);
  fault.bmicOpcode = 0xC1;
  // The fault is set on the controller's handle although the operation runs on the cache drive,
  // because the counters are fetched by a command to the controller. It is armed after discovery
  // so that the read meets it.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(
      dynamic_cast<ConcreteBMICDevice&>(*pair.controller).GetHandle(), 1, fault));
  const Core::OperationReturn result = Perform<Operations::ReadSSDCacheStats>(pair.cache);
  // Here a refused command fails the operation itself, unlike the serial output read, which
  // reports success and puts the status in its tree.
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("5", SsdValue(result, "ATTR_NAME_SCSI_SENSE_KEY"));
  // No counters may appear beside the error, or a refused read could pass for one without traffic.
  EXPECT_EQ("(none)", SsdValue(result, "ATTR_NAME_READ_CACHE_HITS"));
}

TEST(SsdCacheStats, OfferedOnPairedDrivesOfACachingController) {
  const CachePair pair = LoadCachePair(json());
  ASSERT_NE(nullptr, pair.cache.Get());
  Operations::ReadSSDCacheStats operation;
  // The operation is classed as a write even though it returns statistics, and code that selects
  // operations by type will see it so.
  EXPECT_EQ(Core::DeviceOperation::TYPE_WRITE, operation.Type());
  // Both drives are available before anything is changed, so the refusals below can be put down to
  // the one attribute altered in each step.
  EXPECT_TRUE(operation.Filter()->Apply(pair.cache).IsAvailable());
  EXPECT_TRUE(operation.Filter()->Apply(pair.primary).IsAvailable());

  // Only the primary loses its association. The cache drive stays paired, which keeps it usable
  // for the controller check that follows.
  pair.primary->SetAttribute(
      Core::Attribute("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_NONE"));
  Core::FilterReturn unpaired = operation.Filter()->Apply(pair.primary);
  EXPECT_FALSE(unpaired.IsAvailable());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            std::string(unpaired.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr()));

  // The switch is on the controller while the filter is applied to the drive, so the filter has to
  // look up the drive's controller. The reason differs too: feature not supported, rather than not
  // applicable.
  pair.controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_SSD_CACHING_ENABLED", Common::Any(Common::string("ATTR_VALUE_SSD_CACHING_ENABLED_FALSE"))));
  Core::FilterReturn off = operation.Filter()->Apply(pair.cache);
  EXPECT_FALSE(off.IsAvailable());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_FEATURE_NOT_SUPPORTED",
            std::string(off.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr()));
}

}  // namespace
