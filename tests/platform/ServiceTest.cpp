// The service wrapper against a fake service manager: install, uninstall,
// start and stop with their lines and events, the bounded stop wait on the
// virtual clock, control codes, and a foreground run that SIGTERM ends. The
// systemd manager writes its unit file into a test directory.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Service.h"
#include "platform/ServiceManager.h"
#include "tests/support/TempDir.h"

namespace ServiceTest {

namespace {

using Platform::ServiceStatus;

// Keeps services in memory and records what the wrapper reports. One lock guards all of it,
// because a test may run the service on a second thread. There is a single run state for all
// names, which is enough for tests that use one service.
class FakeManager : public Platform::ServiceManager {
 public:
  bool IsInstalled(const std::string& name) override {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_installed.count(name) != 0;
  }
  int Install(const Platform::ServiceDefinition& definition) override {
    std::lock_guard<std::mutex> lock(m_lock);
    // emplace leaves an existing entry as it is, so a second install fails without changing the
    // first definition.
    if (!m_installed.emplace(definition.name, definition).second) return EEXIST;
    return 0;
  }
  int Uninstall(const std::string& name) override {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_installed.erase(name) != 0 ? 0 : ENOENT;
  }
  int Start(const std::string& name) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_installed.count(name) == 0) return ENOENT;
    m_state = Platform::kServiceRunning;
    return 0;
  }
  int SendStop(const std::string&, ServiceStatus& status) override {
    std::lock_guard<std::mutex> lock(m_lock);
    // The stop takes effect at once unless SetStopPending has asked for a delay, in which case
    // QueryStatus finishes it.
    m_state = m_stopPendingQueries > 0 ? Platform::kServiceStopPending : Platform::kServiceStopped;
    status = Current();
    return 0;
  }
  int QueryStatus(const std::string& name, ServiceStatus& status) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_installed.count(name) == 0) return ENOENT;
    // The count is lowered only while the stop is pending. With 3, three queries answer
    // stop-pending and the fourth, finding 0, answers stopped.
    if (m_state == Platform::kServiceStopPending && m_stopPendingQueries-- <= 0)
      m_state = Platform::kServiceStopped;
    status = Current();
    return 0;
  }
  void ReportStatus(const std::string&, const ServiceStatus& status) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reported.push_back(status.currentState);
    m_changed.notify_all();
  }
  void LogEvent(const std::string& source, uint16_t type, uint32_t id,
                const std::vector<std::string>& strings) override {
    std::lock_guard<std::mutex> lock(m_lock);
    // Entries read source:type:id and then the strings, for example "zavotest:4:100:zavotest"; the
    // tests compare these texts whole.
    std::string entry = source + ":" + std::to_string(type) + ":" + std::to_string(id);
    for (const std::string& text : strings) entry += ":" + text;
    m_events.push_back(entry);
  }
  void Debug(const std::string& line) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_debug.push_back(line);
  }

  // After the stop, answers stop-pending until that many queries more have
  // asked (forever when large), each with the wait hint.
  void SetStopPending(int queries, uint32_t waitHint) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopPendingQueries = queries;
    m_waitHint = waitHint;
  }
  std::vector<std::string> TakeEvents() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Taking the events empties the list, so each check sees just what came after the last one.
    return std::exchange(m_events, {});
  }
  std::vector<uint32_t> TakeReported() {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::exchange(m_reported, {});
  }
  // Returns a copy and clears nothing, so lines from earlier steps stay in it.
  std::vector<std::string> Debug() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_debug;
  }
  Platform::ServiceDefinition Definition(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    // at() throws when the name is not installed, so a test should install it first.
    return m_installed.at(name);
  }

 private:
  // The caller must hold m_lock. It is not taken here, because the callers already own it and a
  // std::mutex cannot be locked twice by one thread. The wait hint is given only while the stop is
  // pending.
  ServiceStatus Current() const {
    ServiceStatus status;
    status.currentState = m_state;
    status.waitHint = m_state == Platform::kServiceStopPending ? m_waitHint : 0;
    return status;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<std::string, Platform::ServiceDefinition> m_installed;
  uint32_t m_state = Platform::kServiceStopped;
  int m_stopPendingQueries = 0;
  uint32_t m_waitHint = 0;
  std::vector<uint32_t> m_reported;
  std::vector<std::string> m_events;
  std::vector<std::string> m_debug;
};

// An application that does no work and notes which calls it got. StartApplication returns at once
// with the answer chosen in the constructor, so false plays a failed start.
class Application : public ServiceApplication {
 public:
  explicit Application(bool starts = true) : m_starts(starts) {}
  void GetServiceName(std::string& name) override { name = "zavotest"; }
  void GetDescription(std::string& description) override { description = "Zavo test service"; }
  void GetDependencies(std::string& dependencies) override { dependencies = "network"; }
  bool StartApplication() override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_started = true;
    m_changed.notify_all();
    return m_starts;
  }
  void StopApplication() override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopped = true;
  }
  void WaitStarted() {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate covers a start that came before this wait, when the notification has already
    // passed.
    m_changed.wait(lock, [this] { return m_started; });
  }
  bool Stopped() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stopped;
  }

 private:
  bool m_starts;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_started = false;
  bool m_stopped = false;
};

class ServiceTest : public ::testing::Test {
 protected:
  // The manager in use is global to the process. It is reset in TearDown, before the fixture's
  // `manager` is destroyed, so no pointer to a dead object is left behind.
  void SetUp() override { Platform::SetServiceManager(&manager); }
  void TearDown() override { Platform::SetServiceManager(nullptr); }

  // The command's result and what it wrote to stderr.
  std::pair<int, std::string> Command(int command) {
    testing::internal::CaptureStderr();
    const int result = RunServiceCommand(command, application);
    return {result, testing::internal::GetCapturedStderr()};
  }

  FakeManager manager;
  std::shared_ptr<Application> application = std::make_shared<Application>();
};

TEST_F(ServiceTest, InstallUninstallAndTheirLines) {
  EXPECT_FALSE(QueryServiceState(0, application));
  EXPECT_EQ(Command(0), std::make_pair(0, std::string("zavotest installed.\n")));
  EXPECT_TRUE(QueryServiceState(0, application));
  EXPECT_EQ(manager.TakeEvents(), std::vector<std::string>{"zavotest:4:100:zavotest"});
  const Platform::ServiceDefinition definition = manager.Definition("zavotest");
  EXPECT_EQ(definition.description, "Zavo test service");
  EXPECT_EQ(definition.dependency, "network");
  // The path is that of the running test binary, so only its being absolute is checked.
  EXPECT_EQ(definition.executablePath.front(), '/');

  // Twice: the manager's error, no event.
  const auto again = Command(0);
  EXPECT_EQ(again.first, EEXIST);
  EXPECT_EQ(again.second,
            "zavotest could not be installed.\n" + Platform::FormatSystemErrorText(EEXIST) + "\n");
  EXPECT_TRUE(manager.TakeEvents().empty());

  // Running: left installed.
  EXPECT_EQ(Command(2), std::make_pair(0, std::string("zavotest started.\n")));
  // State 0 asks whether the service is installed and state 2 whether it is running.
  EXPECT_TRUE(QueryServiceState(2, application));
  EXPECT_EQ(
      Command(4),
      std::make_pair(0, std::string("zavotest is not stopped.\nStop the service before uninstalling it.\n")));
  EXPECT_TRUE(manager.IsInstalled("zavotest"));

  EXPECT_EQ(Command(3), std::make_pair(0, std::string("zavotest stopped.\n")));
  EXPECT_EQ(Command(3).first, 0);  // already stopped
  const auto removed = Command(4);
  EXPECT_EQ(removed.first, 0);
  // rfind from position 0 tests for a prefix; the rest of the line holds the path of the test
  // binary, which differs between builds.
  EXPECT_EQ(removed.second.rfind("zavotest uninstalled.\nYou must delete the file (/", 0), 0u)
      << removed.second;
  EXPECT_EQ(manager.TakeEvents(), std::vector<std::string>{"zavotest:4:101:zavotest"});

  const auto missing = Command(4);
  EXPECT_EQ(missing.first, ENOENT);
  // A failed uninstall logs an event of type 1, while the failed install above logged none.
  EXPECT_EQ(manager.TakeEvents(), std::vector<std::string>{"zavotest:1:102:zavotest"});
  // An unknown command does nothing, writes nothing and still answers 0.
  EXPECT_EQ(Command(9), std::make_pair(0, std::string()));
  EXPECT_FALSE(QueryServiceState(5, application));
}

TEST_F(ServiceTest, TheStopWaitIsBoundedAndGivesUpAfterThirtySeconds) {
  NTServiceImpl service(application);
  ASSERT_TRUE(service.Install());
  struct Case {
    uint32_t waitHint;
    int pendingQueries;
    bool stops;
    // The wait sleeps before each query, so n pending answers cost n + 1 sleeps: with 2 and a hint
    // of 2500 that is 7500 ms. It gives up once more than 30 s have gone by, so steps of 1 s end
    // at 31 s, and steps of 10 s pass 30 and end at 40.
    int64_t slept;
  } cases[] = {
      {0, 3, true, 4 * 1000},           // a zero hint waits 1 s, not a busy loop
      {2500, 2, true, 3 * 2500},        // the hint as given
      {600000, 2, true, 3 * 10000},     // a huge hint waits 10 s
      {0, 1000, false, 31 * 1000},      // never stops: gives up after 30 s
      {60000, 1000, false, 4 * 10000},  // likewise, in steps of 10 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waitHint);
    // A new clock for each case lets Elapsed start from zero.
    Platform::VirtualClock clock;
    Platform::ScopedClock scoped(clock);
    // Sets the fake's state back to running, so that each case has something to stop.
    ASSERT_TRUE(service.Start());
    manager.SetStopPending(c.pendingQueries, c.waitHint);
    EXPECT_EQ(service.Stop(), c.stops);
    EXPECT_EQ(clock.Elapsed(), c.slept);
    EXPECT_EQ(service.GetLastErrorCode(), c.stops ? 0u : static_cast<uint32_t>(ETIMEDOUT));
    // A case that gave up leaves the fake pending with a large count. Setting the count to 0 lets
    // the query below turn the state to stopped before the next case.
    manager.SetStopPending(0, 0);
    ServiceStatus status;
    manager.QueryStatus("zavotest", status);
  }
}

TEST_F(ServiceTest, ControlCodesAndTheirEvents) {
  NTServiceImpl service(application);
  struct Case {
    // 77 has no hook and is logged as event 106. 200 reaches the user-control hook, which prints
    // it in hexadecimal as 000000C8H, and is logged as event 106 as well.
    uint32_t code;
    const char* debug;  // the hook's line, or null
    bool event106;
  } cases[] = {
      {Platform::kControlPause, "NTService::OnPause()", false},
      {Platform::kControlContinue, "NTService::OnContinue()", false},
      {Platform::kControlInterrogate, "NTService::OnInterrogate()", false},
      {Platform::kControlShutdown, "NTService::OnShutdown()", false},
      {77, nullptr, true},
      {200, "NTService::OnUserControl(000000C8H)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Drops earlier reports, so the count below belongs to this control code alone.
    manager.TakeReported();
    service.Handler(c.code);
    EXPECT_EQ(manager.TakeReported().size(), 1u);  // the status, whatever the code
    EXPECT_EQ(manager.TakeEvents(),
              c.event106 ? std::vector<std::string>{"zavotest:1:106"} : std::vector<std::string>{});
    if (c.debug != nullptr) {
      const std::vector<std::string> lines = manager.Debug();
      // Debug lines pile up over the cases, so the hook's line is searched for anywhere in the
      // list.
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(c.debug) != std::string::npos;
      }));
    }
  }
  // Debug lines name the service and the thread, and are cut to 1,023 characters.
  service.DebugMsg("%s", std::string(5000, 'x').c_str());
  const std::string last = manager.Debug().back();
  EXPECT_EQ(last.rfind("[zavotest](", 0), 0u);
  // The limit covers the whole line, with the prefix of name and thread included, not just the
  // message.
  EXPECT_EQ(last.size(), 1023u);
}

TEST_F(ServiceTest, AForegroundRunEndsOnSigterm) {
  NTServiceImpl service(application);
  // StartDispatcher returns only when the service has ended, so it runs on a thread of its own
  // while the test sends the signal.
  std::thread run([&] { EXPECT_TRUE(service.StartDispatcher()); });
  // The signal must not be sent earlier: under the default action, SIGTERM would end the whole
  // test process.
  application->WaitStarted();
  EXPECT_TRUE(service.IsRunningFlagSet());
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  // After the join the service thread makes no more reports, so the lists can be read in their
  // final form.
  run.join();
  EXPECT_TRUE(application->Stopped());
  EXPECT_FALSE(service.IsRunningFlagSet());
  // The control's own report may come before or after the service's last;
  // the last one the manager sees is always "stopped".
  const std::vector<uint32_t> reported = manager.TakeReported();
  ASSERT_EQ(reported.size(), 5u);
  // The first three reports have a fixed order. The fourth depends on which thread comes first, so
  // it is counted but not compared.
  EXPECT_EQ(std::vector<uint32_t>(reported.begin(), reported.begin() + 3),
            (std::vector<uint32_t>{Platform::kServiceStartPending, Platform::kServiceRunning,
                                   Platform::kServiceStopPending}));
  EXPECT_EQ(reported.back(), Platform::kServiceStopped);
  // 105 is logged when the service starts and 108 when it has stopped after a run.
  EXPECT_EQ(manager.TakeEvents(), (std::vector<std::string>{"zavotest:4:105", "zavotest:4:108"}));
  // The default SIGTERM action is back afterwards.
  struct sigaction current = {};
  // With a null new action, sigaction only reads the current one.
  sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST_F(ServiceTest, AnApplicationThatDoesNotStartEndsTheServiceAtOnce) {
  NTServiceImpl service(std::make_shared<Application>(false));
  // Called on the test's own thread, because a refused start returns without waiting for a signal.
  // The dispatcher itself still answers true.
  EXPECT_TRUE(service.StartDispatcher());
  EXPECT_EQ(manager.TakeReported().back(), Platform::kServiceStopped);
  // Event 105 comes even though the application did not start, and the 108 of a normal run is
  // absent.
  EXPECT_EQ(manager.TakeEvents(), std::vector<std::string>{"zavotest:4:105"});
}

TEST(SystemdServiceManagerTest, TheUnitFileQuotesTheExecutableAndRefusesLineBreaks) {
  std::string text;
  ASSERT_EQ(Platform::BuildUnitFile({"zavo", "Zavo engine", "/opt/my dir/a\"b\\c%d$e", ""}, text), 0);
  // Quotes and backslashes get a backslash, while % and $ are doubled because systemd would
  // otherwise expand them: a"b\c%d$e becomes a\"b\\c%%d$$e.
  EXPECT_NE(text.find("ExecStart=\"/opt/my dir/a\\\"b\\\\c%%d$$e\"\n"), std::string::npos) << text;
  // The working directory is the folder of the executable, quoted because of the space in it.
  EXPECT_NE(text.find("WorkingDirectory=\"/opt/my dir\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Requires="), std::string::npos);
  struct Bad {
    // A line break in the description or path could add a directive of its own to the unit file.
    // The other cases are names with a space or a slash, a relative executable path, and a
    // dependency with a semicolon.
    Platform::ServiceDefinition definition;
  } bad[] = {
      {{"zavo", "two\nlines", "/bin/x", ""}}, {{"zavo", "d", "/bin/x\nExecStartPre=/bin/evil", ""}},
      {{"za vo", "d", "/bin/x", ""}},         {{"../zavo", "d", "/bin/x", ""}},
      {{"zavo", "d", "relative/x", ""}},      {{"zavo", "d", "/bin/x", "a;b"}},
  };
  for (const Bad& b : bad)
    EXPECT_EQ(Platform::BuildUnitFile(b.definition, text), EINVAL) << b.definition.name;

  ZavoTest::TempDir dir;
  // The unit files go into a temporary directory, and /bin/true exits with 0 without doing
  // anything, so the real systemd is left alone.
  Platform::SystemdServiceManager systemd(dir.Path(), "/bin/true");
  EXPECT_EQ(systemd.Install({"zavo", "Zavo engine", "/usr/bin/quillon", "net"}), 0);
  EXPECT_TRUE(systemd.IsInstalled("zavo"));
  std::ifstream unit(systemd.UnitPath("zavo"));
  std::stringstream written;
  written << unit.rdbuf();
  // The dependency "net" gets the .service suffix and appears twice: Requires pulls it in, and
  // After sets the order, which Requires alone does not.
  EXPECT_NE(written.str().find("Requires=net.service\nAfter=net.service\n"), std::string::npos);
  EXPECT_EQ(systemd.Install({"zavo", "other", "/usr/bin/other", ""}), EEXIST);  // kept
  EXPECT_EQ(systemd.Uninstall("zavo"), 0);
  EXPECT_FALSE(systemd.IsInstalled("zavo"));
  EXPECT_EQ(systemd.Uninstall("zavo"), ENOENT);
}

}  // namespace

}  // namespace ServiceTest
