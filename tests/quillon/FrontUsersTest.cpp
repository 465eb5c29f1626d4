// Who gets in, and how the connections of users who may not are held: the
// front and the test extension's worker run in this process, and the test
// tells the front which local user each of its connections comes from.

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "quillon/ExtensionWorker.h"
#include "quillon/LoopbackFront.h"
#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"

namespace Quillon {
// Its own names, apart from those of the files it is compiled with.
namespace FrontUsersFile {
namespace {

using QuillonTest::Client;
using QuillonTest::HttpReply;

const std::string kKey(32, 'k');
// A user with no entry in the user database.
constexpr uid_t kStranger = 4242;

// Sets an environment variable for the life of a scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : m_name(name) {
    if (const char* previous = std::getenv(name)) m_previous = previous;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (m_previous.empty())
      unsetenv(m_name);
    else
      setenv(m_name, m_previous.c_str(), 1);
  }

 private:
  const char* m_name;
  std::string m_previous;
};

class FrontUsersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_front) m_front->Stop();
    if (m_serving.joinable()) m_serving.join();
    if (m_worker) m_worker->Stop();
  }

  void Start(const FrontLimits& limits = {}) {
    Extension extension;
    extension.name = "Test";
    extension.module = QuillonTest::TestExtension();
    extension.entry = "TestExtensionProc";
    extension.startRequest = "TestStartRequest";
    m_worker = std::make_unique<ExtensionWorker>(extension, QuillonTest::Program());
    m_front = std::make_unique<LoopbackFront>(
        std::map<std::string, ExtensionWorker*>{{"Test", m_worker.get()}}, kKey, limits,
        [this](const sockaddr_in& client, uint16_t, uid_t& user, std::string& problem) {
          std::lock_guard<std::mutex> guard(m_usersLock);
          auto found = m_users.find(ntohs(client.sin_port));
          if (found == m_users.end()) {
            problem = "not a connection of the test";
            return false;
          }
          user = found->second;
          return true;
        });
    std::string problem;
    ASSERT_TRUE(m_front->Listen(0, problem)) << problem;
    m_port = m_front->Port();
    m_serving = std::thread([this] { m_front->Serve(); });
  }

  // A connection to the front from `user`.
  int ConnectAs(uid_t user) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    {
      std::lock_guard<std::mutex> guard(m_usersLock);
      m_users[ntohs(address.sin_port)] = user;
    }
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  // The reply to a GET of `target` from `user`, with `cookie` ("name=value").
  HttpReply GetAs(uid_t user, const std::string& target, const std::string& cookie = "") {
    const int fd = ConnectAs(user);
    const std::string request =
        "GET " + target + " HTTP/1.1\r\n" + Client{m_port, cookie}.Headers() + "Connection: close\r\n\r\n";
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    // A guard against waiting for ever, not a pace: the front answers at once
    // or not at all.
    pollfd watch{fd, POLLIN, 0};
    HttpReply reply;
    if (poll(&watch, 1, 10000) == 1) reply = QuillonTest::ReadReply(fd);
    close(fd);
    return reply;
  }

  // The cookie the key gives `user`; empty when it gives none.
  std::string OpenAs(uid_t user) {
    const std::string cookie = GetAs(user, "/Test/?quillon-key=" + kKey).Header("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
  }

  int Calls(const std::string& cookie) {
    const std::string hooks = GetAs(geteuid(), "/Test/hooks", cookie).body;
    return std::atoi(hooks.c_str() + hooks.find("start=") + 6);
  }

  ZavoTest::ScopedRuntimeDir m_runtime;
  // Set before the front starts, restored once it stopped.
  std::optional<ScopedVariable> m_adminGroup;
  Platform::VirtualClock m_clock;
  Platform::ScopedClock m_scopedClock{m_clock};
  std::unique_ptr<ExtensionWorker> m_worker;
  std::unique_ptr<LoopbackFront> m_front;
  std::thread m_serving;
  int m_port = 0;
  std::mutex m_usersLock;
  std::map<uint16_t, uid_t> m_users;
};

TEST_F(FrontUsersTest, OnlyItsOwnUserRootAndAdministratorsGetIn) {
  // The group that "nobody" belongs to by its entry is the administrators',
  // and "daemon" is not in it.
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t member = nobody->pw_uid;
  const gid_t memberGroup = nobody->pw_gid;
  const passwd* daemonUser = getpwnam("daemon");
  ASSERT_NE(daemonUser, nullptr);
  const uid_t other = daemonUser->pw_uid;
  ASSERT_NE(daemonUser->pw_gid, memberGroup);
  const group* administrators = getgrgid(memberGroup);
  ASSERT_NE(administrators, nullptr);
  m_adminGroup.emplace("ZAVO_ADMIN_GROUP", administrators->gr_name);
  Start();

  const std::string own = OpenAs(geteuid());
  ASSERT_FALSE(own.empty());
  const int calls = Calls(own);
  const struct {
    const char* who;
    uid_t user;
    bool in;
  } cases[] = {
      {"root", 0, true},
      {"a member of the administrators' group", member, true},
      {"another user", other, false},
      {"a user the system has no entry for", kStranger, false},
  };
  int served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    if (c.user == geteuid()) continue;
    const HttpReply opened = GetAs(c.user, "/Test/?quillon-key=" + kKey);
    EXPECT_EQ(opened.status, c.in ? 303 : 403) << opened.body;
    EXPECT_EQ(opened.Header("Set-Cookie").empty(), !c.in) << opened.headers;
    // The cookie of another user does not let anyone in either.
    const HttpReply borrowed = GetAs(c.user, "/Test/echo", own);
    EXPECT_EQ(borrowed.status, 403) << borrowed.body;
    if (c.in) {
      const std::string cookie = opened.Header("Set-Cookie");
      EXPECT_EQ(GetAs(c.user, "/Test/echo", cookie.substr(0, cookie.find(';'))).status, 200);
      ++served;
    }
  }
  // None of the refused requests reached the extension.
  EXPECT_EQ(Calls(own), calls + 1 + served);
}

// Bodies one byte short of their length, so that each is held: one more
// than fit in what a user may have held at once. The front's clock stands
// still, so no body's deadline passes however slowly they come in.
TEST_F(FrontUsersTest, TheBodiesOneUserSendsAtOnceAreBounded) {
  FrontLimits limits;
  limits.bodyBytesPerClient = size_t(1) << 20;
  Start(limits);
  const std::string cookie = OpenAs(geteuid());
  ASSERT_FALSE(cookie.empty());
  const size_t length = 100000;
  const size_t count = limits.bodyBytesPerClient / (length - 1) + 1;
  const std::string head = "POST /Test/echo HTTP/1.1\r\n" + Client{m_port, cookie}.Headers() +
                           "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  std::vector<pollfd> held;
  for (size_t i = 0; i < count; ++i) {
    const int fd = ConnectAs(geteuid());
    QuillonTest::SendAll(fd, head + std::string(length - 1, 'b'));
    held.push_back({fd, POLLIN, 0});
  }
  // Exactly one is refused; the others are held, and each can still end.
  ASSERT_GT(poll(held.data(), held.size(), -1), 0);
  int refused = 0;
  for (pollfd& watch : held) {
    if (watch.revents == 0) continue;
    const HttpReply reply = QuillonTest::ReadReply(watch.fd);
    EXPECT_EQ(reply.status, 503);
    EXPECT_NE(reply.body.find("at once"), std::string::npos) << reply.body;
    close(watch.fd);
    watch.fd = -1;
    ++refused;
  }
  EXPECT_EQ(refused, 1);
  for (const pollfd& watch : held) {
    if (watch.fd < 0) continue;
    EXPECT_TRUE(QuillonTest::StillOpen(watch.fd));
    QuillonTest::SendAll(watch.fd, "b");
    const HttpReply reply = QuillonTest::ReadReply(watch.fd);
    EXPECT_EQ(reply.status, 200);
    // The extension echoes the whole body on a line of its own.
    EXPECT_NE(reply.body.find("\n" + std::string(length, 'b') + "\n"), std::string::npos) << reply.body.substr(0, 200);
    close(watch.fd);
  }
}

TEST_F(FrontUsersTest, UsersWhoMayNotGetInCannotCrowdOutTheAdministrator) {
  FrontLimits limits;
  limits.maxConnections = 32;
  limits.connectionsPerClient = 16;
  limits.connectionsOfOthers = 4;
  Start(limits);
  const std::string own = OpenAs(geteuid());
  ASSERT_FALSE(own.empty());
  // Many users that may not get in, each with many connections that send
  // nothing.
  std::vector<int> held;
  for (uid_t user = kStranger; user < kStranger + 20; ++user) {
    for (int i = 0; i < 8; ++i) held.push_back(ConnectAs(user));
  }
  // The administrator is served at once: no deadline had to pass.
  EXPECT_EQ(GetAs(geteuid(), "/Test/still", own).status, 200);
  EXPECT_EQ(m_clock.Elapsed(), 0);
  // Each of theirs was answered as soon as it was taken, and ended.
  for (int fd : held) {
    pollfd watch{fd, POLLIN, 0};
    ASSERT_EQ(poll(&watch, 1, 0), 1);
    char buffer[4096];
    std::string text;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    EXPECT_EQ(text.rfind("HTTP/1.1 403 ", 0), 0u) << text;
    EXPECT_EQ(text.find("HTTP/1.1", 1), std::string::npos) << text;
    close(fd);
  }
}

}  // namespace
}  // namespace FrontUsersFile
}  // namespace Quillon
