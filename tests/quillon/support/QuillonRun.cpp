/*
 * Runs the quillon program as a child process with its output captured, and talks to it over raw
 * loopback sockets so that tests control every byte of a request. A run starts in the constructor,
 * WaitServing reads the printed address and takes the port and key from it, and OpenPrintedAddress
 * trades that key for a cookie which Get and Post then send. Finish collects the remaining output
 * and the exit code. WaitServing has to come before OpenPrintedAddress, which uses the port,
 * address and key it stored.
 */
#include "tests/quillon/support/QuillonRun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/ModulePath.h"

extern char** environ;

namespace QuillonTest {
namespace {

// Cuts at the last /tests/, so a build directory that itself lies below a directory named tests is
// still found: /tests/b/tests/quillon/T gives /tests/b.
std::string BuildDir() {
  std::string self = Platform::ExecutablePath();  // build/tests/quillon/<test>
  return self.substr(0, self.rfind("/tests/"));
}

// Blocks until the other side is closed, not just until the bytes at hand are read. On a pipe that
// means every process holding the write end has closed it. An error ends the text early without
// being reported.
std::string ReadAvailable(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

// An empty QUILLON_PROGRAM counts as not set.
std::string Program() {
  if (const char* set = std::getenv("QUILLON_PROGRAM"); set && *set) return set;
  return BuildDir() + "/quillon/quillon";
}

std::string TestExtension() { return BuildDir() + "/tests/quillon/libquillon_test_extension.so"; }
std::string BrokenExtension() { return BuildDir() + "/tests/quillon/libquillon_broken_extension.so"; }

// A snapshot of the direct children; processes may start or end while /proc is being read.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // The process may have ended since the directory was listed; it is then passed over.
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the command may hold blanks and brackets.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    // Scanning starts behind the last bracket: "42 (a) b) S 7 1" gives state S and parent 7.
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
      children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// Works for a process that is not the caller's child, which waitpid would not accept. It does not
// reap: a child killed this way still has to be waited for. False means the process could not be
// opened or signalled, or the wait failed.
bool KillAndWaitForEnd(pid_t pid) {
  // Opened before the kill, so the descriptor stays bound to this process even if its number is
  // used again afterwards.
  const int watched = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (watched < 0) return false;
  bool ended = kill(pid, SIGKILL) == 0;
  if (ended) {
    // Readable once the process has ended.
    pollfd end{watched, POLLIN, 0};
    int ready;
    do {
      ready = poll(&end, 1, -1);
    } while (ready < 0 && errno == EINTR);
    ended = ready == 1;
  }
  close(watched);
  return ended;
}

QuillonRun::QuillonRun(const std::string& config, int port, std::vector<std::string> extra) {
  int out[2], errors[2];
  // Close-on-exec keeps the pipe ends out of the child; the copies that dup2 makes at 1 and 2 do
  // not carry the flag and remain open there.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  std::vector<std::string> args = {Program(), "--config", config, "--port", std::to_string(port)};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must not change from here until the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int spawned = posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write ends, reading the pipes would never come to an end.
  close(out[1]);
  close(errors[1]);
  m_outFd = out[0];
  m_errorsFd = errors[0];
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
}

QuillonRun::~QuillonRun() {
  if (m_pid > 0) Finish(true);
}

// Returns the port, or 0 if the output ends first, as when the program exits during startup. What
// was read stays in m_out, to which Finish adds the rest.
int QuillonRun::WaitServing() {
  const std::string marker = "serving http://127.0.0.1:";
  for (;;) {
    size_t at = m_out.find(marker);
    // The line may come in pieces, so nothing is taken from it before its line end is there.
    size_t end = at == std::string::npos ? at : m_out.find('\n', at);
    if (end != std::string::npos) {
      m_address = m_out.substr(at + 8, end - at - 8);
      size_t key = m_address.find("?quillon-key=");
      m_key = key == std::string::npos ? "" : m_address.substr(key + 13);
      m_port = std::atoi(m_out.c_str() + at + marker.size());
      return m_port;
    }
    char buffer[256];
    ssize_t n = read(m_outFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    m_out.append(buffer, static_cast<size_t>(n));
  }
}

Client QuillonRun::OpenPrintedAddress() const {
  Client client{m_port, ""};
  if (m_key.empty()) return client;
  // The search starts behind the two slashes of the scheme, so it finds the one that begins the
  // path.
  const std::string target = m_address.substr(m_address.find('/', sizeof "http://" - 1));
  const std::string cookie = Get(client, target).Header("Set-Cookie");
  // Only name=value is sent back; the attributes after the first semicolon are for the client.
  client.cookie = cookie.substr(0, cookie.find(';'));
  return client;
}

// Without `signal` this waits for the program to exit by itself. Both pipes are read to their end
// before waitpid, so the wait also lasts while a process started by the program keeps one of them
// open. A second call does nothing, since m_pid is then -1.
void QuillonRun::Finish(bool signal) {
  if (m_pid <= 0) return;
  if (signal) kill(m_pid, SIGTERM);
  m_out += ReadAvailable(m_outFd);
  m_errors += ReadAvailable(m_errorsFd);
  close(m_outFd);
  close(m_errorsFd);
  int status = 0;
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  // -1 stands for an end by a signal.
  m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m_pid = -1;
}

// Gives the first field of that name, in any case, or an empty string. The search begins at the
// first line end, which leaves out the status line.
std::string HttpReply::Header(const std::string& name) const {
  for (size_t at = headers.find("\r\n"); at != std::string::npos; at = headers.find("\r\n", at + 2)) {
    if (strncasecmp(headers.c_str() + at + 2, name.c_str(), name.size()) == 0 &&
        headers.compare(at + 2 + name.size(), 2, ": ") == 0) {
      size_t begin = at + 4 + name.size();
      // The last field has no line end behind it, as ParseReply cuts the headers there. find then
      // gives npos, and substr takes the huge count as "to the end".
      return headers.substr(begin, headers.find("\r\n", begin) - begin);
    }
  }
  return std::string();
}

// Ends without the empty line, so that callers can add fields of their own.
std::string Client::Headers() const {
  std::string lines = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!cookie.empty()) lines += "Cookie: " + cookie + "\r\n";
  return lines;
}

void SendAll(int fd, const std::string& text) {
  for (size_t sent = 0; sent < text.size();) {
    // MSG_NOSIGNAL turns a connection closed by the server into an error here, where SIGPIPE would
    // end the test process.
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

// Looks without waiting. Unread data makes it false just as a closed connection does, so replies
// have to be read first.
bool StillOpen(int fd) {
  pollfd watch{fd, POLLIN, 0};
  return poll(&watch, 1, 0) == 0;
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

HttpReply ReadReply(int fd) {
  HttpReply reply;
  // Up to the end of the body its Content-Length gives: the server may keep
  // the connection open after a reply to a malformed request.
  std::string text;
  char buffer[65536];
  size_t want = std::string::npos;
  while (text.size() < want) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (want != std::string::npos) continue;
    size_t end = text.find("\r\n\r\n");
    if (end != std::string::npos) {
      // A match behind the head's end is part of the body and is ignored. The 18 is the length of
      // the searched text: a head ending at 40 with a length of 5 gives 40 + 4 + 5 = 49 bytes to
      // read. Without the field, reading goes on until the server closes.
      const char* length = strcasestr(text.c_str(), "\r\nContent-Length: ");
      if (length != nullptr && length < text.c_str() + end)
        want = end + 4 + std::strtoul(length + 18, nullptr, 10);
    }
  }
  return ParseReply(text);
}

// Text that does not start as an HTTP/1.1 reply or lacks the empty line gives a default reply, so
// a reply cut off within its head never passes for a whole one.
HttpReply ParseReply(const std::string& text) {
  HttpReply reply;
  size_t end = text.find("\r\n\r\n");
  if (text.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return reply;
  reply.status = std::atoi(text.c_str() + 9);
  reply.headers = text.substr(0, end);
  reply.body = text.substr(end + 4);
  return reply;
}

namespace {

// A connection with `request` sent; the server may answer (and stop
// reading) before it is all sent.
int Send(int port, const std::string& request) {
  int fd = Connect(port);
  if (fd < 0) return -1;
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is still returned after a failed send, so that an early answer can be read.
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  return fd;
}

}  // namespace

HttpReply Exchange(int port, const std::string& request) {
  int fd = Send(port, request);
  if (fd < 0) return HttpReply();
  HttpReply reply = ReadReply(fd);
  close(fd);
  return reply;
}

// Returns the raw bytes up to the server's close, so several replies on one connection all show.
// `endSending` closes just the sending direction: the server sees the end of the request while its
// answer can still be read.
std::string ExchangeWhole(int port, const std::string& request, bool endSending) {
  int fd = Send(port, request);
  if (fd < 0) return std::string();
  if (endSending) shutdown(fd, SHUT_WR);
  std::string text = ReadAvailable(fd);
  close(fd);
  return text;
}

HttpReply Get(const Client& client, const std::string& target) {
  return Exchange(client.port,
                  "GET " + target + " HTTP/1.1\r\n" + client.Headers() + "Connection: close\r\n\r\n");
}

HttpReply Post(const Client& client, const std::string& target, const std::string& body,
               const std::string& contentType) {
  return Exchange(client.port, "POST " + target + " HTTP/1.1\r\n" + client.Headers() + "Content-Type: " +
                                   contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace QuillonTest
