#pragma once
// A fresh directory for one test, removed with everything in it afterwards.

#include <string>

namespace ZavoTest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Points ZAVO_RUNTIME_DIR at a private directory for the life of the scope,
// so tests running as root do not share /run/zavo.
class ScopedRuntimeDir {
 public:
  ScopedRuntimeDir();
  ~ScopedRuntimeDir();
  const std::string& Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
  std::string previous_;
  bool hadPrevious_;
};

}  // namespace ZavoTest
