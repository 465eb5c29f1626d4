/*
 * Chooses the runtime directory, creates it when missing and hands out its path only after type,
 * owner and mode have been checked. Nothing is cached, so a change of environment or of the
 * directory shows at the next call.
 */
#include "platform/RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Platform {
namespace {

bool Refuse(const std::string& path, const std::string& why, std::string* problem) {
  if (problem != nullptr) *problem = "the runtime directory " + path + " is refused: " + why;
  return false;
}

// Keeps the permission bits and drops the file type: 040775 becomes "0775".
std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

bool RuntimeDirectory(std::string& directory, std::string* problem) {
  directory.clear();
  std::string path;
  // A variable that is set but empty counts as unset.
  if (const char* set = std::getenv("ZAVO_RUNTIME_DIR"); set && *set) {
    path = set;
  } else if (geteuid() == 0) {
    path = "/run/zavo";
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    path = std::string(xdg) + "/zavo";
  } else {
    path = "/tmp/zavo-" + std::to_string(geteuid());
  }
  // Creates the last component only; a missing parent is a failure. An existing entry goes on to
  // the checks below.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return Refuse(path, std::string("it cannot be created (") + std::strerror(errno) + ")", problem);
  }
  struct stat info {};
  // lstat examines a symbolic link itself, so a link to a directory fails the next test.
  if (lstat(path.c_str(), &info) != 0) {
    return Refuse(path, std::string("it cannot be examined (") + std::strerror(errno) + ")", problem);
  }
  if (!S_ISDIR(info.st_mode)) return Refuse(path, "it is not a directory", problem);
  if (info.st_uid != geteuid()) {
    return Refuse(
        path,
        "it belongs to user " + std::to_string(info.st_uid) + ", not to user " + std::to_string(geteuid()),
        problem);
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refuse(path, "it is writable by group or others (mode " + Octal(info.st_mode) + "; 0700 expected)",
                  problem);
  }
  directory = path;
  return true;
}

}  // namespace Platform
