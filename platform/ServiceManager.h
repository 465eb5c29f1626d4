#pragma once
// The service control manager of the system and the service's event log,
// behind one interface so that tests use a fake. On Linux the real one is
// systemd: installing writes a unit file into a configurable directory,
// start, stop and queries go through systemctl, events go to syslog.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Service states, control codes and event types, numbered as the service
// wrapper reports them.
enum : uint32_t {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
};
enum : uint32_t {
  kControlStop = 1,
  kControlPause = 2,
  kControlContinue = 3,
  kControlInterrogate = 4,
  kControlShutdown = 5,
};
enum : uint16_t {
  kEventError = 1,
  kEventInformation = 4,
};

struct ServiceStatus {
  uint32_t serviceType = 0x10;  // own process
  uint32_t currentState = kServiceStopped;
  uint32_t controlsAccepted = 1;  // stop only
  uint32_t exitCode = 0;
  uint32_t specificExitCode = 0;
  uint32_t checkPoint = 0;
  uint32_t waitHint = 0;  // milliseconds
};

struct ServiceDefinition {
  std::string name;
  std::string description;
  std::string executablePath;
  std::string dependency;  // one service name, or empty
};

// Calls return 0 or an errno code; they may be called from any thread.
class ServiceManager {
 public:
  virtual ~ServiceManager();
  virtual bool IsInstalled(const std::string& name) = 0;
  // EEXIST when a service of that name is installed.
  virtual int Install(const ServiceDefinition& definition) = 0;
  // ENOENT when none is.
  virtual int Uninstall(const std::string& name) = 0;
  // Asks the system to start the service; does not wait for it to run.
  virtual int Start(const std::string& name) = 0;
  // Sends the stop control; status is the state right after.
  virtual int SendStop(const std::string& name, ServiceStatus& status) = 0;
  virtual int QueryStatus(const std::string& name, ServiceStatus& status) = 0;
  // What the running service reports of itself.
  virtual void ReportStatus(const std::string& name, const ServiceStatus& status) = 0;
  virtual void LogEvent(const std::string& source, uint16_t type, uint32_t id,
                        const std::vector<std::string>& strings) = 0;
  // One debug line of the service.
  virtual void Debug(const std::string& line) = 0;
};

// systemd. The unit directory is ZAVO_SERVICE_UNIT_DIR, else
// /etc/systemd/system.
class SystemdServiceManager final : public ServiceManager {
 public:
  // systemctl: the program that tells systemd (tests give a harmless one).
  explicit SystemdServiceManager(std::string unitDirectory, std::string systemctl = "systemctl");
  bool IsInstalled(const std::string& name) override;
  int Install(const ServiceDefinition& definition) override;
  int Uninstall(const std::string& name) override;
  int Start(const std::string& name) override;
  int SendStop(const std::string& name, ServiceStatus& status) override;
  int QueryStatus(const std::string& name, ServiceStatus& status) override;
  void ReportStatus(const std::string& name, const ServiceStatus& status) override;
  void LogEvent(const std::string& source, uint16_t type, uint32_t id,
                const std::vector<std::string>& strings) override;
  void Debug(const std::string& line) override;

  std::string UnitPath(const std::string& name) const;

 private:
  int Systemctl(std::vector<std::string> arguments, std::string* output = nullptr);

  std::string m_directory;
  std::string m_systemctl;
};

// A name made of letters, digits and "_.-", 1 to 200 characters.
bool IsValidServiceName(const std::string& name);
// The unit file of the service: the executable path quoted for systemd
// (backslash, quote, "%" and "$" escaped). EINVAL for a line break in any
// field or an invalid name or dependency.
int BuildUnitFile(const ServiceDefinition& definition, std::string& text);

// The manager in use: systemd unless a test installed another (not owned;
// nullptr restores systemd).
ServiceManager& GetServiceManager();
void SetServiceManager(ServiceManager* manager);

// The system's text of an errno code; empty for 0.
std::string FormatSystemErrorText(int code);

}  // namespace Platform
