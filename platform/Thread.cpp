#include "platform/Thread.h"

#include <pthread.h>

#include <atomic>

namespace Platform {

struct ThreadHandle {
  pthread_t thread;
  std::atomic<uint64_t> id{0};
};

namespace {

// The thread's own copy of what it runs: a detached handle may be freed
// before the new thread has even started.
struct StartRecord {
  ThreadRoutine routine;
  void* argument;
};

void* Trampoline(void* raw) {
  auto* start = static_cast<StartRecord*>(raw);
  const ThreadRoutine routine = start->routine;
  void* const argument = start->argument;
  delete start;
  routine(argument);
  return nullptr;
}

std::atomic<uint64_t> nextId{1};

}  // namespace

ThreadHandle* StartThread(ThreadRoutine routine, void* argument) {
  auto* handle = new ThreadHandle;
  handle->id = nextId++;
  auto* start = new StartRecord{routine, argument};
  if (pthread_create(&handle->thread, nullptr, Trampoline, start) != 0) {
    delete start;
    delete handle;
    return nullptr;
  }
  return handle;
}

void JoinThread(ThreadHandle* thread) {
  if (!thread) return;
  pthread_join(thread->thread, nullptr);
  delete thread;
}

void DetachThread(ThreadHandle* thread) {
  if (!thread) return;
  pthread_detach(thread->thread);
  delete thread;
}

uint64_t ThreadId(const ThreadHandle* thread) { return thread ? thread->id.load() : 0; }

}  // namespace Platform
