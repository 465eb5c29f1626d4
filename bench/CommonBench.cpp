/*
 * Times the engine's string and map in small loops: copying and assigning a string, then map
 * lookups that hit, repeat and miss. Strings and maps are prepared ahead of the state loop, which
 * keeps their cost out of the time, and DoNotOptimize stops the compiler from dropping results
 * that nobody reads.
 */
#include <benchmark/benchmark.h>

#include <cstdio>

#include "common/Map.h"
#include "common/String.h"

namespace {

// Copying shares the text: the cost must not grow with the length.
void StringCopy(benchmark::State& state) {
  Common::string text;
  for (int64_t i = 0; i < state.range(0); ++i) {
    text += "x";
  }
  for (auto _ : state) {
    // The copy dies at the end of each round, so its release is timed as well.
    Common::string copy(text);
    benchmark::DoNotOptimize(copy.CStr());
  }
}
BENCHMARK(StringCopy)->Arg(8)->Arg(4096);

// From the second round on the target already holds the source's value, so this times replacing a
// value, not filling an empty string.
void StringAssign(benchmark::State& state) {
  Common::string source("ATTR_VALUE_STATUS_SUCCESS");
  Common::string target;
  for (auto _ : state) {
    target = source;
    benchmark::DoNotOptimize(target.CStr());
  }
}
BENCHMARK(StringAssign);

// An attribute-set sized map with attribute-like names.
Common::map<Common::string, Common::string> MakeAttributes(int count) {
  Common::map<Common::string, Common::string> attributes;
  for (int i = 0; i < count; ++i) {
    char name[48];
    // Padded to three digits, so 7 gives ATTR_NAME_PROPERTY_007; the lookup keys below must be
    // spelled the same way to hit.
    std::snprintf(name, sizeof(name), "ATTR_NAME_PROPERTY_%03d", i);
    attributes[name] = "value";
  }
  return attributes;
}

// Alternating keys defeat the one-entry memo, so this is the linear walk.
void MapLookupHit(benchmark::State& state) {
  Common::map<Common::string, Common::string> attributes = MakeAttributes(state.range(0));
  const Common::string first("ATTR_NAME_PROPERTY_000");
  // Name 010 exists only from 11 entries up. With 10 or fewer this falls back to 000, which equals
  // the first key, and the keys no longer alternate.
  const Common::string middle("ATTR_NAME_PROPERTY_" + Common::string(state.range(0) > 10 ? "010" : "000"));
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(attributes.Find(flip ? first : middle));
  }
}
BENCHMARK(MapLookupHit)->Arg(16)->Arg(64);

// The same key again: answered from the memo.
void MapLookupRepeated(benchmark::State& state) {
  Common::map<Common::string, Common::string> attributes = MakeAttributes(state.range(0));
  const Common::string key("ATTR_NAME_PROPERTY_010");
  for (auto _ : state) {
    benchmark::DoNotOptimize(attributes.Find(key));
  }
}
BENCHMARK(MapLookupRepeated)->Arg(64);

// MakeAttributes puts in neither name, so each lookup fails; the two take turns so that no key is
// asked for twice running.
void MapLookupMiss(benchmark::State& state) {
  Common::map<Common::string, Common::string> attributes = MakeAttributes(state.range(0));
  const Common::string missA("ATTR_NAME_ABSENT_A");
  const Common::string missB("ATTR_NAME_ABSENT_B");
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(attributes.Find(flip ? missA : missB));
  }
}
BENCHMARK(MapLookupMiss)->Arg(16)->Arg(64);

}  // namespace
