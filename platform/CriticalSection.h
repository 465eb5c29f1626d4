#pragma once
// An in-process lock that its holding thread may take again.

#include <mutex>

namespace Platform {

class CriticalSection {
 public:
  void Enter() { m_mutex.lock(); }
  bool TryEnter() { return m_mutex.try_lock(); }
  void Leave() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

}  // namespace Platform
