/*
 * Checks a message pipe between local processes, built on Unix sockets whose files lie in the
 * runtime directory as name.pipe. A listener opens a name, a client connects to it and waits in
 * the queue, and Accept turns that into the server end; messages then travel both ways under
 * absolute deadlines. The tests cover names, ownership of a name, message bounds, lost peers, full
 * queues and peers of another user. Where time has to pass, a virtual clock is installed first, so
 * deadlines expire without a real wait.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/NamedPipe.h"
#include "platform/RuntimeDir.h"
#include "tests/support/ForeignPeer.h"
#include "tests/support/TempDir.h"

using namespace Platform;

namespace {

// One minute in milliseconds, far enough ahead that calls expected to succeed do not run into it.
constexpr int64_t kLater = 60000;

class NamedPipeTest : public ::testing::Test {
 protected:
  // Gives the place where a listener for the name puts its socket, so that tests can plant or look
  // for one there: "Dead" becomes Dead.pipe in the runtime directory.
  static std::string SocketPath(const std::string& name) {
    std::string directory;
    Platform::RuntimeDirectory(directory);
    return directory + "/" + name + ".pipe";
  }

  // A client connected to `listener` and the server end of that connection.
  void Pair(PipeListener& listener, PipeConnection& client, PipeConnection& server) {
    // Connecting completes while the client is still queued, so one thread can connect first and
    // accept afterwards. The listener must already be open under the name "Pair".
    ASSERT_EQ(client.Connect("Pair", 0), PipeResult::kOk) << client.Problem();
    ASSERT_EQ(listener.Accept(server), PipeResult::kOk) << listener.Problem();
  }

  ZavoTest::ScopedRuntimeDir runtime;
};

TEST(PipeNameTest, OnlyThePlatformNameCharactersAreAccepted) {
  struct Case {
    const char* name;
    // Three dots are an ordinary name, as just "." and ".." mean directories. The last case holds
    // the UTF-8 bytes of an accented letter, which lie outside the accepted characters.
    bool valid;
  } cases[] = {
      {"ZavoPipe", true}, {"a.b-c_9", true}, {"...", true},        {"", false},
      {".", false},       {"..", false},     {"a/b", false},       {"../x", false},
      {"a b", false},     {"x\n", false},    {"Global\\x", false}, {"caf\xc3\xa9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidPipeName(c.name), c.valid) << '"' << c.name << '"';
}

TEST_F(NamedPipeTest, ConnectingWithoutAListenerFindsNoPipe) {
  PipeConnection client;
  EXPECT_EQ(client.Connect("Nobody", 0), PipeResult::kNoPipe);
  EXPECT_FALSE(client.IsOpen());

  // A socket left behind by a server that died is no pipe either.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = SocketPath("Dead");
  std::strcpy(address.sun_path, path.c_str());
  // bind creates the socket file, and closing the descriptor does not remove it, so what remains
  // is a file that nobody listens on.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  EXPECT_EQ(client.Connect("Dead", 0), PipeResult::kNoPipe);

  // And once a listener has gone, its name is free again.
  {
    PipeListener gone;
    ASSERT_TRUE(gone.Open("Gone"));
  }
  EXPECT_EQ(client.Connect("Gone", 0), PipeResult::kNoPipe);
  // The listener's destructor removes the socket file too, so this differs from the dead server
  // above, whose file stays.
  EXPECT_EQ(access(SocketPath("Gone").c_str(), F_OK), -1);
}

TEST_F(NamedPipeTest, BadNamesAreRefusedBeforeAnySocketIsMade) {
  PipeConnection client;
  EXPECT_EQ(client.Connect("../escape", 0), PipeResult::kFailed);
  EXPECT_NE(client.Problem().find("refused"), std::string::npos);
  PipeListener listener;
  EXPECT_FALSE(listener.Open(".."));
  // The characters are all valid here; the length is the reason, since sun_path holds 108 bytes on
  // Linux and the name alone takes 200.
  EXPECT_FALSE(listener.Open(std::string(200, 'x')));  // the socket path would not fit
}

// A runtime directory others may write in is refused by both ends, and the
// reason names it: anyone who could add files there could stand in for the
// server.
TEST_F(NamedPipeTest, ALooseRuntimeDirectoryIsRefusedByBothEnds) {
  std::string directory;
  ASSERT_TRUE(RuntimeDirectory(directory));
  // World-writable with the sticky bit, like /tmp; the sticky bit does not make it acceptable.
  ASSERT_EQ(chmod(directory.c_str(), 01777), 0);
  PipeListener listener;
  EXPECT_FALSE(listener.Open("Loose"));
  EXPECT_NE(listener.Problem().find(directory), std::string::npos) << listener.Problem();
  EXPECT_NE(listener.Problem().find("writable by group or others"), std::string::npos) << listener.Problem();
  PipeConnection client;
  EXPECT_EQ(client.Connect("Loose", 0), PipeResult::kFailed);
  EXPECT_NE(client.Problem().find(directory), std::string::npos) << client.Problem();
  ASSERT_EQ(chmod(directory.c_str(), 0700), 0);
  // The same listener object can be opened after a failed attempt, once the directory is tight
  // again.
  EXPECT_TRUE(listener.Open("Loose")) << listener.Problem();
}

TEST_F(NamedPipeTest, OneListenerHoldsAName) {
  // Kept on the heap so that reset() can end it at a chosen point, while the later listeners live
  // on.
  auto first = std::make_unique<PipeListener>();
  ASSERT_TRUE(first->Open("Single")) << first->Problem();
  PipeListener second;
  EXPECT_FALSE(second.Open("Single"));
  EXPECT_NE(second.Problem().find("another server"), std::string::npos);

  pid_t child = fork();
  if (child == 0) {
    PipeListener other;
    // The exit code is turned round: 0 means the name was refused, as expected. _exit runs no
    // destructors, so the child's copy of `first` cannot remove the parent's socket file.
    _exit(other.Open("Single") ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process took the name";

  first.reset();
  PipeListener third;
  EXPECT_TRUE(third.Open("Single")) << third.Problem();
}

TEST_F(NamedPipeTest, MessagesKeepTheirBoundsAndLongDataIsGathered) {
  PipeListener listener;
  ASSERT_TRUE(listener.Open("Pair"));
  PipeConnection client, server;
  Pair(listener, client, server);

  // A deadline is a point in time and not a duration, so the calls below share this one and their
  // waits do not add up.
  const int64_t deadline = PipeDeadline(kLater);
  ASSERT_EQ(client.SendMessage("12345678", 8, deadline), PipeResult::kOk);
  char head[8];
  ASSERT_EQ(server.ReceiveMessage(head, 8, deadline), PipeResult::kOk);
  EXPECT_EQ(std::string(head, 8), "12345678");

  // Three full messages and 5 bytes more, so the data cannot travel as one message and Receive has
  // to join the pieces.
  std::string data(3 * kPipeMessageBytes + 5, '\0');
  // Steps by 7 and wraps at 256, so neighbouring bytes differ: index 36 stores 252, index 37 gives
  // 259 and stores 3.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_EQ(server.Send(data.data(), data.size(), deadline), PipeResult::kOk);
  std::string got = "kept";
  ASSERT_EQ(client.Receive(got, data.size(), deadline), PipeResult::kOk) << client.Problem();
  // Receive appends to the string, so what it held before stays in front.
  EXPECT_EQ(got, "kept" + data);

  // A message longer than the reader takes is refused, not cut.
  ASSERT_EQ(client.SendMessage("123456789", 9, deadline), PipeResult::kOk);
  EXPECT_EQ(server.ReceiveMessage(head, 8, deadline), PipeResult::kTooLong);
  ASSERT_EQ(client.SendMessage("1234", 4, deadline), PipeResult::kOk);
  // The long message is gone after its refusal, so this call meets the 4-byte one. ReceiveMessage
  // wants exactly the length asked for: a longer message is kTooLong, a shorter one kFailed.
  EXPECT_EQ(server.ReceiveMessage(head, 8, deadline), PipeResult::kFailed);
  // An empty message would read as the end of the stream.
  EXPECT_EQ(client.SendMessage("", 0, deadline), PipeResult::kFailed);
}

TEST_F(NamedPipeTest, EndOfStreamMidDataIsAFailureThatKeepsTheOutput) {
  PipeListener listener;
  ASSERT_TRUE(listener.Open("Pair"));
  PipeConnection client, server;
  Pair(listener, client, server);
  const int64_t deadline = PipeDeadline(kLater);
  ASSERT_EQ(server.Send("partial", 7, deadline), PipeResult::kOk);
  // The 7 bytes already sent can still be read after the close; the end of the stream comes behind
  // them.
  server.Close();

  std::string got = "before";
  EXPECT_EQ(client.Receive(got, 100, deadline), PipeResult::kEndOfStream);
  // Pieces that arrived before the failure are not handed out; their count appears only in the
  // problem text.
  EXPECT_EQ(got, "before");
  EXPECT_NE(client.Problem().find("after 7 of 100 bytes"), std::string::npos) << client.Problem();
  char head[8];
  EXPECT_EQ(client.ReceiveMessage(head, 8, deadline), PipeResult::kEndOfStream);
  // Sending to a closed peer comes back as a result and does not end the process through SIGPIPE.
  EXPECT_EQ(client.SendMessage("x", 1, deadline), PipeResult::kEndOfStream);
}

TEST_F(NamedPipeTest, WaitsEndAtTheirDeadlineOnTheClock) {
  VirtualClock clock;
  ScopedClock installed(clock);
  PipeListener listener;
  ASSERT_TRUE(listener.Open("Pair"));
  PipeConnection client, server;
  Pair(listener, client, server);

  const int64_t deadline = PipeDeadline(1000);
  // Moves the virtual clock right onto the deadline, so both reads below time out without real
  // waiting.
  clock.Advance(1000);
  char head[8];
  EXPECT_EQ(server.ReceiveMessage(head, 8, deadline), PipeResult::kTimedOut);
  std::string got;
  EXPECT_EQ(server.Receive(got, 8, deadline), PipeResult::kTimedOut);

  // A reader that never reads: sends stop at the deadline once the socket is full.
  std::string part(kPipeMessageBytes, 'x');
  PipeResult sent = PipeResult::kOk;
  // The count only keeps the loop finite should the socket never fill; the expected way out is the
  // time-out.
  for (int i = 0; i < 10000 && sent == PipeResult::kOk; ++i)
    sent = client.SendMessage(part.data(), part.size(), deadline);
  EXPECT_EQ(sent, PipeResult::kTimedOut);
}

TEST_F(NamedPipeTest, AFullQueueIsBusyForTheWholeWait) {
  VirtualClock clock;
  ScopedClock installed(clock);
  PipeListener listener;
  ASSERT_TRUE(listener.Open("Queue"));
  // Holds each client open, because one that was closed would no longer stand for a waiting
  // connection.
  std::vector<std::unique_ptr<PipeConnection>> waiting;
  PipeResult result = PipeResult::kOk;
  // Stops at the first attempt that is not accepted, or at 100 clients if the queue never fills.
  while (result == PipeResult::kOk && waiting.size() < 100) {
    waiting.push_back(std::make_unique<PipeConnection>());
    result = waiting.back()->Connect("Queue", 20000);
  }
  EXPECT_EQ(result, PipeResult::kBusy);
  // The last entry is the client that was turned away, so this count includes it.
  EXPECT_GE(waiting.size(), static_cast<size_t>(kPipeBacklog));
  // At least 20000 virtual milliseconds have gone by, so the client kept trying for its whole wait
  // before it answered busy.
  EXPECT_GE(clock.Elapsed(), 20000);

  // Once the listener takes one, the next client gets in.
  PipeConnection taken;
  // Accepting one client frees a place in the queue, which the next Connect needs.
  ASSERT_EQ(listener.Accept(taken), PipeResult::kOk);
  PipeConnection late;
  EXPECT_EQ(late.Connect("Queue", 20000), PipeResult::kOk);
}

TEST_F(NamedPipeTest, APeerOfAnotherUserIsRefusedByBothEnds) {
  if (!ZavoTest::CanActAsAnotherUser()) GTEST_SKIP() << "needs root and the user nobody";

  ZavoTest::ForeignListener stranger(SocketPath("Stranger"));
  ASSERT_TRUE(stranger.Ready());
  PipeConnection client;
  // The socket exists and has a listener, so this is not kNoPipe: the client looks at who is on
  // the other end and closes the connection again.
  EXPECT_EQ(client.Connect("Stranger", 0), PipeResult::kRefusedPeer);
  EXPECT_FALSE(client.IsOpen());
  EXPECT_NE(client.Problem().find("runs as user"), std::string::npos) << client.Problem();

  PipeListener listener;
  ASSERT_TRUE(listener.Open("Guarded"));
  pid_t child = ZavoTest::StartForeignClient(SocketPath("Guarded"));
  // The stranger must be connected before Accept is called, or there would be nothing in the queue
  // to refuse.
  ASSERT_GT(child, 0) << "the stranger could not connect";
  PipeConnection server;
  EXPECT_EQ(listener.Accept(server), PipeResult::kRefusedPeer);
  EXPECT_FALSE(server.IsOpen());
  EXPECT_EQ(ZavoTest::WaitForForeignClient(child), 0);  // connected, then closed unanswered

  // Root and the own user stay welcome.
  PipeConnection own;
  EXPECT_EQ(own.Connect("Guarded", 0), PipeResult::kOk);
  // The listener goes on working after a refused peer, and the same server object can take the
  // next connection.
  EXPECT_EQ(listener.Accept(server), PipeResult::kOk);
}

}  // namespace
