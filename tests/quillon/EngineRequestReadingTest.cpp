// The engine behind quillon reads each request once, and strictly: over
// HTTP on loopback with the default estate, a write that names a second
// device, an argument whose kind would hide it from the offered lists, a
// preview flag or a page-load mark in another form, a name the operation's
// offer does not describe, or a label or name that its field cannot hold as
// typed are refused and change nothing; a write with very many distinct
// arguments, or a tree read with very many names to search for, is
// answered, and a request after it too; no reply quotes a key back. A blink
// stop frees the controller exactly when the blink reads its interval as 0.
// (What a write on the root may do while others hold devices:
// EngineHeldDevicesTest.)

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quillon/FrontAccess.h"
#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Replies.h"

// Its own names, apart from those of the files it is compiled with.
namespace EngineRequestReadingFile {

using QuillonTest::Client;
using QuillonTest::Get;
using QuillonTest::HttpReply;
using QuillonTest::Post;

namespace {

constexpr char kController[] = "AC:PWTLK0BRH6V0QK";
constexpr char kLogicalDrive[] = "AC:PWTLK0BRH6V0QK,LD:0";
constexpr char kOtherTopLevel[] = "NONTSC:070000";  // free, nobody holds it
constexpr char kStorageSystem[] = "SS:KSX2000A7731";
constexpr char kSet[] = "GUI_VALUE_OP_TYPE_SET";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The estate as the state file holds it, but whether bus rescans are
// allowed: a write that may change the drives turns them off while it runs,
// and the re-read after it, refused or not, ends with them allowed.
std::string Configuration(const std::string& path) {
  std::string text = ReadFile(path);
  const size_t at = text.find("\"busRescanAllowed\"");
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

// "SIG" and its two letters.
std::string StatusOf(const HttpReply& reply) { return WebTest::StatusOf(reply.body); }

// The last value the reply gives the result attribute ("" when none).
std::string ResultOf(const HttpReply& reply, const std::string& name) {
  const std::string mark = "d1.opReturnAttributes[\"" + name + "\"]=\"";
  const size_t at = reply.body.rfind(mark);
  if (at == std::string::npos) return std::string();
  const size_t start = at + mark.size();
  return reply.body.substr(start, reply.body.find('"', start) - start);
}

// The volume identifier the tree reply gives its working device ("" when none).
std::string VolumeOf(const HttpReply& reply) {
  const std::string mark = "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER";
  const size_t at = reply.body.find(mark);
  if (at == std::string::npos) return std::string();
  const size_t start = reply.body.find('"', reply.body.find(',', at + mark.size())) + 1;
  return reply.body.substr(start, reply.body.find('"', start) - start);
}

class EngineRequestReadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new ZavoTest::ScopedRuntimeDir();
    dir = new ZavoTest::TempDir();
    std::filesystem::create_directories(dir->Path() + "/html");
    std::ofstream(dir->Path() + "/quillon.conf") << "[Apps\\Zavotek]\n"
                                                 << "Module = " << ZAVOCORE_LIBRARY << "\n"
                                                 << "Entry = QuillonExtensionProc\n"
                                                 << "UrlBase = " << dir->Path() << "/html\n";
    setenv("SELKSIM_SCENARIO", ZAVO_SOURCE_DIR "/selksim/scenarios/default.json", 1);
    setenv("SELKSIM_STATE", State().c_str(), 1);
    run = new QuillonTest::QuillonRun(dir->Path() + "/quillon.conf", 0);
    ASSERT_GT(run->WaitServing(), 0) << run->Errors();
    client = run->OpenPrintedAddress();
    ASSERT_FALSE(client.cookie.empty()) << run->Out();
    // The estate, brought in below the controllers.
    ASSERT_EQ(Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE").status, 200);
    a = NewSession();
    b = NewSession();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_NE(a, b);
    // A works on the controller: it holds its lock.
    ASSERT_EQ(StatusOf(Hold(a, kController)), "OK");
  }
  static void TearDownTestSuite() {
    if (run != nullptr) run->Finish();
    delete run;
    run = nullptr;
    delete dir;
    dir = nullptr;
    delete runtime;
    runtime = nullptr;
    unsetenv("SELKSIM_STATE");
  }

  static std::string State() { return dir->Path() + "/state.json"; }

  static std::string NewSession() {
    return WebTest::SessionKeyOf(Get(client, "/Zavotek/device.js?GUI_NAME_DEPTH=0").body);
  }

  // A tree request naming the device, as the page asks for its controller's lock.
  static HttpReply Hold(const std::string& key, const std::string& device, const std::string& extra = "") {
    return Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + key +
                           "&GUI_NAME_WORKING_DEVICE_ID=" + device + "&GUI_NAME_DEPTH=0" + extra);
  }

  static HttpReply Act(const std::string& key, const std::string& items) {
    return Post(client, "/Zavotek/action.js", "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key + "&" + items);
  }

  // The items of a label write for the logical drive, the label last.
  static std::string LabelWrite(const std::string& label) {
    return std::string("GUI_NAME_WORKING_DEVICE_ID=") + kLogicalDrive + "=" + kSet +
           "&GUI_NAME=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME=" + kSet +
           "&ATTR_NAME_LOGICAL_DRIVE_NAME=" + label + "=" + kSet;
  }

  static inline ZavoTest::ScopedRuntimeDir* runtime;
  static inline ZavoTest::TempDir* dir;
  static inline QuillonTest::QuillonRun* run;
  static inline Client client;
  static inline std::string a, b;
};

// Session A holds the controller. B's label write for a logical drive of
// it, with a second device named after the drive (as an argument of any
// kind, or as a second working device), is held to the lock of the device
// it would act on, or refused as a request that says two things.
TEST_F(EngineRequestReadingTest, AWriteIsCheckedAgainstTheLockOfTheDeviceItActsOn) {
  const std::string other = kOtherTopLevel;
  const struct {
    const char* what;
    std::string extra;
    int http;
    const char* status;
  } cases[] = {
      {"a unique id argument", "&ATTR_NAME_UNIQUE_ID=" + other + "=" + kSet, 200, "CL"},
      {"a unique id argument to clear", "&ATTR_NAME_UNIQUE_ID=" + other + "=GUI_VALUE_OP_TYPE_CLEAR", 200,
       "CL"},
      {"a unique id without a kind", "&ATTR_NAME_UNIQUE_ID=" + other, 400, ""},
      {"a second working device", "&GUI_NAME_WORKING_DEVICE_ID=" + other + "=" + kSet, 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadFile(State());
    const HttpReply reply = Act(b, LabelWrite("ByB") + c.extra);
    EXPECT_EQ(reply.status, c.http) << reply.body;
    EXPECT_EQ(StatusOf(reply), c.status) << reply.body;
    EXPECT_EQ(ResultOf(reply, "ATTR_NAME_STATUS"), "") << reply.body;
    EXPECT_EQ(ReadFile(State()), before);
  }
  // The device named second is no more B's than before.
  EXPECT_EQ(StatusOf(Hold(a, kOtherTopLevel)), "OK");
  // A itself writes the label.
  const HttpReply written = Act(a, LabelWrite("ByA"));
  EXPECT_EQ(ResultOf(written, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << written.body;
  EXPECT_NE(ReadFile(State()).find("\"ByA\""), std::string::npos);
}

// Every value an operation reads was checked against what it offers,
// whatever kind it was given as; the preview reads the same.
TEST_F(EngineRequestReadingTest, AnArgumentIsCheckedWhateverItsKind) {
  const std::string migrate = std::string("GUI_NAME_WORKING_DEVICE_ID=") + kLogicalDrive + "=" + kSet +
                              "&GUI_NAME=OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE=" + kSet;
  const std::string preview = std::string("&GUI_NAME_PREVIEW=GUI_VALUE_TRUE=") + kSet;
  const struct {
    const char* what;
    std::string items;
    const char* argument;
  } cases[] = {
      {"a strip size never offered, to clear",
       migrate + "&ATTR_NAME_RAID=ATTR_VALUE_RAID_5=" + kSet +
           "&ATTR_NAME_STRIPE_SIZE=8=GUI_VALUE_OP_TYPE_CLEAR",
       "ATTR_NAME_STRIPE_SIZE"},
      {"an offered strip size, to clear",
       migrate + "&ATTR_NAME_RAID=ATTR_VALUE_RAID_5=" + kSet +
           "&ATTR_NAME_STRIPE_SIZE=64=GUI_VALUE_OP_TYPE_CLEAR",
       "ATTR_NAME_STRIPE_SIZE"},
      {"a strip size added", migrate + "&ATTR_NAME_STRIPE_SIZE=8=GUI_VALUE_OP_TYPE_ADD",
       "ATTR_NAME_STRIPE_SIZE"},
      {"a level never offered, in preview",
       migrate + preview + "&ATTR_NAME_RAID=ATTR_VALUE_RAID_6=GUI_VALUE_OP_TYPE_CLEAR", "ATTR_NAME_RAID"},
      {"another level never offered, in preview",
       migrate + preview + "&ATTR_NAME_RAID=ATTR_VALUE_RAID_10=GUI_VALUE_OP_TYPE_CLEAR", "ATTR_NAME_RAID"},
      {"two strip sizes", migrate + "&ATTR_NAME_STRIPE_SIZE=64=" + kSet + "&ATTR_NAME_STRIPE_SIZE=8=" + kSet,
       "ATTR_NAME_STRIPE_SIZE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadFile(State());
    const HttpReply reply = Act(a, c.items);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(StatusOf(reply), "OK") << reply.body;
    EXPECT_EQ(ResultOf(reply, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID") << reply.body;
    EXPECT_EQ(ResultOf(reply, "ATTR_NAME_ARGUMENT_NAME"), c.argument) << reply.body;
    EXPECT_EQ(reply.body.find("d1.plan["), std::string::npos) << reply.body;
    EXPECT_EQ(ReadFile(State()), before);
  }
  // The same level as a plain choice is planned.
  const HttpReply planned = Act(a, migrate + preview + "&ATTR_NAME_RAID=ATTR_VALUE_RAID_5=" + kSet +
                                       "&ATTR_NAME_STRIPE_SIZE=128=" + kSet);
  EXPECT_EQ(ResultOf(planned, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << planned.body;
  EXPECT_NE(planned.body.find("d1.plan[0]"), std::string::npos) << planned.body;
}

// An operation reads only the names that its offer for the device and the
// choices given describes: a parity layout, which a migration offers only
// with the experimental capabilities, and a rapid parity initialisation,
// which the storage system's array does not offer, are refused, naming
// them, and nothing is written; the requests without them would go ahead.
TEST_F(EngineRequestReadingTest, ANameTheOfferDoesNotDescribeIsRefused) {
  const std::string system = kStorageSystem;
  // A works on the controller, another session on the storage system.
  const std::string owner = NewSession();
  ASSERT_EQ(StatusOf(Hold(owner, system)), "OK");
  const std::string preview = std::string("GUI_NAME_PREVIEW=GUI_VALUE_TRUE=") + kSet + "&";
  const std::string migrate = std::string("GUI_NAME_WORKING_DEVICE_ID=") + kLogicalDrive + "=" + kSet +
                              "&GUI_NAME=OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE=" + kSet +
                              "&ATTR_NAME_RAID=ATTR_VALUE_RAID_5=" + kSet +
                              "&ATTR_NAME_STRIPE_SIZE=256=" + kSet;
  const std::string layout =
      std::string("&ATTR_NAME_PARITY_SHIFT=ATTR_VALUE_PARITY_SHIFT_NEVER=") + kSet +
      "&ATTR_NAME_PARITY_DISTRIBUTION=ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC=" + kSet;
  const std::string create = "GUI_NAME_WORKING_DEVICE_ID=" + system + ",A:0=" + kSet +
                             "&GUI_NAME=OPERATION_WRITE_CREATE_LOGICAL_DRIVE=" + kSet +
                             "&ATTR_NAME_RAID=ATTR_VALUE_RAID_5=" + kSet +
                             "&ATTR_NAME_STRIPE_SIZE=64=" + kSet + "&ATTR_NAME_SECTORS=32=" + kSet +
                             "&ATTR_NAME_USEABLE_BLOCKS=2000000=" + kSet;
  const std::string rapid =
      std::string("&ATTR_NAME_PARITY_INITIALIZATION_METHOD=ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID=") +
      kSet;
  const struct {
    const char* what;
    std::string key;
    std::string items;
    const char* argument;
  } cases[] = {
      {"a migration with a parity layout", a, migrate + layout, "ATTR_NAME_PARITY_SHIFT"},
      {"the same, previewed", a, preview + migrate + layout, "ATTR_NAME_PARITY_SHIFT"},
      {"a parity distribution alone", a,
       migrate + layout.substr(layout.find("&ATTR_NAME_PARITY_DISTRIBUTION")),
       "ATTR_NAME_PARITY_DISTRIBUTION"},
      {"a logical drive with a rapid parity initialisation", owner, create + rapid,
       "ATTR_NAME_PARITY_INITIALIZATION_METHOD"},
      {"the same, previewed", owner, preview + create + rapid, "ATTR_NAME_PARITY_INITIALIZATION_METHOD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = Configuration(State());
    const HttpReply reply = Act(c.key, c.items);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(StatusOf(reply), "OK") << reply.body;
    EXPECT_EQ(ResultOf(reply, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID") << reply.body;
    EXPECT_EQ(ResultOf(reply, "ATTR_NAME_ARGUMENT_NAME"), c.argument) << reply.body;
    EXPECT_EQ(ResultOf(reply, "ATTR_NAME_OPERATION_FAILURE_REASON"),
              "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_NOT_OFFERED")
        << reply.body;
    EXPECT_EQ(reply.body.find("d1.plan["), std::string::npos) << reply.body;
    EXPECT_EQ(Configuration(State()), before);
  }
  // Without them both would go ahead: the migration is planned.
  const HttpReply planned = Act(a, preview + migrate);
  EXPECT_EQ(ResultOf(planned, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << planned.body;
  EXPECT_NE(planned.body.find("d1.plan[0]"), std::string::npos) << planned.body;
  const HttpReply created = Act(owner, preview + create);
  EXPECT_EQ(ResultOf(created, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << created.body;
  ASSERT_EQ(Post(client, "/Zavotek/sessionexit.js", "ZAVO_USER_SESSION_KEY=" + owner).status, 200);
}

// A preview is asked for in one form; a flag in any other is refused with
// a reason that names it (by its place when its name is not written as a
// name), and nothing is written.
TEST_F(EngineRequestReadingTest, APreviewFlagHasOneForm) {
  const std::string write = LabelWrite("NotPreviewed");
  const std::string flag = "GUI_NAME_PREVIEW";
  const struct {
    const char* what;
    std::string items;
    std::string shown;  // in the reason
  } cases[] = {
      {"no kind", "GUI_NAME_PREVIEW=GUI_VALUE_TRUE&" + write, flag},
      {"a lower-case value", "GUI_NAME_PREVIEW=gui_value_true=" + std::string(kSet) + "&" + write, flag},
      {"a lower-case kind", "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=gui_value_op_type_set&" + write, flag},
      {"another kind", "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_ADD&" + write, flag},
      {"a fourth field", "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=" + std::string(kSet) + "=x&" + write, flag},
      {"the name percent-encoded", "GUI%5FNAME%5FPREVIEW=GUI_VALUE_TRUE=" + std::string(kSet) + "&" + write,
       "#3"},
      {"a lower-case name", "gui_name_preview=GUI_VALUE_TRUE=" + std::string(kSet) + "&" + write, "#3"},
      {"then the flag false",
       write + "&GUI_NAME_PREVIEW=GUI_VALUE_TRUE=" + kSet + "&GUI_NAME_PREVIEW=GUI_VALUE_FALSE=" + kSet,
       flag},
      {"the flag false", write + "&GUI_NAME_PREVIEW=GUI_VALUE_FALSE=" + kSet, flag},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadFile(State());
    const HttpReply reply = Act(a, c.items);
    EXPECT_EQ(reply.status, 400) << reply.body;
    EXPECT_NE(reply.body.find("\"" + c.shown), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("SIG"), std::string::npos) << reply.body;
    EXPECT_EQ(ReadFile(State()), before);
  }
  // A NUL byte would end the request where the engine is handed it, the
  // flag after it unread.
  for (const std::string& items :
       {write + std::string(1, '\0') + "&GUI_NAME_PREVIEW=GUI_VALUE_TRUE=" + kSet,
        write + "&GUI_NAME_PREVIEW=GUI_VALUE_TRUE=" + kSet + std::string(1, '\0')}) {
    const std::string before = ReadFile(State());
    const HttpReply reply = Act(a, items);
    EXPECT_EQ(reply.status, 400) << reply.body;
    EXPECT_NE(reply.body.find("NUL"), std::string::npos) << reply.body;
    EXPECT_TRUE(ReadFile(State()) == before) << "the state file changed";
  }
  EXPECT_EQ(ReadFile(State()).find("NotPreviewed"), std::string::npos);
  // In its one form it is a preview: nothing is written.
  const HttpReply previewed = Act(a, "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=" + std::string(kSet) + "&" + write);
  EXPECT_EQ(ResultOf(previewed, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << previewed.body;
  EXPECT_EQ(ReadFile(State()).find("NotPreviewed"), std::string::npos);
}

// A label or name reaches its device as typed or not at all: control bytes
// and bytes outside ASCII, sent raw in the body as a hostile client sends
// them or percent-encoded, are refused with the argument and the reason,
// and nothing is stored; signs the field holds are stored as they were
// typed.
TEST_F(EngineRequestReadingTest, ALabelOrNameIsStoredAsTypedOrRefusedWithItsReason) {
  // A holds the controller; the storage system is another session's, which
  // leaves at the end so that its lock goes to whoever asks next.
  const std::string system = kStorageSystem;
  const std::string initiator = system + ",I:10000090FA0A0B01";
  const std::string s = NewSession();
  ASSERT_EQ(StatusOf(Hold(s, system)), "OK");
  const auto write = [](const std::string& device, const char* operation, const std::string& arguments) {
    return "GUI_NAME_WORKING_DEVICE_ID=" + device + "=" + kSet + "&GUI_NAME=" + operation + "=" + kSet + "&" +
           arguments;
  };
  const auto named = [](const char* argument, const std::string& value) {
    return std::string(argument) + "=" + value + "=" + kSet;
  };
  const char* notPrintable = "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII";
  const struct {
    const char* what;
    std::string items;
    int http;
    const char* argument;  // refused as the operation's failure, with its reason
    const char* reason;
  } cases[] = {
      {"a label of control bytes and an escape sequence",
       LabelWrite("a\x01"
                  "b\x1b[31m"),
       200, "ATTR_NAME_LOGICAL_DRIVE_NAME", notPrintable},
      {"a Latin-1 label", LabelWrite("caf\xe9"), 200, "ATTR_NAME_LOGICAL_DRIVE_NAME", notPrintable},
      {"a Latin-1 label, previewed",
       std::string("GUI_NAME_PREVIEW=GUI_VALUE_TRUE=") + kSet + "&" + LabelWrite("caf\xe9"), 200,
       "ATTR_NAME_LOGICAL_DRIVE_NAME", notPrintable},
      {"a UTF-8 label", LabelWrite("caf\xc3\xa9"), 200, "ATTR_NAME_LOGICAL_DRIVE_NAME", notPrintable},
      {"a label with DEL", LabelWrite("del\x7f"), 200, "ATTR_NAME_LOGICAL_DRIVE_NAME", notPrintable},
      {"a label of 65 characters", LabelWrite(std::string(65, 'L')), 200, "ATTR_NAME_LOGICAL_DRIVE_NAME",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_LONG"},
      {"a label percent-encoded", LabelWrite("a%01b"), 400, nullptr, nullptr},
      {"a Latin-1 label percent-encoded", LabelWrite("caf%E9"), 400, nullptr, nullptr},
      {"a box name that clears the screen",
       write(system, "OPERATION_WRITE_MANAGE_BOX_NAME", named("ATTR_NAME_BOX_NAME", "\x1b[2J")), 200,
       "ATTR_NAME_BOX_NAME", notPrintable},
      {"a connection name that rings",
       write(initiator, "OPERATION_WRITE_MANAGE_CONNECTION_NAME",
             named("ATTR_NAME_CONNECTION_NAME", "web\x07")),
       200, "ATTR_NAME_CONNECTION_NAME", notPrintable},
      {"a new initiator's name with a C1 control",
       write(system, "OPERATION_WRITE_CREATE_INITIATOR",
             named("ATTR_NAME_INITIATOR_ID", "10000090FA0A0BFF") + "&" +
                 named("ATTR_NAME_CONNECTION_NAME",
                       "new\x9b"
                       "1m")),
       200, "ATTR_NAME_CONNECTION_NAME", notPrintable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadFile(State());
    const HttpReply reply = Act(c.items.find(system) != std::string::npos ? s : a, c.items);
    EXPECT_EQ(reply.status, c.http) << reply.body;
    if (c.argument != nullptr) {
      EXPECT_EQ(StatusOf(reply), "OK") << reply.body;
      EXPECT_EQ(ResultOf(reply, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID") << reply.body;
      EXPECT_EQ(ResultOf(reply, "ATTR_NAME_ARGUMENT_NAME"), c.argument) << reply.body;
      EXPECT_EQ(ResultOf(reply, "ATTR_NAME_OPERATION_FAILURE_REASON"), c.reason) << reply.body;
    } else {
      EXPECT_EQ(reply.body.find("SIG"), std::string::npos) << reply.body;
    }
    EXPECT_TRUE(ReadFile(State()) == before) << "the state file changed";
  }
  ASSERT_EQ(Post(client, "/Zavotek/sessionexit.js", "ZAVO_USER_SESSION_KEY=" + s).status, 200);

  // Every sign a label holds, as the page sends it, is stored as typed.
  const HttpReply labelled = Act(a, LabelWrite("Q3%20%28web%29%20%232%3A%20~%2Fdata%5C%22x%22"));
  EXPECT_EQ(ResultOf(labelled, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << labelled.body;
  EXPECT_NE(ReadFile(State()).find(R"("Q3 (web) #2: ~/data\\\"x\"")"), std::string::npos)
      << ReadFile(State());
}

// A megabyte of distinct arguments that the write does not take is read
// once: the first is named in the refusal, nothing is written, and the next
// request is served after it.
TEST_F(EngineRequestReadingTest, ManyDistinctArgumentsAreReadOnce) {
  std::string items = LabelWrite("Many");
  for (int n = 0; items.size() < 1000000 - 40; ++n) items += "&A" + std::to_string(n) + "=1=" + kSet;
  const std::string before = ReadFile(State());
  const HttpReply written = Act(a, items);
  EXPECT_EQ(written.status, 200) << written.body.substr(0, 300);
  EXPECT_EQ(ResultOf(written, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID")
      << written.body.substr(0, 300);
  EXPECT_EQ(ResultOf(written, "ATTR_NAME_ARGUMENT_NAME"), "A0") << written.body.substr(0, 300);
  EXPECT_EQ(ReadFile(State()), before);
  EXPECT_EQ(Hold(a, kController).status, 200);
}

// A megabyte of distinct names a tree read searches for is one read, and
// the next request is served after it.
TEST_F(EngineRequestReadingTest, ManyDistinctSearchNamesMakeOneTreeRead) {
  std::string items = "ZAVO_USER_SESSION_KEY=" + a + "&GUI_NAME_DEPTH=0";
  for (int n = 0; items.size() < 1000000 - 40; ++n) items += "&A" + std::to_string(n) + "=1";
  const HttpReply read = Post(client, "/Zavotek/device.js", items);
  EXPECT_EQ(read.status, 200) << read.body.substr(0, 300);
  EXPECT_EQ(StatusOf(read), "OK") << read.body.substr(0, 300);
  EXPECT_EQ(Hold(a, kController).status, 200);
}

// A view of a logical drive that was deleted, after another took its number
// (and so its id): another tab of the session holding the controller sends
// its tasks for it. Sent with the volume the view showed, each is answered
// as gone and the new drive is untouched; the volume said twice is refused.
TEST_F(EngineRequestReadingTest, AStaleViewOfALogicalDriveNeverActsOnTheOneThatTookItsNumber) {
  const std::string e = NewSession();
  ASSERT_EQ(StatusOf(Hold(e, kController, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");
  const std::string drive = std::string(kController) + ",LD:1";
  const std::string seen = VolumeOf(Hold(e, drive));
  ASSERT_EQ(seen.size(), 32u);
  const auto on = [&](const std::string& volume, const std::string& operation) {
    return "GUI_NAME_WORKING_DEVICE_ID=" + drive + "=" + kSet +
           "&GUI_NAME_WORKING_DEVICE_VOLUME_ID=" + volume + "=" + kSet + "&GUI_NAME=" + operation + "=" +
           kSet;
  };

  // One tab deletes it and makes another in its space, which takes number 1.
  const HttpReply deleted = Act(e, on(seen, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"));
  ASSERT_EQ(ResultOf(deleted, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << deleted.body;
  const HttpReply created =
      Act(e, std::string("GUI_NAME_WORKING_DEVICE_ID=") + kController + ",A:0=" + kSet +
                 "&GUI_NAME=OPERATION_WRITE_CREATE_LOGICAL_DRIVE=" + kSet +
                 "&ATTR_NAME_RAID=ATTR_VALUE_RAID_10=" + kSet + "&ATTR_NAME_STRIPE_SIZE=256=" + kSet +
                 "&ATTR_NAME_SECTORS=32=" + kSet + "&ATTR_NAME_USEABLE_BLOCKS=20000000=" + kSet);
  ASSERT_EQ(ResultOf(created, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << created.body;
  const std::string now = VolumeOf(Hold(e, drive));
  ASSERT_EQ(now.size(), 32u);
  ASSERT_NE(now, seen);

  const struct {
    const char* what;
    std::string items;
    int http;
    const char* status;
  } cases[] = {
      {"delete", on(seen, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"), 200, "ID"},
      {"label",
       on(seen, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME") + "&ATTR_NAME_LOGICAL_DRIVE_NAME=Stale=" + kSet,
       200, "ID"},
      {"migrate",
       on(seen, "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE") + "&ATTR_NAME_RAID=ATTR_VALUE_RAID_0=" + kSet, 200,
       "ID"},
      {"migrate previewed",
       std::string("GUI_NAME_PREVIEW=GUI_VALUE_TRUE=") + kSet + "&" +
           on(seen, "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE") + "&ATTR_NAME_RAID=ATTR_VALUE_RAID_0=" + kSet,
       200, "ID"},
      {"the volume said twice, the new one second",
       on(seen, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE") + "&GUI_NAME_WORKING_DEVICE_VOLUME_ID=" + now + "=" +
           kSet,
       400, ""},
      {"the volume said twice, the new one first",
       on(now, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE") + "&GUI_NAME_WORKING_DEVICE_VOLUME_ID=" + seen + "=" +
           kSet,
       400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadFile(State());
    const HttpReply reply = Act(e, c.items);
    EXPECT_EQ(reply.status, c.http) << reply.body;
    EXPECT_EQ(StatusOf(reply), c.status) << reply.body;
    EXPECT_EQ(ResultOf(reply, "ATTR_NAME_STATUS"), "") << reply.body;
    EXPECT_EQ(ReadFile(State()), before);
  }
  EXPECT_EQ(VolumeOf(Hold(e, drive)), now);

  // The tab that shows the drive as it is now reaches it.
  const HttpReply labelled = Act(
      e, on(now, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME") + "&ATTR_NAME_LOGICAL_DRIVE_NAME=Fresh=" + kSet);
  EXPECT_EQ(ResultOf(labelled, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << labelled.body;
  EXPECT_NE(ReadFile(State()).find("\"Fresh\""), std::string::npos);
}

// Only the page loading again, in the one form the page sends, keeps the
// locks of a session that left: a mark of another value is refused and
// does not undo the leave.
TEST_F(EngineRequestReadingTest, APageLoadMarkHasOneForm) {
  const std::string c = NewSession();
  const std::string d = NewSession();
  ASSERT_EQ(StatusOf(Hold(c, kController, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");
  const auto leave = [&] {
    return Post(client, "/Zavotek/sessionexit.js", "ZAVO_USER_SESSION_KEY=" + c).status;
  };

  // Back in its one form: the lock stays with C.
  ASSERT_EQ(leave(), 200);
  EXPECT_EQ(StatusOf(Hold(c, kController, "&ZAVO_PAGE_LOAD=1")), "OK");
  EXPECT_EQ(StatusOf(Hold(d, kController)), "CL");

  for (const char* mark : {"0", "true", "1&ZAVO_PAGE_LOAD=0", "", "1=1"}) {
    SCOPED_TRACE(mark);
    ASSERT_EQ(StatusOf(Hold(c, kController, "&ZAVO_PAGE_LOAD=1")), "OK");
    ASSERT_EQ(leave(), 200);
    const HttpReply refused = Hold(c, kController, std::string("&ZAVO_PAGE_LOAD=") + mark);
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_NE(refused.body.find("ZAVO_PAGE_LOAD"), std::string::npos) << refused.body;
    // The leave stands: the lock goes to whoever asks.
    EXPECT_EQ(StatusOf(Hold(d, kController)), "OK");
    ASSERT_EQ(StatusOf(Hold(c, kController, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");
  }
}

// A blink whose interval reads 0 stops, and stopping it gives up the
// controller: the lock reads the interval once, as the blink reads it, in
// whatever spelling and order, and only from arguments the blink takes.
// Session C holds the controller and blinks a logical drive of it; then it
// sends the blink below; D asks next.
TEST_F(EngineRequestReadingTest, ABlinkStopReadsTheIntervalAsTheBlinkDoes) {
  const std::string c = NewSession();
  const std::string d = NewSession();
  const std::string on = std::string("GUI_NAME_WORKING_DEVICE_ID=") + kLogicalDrive + "=" + kSet;
  const std::string blink = std::string("&GUI_NAME=OPERATION_WRITE_DEVICE_BLINK=") + kSet;
  const auto interval = [](const std::string& text) {
    return "&ATTR_NAME_BLINK_INTERVAL=" + text + "=" + kSet;
  };
  const struct {
    const char* what;
    std::string items;
    const char* result;  // the blink's status; null: not looked at
    bool released;
  } cases[] = {
      {"0", on + blink + interval("0"), "ATTR_VALUE_STATUS_SUCCESS", true},
      {"00", on + blink + interval("00"), "ATTR_VALUE_STATUS_SUCCESS", true},
      {"ten zeros", on + blink + interval("0000000000"), "ATTR_VALUE_STATUS_SUCCESS", true},
      {"00 before the operation's name", on + interval("00") + blink, "ATTR_VALUE_STATUS_SUCCESS", true},
      {"60", on + blink + interval("60"), "ATTR_VALUE_STATUS_SUCCESS", false},
      {"+0", on + blink + interval("%2B0"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID", false},
      {"-0", on + blink + interval("-0"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID", false},
      {"a blank and 0", on + blink + interval("%200"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID", false},
      {"0.0", on + blink + interval("0.0"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID", false},
      {"0x0", on + blink + interval("0x0"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID", false},
      // Read as the blink reads its arguments: what it refuses stops nothing.
      {"0 as an addition", on + blink + "&ATTR_NAME_BLINK_INTERVAL=0=GUI_VALUE_OP_TYPE_ADD",
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID", false},
      {"0 beside a name the blink does not offer",
       on + blink + interval("0") + "&ATTR_NAME_BOX_NAME=Beside=" + kSet,
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID", false},
      // A preview runs nothing, so it stops nothing either.
      {"0, previewed",
       std::string("GUI_NAME_PREVIEW=GUI_VALUE_TRUE=") + kSet + "&" + on + blink + interval("0"), nullptr,
       false},
  };
  bool heldByD = false;
  for (const auto& step : cases) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(StatusOf(Hold(c, kController, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");
    // D held the controller since C last did: C's first write after that
    // is refused once.
    if (heldByD) EXPECT_EQ(StatusOf(Act(c, on + blink + interval("60"))), "CH");
    const HttpReply started = Act(c, on + blink + interval("60"));
    ASSERT_EQ(ResultOf(started, "ATTR_NAME_STATUS"), "ATTR_VALUE_STATUS_SUCCESS") << started.body;

    const HttpReply reply = Act(c, step.items);
    EXPECT_EQ(StatusOf(reply), "OK") << reply.body;
    if (step.result != nullptr) {
      EXPECT_EQ(ResultOf(reply, "ATTR_NAME_STATUS"), step.result) << reply.body;
    }
    EXPECT_EQ(StatusOf(Hold(d, kController)), step.released ? "OK" : "CL");
    heldByD = step.released;
  }
  // C's page goes, and with it its hold on the controller.
  ASSERT_EQ(Post(client, "/Zavotek/sessionexit.js", "ZAVO_USER_SESSION_KEY=" + c).status, 200);
}

// A page's look reads its mark and the device whose lock it asks about, and
// nothing else: beside it, a working device (with or without Override), a
// tree item or a search is refused, so no look takes a lock or reads what it
// does not answer; the lock asked about without a mark is no look and is
// refused too. C holds one controller, the other is free; D looks.
TEST_F(EngineRequestReadingTest, ALookTakesNoLockAndReadsNothingBesideItsMark) {
  const std::string c = NewSession();
  const std::string d = NewSession();
  ASSERT_EQ(StatusOf(Hold(c, kOtherTopLevel, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");
  ASSERT_EQ(Post(client, "/Zavotek/sessionexit.js", "ZAVO_USER_SESSION_KEY=" + a).status, 200);
  // Who holds the device, as D's plain look hears it.
  const auto lockOf = [&](const std::string& key, const std::string& device) {
    const HttpReply reply = Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + key +
                                            "&GUI_NAME_TREE_MARK=m&GUI_NAME_LOCK_STATE_OF=" + device);
    EXPECT_EQ(reply.status, 200) << reply.body;
    const size_t at = reply.body.find("g_lockState=\"");
    return at == std::string::npos ? std::string("?")
                                   : reply.body.substr(at + 13, reply.body.find('"', at + 13) - at - 13);
  };
  ASSERT_EQ(lockOf(d, kOtherTopLevel), "CL");
  ASSERT_EQ(lockOf(d, kController), "");
  const struct {
    const char* what;
    std::string items;
    const char* refused;  // the item the refusal names
  } cases[] = {
      {"the held controller as working device", std::string("&GUI_NAME_WORKING_DEVICE_ID=") + kOtherTopLevel,
       "GUI_NAME_WORKING_DEVICE_ID"},
      {"the held controller with Override",
       std::string("&GUI_NAME_WORKING_DEVICE_ID=") + kOtherTopLevel + "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1",
       "GUI_NAME_WORKING_DEVICE_ID"},
      {"the free controller as working device, after the lock asked about",
       std::string("&GUI_NAME_LOCK_STATE_OF=") + kController + "&GUI_NAME_WORKING_DEVICE_ID=" + kController,
       "GUI_NAME_WORKING_DEVICE_ID"},
      {"Retry alone", "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1", "GUI_VALUE_RETRY_CONTROLLER_LOCK"},
      {"a depth", "&GUI_NAME_DEPTH=0", "GUI_NAME_DEPTH"},
      {"a rescan", "&GUI_NAME_RESCAN=GUI_VALUE_TRUE", "GUI_NAME_RESCAN"},
      {"the tree's mark asked for", "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE",
       "GUI_NAME_INCLUDE_TREE_MARK"},
      {"a search", "&ATTR_NAME_TYPE=ATTR_VALUE_TYPE_ARRAY", "ATTR_NAME_TYPE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& order :
         {"GUI_NAME_TREE_MARK=m" + c.items, c.items.substr(1) + "&GUI_NAME_TREE_MARK=m"}) {
      const HttpReply reply = Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + d + "&" + order);
      EXPECT_EQ(reply.status, 400) << order << ": " << reply.body;
      EXPECT_NE(reply.body.find(c.refused), std::string::npos) << reply.body;
      EXPECT_EQ(lockOf(d, kOtherTopLevel), "CL");
      EXPECT_EQ(lockOf(d, kController), "");
    }
  }
  const HttpReply alone =
      Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + d + "&GUI_NAME_LOCK_STATE_OF=" + kController);
  EXPECT_EQ(alone.status, 400) << alone.body;
  EXPECT_NE(alone.body.find("GUI_NAME_LOCK_STATE_OF"), std::string::npos) << alone.body;
  // The look as the page sends it, with its page-load mark.
  const HttpReply page =
      Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + d +
                      "&GUI_NAME_TREE_MARK=m&GUI_NAME_LOCK_STATE_OF=" + kController + "&ZAVO_PAGE_LOAD=1");
  EXPECT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(lockOf(c, kOtherTopLevel), "OK");
  // A takes its controller back.
  EXPECT_EQ(StatusOf(Hold(a, kController, "&ZAVO_PAGE_LOAD=1")), "OK");
}

// Neither quillon's key nor a session's key is ever quoted back: wherever
// a request carries one, in whatever spelling, the reply (its status line,
// its fields, a Location among them, and its text) holds neither, and
// quillon writes neither to its errors. A refusal names an item only by a
// name it reads as a name.
TEST_F(EngineRequestReadingTest, NoReplyQuotesAKeyBack) {
  const std::string key = run->Key();
  ASSERT_EQ(key.size(), 32u);
  std::string upper = key;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  char escaped[4];
  std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(key[0]));
  const std::string once = escaped + key.substr(1);
  const std::string twice = "%25" + std::string(escaped + 1) + key.substr(1);
  const std::string session = "ZAVO_USER_SESSION_KEY=" + a;
  const struct {
    const char* what;
    std::string line;  // method and target
    std::string body;
    std::string type;  // a post's: empty for a form
    int status;
  } cases[] = {
      {"quillon's key item escaped", "GET /Zavotek/action.js?quillon-key%3D" + key, "", "", 400},
      {"the key item, then escaped", "GET /Zavotek/?quillon-key=" + key + "&quillon-key%3D" + key, "", "",
       400},
      {"the key as an extension's name", "GET /" + key + "/x", "", "", 400},
      {"the key as a path", "GET /Zavotek/" + key, "", "", 400},
      {"the key in capitals", "GET /Zavotek/device.js?A=" + upper, "", "", 400},
      {"the key escaped once", "GET /Zavotek/device.js?A=" + once, "", "", 400},
      {"the key escaped twice", "GET /Zavotek/device.js?A=" + twice, "", "", 400},
      {"the key item escaped, posted", "POST /Zavotek/action.js", "quillon-key%3D" + key, "", 400},
      {"the key in the content type", "POST /Zavotek/persist.js", session + "&OP=Read",
       "text/plain; charset=" + key, 400},
      {"a session's key as an item", "POST /Zavotek/device.js", session + "&" + a, "", 400},
      {"a session's key as a name", "POST /Zavotek/action.js", session + "&" + a + "=1=" + kSet, "", 400},
      {"a session's key as a setting's name", "POST /Zavotek/persist.js", session + "&OP=Write&" + a + "=1=2",
       "", 400},
      {"a session's key escaped", "POST /Zavotek/device.js", session + "&" + a + "%zz=1", "", 400},
      {"an extension no one registered", "GET /" + a + "/x", "", "", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string request = c.line + " HTTP/1.1\r\n" + client.Headers();
    if (c.line.rfind("POST", 0) == 0)
      request += "Content-Type: " + (c.type.empty() ? "application/x-www-form-urlencoded" : c.type) +
                 "\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n";
    const std::string text =
        QuillonTest::ExchangeWhole(client.port, request + "Connection: close\r\n\r\n" + c.body);
    EXPECT_EQ(QuillonTest::ParseReply(text).status, c.status) << text;
    EXPECT_FALSE(Quillon::HoldsSecret(text, key)) << text;
    EXPECT_FALSE(Quillon::HoldsSecret(text, a)) << text;
  }
  // The session goes on; quillon said nothing of the keys.
  EXPECT_EQ(StatusOf(Hold(a, kController)), "OK");
  EXPECT_FALSE(Quillon::HoldsSecret(run->Errors(), key)) << run->Errors();
}

}  // namespace

}  // namespace EngineRequestReadingFile
