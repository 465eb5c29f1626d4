#pragma once
// Running a host program as a service of the system's service manager
// (platform/ServiceManager.h): install, remove, start, stop and query the
// service, and run it in the foreground until SIGTERM (or the manager's stop
// control) stops it. NTServiceImpl binds the service to the host's
// application object. Nothing in the engine calls these functions; a host
// that wants to be a service does.
//
// Threads: the service runs on the thread that called StartDispatcher; the
// stop control arrives on a watcher thread. The status record is guarded by
// a mutex and the running flag is atomic.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ServiceManager.h"

// What the host implements.
class ServiceApplication {
 public:
  virtual ~ServiceApplication();
  virtual void GetServiceName(std::string& name) = 0;
  virtual void GetDescription(std::string& description) = 0;
  // One service this one depends on, or empty.
  virtual void GetDependencies(std::string& dependencies) = 0;
  // True when the work runs.
  virtual bool StartApplication() = 0;
  virtual void StopApplication() = 0;
};

class NTService {
 public:
  // Event identifiers.
  static constexpr uint32_t kEventInstalled = 100;
  static constexpr uint32_t kEventUninstalled = 101;
  static constexpr uint32_t kEventUninstallFailed = 102;
  static constexpr uint32_t kEventStartFailed = 103;
  static constexpr uint32_t kEventInitFailed = 104;
  static constexpr uint32_t kEventRunning = 105;
  static constexpr uint32_t kEventControlNotHandled = 106;
  static constexpr uint32_t kEventStopped = 108;

  NTService(const std::string& name, const std::string& description, const std::string& dependencies);
  virtual ~NTService();
  NTService(const NTService&) = delete;
  NTService& operator=(const NTService&) = delete;

  // The work; by default sleeps in steps of 5 s while the running flag is set.
  virtual void Run();
  virtual bool OnInit();
  virtual void OnStop();
  virtual void OnInterrogate();
  virtual void OnPause();
  virtual void OnContinue();
  virtual void OnShutdown();
  // Codes from 128 up; false when not handled.
  virtual bool OnUserControl(uint32_t code);

  bool IsInstalled();
  // The host program's own executable; false with the error kept.
  bool Install();
  bool Uninstall();
  bool Start();
  // Sends the stop control and waits while the service is stop-pending,
  // each wait its wait hint bounded to 1 to 10 s, for 30 s at most.
  bool Stop();
  bool IsStopped();
  bool IsRunning();
  bool IsStartPending();
  bool IsStopPending();
  uint32_t GetLastErrorCode() const { return m_lastError; }

  // Runs the service in the foreground on this thread until it stops:
  // SIGTERM sends the stop control. True when it ran.
  bool StartDispatcher();
  void ServiceMain();
  // One control code, as the manager sends it.
  void Handler(uint32_t code);
  bool Initialize();
  void SetStatus(uint32_t state);
  void LogEvent(uint16_t type, uint32_t id, const char* first = nullptr, const char* second = nullptr,
                const char* third = nullptr);
  // One line "[name](thread): message" of at most 1,023 characters.
  void DebugMsg(const char* format, ...) __attribute__((format(printf, 2, 3)));

  bool IsRunningFlagSet() const { return m_running.load(); }
  Platform::ServiceStatus GetStatus();
  const std::string& Name() const { return m_name; }

 protected:
  void SetRunningFlag(bool running) { m_running.store(running); }

 private:
  bool QueryState(uint32_t state);
  bool Fail(int error);

  std::string m_name;
  std::string m_description;
  std::mutex m_statusLock;
  Platform::ServiceStatus m_status;
  std::atomic<bool> m_running{false};
  std::string m_dependencies;
  uint32_t m_lastError = 0;
};

class NTServiceImpl : public NTService {
 public:
  explicit NTServiceImpl(const std::shared_ptr<ServiceApplication>& application);
  ~NTServiceImpl() override;
  // Starts the application and, when it runs, waits for the stop control,
  // then stops it.
  void Run() override;
  void OnStop() override;

 private:
  static std::string NameOf(ServiceApplication& application);
  static std::string DescriptionOf(ServiceApplication& application);
  static std::string DependenciesOf(ServiceApplication& application);

  std::mutex m_stopLock;
  std::condition_variable m_stopEvent;
  bool m_stopSignalled = false;
  std::shared_ptr<ServiceApplication> m_application;
};

// The one service of the process, made for the first application given.
NTService* GetNTService(const std::shared_ptr<ServiceApplication>& application);
// kind 0 installed, 1 start pending, 2 running, 3 stop pending, 4 stopped.
bool QueryServiceState(int kind, const std::shared_ptr<ServiceApplication>& application);
// command 0 install, 1 run in the foreground, 2 start, 3 stop, 4 uninstall;
// writes its lines to stderr and answers 0 or the error code.
int RunServiceCommand(int command, const std::shared_ptr<ServiceApplication>& application);
