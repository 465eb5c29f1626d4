// The library at process exit: calls still running on other threads finish
// or fail cleanly, a change callback that still runs does not hold the exit
// up, and nothing is freed under them. Each case exits a child process in
// the middle of that work and expects a clean exit status.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"

namespace ShutdownTest {

namespace {

using namespace SelkBench;
namespace Control = SelkSim::Control;

std::atomic<bool> callbackEntered{false};
int earlyContext = 0;
std::atomic<uint64_t> noticesHeard{0};

// Stands for a callback that is still running when the process exits.
uint32_t NeverReturns(uint32_t, void*, void*, void*) {
  callbackEntered = true;
  std::mutex lock;
  std::condition_variable never;
  std::unique_lock<std::mutex> hold(lock);
  never.wait(hold, [] { return false; });
  return 0;
}

uint32_t Counts(uint32_t, void*, void*, void*) {
  ++noticesHeard;
  return 0;
}

uint32_t SetNotice(uint32_t infoType, uint32_t kind, SELK_NOTICE_CALLBACK callback, void* context) {
  if (infoType == SELK_INFO_REGISTER_NOTICE) {
    SelkNoticeRegistration registration{kind, 0, callback, context};
    uint32_t length = sizeof registration;
    return SelkSetObjectInfo(nullptr, infoType, 0, &registration, &length);
  }
  SelkNoticeRemoval removal{kind, 0, context};
  uint32_t length = sizeof removal;
  return SelkSetObjectInfo(nullptr, infoType, 0, &removal, &length);
}

// Keeps calling the library (and changing drives, so that notices fall due)
// until the process ends. Statuses are ignored: after shutdown they fail.
void KeepCalling(SELK_HANDLE controller, std::atomic<uint64_t>& rounds) {
  for (uint16_t drive = 0;; drive = (drive + 1) % 4) {
    SELK_HANDLE child = nullptr;
    SelkEnumObject(controller, SELK_KIND_PHYSICAL_DRIVE, drive, &child, nullptr, nullptr);
    uint32_t number = 0;
    uint32_t length = sizeof number;
    SelkGetObjectInfo(child, 11, 0, &number, &length);
    Bmic(controller, 0x11, 0, 0, 512);
    Control::RemoveDrive(0, drive);
    Control::InsertDrive(0, drive);
    ++rounds;
  }
}

// The child's body: a caller thread in full swing, optionally a callback that
// never returns and a thread waiting inside the removal of its notice; then
// the process exits.
void ExitWhileCalling(bool blockedCallback) {
  Load({{"controllers", {ControllerWith({Drive(), Drive(), Drive(), Drive()})}}});
  SELK_HANDLE controller = Controllers()[0];
  int context = 0;
  SetNotice(SELK_INFO_REGISTER_NOTICE, 2, blockedCallback ? &NeverReturns : &Counts, &context);
  std::atomic<uint64_t> rounds{0};
  std::thread(KeepCalling, controller, std::ref(rounds)).detach();
  if (blockedCallback) {
    while (!callbackEntered) std::this_thread::yield();
    std::atomic<bool> removing{false};
    std::thread([&] {
      removing = true;
      SetNotice(SELK_INFO_REMOVE_NOTICE, 2, nullptr, &context);  // waits for the callback
    }).detach();
    while (!removing) std::this_thread::yield();
  } else {
    while (noticesHeard == 0) std::this_thread::yield();
  }
  const uint64_t seen = rounds.load();
  while (rounds < seen + 2) std::this_thread::yield();
  std::exit(0);
}

}  // namespace

TEST(LibraryExitTest, CallsStillRunningAtExitEndCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWhileCalling(false), testing::ExitedWithCode(0), "") << "with notices delivered meanwhile";
  EXPECT_EXIT(ExitWhileCalling(true), testing::ExitedWithCode(0), "") << "with a callback that never returns";
}

// After shutdown the library answers "not ready" at once and starts no
// notice thread; removing a notice still works, since its caller frees the
// context afterwards.
TEST(LibraryExitTest, AfterShutdownCallsFailButRemovalsWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered before the library's first use, so it runs after the
        // library's own exit hook.
        std::atexit([] {
          static int late = 0;
          const bool refused =
              SelkInitStatus() == SELK_STATUS_NOT_READY &&
              SetNotice(SELK_INFO_REGISTER_NOTICE, 1, &Counts, &late) == SELK_STATUS_NOT_READY;
          const bool removed = SetNotice(SELK_INFO_REMOVE_NOTICE, 2, nullptr, &earlyContext) == 0;
          std::_Exit(refused && removed ? 0 : 1);
        });
        Load({{"controllers", {ControllerWith({Drive()})}}});
        if (SetNotice(SELK_INFO_REGISTER_NOTICE, 2, &Counts, &earlyContext) != 0) std::_Exit(2);
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace ShutdownTest
