/*
 * Creates a uniquely named directory under the system's temporary path and removes it on
 * destruction; the scoped variant also points an environment variable into such a directory and
 * puts back what was there before.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ZavoTest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zavo-test-XXXXXX").string();
  // mkdtemp rewrites the X's in place, so pattern holds the real path only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedRuntimeDir::ScopedRuntimeDir() {
  const char* previous = std::getenv("ZAVO_RUNTIME_DIR");
  // Set but empty is not the same as unset; the destructor restores either state.
  hadPrevious_ = previous != nullptr;
  if (previous) previous_ = previous;
  setenv("ZAVO_RUNTIME_DIR", (dir_.Path() + "/run").c_str(), 1);
}

ScopedRuntimeDir::~ScopedRuntimeDir() {
  if (hadPrevious_)
    setenv("ZAVO_RUNTIME_DIR", previous_.c_str(), 1);
  else
    unsetenv("ZAVO_RUNTIME_DIR");
}

}  // namespace ZavoTest
