// What a page learns by its look (a tree request naming the mark of the tree
// it shows) through the exports: the mark stays while nothing changed and the
// look then reads and writes nothing of the tree; it moves for a write of
// another session, for what the controller changed by itself (a drive that
// failed, told by the library's notices; a transformation that runs and
// ends, read again while it runs) and not for a read that found everything
// as it was; and the look says who holds the lock of the controller the page
// shows, without taking it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/Clock.h"
#include "selksim/Control.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"
#include "web/TreeChanges.h"

// Its own names, apart from those of the files it is compiled with.
namespace TreeChangesFile {

using nlohmann::json;
using WebTest::FormEncoded;
using WebTest::SessionKeyOf;
using WebTest::StatusOf;
using WebTest::VarOf;
namespace Control = SelkSim::Control;

namespace {

const char kSerial[] = "MARKS";
const std::string kController = std::string("AC:") + kSerial;

// Array A (drives 0 to 3, logical drive 0, RAID 5, seconds of work for a
// transformation) and array B (4 and 5, logical drive 1, RAID 1, drive 6 its
// spare); drive 7 is free.
json Estate() {
  json drives = json::array();
  for (unsigned n = 0; n < 8; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  const json arrays = {
      {{"drives", {0, 1, 2, 3}}, {"logicalDrives", {{{"number", 0}, {"raid", "5"}, {"blocks", 24000000}}}}},
      {{"drives", {4, 5}},
       {"spares", {6}},
       {"logicalDrives", {{{"number", 1}, {"raid", "1"}, {"blocks", 4000000}}}}}};
  return {
      {"controllers",
       {{{"model", "PENRITH"}, {"serialNumber", kSerial}, {"physicalDrives", drives}, {"arrays", arrays}}}}};
}

class TreeChangesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Platform::SetClock(&clock);
    runtime = new ZavoTest::ScopedRuntimeDir();
    std::string error;
    ASSERT_TRUE(Control::LoadScenarioText(Estate().dump(), &error)) << error;
    host = new WebTest::WebHost();
    mine = NewSession();
    theirs = NewSession();
  }
  static void TearDownTestSuite() {
    delete host;
    delete runtime;
    Platform::SetClock(nullptr);
  }

  static std::string NewSession() {
    const std::string key = SessionKeyOf(host->Request("device.js", "GUI_NAME_DEPTH=0").body);
    EXPECT_FALSE(key.empty());
    return key;
  }

  static WebTest::Reply Request(const std::string& key, const std::string& path, const std::string& query) {
    return host->Request(path, "ZAVO_USER_SESSION_KEY=" + key + "&" + query);
  }

  // The page's tree read: the tree and its mark.
  static std::string Read(const std::string& key) {
    const WebTest::Reply reply = Request(key, "device.js", "GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE");
    EXPECT_EQ(StatusOf(reply.body), "OK") << reply.body;
    EXPECT_NE(reply.body.find("var d1=new Device()"), std::string::npos);
    return VarOf(reply.body, "g_treeMark");
  }

  // The page's Refresh: the estate read again.
  static void Refresh(const std::string& key) {
    const WebTest::Reply reply =
        Request(key, "device.js", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0");
    ASSERT_EQ(StatusOf(reply.body), "OK") << reply.body;
  }

  struct Look {
    std::string status, mark, changed, lock, body;
  };
  // The page's look with the mark of the tree it shows, asking who holds
  // the lock of the device `lockOf` (none: "").
  static Look LookWith(const std::string& key, const std::string& mark, const std::string& lockOf = "") {
    const WebTest::Reply reply =
        Request(key, "device.js",
                "GUI_NAME_TREE_MARK=" + FormEncoded(mark) +
                    (lockOf.empty() ? std::string() : "&GUI_NAME_LOCK_STATE_OF=" + FormEncoded(lockOf)));
    return {StatusOf(reply.body), VarOf(reply.body, "g_treeMark"), VarOf(reply.body, "g_treeChanged"),
            VarOf(reply.body, "g_lockState"), reply.body};
  }

  // Opens the controller: the session takes its lock (Override: also from
  // another session).
  static std::string Open(const std::string& key, bool override = false) {
    return StatusOf(Request(key, "device.js",
                            "GUI_NAME_WORKING_DEVICE_ID=" + FormEncoded(kController) + "&GUI_NAME_DEPTH=0" +
                                (override ? "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1" : ""))
                        .body);
  }

  static std::string Perform(const std::string& key, const std::string& device, const std::string& operation,
                             const std::string& arguments) {
    const WebTest::Reply reply =
        Request(key, "action.js",
                "GUI_NAME_WORKING_DEVICE_ID=" + FormEncoded(device) +
                    "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=" + operation + "=GUI_VALUE_OP_TYPE_SET" + arguments);
    return reply.body;
  }

  static inline Platform::VirtualClock clock;
  static inline ZavoTest::ScopedRuntimeDir* runtime = nullptr;
  static inline WebTest::WebHost* host = nullptr;
  static inline std::string mine;
  static inline std::string theirs;
};

// In the order they run: each starts from the estate the one before left.

TEST_F(TreeChangesTest, AnUnchangedTreeKeepsItsMarkAndALookCostsNoPassOverIt) {
  // As a page loads: the estate read, then the tree.
  Refresh(mine);
  const std::string mark = Read(mine);
  ASSERT_NE(mark, "?");
  // A read of every controller that finds them as they were, after time
  // passed, and another session's read, change nothing a page shows.
  clock.Advance(60000);
  Control::AdvanceClock(60000);
  Refresh(theirs);
  EXPECT_EQ(Read(theirs), mark);

  // Reading the estate tells the library nothing that it would tell back.
  Control::WaitForNotices();
  LookWith(mine, mark);
  Control::WaitForNotices();
  const ZAVOWEBCORE::TreeChangeCounts before = ZAVOWEBCORE::CountTreeChanges();
  // Pages reading the tree, in any language, leave it as it was.
  for (const char* language : {"en", "de", "ja"}) {
    const WebTest::Reply reply = host->Request(
        "device.js", "ZAVO_USER_SESSION_KEY=" + theirs + "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE",
        language);
    EXPECT_EQ(VarOf(reply.body, "g_treeMark"), mark) << language;
  }
  for (int i = 0; i < 3; ++i) {
    const Look look = LookWith(mine, mark, kController);
    EXPECT_EQ(look.status, "OK") << look.body;
    EXPECT_EQ(look.mark, mark);
    EXPECT_EQ(look.changed, "0");
    // No tree: a short answer.
    EXPECT_EQ(look.body.find("Device"), std::string::npos) << look.body;
    EXPECT_LT(look.body.size(), 200u) << look.body;
  }
  const ZAVOWEBCORE::TreeChangeCounts after = ZAVOWEBCORE::CountTreeChanges();
  EXPECT_EQ(after.markPasses, before.markPasses);
  EXPECT_EQ(after.estateReads, before.estateReads);
  EXPECT_EQ(after.runningReads, before.runningReads);

  // A mark the page does not have (an earlier engine's, or none) is changed.
  for (const std::string& other : {std::string(), std::string("0-1"), mark + "0"}) {
    EXPECT_EQ(LookWith(mine, other).changed, "1") << other;
  }
}

TEST_F(TreeChangesTest, TheLookSaysWhoHoldsTheControllerWithoutTakingIt) {
  // Nobody yet: the look takes nothing.
  EXPECT_EQ(LookWith(mine, "", kController).lock, "");
  EXPECT_EQ(LookWith(mine, "", kController + ",LD:0").lock, "");
  ASSERT_EQ(Open(theirs), "OK");
  // Asked of a device below it, or of the controller.
  for (const std::string& device : {kController, kController + ",LD:0"}) {
    EXPECT_EQ(LookWith(mine, "", device).lock, "CL") << device;
    EXPECT_EQ(LookWith(theirs, "", device).lock, "OK") << device;
  }
  ASSERT_EQ(Open(mine, true), "OK");
  EXPECT_EQ(LookWith(theirs, "", kController).lock, "CL");
  EXPECT_EQ(LookWith(mine, "", kController).lock, "OK");
  // A device that is not there, and no lock asked.
  EXPECT_EQ(LookWith(mine, "", kController + ",LD:9").lock, "");
  EXPECT_EQ(LookWith(mine, "", "").lock, "?");
  // A key this engine does not know learns that, as from any tree request.
  const Look stranger = LookWith("0123456789abcdef0123456789abcdef", "", kController);
  EXPECT_EQ(stranger.status, "SE");
  EXPECT_EQ(stranger.lock, "?");
  EXPECT_EQ(stranger.mark, "?");
}

TEST_F(TreeChangesTest, AnotherSessionsWriteMovesTheMark) {
  ASSERT_EQ(Open(mine, true), "OK");
  const std::string mark = Read(theirs);
  const std::string body = Perform(mine, kController + ",LD:1", "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
                                   "&ATTR_NAME_LOGICAL_DRIVE_NAME=Renamed=GUI_VALUE_OP_TYPE_SET");
  ASSERT_NE(body.find("ATTR_VALUE_STATUS_SUCCESS"), std::string::npos) << body;
  const Look look = LookWith(theirs, mark);
  EXPECT_EQ(look.changed, "1");
  EXPECT_NE(look.mark, mark);
  EXPECT_EQ(Read(theirs), look.mark);
  EXPECT_EQ(LookWith(theirs, look.mark).changed, "0");
}

// Every request on the tree first learns what the controllers changed: with
// no work running, that reads again only for the library's notices (a
// write's own among them), and a request that asks for no mark makes no
// pass over the tree for one, though the writes moved the tree's state.
TEST_F(TreeChangesTest, RequestsThatAskForNoMarkCostNoPassOverTheTree) {
  ASSERT_EQ(Open(mine, true), "OK");
  const ZAVOWEBCORE::TreeChangeCounts before = ZAVOWEBCORE::CountTreeChanges();
  const std::string operation = "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME";
  for (const char* name : {"First", "Second"}) {
    SCOPED_TRACE(name);
    const std::string renamed = std::string("&ATTR_NAME_LOGICAL_DRIVE_NAME=") + name + "=GUI_VALUE_OP_TYPE_SET";
    const std::string written = Perform(mine, kController + ",LD:1", operation, renamed);
    EXPECT_NE(written.find("ATTR_VALUE_STATUS_SUCCESS"), std::string::npos) << written;
    Control::WaitForNotices();
    // Another session's read, then a preview, each after the state moved.
    EXPECT_NE(Request(theirs, "device.js", "").body.find(name), std::string::npos);
    const std::string previewed = Perform(mine, kController + ",LD:1", operation,
                                          "&GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET" + renamed);
    EXPECT_NE(previewed.find("ATTR_VALUE_STATUS_SUCCESS"), std::string::npos) << previewed;
  }
  const ZAVOWEBCORE::TreeChangeCounts after = ZAVOWEBCORE::CountTreeChanges();
  EXPECT_EQ(after.markPasses, before.markPasses);
  EXPECT_EQ(after.runningReads, before.runningReads);
}

TEST_F(TreeChangesTest, ADriveTheControllerLostIsLearntFromTheLibrarysNotices) {
  const std::string mark = Read(mine);
  const uint64_t reads = ZAVOWEBCORE::CountTreeChanges().estateReads;
  // The library tells of it on its own thread; nobody asks the engine to
  // read the controller.
  ASSERT_TRUE(Control::FailDrive(0, 4));
  Control::WaitForNotices();
  // A key this engine does not know is answered so before anything is
  // read: its look, tree read and write, naming a device or not, make the
  // engine read no controller.
  const std::string stranger = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(LookWith(stranger, mark).status, "SE");
  EXPECT_EQ(
      StatusOf(Request(stranger, "device.js", "GUI_NAME_WORKING_DEVICE_ID=" + FormEncoded(kController)).body),
      "SE");
  EXPECT_EQ(StatusOf(Perform(stranger, kController + ",LD:1", "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
                             "&ATTR_NAME_LOGICAL_DRIVE_NAME=Stranger=GUI_VALUE_OP_TYPE_SET")),
            "SE");
  EXPECT_EQ(ZAVOWEBCORE::CountTreeChanges().estateReads, reads);
  const Look look = LookWith(mine, mark);
  EXPECT_EQ(look.changed, "1");
  EXPECT_EQ(ZAVOWEBCORE::CountTreeChanges().estateReads, reads + 1);
  const std::string tree = Request(mine, "device.js", "").body;
  EXPECT_NE(tree.find("ATTR_VALUE_STATUS_FAILED"), std::string::npos);
  // Read once: the next look has nothing more to learn.
  EXPECT_EQ(LookWith(mine, look.mark).changed, "0");
  EXPECT_EQ(ZAVOWEBCORE::CountTreeChanges().estateReads, reads + 1);
}

TEST_F(TreeChangesTest, RunningWorkIsReadAgainAtMostEverySecondUntilItEnds) {
  ASSERT_EQ(Open(mine, true), "OK");
  // The spare's rebuild of the failed drive ends first.
  Control::AdvanceClock(3600 * 1000);
  Control::WaitForNotices();
  std::string mark = LookWith(mine, "").mark;
  for (int i = 0; i < 5 && LookWith(mine, mark).changed == "1"; ++i) {
    clock.Advance(ZAVOWEBCORE::kRunningWorkReadMs);
    mark = LookWith(mine, "").mark;
  }
  const std::string body = Perform(mine, kController + ",LD:0", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
                                   "&ATTR_NAME_RAID=ATTR_VALUE_RAID_6=GUI_VALUE_OP_TYPE_SET&ATTR_NAME_STRIPE_"
                                   "SIZE=256=GUI_VALUE_OP_TYPE_SET");
  ASSERT_NE(body.find("ATTR_VALUE_STATUS_SUCCESS"), std::string::npos) << body;
  Control::WaitForNotices();
  mark = LookWith(mine, mark).mark;

  // Looks at the same moment read the controller once between them.
  const uint64_t reads = ZAVOWEBCORE::CountTreeChanges().runningReads;
  clock.Advance(ZAVOWEBCORE::kRunningWorkReadMs);
  Control::AdvanceClock(500);
  const Look first = LookWith(mine, mark);
  const Look second = LookWith(theirs, mark);
  EXPECT_EQ(ZAVOWEBCORE::CountTreeChanges().runningReads, reads + 1);
  EXPECT_EQ(first.changed, "1") << "the progress moved";
  EXPECT_EQ(second.mark, first.mark);

  // It ends: a look after the next second shows it ended, and then nothing
  // runs that would be read again.
  Control::AdvanceClock(3600 * 1000);
  clock.Advance(ZAVOWEBCORE::kRunningWorkReadMs);
  const Look ended = LookWith(mine, first.mark);
  EXPECT_EQ(ended.changed, "1");
  const std::string tree = Request(mine, "device.js", "").body;
  EXPECT_NE(tree.find("\"ATTR_VALUE_RAID_6\""), std::string::npos);
  EXPECT_EQ(tree.find("ATTR_VALUE_STATUS_EXPANDING"), std::string::npos);
  const uint64_t afterEnd = ZAVOWEBCORE::CountTreeChanges().runningReads;
  clock.Advance(10 * ZAVOWEBCORE::kRunningWorkReadMs);
  EXPECT_EQ(LookWith(mine, ended.mark).changed, "0");
  EXPECT_EQ(ZAVOWEBCORE::CountTreeChanges().runningReads, afterEnd);
}

}  // namespace

}  // namespace TreeChangesFile
