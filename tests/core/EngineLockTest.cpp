// The engine lock and the device lock under two threads. Meant for the
// ThreadSanitizer build, where a missed exclusion or a count changed outside
// the lock is reported as a race.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/DeviceLock.h"
#include "core/EngineLock.h"
#include "tests/core/support/TestTree.h"

namespace EngineLockTest {

using namespace TestTree;

namespace {

constexpr int kRounds = 2000;

}  // namespace

// Both threads lock one device and its parent (one lock group) in a loop; the
// guard's copy of the group's mutex pointer has a plain count, so it must be
// dropped before the engine lock is let go.
TEST(DeviceLockTest, TwoThreadsLockingDevicesOfOneGroup) {
  DevicePtr root = Root::Make();
  ChildSpec spec;
  spec.key = "N1";
  DevicePtr node = MakeChild(spec);
  root->AddDevice(node);
  ASSERT_EQ(node->GetMutex().Get(), root->GetMutex().Get());

  int counted = 0;  // plain: the locks alone keep it right
  auto work = [&](Core::Device& first, Core::Device& second) {
    for (int i = 0; i < kRounds; ++i) {
      Core::DeviceLock outer(first);
      Core::DeviceLock inner(second);
      ++counted;
    }
  };
  std::thread a(work, std::ref(*node), std::ref(*root));
  std::thread b(work, std::ref(*root), std::ref(*node));
  a.join();
  b.join();
  EXPECT_EQ(counted, 2 * kRounds);
  static_cast<Root*>(root.Get())->ReleaseSelf();
}

TEST(EngineLockTest, ExcludesOtherThreadsAndNestsForItsHolder) {
  int counted = 0;
  auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      Core::EngineLock outer;
      Core::EngineLock inner;
      EXPECT_TRUE(Core::GetEngineMutex().IsHeld());
      ++counted;
    }
    EXPECT_FALSE(Core::GetEngineMutex().IsHeld());
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counted, 2 * kRounds);
}

// A thread that waits with a run flag gives up once the flag is cleared, so
// the holder can join it without letting go; the holder itself always gets it.
TEST(EngineLockTest, AWaiterWithARunFlagGivesUpWhenStopped) {
  std::atomic<bool> run(true);
  Core::EngineLock held;
  std::atomic<bool> waiting(false);
  bool taken = true;
  std::thread waiter([&] {
    waiting = true;
    Core::EngineLock lock(run);
    taken = lock.IsHeld();
  });
  while (!waiting) std::this_thread::yield();
  run = false;
  Core::GetEngineMutex().WakeWaiters();
  waiter.join();
  EXPECT_FALSE(taken);
  EXPECT_TRUE(Core::GetEngineMutex().IsHeld());
  Core::EngineLock again(run);
  EXPECT_TRUE(again.IsHeld());
}

}  // namespace EngineLockTest
