/*
 * Tests the exchange of one request and one reply over a named pipe, from both ends. A request
 * crosses as an 8-byte length and its bytes; the reply as a 4-byte status, a 4-byte payload length
 * and then content type, separator and body, with numbers lowest byte first. Usually a thread
 * serves while the test sends, and it must be joined before its results are read. Where the wire
 * or a misbehaving peer matters, a bare PipeConnection or a RawServer takes one side. Tests of
 * waiting install a virtual clock, so the program's long waits take no real time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/NamedPipe.h"
#include "platform/RuntimeDir.h"
#include "tests/support/ForeignPeer.h"
#include "tests/support/TempDir.h"
#include "zavopipe/IPC.h"

namespace IPCTest {

using Platform::PipeConnection;
using Platform::PipeDeadline;
using Platform::PipeListener;
using Platform::PipeResult;

namespace {

// Wait for the raw ends of a connection, long enough that in the deadline tests the side being
// tested gives up first.
constexpr int64_t kLater = 600000;

// Counts the calls and passes them to a function, so a test can write its handler in place. The
// count is atomic because the handler runs on the server thread, and a count of 0 proves that a
// request was dropped before handling.
class Handler : public IPCRequestHandler {
 public:
  using Body = std::function<int32_t(const ByteString&, std::iostream&, std::string&)>;
  explicit Handler(Body body) : m_body(std::move(body)) {}
  int32_t HandleRequest(const ByteString& request, std::iostream& body, std::string& header) override {
    ++calls;
    return m_body(request, body, header);
  }
  std::atomic<int> calls{0};

 private:
  Body m_body;
};

// The lambda copies status, header and body because it outlives this call. The handler is returned
// as a fresh temporary, built straight in the caller's variable: its atomic member can be neither
// copied nor moved.
Handler Answering(int32_t status, std::string header, std::string body) {
  return Handler([=](const ByteString&, std::iostream& out, std::string& type) {
    out << body;
    type = header;
    return status;
  });
}

// LittleEndian(300, 4) gives 2c 01 00 00: each step shifts by eight more bits and the cast keeps
// the lowest byte.
std::string LittleEndian(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

class IPCTest : public ::testing::Test {
 protected:
  Common::shared_ptr<IPCResponder> Responder(const char* name) {
    return CreateIPCFactory()->CreateResponder(name);
  }
  Common::shared_ptr<IPCRequestor> Requestor(const char* name) {
    return CreateIPCFactory()->CreateRequestor(name);
  }
  static std::string SocketPath(const std::string& name) {
    std::string directory;
    Platform::RuntimeDirectory(directory);
    return directory + "/" + name + ".pipe";
  }

  ZavoTest::ScopedRuntimeDir runtime;
};

TEST_F(IPCTest, ARequestReachesTheHandlerAndItsReplyComesBack) {
  // The pipe exists from the responder's creation on, so the client may connect before the thread
  // has reached ServeRequest. Created inside the thread, it could come too late and the request
  // would find no service.
  auto responder = Responder("Service");
  ASSERT_NE(responder.Get(), nullptr);
  ByteString seen;
  Handler handler([&](const ByteString& request, std::iostream& body, std::string& header) {
    seen = request;
    body << "abc";
    header = "text/html";
    return 7;
  });
  bool served = false;
  std::thread server([&] { served = responder->ServeRequest(handler); });

  // The size is given because the literal holds a zero byte: 17 characters up to the separator's
  // end and three more. The request must travel by length, not as a C string.
  const ByteString request("REQUESTSIGN**--**0\0\xff", 20);
  ByteString reply;
  auto requestor = Requestor("Service");
  EXPECT_EQ(requestor->SendRequest(request, reply), 7);
  server.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(requestor->LastOutcome(), IPCOutcome::kReplied);
  EXPECT_EQ(requestor->FailureReason(), "");
  EXPECT_EQ(seen, request);
  EXPECT_EQ(reply, "text/html**--**abc");
}

TEST_F(IPCTest, TheReplyOnTheWireIsHeadHeaderSeparatorBody) {
  struct Case {
    std::string header, body;
    bool failBody;
    std::string payload;  // after the 8-byte head
  } cases[] = {
      {"", "", false, "**--**"},
      {"text/html", "abc", false, "text/html**--**abc"},
      {"a/b", "x**--**y", false, "a/b**--**x**--**y"},
      {"text/html", "abc", true, ""},  // a failed body stream: L = 0, nothing after
  };
  auto responder = Responder("Wire");
  ASSERT_NE(responder.Get(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + "|" + c.body);
    Handler handler([&](const ByteString&, std::iostream& body, std::string& header) {
      body << c.body;
      header = c.header;
      if (c.failBody) body.setstate(std::ios::badbit);
      // A negative status crosses as its 32-bit pattern, fb ff ff ff, and is sent even when the
      // failed stream leaves the payload empty.
      return -5;
    });
    std::thread server([&] { responder->ServeRequest(handler); });
    PipeConnection client;
    ASSERT_EQ(client.Connect("Wire", 0), PipeResult::kOk);
    const int64_t deadline = PipeDeadline(kLater);
    ASSERT_EQ(client.SendMessage(LittleEndian(3, 8).data(), 8, deadline), PipeResult::kOk);
    ASSERT_EQ(client.Send("abc", 3, deadline), PipeResult::kOk);
    char head[8];
    ASSERT_EQ(client.ReceiveMessage(head, 8, deadline), PipeResult::kOk);
    EXPECT_EQ(std::string(head, 8),
              LittleEndian(static_cast<uint32_t>(-5), 4) + LittleEndian(c.payload.size(), 4));
    std::string payload;
    EXPECT_EQ(client.Receive(payload, c.payload.size(), deadline), PipeResult::kOk);
    EXPECT_EQ(payload, c.payload);
    EXPECT_EQ(client.ReceiveMessage(head, 8, deadline), PipeResult::kEndOfStream);
    server.join();
  }
}

TEST_F(IPCTest, ALongBodyArrivesWhole) {
  std::string body(1024 * 1024 + 3, '\0');
  // The pattern repeats every 251 bytes, a prime, so a lost or repeated block of a power-of-two
  // size would shift it and show in the comparison.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
  auto responder = Responder("Long");
  Handler handler = Answering(0, "application/octet-stream", body);
  std::thread server([&] { responder->ServeRequest(handler); });
  ByteString reply;
  auto requestor = Requestor("Long");
  EXPECT_EQ(requestor->SendRequest(ByteString(300000, 'r'), reply), 0);
  server.join();
  EXPECT_EQ(reply, "application/octet-stream**--**" + body);
}

TEST_F(IPCTest, NoPipeIsStatusTwoAndAReplyWithStatusTwoIsStillAReply) {
  auto requestor = Requestor("Absent");
  ByteString reply = "kept";
  EXPECT_EQ(requestor->SendRequest("x", reply), 2);
  EXPECT_EQ(requestor->LastOutcome(), IPCOutcome::kNoService);
  EXPECT_EQ(reply, "kept");

  auto responder = Responder("Absent");
  Handler handler = Answering(2, "text/plain", "fine");
  std::thread server([&] { responder->ServeRequest(handler); });
  EXPECT_EQ(requestor->SendRequest("x", reply), 2);
  server.join();
  // Both calls returned 2; only the outcome tells a missing service from a handler that answered
  // 2. It belongs to the latest request, as the same requestor reported kNoService before.
  EXPECT_EQ(requestor->LastOutcome(), IPCOutcome::kReplied);
  EXPECT_EQ(reply, "text/plain**--**fine");
}

TEST_F(IPCTest, OneResponderHoldsAName) {
  auto first = Responder("Once");
  ASSERT_NE(first.Get(), nullptr);
  EXPECT_EQ(Responder("Once").Get(), nullptr);
  // Dropping the last reference destroys the responder and frees the name.
  first = Common::shared_ptr<IPCResponder>();
  EXPECT_NE(Responder("Once").Get(), nullptr);
}

TEST_F(IPCTest, RequestsBeyondTheBoundAreNeitherSentNorHandled) {
  auto requestor = Requestor("Bounded");
  ByteString reply = "kept";
  // No responder exists yet, and still the outcome is kFailed and not kNoService: the size is
  // checked before the pipe is looked for.
  EXPECT_EQ(requestor->SendRequest(ByteString(kMaxPipeRequestBytes + 1, 'x'), reply), -1);
  EXPECT_EQ(requestor->LastOutcome(), IPCOutcome::kFailed);
  EXPECT_NE(requestor->FailureReason().find("longer than"), std::string::npos);
  EXPECT_EQ(reply, "kept");

  // A client that announces more is dropped before anything is allocated.
  auto responder = Responder("Bounded");
  Handler handler = Answering(0, "t", "b");
  bool served = true;
  std::thread server([&] { served = responder->ServeRequest(handler); });
  PipeConnection client;
  ASSERT_EQ(client.Connect("Bounded", 0), PipeResult::kOk);
  const int64_t deadline = PipeDeadline(kLater);
  ASSERT_EQ(client.SendMessage(LittleEndian(uint64_t{1} << 62, 8).data(), 8, deadline), PipeResult::kOk);
  char head[8];
  EXPECT_EQ(client.ReceiveMessage(head, 8, deadline), PipeResult::kEndOfStream);
  server.join();
  EXPECT_FALSE(served);
  EXPECT_EQ(handler.calls, 0);
}

// A server of our own making that answers with raw bytes.
class RawServer {
 public:
  // The listener opens here and not in the thread, so a client can connect as soon as the object
  // exists. The answer is captured by copy because the thread outlives this call.
  RawServer(const char* name, std::function<void(PipeConnection&)> answer) {
    if (!m_listener.Open(name)) return;
    m_thread = std::thread([this, answer] {
      PipeConnection client;
      if (m_listener.Accept(client) != PipeResult::kOk) return;
      const int64_t deadline = PipeDeadline(kLater);
      char length[8];
      std::string request;
      if (client.ReceiveMessage(length, 8, deadline) != PipeResult::kOk) return;
      // The lowest length byte is enough here, as the tests send the one-byte request "x".
      uint64_t size = static_cast<unsigned char>(length[0]);
      if (size > 0 && client.Receive(request, size, deadline) != PipeResult::kOk) return;
      answer(client);
    });
  }
  ~RawServer() {
    // The thread uses m_listener and must end before the members go. If Open failed no thread was
    // started, and there is nothing to join.
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  PipeListener m_listener;
  std::thread m_thread;
};

TEST_F(IPCTest, ABrokenReplyLeavesTheReplyAsItWas) {
  // Without a whole head the status is -1. Once the head has been read its own status is returned,
  // here 9 or 0, even though the payload then fails.
  struct Case {
    const char* what;
    std::function<void(PipeConnection&)> answer;
    int32_t status;
    const char* reason;
  } cases[] = {
      {"closed before the head", [](PipeConnection&) {}, -1, "no reply"},
      {"closed mid-payload",
       [](PipeConnection& c) {
         c.SendMessage((LittleEndian(9, 4) + LittleEndian(100, 4)).data(), 8, PipeDeadline(kLater));
         c.Send("text/html*", 10, PipeDeadline(kLater));
       },
       9, "cut short"},
      {"announcing more than the bound",
       [](PipeConnection& c) {
         c.SendMessage((LittleEndian(0, 4) + LittleEndian(kMaxPipeReplyBytes + 1, 4)).data(), 8,
                       PipeDeadline(kLater));
       },
       0, "announces"},
      {"a head of the wrong size", [](PipeConnection& c) { c.SendMessage("1234", 4, PipeDeadline(kLater)); },
       -1, "no reply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawServer server("Broken", c.answer);
    auto requestor = Requestor("Broken");
    ByteString reply = "kept";
    EXPECT_EQ(requestor->SendRequest("x", reply), c.status);
    EXPECT_EQ(requestor->LastOutcome(), IPCOutcome::kFailed);
    EXPECT_NE(requestor->FailureReason().find(c.reason), std::string::npos) << requestor->FailureReason();
    EXPECT_EQ(reply, "kept");
  }
}

TEST_F(IPCTest, AServerThatNeverAnswersIsGivenUpAtTheDeadline) {
  Platform::VirtualClock clock;
  Platform::ScopedClock installed(clock);
  // The requestor's deadline is taken before it sends, so moving the clock
  // on once the request is in puts it past the deadline.
  RawServer server("Silent", [&](PipeConnection& c) {
    clock.Advance(kPipeReplyWaitMilliseconds);
    char byte;
    c.ReceiveMessage(&byte, 1, PipeDeadline(kLater));  // until the client gives up
  });
  auto requestor = Requestor("Silent");
  ByteString reply;
  EXPECT_EQ(requestor->SendRequest("x", reply), -1);
  EXPECT_EQ(requestor->LastOutcome(), IPCOutcome::kFailed);
  EXPECT_NE(requestor->FailureReason().find("in time"), std::string::npos) << requestor->FailureReason();
}

TEST_F(IPCTest, AClientThatNeverSendsIsDroppedAtTheDeadline) {
  Platform::VirtualClock clock;
  Platform::ScopedClock installed(clock);
  auto responder = Responder("Stall");
  Handler handler = Answering(0, "t", "b");
  std::atomic<bool> done{false};
  bool served = true;
  std::thread server([&] {
    served = responder->ServeRequest(handler);
    done = true;
  });
  PipeConnection client;
  ASSERT_EQ(client.Connect("Stall", 0), PipeResult::kOk);
  // Ten bytes are announced and none sent, so the server is left waiting for the request itself.
  ASSERT_EQ(client.SendMessage(LittleEndian(10, 8).data(), 8, PipeDeadline(kLater)), PipeResult::kOk);
  // The server takes its deadline at some point after the connect: keep
  // time moving until it gives up.
  while (!done) {
    clock.Advance(1000);
    std::this_thread::yield();
  }
  server.join();
  EXPECT_FALSE(served);
  EXPECT_EQ(handler.calls, 0);
}

TEST_F(IPCTest, APipeThatStaysBusyFailsAfterOneWait) {
  Platform::VirtualClock clock;
  Platform::ScopedClock installed(clock);
  auto responder = Responder("Busy");
  std::vector<std::unique_ptr<PipeConnection>> queued;
  // Nobody accepts, so the connections pile up until one that may not wait is turned away. They
  // are kept in the vector because closing them could make room again.
  for (int i = 0; i < 100; ++i) {
    queued.push_back(std::make_unique<PipeConnection>());
    if (queued.back()->Connect("Busy", 0) != PipeResult::kOk) break;
  }
  auto requestor = Requestor("Busy");
  ByteString reply = "kept";
  EXPECT_EQ(requestor->SendRequest("x", reply), -1);
  EXPECT_EQ(requestor->LastOutcome(), IPCOutcome::kFailed);
  EXPECT_NE(requestor->FailureReason().find("stayed busy"), std::string::npos) << requestor->FailureReason();
  EXPECT_EQ(reply, "kept");
  // The test never moves the clock, so the time that has passed on it is the requestor's own wait.
  EXPECT_GE(clock.Elapsed(), kPipeBusyWaitMilliseconds);
}

TEST_F(IPCTest, ClientsQueueForTheOneInstance) {
  auto responder = Responder("Queue");
  Handler handler([](const ByteString& request, std::iostream& body, std::string& header) {
    header = "text/plain";
    body << "echo:" << request;
    return 0;
  });
  std::thread server([&] {
    for (int i = 0; i < 4; ++i) responder->ServeRequest(handler);
  });
  std::string replies[4];
  std::thread clients[4];
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value, since the loop changes it while the threads run. Each thread
    // writes only its own slot, so no lock is needed, and the order of service does not matter.
    clients[i] = std::thread([&, i] {
      ByteString reply;
      Requestor("Queue")->SendRequest("client" + std::to_string(i), reply);
      replies[i] = reply;
    });
  }
  for (std::thread& client : clients) client.join();
  server.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(replies[i], "text/plain**--**echo:client" + std::to_string(i));
}

TEST_F(IPCTest, AClientOfAnotherUserIsNotServed) {
  if (!ZavoTest::CanActAsAnotherUser()) GTEST_SKIP() << "needs root and the user nobody";
  auto responder = Responder("Guarded");
  Handler handler = Answering(0, "t", "b");
  pid_t child = ZavoTest::StartForeignClient(SocketPath("Guarded"));
  ASSERT_GT(child, 0) << "the stranger could not connect";
  // Served on the test's own thread: the stranger is already connected, so the call finds it
  // waiting and returns false without asking the handler.
  EXPECT_FALSE(responder->ServeRequest(handler));
  EXPECT_EQ(handler.calls, 0);
  EXPECT_EQ(ZavoTest::WaitForForeignClient(child), 0);  // connected, then closed unanswered
}

}  // namespace

}  // namespace IPCTest
