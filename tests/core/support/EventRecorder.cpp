/*
 * Turns delivered events into text lines in one process-wide log and lets a test block until
 * enough have arrived; a virtual clock counts sleeps in the same way. OnEvent adds the line and
 * raises the recorder's own count under the shared lock, then wakes the waiters, which each
 * recheck their own count.
 */
#include "tests/core/support/EventRecorder.h"

#include "tests/core/support/TestTree.h"

namespace TestTree {

namespace {

struct SharedLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> lines;
};

SharedLog& Log() {
  // Allocated once and never deleted, so a thread still delivering events during static
  // destruction finds a live mutex.
  static SharedLog* const log = new SharedLog();
  return *log;
}

}  // namespace

void EventRecorder::OnEvent(const Core::AttributeSource& event) {
  std::string line = m_tag;
  for (auto it = event.AttributesBegin(); it != event.AttributesEnd(); ++it) {
    // The time stamp moves with the clock; its presence is all that is kept.
    const std::string name = Text(it->first);
    line.append("|").append(name);
    if (name != "ATTR_NAME_EVENT_TIME_STAMP") {
      line.append("=").append(Text(it->second.ToString()));
    }
  }
  SharedLog& log = Log();
  std::lock_guard<std::mutex> hold(log.lock);
  log.lines.push_back(line);
  ++m_count;
  log.changed.notify_all();
}

void EventRecorder::WaitForEvents(size_t count) {
  SharedLog& log = Log();
  std::unique_lock<std::mutex> hold(log.lock);
  log.changed.wait(hold, [&] { return m_count >= count; });
}

size_t EventRecorder::Count() {
  SharedLog& log = Log();
  std::lock_guard<std::mutex> hold(log.lock);
  return m_count;
}

std::vector<std::string> EventRecorder::TakeAll() {
  SharedLog& log = Log();
  std::lock_guard<std::mutex> hold(log.lock);
  std::vector<std::string> lines;
  // Only the lines go: m_count stays, so WaitForEvents keeps counting from the recorder's
  // construction.
  lines.swap(log.lines);
  return lines;
}

void CountingClock::SleepMilliseconds(uint32_t milliseconds) {
  // Time moves before the count does, so a waiter woken by this sleep already reads the new time.
  m_now += milliseconds;
  std::lock_guard<std::mutex> hold(m_lock);
  ++m_sleeps;
  m_changed.notify_all();
}

uint64_t CountingClock::Sleeps() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_sleeps;
}

void CountingClock::WaitForSleepsAbove(uint64_t sleeps) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [&] { return m_sleeps > sleeps; });
}

}  // namespace TestTree
