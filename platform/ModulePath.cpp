/*
 * Asks the kernel for the program's path and the dynamic loader for a module's.
 */
#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace Platform {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  // readlink writes no terminator, so the length bounds the string.
  return std::string(buffer, static_cast<size_t>(length));
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return resolved;
  // Without a resolvable path the loader's own name is returned, which may be relative.
  return info.dli_fname;
}

}  // namespace Platform
