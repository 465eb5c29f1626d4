/*
 * Reads the SSD cache counters kept for a logical drive and publishes them with a miss total and a
 * hit rate. The filter admits drives that are a cache or are cached, on a controller with caching
 * enabled. Visit picks the logical drive number to query, sends one statistics command, and runs
 * the same decoding twice, once for each row of kSides.
 */
#include "diagnostics/ReadSSDCacheStats.h"

#include "commands/CacheCommands.h"
#include "commands/CommandReport.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/Filter.h"
#include "diagnostics/HostOrderFields.h"
#include "schema/LogicalDrive.h"

namespace {

// The filter tests both roles, while Visit needs just the primary one, to redirect the query to
// the cache drive.
constexpr char kCachingAssociation[] = "ATTR_NAME_CACHING_ASSOCIATION";
constexpr char kCacheLun[] = "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN";
constexpr char kPrimaryLun[] = "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN";

// LU_CACHE_STATS: the counters of one side and, from a valid data length of
// 99 on, the controller's own totals and the locked misses.
constexpr uint32_t kValidDataLength = 0;
constexpr uint32_t kExtendedFrom = 99;
// One row describes the read or the write side, so that Visit has a single decoding path. The
// total member supplies just a name, because its value is worked out in Visit; controllerTotal is
// the offset of the controller's own total.
struct Side {
  NamedField hits, doLoad, loading, skip, locked, total;
  const char* rate;
  uint32_t controllerTotal;
};
constexpr Side kSides[] = {
    {{"ATTR_NAME_READ_CACHE_HITS", 8},
     {"ATTR_NAME_READ_CACHE_MISSES_DO_LOAD", 16},
     {"ATTR_NAME_READ_CACHE_MISSES_LOADING", 24},
     {"ATTR_NAME_READ_CACHE_MISSES_SKIP", 32},
     {"ATTR_NAME_READ_CACHE_MISSES_LOCKED", 92},
     {"ATTR_NAME_READ_CACHE_MISSES_TOTAL", 0},
     "ATTR_NAME_READ_CACHE_HIT_RATE",
     76},
    {{"ATTR_NAME_WRITE_CACHE_HITS", 40},
     {"ATTR_NAME_WRITE_CACHE_MISSES_DO_LOAD", 48},
     {"ATTR_NAME_WRITE_CACHE_MISSES_LOADING", 56},
     {"ATTR_NAME_WRITE_CACHE_MISSES_SKIP", 64},
     {"ATTR_NAME_WRITE_CACHE_MISSES_LOCKED", 100},
     {"ATTR_NAME_WRITE_CACHE_MISSES_TOTAL", 0},
     "ATTR_NAME_WRITE_CACHE_HIT_RATE",
     84},
};

// The cast names the exact type AttributeValue is to be built from, since uint64_t is a different
// type of the same width on some platforms. The value is returned so that a caller can publish and
// sum in one step.
uint64_t PublishCount(Core::OperationReturn& result, const char* name, uint64_t value) {
  Core::AttributePublisher::Publish(
      result, Core::Attribute(name, Core::AttributeValue(static_cast<unsigned long long>(value))));
  return value;
}

uint64_t PublishCounter(Core::OperationReturn& result, const uint8_t* block, const NamedField& counter) {
  return PublishCount(result, counter.name, ReadHost64(block + counter.offset));
}

class ReadSSDCacheStatsFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    // A logical drive outside any controller has no caching to show.
    const Common::shared_ptr<Core::Device> controller = FindArrayController(device);
    // The null test has to come first, because the second operand dereferences the controller.
    if (controller.Get() == nullptr ||
        !controller->HasPrivateAttributeValue("ATTR_NAME_SSD_CACHING_ENABLED",
                                              "ATTR_VALUE_SSD_CACHING_ENABLED_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_FEATURE_NOT_SUPPORTED");
      return result;
    }
    if (!device->HasAttributeValue(kCachingAssociation, kCacheLun) &&
        !device->HasAttributeValue(kCachingAssociation, kPrimaryLun)) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn ReadSSDCacheStats::Visit(Schema::LogicalDrive& device) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  // A cache drive is queried by its own number. A primary drive numbered 3 whose cache attribute
  // reads "5" is queried as 5; without that attribute it stays at 3.
  uint16_t lun = device.GetDriveNumber();
  if (device.HasAttributeValue(kCachingAssociation, kPrimaryLun) &&
      device.HasAttribute("ATTR_NAME_CACHE_LUN")) {
    int32_t cacheLun = 0;
    Common::StringToInt32(cacheLun, device.GetValueString("ATTR_NAME_CACHE_LUN"));
    lun = uint16_t(cacheLun);
  }
  SenseControllerCacheConfigStatistics command(lun);
  command.SetCacheBypass(1);
  BMICDevice& transport = device;
  if (!PerformBmicCommandAndReport(command, transport, result)) return result;

  const uint8_t* block = command.GetData();
  // The length is a 16-bit value with its low byte first: bytes 0x63 0x00 give 99 and count as
  // extended, 0x62 0x00 give 98 and do not.
  const bool extended = uint32_t(block[kValidDataLength] | block[kValidDataLength + 1] << 8) >= kExtendedFrom;
  for (const Side& side : kSides) {
    const uint64_t hits = PublishCounter(result, block, side.hits);
    uint64_t misses = PublishCounter(result, block, side.doLoad);
    misses += PublishCounter(result, block, side.loading);
    misses += PublishCounter(result, block, side.skip);
    // The controller's total replaces the sum instead of adding to it. Partial misses of 10, 5 and
    // 3 give 18, but if the controller's field reads 20, then 20 is published and used for the
    // rate. The locked misses are published without being added.
    if (extended) {
      PublishCounter(result, block, side.locked);
      misses = ReadHost64(block + side.controllerTotal);
    }
    PublishCount(result, side.total.name, misses);
    const uint64_t traffic = hits + misses;
    // Without hits or misses the division would be 0 / 0, so the rate attribute is left out.
    if (traffic != 0) {
      // Converting before dividing keeps the fraction: 75 hits and 25 misses give 75.0, where
      // integer division would give 0.
      const double rate = double(hits) / double(traffic) * 100;
      Core::AttributePublisher::Publish(result, Core::Attribute(side.rate, Core::AttributeValue(rate)));
    }
  }
  return result;
}

Common::shared_ptr<Core::Filter> ReadSSDCacheStats::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new ReadSSDCacheStatsFilter());
}

}  // namespace Operations
