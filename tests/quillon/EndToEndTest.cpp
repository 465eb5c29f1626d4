// The quillon program over real HTTP on loopback, serving the test
// extensions from a registry file on a private runtime directory.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/NamedMutex.h"
#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"

using QuillonTest::Exchange;
using QuillonTest::Get;
using QuillonTest::HttpReply;
using QuillonTest::Post;
using QuillonTest::QuillonRun;

namespace {

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_config = m_dir.Path() + "/quillon.conf";
    std::ofstream(m_config) << "[Apps\\Test]\n"
                            << "Module = " << QuillonTest::TestExtension() << "\n"
                            << "Entry = TestExtensionProc\n"
                            << "UrlBase = html\n"
                            << "InitSession = TestInitSession\n"
                            << "StartRequest = TestStartRequest\n"
                            << "EndRequest = TestEndRequest\n"
                            << "[Apps\\Broken]\n"
                            << "Module = " << QuillonTest::BrokenExtension() << "\n"
                            << "Entry = TestExtensionProc\n"
                            << "[Apps\\NoEntry]\n"
                            << "Module = " << QuillonTest::TestExtension() << "\n"
                            << "Entry = NoSuchProc\n"
                            << "[Apps\\Absent]\n"
                            << "Module = absent.so\n"
                            << "Entry = TestExtensionProc\n";
  }

  void TearDown() override {
    if (!m_run || !HasFailure()) return;
    m_run->Finish();
    std::printf("quillon's output:\n%s\nits errors:\n%s\n", m_run->Out().c_str(), m_run->Errors().c_str());
  }

  // Starts quillon on a free port and returns the port.
  int Start() {
    m_run = std::make_unique<QuillonRun>(m_config, 0);
    int port = m_run->WaitServing();
    EXPECT_GT(port, 0) << m_run->Errors();
    return port;
  }

  static std::string Line(const std::string& text, int index) {
    size_t begin = 0;
    for (int i = 0; i < index && begin != std::string::npos; ++i) {
      begin = text.find('\n', begin);
      if (begin != std::string::npos) ++begin;
    }
    if (begin == std::string::npos) return "<none>";
    return text.substr(begin, text.find('\n', begin) - begin);
  }

  static bool Has(const HttpReply& reply, const std::string& text) {
    return reply.body.find(text) != std::string::npos;
  }

  ZavoTest::ScopedRuntimeDir m_runtime;
  ZavoTest::TempDir m_dir;
  std::string m_config;
  std::unique_ptr<QuillonRun> m_run;
};

TEST_F(EndToEndTest, GetAndPostReachTheExtensionAsQuillonUrls) {
  int port = Start();
  HttpReply get = Get(port, "/Test/dir/page%20one.htm?a=1&b=%41");
  ASSERT_EQ(get.status, 200) << get.body;
  EXPECT_EQ(Line(get.body, 0), "quillon://Test/dir/page one.htm");
  EXPECT_EQ(Line(get.body, 1), m_dir.Path() + "/html/dir/page one.htm");
  EXPECT_EQ(Line(get.body, 2), m_dir.Path() + "/html");
  EXPECT_EQ(Line(get.body, 3), "GET");
  EXPECT_EQ(Line(get.body, 4), "a=1&b=%41");
  EXPECT_EQ(Line(get.body, 5), "");
  EXPECT_NE(get.headers.find("Content-Type: text/plain; charset=test"), std::string::npos) << get.headers;

  HttpReply post = Post(port, "/Test/action.js?a=1", "x=2&y=%203");
  ASSERT_EQ(post.status, 200) << post.body;
  EXPECT_EQ(Line(post.body, 3), "POST");
  EXPECT_EQ(Line(post.body, 4), "a=1&x=2&y=%203");
  EXPECT_EQ(Line(post.body, 5), "application/x-www-form-urlencoded");
  EXPECT_EQ(Line(Post(port, "/Test/action.js", "x=2").body, 4), "x=2");

  // A large reply comes back whole.
  HttpReply large = Get(port, "/Test/size?3000000");
  EXPECT_EQ(large.status, 200);
  EXPECT_EQ(large.body, std::string(3000000, 'x'));

  m_run->Finish();
  EXPECT_EQ(m_run->ExitCode(), 0) << m_run->Errors();
  EXPECT_NE(m_run->Out().find("quillon: stopped"), std::string::npos);
}

TEST_F(EndToEndTest, MalformedRequestsGetAClearReplyAndServingGoesOn) {
  int port = Start();
  std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::string bigBody(size_t(4) << 20 | 1, 'a');
  std::string multipart = "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n--b--\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
    const char* text;
  } cases[] = {
      {"bad escape in the path", "GET /Test/%zz HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 400,
       "'%'"},
      {"bad escape in the query", "GET /Test/a?x=%4 HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 400,
       "'%'"},
      {"dot-dot", "GET /Test/../../etc/passwd HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404,
       "not a path"},
      {"escaped dot-dot", "GET /Test/%2e%2e/x HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404,
       "not a path"},
      {"escaped slash", "GET /Test/a%2f..%2fb HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404,
       "not a path"},
      {"NUL", "GET /Test/a%00b HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404, "not a path"},
      {"unknown extension", "GET /Nobody/x HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404, "Nobody"},
      {"no extension", "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404,
       "name of an extension"},
      {"absolute form", "GET http://127.0.0.1/Test/x HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 400,
       "'/'"},
      {"oversized body",
       "POST /Test/x HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(bigBody.size()) +
           "\r\nConnection: close\r\n\r\n" + bigBody,
       413, "larger than 4194304 bytes"},
      {"target too long", "GET /Test/" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414,
       "too long"},
      {"other method", "PUT /Test/x HTTP/1.1\r\n" + host + "Content-Length: 0\r\nConnection: close\r\n\r\n",
       405, "GET and POST"},
      {"foreign host",
       "GET /Test/x HTTP/1.1\r\nHost: attacker.example:" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n",
       403, "127.0.0.1"},
      {"no host", "GET /Test/x HTTP/1.1\r\nConnection: close\r\n\r\n", 403, "127.0.0.1"},
      {"multipart",
       "POST /Test/x HTTP/1.1\r\n" + host + "Content-Type: multipart/form-data; boundary=b\r\n" +
           "Content-Length: " + std::to_string(multipart.size()) + "\r\nConnection: close\r\n\r\n" +
           multipart,
       415, "form-encoded"},
      {"garbage", "GARBAGE\r\n\r\n", 400, "malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpReply reply = Exchange(port, c.request);
    EXPECT_EQ(reply.status, c.status) << reply.headers;
    EXPECT_TRUE(Has(reply, c.text)) << reply.body;
    EXPECT_EQ(Get(port, "/Test/still").status, 200);
  }
  // localhost is this server too.
  HttpReply local = Exchange(port, "GET /Test/x HTTP/1.1\r\nHost: LocalHost:" + std::to_string(port) +
                                       "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(local.status, 200);
}

TEST_F(EndToEndTest, ExtensionFailuresAreRepliedAndTheExtensionComesBack) {
  int port = Start();
  EXPECT_EQ(Get(port, "/Test/hooks").body, "init=1 start=1 end=0");

  HttpReply crash = Get(port, "/Test/crash");
  EXPECT_EQ(crash.status, 500);
  EXPECT_TRUE(Has(crash, "The extension Test stopped while serving this request")) << crash.body;
  // A fresh process: its session starts again.
  EXPECT_EQ(Get(port, "/Test/hooks").body, "init=1 start=1 end=0");
  EXPECT_EQ(Get(port, "/Test/hooks").body, "init=1 start=2 end=1");

  HttpReply fail = Get(port, "/Test/fail");
  EXPECT_EQ(fail.status, 500);
  EXPECT_TRUE(Has(fail, "failed this request (result 5)")) << fail.body;

  const struct {
    const char* target;
    const char* text;
  } unloadable[] = {
      {"/Broken/x", "QuillonTestMissingFunction"},
      {"/NoEntry/x", "has no entry NoSuchProc"},
      {"/Absent/x", "absent.so"},
  };
  for (const auto& c : unloadable) {
    SCOPED_TRACE(c.target);
    for (int attempt = 0; attempt < 2; ++attempt) {
      HttpReply reply = Get(port, c.target);
      EXPECT_EQ(reply.status, 503);
      EXPECT_TRUE(Has(reply, "could not be loaded")) << reply.body;
      EXPECT_TRUE(Has(reply, c.text)) << reply.body;
    }
  }
  EXPECT_EQ(Get(port, "/Test/hooks").body, "init=1 start=4 end=3");
}

TEST_F(EndToEndTest, TheEntryRunsUnderTheExtensionsNamedMutex) {
  int port = Start();
  EXPECT_EQ(Get(port, "/Test/mutex").body, "held");
  // Released after the reply: this process can claim it now.
  Platform::NamedMutexClaim claim;
  Platform::NamedMutexHandle mutex = Platform::CreateNamedMutex("Global\\Test", claim);
  EXPECT_EQ(claim, Platform::NamedMutexClaim::Claimed);
  Platform::ReleaseNamedMutex(mutex);
  Platform::CloseNamedMutex(mutex);
}

TEST_F(EndToEndTest, ConcurrentClientsEachGetTheirOwnReply) {
  int port = Start();
  // The HTTP library is uninstrumented: the first use of its function-local
  // statics on two threads at once looks like a race to ThreadSanitizer,
  // which cannot see the inline guard check. One request first.
  ASSERT_EQ(Get(port, "/Test/echo").status, 200);
  constexpr int kClients = 8, kRequests = 25;
  std::vector<int> wrong(kClients, 0);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int r = 0; r < kRequests; ++r) {
        std::string query = "client=" + std::to_string(c) + "&request=" + std::to_string(r);
        HttpReply reply = Get(port, "/Test/echo?" + query);
        if (reply.status != 200 || Line(reply.body, 4) != query) ++wrong[c];
      }
    });
  }
  for (auto& client : clients) client.join();
  for (int c = 0; c < kClients; ++c) EXPECT_EQ(wrong[c], 0) << "client " << c;
  EXPECT_EQ(Get(port, "/Test/hooks").body, "init=1 start=" + std::to_string(kClients * kRequests + 2) +
                                               " end=" + std::to_string(kClients * kRequests + 1));
}

TEST_F(EndToEndTest, ATakenPortIsReportedAndAStopIsClean) {
  int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  socklen_t length = sizeof address;
  getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);

  QuillonRun busy(m_config, port);
  EXPECT_EQ(busy.WaitServing(), 0);
  busy.Finish(false);
  EXPECT_EQ(busy.ExitCode(), 1);
  EXPECT_NE(busy.Errors().find("port " + std::to_string(port) + " on 127.0.0.1 is already in use"),
            std::string::npos)
      << busy.Errors();
  close(taken);

  // A stop right after start, before any request, ends it cleanly too.
  QuillonRun quiet(m_config, 0);
  EXPECT_GT(quiet.WaitServing(), 0);
  quiet.Finish();
  EXPECT_EQ(quiet.ExitCode(), 0) << quiet.Errors();

  std::ofstream(m_config) << "[Apps\\Test]\nEntry = P\n";
  QuillonRun misconfigured(m_config, 0);
  EXPECT_EQ(misconfigured.WaitServing(), 0);
  misconfigured.Finish(false);
  EXPECT_EQ(misconfigured.ExitCode(), 1);
  EXPECT_NE(misconfigured.Errors().find("Module is missing"), std::string::npos) << misconfigured.Errors();
}

}  // namespace
