#pragma once
// Threads started with a routine and an argument.

#include <cstdint>

namespace Platform {

struct ThreadHandle;  // opaque

using ThreadRoutine = void (*)(void* argument);

// Starts a thread running routine(argument). Returns null when the thread
// could not be started. The handle must be passed to exactly one of
// JoinThread or DetachThread.
ThreadHandle* StartThread(ThreadRoutine routine, void* argument);
// Waits without limit for the thread to end, then frees the handle.
void JoinThread(ThreadHandle* thread);
// Lets the thread run on without anyone waiting for it; frees the handle.
void DetachThread(ThreadHandle* thread);
// A number unique to each started thread for the life of the process (0 for null).
uint64_t ThreadId(const ThreadHandle* thread);

}  // namespace Platform
