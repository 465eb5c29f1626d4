// What eight open pages that nobody uses cost the engine, through its
// export over the large estate. Each page has read the tree and shows a
// controller, the first four each one whose lock they hold, the others the
// same four held by another page; each speaks up every 30 seconds with its
// look (the mark of the tree it shows and the controller whose lock it asks
// about), and reads the tree again only when the look says it changed.
//
// IdlePages/look: one round of the eight looks on an unchanged estate. The
// counters: the bytes of one answer, and "engine_ms_per_minute", the
// engine's time that eight idle pages take a minute (two rounds).
// IdlePages/tree: one round of eight whole tree reads, what each look would
// cost if it read the tree ("device.js" of the estate).
// IdlePages/estate: the estate read again as Refresh reads it, which a look
// does once the library's change notices came.
// IdlePages/changed: a change (one logical drive renamed by a ninth
// session), then the eight looks, of which the first reads the estate again
// for the library's notices of the rename and works out the new mark, and
// the eight tree reads they ask for: what a change costs eight pages. Its
// counter "write_ms" is the rename alone, left out of the time.
// IdlePages/read_idle and IdlePages/read_transforming: one page's round a
// second of the engine's clock, its look and then its whole tree read
// ("look_ms", "read_ms"), on an engine of their own over the large estate:
// the estate unchanged, and one logical drive migrating to another strip
// size, whose progress moves between the rounds (the look reads its
// controller again, and the tree read writes what changed).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "selksim/Control.h"
#include "web/Exports.h"
#include "web/TreeChanges.h"
#include "web/Zavocore.h"

namespace {

constexpr int kPages = 8;

std::string Ask(const char* method, const char* path, const std::string& query) {
  StringTransporter type("", 256);
  LocalAppOutputAcceptor reply;
  ProcessRequest(method, path, "en", query.c_str(), &type, &reply);
  return reply.Body();
}

// The value of `NAME="VALUE"` in a reply, or "".
std::string ValueOf(const std::string& reply, const std::string& name) {
  const std::string start = name + "=\"";
  const size_t at = reply.find(start);
  if (at == std::string::npos) return std::string();
  const size_t from = at + start.size();
  return reply.substr(from, reply.find('"', from) - from);
}

// The form encoding of an id (":" and ",").
std::string Encoded(const std::string& id) {
  std::string out;
  for (char c : id) {
    if (c == ':') {
      out += "%3A";
    } else if (c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

// The RAID level the tree's reply gives the device of the id, or "": in the
// property list that names the id (choices of descriptions name it too).
std::string RaidOf(const std::string& tree, const std::string& id) {
  const std::string named = "\"ATTR_NAME_UNIQUE_ID\",\"" + id + "\"";
  const std::string key = "\"ATTR_NAME_RAID\",\"";
  for (size_t at = tree.find(named); at != std::string::npos; at = tree.find(named, at + 1)) {
    const size_t list = tree.rfind(".SAS(", at);
    const size_t raid = list == std::string::npos ? std::string::npos : tree.find(key, list);
    if (raid == std::string::npos || raid > at) continue;
    const size_t from = raid + key.size();
    return tree.substr(from, tree.find('"', from) - from);
  }
  return std::string();
}

struct Page {
  std::string key;
  std::string controller;
  std::string mark;
};

struct Estate {
  std::vector<Page> pages;
  std::string writer;  // a ninth session, which renames
  std::string logical;
  std::string error;
};

// The ids of the controllers and of the first logical drive of the tree's
// reply, in order.
void IdsOf(const std::string& tree, std::vector<std::string>& controllers, std::string& logical) {
  const std::string id = "\"ATTR_NAME_UNIQUE_ID\",\"";
  for (size_t at = tree.find(id); at != std::string::npos; at = tree.find(id, at + 1)) {
    const size_t from = at + id.size();
    const std::string value = tree.substr(from, tree.find('"', from) - from);
    if (value.rfind("AC:", 0) == 0 && value.find(',') == std::string::npos) controllers.push_back(value);
    if (logical.empty() && value.rfind("AC:", 0) == 0 && value.find(",LD:") != std::string::npos)
      logical = value;
  }
}

Estate& Pages() {
  static Estate estate = [] {
    Estate made;
    if (!SelkSim::Control::LoadScenarioFile(ZAVO_SOURCE_DIR "/selksim/scenarios/large.json", &made.error)) {
      return made;
    }
    Start();
    // Every page as it loads: a key, the estate read, then the tree.
    std::vector<std::string> controllers;
    for (int n = 0; n <= kPages; ++n) {
      const std::string key = ValueOf(Ask("GET", "device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE"),
                                      "g_userSessionKey");
      if (n == 0)
        Ask("GET", "device.js",
            "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0");
      const std::string tree = Ask(
          "GET", "device.js", "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE");
      if (controllers.empty()) IdsOf(tree, controllers, made.logical);
      if (n == kPages) {
        made.writer = key;
        break;
      }
      Page page{key, controllers.empty() ? std::string() : controllers[n % controllers.size()],
                ValueOf(tree, "g_treeMark")};
      Ask("GET", "device.js",
          "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_WORKING_DEVICE_ID=" + Encoded(page.controller) +
              "&GUI_NAME_DEPTH=0");
      made.pages.push_back(page);
    }
    if (controllers.empty() || made.logical.empty() || made.pages.front().mark.empty()) {
      made.error = "the large estate's tree has not the controllers and logical drives the pages show";
    }
    return made;
  }();
  return estate;
}

std::string LookQuery(const Page& page) {
  return "ZAVO_USER_SESSION_KEY=" + page.key + "&GUI_NAME_TREE_MARK=" + page.mark +
         "&GUI_NAME_LOCK_STATE_OF=" + Encoded(page.controller);
}

void IdleLooks(benchmark::State& state) {
  Estate& estate = Pages();
  if (!estate.error.empty()) {
    state.SkipWithError(estate.error.c_str());
    return;
  }
  std::string answer = Ask("GET", "device.js", LookQuery(estate.pages.front()));
  if (ValueOf(answer, "g_treeChanged") != "0" || ValueOf(answer, "g_lockState") != "OK") {
    state.SkipWithError(("the look did not find its tree and its lock: " + answer).c_str());
    return;
  }
  double roundsMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const Page& page : estate.pages)
      benchmark::DoNotOptimize(answer = Ask("GET", "device.js", LookQuery(page)));
    roundsMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["answer_bytes"] = static_cast<double>(answer.size());
  // Two rounds a minute.
  state.counters["engine_ms_per_minute"] = 2 * roundsMs / static_cast<double>(state.iterations());
}
BENCHMARK(IdleLooks)->Name("IdlePages/look")->Unit(benchmark::kMillisecond);

void IdleTreeReads(benchmark::State& state) {
  Estate& estate = Pages();
  if (!estate.error.empty()) {
    state.SkipWithError(estate.error.c_str());
    return;
  }
  std::string tree;
  for (auto _ : state) {
    for (const Page& page : estate.pages) {
      benchmark::DoNotOptimize(tree = Ask("GET", "device.js", "ZAVO_USER_SESSION_KEY=" + page.key));
    }
  }
  state.counters["answer_bytes"] = static_cast<double>(tree.size());
}
BENCHMARK(IdleTreeReads)->Name("IdlePages/tree")->Unit(benchmark::kMillisecond)->Iterations(3);

// The estate read again as Refresh reads it: what a look spends once the
// library's change notices came.
void EstateRead(benchmark::State& state) {
  Estate& estate = Pages();
  if (!estate.error.empty()) {
    state.SkipWithError(estate.error.c_str());
    return;
  }
  const std::string query = "ZAVO_USER_SESSION_KEY=" + estate.writer +
                            "&GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0";
  for (auto _ : state) benchmark::DoNotOptimize(Ask("GET", "device.js", query));
}
BENCHMARK(EstateRead)->Name("IdlePages/estate")->Unit(benchmark::kMillisecond)->Iterations(3);

void ChangeSeenByPages(benchmark::State& state) {
  Estate& estate = Pages();
  if (!estate.error.empty()) {
    state.SkipWithError(estate.error.c_str());
    return;
  }
  const std::string lock = "ZAVO_USER_SESSION_KEY=" + estate.writer + "&GUI_NAME_WORKING_DEVICE_ID=" +
                           Encoded(estate.logical.substr(0, estate.logical.find(','))) +
                           "&GUI_NAME_DEPTH=0&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1";
  Ask("GET", "device.js", lock);
  double writeMs = 0;
  static int64_t renamed = 0;  // across repetitions: each rename changes the name
  const ZAVOWEBCORE::TreeChangeCounts before = ZAVOWEBCORE::CountTreeChanges();
  for (auto _ : state) {
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    const std::string result = Ask(
        "POST", "action.js",
        "ZAVO_USER_SESSION_KEY=" + estate.writer + "&GUI_NAME_WORKING_DEVICE_ID=" + Encoded(estate.logical) +
            "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME=GUI_VALUE_OP_TYPE_SET"
            "&ATTR_NAME_LOGICAL_DRIVE_NAME=Idle" +
            std::to_string(renamed++ % 2) + "=GUI_VALUE_OP_TYPE_SET");
    writeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (result.find("ATTR_VALUE_STATUS_SUCCESS") == std::string::npos) {
      state.SkipWithError(("the rename failed: " + result.substr(0, 200)).c_str());
      return;
    }
    state.ResumeTiming();
    for (Page& page : estate.pages) {
      const std::string answer = Ask("GET", "device.js", LookQuery(page));
      if (ValueOf(answer, "g_treeChanged") != "1") {
        state.SkipWithError(("a look did not see the change: " + answer).c_str());
        return;
      }
      page.mark =
          ValueOf(Ask("GET", "device.js",
                      "ZAVO_USER_SESSION_KEY=" + page.key + "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE"),
                  "g_treeMark");
    }
  }
  const ZAVOWEBCORE::TreeChangeCounts after = ZAVOWEBCORE::CountTreeChanges();
  const double rounds = static_cast<double>(state.iterations());
  state.counters["write_ms"] = writeMs / rounds;
  state.counters["mark_passes"] = static_cast<double>(after.markPasses - before.markPasses) / rounds;
  state.counters["estate_reads"] = static_cast<double>(after.estateReads - before.estateReads) / rounds;
}
BENCHMARK(ChangeSeenByPages)->Name("IdlePages/changed")->Unit(benchmark::kMillisecond)->Iterations(5);

void ReadAfterLook(benchmark::State& state, bool transforming) {
  // An engine of its own, on a clock the rounds move: the look reads the
  // controller whose work runs at most once a second of it.
  ZAVOWEBCORE::StartNewEngine();
  Platform::VirtualClock clock;
  Platform::ScopedClock scoped(clock);
  std::string error;
  if (!SelkSim::Control::LoadScenarioFile(ZAVO_SOURCE_DIR "/selksim/scenarios/large.json", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Start();
  const std::string key =
      ValueOf(Ask("GET", "device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE"), "g_userSessionKey");
  const std::string session = "ZAVO_USER_SESSION_KEY=" + key;
  std::string tree = Ask("GET", "device.js", session + "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE");
  std::vector<std::string> controllers;
  std::string logical;
  IdsOf(tree, controllers, logical);
  if (logical.empty()) {
    state.SkipWithError("the large estate shows no logical drive");
    return;
  }
  const std::string controller = logical.substr(0, logical.find(','));
  Ask("GET", "device.js", session + "&GUI_NAME_WORKING_DEVICE_ID=" + Encoded(controller) + "&GUI_NAME_DEPTH=0");
  if (transforming) {
    // Its own RAID level on another strip size.
    const std::string raid = RaidOf(tree, logical);
    std::string result;
    for (const char* strip : {"128", "64", "16"}) {
      result = Ask("POST", "action.js",
                   session + "&GUI_NAME_WORKING_DEVICE_ID=" + Encoded(logical) +
                       "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE=GUI_VALUE_OP_TYPE_SET"
                       "&ATTR_NAME_RAID=" +
                       raid + "=GUI_VALUE_OP_TYPE_SET&ATTR_NAME_STRIPE_SIZE=" + strip +
                       "=GUI_VALUE_OP_TYPE_SET&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET");
      if (result.find("ATTR_VALUE_STATUS_SUCCESS") != std::string::npos) break;
    }
    if (result.find("ATTR_VALUE_STATUS_SUCCESS") == std::string::npos) {
      state.SkipWithError(("the migration to " + raid + " was refused: " + result.substr(result.find("opReturnAttributes[")))
                              .c_str());
      return;
    }
  }
  std::string mark = ValueOf(Ask("GET", "device.js", session + "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE"),
                             "g_treeMark");
  const std::string look =
      "&GUI_NAME_LOCK_STATE_OF=" + Encoded(controller) + "&GUI_NAME_TREE_MARK=";
  double lookMs = 0;
  double readMs = 0;
  int changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clock.Advance(1000);
    SelkSim::Control::AdvanceClock(1000);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = Ask("GET", "device.js", session + look + mark);
    const auto looked = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(tree = Ask("GET", "device.js", session + "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE"));
    const auto read = std::chrono::steady_clock::now();
    lookMs += std::chrono::duration<double, std::milli>(looked - start).count();
    readMs += std::chrono::duration<double, std::milli>(read - looked).count();
    if (ValueOf(answer, "g_treeChanged") == "1") ++changed;
    mark = ValueOf(tree, "g_treeMark");
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["look_ms"] = lookMs / rounds;
  state.counters["read_ms"] = readMs / rounds;
  state.counters["rounds_changed"] = changed;
  if (transforming && changed != static_cast<int>(state.iterations())) {
    state.SkipWithError("the transformation did not move at every round (or ended)");
  }
  if (!transforming && changed != 0) state.SkipWithError("the idle estate changed");
}
BENCHMARK_CAPTURE(ReadAfterLook, read_idle, false)->Name("IdlePages/read_idle")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(ReadAfterLook, read_transforming, true)
    ->Name("IdlePages/read_transforming")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
