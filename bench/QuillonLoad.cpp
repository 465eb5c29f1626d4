// Load test of quillon over loopback: concurrent clients fetch one target
// for a bounded time, each request on a new connection; prints requests per
// second, the median, 99th-percentile and slowest reply.
//
//   quillon_load [--clients N] [--seconds S] [--config FILE --target /NAME/PATH]
//
// Without --config it serves the test extension with a reply of 256 KiB.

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
  std::fprintf(stderr,
               "usage: quillon_load [--clients N] [--seconds S] [--config FILE --target /NAME/PATH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 8;
  double seconds = 5;
  std::string config, target = "/Test/size?262144";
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
    else
      return Usage();
  }
  setenv("QUILLON_PROGRAM", QUILLON_PROGRAM, 0);
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  if (config.empty()) {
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
  std::printf("quillon load: %s, %zu bytes, %d clients, %.1f s\n", target.c_str(), first.body.size(), clients,
              elapsed);
  std::printf("  requests %zu, per second %.0f\n", all.size(), all.size() / elapsed);
  std::printf("  reply ms: median %.2f, 99th percentile %.2f, slowest %.2f\n", at(0.5), at(0.99), all.back());
  if (failed) std::printf("  some replies were not the first reply's size or status\n");
  return failed ? 1 : 0;
}
