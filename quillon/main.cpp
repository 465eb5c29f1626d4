// quillon: serves the registered extensions over HTTP on 127.0.0.1.
//
//   quillon --config FILE [--port N]
//
// FILE is the extension registry (see ExtensionRegistry.h). N is the port
// (default 8231; 0 takes a free one). The address is printed on standard
// output once the port is bound; SIGINT or SIGTERM stop the server after the
// requests in hand are answered.

#include <signal.h>
#include <unistd.h>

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
#include "quillon/LoopbackFront.h"

namespace {

constexpr int kDefaultPort = 8231;
constexpr int kHostSocket = 3;

int Usage() {
  std::fprintf(stderr, "usage: quillon --config FILE [--port N]\n");
  return 2;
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

  Quillon::LoopbackFront front(byName);
  if (!front.Listen(port, problem)) {
    std::fprintf(stderr, "quillon: %s\n", problem.c_str());
    return 1;
  }
  for (const auto& extension : extensions)
    std::printf("quillon: serving http://127.0.0.1:%d/%s/\n", front.Port(), extension.name.c_str());
  std::fflush(stdout);

  std::thread serving([&front] { front.Serve(); });
  int received = 0;
  sigwait(&stops, &received);
  front.Stop();
  serving.join();
  for (auto& worker : workers) worker->Stop();
  std::printf("quillon: stopped\n");
  return 0;
}
