#pragma once
// The quillon program started for a test, and a plain HTTP client over
// loopback that sends requests byte for byte as written.

#include <sys/types.h>

#include <string>
#include <vector>

namespace QuillonTest {

// The quillon program of this build (QUILLON_PROGRAM, else beside the tests).
std::string Program();
// The test extension libraries of this build.
std::string TestExtension();
std::string BrokenExtension();

struct HttpReply {
  int status = 0;  // 0: no status line came back
  std::string headers;
  std::string body;
  // The value of the first header of the name (compared without case), or "".
  std::string Header(const std::string& name) const;
};

// A client of one quillon: its port and the cookie that opening the printed
// address gave (empty: requests go without one).
struct Client {
  int port = 0;
  std::string cookie;  // "name=value"
  // The Host line and, when there is a cookie, the Cookie line, each ended
  // by CRLF.
  std::string Headers() const;
};

class QuillonRun {
 public:
  // Starts `quillon --config CONFIG --port PORT` plus `extra`.
  QuillonRun(const std::string& config, int port, std::vector<std::string> extra = {});
  ~QuillonRun();  // stops it if still running
  QuillonRun(const QuillonRun&) = delete;
  QuillonRun& operator=(const QuillonRun&) = delete;

  // Reads standard output up to the first "serving" line and returns the
  // port in it; 0 when the program ended first.
  int WaitServing();
  // The address of the first "serving" line, and the key in it ("" when the
  // line has none).
  const std::string& Address() const { return m_address; }
  const std::string& Key() const { return m_key; }
  // Opens the printed address as a browser does on its first visit and
  // returns a client that carries the cookie it was given (none when the
  // address has no key or the cookie was refused).
  Client OpenPrintedAddress() const;
  // Sends SIGTERM (when `signal` is true) and collects the program.
  void Finish(bool signal = true);
  pid_t Pid() const { return m_pid; }
  int ExitCode() const { return m_exitCode; }  // -1 unless it exited normally
  const std::string& Out() const { return m_out; }
  const std::string& Errors() const { return m_errors; }

 private:
  pid_t m_pid = -1;
  int m_outFd = -1, m_errorsFd = -1;
  int m_exitCode = -1;
  int m_port = 0;
  std::string m_out, m_errors, m_address, m_key;
};

// The processes whose parent is `parent` (quillon's extension hosts).
std::vector<pid_t> ChildrenOf(pid_t parent);
// Ends the process with SIGKILL and waits for its end (not for its parent to
// collect it); false when it cannot be watched.
bool KillAndWaitForEnd(pid_t pid);

// A connection to 127.0.0.1:port; -1 when it cannot be made.
int Connect(int port);
// Sends what the server takes of `text`; a server that stops reading
// (having answered) ends it.
void SendAll(int fd, const std::string& text);
// True while the server keeps the connection: nothing came back on it, not
// even its end.
bool StillOpen(int fd);
// Sends `request` (a whole HTTP request) to 127.0.0.1:port, reads until the
// server closes or the reply's Content-Length is in, and splits the reply.
HttpReply Exchange(int port, const std::string& request);
// Reads one reply from a connected socket as Exchange does.
HttpReply ReadReply(int fd);
// Sends `request` as Exchange does and returns every byte that comes back
// until the server ends the connection. With `endSending`, the client ends
// its side once the request is sent, as a client that sends nothing more may.
std::string ExchangeWhole(int port, const std::string& request, bool endSending = false);
// The reply at the start of `text`.
HttpReply ParseReply(const std::string& text);
// A GET or POST with the client's Host and cookie and "Connection: close".
HttpReply Get(const Client& client, const std::string& target);
HttpReply Post(const Client& client, const std::string& target, const std::string& body,
               const std::string& contentType = "application/x-www-form-urlencoded");
// The same without a cookie.
inline HttpReply Get(int port, const std::string& target) { return Get(Client{port, ""}, target); }

}  // namespace QuillonTest
