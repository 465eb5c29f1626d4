// Sessions and the controller lock as browsers meet them over HTTP on
// loopback: quillon serves the engine on a clock the test moves
// (ClockedEngine.cpp), so that what happens after the leave's grace or
// minutes of silence is seen without waiting. A session whose leave ran out
// is over for good; the lock of a page that went silent goes to the next
// session that asks, while an open page's keep-alive keeps it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/Replies.h"
#include "web/SessionArbitration.h"

// Its own names, apart from those of the files it is compiled with.
namespace EngineSessionsFile {

using QuillonTest::Client;
using QuillonTest::Get;
using QuillonTest::HttpReply;
using QuillonTest::Post;

namespace {

// A small estate and quillon's registry of the clocked engine; answers the
// registry's path.
std::string WriteClockedSite(const ZavoTest::TempDir& dir) {
  const std::string root = dir.Path() + "/html";
  std::filesystem::create_directories(root);
  std::ofstream(dir.Path() + "/estate.json")
      << R"({"controllers": [{"model": "PENRITH", "serialNumber": "S1", "physicalDrives": [{}, {}],
             "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1"}]}]}]})";
  std::ofstream(dir.Path() + "/quillon.conf") << "[Apps\\Zavotek]\n"
                                              << "Module = " << CLOCKED_ENGINE_LIBRARY << "\n"
                                              << "Entry = ClockedEngineProc\n"
                                              << "UrlBase = " << root << "\n";
  setenv("SELKSIM_SCENARIO", (dir.Path() + "/estate.json").c_str(), 1);
  unsetenv("SELKSIM_STATE");
  return dir.Path() + "/quillon.conf";
}

// The two letters after "SIG" ("HTTP" when the reply is no script reply).
std::string StatusOf(const HttpReply& reply) {
  const std::string status = WebTest::StatusOf(reply.body);
  return reply.status == 200 && !status.empty() ? status : "HTTP";
}

class EngineSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run = std::make_unique<QuillonTest::QuillonRun>(WriteClockedSite(dir), 0);
    ASSERT_GT(run->WaitServing(), 0) << run->Errors();
    client = run->OpenPrintedAddress();
    ASSERT_FALSE(client.cookie.empty()) << run->Out();
    // Below the controller, then the controller's id from the whole tree.
    ASSERT_EQ(StatusOf(Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE")), "OK");
    const HttpReply tree = Get(client, "/Zavotek/device.js?GUI_NAME_DEPTH=9");
    controller = WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, WebTest::AnswerOf(tree.body),
                                         "process.stdout.write(d1.children[0].attrs.ATTR_NAME_UNIQUE_ID);");
    ASSERT_FALSE(controller.empty()) << tree.body.substr(0, 300);
  }
  void TearDown() override {
    run->Finish();
    EXPECT_EQ(run->ExitCode(), 0) << run->Errors();
  }

  std::string NewSession() {
    return WebTest::SessionKeyOf(Get(client, "/Zavotek/device.js?GUI_NAME_DEPTH=0").body);
  }

  // A tree request of the page that names the controller: it takes the
  // controller's lock when it is free.
  HttpReply AskForController(const std::string& key, const std::string& more = "") {
    return Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key +
                           "&GUI_NAME_WORKING_DEVICE_ID=" + controller + "&GUI_NAME_DEPTH=0" + more);
  }

  // What the page sends as it goes, and while it is open and idle.
  void Leave(const std::string& key) {
    ASSERT_EQ(Post(client, "/Zavotek/sessionexit.js", "ZAVO_USER_SESSION_KEY=" + key).status, 200);
  }
  HttpReply KeepAlive(const std::string& key) {
    return Get(client, "/Zavotek/persist.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key + "&OP=Read");
  }

  void Pass(int64_t milliseconds) {
    const HttpReply moved = Get(client, "/Zavotek/test-clock?advance=" + std::to_string(milliseconds));
    ASSERT_EQ(moved.status, 200) << moved.body;
  }

  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  std::unique_ptr<QuillonTest::QuillonRun> run;
  Client client;
  std::string controller;
};

// Session C holds the controller and leaves; nothing comes for longer than
// the grace. Then a request C's page sent before it left arrives: it is
// refused and takes nothing, and the next session that asks gets the
// controller and keeps it.
TEST_F(EngineSessionsTest, ALateRequestAfterTheGraceTakesNothingBack) {
  const std::string c = NewSession();
  ASSERT_EQ(StatusOf(AskForController(c)), "OK");
  ASSERT_EQ(StatusOf(AskForController(NewSession())), "CL");
  Leave(c);
  Pass(ZAVOWEBCORE::kSessionExitGraceMs + 1500);

  const HttpReply late = AskForController(c);
  EXPECT_EQ(StatusOf(late), "SE") << late.body;
  EXPECT_NE(WebTest::SessionKeyOf(late.body), c);
  // Nor does the page loading again this late, or a write.
  EXPECT_EQ(StatusOf(AskForController(c, "&ZAVO_PAGE_LOAD=1")), "SE");
  EXPECT_EQ(StatusOf(Post(
                client, "/Zavotek/action.js",
                "ZAVO_USER_SESSION_KEY=" + c + "&GUI_NAME_WORKING_DEVICE_ID=" + controller +
                    "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_DEVICE_BLINK=GUI_VALUE_OP_TYPE_SET")),
            "SE");
  // Nor does any other request with it: each is told that the key is over
  // (a page's keep-alive learns so that its locks went), is handed a new
  // one and changes nothing.
  const std::string withKey = "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + c;
  const std::pair<std::string, std::string> others[] = {
      {"persist.js", "&OP=Read"},                   // the keep-alive
      {"persist.js", "&OP=Read&ZAVO_PAGE_LOAD=1"},  // a page shown again from the browser's cache
      {"persist.js", "&OP=Write&late=1"},
      {"sessionexit.js", ""},
      {"hasSOBLogs.js", "&GUI_VALUE_SELECTED_CONTROLLERS=" + controller},
      {"PellamReportStatus.js", ""},
      {"beginPellamReport.js", "&GUI_VALUE_SELECTED_CONTROLLERS=" + controller},
  };
  for (const auto& [name, query] : others) {
    SCOPED_TRACE(name + query);
    for (const bool posted : {false, true}) {
      const HttpReply reply = posted ? Post(client, "/Zavotek/" + name, withKey + query)
                                     : Get(client, "/Zavotek/" + name + "?" + withKey + query);
      EXPECT_EQ(StatusOf(reply), "SE") << reply.body;
      EXPECT_NE(WebTest::SessionKeyOf(reply.body), c);
      EXPECT_FALSE(WebTest::SessionKeyOf(reply.body).empty());
    }
  }

  const std::string d = NewSession();
  EXPECT_EQ(StatusOf(AskForController(d)), "OK");
  EXPECT_EQ(StatusOf(AskForController(c)), "SE");
  EXPECT_EQ(StatusOf(AskForController(NewSession())), "CL");
  const HttpReply settings = Get(client, "/Zavotek/persist.js?ZAVO_USER_SESSION_KEY=" + d + "&OP=Read");
  EXPECT_EQ(settings.body.find("late"), std::string::npos) << settings.body;
  EXPECT_EQ(StatusOf(Get(client, "/Zavotek/PellamReportStatus.js?ZAVO_USER_SESSION_KEY=" + d)), "DB");
}

// A page's look over HTTP (a tree request with the mark of the tree it shows
// and the controller it shows): a short answer while nothing changed; the
// mark moves for another session's write and for a drive the controller
// lost by itself, which no session asked the engine to read; and the look
// says who holds the controller, without taking it, as another session
// takes it over and as it comes back once that session fell silent.
TEST_F(EngineSessionsTest, APagesLookLearnsOfEveryChangeAndWhoHoldsItsController) {
  const std::string mine = NewSession();
  const std::string theirs = NewSession();
  struct Look {
    std::string status, mark, changed, lock, body;
  };
  const auto look = [&](const std::string& key, const std::string& mark) {
    const HttpReply reply = Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key +
                                            "&GUI_NAME_TREE_MARK=" + WebTest::FormEncoded(mark) +
                                            "&GUI_NAME_LOCK_STATE_OF=" + WebTest::FormEncoded(controller));
    return Look{StatusOf(reply), WebTest::VarOf(reply.body, "g_treeMark"), WebTest::VarOf(reply.body, "g_treeChanged"),
                WebTest::VarOf(reply.body, "g_lockState"), reply.body};
  };
  // The page's read of the tree, and its mark.
  const auto read = [&](const std::string& key, std::string& tree) {
    const HttpReply reply = Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key +
                                            "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE");
    EXPECT_EQ(StatusOf(reply), "OK") << reply.body;
    tree = reply.body;
    return WebTest::VarOf(reply.body, "g_treeMark");
  };

  std::string tree;
  ASSERT_EQ(StatusOf(AskForController(mine)), "OK");
  const std::string first = read(mine, tree);
  ASSERT_NE(first, "?") << tree.substr(0, 300);
  const std::string logical = WebTest::EvaluateInNode(
      dir, WebTest::kDeviceShim, WebTest::AnswerOf(tree),
      "const all = []; const walk = (d) => { all.push(d); d.children.forEach(walk); };"
      "walk(d1); process.stdout.write(all.map((d) => d.attrs.ATTR_NAME_UNIQUE_ID)"
      ".find((id) => /,LD:/.test(id)) || '');");
  ASSERT_FALSE(logical.empty());

  // Nothing changed: the same mark, no tree, and the controller this page's.
  for (int i = 0; i < 2; ++i) {
    const Look idle = look(mine, first);
    EXPECT_EQ(idle.status, "OK") << idle.body;
    EXPECT_EQ(idle.changed, "0") << idle.body;
    EXPECT_EQ(idle.mark, first);
    EXPECT_EQ(idle.lock, "OK");
    EXPECT_EQ(idle.body.find("Device"), std::string::npos) << idle.body;
    EXPECT_LT(idle.body.size(), 200u) << idle.body;
  }
  EXPECT_EQ(look(theirs, first).lock, "CL");
  // Another session's look took nothing.
  EXPECT_EQ(look(mine, first).lock, "OK");

  // The other session takes the controller over and renames the logical
  // drive: this page's next look hears both.
  ASSERT_EQ(StatusOf(AskForController(theirs, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");
  const HttpReply renamed = Post(client, "/Zavotek/action.js",
                                 "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + theirs +
                                     "&GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(logical) +
                                     "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME="
                                     "GUI_VALUE_OP_TYPE_SET&ATTR_NAME_LOGICAL_DRIVE_NAME=Elsewhere="
                                     "GUI_VALUE_OP_TYPE_SET");
  ASSERT_NE(renamed.body.find("ATTR_VALUE_STATUS_SUCCESS"), std::string::npos) << renamed.body;
  const Look written = look(mine, first);
  EXPECT_EQ(written.changed, "1");
  EXPECT_NE(written.mark, first);
  EXPECT_EQ(written.lock, "CL");
  EXPECT_EQ(read(mine, tree), written.mark);
  EXPECT_NE(tree.find("Elsewhere"), std::string::npos);
  EXPECT_EQ(look(mine, written.mark).changed, "0");

  // A drive fails by itself: the library tells the engine, and the next
  // look of either page hears of it.
  ASSERT_EQ(tree.find("ATTR_VALUE_STATUS_FAILED"), std::string::npos);
  const HttpReply failed = Get(client, "/Zavotek/test-drive-fails?drive=1");
  ASSERT_EQ(failed.status, 200) << failed.body;
  const Look lost = look(mine, written.mark);
  EXPECT_EQ(lost.changed, "1");
  EXPECT_EQ(look(theirs, written.mark).mark, lost.mark);
  EXPECT_EQ(read(mine, tree), lost.mark);
  EXPECT_NE(tree.find("ATTR_VALUE_STATUS_FAILED"), std::string::npos);

  // The other session falls silent: its hold gives way, which the look
  // says, and this page takes the controller back.
  Pass(ZAVOWEBCORE::kPageSilenceMs);
  EXPECT_EQ(look(mine, lost.mark).lock, "");
  EXPECT_EQ(StatusOf(AskForController(mine)), "OK");
  EXPECT_EQ(look(mine, lost.mark).lock, "OK");
  EXPECT_EQ(look(theirs, lost.mark).lock, "CL");
}

// An open page speaks up every half minute or so (about once a minute in a
// background tab) and keeps the controller for as long as it is open; once
// its browser ended without a leave, the next session that asks gets the
// controller when the page has been silent for the limit, not before.
TEST_F(EngineSessionsTest, TheLockOfAPageGoneSilentGoesToTheNextSessionThatAsks) {
  const std::string open = NewSession();
  const std::string next = NewSession();
  ASSERT_EQ(StatusOf(AskForController(open)), "OK");
  for (int64_t passed = 0; passed < 2 * ZAVOWEBCORE::kPageSilenceMs; passed += 60 * 1000) {
    Pass(60 * 1000);
    ASSERT_EQ(StatusOf(KeepAlive(open)), "OK");
    ASSERT_EQ(StatusOf(AskForController(next, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1")), "CL") << passed;
  }

  Pass(ZAVOWEBCORE::kPageSilenceMs - 1000);
  EXPECT_EQ(StatusOf(AskForController(next, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1")), "CL");
  Pass(1000);
  EXPECT_EQ(StatusOf(AskForController(next, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1")), "OK");
  EXPECT_EQ(StatusOf(AskForController(open)), "CL");
}

}  // namespace

}  // namespace EngineSessionsFile
