#include "platform/Thread.h"

#include <pthread.h>

#include <atomic>

namespace Platform {

struct ThreadHandle {
  pthread_t thread;
  std::atomic<uint64_t> id{0};
  ThreadRoutine routine;
  void* argument;
};

namespace {

void* Trampoline(void* raw) {
  auto* handle = static_cast<ThreadHandle*>(raw);
  // Routine and argument are copied first: a detached handle may be freed
  // while the routine runs.
  ThreadRoutine routine = handle->routine;
  void* argument = handle->argument;
  routine(argument);
  return nullptr;
}

std::atomic<uint64_t> nextId{1};

}  // namespace

ThreadHandle* StartThread(ThreadRoutine routine, void* argument) {
  auto* handle = new ThreadHandle;
  handle->routine = routine;
  handle->argument = argument;
  handle->id = nextId++;
  if (pthread_create(&handle->thread, nullptr, Trampoline, handle) != 0) {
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
