// Sessions and the controller lock through the exports: two sessions
// competing for one controller, a second engine owning the controllers,
// foreign keys, one report job at a time, sessions that end, and what a
// flood of new sessions may not take away.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "core/ReenumeratePredicates.h"
#include "discovery/DeviceTree.h"
#include "platform/Clock.h"
#include "platform/NamedMutex.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"
#include "web/ReportService.h"
#include "web/RequestHandler.h"
#include "web/SessionArbitration.h"

using WebTest::AnswerOf;
using WebTest::Reply;
using WebTest::SessionKeyOf;
using WebTest::StatusOf;

namespace {

class NamedHandler : public ZAVOWEBCORE::CRequestHandler {
 public:
  explicit NamedHandler(std::string name) : m_name(std::move(name)) {}
  void Handle(std::ostream& out) override { out << m_name; }

 private:
  std::string m_name;
};

// The first device of the type, with what is below it discovered.
std::string UniqueIdOfType(const char* type) {
  Core::EngineLock lock;
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
  const Common::shared_ptr<Core::Device> device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (device.Get() == nullptr) return std::string();
  TopLevelReenumeratePredicate predicate(device);
  ReenumerateDevice(device, false, predicate);
  const Common::string id = device->GetUniqueId();
  return std::string(id.CStr(), id.Length());
}

// A device below the controller (a drive, an array, ...).
std::string UniqueIdBelow(const std::string& controller) {
  Core::EngineLock lock;
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  Core::DeviceList all;
  finder.Find(all, Core::DeviceFinder::DIRECTION_DOWN);
  for (Core::DeviceList::iterator it = all.Begin(); it != all.End(); ++it) {
    const Common::string id = (*it)->GetUniqueId();
    const Common::string top = FindTopLevelDevice(*it)->GetUniqueId();
    if (std::string(top.CStr()) == controller && std::string(id.CStr()) != controller) return id.CStr();
  }
  return std::string();
}

// A report job that runs until the test ends it.
struct FakeReports {
  int started = 0;
  int cancelled = 0;
  int alive = 0;  // helpers
  ZAVOWEBCORE::ReportCompletion done = nullptr;
};
FakeReports reports;

class FakeReportHelper : public ZAVOWEBCORE::ReportHelper {
 public:
  FakeReportHelper() { ++reports.alive; }
  ~FakeReportHelper() override { --reports.alive; }
  bool Start(int, const std::string&, bool, const std::string&, const std::string&, bool, bool,
             ZAVOWEBCORE::ReportCompletion done, void*, bool) override {
    ++reports.started;
    reports.done = done;
    return true;
  }
  void Cancel() override { ++reports.cancelled; }
  void WriteProgressText(std::ostream& out, Common::ScriptCharset,
                         const Common::shared_ptr<KORVCOMMON::StringMapper>&) override {
    out << "d1.p=50;";
  }
  void WriteReportText(std::ostream& out) override { out << "<p>report</p>"; }
  bool WriteZipContents(std::ostream& out) override {
    out << "PKzip";
    return true;
  }
};

class SessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Platform::SetClock(&clock);
    runtime = new ZavoTest::ScopedRuntimeDir();
    WebTest::LoadSmallEstate();
    host = new WebTest::WebHost();
    ZAVOWEBCORE::RegisterRequestHandler("device.js", [](const ZAVOWEBCORE::HandlerRequest&) {
      return std::make_unique<NamedHandler>("tree");
    });
    ZAVOWEBCORE::RegisterRequestHandler("action.js", [](const ZAVOWEBCORE::HandlerRequest&) {
      return std::make_unique<NamedHandler>("done");
    });
    ZAVOWEBCORE::RegisterReportHelperFactory([] { return std::make_unique<FakeReportHelper>(); });
    controller = UniqueIdOfType("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    logicalDrive = UniqueIdBelow(controller);
  }
  // Also removes the suite's folders; the engine itself lives on until exit.
  static void TearDownTestSuite() {
    delete host;
    host = nullptr;
    delete runtime;
    runtime = nullptr;
    Platform::SetClock(nullptr);
  }

  // A new session: its key from a first device tree request.
  static std::string NewSession() {
    const Reply reply = host->Request("device.js", "GUI_NAME_DEPTH=1");
    EXPECT_EQ(StatusOf(reply.body), "OK") << reply.body;
    return SessionKeyOf(reply.body);
  }

  // An operation on the device, in the items the page sends for it.
  static Reply Act(const std::string& key, const std::string& device, const std::string& extra = "",
                   const std::string& operation = "OPERATION_SOMETHING") {
    return host->Request(
        "action.js", "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_WORKING_DEVICE_ID=" + device +
                         "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=" + operation + "=GUI_VALUE_OP_TYPE_SET" + extra);
  }

  static Reply Blink(const std::string& key, const std::string& device, const std::string& interval) {
    return Act(key, device, "&ATTR_NAME_BLINK_INTERVAL=" + interval + "=GUI_VALUE_OP_TYPE_SET",
               "OPERATION_WRITE_DEVICE_BLINK");
  }

  static Reply Leave(const std::string& key) {
    return host->Request("sessionexit.js", "ZAVO_USER_SESSION_KEY=" + key);
  }

  // The first request of the page when it loads again.
  static Reply Reload(const std::string& key) {
    return host->Request("device.js", "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key + "&ZAVO_PAGE_LOAD=1");
  }

  // What an open page sends while the user does nothing.
  static Reply KeepAlive(const std::string& key) {
    return host->Request("persist.js", "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key + "&OP=Read");
  }

  // Ends the running fake job as the job's thread would.
  static void EndReportJob() {
    ASSERT_NE(reports.done, nullptr);
    const ZAVOWEBCORE::ReportCompletion done = reports.done;
    reports.done = nullptr;
    done(nullptr);
  }

  static inline Platform::VirtualClock clock;
  static inline ZavoTest::ScopedRuntimeDir* runtime;
  static inline WebTest::WebHost* host;
  static inline std::string controller;
  static inline std::string logicalDrive;
};

// Runs first: the engine does not own the controllers yet.
TEST_F(SessionTest, AnotherOwnerOfTheControllersGetsEveryDeviceRequestRefused) {
  ASSERT_FALSE(controller.empty());
  ASSERT_FALSE(logicalDrive.empty());
  Platform::NamedMutexClaim claim;
  const Platform::NamedMutexHandle other = Platform::CreateNamedMutex("Global\\DRUMMELZAVO_MUTEX", claim);
  ASSERT_EQ(claim, Platform::NamedMutexClaim::Claimed);
  const std::string refused = host->Request("device.js", "GUI_NAME_DEPTH=1").body;
  EXPECT_EQ(StatusOf(refused), "RA");
  // The key the refusal gave is this engine's: its action meets the owner.
  const std::string key = SessionKeyOf(refused);
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(StatusOf(host->Request("action.js", "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME=x=GUI_VALUE_OP_TYPE_SET")
                         .body),
            "RA");
  // An action without a key of this engine is refused for that first, and
  // claims nothing.
  EXPECT_EQ(StatusOf(host->Request("action.js", "GUI_NAME=x=GUI_VALUE_OP_TYPE_SET").body), "SE");
  EXPECT_FALSE(IsOptionEnabled(5));
  // Other classes are not concerned.
  EXPECT_EQ(StatusOf(host->Request("sessionexit.js").body), "OK");
  ASSERT_TRUE(Platform::ReleaseNamedMutex(other));
  Platform::CloseNamedMutex(other);
  EXPECT_EQ(StatusOf(host->Request("device.js", "GUI_NAME_DEPTH=1").body), "OK");
  EXPECT_TRUE(IsOptionEnabled(5));
}

TEST_F(SessionTest, TwoSessionsCompeteForOneController) {
  const std::string a = NewSession();
  const std::string b = NewSession();
  ASSERT_NE(a, b);
  host->TakeLog();

  // A works on the controller: it takes the lock.
  Reply reply = Act(a, controller);
  EXPECT_EQ(reply.body, "SIGOKg_userSessionKey=\"" + a + "\";done");
  EXPECT_NE(host->TakeLog().find("ZAVO: Successful lock on " + controller + " by " + a.substr(0, 8) + "..."),
            std::string::npos);
  // B is refused while A holds it, below the controller too.
  EXPECT_EQ(Act(b, controller).body, "SIGCLg_userSessionKey=\"" + b + "\";var d1=\"\";");
  EXPECT_EQ(StatusOf(Act(b, logicalDrive).body), "CL");
  // A works below its controller.
  EXPECT_EQ(AnswerOf(Act(a, logicalDrive).body), "done");

  // B overrides: now A is refused.
  reply = Act(b, controller, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1");
  EXPECT_EQ(StatusOf(reply.body), "OK");
  EXPECT_EQ(AnswerOf(reply.body), "done");
  EXPECT_NE(host->TakeLog().find("ZAVO: Successful lock release on " + controller), std::string::npos);
  EXPECT_EQ(StatusOf(Act(a, controller).body), "CL");

  // B stops blinking on its controller: the lock is free; A may retry.
  reply = Blink(b, controller, "0");
  EXPECT_EQ(StatusOf(reply.body), "OK");
  EXPECT_EQ(AnswerOf(reply.body), "done");
  EXPECT_EQ(StatusOf(Act(a, controller, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1").body), "OK");
  EXPECT_EQ(StatusOf(Act(b, controller).body), "CL");
  // A's blink stop frees it for B again; a blink with another interval is work.
  EXPECT_EQ(StatusOf(Blink(a, controller, "0").body), "OK");
  EXPECT_EQ(StatusOf(Blink(b, controller, "5").body), "OK");
  EXPECT_EQ(StatusOf(Act(a, controller).body), "CL");
}

TEST_F(SessionTest, ADeviceBelowAFreeControllerIsNotLockedByItself) {
  // Run after the competing sessions: B holds the controller.
  const std::string c = NewSession();
  host->TakeLog();
  const Reply reply = Act(c, logicalDrive);
  EXPECT_EQ(StatusOf(reply.body), "CL");
  EXPECT_NE(host->TakeLog().find("ZAVO: Failed lock on " + controller + " by " + c.substr(0, 8)),
            std::string::npos);
}

TEST_F(SessionTest, UnknownDevicesAndForeignKeysAreRefused) {
  const std::string a = NewSession();
  EXPECT_EQ(StatusOf(Act(a, "NO-SUCH-DEVICE").body), "ID");
  // A key this process never issued: refused, and a new key is handed out.
  const std::string foreign(32, 'a');
  for (const char* path : {"action.js", "device.js", "beginPellamReport.js", "PellamReportStatus.js",
                           "cancelPellamReport.js", "pellam.htm"}) {
    SCOPED_TRACE(path);
    const Reply reply = host->Request(
        path,
        "ZAVO_USER_SESSION_KEY=" + foreign +
            (std::string(path) == "action.js" ? "&GUI_NAME=x=GUI_VALUE_OP_TYPE_SET" : "&GUI_NAME_DEPTH=1"));
    EXPECT_EQ(StatusOf(reply.body), "SE");
    EXPECT_NE(reply.body.find("g_userSessionKey=\""), std::string::npos);
    EXPECT_EQ(reply.body.find(foreign), std::string::npos);
  }
  // Without a key, an action is refused but the device tree is not.
  EXPECT_EQ(StatusOf(host->Request("action.js", "GUI_NAME=x=GUI_VALUE_OP_TYPE_SET").body), "SE");
  EXPECT_EQ(StatusOf(host->Request("device.js", "GUI_NAME_DEPTH=1").body), "OK");
  // A report archive named with a foreign key gives nothing.
  EXPECT_EQ(host->Request("report-" + foreign + ".zip").body, "");
}

TEST_F(SessionTest, OneReportJobAtATime) {
  const std::string a = NewSession();
  const std::string b = NewSession();
  const std::string withKey = "ZAVO_USER_SESSION_KEY=";
  // B has never started a report: its status request is busy.
  EXPECT_EQ(StatusOf(host->Request("PellamReportStatus.js", withKey + b).body), "DB");

  EXPECT_EQ(StatusOf(host->Request("beginPellamReport.js", withKey + a).body), "OK");
  EXPECT_EQ(reports.started, 1);
  // A start while the job runs is busy, from either session.
  EXPECT_EQ(StatusOf(host->Request("beginPellamSSDReport.js", withKey + a).body), "DB");
  EXPECT_EQ(StatusOf(host->Request("beginPellamReport.js", withKey + b).body), "DB");
  EXPECT_EQ(reports.started, 1);
  EXPECT_EQ(host->Request("PellamReportStatus.js", withKey + a).body,
            "SIGOKg_userSessionKey=\"" + a + "\";d1 = new Object();d1.p=50;");
  EXPECT_EQ(host->Request("pellam.htm", withKey + a).body, "SIGOK<p>report</p>");
  EXPECT_EQ(host->Request("report-" + a + ".zip").body, "PKzip");

  // The job ends: B may start one.
  EndReportJob();
  EXPECT_EQ(StatusOf(host->Request("beginPellamReport.js", withKey + b).body), "OK");
  EXPECT_EQ(reports.started, 2);
}

TEST_F(SessionTest, AnOverrideNamingADeviceBelowTheControllerChangesNothing) {
  const std::string a = NewSession();
  const std::string b = NewSession();
  ASSERT_EQ(StatusOf(Act(a, controller, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1").body), "OK");
  host->TakeLog();

  const Reply reply = Act(b, logicalDrive, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1");
  EXPECT_EQ(StatusOf(reply.body), "CL");
  EXPECT_EQ(AnswerOf(reply.body), "var d1=\"\";");
  const std::string log = host->TakeLog();
  EXPECT_EQ(log.find("Successful lock release"), std::string::npos) << log;
  EXPECT_NE(log.find("ZAVO: Failed lock override on " + controller + " by " + b.substr(0, 8)),
            std::string::npos)
      << log;
  // A still holds the controller and works below it; B still meets the lock.
  EXPECT_EQ(AnswerOf(Act(a, logicalDrive).body), "done");
  EXPECT_EQ(StatusOf(Act(b, controller).body), "CL");
}

TEST_F(SessionTest, ALeavingSessionKeepsItsLockIfItComesBackAndElseGivesItUp) {
  const std::string a = NewSession();
  const std::string b = NewSession();
  ASSERT_EQ(StatusOf(Act(a, controller, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1").body), "OK");

  // A page reloads: it says it leaves, then loads again with its key.
  EXPECT_EQ(Leave(a).body, "SIGOKg_userSessionKey=\"" + a + "\";var d1=\"OK\";");
  EXPECT_EQ(StatusOf(Reload(a).body), "OK");
  EXPECT_EQ(StatusOf(Act(b, controller).body), "CL");
  EXPECT_EQ(AnswerOf(Act(a, logicalDrive).body), "done");

  // A page closes: the next session that asks for the lock has it at once.
  Leave(a);
  EXPECT_EQ(AnswerOf(Act(b, controller).body), "done");
  EXPECT_EQ(StatusOf(Act(a, controller).body), "CL");

  // Nobody asks: the lock is released once the grace is over, and only then.
  Leave(b);
  host->TakeLog();
  clock.Advance(ZAVOWEBCORE::kSessionExitGraceMs - 1);
  NewSession();
  EXPECT_EQ(host->TakeLog().find("Released the lock"), std::string::npos);
  EXPECT_EQ(ZAVOWEBCORE::CountSessionState().heldLocks, 1u);
  clock.Advance(1);
  NewSession();
  EXPECT_NE(host->TakeLog().find("ZAVO: Released the lock on " + controller + " of ended session " +
                                 b.substr(0, 8)),
            std::string::npos);
  EXPECT_EQ(ZAVOWEBCORE::CountSessionState().heldLocks, 0u);
  // The ended sessions' keys take nothing any more.
  EXPECT_EQ(StatusOf(Act(b, controller).body), "SE");
  EXPECT_EQ(StatusOf(Act(a, controller).body), "SE");
  const std::string c = NewSession();
  EXPECT_EQ(AnswerOf(Act(c, controller).body), "done");
  // Keys this process never issued end nothing, and are told so.
  EXPECT_EQ(StatusOf(Leave(std::string(32, 'b')).body), "SE");
  clock.Advance(ZAVOWEBCORE::kSessionExitGraceMs);
  EXPECT_EQ(StatusOf(Act(NewSession(), controller).body), "CL");
}

// Requests the page sent before it left may arrive after its leave: they are
// answered, but only the page loading again keeps the session's locks.
TEST_F(SessionTest, OnlyThePageLoadingAgainCancelsItsLeave) {
  const std::string withKey = "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=";
  const std::pair<std::string, std::string> late[] = {
      {"device.js", ""},                                                               // the tree
      {"device.js", "&GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0"},  // a poll
      {"device.js", "&GUI_NAME_WORKING_DEVICE_ID=" + controller + "&GUI_NAME_DEPTH=0"},
      {"action.js", "&GUI_NAME_WORKING_DEVICE_ID=" + logicalDrive +
                        "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_SOMETHING=GUI_VALUE_OP_TYPE_SET"},
      {"persist.js", "&OP=Read"},  // the keep-alive
  };
  for (const auto& [name, query] : late) {
    SCOPED_TRACE(name + "?" + query);
    const std::string a = NewSession();
    ASSERT_EQ(StatusOf(Act(a, controller, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1").body), "OK");
    Leave(a);
    EXPECT_EQ(StatusOf(host->Request(name, withKey + a + query).body), "OK");
    host->TakeLog();
    clock.Advance(ZAVOWEBCORE::kSessionExitGraceMs);
    NewSession();
    EXPECT_NE(host->TakeLog().find("ZAVO: Released the lock on " + controller + " of ended session " +
                                   a.substr(0, 8)),
              std::string::npos);
    EXPECT_EQ(ZAVOWEBCORE::CountSessionState().heldLocks, 0u);
  }

  // The page loads again after a late request: the lock stays, and goes
  // once the page leaves for good.
  const std::string a = NewSession();
  const std::string b = NewSession();
  ASSERT_EQ(StatusOf(Act(a, controller, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1").body), "OK");
  Leave(a);
  host->Request("device.js", withKey + a);
  EXPECT_EQ(StatusOf(Reload(a).body), "OK");
  clock.Advance(ZAVOWEBCORE::kSessionExitGraceMs);
  NewSession();
  EXPECT_EQ(ZAVOWEBCORE::CountSessionState().heldLocks, 1u);
  EXPECT_EQ(StatusOf(Act(b, controller).body), "CL");
  Leave(a);
  clock.Advance(ZAVOWEBCORE::kSessionExitGraceMs);
  NewSession();
  EXPECT_EQ(ZAVOWEBCORE::CountSessionState().heldLocks, 0u);
}

// Once its leave has run out the session is over: whatever comes with its
// key later (a request the page sent before it left, the page loading again
// too late) is refused as a stranger's, with a new key, and takes nothing;
// the controller goes to the next session that asks and stays with it.
TEST_F(SessionTest, ASessionWhoseLeaveRanOutIsOverForGood) {
  const std::string withKey = "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=";
  const std::pair<std::string, std::string> late[] = {
      {"device.js", "&GUI_NAME_WORKING_DEVICE_ID=" + controller + "&GUI_NAME_DEPTH=0"},
      {"device.js", "&GUI_NAME_WORKING_DEVICE_ID=" + controller + "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1"},
      {"device.js", "&ZAVO_PAGE_LOAD=1"},
      {"action.js", "&GUI_NAME_WORKING_DEVICE_ID=" + controller +
                        "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_SOMETHING=GUI_VALUE_OP_TYPE_SET"},
      {"action.js", "&GUI_NAME_WORKING_DEVICE_ID=" + logicalDrive +
                        "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_SOMETHING=GUI_VALUE_OP_TYPE_SET"},
  };
  for (const auto& [name, query] : late) {
    SCOPED_TRACE(name + "?" + query);
    const std::string c = NewSession();
    ASSERT_EQ(StatusOf(Act(c, controller, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1").body), "OK");
    Leave(c);
    clock.Advance(ZAVOWEBCORE::kSessionExitGraceMs + 1500);
    for (int time = 0; time < 2; ++time) {
      const Reply reply = host->Request(name, withKey + c + query);
      EXPECT_EQ(StatusOf(reply.body), "SE") << reply.body;
      EXPECT_NE(SessionKeyOf(reply.body), c);
      EXPECT_EQ(ZAVOWEBCORE::CountSessionState().heldLocks, 0u);
    }
    const std::string d = NewSession();
    EXPECT_EQ(AnswerOf(Act(d, controller).body), "done");
    EXPECT_EQ(StatusOf(host->Request(name, withKey + c + query).body), "SE");
    EXPECT_EQ(StatusOf(Act(NewSession(), controller).body), "CL");
    EXPECT_EQ(AnswerOf(Act(d, logicalDrive).body), "done");
  }
}

// An open page speaks up at least every half minute, and more often while
// it is used. A page whose browser ended without a leave goes silent: the
// locks it held go to the next session that asks once it has been silent
// for the limit, and not before.
TEST_F(SessionTest, TheLocksOfAPageSilentForTheLimitGoToTheNextSessionThatAsks) {
  const std::string a = NewSession();
  const std::string b = NewSession();
  ASSERT_EQ(StatusOf(Act(a, controller, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1").body), "OK");
  // Open for twice the limit, and never silent for longer than a minute.
  for (int64_t open = 0; open < 2 * ZAVOWEBCORE::kPageSilenceMs; open += 60 * 1000) {
    clock.Advance(60 * 1000);
    ASSERT_EQ(StatusOf(KeepAlive(a).body), "OK");
    ASSERT_EQ(StatusOf(Act(b, controller, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1").body), "CL") << open;
  }
  EXPECT_EQ(AnswerOf(Act(a, logicalDrive).body), "done");

  // A's browser ends. B's asking does not count as A's page speaking up.
  for (int i = 0; i < 4; ++i) {
    clock.Advance(ZAVOWEBCORE::kPageSilenceMs / 4 - (i == 3 ? 1 : 0));
    EXPECT_EQ(StatusOf(Act(b, controller, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1").body), "CL") << i;
  }
  host->TakeLog();
  clock.Advance(1);
  EXPECT_EQ(AnswerOf(Act(b, controller, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1").body), "done");
  EXPECT_NE(
      host->TakeLog().find("ZAVO: The lock on " + controller + " of " + a.substr(0, 8) + "... gives way"),
      std::string::npos);
  // A's page wakes up (a laptop opened again): its key still counts, but
  // the controller is B's now.
  EXPECT_EQ(StatusOf(KeepAlive(a).body), "OK");
  EXPECT_EQ(StatusOf(Act(a, logicalDrive).body), "CL");
  EXPECT_EQ(StatusOf(Act(a, controller).body), "CL");
  EXPECT_EQ(AnswerOf(Act(b, logicalDrive).body), "done");
}

TEST_F(SessionTest, ReportHelpersAreMadeOnlyForAllowedStartsAndFreedWithTheirSession) {
  const std::string withKey = "ZAVO_USER_SESSION_KEY=";
  if (reports.done != nullptr) EndReportJob();
  const std::string a = NewSession();
  ASSERT_EQ(StatusOf(host->Request("beginPellamReport.js", withKey + a).body), "OK");
  const int running = reports.alive;

  // Starts refused while A's job runs leave nothing behind, nor do starts
  // that no session could ever read.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(StatusOf(host->Request("beginPellamReport.js", withKey).body), "DB");
  }
  EXPECT_EQ(StatusOf(host->Request("beginPellamReport.js").body), "SE");
  EXPECT_EQ(reports.alive, running);

  // A leaves while its job runs: the job is cancelled, and its helper is
  // freed once the job has ended.
  Leave(a);
  clock.Advance(ZAVOWEBCORE::kSessionExitGraceMs);
  const int cancelled = reports.cancelled;
  NewSession();
  EXPECT_EQ(reports.cancelled, cancelled + 1);
  EXPECT_EQ(reports.alive, running);
  EndReportJob();
  NewSession();
  EXPECT_EQ(reports.alive, running - 1);

  // Many sessions, one report each: the oldest finished ones go.
  for (size_t i = 0; i < ZAVOWEBCORE::kMaxReportHelpers + 4; ++i) {
    ASSERT_EQ(StatusOf(host->Request("beginPellamReport.js", withKey + NewSession()).body), "OK");
    EndReportJob();
  }
  EXPECT_EQ(ZAVOWEBCORE::CountSessionState().reportHelpers, ZAVOWEBCORE::kMaxReportHelpers);
  EXPECT_EQ(reports.alive, static_cast<int>(ZAVOWEBCORE::kMaxReportHelpers));

  // A session that keeps asking keeps its report; idle ones lose theirs.
  const std::string b = NewSession();
  ASSERT_EQ(StatusOf(host->Request("beginPellamReport.js", withKey + b).body), "OK");
  EndReportJob();
  clock.Advance(ZAVOWEBCORE::kReportHelperIdleMs - 1);
  EXPECT_EQ(host->Request("pellam.htm", withKey + b).body, "SIGOK<p>report</p>");
  clock.Advance(1);
  NewSession();
  EXPECT_EQ(reports.alive, 1);
  clock.Advance(ZAVOWEBCORE::kReportHelperIdleMs);
  EXPECT_EQ(StatusOf(host->Request("PellamReportStatus.js", withKey + b).body), "DB");
  EXPECT_EQ(reports.alive, 0);
}

TEST_F(SessionTest, AFloodOfNewSessionsForgetsNoKeyThatHoldsALockOrIsInUse) {
  const std::string a = NewSession();
  const std::string c = NewSession();
  ASSERT_EQ(StatusOf(Act(a, controller, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1").body), "OK");
  ASSERT_EQ(StatusOf(host->Request("device.js", "ZAVO_USER_SESSION_KEY=" + c).body), "OK");

  for (size_t i = 0; i < ZAVOWEBCORE::kMaxIssuedKeys + 5000; ++i) {
    ASSERT_EQ(StatusOf(host->Request("device.js", "ZAVO_USER_SESSION_KEY=&GUI_NAME_DEPTH=0").body), "OK");
  }
  const ZAVOWEBCORE::SessionStateCounts counts = ZAVOWEBCORE::CountSessionState();
  EXPECT_LE(counts.keys, ZAVOWEBCORE::kMaxIssuedKeys);
  EXPECT_EQ(counts.locksOfForgottenKeys, 0u);
  // A works on as before, others still meet A's lock, and C's key still
  // counts.
  EXPECT_EQ(AnswerOf(Act(a, logicalDrive).body), "done");
  EXPECT_EQ(StatusOf(Act(NewSession(), controller).body), "CL");
  EXPECT_EQ(StatusOf(host->Request("device.js", "ZAVO_USER_SESSION_KEY=" + c).body), "OK");
}

}  // namespace
