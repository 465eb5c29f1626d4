/*
 * Forks children that take on the account "nobody" and act as one end of a Unix-domain packet
 * socket. Pipes carry the timing: a child writes one byte once it listens or is connected, and the
 * parent blocks until that byte or the end of file that a dead child leaves. Children leave
 * through _exit, so the parent's exit handlers and buffered output are not run twice.
 */
#include "tests/support/ForeignPeer.h"

#include <poll.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ZavoTest {
namespace {

// Answers 0, which is root's own id, when the account does not exist; CanActAsAnotherUser reads
// that as a no.
uid_t Nobody() {
  const passwd* entry = getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 0;
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The last byte stays zero from the initialisation, so a longer path is cut but still
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// The peer credentials a socket records are the effective user's; the file
// system user stays root so the child can still reach the private directory.
bool BecomeNobodyKeepingFileAccess() {
  uid_t nobody = Nobody();
  // The saved id stays 0, which is what permits setfsuid(0) afterwards. The order matters, as
  // changing the effective id moves the file system id with it.
  if (setresuid(nobody, nobody, 0) != 0) return false;
  setfsuid(0);
  return setfsuid(0) == 0;  // answers the value before: shows whether the first call took
}

}  // namespace

bool CanActAsAnotherUser() { return geteuid() == 0 && Nobody() != 0; }

ForeignListener::ForeignListener(const std::string& path) {
  int control[2], ready[2];
  if (pipe(control) != 0 || pipe(ready) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    // While the child held its own copy of this end, the parent's close would never show up as a
    // hang-up.
    close(control[1]);
    close(ready[0]);
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address = Address(path);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    // Linux records a listener's credentials at listen, so the change of user has to come first;
    // bind still ran as root.
    if (!BecomeNobodyKeepingFileAccess() || listen(fd, 8) != 0) _exit(3);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(4);
    for (;;) {
      pollfd watch[2] = {{fd, POLLIN, 0}, {control[0], POLLIN, 0}};
      if (poll(watch, 2, -1) < 0 && errno != EINTR) _exit(5);
      // poll reports a hang-up even though only POLLIN was asked for.
      if (watch[1].revents != 0) _exit(0);
      if (watch[0].revents != 0) {
        int client = accept(fd, nullptr, nullptr);
        if (client >= 0) close(client);
      }
    }
  }
  close(control[0]);
  // Without this the read below would wait forever if the child died early.
  close(ready[1]);
  control_ = control[1];
  char byte = 0;
  ready_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
}

ForeignListener::~ForeignListener() {
  // Closing comes first, since the child ends only on that hang-up and waitpid would otherwise
  // block.
  close(control_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

pid_t StartForeignClient(const std::string& path) {
  int connected[2];
  if (pipe(connected) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child != 0) {
    close(connected[1]);
    char byte = 0;
    bool ok = child > 0 && read(connected[0], &byte, 1) == 1;
    close(connected[0]);
    // Collects a child that failed to connect, because the caller gets no pid to wait for.
    if (!ok && child > 0) waitpid(child, nullptr, 0);
    return ok ? child : -1;
  }
  close(connected[0]);
  if (!BecomeNobodyKeepingFileAccess()) _exit(2);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address = Address(path);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
  char byte = 1;
  if (write(connected[1], &byte, 1) != 1) _exit(2);
  const unsigned char length[8] = {0};
  send(fd, length, sizeof length, MSG_NOSIGNAL);
  char answer[64];
  ssize_t got = recv(fd, answer, sizeof answer, 0);
  _exit(got > 0 ? 1 : 0);
}

int WaitForForeignClient(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ZavoTest
