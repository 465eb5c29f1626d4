/*
 * Runs a program as a named service and also controls that service from a command line.
 * RunServiceCommand maps a number to a method of the single NTService object; installing,
 * starting, stopping and queries go to the service manager, while StartDispatcher runs the service
 * in this process. There ServiceMain works on the calling thread through Initialize and Run, and a
 * watcher thread passes SIGTERM on to Handler as a stop. The two threads share m_status under
 * m_statusLock, the atomic m_running and, in NTServiceImpl, a stop flag with its condition
 * variable.
 */
#include "platform/Service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/ModulePath.h"

namespace {

// Total time Stop allows for a pending stop; the two limits below bound a single pause between its
// queries, also in milliseconds.
constexpr int64_t kStopTimeoutMilliseconds = 30000;
constexpr uint32_t kMinStopWait = 1000;
constexpr uint32_t kMaxStopWait = 10000;

// The write end of the pipe through which SIGTERM reaches the watcher.
std::atomic<int> g_signalPipe{-1};

// Runs inside a signal handler, so it keeps to an atomic load and write and leaves locks, logging
// and the stop itself to the watcher thread. errno is put back because the interrupted code may be
// about to read it.
void OnTerminate(int) {
  const int saved = errno;
  const int pipeEnd = g_signalPipe.load();
  const char stop = 's';
  if (pipeEnd >= 0 && write(pipeEnd, &stop, 1) < 0) {
  }
  errno = saved;
}

Platform::ServiceManager& Manager() { return Platform::GetServiceManager(); }

}  // namespace

ServiceApplication::~ServiceApplication() = default;

// ---- NTService --------------------------------------------------------------

NTService::NTService(const std::string& name, const std::string& description, const std::string& dependencies)
    : m_name(name), m_description(description), m_dependencies(dependencies) {}

NTService::~NTService() { DebugMsg("NTService::~NTService()"); }

// Default body for a service without work of its own. It looks at m_running every 5 seconds, so a
// stop can take that long to be noticed; NTServiceImpl replaces it with a wait that is woken.
void NTService::Run() {
  DebugMsg("Entering NTService::Run()");
  while (m_running.load()) {
    DebugMsg("Sleeping...");
    Platform::GetClock().SleepMilliseconds(5000);
  }
  DebugMsg("Leaving NTService::Run()");
}

bool NTService::OnInit() {
  DebugMsg("NTService::OnInit()");
  return true;
}
void NTService::OnStop() { DebugMsg("NTService::OnStop()"); }
void NTService::OnInterrogate() { DebugMsg("NTService::OnInterrogate()"); }
void NTService::OnPause() { DebugMsg("NTService::OnPause()"); }
void NTService::OnContinue() { DebugMsg("NTService::OnContinue()"); }
void NTService::OnShutdown() { DebugMsg("NTService::OnShutdown()"); }
bool NTService::OnUserControl(uint32_t code) {
  DebugMsg("NTService::OnUserControl(%8.8XH)", code);
  return false;
}

// Keeps the code for GetLastErrorCode and returns false, so a method can record a failure and
// return in one statement.
bool NTService::Fail(int error) {
  m_lastError = static_cast<uint32_t>(error);
  return false;
}

bool NTService::IsInstalled() { return Manager().IsInstalled(m_name); }

bool NTService::Install() {
  m_lastError = 0;
  Platform::ServiceDefinition definition{m_name, m_description, Platform::ExecutablePath(), m_dependencies};
  if (const int error = Manager().Install(definition)) return Fail(error);
  LogEvent(Platform::kEventInformation, kEventInstalled, m_name.c_str());
  return true;
}

bool NTService::Uninstall() {
  m_lastError = 0;
  if (const int error = Manager().Uninstall(m_name)) {
    if (error == ENOENT) LogEvent(Platform::kEventError, kEventUninstallFailed, m_name.c_str());
    return Fail(error);
  }
  LogEvent(Platform::kEventInformation, kEventUninstalled, m_name.c_str());
  return true;
}

bool NTService::Start() {
  m_lastError = 0;
  if (const int error = Manager().Start(m_name)) return Fail(error);
  return true;
}

// Asks for the stop and then polls until the state is no longer stop-pending. A service that is
// already stopped counts as success without a request being sent.
bool NTService::Stop() {
  m_lastError = 0;
  Platform::Clock& clock = Platform::GetClock();
  const int64_t begin = clock.MillisecondsSinceStart();
  Platform::ServiceStatus status;
  if (const int error = Manager().QueryStatus(m_name, status)) return Fail(error);
  if (status.currentState == Platform::kServiceStopped) return true;
  if (const int error = Manager().SendStop(m_name, status)) return Fail(error);
  while (status.currentState == Platform::kServiceStopPending) {
    uint32_t wait = status.waitHint;
    // The service's own hint sets the pause within limits: a hint of 0 waits 1000 ms, one of 60000
    // waits 10000 ms.
    if (wait < kMinStopWait) wait = kMinStopWait;
    if (wait > kMaxStopWait) wait = kMaxStopWait;
    clock.SleepMilliseconds(wait);
    if (const int error = Manager().QueryStatus(m_name, status)) return Fail(error);
    // Tested only after a fresh query, so a service that finished during the last pause is not
    // reported as timed out. The total may therefore exceed 30 seconds by about one pause.
    if (status.currentState == Platform::kServiceStopPending &&
        clock.MillisecondsSinceStart() - begin > kStopTimeoutMilliseconds) {
      return Fail(ETIMEDOUT);
    }
  }
  return true;
}

// A failed query gives false for any state, so a false from IsRunning does not prove that the
// service is stopped.
bool NTService::QueryState(uint32_t state) {
  Platform::ServiceStatus status;
  return Manager().QueryStatus(m_name, status) == 0 && status.currentState == state;
}

bool NTService::IsStopped() { return QueryState(Platform::kServiceStopped); }
bool NTService::IsRunning() { return QueryState(Platform::kServiceRunning); }
bool NTService::IsStartPending() { return QueryState(Platform::kServiceStartPending); }
bool NTService::IsStopPending() { return QueryState(Platform::kServiceStopPending); }

// Returns a copy taken under the lock, since the watcher and the service thread both change the
// status.
Platform::ServiceStatus NTService::GetStatus() {
  std::lock_guard<std::mutex> lock(m_statusLock);
  return m_status;
}

// Blocks until the service has ended. The pipe must exist and be published before the signal
// handler is installed, otherwise an early SIGTERM would find nowhere to write.
bool NTService::StartDispatcher() {
  DebugMsg("Calling StartServiceCtrlDispatcher()");
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return Fail(errno);
  int expected = -1;
  // Succeeds only while the slot holds -1, which lets one dispatcher at a time own the
  // process-wide handler and pipe.
  if (!g_signalPipe.compare_exchange_strong(expected, pipeEnds[1])) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return Fail(EBUSY);  // another service runs in this process
  }
  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  // Lets restartable system calls in the service's threads resume after SIGTERM instead of failing
  // with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &previous);

  // The watcher turns SIGTERM into the stop control; a 'q' ends it.
  std::thread watcher([this, readEnd = pipeEnds[0]] {
    char byte = 0;
    for (;;) {
      const ssize_t got = read(readEnd, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == 'q') return;
      Handler(Platform::kControlStop);
    }
  });
  ServiceMain();

  // Sent also when the service ended without a signal; the watcher would otherwise stay blocked in
  // read and the join would not return.
  const char quit = 'q';
  if (write(pipeEnds[1], &quit, 1) < 0) {
  }
  // The order matters from here: the watcher uses the read end and `this`, so it is joined before
  // the pipe is closed, and the old signal action is restored before the write end is withdrawn.
  watcher.join();
  sigaction(SIGTERM, &previous, nullptr);
  g_signalPipe.store(-1);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  DebugMsg("Returned from StartServiceCtrlDispatcher()");
  return true;
}

// The service's life from start-pending to stopped. Run is entered only when Initialize succeeds,
// and its return is what ends the service; the final stopped report is made on both paths.
void NTService::ServiceMain() {
  DebugMsg("Entering NTService::ServiceMain()");
  {
    std::lock_guard<std::mutex> lock(m_statusLock);
    m_status.currentState = Platform::kServiceStartPending;
  }
  if (Initialize()) {
    m_running.store(true);
    {
      std::lock_guard<std::mutex> lock(m_statusLock);
      m_status.exitCode = 0;
      m_status.checkPoint = 0;
      m_status.waitHint = 0;
    }
    Run();
  } else {
    LogEvent(Platform::kEventError, kEventStartFailed);
  }
  SetStatus(Platform::kServiceStopped);
  DebugMsg("Leaving NTService::ServiceMain()");
}

bool NTService::Initialize() {
  DebugMsg("Entering NTService::Initialize()");
  SetStatus(Platform::kServiceStartPending);
  // Cleared so that the exit code below comes from OnInit: one that fails with errno at EACCES
  // (13) reports 13, and one that fails without setting errno reports whatever is left there,
  // normally 0.
  errno = 0;
  const bool ok = OnInit();
  {
    std::lock_guard<std::mutex> lock(m_statusLock);
    m_status.exitCode = static_cast<uint32_t>(errno);
    m_status.checkPoint = 0;
    m_status.waitHint = 0;
  }
  if (ok) {
    LogEvent(Platform::kEventInformation, kEventRunning);
    SetStatus(Platform::kServiceRunning);
  } else {
    LogEvent(Platform::kEventError, kEventInitFailed);
    SetStatus(Platform::kServiceStopped);
  }
  DebugMsg("Leaving NTService::Initialize()");
  return ok;
}

// m_statusLock is not recursive and is held during the report, so nothing called from ReportStatus
// on this thread may come back to GetStatus or SetStatus.
void NTService::SetStatus(uint32_t state) {
  DebugMsg("NTService::SetStatus(%u)", state);
  // Reported under the lock, so the manager's last report is the last state.
  std::lock_guard<std::mutex> lock(m_statusLock);
  m_status.currentState = state;
  Manager().ReportStatus(m_name, m_status);
}

// Carries out one control code and then reports the status again, whether or not the state
// changed. The On... callbacks run without m_statusLock, so they may read or set the status
// themselves.
void NTService::Handler(uint32_t code) {
  DebugMsg("NTService::Handler(%u)", code);
  switch (code) {
    case Platform::kControlStop:
      // Reported before OnStop, so that whoever waits for the stop sees it pending while the
      // service is still shutting down.
      SetStatus(Platform::kServiceStopPending);
      OnStop();
      m_running.store(false);
      LogEvent(Platform::kEventInformation, kEventStopped);
      break;
    case Platform::kControlPause:
      OnPause();
      break;
    case Platform::kControlContinue:
      OnContinue();
      break;
    case Platform::kControlInterrogate:
      OnInterrogate();
      break;
    case Platform::kControlShutdown:
      OnShutdown();
      break;
    default:
      // Codes from 128 up are offered to OnUserControl, and a false from it is logged as not
      // handled. A lower unknown code, such as 100, is logged without asking.
      if (code < 128 || !OnUserControl(code)) LogEvent(Platform::kEventError, kEventControlNotHandled);
  }
  std::lock_guard<std::mutex> lock(m_statusLock);
  DebugMsg("Updating status (%u)", m_status.currentState);
  Manager().ReportStatus(m_name, m_status);
}

// Null texts are left out, so an event carries between zero and three strings.
void NTService::LogEvent(uint16_t type, uint32_t id, const char* first, const char* second,
                         const char* third) {
  std::vector<std::string> strings;
  for (const char* text : {first, second, third}) {
    if (text != nullptr) strings.push_back(text);
  }
  Manager().LogEvent(m_name, type, id, strings);
}

// Puts "[name](thread id): " before the message. Text beyond the 1024-byte buffer is cut off, and
// a name long enough to fill the buffer leaves no room for the message at all.
void NTService::DebugMsg(const char* format, ...) {
  char line[1024];
  int used = std::snprintf(line, sizeof line, "[%s](%lu): ", m_name.c_str(),
                           static_cast<unsigned long>(syscall(SYS_gettid)));
  if (used < 0) return;
  if (used < static_cast<int>(sizeof line)) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line + used, sizeof line - used, format, arguments);
    va_end(arguments);
  }
  Manager().Debug(line);
}

// ---- NTServiceImpl ----------------------------------------------------------

std::string NTServiceImpl::NameOf(ServiceApplication& application) {
  std::string text;
  application.GetServiceName(text);
  return text;
}
std::string NTServiceImpl::DescriptionOf(ServiceApplication& application) {
  std::string text;
  application.GetDescription(text);
  return text;
}
std::string NTServiceImpl::DependenciesOf(ServiceApplication& application) {
  std::string text;
  application.GetDependencies(text);
  return text;
}

// The base class is built first, so the application is asked for its three texts during
// construction. The pointer must not be null; the shared_ptr then keeps the application alive as
// long as the service object.
NTServiceImpl::NTServiceImpl(const std::shared_ptr<ServiceApplication>& application)
    : NTService(NameOf(*application), DescriptionOf(*application), DependenciesOf(*application)),
      m_application(application) {}

NTServiceImpl::~NTServiceImpl() = default;

void NTServiceImpl::Run() {
  {
    std::lock_guard<std::mutex> lock(m_stopLock);
    m_stopSignalled = false;
  }
  // When the application does not start, Run returns at once without calling StopApplication, and
  // ServiceMain reports the service as stopped.
  if (m_application->StartApplication()) {
    std::unique_lock<std::mutex> lock(m_stopLock);
    // The flag decides, not the notification alone: a stop that arrives while StartApplication is
    // still running is seen here without waiting, and a spurious wake-up goes back to sleep.
    m_stopEvent.wait(lock, [this] { return m_stopSignalled; });
    // Released first, so a further OnStop is not held up while the application shuts down.
    lock.unlock();
    m_application->StopApplication();
  }
}

// Runs on the watcher thread when SIGTERM arrives; it only sets the flag and wakes Run, which does
// the stopping on the service's own thread.
void NTServiceImpl::OnStop() {
  std::lock_guard<std::mutex> lock(m_stopLock);
  m_stopSignalled = true;
  m_stopEvent.notify_all();
}

// ---- entries ----------------------------------------------------------------

NTService* GetNTService(const std::shared_ptr<ServiceApplication>& application) {
  // Built by the first call and not deleted. Later calls return the same object and ignore their
  // argument, so a process serves one application.
  static NTService* service = new NTServiceImpl(application);
  return service;
}

// Maps a number to a state query: 0 installed, 1 start pending, 2 running, 3 stop pending, 4
// stopped. Other numbers give false.
bool QueryServiceState(int kind, const std::shared_ptr<ServiceApplication>& application) {
  NTService* service = GetNTService(application);
  switch (kind) {
    case 0:
      return service->IsInstalled();
    case 1:
      return service->IsStartPending();
    case 2:
      return service->IsRunning();
    case 3:
      return service->IsStopPending();
    case 4:
      return service->IsStopped();
    default:
      return false;
  }
}

// Commands are 0 install, 1 run as the service, 2 start, 3 stop and 4 uninstall; an unknown number
// does nothing and gives 0. Messages go to stderr.
int RunServiceCommand(int command, const std::shared_ptr<ServiceApplication>& application) {
  NTService* service = GetNTService(application);
  const std::string& name = service->Name();
  // The error code saved by the failed method is both printed as text and returned as the
  // command's result.
  auto failed = [&](const char* what) {
    std::cerr << name << what << std::endl;
    std::cerr << Platform::FormatSystemErrorText(static_cast<int>(service->GetLastErrorCode())) << std::endl;
    return static_cast<int>(service->GetLastErrorCode());
  };
  switch (command) {
    case 0:
      if (!service->Install()) return failed(" could not be installed.");
      std::cerr << name << " installed." << std::endl;
      return 0;
    case 1:
      service->StartDispatcher();
      return 0;
    case 2:
      if (!service->Start()) return failed(" could not be started.");
      std::cerr << name << " started." << std::endl;
      return 0;
    case 3:
      if (!service->Stop()) return failed(" could not be stopped.");
      std::cerr << name << " stopped." << std::endl;
      return 0;
    case 4:
      // An installed service that is not known to be stopped is left alone, and the command still
      // returns 0. One that is not installed goes on to Uninstall, which supplies the error.
      if (service->IsInstalled() && !service->IsStopped()) {
        std::cerr << name << " is not stopped." << std::endl;
        std::cerr << "Stop the service before uninstalling it." << std::endl;
        return 0;
      }
      if (!service->Uninstall()) return failed(" could not be uninstalled.");
      std::cerr << name << " uninstalled." << std::endl;
      std::cerr << "You must delete the file (" << Platform::ExecutablePath() << ") yourself." << std::endl;
      return 0;
    default:
      return 0;
  }
}
