#pragma once

#include <cstdint>

namespace Common {

// Elapsed-time meter over the process clock's milliseconds since start.
class Stopwatch {
 public:
  Stopwatch();
  ~Stopwatch() {}
  void Restart();
  // Seconds since construction or the last restart, in millisecond steps.
  float ElapsedSeconds() const;

 private:
  int32_t m_start;  // milliseconds since the process started
};

}  // namespace Common
