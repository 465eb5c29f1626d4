// Requests that name an array the user chose before the arrays changed: the
// array letters follow the controller's order and move up after a delete,
// but a request naming an array reaches that array or none, never another.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"

using nlohmann::json;

namespace {

// Three controllers, one for each test: three arrays of two drives, one
// logical drive each, and four drives free.
json Controller(const std::string& serial, unsigned slot) {
  json drives = json::array();
  for (unsigned n = 0; n < 10; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  json arrays = json::array();
  for (unsigned a = 0; a < 3; ++a)
    arrays.push_back({{"drives", {2 * a, 2 * a + 1}}, {"logicalDrives", {{{"number", a}, {"raid", "1"}}}}});
  return {{"model", "PENRITH"},
          {"serialNumber", serial},
          {"firmware", "2.10"},
          {"cacheMB", 512},
          {"batteries", 1},
          {"location", {{"kind", "slot"}, {"slot", slot}}},
          {"pci", {{"domain", 0}, {"bus", slot + 2}, {"device", 0}, {"function", 0}}},
          {"physicalDrives", drives},
          {"arrays", arrays}};
}

class StaleArrayRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const json estate = {{"controllers",
                          {Controller("STALE1", 3), Controller("STALE2", 4), Controller("STALE3", 5),
                           Controller("STALE4", 6)}}};
    engine = new WebTest::Engine(estate.dump());
  }

  // Opening the test's controller reads it again and locks it for the
  // session.
  bool Open(const std::string& controller) {
    this->controller = controller;
    return sender->Open(controller);
  }

  std::string Drive(unsigned n) const { return controller + ",PD:" + std::to_string(n); }

  // Each array of the controller: its letter -> its id, and its id -> its
  // drives, as the tree shows them (the array's drives are its children).
  struct Arrays {
    std::map<std::string, std::string> byLetter;
    std::map<std::string, std::set<std::string>> drives;
  };
  Arrays ArraysShown() {
    const std::vector<json> found = WebTest::DevicesOf(sender->Tree(), "ATTR_VALUE_TYPE_ARRAY");
    Arrays arrays;
    for (const json& array : found) {
      const std::string id = array.at("attrs").value("ATTR_NAME_UNIQUE_ID", "");
      if (id.rfind(controller + ",", 0) != 0) continue;
      arrays.byLetter[array.at("attrs").value("ATTR_NAME_ARRAY_LABEL", "")] = id;
      for (const json& child : array.at("children")) {
        if (child.at("attrs").value("ATTR_NAME_TYPE", "") == "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")
          arrays.drives[id].insert(child.at("attrs").value("ATTR_NAME_UNIQUE_ID", ""));
      }
    }
    return arrays;
  }

  // The session status of an action on the device, and its result as the
  // page reads it (empty when refused).
  std::pair<std::string, json> Perform(const std::string& device, const std::string& operation,
                                       const std::string& arguments = std::string()) {
    const WebTest::ActionReply reply =
        sender->Act({.device = device, .operation = operation, .arguments = arguments, .reenumerate = true});
    return {reply.status, reply.result};
  }

  static inline WebTest::Engine* engine = nullptr;
  // The session the requests are sent in.
  WebTest::EngineSession* sender = &engine->Session();
  std::string controller;
};

TEST_F(StaleArrayRequestTest, AnArrayIdNamesThatArrayOrNoneAfterAnotherIsDeleted) {
  ASSERT_TRUE(Open("AC:STALE1"));
  const Arrays before = ArraysShown();
  ASSERT_EQ(before.byLetter.size(), 3u);
  const std::string a = before.byLetter.at("A");
  const std::string b = before.byLetter.at("B");
  const std::string c = before.byLetter.at("C");
  ASSERT_EQ(before.drives.at(a), (std::set<std::string>{Drive(0), Drive(1)}));
  ASSERT_EQ(before.drives.at(b), (std::set<std::string>{Drive(2), Drive(3)}));
  ASSERT_EQ(before.drives.at(c), (std::set<std::string>{Drive(4), Drive(5)}));

  auto [status, deleted] = Perform(a, "OPERATION_WRITE_DELETE_ARRAY");
  ASSERT_EQ(status, "OK");
  ASSERT_EQ(deleted.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << deleted.dump();

  // The letters move up as the controller orders the arrays; each array
  // keeps the id it had.
  const Arrays after = ArraysShown();
  ASSERT_EQ(after.byLetter.size(), 2u);
  EXPECT_EQ(after.byLetter.at("A"), b);
  EXPECT_EQ(after.byLetter.at("B"), c);
  EXPECT_EQ(after.drives.at(b), (std::set<std::string>{Drive(2), Drive(3)}));

  // The deleted array's id, sent again from a page that still shows it,
  // reaches nothing: the device is no longer there, and both arrays stay.
  const auto [again, refused] = Perform(a, "OPERATION_WRITE_DELETE_ARRAY");
  EXPECT_EQ(again, "ID") << refused.dump();
  EXPECT_EQ(ArraysShown().drives, after.drives);

  // The id of the array that was B deletes that array, not the one shown
  // as B now.
  const auto [status2, second] = Perform(b, "OPERATION_WRITE_DELETE_ARRAY");
  ASSERT_EQ(status2, "OK");
  ASSERT_EQ(second.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << second.dump();
  const Arrays left = ArraysShown();
  ASSERT_EQ(left.byLetter.size(), 1u);
  EXPECT_EQ(left.byLetter.at("A"), c);
  EXPECT_EQ(left.drives.at(c), (std::set<std::string>{Drive(4), Drive(5)}));

  // An array made on the freed drives is a new array: no id the deleted
  // ones had reaches it.
  const auto [status3, made] =
      Perform(controller, "OPERATION_WRITE_CREATE_ARRAY",
              WebTest::Items({{"ATTR_NAME_UNIQUE_ID", Drive(0)}, {"ATTR_NAME_UNIQUE_ID", Drive(2)}}));
  ASSERT_EQ(status3, "OK");
  ASSERT_EQ(made.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << made.dump();
  const Arrays now = ArraysShown();
  ASSERT_EQ(now.byLetter.size(), 2u);
  const std::string fresh = now.byLetter.at("B");
  EXPECT_EQ(now.byLetter.at("A"), c);
  EXPECT_EQ(now.drives.at(fresh), (std::set<std::string>{Drive(0), Drive(2)}));
  for (const std::string& old : {a, b, c}) EXPECT_NE(fresh, old);
  for (const std::string& old : {a, b}) {
    const auto [stale, result] = Perform(old, "OPERATION_WRITE_DELETE_ARRAY");
    EXPECT_EQ(stale, "ID") << old << " " << result.dump();
  }
  EXPECT_EQ(ArraysShown().drives, now.drives);
}

TEST_F(StaleArrayRequestTest, AReshapedArrayKeepsItsIdAndLetter) {
  ASSERT_TRUE(Open("AC:STALE2"));
  const Arrays before = ArraysShown();
  ASSERT_EQ(before.byLetter.size(), 3u);
  const std::string a = before.byLetter.at("A");
  const std::string b = before.byLetter.at("B");

  // Moved to other drives: it holds the same logical drive.
  auto [status, moved] =
      Perform(a, "OPERATION_WRITE_MOVE_ARRAY",
              WebTest::Items({{"ATTR_NAME_UNIQUE_ID", Drive(6)}, {"ATTR_NAME_UNIQUE_ID", Drive(7)}}));
  ASSERT_EQ(status, "OK");
  ASSERT_EQ(moved.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << moved.dump();
  // The controller moves the data in its own time, one array at a time;
  // the page reads the controllers again to see it done.
  SelkSim::Control::AdvanceClock(int64_t(24) * 3600 * 1000);
  ASSERT_TRUE(sender->Poll());
  // Expanded by two drives: it holds the same drives and two more.
  auto [status2, expanded] =
      Perform(b, "OPERATION_WRITE_EXPAND_ARRAY",
              WebTest::Items({{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                              {"ATTR_NAME_UNIQUE_ID", Drive(8)},
                              {"ATTR_NAME_UNIQUE_ID", Drive(9)}}));
  ASSERT_EQ(status2, "OK");
  ASSERT_EQ(expanded.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << expanded.dump();

  const Arrays after = ArraysShown();
  ASSERT_EQ(after.byLetter.size(), 3u);
  EXPECT_EQ(after.byLetter.at("A"), a);
  EXPECT_EQ(after.byLetter.at("B"), b);
  EXPECT_EQ(after.byLetter.at("C"), before.byLetter.at("C"));
  EXPECT_EQ(after.drives.at(a), (std::set<std::string>{Drive(6), Drive(7)}));
  EXPECT_EQ(after.drives.at(b), (std::set<std::string>{Drive(2), Drive(3), Drive(8), Drive(9)}));
}

// Replace Array leaves the array's logical drives where Move Array would:
// the array that holds them, while the controller moves the data and once
// it is done, is the one the page chose. An empty array they were put on is
// that array now: a form opened on the empty one (Delete Array) reaches
// nothing.
TEST_F(StaleArrayRequestTest, AReplacedArrayKeepsItsId) {
  ASSERT_TRUE(Open("AC:STALE4"));
  const Arrays before = ArraysShown();
  ASSERT_EQ(before.byLetter.size(), 3u);
  const std::string a = before.byLetter.at("A");
  const std::string b = before.byLetter.at("B");

  auto [status, replaced] =
      Perform(a, "OPERATION_WRITE_REPLACE_ARRAY",
              WebTest::Set("ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY") +
                  WebTest::Items({{"ATTR_NAME_UNIQUE_ID", Drive(6)}, {"ATTR_NAME_UNIQUE_ID", Drive(7)}}));
  ASSERT_EQ(status, "OK");
  ASSERT_EQ(replaced.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << replaced.dump();
  EXPECT_EQ(ArraysShown().byLetter, before.byLetter) << "as the write left it";
  SelkSim::Control::AdvanceClock(int64_t(24) * 3600 * 1000);
  ASSERT_TRUE(sender->Poll());
  const Arrays moved = ArraysShown();
  EXPECT_EQ(moved.byLetter, before.byLetter) << "done";
  EXPECT_EQ(moved.drives.count(a) ? moved.drives.at(a) : std::set<std::string>(),
            (std::set<std::string>{Drive(6), Drive(7)}));

  // B onto an empty array made on the drives A let go.
  auto [made, created] =
      Perform(controller, "OPERATION_WRITE_CREATE_ARRAY",
              WebTest::Items({{"ATTR_NAME_UNIQUE_ID", Drive(0)}, {"ATTR_NAME_UNIQUE_ID", Drive(1)}}));
  ASSERT_EQ(made, "OK");
  ASSERT_EQ(created.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << created.dump();
  std::string empty;
  for (const auto& [id, drives] : ArraysShown().drives)
    if (drives == std::set<std::string>{Drive(0), Drive(1)}) empty = id;
  ASSERT_FALSE(empty.empty());
  auto [status2, onto] =
      Perform(b, "OPERATION_WRITE_REPLACE_ARRAY",
              WebTest::Set("ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY") +
                  WebTest::Set("ATTR_NAME_UNIQUE_ID", empty));
  ASSERT_EQ(status2, "OK");
  ASSERT_EQ(onto.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << onto.dump();
  SelkSim::Control::AdvanceClock(int64_t(24) * 3600 * 1000);
  ASSERT_TRUE(sender->Poll());
  const Arrays after = ArraysShown();
  EXPECT_EQ(after.drives.count(b) ? after.drives.at(b) : std::set<std::string>(),
            (std::set<std::string>{Drive(0), Drive(1)}));
  EXPECT_EQ(after.drives.count(empty), 0u);
  const auto [stale, result] = Perform(empty, "OPERATION_WRITE_DELETE_ARRAY");
  EXPECT_EQ(stale, "ID") << result.dump();
  EXPECT_EQ(ArraysShown().drives, after.drives);
}

// A write is let through by the lock of the controller it writes to, not
// by that of a device its arguments name.
TEST_F(StaleArrayRequestTest, AWriteNeedsTheLockOfItsOwnController) {
  ASSERT_TRUE(Open("AC:STALE1"));
  const Arrays before = ArraysShown();
  ASSERT_FALSE(before.byLetter.empty());

  // Another session holds the third controller and sends a delete of an
  // array of the first, naming a drive of its own.
  WebTest::EngineSession other(engine->Host());
  ASSERT_FALSE(other.Key().empty());
  ASSERT_NE(other.Key(), engine->Session().Key());
  sender = &other;
  ASSERT_TRUE(other.Open("AC:STALE3", ""));
  const auto [status, result] = Perform(before.byLetter.begin()->second, "OPERATION_WRITE_DELETE_ARRAY",
                                        WebTest::Set("ATTR_NAME_UNIQUE_ID", "AC:STALE3,PD:8"));
  EXPECT_EQ(status, "CL") << result.dump();
  sender = &engine->Session();
  EXPECT_EQ(ArraysShown().drives, before.drives);
}

}  // namespace
