// zavo_count_pass [ESTATE]: brings the engine's tree up to an estate (see
// bench/Estates.h; "large" when not given), then runs one more full
// re-enumeration inside ZavoMeasuredPass, the function that the
// instruction count (make callgrind) collects, and prints the device count
// and the allocations of that pass: heap allocations and blocks from the
// small-block pool.

#include <cstdio>
#include <map>
#include <string>

#include "bench/AllocationCount.h"
#include "bench/Estates.h"

extern "C" __attribute__((noinline)) void ZavoMeasuredPass() { BenchEstates::ReenumerateAll(); }

int main(int argc, char** argv) {
  const std::string estate = argc > 1 ? argv[1] : "large";
  std::string error;
  if (!BenchEstates::UseEstate(estate, error)) {
    std::fprintf(stderr, "%s: %s\n", estate.c_str(), error.c_str());
    return 1;
  }
  const uint64_t before = BenchEstates::AllocationCount();
  const uint64_t poolBefore = BenchEstates::PoolBlockCount();
  ZavoMeasuredPass();
  const uint64_t allocations = BenchEstates::AllocationCount() - before;
  const uint64_t poolBlocks = BenchEstates::PoolBlockCount() - poolBefore;
  std::map<std::string, int> counts;
  std::printf("devices %d\n", BenchEstates::CountDevices(counts));
  std::printf("allocations %llu\n", static_cast<unsigned long long>(allocations));
  std::printf("pool_blocks %llu\n", static_cast<unsigned long long>(poolBlocks));
  return 0;
}
