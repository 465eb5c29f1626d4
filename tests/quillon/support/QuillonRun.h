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
  // Sends SIGTERM (when `signal` is true) and collects the program.
  void Finish(bool signal = true);
  int ExitCode() const { return m_exitCode; }  // -1 unless it exited normally
  const std::string& Out() const { return m_out; }
  const std::string& Errors() const { return m_errors; }

 private:
  pid_t m_pid = -1;
  int m_outFd = -1, m_errorsFd = -1;
  int m_exitCode = -1;
  std::string m_out, m_errors;
};

struct HttpReply {
  int status = 0;  // 0: no status line came back
  std::string headers;
  std::string body;
};

// Sends `request` (a whole HTTP request) to 127.0.0.1:port, reads until the
// server closes, and splits the reply.
HttpReply Exchange(int port, const std::string& request);
// A GET or POST with Host 127.0.0.1:port and "Connection: close".
HttpReply Get(int port, const std::string& target);
HttpReply Post(int port, const std::string& target, const std::string& body,
               const std::string& contentType = "application/x-www-form-urlencoded");

}  // namespace QuillonTest
