/*
 * Turns service requests into systemd work: a unit file in a directory, systemctl run as a child
 * process, and lines sent to syslog. Callers fetch a manager from GetServiceManager. Installing
 * passes through BuildUnitFile, then a temporary file that is linked into place, then Systemctl,
 * which hands its arguments to RunProgram. The systemd manager stores only its directory and
 * program name, so questions about a service are answered from the disk or from systemctl each
 * time.
 */
#include "platform/ServiceManager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace Platform {

namespace {

std::atomic<ServiceManager*> g_manager{nullptr};

// Runs the program (found on PATH) with the arguments, no shell; answers
// its exit status (-1 when it could not run) and its standard output.
int RunProgram(const std::vector<std::string>& arguments, std::string* output) {
  int pipeEnds[2];
  // Close-on-exec keeps both ends out of programs started at the same time by other threads; the
  // dup2 below gives the child a standard output without that flag.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop would never see the end of the
  // output.
  close(pipeEnds[1]);
  std::string text;
  char buffer[512];
  // Drained before waitpid, because a child with more output than the pipe holds would block and
  // never exit. After a failed spawn no writer is left, so the loop ends at once.
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(pipeEnds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (output != nullptr) *output = text;
  // A child killed by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each escape goes in front of its character: /opt/a$b%c becomes "/opt/a$$b%%c", with the quotes
// included.
std::string QuoteForUnit(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += '%';
    if (c == '$') out += '$';
    out += c;
  }
  return out + "\"";
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// /opt/x/run gives /opt/x. /run gives /, since cutting at position 0 would leave an empty string.
std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ServiceManager::~ServiceManager() = default;

// Names end up in file paths and systemctl arguments. Refusing the slash keeps a unit file
// directly inside its directory.
bool IsValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

int BuildUnitFile(const ServiceDefinition& definition, std::string& text) {
  if (!IsValidServiceName(definition.name)) return EINVAL;
  if (!definition.dependency.empty() && !IsValidServiceName(definition.dependency)) return EINVAL;
  // A line break would end the setting and let the rest of the text be read as further unit file
  // lines. On EINVAL the caller's text is left untouched.
  if (HasLineBreak(definition.description) || HasLineBreak(definition.executablePath) ||
      definition.executablePath.empty() || definition.executablePath[0] != '/') {
    return EINVAL;
  }
  text = "[Unit]\nDescription=" + definition.description + "\n";
  if (!definition.dependency.empty()) {
    // Requires alone sets no order; After makes systemd start the dependency first.
    text += "Requires=" + definition.dependency + ".service\nAfter=" + definition.dependency + ".service\n";
  }
  text += "\n[Service]\nType=simple\nExecStart=" + QuoteForUnit(definition.executablePath) +
          "\nWorkingDirectory=" + QuoteForUnit(Directory(definition.executablePath)) +
          "\nKillSignal=SIGTERM\nRestart=no\n\n[Install]\nWantedBy=multi-user.target\n";
  return 0;
}

SystemdServiceManager::SystemdServiceManager(std::string unitDirectory, std::string systemctl)
    : m_directory(std::move(unitDirectory)), m_systemctl(std::move(systemctl)) {}

int SystemdServiceManager::Systemctl(std::vector<std::string> arguments, std::string* output) {
  arguments.insert(arguments.begin(), m_systemctl);
  return RunProgram(arguments, output);
}

std::string SystemdServiceManager::UnitPath(const std::string& name) const {
  return m_directory + "/" + name + ".service";
}

bool SystemdServiceManager::IsInstalled(const std::string& name) {
  struct stat info;
  // lstat does not follow links, so a symbolic link under the unit's name does not count as
  // installed.
  return IsValidServiceName(name) && lstat(UnitPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int SystemdServiceManager::Install(const ServiceDefinition& definition) {
  std::string text;
  if (const int error = BuildUnitFile(definition, text)) return error;
  const std::string path = UnitPath(definition.name);
  // Placed beside the final path because a hard link cannot cross file systems.
  const std::string temporary = path + ".tmp." + std::to_string(getpid());
  const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (file < 0) return errno;
  int error =
      write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : (errno ? errno : EIO);
  // The data is flushed before the unit gets its real name, so that name never stands for a
  // half-written file.
  if (error == 0 && fsync(file) != 0) error = errno;
  close(file);
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  // A link keeps an existing unit: installing over it fails.
  if (link(temporary.c_str(), path.c_str()) != 0) {
    // Saved before unlink, which may overwrite errno.
    error = errno;
    unlink(temporary.c_str());
    return error;
  }
  unlink(temporary.c_str());
  // systemd must reread its units before it is told to enable the new one. The results of both
  // calls are dropped: 0 means that the unit file is in place.
  Systemctl({"daemon-reload"}, nullptr);
  Systemctl({"enable", definition.name + ".service"}, nullptr);
  return 0;
}

int SystemdServiceManager::Uninstall(const std::string& name) {
  if (!IsValidServiceName(name)) return EINVAL;
  // Runs while the unit file still exists, since systemctl reads its Install section to find the
  // links to remove.
  Systemctl({"disable", name + ".service"}, nullptr);
  if (unlink(UnitPath(name).c_str()) != 0) return errno;
  Systemctl({"daemon-reload"}, nullptr);
  return 0;
}

int SystemdServiceManager::Start(const std::string& name) {
  if (!IsValidServiceName(name)) return EINVAL;
  const int status = Systemctl({"start", "--no-block", name + ".service"}, nullptr);
  // A negative status means systemctl did not run or was killed, and gives ENOENT; a nonzero exit
  // status gives EPERM.
  return status == 0 ? 0 : (status < 0 ? ENOENT : EPERM);
}

int SystemdServiceManager::SendStop(const std::string& name, ServiceStatus& status) {
  if (!IsValidServiceName(name)) return EINVAL;
  const int result = Systemctl({"stop", "--no-block", name + ".service"}, nullptr);
  if (result != 0) return result < 0 ? ENOENT : EPERM;
  // With --no-block the stop is only queued, so the state read here may still be running or stop
  // pending.
  return QueryStatus(name, status);
}

int SystemdServiceManager::QueryStatus(const std::string& name, ServiceStatus& status) {
  if (!IsValidServiceName(name)) return EINVAL;
  std::string state;
  if (Systemctl({"show", "-p", "ActiveState", "--value", name + ".service"}, &state) != 0) {
    return ENOENT;
  }
  while (!state.empty() && (state.back() == '\n' || state.back() == ' ')) state.pop_back();
  // Resets every field, so the wait hint stays 0 except in the deactivating case. On an error
  // return the caller's status is unchanged.
  status = ServiceStatus();
  if (state == "active" || state == "reloading") {
    status.currentState = kServiceRunning;
  } else if (state == "activating") {
    status.currentState = kServiceStartPending;
  } else if (state == "deactivating") {
    status.currentState = kServiceStopPending;
    status.waitHint = 1000;
  } else {
    // Whatever is not matched above, such as inactive or failed, counts as stopped.
    status.currentState = kServiceStopped;
  }
  return 0;
}

void SystemdServiceManager::ReportStatus(const std::string&, const ServiceStatus&) {
  // systemd follows the process itself.
}

void SystemdServiceManager::LogEvent(const std::string& source, uint16_t type, uint32_t id,
                                     const std::vector<std::string>& strings) {
  std::string text = source + " event " + std::to_string(id);
  for (const std::string& item : strings) text += ": " + item;
  // The text goes through "%s" so that percent signs in it are not taken as format directives.
  // Types other than kEventError are logged as information.
  syslog(LOG_DAEMON | (type == kEventError ? LOG_ERR : LOG_INFO), "%s", text.c_str());
}

void SystemdServiceManager::Debug(const std::string& line) {
  syslog(LOG_DAEMON | LOG_DEBUG, "%s", line.c_str());
}

ServiceManager& GetServiceManager() {
  if (ServiceManager* manager = g_manager.load()) return *manager;
  // Built once, on the first call that finds no installed manager, so later changes to the
  // environment variable have no effect. It is never deleted and thus stays usable while static
  // objects are destroyed at exit.
  static SystemdServiceManager* systemd = [] {
    const char* directory = std::getenv("ZAVO_SERVICE_UNIT_DIR");
    return new SystemdServiceManager(directory != nullptr && *directory != '\0' ? directory
                                                                                : "/etc/systemd/system");
  }();
  return *systemd;
}

// References handed out earlier still point to the previous manager, so that one must outlive
// their use.
void SetServiceManager(ServiceManager* manager) { g_manager.store(manager); }

std::string FormatSystemErrorText(int code) {
  if (code == 0) return std::string();
  char buffer[256];
  // This form of strerror_r returns the text and may leave the buffer unused, so the returned
  // pointer is what counts.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? text : std::string();
}

}  // namespace Platform
