#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/RuntimeDir.h"

namespace Platform {
namespace {

struct OpenHandle {
  std::string name;  // without the Global\ prefix
  int fd;
};

// Guards the tables below; never held across a blocking flock.
std::mutex tableLock;
std::map<NamedMutexHandle, OpenHandle> handles;
// Names this process owns, with the descriptor that holds the lock. The
// descriptor may belong to an open handle or outlive a closed one.
std::map<std::string, int> owned;
NamedMutexHandle nextHandle = 1;
// The last runtime-directory refusal written to stderr, so that a process
// that keeps trying says it once.
std::string reportedProblem;

const char kPrefix[] = "Global\\";

std::string BareName(const std::string& name) {
  return name.compare(0, sizeof kPrefix - 1, kPrefix) == 0 ? name.substr(sizeof kPrefix - 1) : name;
}

bool IsHandleFd(int fd) {
  for (const auto& [id, open] : handles)
    if (open.fd == fd) return true;
  return false;
}

// Unlocks and forgets the owner descriptor of `name`; closes it unless an
// open handle still uses it. Caller holds tableLock.
bool ReleaseOwned(const std::string& name) {
  auto it = owned.find(name);
  if (it == owned.end()) return false;
  int fd = it->second;
  owned.erase(it);
  flock(fd, LOCK_UN);
  if (!IsHandleFd(fd)) close(fd);
  return true;
}

void ReportProblem(const std::string& problem) {
  std::lock_guard<std::mutex> guard(tableLock);
  if (problem == reportedProblem) return;
  reportedProblem = problem;
  std::fprintf(stderr, "zavo: %s\n", problem.c_str());
}

// Opens the lock file, creating it exclusively when it is missing. Only a
// regular file of this user is used: anything else in its place (planted
// while the directory was open to others) is refused rather than locked.
int OpenLockFile(const std::string& path) {
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
      if (fd < 0 && errno != EEXIST) return -1;  // EEXIST: made meanwhile, open it
    } else if (fd < 0) {
      return -1;
    }
  }
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool IsValidMutexName(const std::string& name) {
  std::string bare = BareName(name);
  if (bare.empty() || bare == "." || bare == "..") return false;
  for (char c : bare) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

NamedMutexHandle CreateNamedMutex(const std::string& name, NamedMutexClaim& claim) {
  claim = NamedMutexClaim::Failed;
  if (!IsValidMutexName(name)) return kInvalidNamedMutex;
  std::string directory;
  std::string problem;
  if (!RuntimeDirectory(directory, &problem)) {
    ReportProblem(problem);
    return kInvalidNamedMutex;
  }
  std::string bare = BareName(name);
  int fd = OpenLockFile(directory + "/" + bare + ".lock");
  if (fd < 0) return kInvalidNamedMutex;

  std::lock_guard<std::mutex> guard(tableLock);
  if (owned.count(bare)) {
    claim = NamedMutexClaim::AlreadyExists;
  } else if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    claim = NamedMutexClaim::Claimed;
    owned[bare] = fd;
  } else if (errno == EWOULDBLOCK) {
    claim = NamedMutexClaim::AlreadyExists;
  } else {
    close(fd);
    return kInvalidNamedMutex;
  }
  NamedMutexHandle handle = nextHandle++;
  handles[handle] = {bare, fd};
  return handle;
}

bool WaitNamedMutex(NamedMutexHandle handle) {
  int fd;
  std::string name;
  {
    std::lock_guard<std::mutex> guard(tableLock);
    auto it = handles.find(handle);
    if (it == handles.end()) return false;
    if (owned.count(it->second.name)) return true;
    fd = it->second.fd;
    name = it->second.name;
  }
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return false;
  std::lock_guard<std::mutex> guard(tableLock);
  if (!handles.count(handle)) return false;  // closed while waiting: the descriptor is gone
  if (owned.count(name)) {
    // Another thread of this process won the name meanwhile.
    flock(fd, LOCK_UN);
    return true;
  }
  owned[name] = fd;
  return true;
}

bool ReleaseNamedMutex(NamedMutexHandle handle) {
  std::lock_guard<std::mutex> guard(tableLock);
  auto it = handles.find(handle);
  if (it == handles.end()) return false;
  return ReleaseOwned(it->second.name);
}

void CloseNamedMutex(NamedMutexHandle handle) {
  std::lock_guard<std::mutex> guard(tableLock);
  auto it = handles.find(handle);
  if (it == handles.end()) return;
  int fd = it->second.fd;
  std::string name = it->second.name;
  handles.erase(it);
  auto own = owned.find(name);
  if (own != owned.end() && own->second == fd) return;  // keeps the claim alive
  close(fd);
}

bool ReleaseNamedMutexByName(const std::string& name) {
  if (!IsValidMutexName(name)) return false;
  std::lock_guard<std::mutex> guard(tableLock);
  return ReleaseOwned(BareName(name));
}

}  // namespace Platform
