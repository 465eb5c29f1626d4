/*
 * Builds named mutexes on the Platform calls and in-process locks on a Platform::CriticalSection.
 * Mutex keeps a claim through an open handle, while taking and releasing by name keep no handle
 * between calls. A claim made by Lock is given up by Unlock or the destructor; ownership gained by
 * WaitAndTake is not recorded in the state and is given up through ReleaseByName.
 */
#include "common/Synchronization.h"

#include <string>

#include "platform/CriticalSection.h"

namespace Common {
namespace Synchronization {

namespace {

std::string PlatformName(const string& name) { return std::string(name.CStr()); }

}  // namespace

NamedMutexHandle CreateNamedMutex(const string& name, bool& alreadyExisted) {
  Platform::NamedMutexClaim claim;
  NamedMutexHandle handle = Platform::CreateNamedMutex(PlatformName(name), claim);
  alreadyExisted = claim == Platform::NamedMutexClaim::AlreadyExists;
  return handle;
}

bool WaitNamedMutex(NamedMutexHandle handle) { return Platform::WaitNamedMutex(handle); }

bool ReleaseNamedMutex(NamedMutexHandle handle) {
  bool released = Platform::ReleaseNamedMutex(handle);
  Platform::CloseNamedMutex(handle);
  return released;
}

void TakeNamedMutex(const string& name) {
  bool alreadyExisted = false;
  NamedMutexHandle handle = CreateNamedMutex(name, alreadyExisted);
  if (handle == kNoNamedMutex) return;
  WaitNamedMutex(handle);
  Platform::CloseNamedMutex(handle);
}

bool ReleaseNamedMutexByName(const string& name) {
  return Platform::ReleaseNamedMutexByName(PlatformName(name));
}

Mutex::Mutex(const string& name) : m_state(kNotHeld), m_name(name), m_handle(kNoNamedMutex) {}

Mutex::~Mutex() { Unlock(); }

bool Mutex::Lock() {
  if (m_state == kHeld) return true;
  bool alreadyExisted = false;
  NamedMutexHandle handle = CreateNamedMutex(m_name, alreadyExisted);
  // A create that failed is a failed claim too, not an owned mutex.
  if (handle != kNoNamedMutex && !alreadyExisted) {
    m_state = kHeld;
    m_handle = handle;
  } else {
    m_state = kClaimFailed;
    // Meeting another holder still yields an open handle. It is closed here because only state 0
    // keeps one, and a later Lock opens its own.
    if (handle != kNoNamedMutex) Platform::CloseNamedMutex(handle);
  }
  return m_state == kHeld;
}

bool Mutex::Unlock() {
  if (m_state == kHeld) {
    // The handle is closed whether or not the release succeeded.
    if (ReleaseNamedMutex(m_handle)) m_state = kNotHeld;
    m_handle = kNoNamedMutex;
  }
  return m_state == kNotHeld;
}

void Mutex::WaitAndTake() {
  Unlock();
  // m_state is not set to held here, so after a successful Unlock the destructor does not give up
  // this ownership.
  TakeNamedMutex(m_name);
}

bool Mutex::ReleaseByName() { return ReleaseNamedMutexByName(m_name); }

ProcessMutex::ProcessMutex() : m_section(new Platform::CriticalSection) {}

ProcessMutex::~ProcessMutex() { delete m_section; }

void ProcessMutex::Lock() { m_section->Enter(); }

void ProcessMutex::Unlock() { m_section->Leave(); }

RecursiveProcessMutex::RecursiveProcessMutex() : m_section(new Platform::CriticalSection), m_nesting(0) {}

RecursiveProcessMutex::~RecursiveProcessMutex() { delete m_section; }

void RecursiveProcessMutex::Lock() {
  // Entering comes before counting, so other threads cannot change m_nesting while the lock is
  // held. Two nested takes count 1 and 2, and the second leaves its extra entry at once; two
  // releases count 1 and 0, and only the last leaves.
  m_section->Enter();
  // Only the outermost take keeps the section entered.
  if (++m_nesting > 1) m_section->Leave();
}

void RecursiveProcessMutex::Unlock() {
  if (--m_nesting == 0) m_section->Leave();
}

}  // namespace Synchronization
}  // namespace Common
