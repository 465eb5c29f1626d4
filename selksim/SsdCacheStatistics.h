#pragma once
// The statistics page of an SSD caching pair (SENSE 0xC1, sub-function 1 on
// the cache drive), and the counters in scenario and state files.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "selksim/Model.h"

namespace SelkSim {

// LU_CACHE_STATS of the pair whose cache drive keeps these counters: with the
// locked counters the extended form (valid data length 108, the totals
// counting every miss), else only the counters up to the load failures.
std::vector<uint8_t> SsdCacheStatisticsBlock(const SsdCacheStatistics& statistics);

// Scenario member "cacheStatistics" of a logical drive: {read, write}, each
// {hits, missesDoLoad, missesLoading, missesSkip, missesLocked}, and
// lockedCounters (default true); written back only when it differs from a
// fresh pair.
bool ReadSsdCacheStatistics(const nlohmann::json& member, SsdCacheStatistics& out, std::string& error);
void WriteSsdCacheStatistics(const SsdCacheStatistics& in, nlohmann::json& logicalDrive);

}  // namespace SelkSim
