// Re-enumeration of the whole device tree over simulated estates: the
// default and large scenarios, the large one with two and four times its
// controllers, and a dense one with 512 drives per controller; more scenario
// files from ZAVO_BENCH_SCENARIOS (colon-separated paths). Per estate the
// counters give the devices by type, their total, the time per pass and the
// time per device, so that estates of any size compare in one run, and the
// allocations per pass and per device: heap allocations and, apart, blocks
// from the engine's small-block pool. ReenumerateRepeated times 100 passes
// of the large estate in one process: a pass must not slow down as the
// process goes on.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/Estates.h"
#include "common/BlockPool.h"

namespace {

void Reenumerate(benchmark::State& state, const std::string& estate) {
  std::string error;
  if (!BenchEstates::UseEstate(estate, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const uint64_t allocationsBefore = BenchEstates::AllocationCount();
  const uint64_t poolBlocksBefore = BenchEstates::PoolBlockCount();
  for (auto _ : state) {
    BenchEstates::ReenumerateAll();
  }
  const double allocations = static_cast<double>(BenchEstates::AllocationCount() - allocationsBefore) /
                             static_cast<double>(state.iterations());
  const double poolBlocks = static_cast<double>(BenchEstates::PoolBlockCount() - poolBlocksBefore) /
                            static_cast<double>(state.iterations());
  std::map<std::string, int> counts;
  const int total = BenchEstates::CountDevices(counts);
  for (const auto& [type, count] : counts) {
    state.counters[type] = count;
  }
  state.counters["devices"] = total;
  // Seconds per pass and per device.
  state.counters["per_pass"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["per_device"] =
      benchmark::Counter(total, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocations_per_pass"] = allocations;
  state.counters["allocations_per_device"] = total > 0 ? allocations / total : 0;
  state.counters["pool_blocks_per_pass"] = poolBlocks;
  state.counters["pool_blocks_per_device"] = total > 0 ? poolBlocks / total : 0;
}

double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The estate loaded afresh (its first pass builds the tree), then passes 2 to
// 100 timed one by one in the thread's CPU time (a busy machine's other work
// does not count). Besides the 2nd and the 100th, the medians of the first
// and the last ten timed passes.
void ReenumerateRepeated(benchmark::State& state, const std::string& estate) {
  constexpr int kPasses = 100;
  for (auto _ : state) {
    std::string error;
    if (!BenchEstates::LoadEstate(estate, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::vector<double> times;
    for (int pass = 2; pass <= kPasses; ++pass) {
      const double begin = ThreadMilliseconds();
      BenchEstates::ReenumerateAll();
      times.push_back(ThreadMilliseconds() - begin);
    }
    const std::vector<double> early(times.begin(), times.begin() + 10);
    const std::vector<double> late(times.end() - 10, times.end());
    state.counters["pass_2_ms"] = times.front();
    state.counters["pass_100_ms"] = times.back();
    state.counters["ratio_100_to_2"] = times.back() / times.front();
    state.counters["median_2_11_ms"] = Median(early);
    state.counters["median_91_100_ms"] = Median(late);
    state.counters["ratio_medians"] = Median(late) / Median(early);
  }
}

// The small-block pool's slabs are mapped apart from the heap: counted here.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + Common::BlockPool::Held().slabBytes;
}

// Heap in use (engine and simulated library) after the first pass over a
// freshly loaded estate and after 99 more: a re-enumeration must not keep
// anything that the next one does not drop. The small-block pool's slabs
// count as heap in use and are never given back; after the 100th pass, what
// the pool has carved and what of it lies free in its depot.
void ReenumerateMemory(benchmark::State& state, const std::string& estate) {
  for (auto _ : state) {
    std::string error;
    if (!BenchEstates::LoadEstate(estate, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    malloc_trim(0);
    const double first = static_cast<double>(HeapInUse());
    for (int pass = 1; pass < 100; ++pass) {
      BenchEstates::ReenumerateAll();
    }
    malloc_trim(0);
    const double hundredth = static_cast<double>(HeapInUse());
    state.counters["heap_after_1"] = first;
    state.counters["heap_after_100"] = hundredth;
    state.counters["growth_percent"] = (hundredth - first) * 100.0 / first;
    const Common::BlockPool::Holdings pool = Common::BlockPool::Held();
    state.counters["pool_slab_bytes"] = static_cast<double>(pool.slabBytes);
    state.counters["pool_depot_bytes"] = static_cast<double>(pool.depotBytes);
  }
}

// Registered at load time, in the order they run.
const bool g_registered = [] {
  for (const char* estate : {"default", "large", "large_x2", "large_x4", "dense"}) {
    benchmark::RegisterBenchmark((std::string("Reenumerate/") + estate).c_str(), Reenumerate,
                                 std::string(estate))
        ->Unit(benchmark::kMillisecond);
  }
  if (const char* extra = std::getenv("ZAVO_BENCH_SCENARIOS")) {
    const std::string paths = extra;
    for (size_t start = 0; start <= paths.size();) {
      size_t end = paths.find(':', start);
      if (end == std::string::npos) end = paths.size();
      const std::string path = paths.substr(start, end - start);
      if (!path.empty()) {
        benchmark::RegisterBenchmark(("Reenumerate/" + path).c_str(), Reenumerate, path)
            ->Unit(benchmark::kMillisecond);
      }
      start = end + 1;
    }
  }
  benchmark::RegisterBenchmark("ReenumerateRepeated/large", ReenumerateRepeated, std::string("large"))
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("ReenumerateMemory/large", ReenumerateMemory, std::string("large"))
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  return true;
}();

}  // namespace
