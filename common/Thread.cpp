/*
 * Runs Threadable objects on platform threads, with a heap record for each start. StartThread
 * creates the record; CloseThread and JoinThread free it and null the caller's pointer, so
 * repeating either does nothing. ThreadList stores pointers to those pointers and therefore sees
 * the nulling too.
 */
#include "common/Thread.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace Common {

void Sleep(uint32_t milliseconds) { Platform::GetClock().SleepMilliseconds(milliseconds); }

namespace Synchronization {

namespace {

void Run(void* argument) {
  Threadable* object = static_cast<Threadable*>(argument);
  (*object)();
  object->AfterRun();
}

// Entries of the same holder or the same thread as `holder`.
bool Matches(Thread** entry, Thread** holder) { return entry == holder || IsSameThread(*entry, *holder); }

}  // namespace

void StartThread(Thread*& record, Threadable& object) {
  // Overwrites the pointer, so a record still held there must be closed or joined first.
  record = new Thread{nullptr, 0};
  record->handle = Platform::StartThread(Run, &object);
  record->id = Platform::ThreadId(record->handle);
}

void CloseThread(Thread*& record) {
  if (record == nullptr) return;
  Platform::DetachThread(record->handle);
  delete record;
  record = nullptr;
}

void JoinThread(Thread*& record) {
  if (record == nullptr) return;
  Platform::JoinThread(record->handle);
  delete record;
  record = nullptr;
}

bool IsSameThread(const Thread* a, const Thread* b) {
  // Records of threads that never started share the id 0 but are no thread.
  return a != nullptr && b != nullptr && a->id != 0 && a->id == b->id;
}

ThreadList::~ThreadList() {
  for (auto it = m_holders.Begin(); it != m_holders.End(); ++it) {
    // The record is reached through the holder, so it is closed before the holder is deleted.
    // After JoinAll the pointer is null and only the holder remains to free.
    CloseThread(**it);
    delete *it;
  }
  m_holders.Clear();
}

void ThreadList::Add(Thread** holder) {
  // Removing first keeps a holder from being listed twice, which would make the destructor delete
  // it twice.
  Remove(holder);
  m_holders.PushBack(holder);
}

void ThreadList::Remove(Thread** holder) {
  for (auto it = m_holders.Begin(); it != m_holders.End();) {
    if (Matches(*it, holder))
      it = m_holders.Erase(it);
    else
      ++it;
  }
}

void ThreadList::JoinAll() {
  for (auto it = m_holders.Begin(); it != m_holders.End(); ++it) JoinThread(**it);
}

void ThreadList::Clear() { m_holders.Clear(); }

}  // namespace Synchronization
}  // namespace Common
