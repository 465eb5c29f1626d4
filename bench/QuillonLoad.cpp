// Load test of quillon over loopback: concurrent clients fetch one target
// for a bounded time, each request on a new connection; prints requests per
// second, the median, 99th-percentile and slowest reply.
//
//   quillon_load [--clients N] [--seconds S] [--config FILE --target /NAME/PATH]
//   quillon_load [--clients N] [--seconds S] --engine ESTATE
//
// Without --config it serves the test extension with a reply of 256 KiB.
// With --engine it serves the engine over the simulated estate ("default",
// "large" or a scenario file), its state in a scratch file, and fetches the
// whole "device.js" once the tree is brought in.

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

int Usage() {
  std::fprintf(
      stderr,
      "usage: quillon_load [--clients N] [--seconds S] [--config FILE --target /NAME/PATH | --engine "
      "ESTATE]\n");
  return 2;
}

std::string ScenarioPath(const std::string& estate) {
  if (estate == "default" || estate == "large")
    return ZAVO_SOURCE_DIR "/selksim/scenarios/" + estate + ".json";
  return estate;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 8;
  double seconds = 5;
  std::string config, engine, target = "/Test/size?262144";
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    if (option == "--clients")
      clients = std::max(1, std::atoi(argv[++i]));
    else if (option == "--seconds")
      seconds = std::max(0.1, std::atof(argv[++i]));
    else if (option == "--config")
      config = argv[++i];
    else if (option == "--target")
      target = argv[++i];
    else if (option == "--engine")
      engine = argv[++i];
    else
      return Usage();
  }
  setenv("QUILLON_PROGRAM", QUILLON_PROGRAM, 0);
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  if (!engine.empty()) {
    if (!config.empty()) return Usage();
    const std::string scenario = ScenarioPath(engine);
    if (access(scenario.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "no scenario %s\n", scenario.c_str());
      return 2;
    }
    config = dir.Path() + "/quillon.conf";
    std::ofstream(config) << "[Apps\\Zavotek]\nModule = " << ZAVOCORE_LIBRARY
                          << "\nEntry = QuillonExtensionProc\nUrlBase = " << ZAVO_SOURCE_DIR "/web/html\n";
    setenv("SELKSIM_SCENARIO", scenario.c_str(), 1);
    setenv("SELKSIM_STATE", (dir.Path() + "/selksim-state.json").c_str(), 1);
    // The engine serves only an administrator: root, or the group named here.
    if (getuid() != 0) {
      if (const group* own = getgrgid(getgid())) setenv("ZAVO_ADMIN_GROUP", own->gr_name, 0);
    }
    target = "/Zavotek/device.js";
  } else if (config.empty()) {
    config = dir.Path() + "/quillon.conf";
    std::ofstream(config) << "[Apps\\Test]\nModule = " << QUILLON_TEST_EXTENSION
                          << "\nEntry = TestExtensionProc\n";
  }
  QuillonTest::QuillonRun run(config, 0);
  int port = run.WaitServing();
  if (port <= 0) {
    run.Finish(false);
    std::fprintf(stderr, "quillon did not start: %s\n", run.Errors().c_str());
    return 1;
  }
  if (!engine.empty()) {
    // The start-up discovers the top level; this brings in everything below.
    const QuillonTest::HttpReply headers =
        QuillonTest::Get(port, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE");
    if (headers.status != 200 || headers.body.rfind("SIGOK", 0) != 0) {
      std::fprintf(stderr, "the engine answers %d: %.200s\n%s\n", headers.status, headers.body.c_str(),
                   run.Errors().c_str());
      run.Finish(false);
      return 1;
    }
  }
  QuillonTest::HttpReply first = QuillonTest::Get(port, target);
  if (first.status != 200) {
    std::fprintf(stderr, "%s answers %d: %s\n", target.c_str(), first.status, first.body.c_str());
    return 1;
  }

  std::atomic<bool> failed{false};
  std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
  auto end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      while (Clock::now() < end) {
        auto sent = Clock::now();
        QuillonTest::HttpReply reply = QuillonTest::Get(port, target);
        if (reply.status != 200 || reply.body.size() != first.body.size()) failed = true;
        latencies[static_cast<size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  run.Finish();

  std::vector<double> all;
  for (const auto& list : latencies) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double share) {
    return all[std::min(all.size() - 1, static_cast<size_t>(share * all.size()))];
  };
  std::printf("quillon load: %s%s%s, %zu bytes, %d clients, %.1f s\n", target.c_str(),
              engine.empty() ? "" : " of the estate ", engine.c_str(), first.body.size(), clients, elapsed);
  std::printf("  requests %zu, per second %.0f\n", all.size(), all.size() / elapsed);
  std::printf("  reply ms: median %.2f, 99th percentile %.2f, slowest %.2f\n", at(0.5), at(0.99), all.back());
  if (failed) std::printf("  some replies were not the first reply's size or status\n");
  return failed ? 1 : 0;
}
