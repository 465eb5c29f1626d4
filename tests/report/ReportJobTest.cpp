// The report job run on the caller's thread with a generator that renders
// fixed texts: the progress text as the page evaluates it, the
// cancel flag, the flags after a job, and the ids of an empty selection.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "report/BuiltInPages.h"
#include "report/ReportArchive.h"
#include "report/ReportGenerator.h"
#include "report/ReportJob.h"
#include "tests/report/support/JobBench.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"

namespace {

using JobTest::ProgressOf;
using JobTest::Text;
using KORVCOMMON::PellamReportHelper;

// Built from pointer and length, so a zero byte inside the text is kept and does not end the copy.
std::string JobTestStd(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// The progress text is checked twice, once as raw characters and once by running it in Node and
// printing the variables it sets. The first shows that it can sit inside a script element, the
// second that escaping has not changed a name.
TEST(ReportJob, ProgressTextIsScriptThatKeepsNamesAsTheyAre) {
  PellamReportHelper helper;
  // Holds what could break a script literal: quotes, a backslash, a closing script tag, a line
  // feed and the UTF-8 bytes of U+2028, a Unicode line separator.
  const std::string topLevel = "Ctl \"A\" \\ </script><script>alert(1)</script>\n\xe2\x80\xa8";
  const std::string device = "Drive 'x' \\\" end";
  // True tells the generator to go on. The counts all differ except for their neighbours in
  // meaning, so a swapped pair would show in the Node output below.
  EXPECT_TRUE(helper.UpdateProgress(2, 1, 3, Text(topLevel), 4, 9, Text(device), "", ""));
  const std::string text = ProgressOf(helper);
  EXPECT_EQ(text.find("</script"), std::string::npos) << text;
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // test.
  EXPECT_EQ(text.rfind("isPellamReportDone=false;isPellamReportCancelled=false;numTopLevelDevices=2;", 0), 0u)
      << text;
  // Nine statements, each ending in one semicolon: two flags, five counts and two names.
  // Semicolons belonging to the top level name are taken off, so that changing the sample name
  // does not upset the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), ';') - std::count(topLevel.begin(), topLevel.end(), ';'), 9);

  ZavoTest::TempDir dir;
  // The array lists the variables in the order of the nine statements, so the printed line can be
  // compared whole. JSON on both sides gives the names one common spelling, and console.log adds
  // the final line feed.
  const std::string printed = WebTest::EvaluateInNode(
      dir, "", text,
      "console.log(JSON.stringify([isPellamReportDone, isPellamReportCancelled, numTopLevelDevices,"
      " numControllerDevicesProcessed, numControllerDevicesTotal, currentTopLevelDevice, numDevicesProcessed,"
      " numDevicesTotal, currentDevice]));");
  EXPECT_EQ(printed, "[false,false,2,1,3," + nlohmann::json(topLevel).dump() + ",4,9," +
                         nlohmann::json(device).dump() + "]\n");

  // Cancelled: said, and the generator is told to stop.
  helper.Cancel();
  // The return value is how a cancel reaches the generator: it is not interrupted, it learns of
  // the cancel at its next report.
  EXPECT_FALSE(helper.UpdateProgress(2, 1, 3, "a", 4, 9, "b", "", ""));
  EXPECT_EQ(ProgressOf(helper).rfind("isPellamReportDone=false;isPellamReportCancelled=true;", 0), 0u);
}

TEST(ReportJob, AFinishedJobShowsThreeStatementsAndKeepsItsResultsWhenCancelledLater) {
  // Declared before the helper and so destroyed after it: the fake is in place for as long as the
  // helper lives.
  const JobTest::ScopedFakeGenerator fake;
  // Gives kind 3 a text of its own. A kind without one renders as its number, as "<kind 4>"
  // further down shows.
  JobTest::SetRendering(3, "<p>report</p>");
  PellamReportHelper helper;
  // A cancel before any job does not reach the next one.
  helper.Cancel();
  int called = 0;
  // The sixth argument asks for the archive, and the seventh, false, keeps the job on this thread.
  // The callback has therefore run by the time Start returns, and the count can be read without
  // waiting.
  ASSERT_TRUE(helper.Start(
      3, "AC:X", false, "Zavo Version", "9.1", true, false, [](void* data) { ++*static_cast<int*>(data); },
      &called, false));
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(helper.IsDone());
  EXPECT_FALSE(helper.IsBusy());
  // A finished job drops the counts and names of the running one and shows just the three flags.
  EXPECT_EQ(ProgressOf(helper),
            "isPellamReportDone=true;isPellamReportCancelled=false;isPellamReportWritten=false;");
  // Kept to compare byte for byte after the late cancel and after the job without an archive.
  const std::string zip = JobTest::ZipOf(helper);
  EXPECT_FALSE(zip.empty());

  // Cancelling a finished job changes the flag in the progress but takes back neither the text nor
  // the archive.
  helper.Cancel();
  EXPECT_EQ(ProgressOf(helper),
            "isPellamReportDone=true;isPellamReportCancelled=true;isPellamReportWritten=false;");
  EXPECT_EQ(JobTest::ReportTextOf(helper), "<p>report</p>");
  EXPECT_EQ(JobTest::ZipOf(helper), zip);

  // A job without an archive leaves the last one in place.
  ASSERT_TRUE(helper.Start(4, "AC:X", false, "Zavo Version", "9.1", false, false, nullptr, nullptr, false));
  // Text and archive are replaced separately: the text is now that of kind 4, while the archive
  // still comes from the kind 3 job.
  EXPECT_EQ(JobTest::ReportTextOf(helper), "<kind 4>");
  EXPECT_EQ(JobTest::ZipOf(helper), zip);
  EXPECT_EQ(ProgressOf(helper).rfind("isPellamReportDone=true;isPellamReportCancelled=false;", 0), 0u);
}

// Memory that runs out in the job (here: the generator throws, as an
// allocation does) ends the job failed wherever it happens; the failure shows
// in the progress, nothing of it or of the report before is served, and the
// next report starts and runs.
TEST(ReportJob, AJobThatRunsOutOfMemoryEndsFailedAndTheNextOneRuns) {
  // A row picks one generator call by its kind and by whether it gets a reporter. Collecting
  // passes a reporter, rendering an archive entry passes null.
  struct Row {
    const char* where;
    KORVCOMMON::PellamReportKind throwingKind;
    bool throwingWithReporter;
  };
  const Row rows[] = {
      {"while collecting", 3, true},
      {"while rendering the text entry", 4, false},
      {"while rendering the XML entry", 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    const JobTest::ScopedFakeGenerator fake;
    PellamReportHelper helper;
    // A good job comes first so that there is a text and an archive which the failed job could
    // wrongly go on serving.
    ASSERT_TRUE(helper.Start(3, "AC:X", false, "ZAVO Version", "9.1", true, false, nullptr, nullptr, true));
    ASSERT_FALSE(JobTest::ZipOf(helper).empty());

    // Static, so that the hook can read it without capturing anything. It is initialised once,
    // which is why each row assigns it again on the next line.
    static const Row* throwing = nullptr;
    throwing = &row;
    JobTest::SetGenerateHook(
        [](KORVCOMMON::PellamReportKind kind, KORVCOMMON::PellamStateReporter* reporter) {
          // Both parts must match. For the second row kind 4 without a reporter throws, while the
          // collecting call for kind 3 passes and the job gets as far as its archive.
          if (kind == throwing->throwingKind && (reporter != nullptr) == throwing->throwingWithReporter)
            throw std::bad_alloc();
        });
    int called = 0;
    bool started = false;
    // Start still answers true, because the job did begin; the failure is told by the progress.
    // The result is assigned inside the macro so that it can be checked afterwards.
    EXPECT_NO_THROW(started = helper.Start(
                        3, "AC:X", false, "ZAVO Version", "9.1", true, false,
                        [](void* data) { ++*static_cast<int*>(data); }, &called, true));
    EXPECT_TRUE(started);
    // The callback runs once for a failed job too, so whoever waits for it is not left waiting.
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(helper.IsBusy());
    EXPECT_TRUE(helper.IsDone());
    // The fourth statement appears only after a failure; the good job below shows three again.
    EXPECT_EQ(ProgressOf(helper),
              "isPellamReportDone=true;isPellamReportCancelled=false;isPellamReportWritten=false;"
              "isPellamReportFailed=true;");
    EXPECT_EQ(JobTest::ReportTextOf(helper), "");
    std::ostringstream zip;
    // A refusal also leaves the stream untouched, as the empty string on the next line checks.
    EXPECT_FALSE(helper.GetZipContents(zip));
    EXPECT_EQ(zip.str(), "");

    // Without the hook the same helper must recover, with no trace of the failure left in its
    // flags or results.
    JobTest::SetGenerateHook(nullptr);
    ASSERT_TRUE(helper.Start(3, "AC:X", false, "ZAVO Version", "9.1", true, false, nullptr, nullptr, true));
    EXPECT_EQ(ProgressOf(helper),
              "isPellamReportDone=true;isPellamReportCancelled=false;isPellamReportWritten=false;");
    EXPECT_EQ(JobTest::ReportTextOf(helper), "<kind 3>");
    EXPECT_EQ(JobTest::EntryNames(JobTest::ReadArchive(JobTest::ZipOf(helper))),
              (std::vector<std::string>{"PellamReport.txt", "PellamReport.xml", "PellamReport.htm",
                                        "report.checksum"}));
  }
}

// The next job shows nothing of the last one: until its generator reports,
// its progress is that of a job that has read nothing yet.
TEST(ReportJob, ANewJobStartsWithAnEmptyProgress) {
  const JobTest::ScopedFakeGenerator fake;
  PellamReportHelper helper;
  // Leaves counts other than zero and two names behind, so that anything carried over into the
  // next job would be seen.
  JobTest::SetGenerateHook([](KORVCOMMON::PellamReportKind, KORVCOMMON::PellamStateReporter* reporter) {
    if (reporter != nullptr)
      reporter->UpdateProgress(1, 2, 3, "Controller of the last job", 4, 5, "Drive 1", "", "");
  });
  ASSERT_TRUE(helper.Start(3, "AC:X", false, "Zavo Version", "9.1", false, false, nullptr, nullptr, false));

  std::string atStart;
  // The hook runs inside Start on this same thread, so it can read the progress in the middle of
  // the job, before anything was reported. Only the first reading is kept.
  JobTest::SetGenerateHook([&](KORVCOMMON::PellamReportKind, KORVCOMMON::PellamStateReporter* reporter) {
    if (reporter != nullptr && atStart.empty()) atStart = ProgressOf(helper);
  });
  ASSERT_TRUE(helper.Start(3, "AC:Y", false, "Zavo Version", "9.1", false, false, nullptr, nullptr, false));
  EXPECT_EQ(atStart,
            "isPellamReportDone=false;isPellamReportCancelled=false;numTopLevelDevices=0;"
            "numControllerDevicesProcessed=0;numControllerDevicesTotal=0;currentTopLevelDevice=\"\";"
            "numDevicesProcessed=0;numDevicesTotal=0;currentDevice=\"\";");
  // The hook refers to local variables, so it is removed while they still exist.
  JobTest::SetGenerateHook(nullptr);
}

// The expected id list is built here from the device tree and compared with what the job hands to
// the generator when it is given no ids.
TEST(ReportJob, AnEmptySelectionTakesEveryControllerAndStorageSystemOfTheSnapshot) {
  unsetenv("SELKSIM_SCENARIO");
  unsetenv("SELKSIM_STATE");
  EnableStartupOperations(false);
  std::string expected;
  {
    // The lock covers the walk over the snapshot and is released at the end of this block, before
    // the job starts.
    Core::EngineLock lock;
    const auto devices = KORVCOMMON::GetTopLevelDeviceList(GetDeviceTreeSnapshot());
    for (auto it = devices.Begin(); it != devices.End(); ++it) {
      const std::string type = JobTestStd((*it)->GetValueString("ATTR_NAME_TYPE"));
      if (type != "ATTR_VALUE_TYPE_ARRAY_CONTROLLER" && type != "ATTR_VALUE_TYPE_STORAGE_SYSTEM" &&
          type != "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER" &&
          type != "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER")
        continue;
      // The comma goes before every id but the first, so two ids give "a,b" with none at the end.
      if (!expected.empty()) expected += ",";
      expected += JobTestStd((*it)->GetValueString("ATTR_NAME_UNIQUE_ID"));
    }
  }
  // With a single id the comparison could not show that ids are joined, nor in which order.
  ASSERT_NE(expected.find(','), std::string::npos) << "the default estate has several controllers";
  const JobTest::ScopedFakeGenerator fake;
  PellamReportHelper helper;
  ASSERT_TRUE(helper.Start(4, "", false, "Zavo Version", "9.1", false, false, nullptr, nullptr, false));
  const auto calls = JobTest::Calls();
  // Without an archive the generator is called once, so the first record is the only one.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ids, expected);
}

}  // namespace

namespace {

// No fake is installed here, so the job runs the real generator over the simulated devices.
TEST(ReportJobWithGenerator, TheDefaultEstatesReportFillsTextAndArchive) {
  unsetenv("SELKSIM_SCENARIO");
  unsetenv("SELKSIM_STATE");
  EnableStartupOperations(false);
  PellamReportHelper helper;
  ASSERT_TRUE(helper.Start(3, "", false, "Zavo Version", "9.1", true, false, nullptr, nullptr, false));
  const std::string html = JobTest::ReportTextOf(helper);
  ASSERT_FALSE(html.empty());
  EXPECT_NE(html.find("Zavo Version"), std::string::npos);
  const auto entries = JobTest::ReadArchive(JobTest::ZipOf(helper));
  // Other entries may stand between the XML and the page, so the last two are found from the end:
  // of six entries the page would be at index 4.
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[0].first, "PellamReport.txt");
  EXPECT_EQ(entries[1].first, "PellamReport.xml");
  EXPECT_EQ(entries[1].second.rfind("<?xml", 0), 0u);
  EXPECT_EQ(entries[entries.size() - 2].first, "PellamReport.htm");
  EXPECT_EQ(entries.back().first, "report.checksum");
  const std::string& viewer = entries[entries.size() - 2].second;
  EXPECT_EQ(viewer, KORVCOMMON::MakePellamViewerPage(KORVCOMMON::GetReportViewerPage(), html));
  EXPECT_EQ(viewer.find(KORVCOMMON::kReportViewerPlaceholder), std::string::npos);
  EXPECT_EQ(ProgressOf(helper),
            "isPellamReportDone=true;isPellamReportCancelled=false;isPellamReportWritten=false;");

  // The wear report keeps its JSON when asked to.
  ASSERT_TRUE(helper.Start(6, "", false, "Zavo Version", "9.1", true, false, nullptr, nullptr, true));
  const std::string json = JobTest::ReportTextOf(helper);
  // Parsing with exceptions off gives a discarded value for bad input, which contains nothing.
  // Broken JSON thus fails the check and prints its beginning instead of throwing.
  EXPECT_TRUE(nlohmann::json::parse(json, nullptr, false).contains("MarrowWearGaugeReport"))
      << json.substr(0, 200);
  const auto wear = JobTest::ReadArchive(JobTest::ZipOf(helper));
  ASSERT_EQ(wear.size(), 4u);
  // The third of the four entries must be the JSON itself, byte for byte, where the kind 3 report
  // has its viewer page.
  EXPECT_EQ(wear[2].second, json);
}

}  // namespace
