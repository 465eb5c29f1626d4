// The report requests through the exports: the report job behind them (with
// a generator that renders fixed texts) from start to download, and the
// front end's Start call as a recording helper sees it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/TextUtil.h"
#include "common/Zip.h"
#include "report/ReportJob.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"
#include "web/LanguageMapper.h"
#include "web/ProductVersion.h"
#include "web/ReportService.h"

// Its own names, apart from those of the files it is compiled with.
namespace ReportRequestsFile {

using WebTest::Reply;
using WebTest::SessionKeyOf;
using WebTest::StatusOf;

namespace {

// The completion callback is a plain function: it cannot hold anything of
// the request that started the job.
static_assert(std::is_same_v<ZAVOWEBCORE::ReportCompletion, void (*)(void*)>);
static_assert(std::is_same_v<ZAVOWEBCORE::ReportCompletion, KORVCOMMON::PellamReportCallback>);

std::atomic<bool> collectMayEnd{true};

class HeldGenerator : public KORVCOMMON::PellamJobGenerator {
 public:
  void Generate(KORVCOMMON::PellamReportKind kind, KORVCOMMON::PellamStateReporter* reporter, bool,
                const Common::string&, Common::OutputStream& out) override {
    if (reporter != nullptr) {
      for (int i = 0; i < 60000 && !collectMayEnd.load(); ++i) {
        reporter->UpdateProgress(1, 0, 1, "Ctl \"1\"", 1, 4, "Drive </script>", "", "");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    out << (kind == 6 ? "wear json" : kind == 3 ? "<p>web report</p>" : "rendering");
  }
};

std::unique_ptr<KORVCOMMON::PellamJobGenerator> MakeHeld(const Common::string&, const Common::string&) {
  return std::make_unique<HeldGenerator>();
}

// A generator whose collection runs out of memory.
class ThrowingGenerator : public KORVCOMMON::PellamJobGenerator {
 public:
  void Generate(KORVCOMMON::PellamReportKind, KORVCOMMON::PellamStateReporter*, bool, const Common::string&,
                Common::OutputStream&) override {
    throw std::bad_alloc();
  }
};

std::unique_ptr<KORVCOMMON::PellamJobGenerator> MakeThrowing(const Common::string&, const Common::string&) {
  return std::make_unique<ThrowingGenerator>();
}

// A generator that reports the small estate's controller reading its
// configuration, by its report name and id, until the test lets it end.
constexpr char kReportRequestsController[] = "AC:WEB1";
std::atomic<bool> namingMayEnd{true};

class NamingGenerator : public KORVCOMMON::PellamJobGenerator {
 public:
  void Generate(KORVCOMMON::PellamReportKind, KORVCOMMON::PellamStateReporter* reporter, bool,
                const Common::string&, Common::OutputStream& out) override {
    const Common::string name("Tessar N850 in slot 3");
    for (int i = 0; reporter != nullptr && i < 60000 && !namingMayEnd.load(); ++i) {
      reporter->UpdateProgress(1, 0, 1, name, 1, 4, name + KORVCOMMON::kReadingConfigurationSuffix,
                               kReportRequestsController, kReportRequestsController);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out << "rendering";
  }
};

std::unique_ptr<KORVCOMMON::PellamJobGenerator> MakeNaming(const Common::string&, const Common::string&) {
  return std::make_unique<NamingGenerator>();
}

// What a download answers when there is no archive to give.
const char kReportRequestsNoArchive[] =
    "The diagnostic report could not be generated. Click Retry to generate the report again. If the problem "
    "persists, rescan the system and select fewer devices for the report.";

// What the front end passed to Start.
struct StartCall {
  int kind;
  std::string idList;
  bool singleEntry;
  std::string label;
  std::string version;
  bool buildArchive;
  bool asynchronous;
  ZAVOWEBCORE::ReportCompletion callback;
  void* userData;
  bool keepReportText;
};
std::vector<StartCall> startCalls;
bool refuseStarts = false;

class RecordingHelper : public ZAVOWEBCORE::ReportHelper {
 public:
  bool Start(int kind, const std::string& idList, bool singleEntry, const std::string& label,
             const std::string& version, bool buildArchive, bool asynchronous,
             ZAVOWEBCORE::ReportCompletion callback, void* userData, bool keepReportText) override {
    startCalls.push_back({kind, idList, singleEntry, label, version, buildArchive, asynchronous, callback,
                          userData, keepReportText});
    return !refuseStarts;
  }
  void Cancel() override {}
  void WriteProgressText(std::ostream&, Common::ScriptCharset,
                         const Common::shared_ptr<KORVCOMMON::StringMapper>&) override {}
  void WriteReportText(std::ostream&) override {}
  bool WriteZipContents(std::ostream&) override { return false; }
};

class ReportRequestsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new ZavoTest::ScopedRuntimeDir();
    WebTest::LoadSmallEstate();
    host = new WebTest::WebHost();
  }
  static void TearDownTestSuite() {
    delete host;
    host = nullptr;
    delete runtime;
    runtime = nullptr;
  }

  static std::string NewSession() {
    return SessionKeyOf(host->Request("device.js", "GUI_NAME_DEPTH=1").body);
  }

  static inline ZavoTest::ScopedRuntimeDir* runtime;
  static inline WebTest::WebHost* host;
};

bool ReportRequestsWaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs first, with the report job the engine registered at start-up.
TEST_F(ReportRequestsTest, AReportRunsFromStartToDownloadAndNothingHalfDoneIsServed) {
  KORVCOMMON::SetPellamJobGeneratorFactory(&MakeHeld);
  collectMayEnd.store(false);
  const std::string key = NewSession();
  const std::string withKey = "ZAVO_USER_SESSION_KEY=" + key;
  ASSERT_EQ(StatusOf(host->Request("beginPellamReport.js",
                                   withKey + "&GUI_VALUE_GENERATE_REPORT_HTML=GUI_VALUE_TRUE")
                         .body),
            "OK");
  std::string status;
  ASSERT_TRUE(ReportRequestsWaitFor([&] {
    status = host->Request("PellamReportStatus.js", withKey).body;
    return status.find("numDevicesTotal=4;") != std::string::npos;
  })) << status;
  EXPECT_NE(status.find("currentTopLevelDevice=\"Ctl \\\"1\\\"\";"), std::string::npos) << status;
  EXPECT_NE(status.find("currentDevice=\"Drive <\\/script>\";"), std::string::npos) << status;
  // While it runs: no page, no archive, and no second report.
  EXPECT_EQ(host->Request("pellam.htm", withKey).body, "SIGOK");
  const Reply early = host->Request("report-" + key + ".zip");
  EXPECT_EQ(early.body, kReportRequestsNoArchive);
  EXPECT_EQ(early.contentType, "text/plain; charset=ISO-8859-1");
  EXPECT_EQ(StatusOf(host->Request("beginPellamSSDReport.js", withKey).body), "DB");
  EXPECT_EQ(StatusOf(host->Request("cancelPellamReport.js", withKey).body), "OK");
  collectMayEnd.store(true);

  ASSERT_TRUE(ReportRequestsWaitFor([&] {
    status = host->Request("PellamReportStatus.js", withKey).body;
    return status.find("isPellamReportDone=true;") != std::string::npos;
  })) << status;
  EXPECT_NE(status.find("d1 = new Object();isPellamReportDone=true;isPellamReportCancelled=true;"
                        "isPellamReportWritten=false;"),
            std::string::npos)
      << status;
  // The HTML report shows inside the viewer page, whose functions it calls.
  const std::string page = host->Request("pellam.htm", withKey).body;
  EXPECT_EQ(page.rfind("SIGOK<!DOCTYPE html>", 0), 0u) << page;
  EXPECT_NE(page.find("<title>Pellam Report Viewer</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<div id=\"PELLAM_CONTAINER_AREA\" tabindex=\"0\"><p>web report</p></div>"),
            std::string::npos)
      << page;
  const std::string zip = host->Request("report-" + key + ".zip").body;
  ZavoTest::TempDir dir;
  std::ofstream(dir.Path() + "/report.zip", std::ios::binary) << zip;
  unzFile unzip = Common::Compression::OpenZipFile(Common::string((dir.Path() + "/report.zip").c_str()));
  ASSERT_NE(unzip, nullptr);
  Common::list<Common::string> names;
  Common::Compression::ListZipFiles(unzip, names);
  Common::Compression::CloseUnzip(unzip);
  std::vector<std::string> entries;
  for (auto it = names.Begin(); it != names.End(); ++it) entries.push_back(it->CStr());
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), "PellamReport.txt");
  EXPECT_EQ(entries.back(), "report.checksum");

  // The owner mark went with the job: another session may start one. Its
  // wear report keeps the JSON for the wear page in the interface.
  std::string other;
  ASSERT_TRUE(ReportRequestsWaitFor([&] {
    other = "ZAVO_USER_SESSION_KEY=" + NewSession();
    return StatusOf(host->Request("beginPellamSSDReport.js", other).body) == "OK";
  }));
  ASSERT_TRUE(ReportRequestsWaitFor([&] {
    return host->Request("PellamReportStatus.js", other).body.find("isPellamReportDone=true;") !=
           std::string::npos;
  }));
  EXPECT_EQ(host->Request("pellam.htm", other).body, "SIGOKwear json");
  KORVCOMMON::SetPellamJobGeneratorFactory(nullptr);
}

// A report that fails (memory runs out) says so in its status, shows no page,
// and its download answers with an error text instead of an archive.
TEST_F(ReportRequestsTest, AFailedReportSaysSoAndItsDownloadAnswersWithAnError) {
  KORVCOMMON::SetPellamJobGeneratorFactory(&MakeThrowing);
  const std::string key = NewSession();
  const std::string withKey = "ZAVO_USER_SESSION_KEY=" + key;
  // The last test's final job ends, and with it its owner mark.
  ASSERT_TRUE(ReportRequestsWaitFor([&] {
    return StatusOf(host->Request("beginPellamReport.js",
                                  withKey + "&GUI_VALUE_GENERATE_REPORT_HTML=GUI_VALUE_TRUE")
                        .body) == "OK";
  }));
  std::string status;
  ASSERT_TRUE(ReportRequestsWaitFor([&] {
    status = host->Request("PellamReportStatus.js", withKey).body;
    return status.find("isPellamReportDone=true;") != std::string::npos;
  })) << status;
  EXPECT_NE(status.find("isPellamReportDone=true;isPellamReportCancelled=false;isPellamReportWritten=false;"
                        "isPellamReportFailed=true;"),
            std::string::npos)
      << status;
  EXPECT_EQ(host->Request("pellam.htm", withKey).body, "SIGOK");
  const Reply download = host->Request("report-" + key + ".zip", withKey);
  EXPECT_EQ(download.body, kReportRequestsNoArchive);
  EXPECT_EQ(download.contentType, "text/plain; charset=ISO-8859-1");
  // Through quillon's entry: an error status, so that no browser saves the
  // text as the archive.
  const std::string url = "quillon://Zavotek/report-" + key + ".zip";
  const QuillonRequest request = {url.c_str(), "", "", "GET", withKey.c_str(), ""};
  char* body = nullptr;
  char* type = nullptr;
  uint32_t bodyLength = 0, typeLength = 0;
  EXPECT_EQ(QuillonExtensionProc(&request, &body, &bodyLength, &type, &typeLength), kQuillonNotFound);
  EXPECT_EQ(std::string(body, bodyLength), kReportRequestsNoArchive);
  EXPECT_EQ(std::string(type, typeLength), "text/plain; charset=ISO-8859-1");
  KORVCOMMON::SetPellamJobGeneratorFactory(nullptr);
}

// The progress names the controller as the page's tree does, in the page's
// language: "in Steckplatz 3" in German, never the report's English name.
TEST_F(ReportRequestsTest, TheProgressNamesTheControllerAsTheTreeDoesInThePagesLanguage) {
  KORVCOMMON::SetPellamJobGeneratorFactory(&MakeNaming);
  namingMayEnd.store(false);
  const std::string withKey = "ZAVO_USER_SESSION_KEY=" + NewSession();
  // The last test's final job ends, and with it its owner mark.
  ASSERT_TRUE(ReportRequestsWaitFor(
      [&] { return StatusOf(host->Request("beginPellamReport.js", withKey).body) == "OK"; }));
  for (const auto& [code, charset] : {std::pair{"de", Common::ScriptCharset::kSingleByte},
                                      std::pair{"ja", Common::ScriptCharset::kShiftJis}}) {
    const std::string language = code;
    SCOPED_TRACE(language);
    // The controller's row in the tree, as the reply writes it.
    const std::string tree =
        host->Request("device.js",
                      withKey + "&GUI_NAME_WORKING_DEVICE_ID=" +
                          WebTest::FormEncoded(kReportRequestsController) + "&GUI_NAME_DEPTH=0",
                      language)
            .body;
    const std::string marker = "\"GUI_NAME_LABEL\",\"";
    const size_t at = tree.find(marker);
    ASSERT_NE(at, std::string::npos) << tree;
    const std::string label =
        tree.substr(at + marker.size(), tree.find('"', at + marker.size()) - at - marker.size());
    ASSERT_FALSE(label.empty());
    const std::string step =
        ZAVOWEBCORE::GetLanguageMapper(language)->MapString("STR_DIAG_GETTING_RIS_DATA").CStr();
    ASSERT_EQ(step.rfind("<0device>", 0), 0u) << step;
    std::string status;
    ASSERT_TRUE(ReportRequestsWaitFor([&] {
      status = host->Request("PellamReportStatus.js", withKey, language).body;
      return status.find("currentDevice=") != std::string::npos &&
             status.find("currentDevice=\"\"") == std::string::npos;
    })) << status;
    EXPECT_NE(status.find("currentDevice=\"" + label +
                          Common::EscapeForJavaScript(step.substr(std::string("<0device>").size()), charset) +
                          "\";"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("currentTopLevelDevice=\"" + label + "\";"), std::string::npos) << status;
    EXPECT_EQ(status.find("in slot 3"), std::string::npos) << status;
  }
  namingMayEnd.store(true);
  ASSERT_TRUE(ReportRequestsWaitFor([&] {
    return host->Request("PellamReportStatus.js", withKey).body.find("isPellamReportDone=true;") !=
           std::string::npos;
  }));
  KORVCOMMON::SetPellamJobGeneratorFactory(nullptr);
}

TEST_F(ReportRequestsTest, TheFrontEndsStartCallMatchesTheJob) {
  ZAVOWEBCORE::RegisterReportHelperFactory([] { return std::make_unique<RecordingHelper>(); });
  // The last test's final job ends, and with it its owner mark.
  ASSERT_TRUE(ReportRequestsWaitFor([&] {
    return StatusOf(host->Request("beginPellamReport.js", "ZAVO_USER_SESSION_KEY=" + NewSession()).body) ==
           "OK";
  }));
  ASSERT_EQ(startCalls.size(), 1u);
  startCalls.back().callback(nullptr);
  startCalls.clear();

  const std::string key = NewSession();
  const std::string withKey = "ZAVO_USER_SESSION_KEY=" + key;
  ASSERT_EQ(StatusOf(host->Request("beginPellamReport.js",
                                   withKey + "&GUI_VALUE_SELECTED_CONTROLLERS=AC:X,AC:Y"
                                             "&GUI_VALUE_GENERATE_REPORT_HTML=GUI_VALUE_TRUE")
                         .body),
            "OK");
  ASSERT_EQ(startCalls.size(), 1u);
  const StartCall call = startCalls[0];
  EXPECT_EQ(call.kind, 3);
  EXPECT_EQ(call.idList, "AC:X,AC:Y");
  EXPECT_FALSE(call.singleEntry);
  EXPECT_EQ(call.label, "ZAVO Version");
  EXPECT_EQ(call.version, ZAVOWEBCORE::GetProductVersionString());
  EXPECT_TRUE(call.buildArchive);
  EXPECT_TRUE(call.asynchronous);
  EXPECT_NE(call.callback, nullptr);
  EXPECT_NE(call.userData, nullptr);
  EXPECT_TRUE(call.keepReportText);
  // The request has ended and its record is gone: the callback is called
  // without it (a dereference would crash) and ends the ownership.
  EXPECT_EQ(StatusOf(host->Request("beginPellamSSDReport.js", withKey).body), "DB");
  call.callback(nullptr);
  ASSERT_EQ(StatusOf(host->Request("beginPellamSSDReport.js", withKey).body), "OK");
  ASSERT_EQ(startCalls.size(), 2u);
  EXPECT_EQ(startCalls[1].kind, 6);
  // The wear report's JSON is kept for the wear page inside the interface.
  EXPECT_TRUE(startCalls[1].keepReportText);
  EXPECT_EQ(startCalls[1].idList, "");
  startCalls[1].callback(nullptr);

  // A start the job refuses is answered busy and leaves no owner behind.
  refuseStarts = true;
  EXPECT_EQ(StatusOf(host->Request("beginPellamReport.js", withKey).body), "DB");
  refuseStarts = false;
  EXPECT_EQ(StatusOf(host->Request("beginPellamReport.js", "ZAVO_USER_SESSION_KEY=" + NewSession()).body),
            "OK");
  startCalls.back().callback(nullptr);
  ZAVOWEBCORE::RegisterReportHelperFactory(nullptr);
}

}  // namespace

}  // namespace ReportRequestsFile
