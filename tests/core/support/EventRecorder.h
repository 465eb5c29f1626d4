#pragma once

// Event subscribers and a clock for testing the event sources' threads
// without real waits.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/EventSource.h"
#include "platform/Clock.h"

namespace TestTree {

// Records every event as one text line, "tag|key=value|key=value..." in key
// order (the time stamp's key without its value), into a log shared by all recorders (so the order between
// subscribers shows), and wakes waiters.
class EventRecorder : public Core::EventSubscriber {
 public:
  explicit EventRecorder(const std::string& tag) : m_tag(tag) {}
  void OnEvent(const Core::AttributeSource& event) override;

  // Blocks until this recorder has seen at least count events.
  void WaitForEvents(size_t count);
  size_t Count();

  // The shared log; TakeAll empties it.
  static std::vector<std::string> TakeAll();

 private:
  std::string m_tag;
  size_t m_count = 0;
};

// A virtual clock whose sleeps also count, so that a test can wait until a
// thread has gone back to waiting.
class CountingClock : public Platform::Clock {
 public:
  explicit CountingClock(int64_t wallSeconds = 946684800) : m_wallStart(wallSeconds) {}
  int64_t MillisecondsSinceStart() override { return m_now; }
  int64_t WallSeconds() override { return m_wallStart + m_now / 1000; }
  void SleepMilliseconds(uint32_t milliseconds) override;

  uint64_t Sleeps();
  // Blocks until more than `sleeps` sleeps happened.
  void WaitForSleepsAbove(uint64_t sleeps);

 private:
  int64_t m_wallStart;
  std::atomic<int64_t> m_now{0};
  std::mutex m_lock;
  std::condition_variable m_changed;
  uint64_t m_sleeps = 0;
};

}  // namespace TestTree
