// The front's deadlines, on a virtual clock: the front and the test
// extension's worker run in this process, and time moves only when the test
// moves it.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/Clock.h"
#include "quillon/ExtensionWorker.h"
#include "quillon/LoopbackFront.h"
#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"

namespace Quillon {
// Its own names, apart from those of the files it is compiled with.
namespace FrontDeadlineFile {
namespace {

using QuillonTest::Client;
using QuillonTest::Get;

class FrontDeadlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Extension extension;
    extension.name = "Test";
    extension.module = QuillonTest::TestExtension();
    extension.entry = "TestExtensionProc";
    m_worker = std::make_unique<ExtensionWorker>(extension, QuillonTest::Program());
    m_front = std::make_unique<LoopbackFront>(
        std::map<std::string, ExtensionWorker*>{{"Test", m_worker.get()}}, std::string(32, 'k'), m_limits);
    std::string problem;
    ASSERT_TRUE(m_front->Listen(0, problem)) << problem;
    m_serving = std::thread([this] { m_front->Serve(); });
    m_client.port = m_front->Port();
    const std::string cookie =
        Get(m_client, "/Test/?quillon-key=" + std::string(32, 'k')).Header("Set-Cookie");
    m_client.cookie = cookie.substr(0, cookie.find(';'));
    ASSERT_FALSE(m_client.cookie.empty());
  }

  void TearDown() override {
    m_front->Stop();
    if (m_serving.joinable()) m_serving.join();
    m_worker->Stop();
  }

  // Moves the clock, then lets the front look at it: after two requests one
  // after the other, it has gone over its connections at least once since.
  void Pass(int64_t milliseconds) {
    m_clock.Advance(milliseconds);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Get(m_client, "/Test/still").status, 200);
  }

  int Open(const std::string& sent) {
    const int fd = QuillonTest::Connect(m_client.port);
    EXPECT_GE(fd, 0);
    if (!sent.empty()) EXPECT_EQ(send(fd, sent.data(), sent.size(), MSG_NOSIGNAL), ssize_t(sent.size()));
    return fd;
  }

  // Waits for the front to end the connection (its reply, if any, first).
  static bool Ended(int fd) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    }
    close(fd);
    return n == 0;
  }

  ZavoTest::ScopedRuntimeDir m_runtime;
  Platform::VirtualClock m_clock;
  Platform::ScopedClock m_scopedClock{m_clock};
  FrontLimits m_limits;
  std::unique_ptr<ExtensionWorker> m_worker;
  std::unique_ptr<LoopbackFront> m_front;
  std::thread m_serving;
  Client m_client;
};

TEST_F(FrontDeadlineTest, ConnectionsThatDoNotBringTheirRequestInTimeAreClosed) {
  const int head = m_limits.headSeconds * 1000, body = m_limits.bodySeconds * 1000;
  ASSERT_LT(head, body);
  const int silent = Open("");
  const int slowHead = Open("GET /Test/echo HTTP/1.1\r\nHost: 127.0.0.1");
  const int slowBody =
      Open("POST /Test/echo HTTP/1.1\r\n" + m_client.Headers() + "Content-Length: 10\r\n\r\nabc");
  // A connection carries one request: none stays idle after its reply.
  const int answered = Open("GET /Test/size?5 HTTP/1.1\r\n" + m_client.Headers() + "\r\n");
  EXPECT_EQ(QuillonTest::ReadReply(answered).status, 200);
  EXPECT_TRUE(Ended(answered));
  // The front takes in what was sent before time moves.
  Pass(0);

  Pass(head - 1000);
  for (int fd : {silent, slowHead, slowBody}) EXPECT_TRUE(QuillonTest::StillOpen(fd)) << fd;
  // Trickling bytes does not move the deadline of a head.
  ASSERT_EQ(send(slowHead, ":", 1, MSG_NOSIGNAL), 1);
  Pass(2000);
  for (int fd : {silent, slowHead}) EXPECT_TRUE(Ended(fd)) << fd;
  EXPECT_TRUE(QuillonTest::StillOpen(slowBody));
  Pass(body - head);
  EXPECT_TRUE(Ended(slowBody));
}

TEST_F(FrontDeadlineTest, ARequestAtItsExtensionHasNoDeadline) {
  // The reply is held back by its size: the client does not read it.
  const int waiting = Open("GET /Test/size?20000000 HTTP/1.1\r\n" + m_client.Headers() + "\r\n");
  pollfd replying{waiting, POLLIN, 0};
  ASSERT_EQ(poll(&replying, 1, -1), 1);
  Pass((m_limits.bodySeconds + m_limits.headSeconds) * 1000);
  std::string reply;
  char buffer[65536];
  ssize_t n;
  while (reply.find("\r\n\r\n") == std::string::npos ||
         reply.size() - reply.find("\r\n\r\n") - 4 < 20000000) {
    if ((n = read(waiting, buffer, sizeof buffer)) <= 0) break;
    reply.append(buffer, size_t(n));
  }
  EXPECT_EQ(reply.size() - reply.find("\r\n\r\n") - 4, 20000000u);
  close(waiting);
}

}  // namespace
}  // namespace FrontDeadlineFile
}  // namespace Quillon
