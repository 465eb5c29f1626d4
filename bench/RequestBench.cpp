// Requests of every kind that the engine reads items of, through its export
// over the default estate, at four sizes up to the largest it takes (1 MiB),
// filled with distinct items: "action.js" asked to write a logical drive's
// label with arguments that the operation does not offer beside it (the
// engine reads the whole request and checks every argument against the
// operation's offer before it refuses the first it does not take; nothing
// is written, as nothing may be on a request it refuses), "device.js"
// searching the tree for names, "persist.js" writing settings, and a page
// with items of its own. The complexity fit ("..._BigO", its factor the
// time of one byte) shows how the time grows with the size. The engine
// serves one request at a time, so this is also how long every other
// request waits.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "selksim/Control.h"
#include "web/Zavocore.h"

namespace {

constexpr char kController[] = "AC%3APWTLK0BRH6V0QK";
constexpr char kLogicalDrive[] = "AC%3APWTLK0BRH6V0QK%2CLD%3A0";
constexpr char kSet[] = "=GUI_VALUE_OP_TYPE_SET";

std::string Ask(const char* method, const char* path, const std::string& query) {
  StringTransporter type("", 256);
  LocalAppOutputAcceptor reply;
  ProcessRequest(method, path, "en", query.c_str(), &type, &reply);
  return reply.Body();
}

std::string KeyOf(const std::string& reply) {
  const std::string mark = "g_userSessionKey=\"";
  const size_t at = reply.find(mark);
  if (at == std::string::npos) return std::string();
  return reply.substr(at + mark.size(), reply.find('"', at + mark.size()) - at - mark.size());
}

// A session that holds the controller; empty when the estate cannot be
// loaded.
const std::string& Session() {
  static const std::string key = [] {
    std::string error;
    if (!SelkSim::Control::LoadScenarioFile(ZAVO_SOURCE_DIR "/selksim/scenarios/default.json", &error)) {
      return std::string();
    }
    Start();
    const std::string made = KeyOf(Ask("GET", "device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE"));
    Ask("GET", "device.js",
        "ZAVO_USER_SESSION_KEY=" + made + "&GUI_NAME_WORKING_DEVICE_ID=" + kController + "&GUI_NAME_DEPTH=0");
    return made;
  }();
  return key;
}

// Items "&<prefix><n><suffix>" with n counting down, the order costliest
// to put in order, until the query is as long as `bytes` allows.
void FillItems(std::string& query, size_t bytes, const char* prefix, const char* suffix) {
  for (int64_t n = int64_t(bytes);; --n) {
    const std::string item = "&" + std::string(prefix) + std::to_string(n) + suffix;
    if (query.size() + item.size() > bytes) return;
    query += item;
  }
}

// The sizes measured: an eighth, a quarter, half and all of the largest
// request the engine takes (1 MiB).
void RequestSizes(benchmark::internal::Benchmark* bench) {
  bench->RangeMultiplier(2)
      ->Range(1 << 17, 1 << 20)
      ->Unit(benchmark::kMillisecond)
      ->Complexity(benchmark::oN);
}

// Times the request, its size the benchmark's argument in bytes.
void TimeRequest(benchmark::State& state, const char* method, const char* path, const std::string& query,
                 const char* expected) {
  if (Ask(method, path, query).find(expected) == std::string::npos) {
    state.SkipWithError("the request was not served as expected");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Ask(method, path, query));
  state.SetComplexityN(state.range(0));
  state.counters["items"] = static_cast<double>(std::count(query.begin(), query.end(), '&'));
}

// A logical drive's label asked for, with as many arguments that the
// operation does not offer beside it as the request holds: refused.
void LabelWithArguments(benchmark::State& state) {
  if (Session().empty()) return state.SkipWithError("the default estate could not be loaded");
  std::string query = "ZAVO_USER_SESSION_KEY=" + Session() + "&GUI_NAME_WORKING_DEVICE_ID=" + kLogicalDrive +
                      kSet + "&GUI_NAME=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME" + kSet +
                      "&ATTR_NAME_LOGICAL_DRIVE_NAME=Bench" + kSet;
  FillItems(query, size_t(state.range(0)), "A", "=1=GUI_VALUE_OP_TYPE_SET");
  TimeRequest(state, "POST", "action.js", query, "\"ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_NOT_OFFERED\"");
}
BENCHMARK(LabelWithArguments)->Apply(RequestSizes);

// The tree read of the session searching for distinct names that no device
// holds: the finder is given every one of them.
void TreeSearchWithNames(benchmark::State& state) {
  if (Session().empty()) return state.SkipWithError("the default estate could not be loaded");
  std::string query = "ZAVO_USER_SESSION_KEY=" + Session() + "&GUI_NAME_DEPTH=0";
  FillItems(query, size_t(state.range(0)), "A", "=1");
  TimeRequest(state, "GET", "device.js", query, "SIGOK");
}
BENCHMARK(TreeSearchWithNames)->Apply(RequestSizes);

// The interface's settings written, as many as the request holds.
void SettingsWrite(benchmark::State& state) {
  if (Session().empty()) return state.SkipWithError("the default estate could not be loaded");
  std::string query = "ZAVO_USER_SESSION_KEY=" + Session() + "&OP=Write";
  FillItems(query, size_t(state.range(0)), "S", "=1");
  TimeRequest(state, "POST", "persist.js", query, "OK");
}
BENCHMARK(SettingsWrite)->Apply(RequestSizes);

// A page of the web root with as many items of its own in its address.
void PageWithItems(benchmark::State& state) {
  if (Session().empty()) return state.SkipWithError("the default estate could not be loaded");
  std::string query = "ZAVO_USER_SESSION_KEY=" + Session();
  FillItems(query, size_t(state.range(0)), "p", "=1");
  TimeRequest(state, "GET", "index.htm", query, "<");
}
BENCHMARK(PageWithItems)->Apply(RequestSizes);

}  // namespace

BENCHMARK_MAIN();
