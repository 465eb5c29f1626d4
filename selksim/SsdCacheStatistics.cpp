/*
 * Turns the counters of an SSD caching pair into the binary statistics block and converts them to
 * and from JSON. One table of names and member pointers drives reading, writing and the test for
 * zero, so the JSON forms stay in step. The binary block is filled by separate code, which names
 * its fields itself. The lockedCounters flag decides how much of that block is filled and what
 * valid length it reports.
 */
#include "selksim/SsdCacheStatistics.h"

#include "selksim/Layout.h"

namespace SelkSim {

namespace {

constexpr const char* kStats = "LU_CACHE_STATS";
constexpr uint16_t kValidDataLength = 108;      // every member up to the reserved bytes
constexpr uint16_t kShortValidDataLength = 76;  // up to dwLoadFailures

struct CounterName {
  const char* key;
  uint64_t CacheCounters::*member;
};
constexpr CounterName kCounterNames[] = {{"hits", &CacheCounters::hits},
                                         {"missesDoLoad", &CacheCounters::missDoLoad},
                                         {"missesLoading", &CacheCounters::missLoading},
                                         {"missesSkip", &CacheCounters::missSkip},
                                         {"missesLocked", &CacheCounters::missLocked}};

// The side, "Read" or "Write", becomes part of the field name, as in qwReadCacheMissDoLoad.
// Without locked counters the locked and total fields keep the zeros the block was created with.
void PutSide(const StructBlock& b, const char* side, const CacheCounters& c, bool locked) {
  const std::string prefix = std::string("qw") + side + "CacheMiss";
  b.Put((std::string("qw") + side + "CacheHits").c_str(), c.hits);
  b.Put((prefix + "DoLoad").c_str(), c.missDoLoad);
  b.Put((prefix + "Loading").c_str(), c.missLoading);
  b.Put((prefix + "Skip").c_str(), c.missSkip);
  if (!locked) return;
  b.Put((prefix + "Locked").c_str(), c.missLocked);
  // Hits are not part of the total: misses of 5, 1, 2 and 3 give 11.
  b.Put((prefix + "Total").c_str(), c.missDoLoad + c.missLoading + c.missSkip + c.missLocked);
}

// Members absent from the object keep the value out already had. Members are stored as they are
// met, so after a failure out may hold some of the new values.
bool ReadSide(const nlohmann::json& side, const std::string& name, CacheCounters& out, std::string& error) {
  if (!side.is_object()) {
    error = name + ": expected an object";
    return false;
  }
  for (auto it = side.begin(); it != side.end(); ++it) {
    const CounterName* found = nullptr;
    for (const CounterName& counter : kCounterNames)
      if (it.key() == counter.key) found = &counter;
    if (found == nullptr) {
      error = name + "/" + it.key() + ": unknown member";
      return false;
    }
    // Negative numbers, fractions and strings are refused here, before the conversion to uint64_t
    // could alter them.
    if (!it.value().is_number_unsigned()) {
      error = name + "/" + it.key() + ": expected an unsigned number";
      return false;
    }
    out.*(found->member) = it.value().get<uint64_t>();
  }
  return true;
}

nlohmann::json SideJson(const CacheCounters& c) {
  nlohmann::json out = nlohmann::json::object();
  for (const CounterName& counter : kCounterNames) out[counter.key] = c.*(counter.member);
  return out;
}

bool AllZero(const CacheCounters& c) {
  for (const CounterName& counter : kCounterNames)
    if (c.*(counter.member) != 0) return false;
  return true;
}

}  // namespace

std::vector<uint8_t> SsdCacheStatisticsBlock(const SsdCacheStatistics& statistics) {
  std::vector<uint8_t> block(StructBlock::SizeOf(kStats), 0);
  StructBlock b(kStats, block.data(), block.size());
  b.Put("wValidDataLength", statistics.lockedCounters ? kValidDataLength : kShortValidDataLength);
  b.Put("bVersion", 1);
  PutSide(b, "Read", statistics.read, statistics.lockedCounters);
  PutSide(b, "Write", statistics.write, statistics.lockedCounters);
  return block;
}

// Errors carry the path to the member, such as "read/hits: expected an unsigned number". An empty
// object is accepted and changes nothing.
bool ReadSsdCacheStatistics(const nlohmann::json& member, SsdCacheStatistics& out, std::string& error) {
  if (!member.is_object()) {
    error = "expected an object";
    return false;
  }
  for (auto it = member.begin(); it != member.end(); ++it) {
    if (it.key() == "read") {
      if (!ReadSide(it.value(), "read", out.read, error)) return false;
    } else if (it.key() == "write") {
      if (!ReadSide(it.value(), "write", out.write, error)) return false;
    } else if (it.key() == "lockedCounters") {
      if (!it.value().is_boolean()) {
        error = "lockedCounters: expected true or false";
        return false;
      }
      out.lockedCounters = it.value().get<bool>();
    } else {
      error = it.key() + ": unknown member";
      return false;
    }
  }
  return true;
}

void WriteSsdCacheStatistics(const SsdCacheStatistics& in, nlohmann::json& logicalDrive) {
  // lockedCounters set to false is worth writing even with all counters at zero, because a reader
  // would otherwise fall back to its default.
  if (AllZero(in.read) && AllZero(in.write) && in.lockedCounters) return;
  logicalDrive["cacheStatistics"] = {
      {"read", SideJson(in.read)}, {"write", SideJson(in.write)}, {"lockedCounters", in.lockedCounters}};
}

}  // namespace SelkSim
