#pragma once
// Machine-wide named mutexes ("Global\NAME"), held as an flock on
// <runtime dir>/NAME.lock. Ownership belongs to the process: it survives
// closing the handle that claimed it, ends with ReleaseNamedMutex or
// ReleaseNamedMutexByName, and is freed by the system when the process dies.
// A second claim of a name the process already owns is refused, as a claim
// by another process is. All functions are thread-safe.

#include <string>

namespace Platform {

using NamedMutexHandle = int;  // > 0 when valid
constexpr NamedMutexHandle kInvalidNamedMutex = 0;

enum class NamedMutexClaim {
  Claimed,        // the caller owns the mutex now
  AlreadyExists,  // another owner holds it; the handle is open but not owning
  Failed,         // bad name or unusable runtime directory; no handle
};

// True for "Global\" (optional) followed by one or more of [A-Za-z0-9_.-].
bool IsValidMutexName(const std::string& name);

// Opens the mutex and tries to claim it at once without waiting. Fails when
// the runtime directory is refused (see RuntimeDir.h; the reason goes to
// stderr once) or the lock file is not a regular file of this user.
NamedMutexHandle CreateNamedMutex(const std::string& name, NamedMutexClaim& claim);
// Waits without limit until the handle's process owns the mutex.
bool WaitNamedMutex(NamedMutexHandle handle);
// Gives up the process's ownership of the handle's mutex. False when the
// process did not own it. The handle stays open.
bool ReleaseNamedMutex(NamedMutexHandle handle);
// Closes the handle. Ownership claimed through it is kept.
void CloseNamedMutex(NamedMutexHandle handle);
// Gives up the process's ownership of the named mutex; false when not owned.
bool ReleaseNamedMutexByName(const std::string& name);

}  // namespace Platform
