#pragma once
// Pipe peers that run as another user, for the tests of the peer check. They
// use raw sockets, as a stranger's program would, in child processes that
// drop to the user "nobody"; only root can make them.

#include <sys/types.h>

#include <string>

namespace ZavoTest {

// True when this process can start peers as another user (it runs as root
// and the user "nobody" exists).
bool CanActAsAnotherUser();

// A listener on the socket `path`, made by a child process that listens as
// another user and closes every client it accepts. Stops with the object.
class ForeignListener {
 public:
  explicit ForeignListener(const std::string& path);
  ~ForeignListener();
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;
  // True once the child listens.
  bool Ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  int control_ = -1;  // closing it tells the child to end
  bool ready_ = false;
};

// Starts a child that connects to the socket `path` as another user, sends
// an 8-byte message and waits for the end of stream. Returns once the child
// is connected (-1 when it could not connect). Answer it from this process
// (Accept, ServeRequest), then collect it with WaitForForeignClient.
pid_t StartForeignClient(const std::string& path);
// The child's exit code: 0 when it was connected and got no answer before the
// end of stream, 1 when it got an answer, 2 when it could not connect.
int WaitForForeignClient(pid_t child);

}  // namespace ZavoTest
