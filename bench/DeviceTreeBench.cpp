// "device.js" of a whole estate beside a bare writer: the tree writer (one
// presenter per device, display order, roll-up, escaping) against a loop
// that appends the same reply's bytes from a prepared list of its pieces
// (the reply split at its quotes, as the writer appends names, values and
// the statements between them) and hands them to the stream the same way.
// The counter "ratio" is the writer's time over the bare writer's, the tree
// unchanged since the writer last wrote it (what it keeps from one reply to
// the next, web/jsproxy/KeptTexts.h, it writes again): its goal is at most
// 3 ("ratio_goal") for the large estate, pinned to one core (median of 5
// runs); "writer_allocations_per_device" counts the writer's heap
// allocations, "writer_pool_blocks_per_device" the blocks it takes from the
// small-block pool.
// DeviceTreeScript/large_afresh times the same reply written with nothing kept, as
// after any change of the engine's state ("ratio" beside the same bare
// writer).
// DeviceTreePoll times what the interface asks for when it reads the tree
// again: a re-enumeration that leaves the write operations to be listed when
// read, then "device.js", which lists them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/Estates.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "discovery/Predicates.h"
#include "web/LanguageMapper.h"
#include "web/jsproxy/KeptTexts.h"
#include "web/jsproxy/StorageJSProxy.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string WriteTree(const Common::shared_ptr<Core::Device>& root,
                      const ZAVOWEBCORE::StorageJSProxy::MapperPtr& mapper) {
  std::ostringstream out;
  {
    ZAVOWEBCORE::StorageJSProxy writer(out);
    writer.WriteTree(root, mapper, 5000, ZAVOWEBCORE::StorageJSProxy::FULL, false);
  }
  return out.str();
}

std::vector<std::string> Pieces(const std::string& reply) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t i = 0; i < reply.size(); ++i) {
    if (reply[i] == '"' && (i == 0 || reply[i - 1] != '\\')) {
      pieces.push_back(reply.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  pieces.push_back(reply.substr(start));
  return pieces;
}

std::string WriteBare(const std::vector<std::string>& pieces) {
  std::ostringstream out;
  std::string reply;
  reply.reserve(1 << 14);
  for (const std::string& piece : pieces) reply += piece;
  out.write(reply.data(), static_cast<std::streamsize>(reply.size()));
  return out.str();
}

void DeviceTreeScript(benchmark::State& state, const std::string& estate, bool afresh) {
  std::string error;
  if (!BenchEstates::UseEstate(estate, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Core::EngineLock lock;
  const Common::shared_ptr<Core::Device> root = BenchEstates::Root();
  const ZAVOWEBCORE::StorageJSProxy::MapperPtr mapper(ZAVOWEBCORE::GetLanguageMapper("en"));
  const std::string reply = WriteTree(root, mapper);
  const std::vector<std::string> pieces = Pieces(reply);
  if (WriteBare(pieces) != reply) {
    state.SkipWithError("the pieces do not make the reply");
    return;
  }
  double writer = 0;
  double bare = 0;
  uint64_t allocations = 0;
  uint64_t poolBlocks = 0;
  for (auto _ : state) {
    if (afresh) ZAVOWEBCORE::KeptTexts::Current().Drop();
    const uint64_t allocationsBefore = BenchEstates::AllocationCount();
    const uint64_t poolBlocksBefore = BenchEstates::PoolBlockCount();
    const Clock::time_point begin = Clock::now();
    benchmark::DoNotOptimize(WriteTree(root, mapper));
    const Clock::time_point middle = Clock::now();
    allocations += BenchEstates::AllocationCount() - allocationsBefore;
    poolBlocks += BenchEstates::PoolBlockCount() - poolBlocksBefore;
    benchmark::DoNotOptimize(WriteBare(pieces));
    const Clock::time_point end = Clock::now();
    writer += std::chrono::duration<double>(middle - begin).count();
    bare += std::chrono::duration<double>(end - middle).count();
  }
  std::map<std::string, int> counts;
  const int devices = BenchEstates::CountDevices(counts);
  state.counters["devices"] = devices;
  state.counters["writer_allocations_per_device"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations()) / devices;
  state.counters["writer_pool_blocks_per_device"] =
      static_cast<double>(poolBlocks) / static_cast<double>(state.iterations()) / devices;
  state.counters["bytes"] = static_cast<double>(reply.size());
  state.counters["pieces"] = static_cast<double>(pieces.size());
  state.counters["writer_ms"] = 1000 * writer / static_cast<double>(state.iterations());
  state.counters["bare_ms"] = 1000 * bare / static_cast<double>(state.iterations());
  state.counters["ratio"] = bare > 0 ? writer / bare : 0;
  if (!afresh) state.counters["ratio_goal"] = 3;
}

void DeviceTreePoll(benchmark::State& state, const std::string& estate) {
  std::string error;
  if (!BenchEstates::UseEstate(estate, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Core::EngineLock lock;
  const Common::shared_ptr<Core::Device> root = BenchEstates::Root();
  const ZAVOWEBCORE::StorageJSProxy::MapperPtr mapper(ZAVOWEBCORE::GetLanguageMapper("en"));
  double pass = 0;
  double script = 0;
  for (auto _ : state) {
    const Clock::time_point begin = Clock::now();
    ApplicationReenumeratePredicate predicate;
    ReenumerateDevice(root, false, predicate);
    const Clock::time_point middle = Clock::now();
    benchmark::DoNotOptimize(WriteTree(root, mapper));
    const Clock::time_point end = Clock::now();
    pass += std::chrono::duration<double>(middle - begin).count();
    script += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["pass_ms"] = 1000 * pass / static_cast<double>(state.iterations());
  state.counters["script_ms"] = 1000 * script / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(DeviceTreeScript, default, std::string("default"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeviceTreeScript, large, std::string("large"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeviceTreeScript, large_afresh, std::string("large"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeviceTreePoll, large, std::string("large"))->Unit(benchmark::kMillisecond);

}  // namespace
