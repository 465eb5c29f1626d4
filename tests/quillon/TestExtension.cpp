// An extension for quillon's tests and load benchmark. By path:
//   crash     the process dies with SIGSEGV
//   fail      the entry returns 5
//   refused   the entry returns 400 with a line of its own
//   unread    the entry returns 400 with an empty reply
//   missing   the entry returns 404 with an empty reply
//   toolarge  the entry returns 413 with a line of its own
//   error     the entry returns 500 with a line of its own
//   silent    the entry returns 500 with an empty reply
//   huge      a reply as many bytes past quillon's message limit as the
//             query says ("huge?1"), from memory reserved and never touched
//   hooks     "init=I start=S end=E": how often each hook ran in this process
//   mutex     "held" when the extension's lock file is locked during the call
//   size      a body of as many bytes as the query says ("size?100")
//   anything else: the six record fields, one per line
// The reply stays in static storage until the next call, as the engine's does.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "quillon/RequestRecord.h"
#include "quillon/Wire.h"

namespace {

std::string body;
std::string contentType;
int initCount = 0, startCount = 0, endCount = 0;
void* reserved = nullptr;
size_t reservedBytes = 0;

// Zero pages the system never backs: a reply of any length that costs
// nothing until someone reads it.
char* Reserve(size_t bytes) {
  if (reserved != nullptr) munmap(reserved, reservedBytes);
  reserved = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  reservedBytes = bytes;
  if (reserved == MAP_FAILED) std::abort();
  return static_cast<char*>(reserved);
}

// Another open file description of the lock file cannot take the lock
// while the extension's mutex is held.
bool MutexHeld() {
  const char* dir = std::getenv("ZAVO_RUNTIME_DIR");
  if (!dir) return false;
  int fd = open((std::string(dir) + "/Test.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!held) flock(fd, LOCK_UN);
  close(fd);
  return held;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void TestInitSession() { ++initCount; }
__attribute__((visibility("default"))) void TestStartRequest() { ++startCount; }
__attribute__((visibility("default"))) void TestEndRequest() { ++endCount; }

__attribute__((visibility("default"))) int32_t TestExtensionProc(const RequestRecord* record, char** bodyOut,
                                                                 uint32_t* bodyLength, char** contentTypeOut,
                                                                 uint32_t* contentTypeLength) {
  std::string url = record->fullUrl;
  std::string path = url.substr(url.find('/', sizeof "quillon://" - 1) + 1);
  contentType = "text/plain; charset=test";
  int32_t result = 0;
  if (path == "crash") {
    std::raise(SIGSEGV);
  } else if (path == "fail") {
    return 5;
  } else if (path == "refused") {
    body = "refused, in the extension's words";
    result = 400;
  } else if (path == "unread") {
    body.clear();
    result = 400;
  } else if (path == "missing") {
    body.clear();
    result = 404;
  } else if (path == "toolarge") {
    body = "too large by the extension's count";
    result = 413;
  } else if (path == "error") {
    body = "failed, in the extension's words";
    result = 500;
  } else if (path == "silent") {
    body.clear();
    result = 500;
  } else if (path == "huge") {
    // Past the limit as quillon counts a reply: its result, body and
    // content type.
    const size_t length =
        Quillon::kMaxMessageBytes + std::strtoul(record->query, nullptr, 10) - 1 - contentType.size();
    *bodyOut = Reserve(length);
    *bodyLength = static_cast<uint32_t>(length);
    *contentTypeOut = contentType.data();
    *contentTypeLength = static_cast<uint32_t>(contentType.size());
    return 0;
  } else if (path == "hooks") {
    body = "init=" + std::to_string(initCount) + " start=" + std::to_string(startCount) +
           " end=" + std::to_string(endCount);
  } else if (path == "mutex") {
    body = MutexHeld() ? "held" : "free";
  } else if (path == "size") {
    body.assign(std::strtoul(record->query, nullptr, 10), 'x');
    contentType = "application/x-javascript";
  } else {
    body = std::string(record->fullUrl) + "\n" + record->urlPath + "\n" + record->urlBase + "\n" +
           record->method + "\n" + record->query + "\n" + record->contentType + "\n";
  }
  *bodyOut = body.data();
  *bodyLength = static_cast<uint32_t>(body.size());
  *contentTypeOut = contentType.data();
  *contentTypeLength = static_cast<uint32_t>(contentType.size());
  return result;
}
}
