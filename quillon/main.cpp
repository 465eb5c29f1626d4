// quillon: serves the registered extensions over HTTP on 127.0.0.1.
//
//   quillon --config FILE [--port N]
//
// FILE is the extension registry (see ExtensionRegistry.h). N is the port
// (default 8231; 0 takes a free one). Once the port is bound, the address of
// each extension is printed on standard output, with the key that lets a
// browser in (see FrontAccess.h); the key is also in the file
// quillon-PORT.key of the runtime directory, for tools of the same user, and
// nowhere else. SIGINT or SIGTERM stop the server after the requests in hand
// are answered.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ModulePath.h"
#include "quillon/ExtensionHost.h"
#include "quillon/ExtensionRegistry.h"
#include "quillon/ExtensionWorker.h"
#include "quillon/FrontAccess.h"
#include "quillon/LoopbackFront.h"

namespace {

constexpr int kDefaultPort = 8231;
constexpr int kHostSocket = 3;

int Usage() {
  std::fprintf(stderr, "usage: quillon --config FILE [--port N]\n");
  return 2;
}

// As many descriptors as the system lets this user have: the front holds a
// connection per descriptor.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool ParsePort(const char* text, int& port) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--extension-host") == 0) {
    Quillon::HostArguments arguments;
    if (!Quillon::ParseHostArguments(argc - 2, argv + 2, arguments)) return Usage();
    return Quillon::RunExtensionHost(kHostSocket, arguments);
  }

  std::string config;
  int port = kDefaultPort;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      config = argv[++i];
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      if (!ParsePort(argv[++i], port)) {
        std::fprintf(stderr, "quillon: the port must be a number from 0 to 65535\n");
        return 2;
      }
    } else {
      return Usage();
    }
  }
  if (config.empty()) return Usage();

  std::vector<Quillon::Extension> extensions;
  std::string problem;
  if (!Quillon::ReadExtensionRegistry(config, extensions, problem)) {
    std::fprintf(stderr, "quillon: %s\n", problem.c_str());
    return 1;
  }

  // Every thread started from here on leaves the stop signals to sigwait.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string program = Platform::ExecutablePath();
  std::vector<std::unique_ptr<Quillon::ExtensionWorker>> workers;
  std::map<std::string, Quillon::ExtensionWorker*> byName;
  for (const auto& extension : extensions) {
    workers.push_back(std::make_unique<Quillon::ExtensionWorker>(extension, program));
    byName[extension.name] = workers.back().get();
  }

  std::string secret;
  if (!Quillon::MakeSecret(secret)) {
    std::fprintf(stderr, "quillon: no key can be made: the system gives no random bytes\n");
    return 1;
  }
  RaiseDescriptorLimit();
  Quillon::FrontLimits limits;
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
    limits.maxConnections = static_cast<int>(
        std::min<rlim_t>(limits.maxConnections, descriptors.rlim_cur > 64 ? descriptors.rlim_cur - 64 : 1));
  Quillon::LoopbackFront front(byName, secret, limits);
  std::string keyFile;
  if (!front.Listen(port, problem) || !Quillon::WriteKeyFile(front.Port(), secret, keyFile, problem)) {
    std::fprintf(stderr, "quillon: %s\n", problem.c_str());
    return 1;
  }
  for (const auto& extension : extensions)
    std::printf("quillon: serving %s\n", front.Address(extension.name).c_str());
  std::fflush(stdout);

  std::thread serving([&front] { front.Serve(); });
  int received = 0;
  sigwait(&stops, &received);
  front.Stop();
  serving.join();
  unlink(keyFile.c_str());
  for (auto& worker : workers) worker->Stop();
  std::printf("quillon: stopped\n");
  return 0;
}
