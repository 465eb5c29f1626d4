/*
 * Carries messages between processes of one machine over Unix SOCK_SEQPACKET sockets whose paths
 * lie in the runtime directory. PipeListener::Open takes a lock file, binds the socket and
 * listens; Accept and PipeConnection::Connect then each produce a connected descriptor, which both
 * sides check with PeerAccepted before using it. The descriptors of a connection are non-blocking:
 * sends and receives try the system call first and go to WaitFor when it reports EAGAIN. Deadlines
 * are absolute times on the clock, so one deadline can cover a whole series of calls. Failures
 * pass through Fail, which stores the error and the reason.
 */
#include "platform/NamedPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/Clock.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeDir.h"

namespace Platform {
namespace {

// A poll never outlasts this, so a deadline on a virtual clock that a test
// moves on is noticed soon after.
constexpr int kPollSliceMilliseconds = 50;
// Pause between two connect attempts while the listener's queue is full.
constexpr uint32_t kBusyRetryMilliseconds = 50;

std::string SystemText(int error) { return std::strerror(error); }

// Turns a pipe name into its path and socket address. The name is checked before it becomes part
// of a path, and the runtime directory is looked up again on each call.
bool SocketAddress(const std::string& name, sockaddr_un& address, std::string& path, int& error,
                   std::string& reason) {
  if (!IsValidPipeName(name)) {
    error = EINVAL;
    reason = "the pipe name \"" + name + "\" is refused: only letters, digits, '_', '.' and '-' are allowed";
    return false;
  }
  std::string directory;
  std::string problem;
  if (!RuntimeDirectory(directory, &problem)) {
    error = EACCES;
    reason = problem + " (pipe " + name + ")";
    return false;
  }
  path = directory + "/" + name + ".pipe";
  address = {};
  address.sun_family = AF_UNIX;
  // Uses >= because the terminating zero must fit as well: with Linux's 108-byte sun_path, a path
  // of 107 characters passes and the copy below writes 108 bytes, while one of 108 is refused.
  if (path.size() >= sizeof address.sun_path) {
    error = ENAMETOOLONG;
    reason = "the socket path " + path + " is too long";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Anyone else could feed the engine requests, or answer ours with pages of
// their making.
bool PeerAccepted(int fd, int& error, std::string& reason) {
  // The kernel records these credentials, so the peer cannot choose what is read here. Root is
  // accepted besides our own effective user.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    error = errno;
    reason = "the pipe peer's user cannot be read: " + SystemText(error);
    return false;
  }
  uid_t self = geteuid();
  if (peer.uid == self || peer.uid == 0) return true;
  error = EACCES;
  reason = "the pipe peer runs as user " + std::to_string(peer.uid) + ", not as user " +
           std::to_string(self) + " or root";
  return false;
}

}  // namespace

bool IsValidPipeName(const std::string& name) {
  // The mutex rule without its optional "Global\" prefix.
  return name.find('\\') == std::string::npos && IsValidMutexName(name);
}

// Yields a point in time rather than a duration, so retries and further messages do not extend the
// wait.
int64_t PipeDeadline(int64_t milliseconds) { return GetClock().MillisecondsSinceStart() + milliseconds; }

PipeConnection::~PipeConnection() { Close(); }

// May be called repeatedly: m_fd goes back to -1, so a second call or the destructor does not
// close a descriptor number that has since been reused.
void PipeConnection::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

// Returns the result it is given, so a caller can record the failure and return in one statement.
PipeResult PipeConnection::Fail(PipeResult result, int error, const std::string& reason) {
  m_error = error;
  m_problem = reason;
  return result;
}

// Drops an existing connection first, even when the new attempt then fails. Each attempt uses a
// fresh socket, closed again on failure.
PipeResult PipeConnection::Connect(const std::string& name, uint32_t busyWaitMilliseconds) {
  Close();
  m_error = 0;
  m_problem.clear();
  sockaddr_un address;
  std::string path, reason;
  int error = 0;
  if (!SocketAddress(name, address, path, error, reason)) return Fail(PipeResult::kFailed, error, reason);

  int64_t deadline = PipeDeadline(busyWaitMilliseconds);
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Fail(PipeResult::kFailed, errno, "no socket for the pipe: " + SystemText(errno));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      m_fd = fd;
      break;
    }
    error = errno;
    close(fd);
    if (error == EINTR) continue;
    if (error == ENOENT || error == ECONNREFUSED) {
      return Fail(PipeResult::kNoPipe, error, "no server listens on the pipe " + name);
    }
    // On a non-blocking Unix socket EAGAIN means that the listener's backlog is full, the one case
    // that is worth waiting for.
    if (error != EAGAIN) {
      return Fail(PipeResult::kFailed, error, "the pipe " + name + " cannot be opened: " + SystemText(error));
    }
    // Checked after the attempt, so a wait of 0 still tries once. With a wait of 120 ms and
    // negligible time spent connecting, attempts fall at 0, 50, 100 and 150 ms, and the last one
    // reports kBusy.
    if (GetClock().MillisecondsSinceStart() >= deadline) {
      return Fail(PipeResult::kBusy, error,
                  "the pipe " + name + " stayed busy for " + std::to_string(busyWaitMilliseconds) + " ms");
    }
    GetClock().SleepMilliseconds(kBusyRetryMilliseconds);
  }
  // No data has been exchanged yet, so a refused server has received nothing from us.
  if (!PeerAccepted(m_fd, error, reason)) {
    Close();
    return Fail(PipeResult::kRefusedPeer, error, reason);
  }
  return PipeResult::kOk;
}

// Waits in slices of at most 50 ms and reads the clock again before each. A result of kOk only
// means that the call is worth repeating, which is why callers loop. The minimum also keeps a
// distant deadline within the range of poll's int argument.
PipeResult PipeConnection::WaitFor(short events, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - GetClock().MillisecondsSinceStart();
    if (left <= 0) return Fail(PipeResult::kTimedOut, ETIMEDOUT, "the pipe peer did not answer in time");
    pollfd watch{m_fd, events, 0};
    int ready = poll(&watch, 1, static_cast<int>(std::min<int64_t>(left, kPollSliceMilliseconds)));
    // Hang-ups and errors count as ready: the next send or receive names them.
    if (ready > 0) return PipeResult::kOk;
    if (ready < 0 && errno != EINTR) {
      return Fail(PipeResult::kFailed, errno, "waiting on the pipe failed: " + SystemText(errno));
    }
  }
}

// Attempts the send before looking at the deadline, so a message that fits at once is sent even
// when the deadline has passed.
PipeResult PipeConnection::SendMessage(const void* bytes, size_t size, int64_t deadline) {
  if (m_fd < 0) return Fail(PipeResult::kFailed, EBADF, "the pipe is not connected");
  if (size == 0 || size > kPipeMessageBytes) {
    return Fail(PipeResult::kFailed, EINVAL, "a pipe message of " + std::to_string(size) + " bytes");
  }
  for (;;) {
    // MSG_NOSIGNAL turns a vanished peer into EPIPE; without it the default action of SIGPIPE
    // would end the process.
    ssize_t sent = send(m_fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return PipeResult::kOk;  // a packet goes whole or not at all
    int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN) {
      if (PipeResult waited = WaitFor(POLLOUT, deadline); waited != PipeResult::kOk) return waited;
      continue;
    }
    if (error == EPIPE || error == ECONNRESET) {
      return Fail(PipeResult::kEndOfStream, error, "the pipe peer closed the connection");
    }
    return Fail(PipeResult::kFailed, error, "sending on the pipe failed: " + SystemText(error));
  }
}

// Cuts the data into messages under one shared deadline: 70000 bytes go as 32768, 32768 and 4464.
// When a later part fails, the earlier ones have already been sent and the peer may hold an
// incomplete series. A size of 0 sends nothing and gives kOk.
PipeResult PipeConnection::Send(const void* bytes, size_t size, int64_t deadline) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    size_t part = std::min(size, kPipeMessageBytes);
    if (PipeResult sent = SendMessage(next, part, deadline); sent != PipeResult::kOk) return sent;
    next += part;
    size -= part;
  }
  return PipeResult::kOk;
}

PipeResult PipeConnection::ReceiveMessage(void* buffer, size_t size, int64_t deadline) {
  if (m_fd < 0) return Fail(PipeResult::kFailed, EBADF, "the pipe is not connected");
  for (;;) {
    iovec part{buffer, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t got = recvmsg(m_fd, &message, MSG_DONTWAIT);
    if (got > 0) {
      // A packet socket discards whatever did not fit in the buffer, so the rest of a long message
      // cannot be fetched by another read. recvmsg is used because it reports this through
      // MSG_TRUNC.
      if ((message.msg_flags & MSG_TRUNC) != 0) {
        return Fail(PipeResult::kTooLong, EMSGSIZE,
                    "a pipe message longer than the " + std::to_string(size) + " bytes expected");
      }
      if (static_cast<size_t>(got) != size) {
        return Fail(PipeResult::kFailed, EPROTO,
                    "a pipe message of " + std::to_string(got) + " bytes where " + std::to_string(size) +
                        " were expected");
      }
      return PipeResult::kOk;
    }
    // SOCK_SEQPACKET never carries an empty message of ours: 0 is the end.
    if (got == 0) return Fail(PipeResult::kEndOfStream, 0, "the pipe peer closed the connection");
    int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN) {
      if (PipeResult waited = WaitFor(POLLIN, deadline); waited != PipeResult::kOk) return waited;
      continue;
    }
    if (error == ECONNRESET)
      return Fail(PipeResult::kEndOfStream, error, "the pipe peer closed the connection");
    return Fail(PipeResult::kFailed, error, "reading the pipe failed: " + SystemText(error));
  }
}

// Extends `out` by at most 32 KiB before each read and trims it to what arrived, so a large
// announced size costs no memory until data comes. The message boundaries need not match the
// sender's parts, as long as none crosses the end of `size`.
PipeResult PipeConnection::Receive(std::string& out, size_t size, int64_t deadline) {
  if (m_fd < 0) return Fail(PipeResult::kFailed, EBADF, "the pipe is not connected");
  const size_t start = out.size();
  // Restores the caller's string on failure; the bytes already taken from the socket are lost to
  // the caller.
  auto undo = [&](PipeResult result) {
    out.resize(start);
    return result;
  };
  size_t got = 0;
  while (got < size) {
    // For 70000 bytes sent by Send the room is 32768, 32768 and then 4464; a last message of 5000
    // bytes would be truncated and end in kTooLong.
    size_t room = std::min(size - got, kPipeMessageBytes);
    try {
      out.resize(start + got + room);
    } catch (const std::bad_alloc&) {
      return undo(Fail(PipeResult::kFailed, ENOMEM, "no memory for " + std::to_string(size) + " bytes"));
    } catch (const std::length_error&) {
      return undo(Fail(PipeResult::kFailed, ENOMEM, "no memory for " + std::to_string(size) + " bytes"));
    }
    iovec part{out.data() + start + got, room};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t read = recvmsg(m_fd, &message, MSG_DONTWAIT);
    if (read > 0) {
      if ((message.msg_flags & MSG_TRUNC) != 0) {
        return undo(Fail(PipeResult::kTooLong, EMSGSIZE,
                         "a pipe message runs past the " + std::to_string(size) + " bytes announced"));
      }
      got += static_cast<size_t>(read);
      out.resize(start + got);
      continue;
    }
    // Drops the unused room before the outcome is examined, so a retry extends the string again
    // from the bytes really received.
    out.resize(start + got);
    if (read == 0) {
      return undo(Fail(PipeResult::kEndOfStream, 0,
                       "the pipe peer closed the connection after " + std::to_string(got) + " of " +
                           std::to_string(size) + " bytes"));
    }
    int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN) {
      if (PipeResult waited = WaitFor(POLLIN, deadline); waited != PipeResult::kOk) return undo(waited);
      continue;
    }
    if (error == ECONNRESET) {
      return undo(Fail(PipeResult::kEndOfStream, error, "the pipe peer closed the connection"));
    }
    return undo(Fail(PipeResult::kFailed, error, "reading the pipe failed: " + SystemText(error)));
  }
  return PipeResult::kOk;
}

// m_fd is set only after bind and listen have succeeded, so the path removed here is that of a
// socket this object created.
PipeListener::~PipeListener() {
  if (m_fd >= 0) {
    // Still ours: the name's lock is held until after the socket is gone.
    unlink(m_path.c_str());
    close(m_fd);
  }
  // Closing the descriptor gives up the flock. The lock file stays on disk: if it were removed,
  // two servers could lock different files under the same name.
  if (m_lockFd >= 0) close(m_lockFd);
}

bool PipeListener::Fail(int error, const std::string& reason) {
  m_error = error;
  m_problem = reason;
  return false;
}

bool PipeListener::Open(const std::string& name) {
  if (m_fd >= 0 || m_lockFd >= 0) return Fail(EISCONN, "the listener is open already");
  sockaddr_un address;
  std::string reason;
  int error = 0;
  if (!SocketAddress(name, address, m_path, error, reason)) return Fail(error, reason);

  // The lock file decides who owns the name; a socket file alone cannot
  // tell a live server from one that died.
  std::string lockPath = m_path + ".lock";
  // O_NOFOLLOW refuses a symbolic link in place of the lock file, and O_CLOEXEC keeps a program
  // started later from inheriting the descriptor and with it the lock.
  int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd < 0) return Fail(errno, "the pipe's lock file cannot be opened: " + SystemText(errno));
  struct stat info {};
  // Examines the opened descriptor instead of the path, so the file checked is the file that gets
  // locked.
  if (fstat(lockFd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(lockFd);
    return Fail(EACCES, "the pipe's lock file " + lockPath + " is not a file of this user");
  }
  // flock belongs to the open file, not to the process, so a second listener in this same process
  // is turned away too.
  if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    int flockError = errno;
    close(lockFd);
    if (flockError == EWOULDBLOCK) return Fail(EADDRINUSE, "another server holds the pipe " + name);
    return Fail(flockError, "the pipe's lock file cannot be locked: " + SystemText(flockError));
  }
  m_lockFd = lockFd;

  // bind fails on a path that exists, so a socket left by a dead server must go first. This has to
  // follow the lock, or it could remove the socket of a live server.
  if (unlink(m_path.c_str()) != 0 && errno != ENOENT) {
    return Fail(errno, "the old socket " + m_path + " cannot be removed: " + SystemText(errno));
  }
  // Left blocking, unlike the connections, so that Accept can wait without limit.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(errno, "no socket for the pipe: " + SystemText(errno));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, kPipeBacklog) != 0) {
    // Saved first, since close and unlink may change errno.
    error = errno;
    close(fd);
    unlink(m_path.c_str());
    return Fail(error, "the pipe " + name + " cannot be created: " + SystemText(error));
  }
  m_fd = fd;
  return true;
}

PipeResult PipeListener::Accept(PipeConnection& connection) {
  connection.Close();
  if (m_fd < 0) {
    Fail(EBADF, "the listener is not open");
    return PipeResult::kFailed;
  }
  for (;;) {
    int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // A client that gave up while queued (ECONNABORTED) is no failure of the listener; the wait
      // goes on with the next one.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      Fail(errno, "accepting a pipe client failed: " + SystemText(errno));
      return PipeResult::kFailed;
    }
    int error = 0;
    std::string reason;
    if (!PeerAccepted(fd, error, reason)) {
      close(fd);
      // The reason is stored in the listener, not in the connection, which stays closed. The
      // listener itself remains usable for another Accept.
      Fail(error, reason);
      return PipeResult::kRefusedPeer;
    }
    connection.m_fd = fd;
    connection.m_error = 0;
    connection.m_problem.clear();
    return PipeResult::kOk;
  }
}

}  // namespace Platform
