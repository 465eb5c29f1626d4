// The zavopipe program itself against the test host on a private runtime
// directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ModulePath.h"
#include "platform/NamedMutex.h"
#include "platform/NamedPipe.h"
#include "platform/RuntimeDir.h"
#include "tables/RequestLimits.h"
#include "tests/support/ForeignPeer.h"
#include "tests/support/TempDir.h"
#include "tests/zavopipe/support/PipeTestHost.h"
#include "tests/zavopipe/support/RunProgram.h"
#include "zavopipe/ErrorPage.h"
#include "zavopipe/IPC.h"
#include "zavopipe/PipeClient.h"

namespace EndToEndTest {

using ZavoTest::PipeTestHost;
using ZavoTest::ProgramRun;
using ZavoTest::ServiceRequest;

namespace {

// One zero byte for the length of the content type and four for that of the body: the frame that
// carries neither.
const std::string kEmptyFrame(5, '\0');

// A set, non-empty ZAVOPIPE_PROGRAM wins. Otherwise the test's own path is cut at the last
// "/tests/": /w/build/tests/zavopipe/T becomes /w/build and then /w/build/zavopipe/zavopipe.
std::string Program() {
  if (const char* set = std::getenv("ZAVOPIPE_PROGRAM"); set && *set) return set;
  std::string self = Platform::ExecutablePath();  // build/tests/zavopipe/<test>
  return self.substr(0, self.rfind("/tests/")) + "/zavopipe/zavopipe";
}

// The program's output taken apart: one byte n, n bytes of content type, four bytes m with the
// lowest first, then m bytes of body.
struct Frame {
  bool whole = false;  // the output is exactly one frame
  std::string header, body;
};

// Output too short for its lengths comes back with whole false. For n = 9 and m = 8 the body's
// length stands at offsets 10 to 13, the body starts at 14, and the output must be 22 bytes long.
Frame ReadFrame(const std::string& out) {
  Frame frame;
  if (out.empty()) return frame;
  size_t n = static_cast<unsigned char>(out[0]);
  // Has to come before the reads below, which reach out[4 + n].
  if (out.size() < 5 + n) return frame;
  frame.header = out.substr(1, n);
  uint32_t m = 0;
  // From the highest byte down, so 2c 01 00 00 runs through 0, 0 and 1 and ends at 1 * 256 + 44 =
  // 300.
  for (int i = 3; i >= 0; --i) m = (m << 8) | static_cast<unsigned char>(out[1 + n + i]);
  // Equality, not at least: a stray byte behind the body makes the frame not whole, and the body
  // stays empty.
  frame.whole = out.size() == 5 + n + m;
  if (frame.whole) frame.body = out.substr(5 + n);
  return frame;
}

// The expected page is made by calling WriteErrorPage directly, so the tests here show which page
// was chosen; its wording is pinned in ErrorPageTest.cpp.
std::string Page(const char* selector, const char* language, int32_t message) {
  std::ostringstream out;
  WriteErrorPage(selector, language, out, message);
  return out.str();
}

// The stub that stands where the engine's ProcessRequest will: it answers
// with what it was asked.
int32_t Echo(const ServiceRequest& request, std::ostream& body, std::string& contentType) {
  contentType = "text/plain; charset=ISO-8859-1";
  body << request.method << '|' << request.path << '|' << request.language << '|' << request.query;
  return 0;
}

// Runs the built program as a child process. The runtime directory is a member, so it stands
// before a test makes its hosts and outlasts them, and tests can use the same pipe and mutex
// names.
class EndToEndTest : public ::testing::Test {
 protected:
  // Arguments 1 to 9, then `extra` (the posted data and beyond).
  static std::vector<std::string> Args(std::vector<std::string> extra = {},
                                       const std::string& pipe = "ZavoPipe",
                                       const std::string& mutex = "Global\\ZavoMutex",
                                       const std::string& language = "en", const std::string& admin = "1") {
    // args[0] is the program's path, so an index is also the argument's number: 1 pipe, 2 mutex, 3
    // method, 4 path, 5 language, 6 query, 7 administrator. Tests that change single entries rely
    // on it.
    std::vector<std::string> args = {Program(), pipe,  mutex, "GET", "/Zavotek/index.htm",
                                     language,  "q=1", admin, "8",   "9"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Zero is expected of failed exchanges too, so a failure has to be read from the output and the
  // error text. The check is an EXPECT because ASSERT cannot be used where a value is returned.
  ProgramRun Run(const std::vector<std::string>& args, const std::string& input = std::string()) {
    ProgramRun run = ZavoTest::RunProgram(Program(), args, input);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return run;
  }

  // A failed exchange: the empty frame, the reason on standard error.
  void ExpectRefused(const ProgramRun& run, const std::string& reason) {
    EXPECT_EQ(run.out, kEmptyFrame);
    EXPECT_NE(run.errors.find("zavopipe: "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(reason), std::string::npos) << run.errors;
  }

  ZavoTest::ScopedRuntimeDir runtime;
};

TEST_F(EndToEndTest, ARequestIsRelayedAndTheReplyFramed) {
  PipeTestHost host("ZavoPipe", Echo);
  ASSERT_TRUE(host.Created());
  host.Start();
  ProgramRun run = Run(Args({"a=1&b=two words"}));
  host.Stop();
  Frame frame = ReadFrame(run.out);
  ASSERT_TRUE(frame.whole) << run.out;
  EXPECT_EQ(frame.header, "text/plain; charset=ISO-8859-1");
  EXPECT_EQ(frame.body, "GET|/Zavotek/index.htm|en|q=1&a=1&b=two words");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(host.Processed(), 1);
}

TEST_F(EndToEndTest, TheFrameCarriesTheLengthsInFront) {
  PipeTestHost host("ZavoPipe", [](const ServiceRequest&, std::ostream& body, std::string& type) {
    type = "text/html";
    body << "<p>hi</p";
    return 0;
  });
  host.Start();
  ProgramRun run = Run(Args());
  // The length is given because the literal holds zero bytes: 1 + 9 + 4 + 8 = 22.
  EXPECT_EQ(run.out, std::string("\x09text/html\x08\0\0\0<p>hi</p", 22));

  host.Stop();
  PipeTestHost wide("Wide", [](const ServiceRequest&, std::ostream& body, std::string& type) {
    type = std::string(255, 't');
    body << std::string(300, 'b');
    return 0;
  });
  wide.Start();
  run = Run(Args({}, "Wide"));
  // 255 is the most the first byte can count, and 300 is 0x12c, which goes out as 2c 01 00 00.
  EXPECT_EQ(run.out, "\xff" + std::string(255, 't') + std::string("\x2c\x01\0\0", 4) + std::string(300, 'b'));
}

// Argument 10 counts as posted data only when it is the last one; with eleven or twelve arguments
// it is ignored and the query stays "q=1".
TEST_F(EndToEndTest, TheArgumentCountDecidesThePostedData) {
  PipeTestHost host("ZavoPipe", Echo);
  host.Start();
  struct Case {
    std::vector<std::string> extra;
    std::string query;
  } cases[] = {
      {{}, "q=1"},
      {{"p=1"}, "q=1&p=1"},
      {{"p=1", "more"}, "q=1"},
      {{"p=1", "more", "still"}, "q=1"},
  };
  for (const Case& c : cases) {
    Frame frame = ReadFrame(Run(Args(c.extra)).out);
    EXPECT_EQ(frame.body, "GET|/Zavotek/index.htm|en|" + c.query) << c.extra.size();
  }
  // Arguments 8 and 9 are never read.
  std::vector<std::string> args = Args({"p=1"});
  args[8] = "";
  args[9] = "anything";
  EXPECT_EQ(ReadFrame(Run(args).out).body, "GET|/Zavotek/index.htm|en|q=1&p=1");

  // Fewer than nine arguments: nothing at all on standard output.
  args.resize(9);
  // The nine entries left are the program's path and eight arguments. Not even the empty frame is
  // written then, though the exit code is still zero.
  ProgramRun run = Run(args);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.errors.find("nine arguments"), std::string::npos);
  host.Stop();
  EXPECT_EQ(host.Processed(), 5);
}

// The administrator check comes before the search for the service: the row with "yes" names a pipe
// nobody serves and still gets the administrator page. Only exactly "1" passes, so "01" and "1 "
// are turned away.
TEST_F(EndToEndTest, ErrorPagesForTheUserAndForAServiceThatIsNotRunning) {
  PipeTestHost host("Running", Echo);
  host.Start();
  struct Case {
    const char* pipe;
    const char* mutex;
    const char* language;
    const char* admin;
    std::string page;
  } cases[] = {
      // Not an administrator: English, whatever the language; the pipe name picks the product.
      {"Running", "M", "ja", "0", Page("Running", "en", kErrorNotAdministrator)},
      {"Running", "M", "en", "01", Page("Running", "en", kErrorNotAdministrator)},
      {"Running", "M", "en", "1 ", Page("Running", "en", kErrorNotAdministrator)},
      {"Running", "M", "en", "", Page("Running", "en", kErrorNotAdministrator)},
      {"Pellam", "M", "en", "0", Page("Pellam", "en", kErrorNotAdministrator)},
      {"Pellam", "Zavo", "en", "yes", Page("Pellam", "en", kErrorNotAdministrator)},
      // No service: the mutex name picks the product, the request's language the page's.
      {"Stopped", "Pellam", "en", "1", Page("Pellam", "en", kErrorServiceNotStarted)},
      {"Pellam", "Zavo", "en", "1", Page("Zavo", "en", kErrorServiceNotStarted)},
      {"Stopped", "Global\\M", "", "1", Page("Global\\M", "", kErrorServiceNotStarted)},
      {"Stopped", "M", "de", "1", Page("M", "de", kErrorServiceNotStarted)},
      {"Stopped", "M", "es", "1", Page("M", "es", kErrorServiceNotStarted)},
      {"Stopped", "M", "fr", "1", Page("M", "fr", kErrorServiceNotStarted)},
      {"Stopped", "M", "it", "1", Page("M", "it", kErrorServiceNotStarted)},
      {"Stopped", "M", "ja", "1", Page("M", "ja", kErrorServiceNotStarted)},
      {"Stopped", "M", "zh", "1", Page("M", "zh", kErrorServiceNotStarted)},
      {"Stopped", "M", "EN", "1", Page("M", "EN", kErrorServiceNotStarted)},
      {"Stopped", "M", "JA", "1", Page("M", "JA", kErrorServiceNotStarted)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pipe) + "/" + c.mutex + "/" + c.language + "/[" + c.admin + "]");
    ProgramRun run = Run(Args({}, c.pipe, c.mutex, c.language, c.admin));
    Frame frame = ReadFrame(run.out);
    ASSERT_TRUE(frame.whole);
    EXPECT_EQ(frame.header, "text/html");
    EXPECT_EQ(frame.body, c.page);
    // Every language shows the English texts.
    EXPECT_NE(frame.body.find(std::string(c.admin) == "1" ? "has not been started" : "must be logged in"),
              std::string::npos);
  }
  host.Stop();
  EXPECT_EQ(host.Processed(), 0);
  // The rows above compare with the same function's output and would agree on a wrong charset as
  // well; this pins it for "JA".
  EXPECT_NE(Page("M", "JA", kErrorServiceNotStarted).find("charset=x-sjis"), std::string::npos);
}

TEST_F(EndToEndTest, AReplyIsKeptWhateverItsStatusAndBody) {
  PipeTestHost host("ZavoPipe", [](const ServiceRequest&, std::ostream& body, std::string& type) {
    type = "application/x-javascript";
    body << "a='**--**';";
    // SendRequest also gives 2 when there is no pipe, so the program must not take this number for
    // a stopped service.
    return 2;
  });
  host.Start();
  ProgramRun run = Run(Args());
  Frame frame = ReadFrame(run.out);
  EXPECT_EQ(frame.header, "application/x-javascript");
  // The body holds the separator itself; only the first one, behind the content type, splits the
  // reply.
  EXPECT_EQ(frame.body, "a='**--**';");
  EXPECT_EQ(run.errors, "");
}

// "Global\\" may stand before a mutex name but not before a pipe name. What follows it must be a
// valid name by itself, so "Global\\" alone and "Global\\.." fail as well.
TEST_F(EndToEndTest, BadNamesAreRefusedBeforeTheMutexOrThePipe) {
  PipeTestHost host("ZavoPipe", Echo);
  host.Start();
  struct Case {
    const char* pipe;
    const char* mutex;
    const char* reason;
  } cases[] = {
      {"", "M", "pipe name"},
      {".", "M", "pipe name"},
      {"..", "M", "pipe name"},
      {"../ZavoPipe", "M", "pipe name"},
      {"a/b", "M", "pipe name"},
      {"Zavo Pipe", "M", "pipe name"},
      {"Global\\ZavoPipe", "M", "pipe name"},
      {"ZavoPipe", "", "mutex name"},
      {"ZavoPipe", ".", "mutex name"},
      {"ZavoPipe", "Global\\..", "mutex name"},
      {"ZavoPipe", "Global\\", "mutex name"},
      {"ZavoPipe", "../../etc/x", "mutex name"},
      {"ZavoPipe", "a\\b", "mutex name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pipe) + " / " + c.mutex);
    ExpectRefused(Run(Args({}, c.pipe, c.mutex)), c.reason);
  }
  host.Stop();
  EXPECT_EQ(host.Processed(), 0);
  std::string directory;
  ASSERT_TRUE(Platform::RuntimeDirectory(directory));
  EXPECT_EQ(access((directory + "/.lock").c_str(), F_OK), -1);
}

TEST_F(EndToEndTest, PostedDataMayComeOnStandardInput) {
  PipeTestHost host("ZavoPipe", Echo);
  host.Start();
  std::vector<std::string> args = Args();
  // The option goes in before the pipe name and shifts the others up by one, so the argument
  // pushed on further down has index 11 and is still the tenth after the option.
  args.insert(args.begin() + 1, kPostedDataOnStdin);
  const std::string posted = "secret=1&text=line one\nline two**--**";
  EXPECT_EQ(ReadFrame(Run(args, posted).out).body, "GET|/Zavotek/index.htm|en|q=1&" + posted);
  EXPECT_EQ(ReadFrame(Run(args, "").out).body, "GET|/Zavotek/index.htm|en|q=1");

  ExpectRefused(Run(args, std::string(kMaxPipeRequestBytes + 1, 'x')), "longer than");
  args.push_back("argument=too");
  ExpectRefused(Run(args, posted), "both on standard input and as an argument");
  host.Stop();
  EXPECT_EQ(host.Processed(), 2);
}

TEST_F(EndToEndTest, TheQueryAndPostedDataAreBoundedAsTheEngineBoundsThem) {
  PipeTestHost host("ZavoPipe", Echo);
  host.Start();
  std::vector<std::string> args = Args();
  args.insert(args.begin() + 1, kPostedDataOnStdin);
  // The engine gets "q=1", "&" and the posted data: at the limit, whole.
  const std::string fits(RequestLimits::kMaxRequestBytes - 4, 'p');
  // 1048572 bytes of posted data and the four in front make 1048576. One more is refused before it
  // reaches the host, as the count of 1 shows. Standard input is used because Linux takes no
  // single argument this long.
  EXPECT_EQ(ReadFrame(Run(args, fits).out).body, "GET|/Zavotek/index.htm|en|q=1&" + fits);
  ExpectRefused(Run(args, fits + "p"), "longer than 1048576 bytes");
  host.Stop();
  EXPECT_EQ(host.Processed(), 1);
}

TEST_F(EndToEndTest, EveryPathEndsWithZeroWhenTheReaderOfItsOutputHasGone) {
  PipeTestHost host("ZavoPipe", Echo);
  host.Start();
  // The rows leave the program by different paths, each with its own write to an output nobody
  // reads. Such a write raises SIGPIPE, which by default ends a process by signal and not with
  // zero.
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"a relayed reply", Args({"a=" + std::string(100000, 'a')})},
      {"the page for a user who is no administrator", Args({}, "ZavoPipe", "Global\\ZavoMutex", "en", "0")},
      {"the page for a service that is not running", Args({}, "NoSuchPipe")},
      {"a refused request", Args({}, "bad name")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZavoTest::StartedProgram started = ZavoTest::StartProgram(Program(), c.args);
    close(started.out);
    // The system may hand the number out again, so it must not stay in the struct as if it were
    // still open.
    started.out = -1;
    EXPECT_EQ(ZavoTest::FinishProgram(started).exitCode, 0);
  }
  host.Stop();
}

TEST_F(EndToEndTest, AFieldHoldingTheSeparatorIsRefused) {
  PipeTestHost host("ZavoPipe", Echo);
  host.Start();
  for (int field = 3; field <= 6; ++field) {
    std::vector<std::string> args = Args({"posted"});
    args[field] += "**--**forged";
    ExpectRefused(Run(args), "holds the separator");
  }
  host.Stop();
  EXPECT_EQ(host.Processed(), 0);
}

TEST_F(EndToEndTest, FailedExchangesGiveTheEmptyFrameAndTheirReason) {
  // An answer is sent by hand once the request is in, and the connection closes when the server
  // thread ends, which is what cuts a reply short.
  struct Case {
    const char* what;
    std::function<void(Platform::PipeConnection&)> answer;
    const char* reason;
  } cases[] = {
      {"cut short",
       [](Platform::PipeConnection& c) {
         // The head is a status and a payload length, four bytes each with the lowest first. This
         // one announces 100 bytes, of which 18 follow.
         const char head[8] = {0, 0, 0, 0, 100, 0, 0, 0};
         c.SendMessage(head, 8, Platform::PipeDeadline(60000));
         c.Send("text/html**--**<p>", 18, Platform::PipeDeadline(60000));
       },
       "cut short"},
      {"no separator",
       [](Platform::PipeConnection& c) {
         const char head[8] = {0, 0, 0, 0, 4, 0, 0, 0};
         c.SendMessage(head, 8, Platform::PipeDeadline(60000));
         c.Send("abcd", 4, Platform::PipeDeadline(60000));
       },
       "holds no separator"},
      {"too long",
       [](Platform::PipeConnection& c) {
         // The top byte 0x7f makes the length 2130706432. No payload is sent, so the refusal has
         // to come from the head alone.
         const char head[8] = {0, 0, 0, 0, 0, 0, 0, 0x7f};
         c.SendMessage(head, 8, Platform::PipeDeadline(60000));
       },
       "announces"},
      {"no head", [](Platform::PipeConnection&) {}, "no reply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Platform::PipeListener listener;
    ASSERT_TRUE(listener.Open("Raw"));
    std::thread server([&] {
      Platform::PipeConnection client;
      if (listener.Accept(client) != Platform::PipeResult::kOk) return;
      char length[8];
      std::string request;
      client.ReceiveMessage(length, 8, Platform::PipeDeadline(60000));
      // Only the lowest byte of the 8-byte length is used, which is enough for a request of up to
      // 255 bytes.
      client.Receive(request, static_cast<unsigned char>(length[0]), Platform::PipeDeadline(60000));
      c.answer(client);
    });
    ExpectRefused(Run(Args({}, "Raw")), c.reason);
    // The thread works on the listener and the case by reference, so it must end before either
    // goes.
    server.join();
  }

  // A content type the frame cannot carry.
  PipeTestHost host("Wide", [](const ServiceRequest&, std::ostream& body, std::string& type) {
    // One more than the length byte can count; the reply is refused as a whole, not cut to 255.
    type = std::string(256, 't');
    body << "b";
    return 0;
  });
  host.Start();
  ExpectRefused(Run(Args({}, "Wide")), "longer than 255");
}

TEST_F(EndToEndTest, AServerOfAnotherUserIsRefused) {
  if (!ZavoTest::CanActAsAnotherUser()) GTEST_SKIP() << "needs root and the user nobody";
  std::string directory;
  ASSERT_TRUE(Platform::RuntimeDirectory(directory));
  // The stranger sits at the path where the program looks for the pipe "ZavoPipe": its name with
  // ".pipe" behind it.
  ZavoTest::ForeignListener stranger(directory + "/ZavoPipe.pipe");
  ASSERT_TRUE(stranger.Ready());
  ExpectRefused(Run(Args()), "runs as user");
}

TEST_F(EndToEndTest, TheNamedMutexSerialisesClients) {
  PipeTestHost host("ZavoPipe", Echo);
  host.Start();
  Platform::NamedMutexClaim claim;
  Platform::NamedMutexHandle held = Platform::CreateNamedMutex("Global\\ZavoMutex", claim);
  ASSERT_EQ(claim, Platform::NamedMutexClaim::Claimed);

  // Not Run, which would wait for a program that cannot end before the mutex is released.
  ZavoTest::StartedProgram waiting = ZavoTest::StartProgram(Program(), Args());
  // Until it blocks on the mutex; it must not have reached the pipe.
  while (!ZavoTest::WaitsForFileLock(waiting.pid)) {
    // A program that ended instead of waiting would keep this loop going for ever; the check stops
    // it and shows the output.
    ASSERT_FALSE(ZavoTest::HasEnded(waiting.pid)) << ZavoTest::FinishProgram(waiting).out;
    std::this_thread::yield();
  }
  // The host was up all along, so zero means that the mutex comes before the pipe.
  EXPECT_EQ(host.Processed(), 0);

  Platform::ReleaseNamedMutex(held);
  Platform::CloseNamedMutex(held);
  ProgramRun run = ZavoTest::FinishProgram(waiting);
  EXPECT_EQ(ReadFrame(run.out).body, "GET|/Zavotek/index.htm|en|q=1");
  host.Stop();
  EXPECT_EQ(host.Processed(), 1);

  // And the program let go of it when it ended.
  held = Platform::CreateNamedMutex("Global\\ZavoMutex", claim);
  EXPECT_EQ(claim, Platform::NamedMutexClaim::Claimed);
  Platform::ReleaseNamedMutex(held);
  Platform::CloseNamedMutex(held);
}

}  // namespace

}  // namespace EndToEndTest
