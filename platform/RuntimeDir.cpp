#include "platform/RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Platform {

bool RuntimeDirectory(std::string& directory) {
  directory.clear();
  std::string path;
  if (const char* set = std::getenv("ZAVO_RUNTIME_DIR"); set && *set) {
    path = set;
  } else if (geteuid() == 0) {
    path = "/run/zavo";
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    path = std::string(xdg) + "/zavo";
  } else {
    path = "/tmp/zavo-" + std::to_string(geteuid());
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  // Another user's directory (or a link planted in /tmp) would let them
  // take or spoof our mutexes and pipes.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  directory = path;
  return true;
}

}  // namespace Platform
