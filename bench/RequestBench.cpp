// One "action.js" with many distinct arguments, through the engine's
// export over the default estate: a logical drive's label written, with N
// arguments that no operation reads beside it, as the engine reads the
// request, checks the arguments and hands them to the operation, which then
// writes the label and the controller is read again. The complexity fit
// ("LabelWithArguments_BigO", its factor the time of one argument) shows
// how the time grows with N. The engine serves one request at a time, so
// this is also how long every other request waits. Likewise a tree read
// searching for N names.

#include <benchmark/benchmark.h>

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

std::string LabelWrite(int64_t arguments) {
  std::string query = "ZAVO_USER_SESSION_KEY=" + Session() + "&GUI_NAME_WORKING_DEVICE_ID=" + kLogicalDrive +
                      kSet + "&GUI_NAME=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME" + kSet +
                      "&ATTR_NAME_LOGICAL_DRIVE_NAME=Bench" + kSet;
  for (int64_t n = 0; n < arguments; ++n) query += "&A" + std::to_string(n) + "=1" + kSet;
  return query;
}

void LabelWithArguments(benchmark::State& state) {
  if (Session().empty()) {
    state.SkipWithError("the default estate could not be loaded");
    return;
  }
  const std::string query = LabelWrite(state.range(0));
  if (Ask("POST", "action.js", query).find("\"ATTR_VALUE_STATUS_SUCCESS\"") == std::string::npos) {
    state.SkipWithError("the label was not written");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Ask("POST", "action.js", query));
  state.SetComplexityN(state.range(0));
  state.counters["request_bytes"] = static_cast<double>(query.size());
}
// Up to the largest request the engine takes (1 MiB, 32768 items of this size).
BENCHMARK(LabelWithArguments)
    ->RangeMultiplier(4)
    ->Range(512, 32768)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One "device.js" of the session searching the tree for N distinct names
// that no device holds: the finder is given every one of them.
void TreeSearchWithNames(benchmark::State& state) {
  if (Session().empty()) {
    state.SkipWithError("the default estate could not be loaded");
    return;
  }
  std::string query = "ZAVO_USER_SESSION_KEY=" + Session() + "&GUI_NAME_DEPTH=0";
  // From the last name to the first, the order costliest to put in order.
  for (int64_t n = state.range(0); n > 0; --n) query += "&A" + std::to_string(n) + "=1";
  if (Ask("GET", "device.js", query).rfind("SIGOK", 0) != 0) {
    state.SkipWithError("the tree was not read");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Ask("GET", "device.js", query));
  state.SetComplexityN(state.range(0));
  state.counters["request_bytes"] = static_cast<double>(query.size());
}
// Up to about 600 KB.
BENCHMARK(TreeSearchWithNames)
    ->RangeMultiplier(4)
    ->Range(512, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
