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
  auto same = [&](const Registration& r) {
    return r.kind == registration.kind && r.context == registration.context;
  };
  auto found = std::find_if(registrations_.begin(), registrations_.end(), same);
  Registration& r = found != registrations_.end() ? *found : registrations_.emplace_back();
  r.kind = registration.kind;
  r.delaySeconds = registration.delaySeconds;
  r.callback = registration.callback;
  r.context = registration.context;
  if (!noticeThread_.joinable()) {
    stopNotices_ = false;
    noticeThread_ = std::thread([this] { NoticeThread(); });
  }
  return SELK_STATUS_SUCCESS;
}

uint32_t Simulator::RemoveNotice(const SelkNoticeRemoval& removal, std::unique_lock<std::mutex>& lock) {
  auto same = [&](const Registration& r) { return r.kind == removal.kind && r.context == removal.context; };
  auto found = std::find_if(registrations_.begin(), registrations_.end(), same);
  if (found == registrations_.end()) return SELK_STATUS_INVALID_PARAMETER;
  registrations_.erase(found);
  // The caller may free the context once this returns, so a callback for it
  // that already runs is waited for (unless this is that callback).
  if (std::this_thread::get_id() != noticeThread_.get_id()) {
    noticeIdle_.wait(lock, [&] {
      return std::find(inFlight_.begin(), inFlight_.end(), removal.context) == inFlight_.end();
    });
  }
  return SELK_STATUS_SUCCESS;
}

void Simulator::NoticeThread() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopNotices_) {
    int64_t now = clock_.NowMs();
    struct Call {
      SELK_NOTICE_CALLBACK callback;
      uint32_t kind;
      uint32_t objectId;
      void* context;
    };
    std::vector<Call> due;
    std::optional<int64_t> next;
    for (Registration& r : registrations_) {
      if (!r.dueMs) continue;
      if (*r.dueMs <= now) {
        due.push_back({r.callback, r.kind, r.objectId, r.context});
        r.dueMs.reset();
      } else if (!next || *r.dueMs < *next) {
        next = r.dueMs;
      }
    }
    if (!due.empty()) {
      for (const Call& call : due) inFlight_.push_back(call.context);
      lock.unlock();
      for (const Call& call : due) {
        void* object = call.objectId == 0 ? nullptr : HandleOf(call.objectId);
        call.callback(call.kind, object, nullptr, call.context);
      }
      lock.lock();
      for (const Call& call : due)
        inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), call.context));
      noticeIdle_.notify_all();
      continue;
    }
    noticeIdle_.notify_all();
    if (next && !clock_.Manual()) {
      noticeWake_.wait_for(lock, std::chrono::milliseconds(*next - now));
    } else {
      // Manual time moves only by AdvanceClock, which wakes this thread.
      noticeWake_.wait(lock);
    }
  }
}

void Simulator::StopNoticeThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopNotices_ = true;
  }
  noticeWake_.notify_all();
  if (noticeThread_.joinable()) noticeThread_.join();
}

void Simulator::WaitForNotices() {
  std::unique_lock<std::mutex> lock(mutex_);
  noticeWake_.notify_all();
  noticeIdle_.wait(lock, [&] {
    if (!inFlight_.empty()) return false;
    int64_t now = clock_.NowMs();
    return std::none_of(registrations_.begin(), registrations_.end(),
                        [&](const Registration& r) { return r.dueMs && *r.dueMs <= now; });
  });
}

}  // namespace SelkSim
