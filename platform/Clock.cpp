/*
 * Supplies the process-wide clock through an atomic pointer, so that a clock can be installed
 * while other threads ask for one. Elapsed time comes from the steady clock and is unaffected by
 * changes to the wall time.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace Platform {
namespace {

const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
SystemClock systemClock;
// Null stands for systemClock, so GetClock has an answer before anything is installed.
std::atomic<Clock*> current{nullptr};

}  // namespace

int64_t SystemClock::MillisecondsSinceStart() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               processStart)
      .count();
}

int64_t SystemClock::WallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

void SystemClock::SleepMilliseconds(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Clock& GetClock() {
  Clock* clock = current.load();
  return clock ? *clock : systemClock;
}

void SetClock(Clock* clock) { current.store(clock); }

}  // namespace Platform
