#pragma once
// Named pipes: Unix domain sockets (SOCK_SEQPACKET, one message per send) at
// <runtime dir>/<name>.pipe. One listener holds a name at a time. Each end
// accepts the other only when the peer's user id (SO_PEERCRED) is its own or
// root. Every wait for the peer is bounded by a deadline in milliseconds on
// Platform::GetClock(); only Accept waits without limit.
//
// A connection or listener is used by one thread at a time. Failures leave a
// one-line reason in Problem() and the system error, where there is one, in
// Error().

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

enum class PipeResult {
  kOk,
  kNoPipe,       // nobody listens on the name (no socket, or one left behind)
  kBusy,         // the listener's queue stayed full for the whole wait
  kRefusedPeer,  // the peer runs as another user than ours or root
  kEndOfStream,  // the peer closed the connection
  kTimedOut,     // the deadline passed
  kTooLong,      // a message longer than the caller reads
  kFailed,       // another system failure, or an allocation that failed
};

// Largest message a send puts on the socket; longer data goes as several.
constexpr size_t kPipeMessageBytes = 32 * 1024;
// Clients that may queue for a listener before a connect finds it busy.
constexpr int kPipeBacklog = 8;

// One or more of [A-Za-z0-9_.-], but not "." or "..".
bool IsValidPipeName(const std::string& name);

// The deadline `milliseconds` from now on Platform::GetClock().
int64_t PipeDeadline(int64_t milliseconds);

class PipeConnection {
 public:
  PipeConnection() = default;
  ~PipeConnection();
  PipeConnection(const PipeConnection&) = delete;
  PipeConnection& operator=(const PipeConnection&) = delete;

  // Connects to the listener of `name`. While its queue is full, tries again
  // until `busyWaitMilliseconds` have passed (kBusy). kNoPipe when nobody
  // listens; kRefusedPeer when the listener runs as another user.
  PipeResult Connect(const std::string& name, uint32_t busyWaitMilliseconds);

  bool IsOpen() const { return m_fd >= 0; }
  void Close();

  // Sends `size` bytes as one message (at most kPipeMessageBytes; a zero-size
  // message is refused, since the peer would read it as the end of stream).
  PipeResult SendMessage(const void* bytes, size_t size, int64_t deadline);
  // Sends `size` bytes as messages of at most kPipeMessageBytes.
  PipeResult Send(const void* bytes, size_t size, int64_t deadline);
  // Receives one message that must be exactly `size` bytes long.
  PipeResult ReceiveMessage(void* buffer, size_t size, int64_t deadline);
  // Appends exactly `size` bytes to `out`, gathered from as many messages as
  // it takes; `out` grows as bytes arrive, never by `size` at once. A message
  // that reaches past `size` is kTooLong. On failure `out` holds what it held
  // before.
  PipeResult Receive(std::string& out, size_t size, int64_t deadline);

  const std::string& Problem() const { return m_problem; }
  int Error() const { return m_error; }

 private:
  friend class PipeListener;
  PipeResult Fail(PipeResult result, int error, const std::string& reason);
  PipeResult WaitFor(short events, int64_t deadline);

  int m_fd = -1;
  int m_error = 0;
  std::string m_problem;
};

class PipeListener {
 public:
  PipeListener() = default;
  // Removes the socket and gives up the name.
  ~PipeListener();
  PipeListener(const PipeListener&) = delete;
  PipeListener& operator=(const PipeListener&) = delete;

  // Creates the one instance of `name`. False when another listener, in this
  // process or another, holds the name, or the socket cannot be made.
  bool Open(const std::string& name);
  // Waits without limit for the next client and connects `connection` to it.
  // A client of another user is closed at once (kRefusedPeer).
  PipeResult Accept(PipeConnection& connection);

  const std::string& Problem() const { return m_problem; }
  int Error() const { return m_error; }

 private:
  bool Fail(int error, const std::string& reason);

  int m_fd = -1;
  int m_lockFd = -1;
  std::string m_path;
  int m_error = 0;
  std::string m_problem;
};

}  // namespace Platform
