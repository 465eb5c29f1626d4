// The report job on its own thread while other threads poll its progress,
// try to start more jobs, fetch its results and cancel it: run under
// ThreadSanitizer by the threads build. The generator is a fake that holds
// the job at chosen points until the test lets it go on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "report/ReportJob.h"
#include "tests/report/support/JobBench.h"

namespace {

using JobTest::Text;
using KORVCOMMON::PellamReportHelper;
using KORVCOMMON::PellamReportKind;
using KORVCOMMON::PellamStateReporter;

// Where the fake generator holds the job, and how far it got.
struct ThreadTestGate {
  std::atomic<int> reached{0};  // 1: collecting, 2: rendering the archive
  std::atomic<bool> collectMayEnd{false};
  std::atomic<bool> renderMayEnd{false};
  std::atomic<bool> sawCancel{false};
};

ThreadTestGate* threadTestGate = nullptr;

// Waits, bounded, until the condition holds.
template <class Condition>
bool ThreadTestWaitFor(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct ThreadTestCompletion {
  std::atomic<int> calls{0};
  std::atomic<void*> userData{nullptr};
};

// The test's record outlives every job it starts, so this callback may look.
void ThreadTestOnDone(void* userData) {
  auto* completion = static_cast<ThreadTestCompletion*>(userData);
  completion->userData.store(userData);
  completion->calls.fetch_add(1);
}

TEST(ReportJobThread, ProgressPollsCancelAndRefusedStartsWhileTheJobRuns) {
  const JobTest::ScopedFakeGenerator fake;
  ThreadTestGate gate;
  threadTestGate = &gate;
  JobTest::SetRendering(3, "<p>report</p>");
  JobTest::SetGenerateHook([](PellamReportKind kind, PellamStateReporter* reporter) {
    ThreadTestGate& g = *threadTestGate;
    if (reporter != nullptr) {
      g.reached.store(1);
      // Reports until cancelled and let go, as the generator does per device.
      for (int step = 0; !g.collectMayEnd.load() && step < 60000; ++step) {
        const bool go =
            reporter->UpdateProgress(2, step, 2, "Ctl \"A\" </script>", step, 100, "Drive \\ 1", "", "");
        if (!go) g.sawCancel.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else if (kind == 2) {
      g.reached.store(2);
      ThreadTestWaitFor([&] { return g.renderMayEnd.load(); });
    }
  });

  ThreadTestCompletion completion;
  PellamReportHelper helper;
  PellamReportHelper other;
  ASSERT_TRUE(helper.Start(3, "AC:NONE-1,AC:NONE-2", false, "Zavo Version", "9.1", true, true,
                           &ThreadTestOnDone, &completion, false));
  ASSERT_TRUE(ThreadTestWaitFor([&] { return gate.reached.load() == 1; }));

  // Two pollers read the progress while the job writes it.
  std::atomic<bool> polling{true};
  std::atomic<int> polls{0};
  std::vector<std::thread> pollers;
  for (int i = 0; i < 2; ++i) {
    pollers.emplace_back([&] {
      while (polling.load()) {
        const std::string text = JobTest::ProgressOf(helper);
        EXPECT_EQ(text.find("</script"), std::string::npos);
        polls.fetch_add(1);
      }
    });
  }
  // While it runs: no second job, here or for another session, and no
  // results yet.
  EXPECT_FALSE(
      helper.Start(6, "", false, "Zavo Version", "9.1", true, true, &ThreadTestOnDone, &completion, false));
  EXPECT_FALSE(
      other.Start(3, "", false, "Zavo Version", "9.1", true, true, &ThreadTestOnDone, &completion, false));
  EXPECT_FALSE(
      other.Start(3, "", false, "Zavo Version", "9.1", true, false, &ThreadTestOnDone, &completion, false));
  EXPECT_TRUE(helper.IsBusy());
  std::ostringstream zip;
  EXPECT_FALSE(helper.GetZipContents(zip));
  EXPECT_EQ(zip.str(), "");
  EXPECT_EQ(JobTest::ReportTextOf(helper), "");

  std::thread canceller([&] { helper.Cancel(); });
  canceller.join();
  ASSERT_TRUE(ThreadTestWaitFor([&] { return gate.sawCancel.load() && polls.load() > 20; }));
  gate.collectMayEnd.store(true);

  // Rendering the archive: still not done, nothing to fetch.
  ASSERT_TRUE(ThreadTestWaitFor([&] { return gate.reached.load() == 2; }));
  EXPECT_FALSE(helper.IsDone());
  EXPECT_EQ(JobTest::ProgressOf(helper).rfind("isPellamReportDone=false;isPellamReportCancelled=true;", 0),
            0u);
  EXPECT_FALSE(helper.GetZipContents(zip));
  EXPECT_EQ(JobTest::ReportTextOf(helper), "");
  gate.renderMayEnd.store(true);

  ASSERT_TRUE(ThreadTestWaitFor([&] { return completion.calls.load() == 1; }));
  polling.store(false);
  for (std::thread& poller : pollers) poller.join();
  EXPECT_EQ(completion.userData.load(), &completion);
  EXPECT_TRUE(helper.IsDone());
  EXPECT_EQ(JobTest::ProgressOf(helper),
            "isPellamReportDone=true;isPellamReportCancelled=true;isPellamReportWritten=false;");
  EXPECT_EQ(JobTest::ReportTextOf(helper), "<p>report</p>");
  EXPECT_EQ(JobTest::EntryNames(JobTest::ReadArchive(JobTest::ZipOf(helper))),
            (std::vector<std::string>{"PellamReport.txt", "PellamReport.xml", "PellamReport.htm",
                                      "report.checksum"}));

  // Once the job has ended another session may start one.
  JobTest::SetGenerateHook(nullptr);
  ASSERT_TRUE(ThreadTestWaitFor([&] { return !helper.IsBusy(); }));
  EXPECT_TRUE(other.Start(4, "AC:NONE-1", false, "Zavo Version", "9.1", false, true, &ThreadTestOnDone,
                          &completion, false));
  ASSERT_TRUE(ThreadTestWaitFor([&] { return completion.calls.load() == 2; }));
  ASSERT_TRUE(ThreadTestWaitFor([&] { return !other.IsBusy(); }));
  EXPECT_EQ(JobTest::ReportTextOf(other), "<kind 4>");
  threadTestGate = nullptr;
}

// Memory that runs out on the job's thread (the generator throws, as an
// allocation does) ends that job failed; the process goes on, the completion
// callback runs, and another session's report starts.
TEST(ReportJobThread, AJobThatRunsOutOfMemoryOnItsThreadEndsFailed) {
  const JobTest::ScopedFakeGenerator fake;
  JobTest::SetGenerateHook([](PellamReportKind, PellamStateReporter* reporter) {
    if (reporter != nullptr) throw std::bad_alloc();
  });
  ThreadTestCompletion completion;
  PellamReportHelper helper;
  ASSERT_TRUE(helper.Start(3, "AC:NONE-1", false, "ZAVO Version", "9.1", true, true, &ThreadTestOnDone,
                           &completion, true));
  ASSERT_TRUE(ThreadTestWaitFor([&] { return completion.calls.load() == 1; }));
  ASSERT_TRUE(ThreadTestWaitFor([&] { return !helper.IsBusy(); }));
  EXPECT_EQ(JobTest::ProgressOf(helper),
            "isPellamReportDone=true;isPellamReportCancelled=false;isPellamReportWritten=false;"
            "isPellamReportFailed=true;");
  std::ostringstream zip;
  EXPECT_FALSE(helper.GetZipContents(zip));

  JobTest::SetGenerateHook(nullptr);
  PellamReportHelper other;
  ASSERT_TRUE(other.Start(4, "AC:NONE-1", false, "ZAVO Version", "9.1", false, true, &ThreadTestOnDone,
                          &completion, false));
  ASSERT_TRUE(ThreadTestWaitFor([&] { return completion.calls.load() == 2; }));
  ASSERT_TRUE(ThreadTestWaitFor([&] { return !other.IsBusy(); }));
  EXPECT_EQ(JobTest::ReportTextOf(other), "<kind 4>");
}

}  // namespace
