#pragma once
// The one clock and sleep of the process. Production code reads time and
// sleeps only through Platform::GetClock(); tests install a VirtualClock so
// that retry loops and progress waits cost no real time.

#include <atomic>
#include <cstdint>

namespace Platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the process started (monotonic).
  virtual int64_t MillisecondsSinceStart() = 0;
  // Seconds since the Unix epoch (wall time).
  virtual int64_t WallSeconds() = 0;
  // Suspends the calling thread for the given milliseconds.
  virtual void SleepMilliseconds(uint32_t milliseconds) = 0;
};

// steady_clock, time() and sleep_for.
class SystemClock final : public Clock {
 public:
  int64_t MillisecondsSinceStart() override;
  int64_t WallSeconds() override;
  void SleepMilliseconds(uint32_t milliseconds) override;
};

// Time that moves only when a thread sleeps or the test advances it.
// Thread-safe; sleeping returns at once after advancing the time.
class VirtualClock final : public Clock {
 public:
  // Starts at 2000-01-01 UTC. A constructor of its own rather than a
  // default argument: GCC 12 does not find an explicit constructor's
  // defaults for a class's static inline member of this type.
  VirtualClock() : VirtualClock(946684800) {}
  explicit VirtualClock(int64_t wallSecondsAtStart) : m_wallStart(wallSecondsAtStart) {}
  int64_t MillisecondsSinceStart() override { return m_now.load(); }
  int64_t WallSeconds() override { return m_wallStart + m_now.load() / 1000; }
  void SleepMilliseconds(uint32_t milliseconds) override { Advance(milliseconds); }
  void Advance(int64_t milliseconds) { m_now += milliseconds; }
  // Total milliseconds slept or advanced so far.
  int64_t Elapsed() const { return m_now.load(); }

 private:
  int64_t m_wallStart;
  std::atomic<int64_t> m_now{0};
};

// The clock in use; the system clock unless a test installed another.
Clock& GetClock();
// Installs a clock (not owned; must outlive its use); nullptr restores the system clock.
void SetClock(Clock* clock);

// Installs a clock for the life of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) { SetClock(&clock); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace Platform
