// No write lands over a change its session has not seen, over HTTP on
// loopback as pages send their requests, on an engine whose clock the test
// moves (ClockedEngine.cpp). A session whose controller another session held
// since it last did, unseen (taken with Override, or given way to after a
// leave or a silence, with no request of it refused for that hold), has its
// next write there refused once with "CH", whichever way it holds the lock
// again; the preview of that write answers the same and
// changes nothing; what it was told lets its next write and preview go
// ahead. Reads, looks and lock requests stay as they are. One quillon
// serves every case; each case works with sessions of its own, whose pages
// go at its end.

#include <gtest/gtest.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/Replies.h"
#include "web/SessionArbitration.h"

// Its own names, apart from those of the files it is compiled with.
namespace EngineHandOverFile {

using QuillonTest::Client;
using QuillonTest::Get;
using QuillonTest::HttpReply;
using QuillonTest::Post;

namespace {

constexpr char kSet[] = "GUI_VALUE_OP_TYPE_SET";

// A local controller with a logical drive and a storage system with one.
constexpr char kEstate[] = R"({
  "controllers": [{"model": "PENRITH", "serialNumber": "HAND-1", "physicalDrives": [{}, {}],
                   "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1"}]}]}],
  "storageSystems": [{
    "productId": "TALLIS SAS 6000 ", "chassisSerialNumber": "CHASSIS-9",
    "physicalDrives": [{"blocks": 100000000, "bay": 1}, {"blocks": 100000000, "bay": 2}],
    "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1", "blocks": 20000000}]}],
    "controllers": [{"serialNumber": "SS-H", "paths": [{"host": "controller:0", "port": 0}]}]
  }]})";

// The two letters after "SIG" ("HTTP <status>" when the reply is no script
// reply).
std::string StatusOf(const HttpReply& reply) {
  const std::string status = WebTest::StatusOf(reply.body);
  return reply.status == 200 && !status.empty() ? status : "HTTP " + std::to_string(reply.status);
}

// The value a statement of the reply gives `name` ("" when none).
std::string ValueOf(const HttpReply& reply, const std::string& name) {
  const std::string mark = name + "=\"";
  const size_t at = reply.body.rfind(mark);
  if (at == std::string::npos) return std::string();
  const size_t start = at + mark.size();
  return reply.body.substr(start, reply.body.find('"', start) - start);
}

std::string ResultOf(const HttpReply& reply) {
  return ValueOf(reply, "d1.opReturnAttributes[\"ATTR_NAME_STATUS\"]");
}

constexpr char kSuccess[] = "ATTR_VALUE_STATUS_SUCCESS";

class EngineHandOverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new ZavoTest::ScopedRuntimeDir();
    dir = new ZavoTest::TempDir();
    std::filesystem::create_directories(dir->Path() + "/html");
    std::ofstream(dir->Path() + "/estate.json") << kEstate;
    std::ofstream(dir->Path() + "/quillon.conf") << "[Apps\\Zavotek]\n"
                                                 << "Module = " << CLOCKED_ENGINE_LIBRARY << "\n"
                                                 << "Entry = ClockedEngineProc\n"
                                                 << "UrlBase = " << dir->Path() << "/html\n";
    setenv("SELKSIM_SCENARIO", (dir->Path() + "/estate.json").c_str(), 1);
    unsetenv("SELKSIM_STATE");
    run = new QuillonTest::QuillonRun(dir->Path() + "/quillon.conf", 0);
    ASSERT_GT(run->WaitServing(), 0) << run->Errors();
    client = run->OpenPrintedAddress();
    ASSERT_FALSE(client.cookie.empty()) << run->Out();
    FindDevices();
  }
  static void TearDownTestSuite() {
    if (run != nullptr) run->Finish();
    delete run;
    run = nullptr;
    delete dir;
    dir = nullptr;
    delete runtime;
    runtime = nullptr;
  }

  // The estate's devices as the engine names them, once it is read below
  // the controllers (again, after the engine was started again).
  static void FindDevices() {
    ASSERT_EQ(StatusOf(Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE")), "OK");
    const nlohmann::json ids = nlohmann::json::parse(WebTest::EvaluateInNode(
        *dir, WebTest::kDeviceShim,
        WebTest::AnswerOf(Get(client, "/Zavotek/device.js?GUI_NAME_DEPTH=9").body),
        "const found = {root: d1.attrs.ATTR_NAME_UNIQUE_ID};"
        "const walk = (d, top) => {"
        "  const type = d.attrs.ATTR_NAME_TYPE, id = d.attrs.ATTR_NAME_UNIQUE_ID;"
        "  if (type === 'ATTR_VALUE_TYPE_STORAGE_SYSTEM') { found.box = id; top = 'box'; }"
        "  else if (/^AC:/.test(id) && !top) { found.controller = id; top = 'controller'; }"
        "  if (type === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE' && top === 'controller') found.logical = id;"
        "  d.children.forEach((c) => walk(c, top));"
        "};"
        "d1.children.forEach((c) => walk(c, null));"
        "process.stdout.write(JSON.stringify(found));"));
    root = ids.value("root", "");
    controller = ids.value("controller", "");
    logical = ids.value("logical", "");
    box = ids.value("box", "");
    ASSERT_FALSE(controller.empty() || logical.empty() || box.empty() || root.empty()) << ids.dump();
  }

  static std::string NewSession() {
    return WebTest::SessionKeyOf(Get(client, "/Zavotek/device.js?GUI_NAME_DEPTH=0").body);
  }

  // A tree request naming the device, as the page asks for its lock.
  static HttpReply Hold(const std::string& key, const std::string& device, const std::string& extra = "") {
    return Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key +
                           "&GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(device) +
                           "&GUI_NAME_DEPTH=0" + extra);
  }
  static HttpReply Override(const std::string& key, const std::string& device) {
    return Hold(key, device, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1");
  }

  // Who holds the device's lock as the session's look hears it: "OK" the
  // session, "CL" another, "" nobody.
  static std::string LockOf(const std::string& key, const std::string& device) {
    const HttpReply reply =
        Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + key +
                        "&GUI_NAME_TREE_MARK=m&GUI_NAME_LOCK_STATE_OF=" + WebTest::FormEncoded(device));
    return reply.status == 200 ? ValueOf(reply, "g_lockState") : "HTTP " + std::to_string(reply.status);
  }

  static HttpReply Act(const std::string& key, const std::string& items) {
    return Post(client, "/Zavotek/action.js", "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key + "&" + items);
  }

  static void Leave(const std::string& key) {
    ASSERT_EQ(Post(client, "/Zavotek/sessionexit.js", "ZAVO_USER_SESSION_KEY=" + key).status, 200);
  }

  static void Pass(int64_t milliseconds) {
    const HttpReply moved = Get(client, "/Zavotek/test-clock?advance=" + std::to_string(milliseconds));
    ASSERT_EQ(moved.status, 200) << moved.body;
  }

  static std::string Argument(const std::string& name, const std::string& value) {
    return "&" + name + "=" + value + "=" + kSet;
  }

  // The items of a write of the operation on the device; `extra` may name
  // the hand-over the session was told.
  static std::string Items(const std::string& device, const std::string& operation,
                           const std::string& arguments, bool preview = false,
                           const std::string& extra = "") {
    return std::string(preview ? std::string("GUI_NAME_PREVIEW=GUI_VALUE_TRUE=") + kSet + "&" : "") +
           "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(device) + "=" + kSet +
           "&GUI_NAME=" + operation + "=" + kSet + arguments + extra;
  }
  static std::string Label(const std::string& text, bool preview = false, const std::string& extra = "") {
    return Items(logical, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
                 Argument("ATTR_NAME_LOGICAL_DRIVE_NAME", text), preview, extra);
  }
  static std::string BoxName(const std::string& text, bool preview = false, const std::string& extra = "") {
    return Items(box, "OPERATION_WRITE_MANAGE_BOX_NAME", Argument("ATTR_NAME_BOX_NAME", text), preview,
                 extra);
  }
  static std::string Told(const std::string& handOver) {
    return "&GUI_VALUE_CONTROLLER_LOCK_HAND_OVER=" + handOver;
  }

  // A write as the page sends it (web/html/js/app.js, send): refused while
  // the session does not hold the top-level device yet ("OK" without a
  // result), the page takes the lock (Retry) and sends it once more.
  static HttpReply AsThePageSends(const std::string& key, const std::string& top, const std::string& items) {
    HttpReply reply = Act(key, items);
    if (StatusOf(reply) == "OK" && ResultOf(reply).empty()) {
      EXPECT_EQ(StatusOf(Hold(key, top, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1")), "OK");
      reply = Act(key, items);
    }
    return reply;
  }

  // The attribute of the device in the tree read afresh.
  static std::string Read(const std::string& device, const std::string& attribute) {
    const HttpReply tree = Get(client, "/Zavotek/device.js?GUI_NAME_DEPTH=9");
    return WebTest::EvaluateInNode(*dir, WebTest::kDeviceShim, WebTest::AnswerOf(tree.body),
                                   "const walk = (d) => d.attrs.ATTR_NAME_UNIQUE_ID === '" + device +
                                       "' ? d : d.children.map(walk).find(Boolean);"
                                       "const found = walk(d1);"
                                       "process.stdout.write(found ? String(found.attrs." +
                                       attribute + ") : '(no device)');");
  }
  static std::string LabelNow() { return Read(logical, "ATTR_NAME_LOGICAL_DRIVE_NAME"); }

  // Session A has written the label holding the controller; session B then
  // takes the controller over and writes its own; B's page goes. Answers A.
  static std::string ComeBetweenByOverride(const std::string& mine, const std::string& theirs) {
    const std::string a = NewSession();
    EXPECT_EQ(ResultOf(AsThePageSends(a, controller, Label(mine))), kSuccess);
    const std::string b = NewSession();
    EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
    EXPECT_EQ(ResultOf(Act(b, Label(theirs))), kSuccess);
    Leave(b);
    return a;
  }

  static inline ZavoTest::ScopedRuntimeDir* runtime;
  static inline ZavoTest::TempDir* dir;
  static inline QuillonTest::QuillonRun* run;
  static inline Client client;
  static inline std::string root, controller, logical, box;
};

// Page 1 holds the controller with the label form open; a second session
// takes the controller with Override, sets the label and leaves. Page 1's OK
// a moment later, before its next look: its lock is taken again, and the
// write is refused ("CH", the count to name with it in d1.handOver),
// keeping the lock and the other session's label. Sent again (the
// administrator decided again), it goes through, and so does the next.
TEST_F(EngineHandOverTest, AWriteOverAnotherSessionsChangeIsRefusedOnceAndTheNextGoesThrough) {
  const std::string a = ComeBetweenByOverride("Page-1-Earlier", "By-Session-2");
  ASSERT_EQ(LabelNow(), "By-Session-2");

  const HttpReply refused = AsThePageSends(a, controller, Label("From-Page-1"));
  EXPECT_EQ(StatusOf(refused), "CH") << refused.body;
  EXPECT_TRUE(ResultOf(refused).empty()) << refused.body;
  const std::string handOver = ValueOf(refused, "d1.handOver");
  EXPECT_FALSE(handOver.empty()) << refused.body;
  EXPECT_EQ(handOver.find_first_not_of("0123456789"), std::string::npos) << handOver;
  EXPECT_EQ(LabelNow(), "By-Session-2");
  EXPECT_EQ(LockOf(a, controller), "OK");
  EXPECT_EQ(StatusOf(Hold(NewSession(), controller)), "CL");

  const HttpReply again = Act(a, Label("From-Page-1"));
  EXPECT_EQ(StatusOf(again), "OK");
  EXPECT_EQ(ResultOf(again), kSuccess) << again.body;
  EXPECT_EQ(LabelNow(), "From-Page-1");
  EXPECT_EQ(ResultOf(Act(a, Label("Page-1-Later"))), kSuccess);
  EXPECT_EQ(LabelNow(), "Page-1-Later");
  Leave(a);
}

// The preview of such a write answers "CH" as its write would and changes
// nothing, however often: the write after it is still refused. Nor do a
// look, a lock request or a read of the tree in between catch the session
// up. The count the session was told lets its preview and its write go
// ahead; a count of an earlier hand-over does not.
TEST_F(EngineHandOverTest, APreviewAnswersAsItsWriteWouldAndCatchesNothingUp) {
  const std::string a = ComeBetweenByOverride("Preview-Before", "Theirs");
  EXPECT_EQ(LockOf(a, controller), "");
  const HttpReply previewed = AsThePageSends(a, controller, Label("Previewed", true));
  EXPECT_EQ(StatusOf(previewed), "CH") << previewed.body;
  const std::string handOver = ValueOf(previewed, "d1.handOver");
  ASSERT_FALSE(handOver.empty()) << previewed.body;
  EXPECT_EQ(ValueOf(Act(a, Label("Previewed", true)), "d1.handOver"), handOver);
  EXPECT_EQ(LockOf(a, controller), "OK");
  EXPECT_EQ(StatusOf(Hold(a, controller)), "OK");
  EXPECT_EQ(StatusOf(Hold(a, controller, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1")), "OK");
  EXPECT_EQ(Read(logical, "ATTR_NAME_LOGICAL_DRIVE_NAME"), "Theirs");

  // Told of one hand-over: a count it was not told is no leave to go ahead.
  const std::string earlier = std::to_string(std::stoll(handOver) - 1);
  EXPECT_EQ(StatusOf(Act(a, Label("Previewed", true, Told(earlier)))), "CH");
  const HttpReply planned = Act(a, Label("Previewed", true, Told(handOver)));
  EXPECT_EQ(StatusOf(planned), "OK");
  EXPECT_EQ(ResultOf(planned), kSuccess) << planned.body;
  EXPECT_EQ(LabelNow(), "Theirs");
  // The preview with the count caught nothing up either.
  EXPECT_EQ(StatusOf(Act(a, Label("Previewed", true))), "CH");
  EXPECT_EQ(ResultOf(Act(a, Label("Written", false, Told(handOver)))), kSuccess);
  EXPECT_EQ(LabelNow(), "Written");
  EXPECT_EQ(ResultOf(Act(a, Label("Written-Again", true))), kSuccess);

  // Without the count: refused once by the write itself, then the preview
  // and the write go ahead.
  Leave(a);
  const std::string c = ComeBetweenByOverride("Second-Before", "Theirs-Again");
  EXPECT_EQ(StatusOf(AsThePageSends(c, controller, Label("Previewed", true))), "CH");
  EXPECT_EQ(StatusOf(Act(c, Label("Refused"))), "CH");
  EXPECT_EQ(ResultOf(Act(c, Label("Planned", true))), kSuccess);
  EXPECT_EQ(LabelNow(), "Theirs-Again");
  EXPECT_EQ(ResultOf(Act(c, Label("Sent-Again"))), kSuccess);
  EXPECT_EQ(LabelNow(), "Sent-Again");
  Leave(c);
}

// Every way another session comes between, and the ways that are none: the
// first write after it is refused once exactly when another session held
// the controller since this one last held it or was refused for another's
// hold (a look and a preview tell it nothing).
TEST_F(EngineHandOverTest, EveryWayAnotherSessionHeldTheControllerMeanwhileIsMetOnce) {
  const struct {
    const char* what;
    bool metOnce;
    // From A holding the controller (it wrote the label) to A holding it
    // again; B is another session.
    void (*meanwhile)(const std::string& a, const std::string& b);
  } ways[] = {
      {"B takes it with Override and its page goes", true,
       [](const std::string&, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         Leave(b);
       }},
      {"B takes it with Override, changes it and its page falls silent", true,
       [](const std::string&, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         EXPECT_EQ(ResultOf(Act(b, Label("Silent-B"))), kSuccess);
         Pass(ZAVOWEBCORE::kPageSilenceMs);
       }},
      {"B takes it with Override and A takes it back with Override", true,
       [](const std::string& a, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         EXPECT_EQ(StatusOf(Override(a, controller)), "OK");
       }},
      {"B takes it with Override, A's look hears so, and B's page goes", true,
       [](const std::string& a, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         EXPECT_EQ(LockOf(a, controller), "CL");
         Leave(b);
       }},
      {"B takes it with Override, A's preview is refused for it, and B's page goes", true,
       [](const std::string& a, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         EXPECT_EQ(StatusOf(Act(a, Label("Previewed", true))), "CL");
         Leave(b);
       }},
      // Refused because B holds it, A learnt of B's hold.
      {"B takes it with Override, A's lock request is refused, and B's page goes", false,
       [](const std::string& a, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         EXPECT_EQ(StatusOf(Hold(a, controller)), "CL");
         Leave(b);
       }},
      {"B takes it with Override and changes it, A's write is refused, and B's page goes", false,
       [](const std::string& a, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         EXPECT_EQ(ResultOf(Act(b, Label("Changed-By-B"))), kSuccess);
         EXPECT_EQ(StatusOf(Act(a, Label("Refused-For-B"))), "CL");
         EXPECT_EQ(LabelNow(), "Changed-By-B");
         Leave(b);
       }},
      // What B changed after A learnt of its hold, A has not seen.
      {"B takes it with Override, A's lock request is refused, then B changes it and its page goes", true,
       [](const std::string& a, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         EXPECT_EQ(StatusOf(Hold(a, controller)), "CL");
         EXPECT_EQ(ResultOf(Act(b, Label("Changed-After-A-Heard"))), kSuccess);
         Leave(b);
       }},
      {"B takes it with Override, A's write is refused, then B changes it and falls silent", true,
       [](const std::string& a, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         EXPECT_EQ(StatusOf(Act(a, Label("Refused-For-B"))), "CL");
         EXPECT_EQ(ResultOf(Act(b, Label("Changed-After-A-Heard"))), kSuccess);
         Pass(ZAVOWEBCORE::kPageSilenceMs);
       }},
      {"B takes it with Override, A is refused and takes it back with Override", false,
       [](const std::string& a, const std::string& b) {
         EXPECT_EQ(StatusOf(Override(b, controller)), "OK");
         EXPECT_EQ(StatusOf(Hold(a, controller)), "CL");
         EXPECT_EQ(StatusOf(Override(a, controller)), "OK");
       }},
      {"A falls silent and B gets it, then goes", true,
       [](const std::string&, const std::string& b) {
         Pass(ZAVOWEBCORE::kPageSilenceMs);
         EXPECT_EQ(StatusOf(Hold(b, controller)), "OK");
         Leave(b);
       }},
      {"A's page goes, B gets it and goes, A's page loads again with its key", true,
       [](const std::string& a, const std::string& b) {
         Leave(a);
         EXPECT_EQ(StatusOf(Hold(b, controller)), "OK");
         Leave(b);
         EXPECT_EQ(StatusOf(Hold(a, controller, "&ZAVO_PAGE_LOAD=1")), "OK");
       }},
      {"A falls silent and nobody asks", false,
       [](const std::string&, const std::string&) { Pass(ZAVOWEBCORE::kPageSilenceMs); }},
      {"A's page goes and loads again with its key, nobody between", false,
       [](const std::string& a, const std::string&) {
         Leave(a);
         EXPECT_EQ(StatusOf(Hold(a, controller, "&ZAVO_PAGE_LOAD=1")), "OK");
       }},
      {"A stops a blink, freeing it, and takes it again", false,
       [](const std::string& a, const std::string&) {
         EXPECT_EQ(ResultOf(Act(a, Items(controller, "OPERATION_WRITE_DEVICE_BLINK",
                                         Argument("ATTR_NAME_BLINK_INTERVAL", "0")))),
                   kSuccess);
         EXPECT_EQ(LockOf(a, controller), "");
       }},
      {"B asks while A holds it, and is refused", false,
       [](const std::string&, const std::string& b) { EXPECT_EQ(StatusOf(Hold(b, controller)), "CL"); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string a = NewSession();
    const std::string b = NewSession();
    ASSERT_EQ(ResultOf(AsThePageSends(a, controller, Label("A-Before"))), kSuccess);
    way.meanwhile(a, b);
    const HttpReply first = AsThePageSends(a, controller, Label("A-After"));
    if (way.metOnce) {
      EXPECT_EQ(StatusOf(first), "CH") << first.body;
      EXPECT_NE(LabelNow(), "A-After");
      EXPECT_EQ(ResultOf(Act(a, Label("A-After"))), kSuccess);
    } else {
      EXPECT_EQ(ResultOf(first), kSuccess) << first.body;
    }
    EXPECT_EQ(LabelNow(), "A-After");
    // Whoever held it last lets it go for the next case.
    Leave(a);
    Leave(b);
  }
  // A session that never held the controller takes it free after another's
  // change: nothing to catch up.
  const std::string b = NewSession();
  ASSERT_EQ(StatusOf(Hold(b, controller)), "OK");
  ASSERT_EQ(ResultOf(Act(b, Label("B-Only"))), kSuccess);
  Leave(b);
  const std::string c = NewSession();
  EXPECT_EQ(ResultOf(AsThePageSends(c, controller, Label("First-Time"))), kSuccess);
  Leave(c);
  // One that never held it but was refused for another's hold has not seen
  // what that session changed afterwards: its first write is refused once.
  const std::string holder = NewSession();
  const std::string d = NewSession();
  ASSERT_EQ(StatusOf(Hold(holder, controller)), "OK");
  ASSERT_EQ(StatusOf(Hold(d, controller)), "CL");
  ASSERT_EQ(ResultOf(Act(holder, Label("Holder-After-D-Heard"))), kSuccess);
  Leave(holder);
  const HttpReply unseen = AsThePageSends(d, controller, Label("D-First"));
  EXPECT_EQ(StatusOf(unseen), "CH") << unseen.body;
  EXPECT_EQ(LabelNow(), "Holder-After-D-Heard");
  EXPECT_EQ(ResultOf(Act(d, Label("D-First"))), kSuccess);
  EXPECT_EQ(LabelNow(), "D-First");
  Leave(d);
}

// Each top-level device counts its own hand-overs: A holds the controller
// and the storage system and falls silent; B takes only the storage system
// and renames it. A, back, writes on the controller at once, and on the
// storage system only after its refusal. A blink stop is a write like any
// other: refused once, keeping the lock, then it frees it. A write on the
// root, which has no lock, meets no hand-over and catches none up.
TEST_F(EngineHandOverTest, EachDeviceCountsItsOwnHandOversAndOnlyWritesOnItMeetThem) {
  const std::string a = NewSession();
  ASSERT_EQ(ResultOf(AsThePageSends(a, controller, Label("Two-Devices"))), kSuccess);
  ASSERT_EQ(ResultOf(AsThePageSends(a, box, BoxName("A-Box"))), kSuccess);
  Pass(ZAVOWEBCORE::kPageSilenceMs);
  const std::string b = NewSession();
  ASSERT_EQ(ResultOf(AsThePageSends(b, box, BoxName("B-Box"))), kSuccess);
  Leave(b);

  EXPECT_EQ(ResultOf(AsThePageSends(a, controller, Label("Two-Devices-Again"))), kSuccess);
  // The root's setting goes through and leaves the storage system's count.
  const HttpReply rootWrite =
      Act(a, Items(root, "OPERATION_WRITE_BUS_RESCAN_TYPE",
                   Argument("ATTR_NAME_BUS_RESCAN_TYPE", "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED")));
  EXPECT_EQ(ResultOf(rootWrite), kSuccess) << rootWrite.body;
  const HttpReply boxWrite = AsThePageSends(a, box, BoxName("A-Box-Again"));
  EXPECT_EQ(StatusOf(boxWrite), "CH") << boxWrite.body;
  EXPECT_EQ(Read(box, "ATTR_NAME_BOX_NAME"), "B-Box");
  EXPECT_EQ(ResultOf(Act(a, BoxName("A-Box-Again"))), kSuccess);
  EXPECT_EQ(Read(box, "ATTR_NAME_BOX_NAME"), "A-Box-Again");

  // The blink stop on the controller, after another session held it.
  const std::string c = NewSession();
  ASSERT_EQ(StatusOf(Override(c, controller)), "OK");
  Leave(c);
  const std::string stop =
      Items(logical, "OPERATION_WRITE_DEVICE_BLINK", Argument("ATTR_NAME_BLINK_INTERVAL", "0"));
  ASSERT_EQ(StatusOf(Hold(a, controller)), "OK");
  EXPECT_EQ(StatusOf(Act(a, stop)), "CH");
  EXPECT_EQ(LockOf(a, controller), "OK");
  const HttpReply stopped = Act(a, stop);
  EXPECT_EQ(StatusOf(stopped), "OK");
  EXPECT_EQ(ResultOf(stopped), kSuccess) << stopped.body;
  EXPECT_EQ(LockOf(a, controller), "");
  Leave(a);
}

// The engine's process is ended while no request runs: the write that
// finds it gone is served by a fresh one (which knows no session, so it
// answers as to an unknown key), never answered 502, and the page's next
// write goes through.
TEST_F(EngineHandOverTest, AWriteAfterTheEnginesProcessEndedWhileIdleIsServed) {
  const std::string a = NewSession();
  ASSERT_EQ(ResultOf(AsThePageSends(a, controller, Label("Before-The-End"))), kSuccess);
  const std::vector<pid_t> hosts = QuillonTest::ChildrenOf(run->Pid());
  ASSERT_EQ(hosts.size(), 1u);
  ASSERT_TRUE(QuillonTest::KillAndWaitForEnd(hosts[0]));

  const HttpReply served = Act(a, Label("After-The-End"));
  EXPECT_EQ(StatusOf(served), "SE") << served.body;
  FindDevices();
  const std::string fresh = WebTest::SessionKeyOf(served.body);
  EXPECT_EQ(ResultOf(AsThePageSends(fresh, controller, Label("After-The-End"))), kSuccess);
  EXPECT_EQ(LabelNow(), "After-The-End");
}

// The write comes the moment the engine's process is killed while idle,
// while it is still ending (its threads and its socket not gone yet): the
// process never took it, so it is served by a fresh one, never answered
// 502, and done once. Twice in a row.
TEST_F(EngineHandOverTest, AWriteSentWhileTheKilledEnginesProcessIsStillEndingIsServed) {
  std::string a = NewSession();
  ASSERT_EQ(StatusOf(Override(a, controller)), "OK");
  ASSERT_EQ(ResultOf(Act(a, Label("Before-The-Kill"))), kSuccess);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::vector<pid_t> hosts = QuillonTest::ChildrenOf(run->Pid());
    ASSERT_EQ(hosts.size(), 1u);
    ASSERT_EQ(kill(hosts[0], SIGKILL), 0);
    const std::string text = "Killed-" + std::to_string(round);
    const HttpReply served = Act(a, Label(text));
    ASSERT_EQ(StatusOf(served), "SE") << served.body;
    FindDevices();
    EXPECT_NE(LabelNow(), text);
    a = WebTest::SessionKeyOf(served.body);
    EXPECT_EQ(ResultOf(AsThePageSends(a, controller, Label(text))), kSuccess);
    EXPECT_EQ(LabelNow(), text);
  }
  Leave(a);
}

}  // namespace

}  // namespace EngineHandOverFile
