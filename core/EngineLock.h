#pragma once
// The engine lock: the one lock that makes the engine single-threaded. Every
// thread holds it while it touches devices, their attributes, the strings and
// shared pointers they hand out, or the Selk call cache: a request for its
// whole call, an event thread around each copy, pass and drop of its private
// tree, the report job around each device it collects. That is why reference
// counts can stay plain integers.
//
// Lock order, outermost first: the engine lock, the event registry lock, one
// event source lock, the signal lock, then device mutexes (core/DeviceLock.h).
// Locks of the platform layer, the pooled allocator and the Selk library are
// taken last and never held across any of these.
//
// A holder must not wait for a thread that needs the lock, with one
// exception: a thread that takes it through EngineLock(run) gives up once run
// is false and WakeWaiters was called, so a request may stop and join such a
// thread while it holds the lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace Core {

// A recursive lock that hands itself to its waiters in arrival order, so
// that a thread that takes it in a loop cannot starve a request.
class EngineMutex {
 public:
  EngineMutex() = default;
  EngineMutex(const EngineMutex&) = delete;
  EngineMutex& operator=(const EngineMutex&) = delete;

  // Waits without limit. The holder may take it again; every take needs one
  // Unlock by the same thread.
  void Lock();
  // As Lock, but gives up without the lock when run is false or turns false
  // while waiting (whoever clears it then calls WakeWaiters). True when taken;
  // a holder always takes it again.
  bool LockWhile(const std::atomic<bool>& run);
  void Unlock();
  // Makes the threads waiting in LockWhile look at their run flags again.
  void WakeWaiters();
  // True when the calling thread holds the lock.
  bool IsHeld() const;

 private:
  bool Take(const std::atomic<bool>* run);

  std::atomic<std::thread::id> m_owner{};  // written under m_state
  uint64_t m_depth = 0;                    // the owner's alone
  std::deque<std::thread::id> m_waiting;   // under m_state, in arrival order
  std::mutex m_state;
  std::condition_variable m_changed;
};

// The process's engine lock. Never destroyed, so that threads still running
// at process exit can take it.
EngineMutex& GetEngineMutex();

// Holds the engine lock for the life of a scope.
class EngineLock {
 public:
  EngineLock() : m_held(true) { GetEngineMutex().Lock(); }
  // Takes it through LockWhile(run); see IsHeld.
  explicit EngineLock(const std::atomic<bool>& run) : m_held(GetEngineMutex().LockWhile(run)) {}
  ~EngineLock() {
    if (m_held) GetEngineMutex().Unlock();
  }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

  // False only when a run flag was given and it turned false first.
  bool IsHeld() const { return m_held; }

 private:
  bool m_held;
};

}  // namespace Core
