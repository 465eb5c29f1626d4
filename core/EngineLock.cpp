#include "core/EngineLock.h"

#include <algorithm>

namespace Core {

void EngineMutex::Lock() { Take(nullptr); }

bool EngineMutex::LockWhile(const std::atomic<bool>& run) { return Take(&run); }

bool EngineMutex::Take(const std::atomic<bool>* run) {
  const std::thread::id self = std::this_thread::get_id();
  // Only this thread ever stores its own id, so a relaxed look is enough.
  if (m_owner.load(std::memory_order_relaxed) == self) {
    ++m_depth;
    return true;
  }
  std::unique_lock<std::mutex> hold(m_state);
  if (run != nullptr && !run->load()) return false;
  if (m_owner.load() == std::thread::id() && m_waiting.empty()) {
    m_owner.store(self);
    m_depth = 1;
    return true;
  }
  m_waiting.push_back(self);
  m_changed.wait(hold, [&] { return m_owner.load() == self || (run != nullptr && !run->load()); });
  if (m_owner.load() == self) return true;  // handed over (m_depth set by Unlock)
  m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), self));
  return false;
}

void EngineMutex::Unlock() {
  if (--m_depth > 0) return;
  {
    std::lock_guard<std::mutex> hold(m_state);
    if (m_waiting.empty()) {
      m_owner.store(std::thread::id());
    } else {
      // Handed straight to the longest waiter: the releasing thread cannot
      // take it back first.
      m_owner.store(m_waiting.front());
      m_waiting.pop_front();
      m_depth = 1;
    }
  }
  m_changed.notify_all();
}

void EngineMutex::WakeWaiters() {
  // Taking the state lock orders this after any waiter's look at its flag.
  { std::lock_guard<std::mutex> hold(m_state); }
  m_changed.notify_all();
}

bool EngineMutex::IsHeld() const {
  return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

EngineMutex& GetEngineMutex() {
  static EngineMutex* const mutex = new EngineMutex();
  return *mutex;
}

}  // namespace Core
