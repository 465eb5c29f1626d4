#pragma once
// Threads that run an object, and the calling thread's sleep.

#include <cstdint>

#include "common/List.h"

namespace Platform {
struct ThreadHandle;
}

namespace Common {

// Suspends the calling thread (through the process clock, so tests that
// install a virtual clock do not wait).
void Sleep(uint32_t milliseconds);

namespace Synchronization {

// An object that runs on a thread of its own: the thread calls operator(),
// then AfterRun.
class Threadable {
 public:
  virtual ~Threadable() = default;
  virtual void operator()() = 0;
  virtual void AfterRun() {}
};

// The record of a started thread. Owned through the pointer that StartThread
// sets and CloseThread or JoinThread clear.
struct Thread {
  Platform::ThreadHandle* handle;  // null when the thread could not be started
  uint64_t id;                     // 0 when the thread could not be started
};

// Starts a thread that runs object() then object.AfterRun(). Always allocates
// a record; its handle is null when the thread could not be started. The
// object stays owned by the caller and must outlive the thread.
void StartThread(Thread*& record, Threadable& object);
// Lets the thread run on unwatched and frees the record; null records are ignored.
void CloseThread(Thread*& record);
// Waits without limit for the thread to end and frees the record; null
// records are ignored, a thread that never started returns at once.
void JoinThread(Thread*& record);
// Both records exist and hold the same started thread.
bool IsSameThread(const Thread* a, const Thread* b);

// Threads held through heap-allocated holders (variables of type Thread*, as
// StartThread fills them). The list owns the holders it contains: its
// destructor closes their threads and deletes them. Not locked.
class ThreadList {
 public:
  ThreadList() = default;
  ~ThreadList();
  ThreadList(const ThreadList&) = delete;
  ThreadList& operator=(const ThreadList&) = delete;

  // Drops every entry of the same holder or the same thread, then appends.
  void Add(Thread** holder);
  // Drops every entry of the same holder or the same thread; the holders
  // dropped are no longer owned by the list.
  void Remove(Thread** holder);
  // Joins the thread of every holder; the holders stay listed.
  void JoinAll();
  // Drops every entry without touching the threads or the holders.
  void Clear();

 private:
  list<Thread**> m_holders;
};

}  // namespace Synchronization
}  // namespace Common
