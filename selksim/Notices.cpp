// Change notices: registrations (info types 0x6003 and 0x6004) and the
// thread that calls the registered callbacks when their delay, on the
// simulator's clock, has passed after a change.

#include <algorithm>
#include <chrono>

#include "selksim/Simulator.h"

namespace SelkSim {

uint32_t Simulator::RegisterNotice(const SelkNoticeRegistration& registration) {
  if (registration.callback == nullptr || (registration.kind != 1 && registration.kind != 2)) {
    return SELK_STATUS_INVALID_PARAMETER;
  }
  if (m_shutDown) return SELK_STATUS_NOT_READY;
  auto same = [&](const Registration& r) {
    return r.kind == registration.kind && r.context == registration.context;
  };
  auto found = std::find_if(m_registrations.begin(), m_registrations.end(), same);
  Registration& r = found != m_registrations.end() ? *found : m_registrations.emplace_back();
  r.kind = registration.kind;
  r.delaySeconds = registration.delaySeconds;
  r.callback = registration.callback;
  r.context = registration.context;
  if (!m_noticeThread.joinable()) {
    m_stopNotices = false;
    m_noticeThread = std::thread([this] { NoticeThread(); });
  }
  return SELK_STATUS_SUCCESS;
}

uint32_t Simulator::RemoveNotice(const SelkNoticeRemoval& removal, std::unique_lock<std::mutex>& lock) {
  auto same = [&](const Registration& r) { return r.kind == removal.kind && r.context == removal.context; };
  auto found = std::find_if(m_registrations.begin(), m_registrations.end(), same);
  if (found == m_registrations.end()) return SELK_STATUS_INVALID_PARAMETER;
  m_registrations.erase(found);
  // The caller may free the context once this returns, so a callback for it
  // that already runs is waited for (unless this is that callback).
  if (std::this_thread::get_id() != m_noticeThread.get_id()) {
    m_noticeIdle.wait(lock, [&] {
      return std::find(m_inFlight.begin(), m_inFlight.end(), removal.context) == m_inFlight.end();
    });
  }
  return SELK_STATUS_SUCCESS;
}

void Simulator::NoticeThread() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopNotices) {
    int64_t now = m_clock.NowMs();
    struct Call {
      SELK_NOTICE_CALLBACK callback;
      uint32_t kind;
      uint32_t objectId;
      void* context;
    };
    std::vector<Call> due;
    std::optional<int64_t> next;
    for (Registration& r : m_registrations) {
      if (!r.dueMs) continue;
      if (*r.dueMs <= now) {
        due.push_back({r.callback, r.kind, r.objectId, r.context});
        r.dueMs.reset();
      } else if (!next || *r.dueMs < *next) {
        next = r.dueMs;
      }
    }
    if (!due.empty()) {
      for (const Call& call : due) m_inFlight.push_back(call.context);
      lock.unlock();
      for (const Call& call : due) {
        void* object = call.objectId == 0 ? nullptr : HandleOf(call.objectId);
        call.callback(call.kind, object, nullptr, call.context);
      }
      lock.lock();
      for (const Call& call : due)
        m_inFlight.erase(std::find(m_inFlight.begin(), m_inFlight.end(), call.context));
      m_noticeIdle.notify_all();
      continue;
    }
    m_noticeIdle.notify_all();
    if (next && !m_clock.Manual()) {
      m_noticeWake.wait_for(lock, std::chrono::milliseconds(m_clock.RealMsUntil(*next)));
    } else {
      // Manual time moves only by AdvanceClock, which wakes this thread.
      m_noticeWake.wait(lock);
    }
  }
}

void Simulator::Shutdown() {
  bool callbackRunning = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shutDown) return;
    m_shutDown = true;
    m_stopNotices = true;
    callbackRunning = !m_inFlight.empty();
  }
  m_noticeWake.notify_all();
  m_noticeIdle.notify_all();
  // Nothing starts the thread once shut down, so it is ours alone here.
  if (!m_noticeThread.joinable()) return;
  if (callbackRunning || m_noticeThread.get_id() == std::this_thread::get_id()) {
    m_noticeThread.detach();
  } else {
    m_noticeThread.join();
  }
}

void Simulator::WaitForNotices() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_noticeWake.notify_all();
  m_noticeIdle.wait(lock, [&] {
    if (m_stopNotices) return true;  // nothing is delivered any more
    if (!m_inFlight.empty()) return false;
    int64_t now = m_clock.NowMs();
    return std::none_of(m_registrations.begin(), m_registrations.end(),
                        [&](const Registration& r) { return r.dueMs && *r.dueMs <= now; });
  });
}

}  // namespace SelkSim
