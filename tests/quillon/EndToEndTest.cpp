// The quillon program over real HTTP on loopback, serving the test
// extensions from a registry file on a private runtime directory, reached
// as a browser reaches it: through the address it prints.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/NamedMutex.h"
#include "quillon/FrontAccess.h"
#include "quillon/LoopbackFront.h"
#include "tables/RequestLimits.h"
#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"

// Its own names, apart from those of the files it is compiled with.
namespace EndToEndFile {

using QuillonTest::Client;
using QuillonTest::Exchange;
using QuillonTest::ExchangeWhole;
using QuillonTest::Get;
using QuillonTest::HttpReply;
using QuillonTest::Post;
using QuillonTest::QuillonRun;
using QuillonTest::SendAll;
using QuillonTest::StillOpen;

namespace {

constexpr size_t kLimit = RequestLimits::kMaxRequestBytes;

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

  // Starts quillon on a free port, opens its printed address and returns the
  // port.
  int Start() {
    m_run = std::make_unique<QuillonRun>(m_config, 0);
    int port = m_run->WaitServing();
    EXPECT_GT(port, 0) << m_run->Errors();
    m_client = m_run->OpenPrintedAddress();
    EXPECT_FALSE(m_client.cookie.empty()) << m_run->Out();
    return port;
  }

  // The reply to a request of `lines` (a request line and headers, without
  // the blank line) sent with the client's Host and cookie.
  HttpReply Send(const std::string& lines, const std::string& body = "") {
    return Exchange(m_client.port, lines + "\r\n" + m_client.Headers() + "Connection: close\r\n\r\n" + body);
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

  // How many replies `text` holds: every status line there is.
  static int StatusLines(const std::string& text) {
    int count = 0;
    for (size_t at = text.find("HTTP/1."); at != std::string::npos; at = text.find("HTTP/1.", at + 1))
      count += at == 0 || text[at - 1] == '\n' ? 1 : 0;
    return count;
  }

  // How often the test extension was called in its process.
  int Calls() {
    const std::string hooks = Get(m_client, "/Test/hooks").body;
    return std::atoi(hooks.c_str() + hooks.find("start=") + 6);
  }

  ZavoTest::ScopedRuntimeDir m_runtime;
  ZavoTest::TempDir m_dir;
  std::string m_config;
  std::unique_ptr<QuillonRun> m_run;
  Client m_client;
};

TEST_F(EndToEndTest, GetAndPostReachTheExtensionAsQuillonUrls) {
  Start();
  HttpReply get = Get(m_client, "/Test/dir/page%20one.htm?a=1&b=%41");
  ASSERT_EQ(get.status, 200) << get.body;
  EXPECT_EQ(Line(get.body, 0), "quillon://Test/dir/page one.htm");
  EXPECT_EQ(Line(get.body, 1), m_dir.Path() + "/html/dir/page one.htm");
  EXPECT_EQ(Line(get.body, 2), m_dir.Path() + "/html");
  EXPECT_EQ(Line(get.body, 3), "GET");
  EXPECT_EQ(Line(get.body, 4), "a=1&b=%41");
  EXPECT_EQ(Line(get.body, 5), "");
  EXPECT_EQ(get.Header("Content-Type"), "text/plain; charset=test") << get.headers;
  EXPECT_EQ(get.Header("X-Content-Type-Options"), "nosniff") << get.headers;

  HttpReply post = Post(m_client, "/Test/action.js?a=1", "x=2&y=%203");
  ASSERT_EQ(post.status, 200) << post.body;
  EXPECT_EQ(Line(post.body, 3), "POST");
  EXPECT_EQ(Line(post.body, 4), "a=1&x=2&y=%203");
  EXPECT_EQ(Line(post.body, 5), "application/x-www-form-urlencoded");
  EXPECT_EQ(Line(Post(m_client, "/Test/action.js", "x=2").body, 4), "x=2");

  // A large reply comes back whole; HEAD gets its head alone.
  HttpReply large = Get(m_client, "/Test/size?3000000");
  EXPECT_EQ(large.status, 200);
  EXPECT_EQ(large.body, std::string(3000000, 'x'));
  HttpReply head = Send("HEAD /Test/size?10 HTTP/1.1");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), "10");
  EXPECT_EQ(head.body, "");

  m_run->Finish();
  EXPECT_EQ(m_run->ExitCode(), 0) << m_run->Errors();
  EXPECT_NE(m_run->Out().find("quillon: stopped"), std::string::npos);
}

TEST_F(EndToEndTest, MalformedRequestsGetAClearReplyAndServingGoesOn) {
  int port = Start();
  std::string bigBody(size_t(4) << 20 | 1, 'a');
  std::string multipart = "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n--b--\r\n";
  const std::string cookie = "Cookie: " + m_client.cookie + "\r\n";
  const struct {
    const char* what;
    std::string lines;  // without Host, cookie and the blank line
    std::string body;
    int status;
    const char* text;
  } cases[] = {
      {"bad escape in the path", "GET /Test/%zz HTTP/1.1", "", 400, "'%'"},
      {"bad escape in the query", "GET /Test/a?x=%4 HTTP/1.1", "", 400, "'%'"},
      {"dot-dot", "GET /Test/../../etc/passwd HTTP/1.1", "", 404, "not a path"},
      {"escaped dot-dot", "GET /Test/%2e%2e/x HTTP/1.1", "", 404, "not a path"},
      {"escaped slash", "GET /Test/a%2f..%2fb HTTP/1.1", "", 404, "not a path"},
      {"NUL", "GET /Test/a%00b HTTP/1.1", "", 404, "not a path"},
      // Named by nothing the request gave: it might be a key.
      {"unknown extension", "GET /Nobody/x HTTP/1.1", "", 404, "name given"},
      {"no extension", "GET / HTTP/1.1", "", 404, "name of an extension"},
      {"absolute form", "GET http://127.0.0.1/Test/x HTTP/1.1", "", 400, "'/'"},
      {"oversized body", "POST /Test/x HTTP/1.1\r\nContent-Length: " + std::to_string(bigBody.size()),
       bigBody, 413, "larger than 1048576 bytes"},
      {"head too long", "GET /Test/" + std::string(70000, 'a') + " HTTP/1.1", "", 414,
       "larger than 65536 bytes"},
      {"field without a colon", "GET /Test/x HTTP/1.1\r\nNo colon here", "", 400, "not a name, a colon"},
      {"field folded onto a second line", "GET /Test/x HTTP/1.1\r\nX-A: 1\r\n  2", "", 400,
       "not a name, a colon"},
      {"control character in a field", std::string("GET /Test/x HTTP/1.1\r\nX-A: 1\x01"), "", 400, "control"},
      {"HTTP/2 on this line", "GET /Test/x HTTP/2.0", "", 505, "1.0 and 1.1"},
      {"other method", "PUT /Test/x HTTP/1.1\r\nContent-Length: 0", "", 405, "GET and POST"},
      {"multipart",
       "POST /Test/x HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
           std::to_string(multipart.size()),
       multipart, 415, "form-encoded"},
      // The extension is handed the body as text ending at its first NUL.
      {"NUL in the body", "POST /Test/x HTTP/1.1\r\nContent-Length: 7", std::string("a=1\0b=2", 7), 400,
       "NUL"},
      {"NUL in a chunked body", "POST /Test/x HTTP/1.1\r\nTransfer-Encoding: chunked",
       std::string("3\r\na=1\r\n4\r\n\0b=2\r\n0\r\n\r\n", 22), 400, "NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpReply reply = Send(c.lines, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.headers;
    EXPECT_TRUE(Has(reply, c.text)) << reply.body;
    EXPECT_EQ(Get(m_client, "/Test/still").status, 200);
  }
  // Another name for this server, or none, is refused; localhost is this
  // server too.
  const struct {
    const char* what;
    std::string host;
    int status;
  } hosts[] = {
      {"foreign host", "Host: attacker.example:" + std::to_string(port) + "\r\n", 403},
      {"no host", "", 403},
      {"localhost", "Host: LocalHost:" + std::to_string(port) + "\r\n", 200},
  };
  for (const auto& c : hosts) {
    SCOPED_TRACE(c.what);
    HttpReply reply =
        Exchange(port, "GET /Test/x HTTP/1.1\r\n" + c.host + cookie + "Connection: close\r\n\r\n");
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 403) EXPECT_TRUE(Has(reply, "127.0.0.1:" + std::to_string(port))) << reply.body;
  }
  // What is no request line at all is refused too; serving goes on.
  EXPECT_EQ(Exchange(port, "GARBAGE\r\n\r\n").status, 400);
  EXPECT_EQ(Get(m_client, "/Test/still").status, 200);
}

TEST_F(EndToEndTest, ExtensionFailuresAreRepliedAndTheExtensionComesBack) {
  Start();
  EXPECT_EQ(Get(m_client, "/Test/hooks").body, "init=1 start=1 end=0");

  HttpReply crash = Get(m_client, "/Test/crash");
  EXPECT_EQ(crash.status, 502);
  EXPECT_TRUE(Has(crash, "The extension Test stopped while serving this request")) << crash.body;
  // It was handed over, so nobody knows how far it went: never sent again.
  EXPECT_TRUE(Has(crash, "Whether the request was carried out is not known; it is not sent again."))
      << crash.body;
  // A fresh process: its session starts again.
  EXPECT_EQ(Get(m_client, "/Test/hooks").body, "init=1 start=1 end=0");
  EXPECT_EQ(Get(m_client, "/Test/hooks").body, "init=1 start=2 end=1");

  HttpReply fail = Get(m_client, "/Test/fail");
  EXPECT_EQ(fail.status, 500);
  EXPECT_TRUE(Has(fail, "failed this request (result 5)")) << fail.body;

  // The refusals and the failure an extension may give are answered with
  // their status and the extension's own text, or a line of quillon's when
  // it gave none.
  const struct {
    const char* path;
    int status;
    const char* body;
    const char* type;
  } answered[] = {
      {"refused", 400, "refused, in the extension's words", "text/plain; charset=test"},
      {"unread", 400, "The request was refused.\n", "text/plain; charset=utf-8"},
      {"missing", 404, "Not found.\n", "text/plain; charset=utf-8"},
      {"toolarge", 413, "too large by the extension's count", "text/plain; charset=test"},
      {"error", 500, "failed, in the extension's words", "text/plain; charset=test"},
      {"silent", 500, "The extension Test failed this request (result 500).\n", "text/plain; charset=utf-8"},
  };
  for (const auto& c : answered) {
    SCOPED_TRACE(c.path);
    HttpReply reply = Get(m_client, std::string("/Test/") + c.path);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.Header("Content-Type"), c.type);
  }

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
      HttpReply reply = Get(m_client, c.target);
      EXPECT_EQ(reply.status, 503);
      EXPECT_TRUE(Has(reply, "could not be loaded")) << reply.body;
      EXPECT_TRUE(Has(reply, c.text)) << reply.body;
    }
  }
  EXPECT_EQ(Get(m_client, "/Test/hooks").body, "init=1 start=10 end=9");
}

// The extension's process ends while no request runs (killed): the next
// request finds it gone, starts a fresh one and is served by it, never
// answered for a crash it did not meet. Each time anew, also when the
// request comes while the killed process is still ending (its socket not
// closed yet): it never took the request.
TEST_F(EndToEndTest, AProcessThatEndedWhileIdleIsStartedAgainForTheRequestThatFindsItGone) {
  Start();
  ASSERT_EQ(Get(m_client, "/Test/hooks").body, "init=1 start=1 end=0");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::vector<pid_t> hosts = QuillonTest::ChildrenOf(m_run->Pid());
    ASSERT_EQ(hosts.size(), 1u);
    if (round < 2) {
      ASSERT_TRUE(QuillonTest::KillAndWaitForEnd(hosts[0]));
    } else {
      ASSERT_EQ(kill(hosts[0], SIGKILL), 0);
    }

    const HttpReply served = Get(m_client, "/Test/hooks");
    EXPECT_EQ(served.status, 200) << served.body;
    // A fresh process served it: its session started with this request.
    EXPECT_EQ(served.body, "init=1 start=1 end=0");
    const std::vector<pid_t> now = QuillonTest::ChildrenOf(m_run->Pid());
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], hosts[0]);
    EXPECT_EQ(Get(m_client, "/Test/hooks").body, "init=1 start=2 end=1");
  }
  m_run->Finish();
  EXPECT_NE(m_run->Errors().find("quillon: the process of the extension Test was ended by signal 9"),
            std::string::npos)
      << m_run->Errors();
}

TEST_F(EndToEndTest, AReplyLargerThanQuillonPassesOnEndsItsRequestAndTheExtensionGoesOn) {
  Start();
  const int calls = Calls();
  // One byte past the limit with the body alone within it, and far past it.
  for (size_t over : {size_t(1), size_t(1) << 20}) {
    SCOPED_TRACE(over);
    HttpReply reply = Get(m_client, "/Test/huge?" + std::to_string(over));
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(Has(reply, "more than the 536870912 bytes quillon can pass on")) << reply.body;
  }
  // The same process, whose state a restart would have lost.
  EXPECT_EQ(Get(m_client, "/Test/hooks").body,
            "init=1 start=" + std::to_string(calls + 3) + " end=" + std::to_string(calls + 2));
}

TEST_F(EndToEndTest, TheEntryRunsUnderTheExtensionsNamedMutex) {
  Start();
  EXPECT_EQ(Get(m_client, "/Test/mutex").body, "held");
  // Released after the reply: this process can claim it now.
  Platform::NamedMutexClaim claim;
  Platform::NamedMutexHandle mutex = Platform::CreateNamedMutex("Global\\Test", claim);
  EXPECT_EQ(claim, Platform::NamedMutexClaim::Claimed);
  Platform::ReleaseNamedMutex(mutex);
  Platform::CloseNamedMutex(mutex);
}

TEST_F(EndToEndTest, ConcurrentClientsEachGetTheirOwnReply) {
  Start();
  constexpr int kClients = 8, kRequests = 25;
  std::vector<int> wrong(kClients, 0);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int r = 0; r < kRequests; ++r) {
        std::string query = "client=" + std::to_string(c) + "&request=" + std::to_string(r);
        HttpReply reply = Get(m_client, "/Test/echo?" + query);
        if (reply.status != 200 || Line(reply.body, 4) != query) ++wrong[c];
      }
    });
  }
  for (auto& client : clients) client.join();
  for (int c = 0; c < kClients; ++c) EXPECT_EQ(wrong[c], 0) << "client " << c;
  EXPECT_EQ(Get(m_client, "/Test/hooks").body, "init=1 start=" + std::to_string(kClients * kRequests + 1) +
                                                   " end=" + std::to_string(kClients * kRequests));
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

// The reply to a GET of `target` with `cookie` sent by a child process that
// runs as the user "nobody", as another local user's program would.
HttpReply AsNobody(int port, const std::string& target, const std::string& cookie) {
  const passwd* nobody = getpwnam("nobody");
  int result[2];
  if (nobody == nullptr || pipe(result) != 0) return HttpReply();
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    std::string text;
    if (setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0 &&
        setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0)
      text =
          QuillonTest::ExchangeWhole(port, "GET " + target + " HTTP/1.1\r\n" +
                                               Client{port, cookie}.Headers() + "Connection: close\r\n\r\n");
    _exit(write(result[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
  }
  close(result[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(result[0]);
  waitpid(child, nullptr, 0);
  return QuillonTest::ParseReply(text);
}

TEST_F(EndToEndTest, OnlyTheBrowserThatOpenedThePrintedAddressIsServed) {
  // Before any address is opened: refused, saying what to do, and the
  // extension never sees the request.
  m_run = std::make_unique<QuillonRun>(m_config, 0);
  const int port = m_run->WaitServing();
  ASSERT_GT(port, 0) << m_run->Errors();
  const std::string key = m_run->Key();
  ASSERT_EQ(key.size(), 32u) << m_run->Out();
  EXPECT_EQ(m_run->Address(), "http://127.0.0.1:" + std::to_string(port) + "/Test/?quillon-key=" + key);
  for (const std::string& cookie : {std::string(), "quillon_" + std::to_string(port) + "=" + key}) {
    SCOPED_TRACE(cookie);
    HttpReply refused = Post(Client{port, cookie}, "/Test/x", "a=1");
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(Has(refused, "open the address quillon printed")) << refused.body;
  }
  HttpReply wrongKey = Get(port, "/Test/x?quillon-key=" + std::string(32, '0'));
  EXPECT_EQ(wrongKey.status, 403);
  EXPECT_EQ(wrongKey.Header("Set-Cookie"), "");
  // An address that leads off this server is not followed.
  EXPECT_EQ(Get(port, "//attacker.example/x?quillon-key=" + key).Header("Location"), "");

  // The key is also in a file that only its owner can read.
  struct stat info {};
  const std::string keyFile = m_runtime.Path() + "/run/quillon-" + std::to_string(port) + ".key";
  ASSERT_EQ(stat(keyFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::stringstream stored;
  stored << std::ifstream(keyFile).rdbuf();
  EXPECT_EQ(stored.str(), key + "\n");

  // The printed address gives a cookie and goes on to itself without the key.
  HttpReply opened = Get(port, "/Test/echo?a=1&quillon-key=" + key + "&b=2");
  EXPECT_EQ(opened.status, 303);
  EXPECT_EQ(opened.Header("Location"), "/Test/echo?a=1&b=2");
  const std::string setCookie = opened.Header("Set-Cookie");
  EXPECT_EQ(setCookie.rfind("quillon_" + std::to_string(port) + "=", 0), 0u) << setCookie;
  for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"})
    EXPECT_NE(setCookie.find(attribute), std::string::npos) << attribute;
  EXPECT_EQ(setCookie.find(key), std::string::npos);
  m_client = m_run->OpenPrintedAddress();
  const int calls = Calls();
  EXPECT_EQ(calls, 1);  // none of the refused requests reached it

  // With the cookie: served, and a key in a query never reaches the extension.
  HttpReply posted = Post(m_client, "/Test/echo?quillon-key=" + key + "&a=1", "b=2");
  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(Line(posted.body, 4), "a=1&b=2");
  // A made-up cookie, or the cookie of another quillon, is refused.
  QuillonRun other(m_config, 0);
  ASSERT_GT(other.WaitServing(), 0);
  const Client stranger = other.OpenPrintedAddress();
  const std::string name = m_client.cookie.substr(0, m_client.cookie.find('=') + 1);
  for (const std::string& cookie : {name + std::string(32, 'f'), stranger.cookie,
                                    name + stranger.cookie.substr(stranger.cookie.find('=') + 1)}) {
    SCOPED_TRACE(cookie);
    EXPECT_EQ(Get(Client{port, cookie}, "/Test/x").status, 403);
  }
  EXPECT_EQ(Calls(), calls + 2);
  // The cookie is of this user's connections alone, and the key lets no
  // other user in: another local user who got hold of them is refused.
  if (geteuid() == 0) {
    EXPECT_EQ(AsNobody(port, "/Test/x", m_client.cookie).status, 403);
    const HttpReply keyed = AsNobody(port, "/Test/x?quillon-key=" + key, "");
    EXPECT_EQ(keyed.status, 403) << keyed.body;
    EXPECT_EQ(keyed.Header("Set-Cookie"), "");
  }

  m_run->Finish();
  EXPECT_EQ(m_run->ExitCode(), 0) << m_run->Errors();
  EXPECT_NE(access(keyFile.c_str(), F_OK), 0) << "the key file outlived quillon";
}

TEST_F(EndToEndTest, KeyExchangesForgetTheCookieUsedLeastRecentlyNeverTheOneInUse) {
  Start();
  const size_t kept = Quillon::FrontAccess::kMaxCookies;
  // A tool that reads the key file at each of its runs, many more runs than
  // cookies are kept, while the browser goes on with its cookie.
  std::vector<Client> runs;
  for (size_t i = 0; i < 2 * kept + 8; ++i) {
    SCOPED_TRACE(i);
    runs.push_back(m_run->OpenPrintedAddress());
    ASSERT_FALSE(runs.back().cookie.empty());
    EXPECT_EQ(Get(runs.back(), "/Test/still").status, 200);
    ASSERT_EQ(Get(m_client, "/Test/still").status, 200);
  }
  // The browser's cookie and the last runs' are kept; the earlier runs' went.
  const size_t oldestKept = runs.size() - (kept - 1);
  EXPECT_EQ(Get(runs[oldestKept - 1], "/Test/still").status, 403);
  EXPECT_EQ(Get(runs[0], "/Test/still").status, 403);
  // Used again, the oldest of them is kept past the next exchange; the one
  // now used least recently goes in its place.
  EXPECT_EQ(Get(runs[oldestKept], "/Test/still").status, 200);
  ASSERT_FALSE(m_run->OpenPrintedAddress().cookie.empty());
  EXPECT_EQ(Get(runs[oldestKept + 1], "/Test/still").status, 403);
  EXPECT_EQ(Get(runs[oldestKept], "/Test/still").status, 200);
  EXPECT_EQ(Get(m_client, "/Test/still").status, 200);
}

TEST_F(EndToEndTest, ACookieOrKeyGivenTwoWaysIsRefused) {
  const int port = Start();
  const std::string name = m_client.cookie.substr(0, m_client.cookie.find('='));
  const std::string other = name + "=" + std::string(32, 'f');
  std::string upper = name;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::string key = "quillon-key=" + m_run->Key();
  const struct {
    const char* what;
    std::string target;
    std::string fields;
    int status;
  } cases[] = {
      {"among other cookies", "/Test/still", "Cookie: a=1; " + m_client.cookie + "; b=2", 200},
      {"twice with the same value", "/Test/still", "Cookie: " + m_client.cookie + "; " + m_client.cookie,
       200},
      {"another value after it", "/Test/still", "Cookie: " + m_client.cookie + "; " + other, 400},
      {"another value before it", "/Test/still", "Cookie: " + other + "; " + m_client.cookie, 400},
      {"another value under the name in capitals", "/Test/still",
       "Cookie: " + m_client.cookie + "; " + upper + "=1", 400},
      {"in a second Cookie field", "/Test/still", "Cookie: a=1\r\nCookie: " + m_client.cookie, 400},
      {"with another value in a second Cookie field", "/Test/still",
       "Cookie: " + m_client.cookie + "\r\nCookie: " + other, 400},
      {"the key twice", "/Test/still?" + key + "&" + key, "", 303},
      {"the key and another", "/Test/still?" + key + "&quillon-key=" + std::string(32, '0'), "", 400},
      {"another key and the key", "/Test/still?quillon-key=" + std::string(32, '0') + "&" + key, "", 400},
      {"the key and another, with the cookie", "/Test/still?" + key + "&quillon-key",
       "Cookie: " + m_client.cookie, 400},
  };
  const int calls = Calls();
  int served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = ExchangeWhole(
        port, "GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + c.fields +
                  (c.fields.empty() ? "" : "\r\n") + "Connection: close\r\n\r\n");
    EXPECT_EQ(StatusLines(text), 1) << text;
    const HttpReply reply = QuillonTest::ParseReply(text);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 400) {
      EXPECT_TRUE(Has(reply, "twice")) << reply.body;
      EXPECT_EQ(reply.Header("Set-Cookie"), "");
    }
    served += reply.status == 200 ? 1 : 0;
  }
  EXPECT_EQ(Calls(), calls + 1 + served);
  EXPECT_EQ(Get(m_client, "/Test/still").status, 200);
}

TEST_F(EndToEndTest, RequestsFromPagesOfAnotherOriginAreRefused) {
  const int port = Start();
  const std::string self = "http://127.0.0.1:" + std::to_string(port);
  const struct {
    std::string headers;
    int status;
  } cases[] = {
      {"", 200},
      {"Origin: " + self, 200},
      {"Origin: http://localhost:" + std::to_string(port), 200},
      {"Sec-Fetch-Site: same-origin", 200},
      {"Sec-Fetch-Site: none", 200},
      {"Origin: " + self + "\r\nSec-Fetch-Site: same-origin", 200},
      // Another port of the same host is another origin, though the same site.
      {"Origin: http://127.0.0.1:" + std::to_string(port + 1), 403},
      {"Origin: https://127.0.0.1:" + std::to_string(port), 403},
      {"Origin: http://attacker.example", 403},
      {"Origin: null", 403},
      {"Sec-Fetch-Site: same-site", 403},
      {"Sec-Fetch-Site: cross-site", 403},
      {"Origin: " + self + "\r\nSec-Fetch-Site: same-site", 403},
  };
  const int calls = Calls();
  int served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    for (bool post : {false, true}) {
      const std::string headers = c.headers.empty() ? "" : "\r\n" + c.headers;
      const HttpReply reply =
          post ? Send("POST /Test/action.js HTTP/1.1\r\nContent-Length: 3" + headers, "a=1")
               : Send("GET /Test/action.js?a=1 HTTP/1.1" + headers);
      EXPECT_EQ(reply.status, c.status) << reply.body;
      EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
      if (c.status == 403) EXPECT_TRUE(Has(reply, "another web origin")) << reply.body;
      served += reply.status == 200 ? 1 : 0;
    }
  }
  EXPECT_EQ(Calls(), calls + 1 + served);
}

// The items of the largest Create Array the pages can send: every drive of
// the largest controller, each id as long as ids get and every character
// escaped.
std::string LargestCreateArrayForm() {
  std::string escaped;
  for (size_t i = 0; i < RequestLimits::kMaxDriveIdBytes; ++i) escaped += "%3A";
  std::string form = "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + std::string(32, 'k') +
                     "&GUI_NAME_WORKING_DEVICE_ID=" + escaped + "=GUI_VALUE_OP_TYPE_SET" +
                     "&GUI_NAME=OPERATION_WRITE_CREATE_ARRAY=GUI_VALUE_OP_TYPE_SET";
  for (size_t drive = 0; drive < RequestLimits::kMaxDrivesPerArray; ++drive)
    form += "&ATTR_NAME_UNIQUE_ID=" + escaped + "=GUI_VALUE_OP_TYPE_SET";
  return form;
}

TEST_F(EndToEndTest, ABodyIsTakenUpToTheLimitAndRefusedAsSoonAsItPassesIt) {
  Start();
  // The largest legal form comes through whole, and so does a request of
  // exactly the limit; one byte more is refused, naming the limit.
  const std::string form = LargestCreateArrayForm();
  HttpReply largest = Post(m_client, "/Test/action.js", form);
  ASSERT_EQ(largest.status, 200) << largest.body;
  EXPECT_EQ(Line(largest.body, 4), form);
  const std::string query = "a=1";
  for (size_t body : {kLimit - query.size() - 1, kLimit - query.size()}) {
    HttpReply reply = Post(m_client, "/Test/echo?" + query, std::string(body, 'b'));
    const bool fits = query.size() + 1 + body <= kLimit;
    EXPECT_EQ(reply.status, fits ? 200 : 413) << body;
    if (fits) EXPECT_EQ(Line(reply.body, 4).size(), kLimit);
    if (!fits)
      EXPECT_EQ(reply.body, "The request's query and body together are larger than 1048576 bytes.\n");
  }

  // Refused as soon as it is seen to be too long: a declared length at
  // once, with none of the body sent; a chunked body once its chunks pass
  // the limit, with its end never sent.
  const int port = m_client.port;
  const std::string head = "POST /Test/echo HTTP/1.1\r\n" + m_client.Headers() +
                           "Content-Type: application/x-www-form-urlencoded\r\n";
  int declared = QuillonTest::Connect(port);
  SendAll(declared, head + "Content-Length: 2000000000\r\n\r\n");
  HttpReply atOnce = QuillonTest::ReadReply(declared);
  close(declared);
  EXPECT_EQ(atOnce.status, 413);
  EXPECT_TRUE(Has(atOnce, "larger than 1048576 bytes")) << atOnce.body;

  int chunked = QuillonTest::Connect(port);
  std::string request = head + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string chunk(64 * 1024, 'c');
  for (size_t sent = 0; sent <= kLimit; sent += chunk.size()) request += "10000\r\n" + chunk + "\r\n";
  SendAll(chunked, request);
  HttpReply chunks = QuillonTest::ReadReply(chunked);
  close(chunked);
  EXPECT_EQ(chunks.status, 413);
  EXPECT_TRUE(Has(chunks, "larger than 1048576 bytes")) << chunks.body;

  EXPECT_EQ(Get(m_client, "/Test/still").status, 200);
}

TEST_F(EndToEndTest, SlowAndIdleClientsDoNotHoldUpOthers) {
  const int port = Start();
  // More than any pool of serving threads would have: connections that send
  // nothing, and connections that stop half way through a request head.
  std::vector<int> held;
  for (int i = 0; i < 128; ++i) {
    const int fd = QuillonTest::Connect(port);
    ASSERT_GE(fd, 0);
    if (i % 2 == 1) {
      SendAll(fd, "GET /Test/echo HTTP/1.1\r\nHo");
    }
    held.push_back(fd);
  }
  // Served while they all stay open: nobody had to be dropped to serve it.
  EXPECT_EQ(Get(m_client, "/Test/still").status, 200);
  EXPECT_EQ(Post(m_client, "/Test/still", "a=1").status, 200);
  for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(StillOpen(held[i])) << "connection " << i;
  for (int fd : held) close(fd);
}

TEST_F(EndToEndTest, TheConnectionsOfOneUserAreBoundedOldestIdleFirst) {
  const int port = Start();
  const int bound = Quillon::FrontLimits().connectionsPerClient;
  // A request in hand is not given up to make room: this one stays open
  // with its reply unread.
  const int inHand = QuillonTest::Connect(port);
  SendAll(inHand, "GET /Test/size?10000000 HTTP/1.1\r\n" + m_client.Headers() + "\r\n");
  pollfd replying{inHand, POLLIN, 0};
  ASSERT_EQ(poll(&replying, 1, -1), 1);
  std::vector<int> idle;
  for (int i = 0; i < bound + 8; ++i) {
    const int fd = QuillonTest::Connect(port);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // A normal request makes the oldest idle one give way too.
  EXPECT_EQ(Get(m_client, "/Test/still").status, 200);
  for (size_t i = 0; i < idle.size(); ++i) EXPECT_EQ(StillOpen(idle[i]), i >= 10) << "connection " << i;
  EXPECT_EQ(QuillonTest::ReadReply(inHand).body.size(), 10000000u);
  for (int fd : idle) close(fd);
  close(inHand);
}

// A GET of the echo path whose request line and header fields, with the
// empty line that ends them, take exactly `bytes`.
std::string HeadOf(const Client& client, size_t bytes) {
  const std::string start = "GET /Test/echo?pad=";
  const std::string rest = " HTTP/1.1\r\n" + client.Headers() + "Connection: close\r\n\r\n";
  return start + std::string(bytes - start.size() - rest.size(), 'p') + rest;
}

TEST_F(EndToEndTest, EveryHeadWithinTheLimitIsServedAndEveryLongerOneRefusedOnce) {
  const int port = Start();
  const size_t limit = Quillon::FrontLimits().maxHeadBytes;
  std::vector<size_t> sizes;
  for (size_t bytes = 64000; bytes <= 66000; bytes += 7) sizes.push_back(bytes);
  for (size_t bytes : {limit - 1, limit, limit + 1, size_t(100000), size_t(1) << 20}) sizes.push_back(bytes);
  const int calls = Calls();
  int served = 0;
  for (size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    const std::string head = HeadOf(m_client, bytes);
    ASSERT_EQ(head.size(), bytes);
    const std::string text = ExchangeWhole(port, head);
    EXPECT_EQ(StatusLines(text), 1) << text.substr(0, 300);
    const HttpReply reply = QuillonTest::ParseReply(text);
    if (bytes <= limit) {
      EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 300);
      EXPECT_EQ(Line(reply.body, 4).size(), head.find(' ', 4) - head.find('?') - 1);
      served += reply.status == 200 ? 1 : 0;
    } else {
      EXPECT_TRUE(reply.status == 431 || reply.status == 414) << reply.status;
      EXPECT_TRUE(Has(reply, "larger than " + std::to_string(limit) + " bytes")) << reply.body;
    }
  }
  // Only the heads within the limit reached the extension.
  EXPECT_EQ(Calls(), calls + 1 + served);
}

// A GET of `target` whose head takes exactly `bytes` with its Host,
// Cookie and Connection fields and `fields` more, the last of them padded.
std::string HeadWithFields(const Client& client, const std::string& target, size_t bytes, size_t fields) {
  std::string head = "GET " + target + " HTTP/1.1\r\n" + client.Headers() + "Connection: close\r\n";
  for (size_t i = 1; i < fields; ++i) head += "a:\r\n";
  const size_t rest = bytes - head.size() - sizeof "b:\r\n\r\n" + 1;
  return head + "b:" + std::string(rest, 'b') + "\r\n\r\n";
}

TEST_F(EndToEndTest, HeadsOfTheLargestSizeAreServedWithAsManyFieldsAndCookiesAsAllowed) {
  const int port = Start();
  const Quillon::FrontLimits limits;
  const size_t bytes = limits.maxHeadBytes, most = limits.maxHeadFields;
  const std::string cookieField = "Cookie: " + m_client.cookie + "\r\n";
  // The Cookie field holds the cookie the front reads; each ';' added may
  // begin another. The padding of the last field makes room for them.
  auto withCookies = [&](size_t added) {
    std::string head = HeadWithFields(m_client, "/Test/echo", bytes, 1);
    head.insert(head.find(cookieField) + cookieField.size() - 2, std::string(added, ';'));
    return head.erase(head.size() - 4 - added, added);
  };
  const std::string key = m_run->Key();
  const struct {
    const char* what;
    std::string head;
    int status;
  } cases[] = {
      {"the most fields", HeadWithFields(m_client, "/Test/echo", bytes, most - 3), 200},
      {"a field too many", HeadWithFields(m_client, "/Test/echo", bytes, most - 2), 431},
      {"the most cookies", withCookies(most - 4), 200},
      {"a cookie too many", withCookies(most - 3), 431},
      // The reply names the whole target again.
      {"the key with the longest target",
       HeadWithFields(m_client, "/Test/echo?quillon-key=" + key + "&" + std::string(bytes - 400, 'q'), bytes,
                      1),
       303},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.head.size(), bytes);
    const std::string text = ExchangeWhole(port, c.head);
    EXPECT_EQ(StatusLines(text), 1) << text.substr(0, 300);
    const HttpReply reply = QuillonTest::ParseReply(text);
    EXPECT_EQ(reply.status, c.status) << reply.body.substr(0, 300);
    if (c.status == 431)
      EXPECT_TRUE(Has(reply, std::to_string(most) + " header fields and cookies")) << reply.body;
  }
}

TEST_F(EndToEndTest, ABodyWhoseLengthCannotBeReadOrIsGivenTwoWaysIsRefusedOnce) {
  const int port = Start();
  const struct {
    const char* what;
    std::string fields;
    std::string body;
    int status;
  } cases[] = {
      {"negative length", "Content-Length: -1", "", 400},
      {"length not a number", "Content-Length: 1x", "a", 400},
      {"empty length", "Content-Length: ", "", 400},
      {"signed length", "Content-Length: +1", "a", 400},
      {"length past 64 bits", "Content-Length: 99999999999999999999999", "", 413},
      {"length past the limit", "Content-Length: 2000000", "", 413},
      {"two lengths", "Content-Length: 3\r\nContent-Length: 4", "abcd", 400},
      {"a list of lengths", "Content-Length: 3, 3", "abc", 400},
      {"length and chunked", "Content-Length: 5\r\nTransfer-Encoding: chunked", "0\r\n\r\n", 400},
      // The library reads what follows a value with it.
      {"a length with a space after it", "Content-Length: 3 ", "abc", 400},
      {"chunked with a space after it", "Transfer-Encoding: chunked ", "3\r\nabc\r\n0\r\n\r\n", 400},
      {"chunked with a tab after it", "Transfer-Encoding: chunked\t", "3\r\nabc\r\n0\r\n\r\n", 400},
      {"a coding other than chunked", "Transfer-Encoding: gzip", "", 501},
      {"two hosts", "Host: 127.0.0.1:" + std::to_string(port), "", 400},
      {"another host besides", "Host: attacker.example", "", 400},
  };
  const int calls = Calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = ExchangeWhole(port, "POST /Test/echo HTTP/1.1\r\n" + m_client.Headers() +
                                                     c.fields + "\r\nConnection: close\r\n\r\n" + c.body);
    EXPECT_EQ(StatusLines(text), 1) << text;
    EXPECT_EQ(QuillonTest::ParseReply(text).status, c.status) << text;
  }
  EXPECT_EQ(Calls(), calls + 1);
  // A second request on the same connection is never read: the first is
  // answered, and the connection ends.
  const std::string get = "GET /Test/still HTTP/1.1\r\n" + m_client.Headers() + "\r\n";
  const std::string both = ExchangeWhole(
      port, get + "POST /Test/echo HTTP/1.1\r\n" + m_client.Headers() + "Content-Length: -1\r\n\r\n");
  EXPECT_EQ(StatusLines(both), 1) << both;
  EXPECT_EQ(QuillonTest::ParseReply(both).status, 200) << both;
  EXPECT_EQ(Calls(), calls + 3);
  // The same length given twice is one length.
  const std::string text =
      ExchangeWhole(port, "POST /Test/echo HTTP/1.1\r\n" + m_client.Headers() +
                              "Content-Length: 3\r\nContent-Length: 003\r\nConnection: close\r\n\r\nabc");
  EXPECT_EQ(StatusLines(text), 1) << text;
  EXPECT_EQ(Line(QuillonTest::ParseReply(text).body, 4), "abc") << text;
}

// A chunked POST of the echo path: its head, which takes `headBytes`, and
// `body` as sent.
std::string ChunkedPost(const Client& client, const std::string& body, size_t* headBytes = nullptr) {
  const std::string head = "POST /Test/echo HTTP/1.1\r\n" + client.Headers() +
                           "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: "
                           "chunked\r\nConnection: close\r\n\r\n";
  if (headBytes != nullptr) *headBytes = head.size();
  return head + body;
}

TEST_F(EndToEndTest, WhatAChunkedBodyCarriesBesidesItsDataCountsWithItsHeadAndPastItIsRefusedOnce) {
  const int port = Start();
  const size_t limit = Quillon::FrontLimits().maxHeadBytes;
  size_t head = 0;
  ChunkedPost(m_client, "", &head);
  // The chunk lines, line ends and trailer of one chunk "a=1", padded in an
  // extension or a trailer field so that with the head they take `bytes`.
  auto extended = [&](size_t bytes) {
    return "3;" + std::string(bytes - head - 11, 'e') + "\r\na=1\r\n0\r\n\r\n";
  };
  auto trailed = [&](size_t bytes) {
    return "3\r\na=1\r\n0\r\nX-Pad: " + std::string(bytes - head - 19, 't') + "\r\n\r\n";
  };
  std::string small;
  for (size_t i = 0; i < 15000; ++i) small += "1\r\na\r\n";
  const struct {
    const char* what;
    std::string body;
    int status;
    bool endSending = false;  // the client ends its side once all is sent
  } cases[] = {
      {"an extension up to the limit", extended(limit), 200},
      {"an extension past it", extended(limit + 1), 431},
      {"a trailer up to the limit", trailed(limit), 200},
      {"a trailer past it", trailed(limit + 1), 431},
      // The end of the client's side is no byte of the request.
      {"an extension up to the limit, nothing sent after it", extended(limit), 200, true},
      {"an extension past it, nothing sent after it", extended(limit + 1), 431, true},
      {"a trailer up to the limit, nothing sent after it", trailed(limit), 200, true},
      {"a 300,000-byte extension", "3;" + std::string(300000, 'e') + "\r\na=1\r\n0\r\n\r\n", 431},
      {"an extension longer than the library holds",
       "3;" + std::string(1100000, 'e') + "\r\na=1\r\n0\r\n\r\n", 431},
      {"a 300,000-byte extension of the last chunk", "3\r\na=1\r\n0;" + std::string(300000, 'e') + "\r\n\r\n",
       431},
      {"a 300,000-byte trailer line", "3\r\na=1\r\n0\r\nX-T: " + std::string(300000, 't') + "\r\n\r\n", 431},
      {"a trailer longer than the library holds",
       "3\r\na=1\r\n0\r\nX-T: " + std::string(1100000, 't') + "\r\n\r\n", 431},
      {"a size of 70,000 leading zeros", std::string(70000, '0') + "3\r\na=1\r\n0\r\n\r\n", 431},
      {"15,000 chunks of one byte", small + "0\r\n\r\n", 431},
  };
  const int calls = Calls();
  int served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = ExchangeWhole(port, ChunkedPost(m_client, c.body), c.endSending);
    EXPECT_EQ(StatusLines(text), 1) << text.substr(0, 300);
    const HttpReply reply = QuillonTest::ParseReply(text);
    EXPECT_EQ(reply.status, c.status) << reply.body.substr(0, 300);
    if (c.status == 200) EXPECT_EQ(Line(reply.body, 4), "a=1");
    if (c.status == 431)
      EXPECT_TRUE(Has(reply, "larger than " + std::to_string(limit) + " bytes")) << reply.body;
    served += reply.status == 200 ? 1 : 0;
  }
  // Only those within the limit reached the extension.
  EXPECT_EQ(Calls(), calls + 1 + served);
}

// A chunk whose data cannot fit the limit beside the query and the chunks
// before it is refused as soon as its size line is in, whether or not any
// of its data follows, in the bytes that bring the head or later.
TEST_F(EndToEndTest, AChunkThatCannotFitTheLimitIsRefusedAsSoonAsItsSizeIsIn) {
  const int port = Start();
  const std::string query(1000, 'q');
  const std::string toQuery = "POST /Test/echo?" + query + " HTTP/1.1\r\n" + m_client.Headers() +
                              "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  const struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"the largest size", ChunkedPost(m_client, "ffffffffffffffff\r\n")},
      {"the largest size with an extension", ChunkedPost(m_client, "FFFFFFFFFFFFFFFF;a=b\r\n")},
      {"one byte past the limit, some of it sent",
       ChunkedPost(m_client, "100001\r\n" + std::string(1000, 'a'))},
      {"past the limit with the chunk before it", ChunkedPost(m_client, "3\r\na=1\r\nfffff\r\n")},
      {"a size past 64 bits", ChunkedPost(m_client, "1\r\na\r\n10000000000000000\r\n")},
      {"the limit, with a query beside it", toQuery + "100000\r\n"},
  };
  const int calls = Calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = ExchangeWhole(port, c.request);
    EXPECT_EQ(StatusLines(text), 1) << text.substr(0, 300);
    const HttpReply reply = QuillonTest::ParseReply(text);
    EXPECT_EQ(reply.status, 413) << reply.body.substr(0, 300);
  }
  // The size line after the head, in a later piece: sent once the head was
  // answered with "100 Continue", so that the head was read before it.
  const int fd = QuillonTest::Connect(port);
  ASSERT_GE(fd, 0);
  std::string head = ChunkedPost(m_client, "");
  head.insert(head.size() - 2, "Expect: 100-continue\r\n");
  SendAll(fd, head);
  std::string interim;
  char byte = 0;
  while (interim.find("\r\n\r\n") == std::string::npos && read(fd, &byte, 1) == 1) interim += byte;
  ASSERT_EQ(interim.rfind("HTTP/1.1 100", 0), 0u) << interim;
  SendAll(fd, "3\r\na=1\r\nfffffffffff\r\n");
  const HttpReply later = QuillonTest::ReadReply(fd);
  close(fd);
  EXPECT_EQ(later.status, 413) << later.body;
  EXPECT_EQ(Calls(), calls + 1);
  // What fits is taken.
  const std::string fits = ExchangeWhole(port, ChunkedPost(m_client, "3\r\na=1\r\n0\r\n\r\n"));
  EXPECT_EQ(QuillonTest::ParseReply(fits).status, 200);
}

TEST_F(EndToEndTest, ATrailerIsHeldToTheRulesOfAHeadAndNeverHandedOn) {
  const int port = Start();
  const size_t most = Quillon::FrontLimits().maxHeadFields;
  // The head of ChunkedPost has five fields.
  auto fields = [](size_t count) {
    std::string trailer;
    for (size_t i = 0; i < count; ++i) trailer += "a:\r\n";
    return "3\r\na=1\r\n0\r\n" + trailer + "\r\n";
  };
  auto trailer = [](const std::string& lines) { return "3\r\na=1\r\n0\r\n" + lines + "\r\n\r\n"; };
  const struct {
    const char* what;
    std::string body;
    int status;
    const char* text;
  } cases[] = {
      {"a field of its own", trailer("X-Checksum: abc"), 200, ""},
      {"an extension of the last chunk", "3\r\na=1\r\n0;done=1\r\n\r\n", 200, ""},
      {"a size with leading zeros", "0000000000000000000003\r\na=1\r\n0000\r\n\r\n", 200, ""},
      {"as many fields as a head may have", fields(most - 5), 200, ""},
      {"a field too many", fields(most - 4), 431, "header fields"},
      {"many small fields", fields(20000), 431, ""},
      {"a body length", trailer("Content-Length: 3"), 400, "Content-Length"},
      {"a transfer coding", trailer("Transfer-Encoding: chunked"), 400, "Transfer-Encoding"},
      {"a host", trailer("Host: 127.0.0.1:" + std::to_string(port)), 400, "Host"},
      {"a cookie", trailer("Cookie: " + m_client.cookie), 400, "Cookie"},
      {"an origin", trailer("Origin: http://attacker.example"), 400, "Origin"},
      {"a content type", trailer("content-type: text/plain"), 400, "content-type"},
      {"a field of the head again", trailer("connection: keep-alive"), 400, "connection"},
      {"a name that is no token", trailer("X A: 1"), 400, "not a name"},
      {"a control character", trailer(std::string("X-A: 1\x01")), 400, "control"},
      {"a size past 64 bits", "10000000000000000\r\na=1\r\n0\r\n\r\n", 413, ""},
  };
  const int calls = Calls();
  int served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = ExchangeWhole(port, ChunkedPost(m_client, c.body));
    EXPECT_EQ(StatusLines(text), 1) << text.substr(0, 300);
    const HttpReply reply = QuillonTest::ParseReply(text);
    EXPECT_EQ(reply.status, c.status) << reply.body.substr(0, 300);
    if (c.status == 200) EXPECT_EQ(Line(reply.body, 4), "a=1");
    EXPECT_TRUE(Has(reply, c.text)) << reply.body;
    served += reply.status == 200 ? 1 : 0;
  }
  EXPECT_EQ(Calls(), calls + 1 + served);
}

TEST_F(EndToEndTest, ATrailerIsReadAsSentWhateverPiecesItComesIn) {
  const int port = Start();
  const size_t most = Quillon::FrontLimits().maxHeadFields;
  // After the chunk "a=1" and the last chunk; the head of ChunkedPost has
  // five fields, its last "Connection: close".
  const std::string data = "3\r\na=1\r\n0\r\n";
  std::string fields;
  for (size_t i = 0; i < most - 6; ++i) fields += "a:\r\n";
  std::vector<std::string> bytes;
  for (char c : data + "X-A: 1\r\nX-B: 2\r\n\r\n") bytes.emplace_back(1, c);
  const struct {
    const char* what;
    std::vector<std::string> pieces;  // of the body, each taken by the server before the next is sent
    int status;
  } cases[] = {
      {"a field cut in its name", {data + "X-Check", "sum: abc\r\n\r\n"}, 200},
      {"a field cut before its line end", {data + "X-Checksum: abc\r", "\n\r\n"}, 200},
      {"a byte at a time", bytes, 200},
      {"as many fields as a head may have, the first cut", {data + "X-", "A: 1\r\n" + fields + "\r\n"}, 200},
      {"a field too many, the first cut", {data + "X-", "A: 1\r\n" + fields + "a:\r\n\r\n"}, 431},
      {"a field of the head, cut", {data + "Conn", "ection: close\r\n\r\n"}, 400},
  };
  int calls = Calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = QuillonTest::Connect(port);
    ASSERT_GE(fd, 0);
    SendAll(fd, ChunkedPost(m_client, ""));
    for (const std::string& piece : c.pieces) {
      SendAll(fd, piece);
      if (&piece == &c.pieces.back()) break;
      // A request served after the piece came in: the server's one thread
      // has taken the piece since.
      ASSERT_EQ(Get(m_client, "/Test/still").status, 200);
      ++calls;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(fd);
    EXPECT_EQ(StatusLines(text), 1) << text.substr(0, 300);
    const HttpReply reply = QuillonTest::ParseReply(text);
    EXPECT_EQ(reply.status, c.status) << reply.body.substr(0, 300);
    if (c.status == 200) EXPECT_EQ(Line(reply.body, 4), "a=1");
    calls += reply.status == 200 ? 1 : 0;
  }
  EXPECT_EQ(Calls(), calls + 1);
}

}  // namespace

}  // namespace EndToEndFile
