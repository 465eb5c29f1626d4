// The user at the other end of a loopback connection, read from the
// kernel's socket table both ways.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quillon/PeerUser.h"

namespace Quillon {
namespace {

// A listener on a free loopback port.
class Listener {
 public:
  // The port in `address` stays zero, so bind lets the kernel pick a free one, and getsockname
  // then writes it back into the same struct. The calls run in that order and stop at the first
  // failure, which leaves m_port at 0 for the test to notice.
  Listener() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 8) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_port = ntohs(address.sin_port);
  }
  ~Listener() { close(m_fd); }
  uint16_t Port() const { return m_port; }
  // Accepts one connection and returns its client address.
  sockaddr_in Accept() {
    sockaddr_in client{};
    socklen_t length = sizeof client;
    m_accepted = accept(m_fd, reinterpret_cast<sockaddr*>(&client), &length);
    return client;
  }
  void CloseAccepted() { close(m_accepted); }

 private:
  int m_fd = -1, m_accepted = -1;
  uint16_t m_port = 0;
};

int ConnectTo(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

// kAny is tried beside the two single sources, so every expectation below must hold whichever
// table is asked for.
const SocketTable kTables[] = {SocketTable::kSocketDiag, SocketTable::kProcFile, SocketTable::kAny};

TEST(PeerUserTest, TheClientsOwnerIsFoundInEitherTable) {
  Listener listener;
  ASSERT_NE(listener.Port(), 0);
  const int client = ConnectTo(listener.Port());
  ASSERT_GE(client, 0);
  const sockaddr_in address = listener.Accept();
  for (SocketTable table : kTables) {
    // A preset other than the expected id: a lookup that returned true without setting the user
    // would fail the comparison with geteuid().
    uid_t user = 12345;
    std::string problem;
    EXPECT_TRUE(LoopbackPeerUser(address, listener.Port(), user, problem, table)) << problem;
    EXPECT_EQ(user, geteuid());
  }
  // A connection that is not there is not found, saying why.
  sockaddr_in other = address;
  // Flipping the lowest bit always gives a neighbouring port, 40000 to 40001 and 40001 to 40000,
  // with no overflow at either end of the range.
  other.sin_port = htons(ntohs(address.sin_port) ^ 1);
  for (SocketTable table : kTables) {
    uid_t user = 0;
    std::string problem;
    EXPECT_FALSE(LoopbackPeerUser(other, listener.Port(), user, problem, table));
    EXPECT_FALSE(problem.empty());
  }
  close(client);
  listener.CloseAccepted();
}

TEST(PeerUserTest, AConnectionOfAnotherUserIsThatUsers) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "only root can connect as another user";
  const uid_t stranger = nobody->pw_uid;
  Listener listener;
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The child must drop its own copy of the write end, or its read below would never see the
    // pipe end.
    close(done[1]);
    // The ids change before the socket is made, so that the connection belongs to the stranger.
    if (setresuid(stranger, stranger, stranger) != 0) _exit(1);
    const int fd = ConnectTo(listener.Port());
    char byte;
    // The read blocks until the parent closes done[1], which keeps the connection open during the
    // lookups; it then returns 0, and the child exits with 0. _exit skips the test runner's exit
    // handlers in the forked copy.
    _exit(fd >= 0 && read(done[0], &byte, 1) >= 0 ? 0 : 2);
  }
  close(done[0]);
  const sockaddr_in address = listener.Accept();
  for (SocketTable table : kTables) {
    uid_t user = 0;
    std::string problem;
    EXPECT_TRUE(LoopbackPeerUser(address, listener.Port(), user, problem, table)) << problem;
    EXPECT_EQ(user, stranger);
  }
  // This releases the child and has to come before waitpid: otherwise each process would wait for
  // the other.
  close(done[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  listener.CloseAccepted();
}

}  // namespace
}  // namespace Quillon
