/*
 * Exercises the named lock between processes, the two locks between threads, the thread helpers
 * and list, and the clock behind sleeping. Whether a name is free is asked from a forked child,
 * whose exit code carries the answer back, as well as from a second object in the same process.
 * The thread tests hand heap records and holders back and forth, so the order of joining, listing
 * and deleting is part of what they check.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "common/Stopwatch.h"
#include "common/Synchronization.h"
#include "common/Thread.h"
#include "platform/Clock.h"
#include "tests/support/TempDir.h"

namespace SynchronizationTest {

using Common::Synchronization::Mutex;
using Common::Synchronization::ProcessMutex;
using Common::Synchronization::RecursiveProcessMutex;
using Common::Synchronization::ScopedMutexLock;
using Common::Synchronization::Thread;
using Common::Synchronization::Threadable;
using Common::Synchronization::ThreadList;

namespace {

const char kName[] = "Global\\ZAVO_SYNC_TEST";

// Runs `body` in a child process and answers its exit code.
int InChild(const std::function<int()>& body) {
  // The child leaves through _exit, which skips exit handlers, static destructors and stdio
  // flushing, so the copied test program does not finish a second time in the child.
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code; -1 lies outside 0 to 255, so it cannot pass for
  // one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0 when a Mutex of the name can be claimed in another process, 1 when refused.
int LockInChild(const char* name) {
  return InChild([name] {
    // `other` is destroyed when the lambda returns, before InChild calls _exit, so a claim won
    // here ends inside the child and does not outlast the question.
    Mutex other(name);
    return other.Lock() ? 0 : 1;
  });
}

class MutexTest : public ::testing::Test {
 protected:
  ZavoTest::ScopedRuntimeDir runtime;
};

TEST_F(MutexTest, ClaimIsExclusiveAcrossProcessesAndObjects) {
  Mutex first(kName);
  EXPECT_EQ(first.GetState(), Mutex::kNotHeld);
  ASSERT_TRUE(first.Lock());
  EXPECT_EQ(first.GetState(), Mutex::kHeld);
  EXPECT_TRUE(first.Lock());  // already held: true at once

  EXPECT_EQ(LockInChild(kName), 1);
  Mutex second(kName);
  EXPECT_FALSE(second.Lock());
  EXPECT_EQ(second.GetState(), Mutex::kClaimFailed);

  EXPECT_TRUE(first.Unlock());
  EXPECT_EQ(first.GetState(), Mutex::kNotHeld);
  EXPECT_EQ(LockInChild(kName), 0);
  // State 1 does not stick: the next claim tries again.
  EXPECT_TRUE(second.Lock());
  EXPECT_EQ(second.GetState(), Mutex::kHeld);
}

TEST_F(MutexTest, ClaimIsFreedWhenTheHolderDies) {
  ASSERT_EQ(InChild([] {
              Mutex holder(kName);
              if (!holder.Lock()) return 1;
              _exit(0);  // dies holding the claim, without unlocking
            }),
            0);
  Mutex mutex(kName);
  EXPECT_TRUE(mutex.Lock());
}

TEST_F(MutexTest, FailedCreateIsAFailedClaim) {
  Mutex badName("Global\\not/a/name");
  EXPECT_FALSE(badName.Lock());
  EXPECT_EQ(badName.GetState(), Mutex::kClaimFailed);
  EXPECT_FALSE(badName.Unlock());  // state 1 stays
  EXPECT_EQ(badName.GetState(), Mutex::kClaimFailed);

  // A runtime directory that cannot be used (a file in its place).
  ZavoTest::TempDir dir;
  std::string file = dir.Path() + "/plain-file";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  std::string saved = getenv("ZAVO_RUNTIME_DIR");
  // A directory cannot exist below a plain file, so creating it fails even for a user whom
  // permissions would not stop.
  setenv("ZAVO_RUNTIME_DIR", (file + "/sub").c_str(), 1);
  Mutex noDirectory(kName);
  EXPECT_FALSE(noDirectory.Lock());
  EXPECT_EQ(noDirectory.GetState(), Mutex::kClaimFailed);
  setenv("ZAVO_RUNTIME_DIR", saved.c_str(), 1);
  // The same object succeeds once the variable is back, so the directory is looked up again on a
  // later Lock and not kept from the failed one.
  EXPECT_TRUE(noDirectory.Lock());  // tries again
}

TEST_F(MutexTest, UnlockOutsideStateZeroChangesNothing) {
  Mutex fresh(kName);
  // Unlock answers true for an object that holds nothing, yet false below for one whose claim was
  // refused.
  EXPECT_TRUE(fresh.Unlock());
  EXPECT_EQ(fresh.GetState(), Mutex::kNotHeld);

  Mutex holder(kName);
  ASSERT_TRUE(holder.Lock());
  Mutex refused(kName);
  ASSERT_FALSE(refused.Lock());
  EXPECT_FALSE(refused.Unlock());
  EXPECT_EQ(refused.GetState(), Mutex::kClaimFailed);
  EXPECT_EQ(holder.GetState(), Mutex::kHeld);  // the holder's claim is untouched
  EXPECT_EQ(LockInChild(kName), 1);
}

TEST_F(MutexTest, DestructorReleasesTheClaim) {
  {
    Mutex scoped(kName);
    ASSERT_TRUE(scoped.Lock());
  }
  EXPECT_EQ(LockInChild(kName), 0);
}

TEST_F(MutexTest, WaitAndTakeKeepsOwnershipByNameUntilReleaseByName) {
  Mutex mutex(kName);
  ASSERT_TRUE(mutex.Lock());
  mutex.WaitAndTake();
  // The object gives up its claim while the name stays taken, so GetState alone does not tell
  // whether the name is free.
  EXPECT_EQ(mutex.GetState(), Mutex::kNotHeld);
  EXPECT_EQ(LockInChild(kName), 1);  // the process owns it by name

  EXPECT_TRUE(mutex.ReleaseByName());
  EXPECT_FALSE(mutex.ReleaseByName());  // no longer owned
  EXPECT_EQ(LockInChild(kName), 0);
}

TEST(ProcessMutexTest, ScopedLockExcludesOtherThreads) {
  ProcessMutex lock;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      ScopedMutexLock<ProcessMutex> guard(lock);
      // The plain read, yield and write leave a wide gap for the other thread. Without the lock
      // both could read 5 and both store 6, and the total would fall short of 2 * 20000.
      long seen = counter;
      std::this_thread::yield();
      counter = seen + 1;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
}

TEST(RecursiveProcessMutexTest, AnotherThreadGetsInOnlyAfterTheOutermostRelease) {
  RecursiveProcessMutex lock;
  std::atomic<bool> trying{false}, acquired{false};

  lock.Lock();
  lock.Lock();
  {
    ScopedMutexLock<RecursiveProcessMutex> nested(lock);  // third take
  }
  // Depth by now: 2 after the two calls, 3 inside the guard, 2 after it, 3 here. Three Unlock
  // calls are therefore needed.
  lock.Lock();  // nested three deep again

  std::thread other([&] {
    trying = true;
    ScopedMutexLock<RecursiveProcessMutex> guard(lock);
    acquired = true;
  });
  while (!trying) std::this_thread::yield();
  for (int release = 1; release <= 2; ++release) {
    // Bounded yielding gives the other thread a chance to get in wrongly; an open-ended wait for
    // `acquired` would never end while the lock works.
    for (int i = 0; i < 2000 && !acquired; ++i) std::this_thread::yield();
    EXPECT_FALSE(acquired) << "got in after release " << release;
    lock.Unlock();
  }
  for (int i = 0; i < 2000 && !acquired; ++i) std::this_thread::yield();
  EXPECT_FALSE(acquired) << "got in after release 2";
  lock.Unlock();
  other.join();
  EXPECT_TRUE(acquired);

  // The other thread released it in full: this thread can nest again.
  lock.Lock();
  lock.Lock();
  lock.Unlock();
  lock.Unlock();
}

// Events need no lock: the test reads them after JoinThread, when the thread has ended.
class Recorder : public Threadable {
 public:
  void operator()() override { events.push_back("run"); }
  void AfterRun() override { events.push_back("after"); }
  std::vector<std::string> events;
};

TEST(ThreadTest, StartRunsTheBodyThenAfterRunAndJoinClearsTheRecord) {
  Recorder recorder;
  Thread* record = nullptr;
  Common::Synchronization::StartThread(record, recorder);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->handle, nullptr);
  Common::Synchronization::JoinThread(record);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"run", "after"}));
}

TEST(ThreadTest, NullRecordsAreIgnored) {
  Thread* record = nullptr;
  Common::Synchronization::JoinThread(record);
  Common::Synchronization::CloseThread(record);
  EXPECT_EQ(record, nullptr);
  EXPECT_FALSE(Common::Synchronization::IsSameThread(nullptr, nullptr));

  // Records of threads that never started are not one thread.
  Thread a{nullptr, 0}, b{nullptr, 0};
  EXPECT_FALSE(Common::Synchronization::IsSameThread(&a, &b));
}

class Counter : public Threadable {
 public:
  void operator()() override { ++runs; }
  std::atomic<int> runs{0};
};

// Two levels of pointer: the record is set by StartThread and nulled by a join, while the holder
// around it is what a ThreadList deletes. `counter` must outlive the thread.
Thread** NewHolder(Counter& counter) {
  Thread** holder = new Thread*(nullptr);
  Common::Synchronization::StartThread(*holder, counter);
  return holder;
}

TEST(ThreadListTest, JoinAllJoinsEveryThreadAndTheDestructorFreesTheHolders) {
  Counter counter;
  ThreadList threads;
  Thread** first = NewHolder(counter);
  Thread** second = NewHolder(counter);
  threads.Add(first);
  threads.Add(second);
  threads.Add(first);  // same holder: listed once, so deleted once
  threads.JoinAll();
  // The holders can still be read after JoinAll: it nulls the records, and the deletes wait for
  // the destructor.
  EXPECT_EQ(*first, nullptr);
  EXPECT_EQ(*second, nullptr);
  EXPECT_EQ(counter.runs, 2);
}  // the list deletes both holders (the sanitizer build catches a leak or a double free)

TEST(ThreadListTest, AddDropsAnEntryOfTheSameThread) {
  Counter counter;
  Thread** holder = NewHolder(counter);
  Thread** alias = new Thread*(new Thread{nullptr, (*holder)->id});  // another record of that thread
  {
    ThreadList threads;
    threads.Add(holder);
    threads.Add(alias);  // drops `holder`, which is the caller's again
    threads.JoinAll();
    EXPECT_NE(*holder, nullptr) << "holder still listed";
    EXPECT_EQ(*alias, nullptr);
  }
  Common::Synchronization::JoinThread(*holder);
  delete holder;
}

TEST(ThreadListTest, RemoveAndClearHandTheHoldersBack) {
  Counter counter;
  Thread** removed = NewHolder(counter);
  Thread** cleared = NewHolder(counter);
  {
    ThreadList threads;
    threads.Add(removed);
    threads.Remove(removed);
    // The list is empty here; were `removed` still in it, its record would be joined and nulled,
    // which the checks after the block would show.
    threads.JoinAll();
    ThreadList others;
    others.Add(cleared);
    others.Clear();
    others.JoinAll();
  }
  EXPECT_NE(*removed, nullptr);
  EXPECT_NE(*cleared, nullptr);
  Common::Synchronization::JoinThread(*removed);
  Common::Synchronization::JoinThread(*cleared);
  EXPECT_EQ(counter.runs, 2);
  delete removed;
  delete cleared;
}

TEST(SleepAndStopwatchTest, UseTheProcessClock) {
  Platform::VirtualClock clock;
  // While installed, the virtual clock serves Sleep and Stopwatch, so Sleep(1500) moves time by
  // 1500 ms at once and the watch reads 1.5 s.
  Platform::ScopedClock installed(clock);
  Common::Stopwatch watch;
  EXPECT_EQ(watch.ElapsedSeconds(), 0.0f);
  Common::Sleep(1500);
  EXPECT_EQ(clock.Elapsed(), 1500);
  EXPECT_FLOAT_EQ(watch.ElapsedSeconds(), 1.5f);
  watch.Restart();
  EXPECT_EQ(watch.ElapsedSeconds(), 0.0f);
  clock.Advance(20);
  EXPECT_FLOAT_EQ(watch.ElapsedSeconds(), 0.02f);
}

}  // namespace

}  // namespace SynchronizationTest
