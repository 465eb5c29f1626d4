#include "quillon/ExtensionHost.h"

#include <dlfcn.h>
#include <malloc.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/NamedMutex.h"
#include "quillon/RequestRecord.h"
#include "quillon/Wire.h"

namespace Quillon {
namespace {

bool Fail(int fd, const std::string& why) {
  WriteMessage(fd, {"failed", why});
  return false;
}

template <typename Function>
bool Bind(int fd, void* module, const std::string& name, Function& function) {
  function = nullptr;
  if (name.empty()) return true;
  dlerror();
  void* symbol = dlsym(module, name.c_str());
  if (!symbol) return Fail(fd, "the library has no entry " + name);
  function = reinterpret_cast<Function>(symbol);
  return true;
}

}  // namespace

bool ParseHostArguments(int argc, char** argv, HostArguments& arguments) {
  if (argc != 6) return false;
  arguments = {argv[0], argv[1], argv[2], argv[3], argv[4], argv[5]};
  return true;
}

// An extension declares its entry with request and hook types of its own
// that share only their C layout with RequestRecord.h, which clang's
// function-type check would take for a wrong call.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
int RunExtensionHost(int fd, const HostArguments& arguments) {
  // quillon stops its hosts by closing their sockets; an interrupt meant
  // for the terminal's foreground group must not cut a request short.
  std::signal(SIGINT, SIG_IGN);
  // A reply is built in memory and copied on its way out in buffers of its
  // size: a few MiB for a large estate's tree, asked for again and again.
  // Given back to the system after each request, that memory was mapped
  // afresh for the next one, and its page faults cost more than writing the
  // reply. Buffers up to this size stay in the heap and so much of its free
  // top is kept; larger ones are mapped and given back as before.
  constexpr int kKeptReplyBytes = 32 << 20;
  mallopt(M_MMAP_THRESHOLD, kKeptReplyBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptReplyBytes);

  void* module = dlopen(arguments.module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* error = dlerror();
    Fail(fd, error ? error : "the library cannot be loaded");
    return 1;
  }
  QuillonExtensionEntry entry = nullptr;
  QuillonExtensionHook initSession = nullptr, startRequest = nullptr, endRequest = nullptr;
  if (!Bind(fd, module, arguments.entry, entry) || !Bind(fd, module, arguments.initSession, initSession) ||
      !Bind(fd, module, arguments.startRequest, startRequest) ||
      !Bind(fd, module, arguments.endRequest, endRequest))
    return 1;

  Platform::NamedMutexClaim claim;
  Platform::NamedMutexHandle mutex = Platform::CreateNamedMutex("Global\\" + arguments.name, claim);
  if (mutex == Platform::kInvalidNamedMutex) {
    Fail(fd, "its mutex Global\\" + arguments.name + " cannot be opened (see the runtime directory)");
    return 1;
  }
  if (initSession) {
    Platform::WaitNamedMutex(mutex);
    initSession();
  }
  Platform::ReleaseNamedMutex(mutex);
  if (!WriteMessage(fd, {"ready"})) return 0;

  std::vector<std::string> request;
  while (ReadMessage(fd, request)) {
    if (request.size() != 6) return 1;
    if (!WriteMessage(fd, {kRequestTaken})) return 0;
    RequestRecord record{request[0].c_str(), request[1].c_str(), request[2].c_str(),
                         request[3].c_str(), request[4].c_str(), request[5].c_str()};
    char* body = nullptr;
    char* contentType = nullptr;
    uint32_t bodyLength = 0, contentTypeLength = 0;
    Platform::WaitNamedMutex(mutex);
    if (startRequest) startRequest();
    const int32_t result = entry(&record, &body, &bodyLength, &contentType, &contentTypeLength);
    const std::string resultText = std::to_string(result);
    if (!body) bodyLength = 0;
    if (!contentType) contentTypeLength = 0;
    // Measured before it is copied: a reply quillon cannot take ends its
    // request alone, and this process keeps the extension's state.
    const uint64_t bytes = uint64_t(bodyLength) + contentTypeLength + resultText.size();
    std::vector<std::string> reply;
    if (bytes > kMaxMessageBytes) {
      reply = {kReplyTooLarge, std::to_string(bytes)};
    } else {
      // The extension owns the reply only until its next call: copied once
      // (a list of strings would copy each twice, and replies are large).
      reply.reserve(3);
      reply.push_back(resultText);
      reply.emplace_back(body ? body : "", bodyLength);
      reply.emplace_back(contentType ? contentType : "", contentTypeLength);
    }
    if (endRequest) endRequest();
    Platform::ReleaseNamedMutex(mutex);
    if (!WriteMessage(fd, reply)) return 0;
  }
  return 0;
}

}  // namespace Quillon
