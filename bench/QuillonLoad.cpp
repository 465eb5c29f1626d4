// Load test of quillon over loopback, in three kinds:
//
//   quillon_load [--clients N] [--seconds S] [--config FILE --target /NAME/PATH]
//   quillon_load [--clients N] [--seconds S] --engine ESTATE
//     Concurrent clients fetch one target for a bounded time, each request on
//     a new connection; prints requests per second, the median,
//     99th-percentile and slowest reply. Without --config it serves the test
//     extension with a reply of 256 KiB; with --engine it serves the engine
//     over the simulated estate ("default", "large" or a scenario file), its
//     state in a scratch file, and fetches the whole "device.js" once the
//     tree is brought in.
//
//   quillon_load --idle N [--slow M] [--requests R] [--cap S] [--per-user K]
//     Opens N connections that send nothing and M that send one byte of a
//     request head per second, then times R requests of a normal client one
//     after another (each given up after S seconds, 30 by default), and
//     counts the idle and slow connections quillon still holds. Run as root,
//     the idle and slow connections come from other users (K each, 200 by
//     default), as an attack by other local users would.
//
//   quillon_load --flood N [--body-mb M] [--seconds S]
//     N clients post bodies of M MiB (50 by default), every other one
//     chunked, for S seconds; prints quillon's resident memory before, at
//     its peak and after.
//
// quillon is this build's unless QUILLON_PROGRAM names another. It is
// reached as a user does: through the address it prints, key and all.

#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
using QuillonTest::Client;
using QuillonTest::HttpReply;

int Usage() {
  std::fprintf(
      stderr,
      "usage: quillon_load [--clients N] [--seconds S] [--config FILE --target /NAME/PATH | --engine "
      "ESTATE]\n"
      "       quillon_load --idle N [--slow M] [--requests R] [--cap S] [--per-user K]\n"
      "       quillon_load --flood N [--body-mb M] [--seconds S]\n");
  return 2;
}

std::string ScenarioPath(const std::string& estate) {
  if (estate == "default" || estate == "large")
    return ZAVO_SOURCE_DIR "/selksim/scenarios/" + estate + ".json";
  return estate;
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Enough descriptors for a thousand connections and more.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Resident kilobytes of a process ("VmRSS" or "VmHWM").
long MemoryKb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  }
  return -1;
}

// True while the server keeps the connection: it has not ended it, nor
// reset it. What it sent (a refusal) is read and dropped.
bool StillOpen(int fd) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// One request on a new connection, given up after `cap` seconds.
bool TimedGet(const Client& client, const std::string& target, double cap, double& milliseconds) {
  const auto start = Clock::now();
  int fd = QuillonTest::Connect(client.port);
  if (fd < 0) return false;
  const std::string request =
      "GET " + target + " HTTP/1.1\r\n" + client.Headers() + "Connection: close\r\n\r\n";
  bool answered = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
  pollfd watch{fd, POLLIN, 0};
  answered = answered && poll(&watch, 1, int(cap * 1000)) == 1;
  if (answered) answered = QuillonTest::ReadReply(fd).status == 200;
  close(fd);
  milliseconds = MillisecondsSince(start);
  return answered;
}

// Connections that send nothing (idle) or one byte of a request head per
// second (slow), held until Release.
class Holders {
 public:
  Holders(int port, int idle, int slow, int perUser) : m_port(port) {
    // As root, from other users, each holding at most perUser connections.
    const bool asOthers = geteuid() == 0;
    const int each = asOthers ? perUser : idle + slow;
    uid_t uid = 61000;
    while (idle + slow > 0) {
      const int idleHere = std::min(idle, each);
      const int slowHere = std::min(slow, each - idleHere);
      idle -= idleHere;
      slow -= slowHere;
      Start(asOthers ? uid++ : geteuid(), idleHere, slowHere);
    }
  }
  ~Holders() { Release(); }

  // Waits until every holder opened its connections; the number opened.
  int Opened() {
    int total = 0;
    for (Child& child : m_children) {
      int count = 0;
      if (read(child.report, &count, sizeof count) == sizeof count) total += count;
    }
    return total;
  }
  // The connections the server still holds, as the holders see them.
  int Held() {
    int total = 0;
    for (Child& child : m_children) {
      char ask = 'c';
      int count = 0;
      if (write(child.control, &ask, 1) == 1 && read(child.report, &count, sizeof count) == sizeof count)
        total += count;
    }
    return total;
  }
  void Release() {
    for (Child& child : m_children) {
      close(child.control);
      close(child.report);
      waitpid(child.pid, nullptr, 0);
    }
    m_children.clear();
  }

 private:
  struct Child {
    pid_t pid;
    int control, report;
  };

  void Start(uid_t uid, int idle, int slow) {
    int control[2], report[2];
    if (pipe(control) != 0 || pipe(report) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
      close(control[1]);
      close(report[0]);
      // Only the parent may hold the other holders' ends: they end when it closes them.
      for (Child& other : m_children) {
        close(other.control);
        close(other.report);
      }
      if (uid != geteuid() && (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) _exit(1);
      Hold(idle, slow, control[0], report[1]);
      _exit(0);
    }
    close(control[0]);
    close(report[1]);
    m_children.push_back({pid, control[1], report[0]});
  }

  void Hold(int idle, int slow, int control, int report) {
    std::vector<int> fds;
    for (int i = 0; i < idle + slow; ++i) {
      int fd = QuillonTest::Connect(m_port);
      if (fd >= 0) fds.push_back(fd);
    }
    int count = int(fds.size());
    if (write(report, &count, sizeof count) != sizeof count) return;
    const std::string head = "GET /Test/slow HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) + "\r\n";
    for (size_t sent = 0;; ++sent) {
      pollfd watch{control, POLLIN, 0};
      if (poll(&watch, 1, 1000) == 1) {
        char ask;
        if (read(control, &ask, 1) != 1) break;
        count = 0;
        for (int fd : fds) count += StillOpen(fd) ? 1 : 0;
        if (write(report, &count, sizeof count) != sizeof count) break;
        continue;
      }
      for (size_t i = size_t(idle); i < fds.size(); ++i)
        send(fds[i], head.data() + sent % head.size(), 1, MSG_NOSIGNAL);
    }
    for (int fd : fds) close(fd);
  }

  int m_port;
  std::vector<Child> m_children;
};

int RunIdle(const Client& client, int idle, int slow, int perUser, int requests, double cap) {
  Holders holders(client.port, idle, slow, perUser);
  const int opened = holders.Opened();
  std::vector<double> times;
  int unanswered = 0;
  for (int r = 0; r < requests; ++r) {
    double milliseconds = 0;
    if (!TimedGet(client, "/Test/size?1024", cap, milliseconds)) ++unanswered;
    times.push_back(milliseconds);
  }
  const int held = holders.Held();
  std::sort(times.begin(), times.end());
  if (geteuid() == 0)
    std::printf("quillon idle and slow clients: %d idle, %d slow (%d connected, from other users, %d each)\n",
                idle, slow, opened, perUser);
  else
    std::printf("quillon idle and slow clients: %d idle, %d slow (%d connected)\n", idle, slow, opened);
  std::printf("  normal requests %d: median %.1f ms, slowest %.1f ms, %d not answered within %.0f s\n",
              requests, times[times.size() / 2], times.back(), unanswered, cap);
  std::printf("  idle and slow connections quillon still holds: %d\n", held);
  return unanswered == 0 ? 0 : 1;
}

// Posts one body of `bytes`, chunked or not, as fast as the server reads it;
// the reply's status (0 when none came).
int PostLarge(const Client& client, size_t bytes, bool chunked) {
  int fd = QuillonTest::Connect(client.port);
  if (fd < 0) return 0;
  std::string head = "POST /Test/echo HTTP/1.1\r\n" + client.Headers() +
                     "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n";
  head += chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                  : "Content-Length: " + std::to_string(bytes) + "\r\n\r\n";
  bool going = send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
  const std::string piece(1 << 16, 'a');
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  for (size_t sent = 0; going && sent < bytes; sent += piece.size()) {
    if (chunked) going = send(fd, size, std::strlen(size), MSG_NOSIGNAL) > 0;
    going = going && send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) == ssize_t(piece.size());
    if (chunked) going = going && send(fd, "\r\n", 2, MSG_NOSIGNAL) == 2;
  }
  if (going && chunked) send(fd, "0\r\n\r\n", 5, MSG_NOSIGNAL);
  const int status = QuillonTest::ReadReply(fd).status;
  close(fd);
  return status;
}

int RunFlood(const Client& client, pid_t server, int clients, int bodyMb, double seconds) {
  const long before = MemoryKb(server, "VmRSS");
  std::atomic<long> peak{before};
  std::atomic<int> posts{0}, refused{0};
  std::atomic<bool> flooding{true};
  std::thread sampler([&] {
    while (flooding) {
      peak = std::max(peak.load(), MemoryKb(server, "VmRSS"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      for (int n = 0; Clock::now() < end; ++n) {
        const int status = PostLarge(client, size_t(bodyMb) << 20, (c + n) % 2 == 1);
        ++posts;
        if (status == 413) ++refused;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  flooding = false;
  sampler.join();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long after = MemoryKb(server, "VmRSS");
  double milliseconds = 0;
  const bool serving = TimedGet(client, "/Test/size?1024", 30, milliseconds);
  std::printf("quillon body flood: %d clients, bodies of %d MiB (every other one chunked), %.1f s\n", clients,
              bodyMb, seconds);
  std::printf("  posts %d, refused with 413: %d\n", posts.load(), refused.load());
  std::printf("  quillon resident memory: before %.1f MiB, peak %.1f MiB, after %.1f MiB\n", before / 1024.0,
              peak.load() / 1024.0, after / 1024.0);
  std::printf("  a normal request afterwards: %s in %.1f ms\n", serving ? "answered" : "NOT answered",
              milliseconds);
  return serving ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 8, idle = -1, slow = 0, perUser = 200, requests = 10, flood = 0, bodyMb = 50;
  double seconds = 5, cap = 30;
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
    else if (option == "--idle")
      idle = std::max(0, std::atoi(argv[++i]));
    else if (option == "--slow")
      slow = std::max(0, std::atoi(argv[++i]));
    else if (option == "--per-user")
      perUser = std::max(1, std::atoi(argv[++i]));
    else if (option == "--requests")
      requests = std::max(1, std::atoi(argv[++i]));
    else if (option == "--cap")
      cap = std::max(0.1, std::atof(argv[++i]));
    else if (option == "--flood")
      flood = std::max(1, std::atoi(argv[++i]));
    else if (option == "--body-mb")
      bodyMb = std::max(1, std::atoi(argv[++i]));
    else
      return Usage();
  }
  if ((idle >= 0 || flood > 0) && (!config.empty() || !engine.empty())) return Usage();
  RaiseDescriptorLimit();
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
  const Client client = run.OpenPrintedAddress();
  if (idle >= 0) {
    int failed = RunIdle(client, idle, slow, perUser, requests, cap);
    run.Finish();
    return failed;
  }
  if (flood > 0) {
    int failed = RunFlood(client, run.Pid(), flood, bodyMb, seconds);
    run.Finish();
    return failed;
  }
  if (!engine.empty()) {
    // The start-up discovers the top level; this brings in everything below.
    const HttpReply headers =
        QuillonTest::Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE");
    if (headers.status != 200 || headers.body.rfind("SIGOK", 0) != 0) {
      std::fprintf(stderr, "the engine answers %d: %.200s\n%s\n", headers.status, headers.body.c_str(),
                   run.Errors().c_str());
      run.Finish(false);
      return 1;
    }
  }
  HttpReply first = QuillonTest::Get(client, target);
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
        HttpReply reply = QuillonTest::Get(client, target);
        if (reply.status != 200 || reply.body.size() != first.body.size()) failed = true;
        latencies[static_cast<size_t>(c)].push_back(MillisecondsSince(sent));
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
