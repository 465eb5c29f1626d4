#pragma once
// Paths of the running program and of loaded libraries.

#include <string>

namespace Platform {

// Full path of the process's executable (/proc/self/exe); empty on failure.
std::string ExecutablePath();
// Full path of the shared library or executable that contains `address`
// (any function or object of that module); empty on failure.
std::string ModulePathOf(const void* address);

}  // namespace Platform
