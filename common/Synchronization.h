#pragma once
// Locks: the machine-wide named mutex that is held as a claim, and the
// in-process locks. All of them block without limit and know no lock order
// of their own.

#include <cstdint>

#include "common/String.h"
#include "platform/NamedMutex.h"

namespace Platform {
class CriticalSection;
}

namespace Common {

// Base of the lock classes: lock objects are never copied.
class NonCopyable {
 public:
  NonCopyable() = default;
  virtual ~NonCopyable() = default;
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;
};

namespace Synchronization {

using NamedMutexHandle = Platform::NamedMutexHandle;
constexpr NamedMutexHandle kNoNamedMutex = Platform::kInvalidNamedMutex;

// Named mutexes ("Global\NAME"). Ownership belongs to the process and is
// freed by the system when the process dies.

// Opens the named mutex and claims it at once if nobody holds it. Answers
// kNoNamedMutex when the mutex could not be created (bad name, unusable
// runtime directory). alreadyExisted is set when another owner holds it; the
// handle is then open but not owning.
NamedMutexHandle CreateNamedMutex(const string& name, bool& alreadyExisted);
// Waits without limit until the process owns the handle's mutex.
bool WaitNamedMutex(NamedMutexHandle handle);
// Gives up ownership, then closes the handle whatever the release answered.
// True when the release succeeded.
bool ReleaseNamedMutex(NamedMutexHandle handle);
// Claims the named mutex, waiting without limit, and closes the handle; the
// process keeps ownership.
void TakeNamedMutex(const string& name);
// Gives up the process's ownership of the named mutex; false when not owned.
bool ReleaseNamedMutexByName(const string& name);

// A named mutex held as a claim that at most one process on the machine
// holds. Not thread-safe: one thread uses a Mutex object at a time.
class Mutex : public NonCopyable {
 public:
  enum State : int32_t {
    kHeld = 0,         // the claim succeeded
    kClaimFailed = 1,  // another holder exists, or the mutex could not be created
    kNotHeld = 2,
  };

  explicit Mutex(const string& name);
  // Unlocks.
  ~Mutex() override;

  // Claims the mutex without waiting. True when held (at once when it already
  // is). A failed claim leaves state 1; a later call tries again.
  bool Lock();
  // Releases a held claim; state 1 and 2 are left as they are. True when the
  // state is 2 afterwards. A failed release keeps state 0.
  bool Unlock();
  int32_t GetState() const { return m_state; }
  // Unlock, then take the mutex by name, waiting without limit. The process
  // owns it afterwards but the state stays 2.
  void WaitAndTake();
  // Gives up the process's ownership of the name; true when it was owned.
  bool ReleaseByName();

 private:
  int32_t m_state;
  string m_name;
  NamedMutexHandle m_handle;  // owning handle while the state is 0
};

// A plain in-process lock. The holding thread may take it again; each take
// needs its own release.
class ProcessMutex : public NonCopyable {
 public:
  ProcessMutex();
  ~ProcessMutex() override;
  void Lock();
  void Unlock();

 private:
  Platform::CriticalSection* m_section;
};

// An in-process lock that its holding thread may take again. The lock is held
// once from the outermost take to the matching release. Every take must be
// paired with one release by the same thread.
class RecursiveProcessMutex : public NonCopyable {
 public:
  RecursiveProcessMutex();
  ~RecursiveProcessMutex() override;
  void Lock();
  void Unlock();

 private:
  Platform::CriticalSection* m_section;
  uint64_t m_nesting;  // changed only by the holding thread
};

// Holds a ProcessMutex or RecursiveProcessMutex for the life of a scope. The
// lock must outlive the guard.
template <typename Lockable>
class ScopedMutexLock : public NonCopyable {
 public:
  explicit ScopedMutexLock(Lockable& lock) : m_lock(&lock) { m_lock->Lock(); }
  ~ScopedMutexLock() override { m_lock->Unlock(); }

 private:
  Lockable* m_lock;
};

}  // namespace Synchronization
}  // namespace Common
