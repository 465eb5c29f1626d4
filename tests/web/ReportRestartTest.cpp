// A report says it is done only once a new one would start: a start sent
// the moment its status says done is taken, every time, and a start sent
// while a report runs is refused saying that one runs. Through the exports,
// with a generator that renders at once, from the job's thread and from
// another; run under ThreadSanitizer by the threads build.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "report/ReportJob.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"

// Its own names, apart from those of the files it is compiled with.
namespace ReportRestartFile {

using WebTest::StatusOf;

namespace {

class QuickGenerator : public KORVCOMMON::PellamJobGenerator {
 public:
  void Generate(KORVCOMMON::PellamReportKind, KORVCOMMON::PellamStateReporter* reporter, bool,
                const Common::string&, Common::OutputStream& out) override {
    if (reporter != nullptr) reporter->UpdateProgress(1, 0, 1, "Ctl", 1, 1, "Drive", "", "");
    out << "quick";
  }
};

std::unique_ptr<KORVCOMMON::PellamJobGenerator> MakeQuick(const Common::string&, const Common::string&) {
  return std::make_unique<QuickGenerator>();
}

constexpr int kRestarts = 60;
constexpr char kRuns[] = "var d1=new Object();d1.isPellamReportRunning=true;";

WebTest::WebHost* restartHost = nullptr;

std::string NewSession() {
  return WebTest::SessionKeyOf(restartHost->Request("device.js", "GUI_NAME_DEPTH=1").body);
}
std::string Start(const std::string& key) {
  return restartHost->Request("beginPellamReport.js", "ZAVO_USER_SESSION_KEY=" + key).body;
}
bool SaysDone(const std::string& key) {
  return restartHost->Request("PellamReportStatus.js", "ZAVO_USER_SESSION_KEY=" + key)
             .body.find("isPellamReportDone=true;") != std::string::npos;
}

class ReportRestartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new ZavoTest::ScopedRuntimeDir();
    WebTest::LoadSmallEstate();
    restartHost = new WebTest::WebHost();
  }
  static void TearDownTestSuite() {
    delete restartHost;
    restartHost = nullptr;
    delete runtime;
    runtime = nullptr;
  }
  void SetUp() override { KORVCOMMON::SetPellamJobGeneratorFactory(&MakeQuick); }
  void TearDown() override {
    KORVCOMMON::SetPellamJobEndHook(nullptr);
    KORVCOMMON::SetPellamJobGeneratorFactory(nullptr);
  }

  static inline ZavoTest::ScopedRuntimeDir* runtime;
};

// What the steps of the jobs' ends saw, on the jobs' threads.
struct EndWatch {
  std::mutex mutex;
  std::condition_variable changed;
  std::string key;    // whose reports these are
  std::string other;  // another session, which asks while one runs
  int ended = 0;      // jobs that showed done
  int taken = 0;      // starts taken the moment done showed
  std::string wrong;  // the first step that answered otherwise
};
EndWatch* endWatch = nullptr;

// At each step of a job's end: while its results are made and shown to no
// one, it runs (done does not show, and another session's start is refused
// saying that one runs); once done shows, a start is taken there and then,
// and that job runs to its own end, up to kRestarts of them.
void WatchEndStep(KORVCOMMON::PellamJobEndStep step) {
  EndWatch& watch = *endWatch;
  const bool done = SaysDone(watch.key);
  std::string wrong;
  bool started = false;
  if (step == KORVCOMMON::PellamJobEndStep::kResultsMade) {
    const std::string refused = Start(watch.other);
    if (done) wrong = "done before its results show";
    if (StatusOf(refused) != "DB" || refused.find(kRuns) == std::string::npos)
      wrong = "a start while it runs answered " + refused;
  } else if (!done) {
    wrong = "ended without saying done";
  } else {
    std::lock_guard<std::mutex> lock(watch.mutex);
    if (watch.ended + 1 < kRestarts) {
      const std::string again = Start(watch.key);
      started = StatusOf(again) == "OK";
      if (!started) wrong = "a start the moment it said done answered " + again;
    }
  }
  std::lock_guard<std::mutex> lock(watch.mutex);
  if (watch.wrong.empty()) watch.wrong = wrong;
  if (step == KORVCOMMON::PellamJobEndStep::kEnded && done) {
    ++watch.ended;
    if (started) ++watch.taken;
  }
  watch.changed.notify_all();
}

// The job's end is driven step by step from its own thread: at no step may
// the status say done while a start would be refused.
TEST_F(ReportRestartTest, AStartTheMomentDoneShowsIsTakenAtEveryStepOfAJobsEnd) {
  EndWatch watch;
  watch.key = NewSession();
  watch.other = NewSession();
  endWatch = &watch;
  KORVCOMMON::SetPellamJobEndHook(&WatchEndStep);
  ASSERT_EQ(StatusOf(Start(watch.key)), "OK");
  {
    std::unique_lock<std::mutex> lock(watch.mutex);
    watch.changed.wait_for(lock, std::chrono::seconds(120),
                           [&] { return watch.ended == kRestarts || !watch.wrong.empty(); });
  }
  KORVCOMMON::SetPellamJobEndHook(nullptr);
  std::lock_guard<std::mutex> lock(watch.mutex);
  EXPECT_EQ(watch.wrong, "");
  EXPECT_EQ(watch.ended, kRestarts);
  EXPECT_EQ(watch.taken, kRestarts - 1);
  endWatch = nullptr;
}

// As a page does with no pause at all: it asks for the status until it says
// done and starts the next report at once, from another thread than the
// job's, many times over; each start is taken.
TEST_F(ReportRestartTest, ManyReportsInARowEachStartedTheMomentTheLastSaysDone) {
  const std::string key = NewSession();
  const std::string started = Start(key);
  ASSERT_EQ(StatusOf(started), "OK") << started;
  for (int report = 1; report < kRestarts; ++report) {
    SCOPED_TRACE(report);
    long polls = 0;
    while (!SaysDone(key)) ASSERT_LT(++polls, 10000000L);
    const std::string again = Start(key);
    ASSERT_EQ(StatusOf(again), "OK") << again;
  }
  long polls = 0;
  while (!SaysDone(key)) ASSERT_LT(++polls, 10000000L);
}

}  // namespace

}  // namespace ReportRestartFile
