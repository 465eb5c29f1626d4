// What a controller's running work holds back, as the page gets it: while an
// array transforms or a logical drive rebuilds, the controller starts no
// other transformation. A transformation sent anyway answers the filter's
// own reason, and the tree names the array or drive that holds a device's
// tasks back, exactly while it does.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/web/support/EngineSession.h"

using nlohmann::json;

namespace {

// Arrays A (drives 0 and 1, logical drive 0) and B (drives 2 and 3, logical
// drive 1), both RAID 1, and drives 4 to 9 free. On HELD-T logical drive 0
// is being transformed; on HELD-R drive 1 has failed and the spare, drive 4,
// is being rebuilt onto.
json Controller(const std::string& serial, unsigned slot, bool rebuilds) {
  json drives = json::array();
  for (unsigned n = 0; n < 10; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  json first = {{"number", 0}, {"raid", "1"}, {"blocks", 20000000}};
  json a = {{"drives", {0, 1}}, {"logicalDrives", json::array()}};
  json controller = {{"model", "PENRITH"},
                     {"serialNumber", serial},
                     {"firmware", "2.10"},
                     {"cacheMB", 512},
                     {"batteries", 1},
                     {"location", {{"kind", "slot"}, {"slot", slot}}},
                     {"pci", {{"domain", 0}, {"bus", slot + 2}, {"device", 0}, {"function", 0}}}};
  if (rebuilds) {
    drives[1]["state"] = "failed";
    a["spares"] = {4};
    first["rebuildBlocksLeft"] = uint64_t(1) << 40;
    controller["activeSpares"] = {{{"drive", 1}, {"spare", 4}}};
  } else {
    first["expanding"] = {{"blocksLeft", uint64_t(1) << 31}};
  }
  a["logicalDrives"].push_back(first);
  const json b = {{"drives", {2, 3}},
                  {"logicalDrives", {{{"number", 1}, {"raid", "1"}, {"blocks", 20000000}}}}};
  controller["physicalDrives"] = drives;
  controller["arrays"] = {a, b};
  return controller;
}

// A device of the tree as the page reads it, by unique id, with its parent's id.
struct Shown {
  json attrs;
  std::string parent;
};

void Index(const json& device, const std::string& parent, std::map<std::string, Shown>& out) {
  const std::string id = device.at("attrs").value("ATTR_NAME_UNIQUE_ID", "");
  out[id] = {device.at("attrs"), parent};
  for (const json& child : device.at("children")) Index(child, id, out);
}

class HeldBackTasksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const json estate = {{"controllers", {Controller("HELD-T", 3, false), Controller("HELD-R", 4, true)}}};
    engine = new WebTest::Engine(estate.dump());
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }

  static WebTest::EngineSession& Session() { return engine->Session(); }

  static std::map<std::string, Shown> Tree() {
    std::map<std::string, Shown> devices;
    Index(Session().Tree(), "", devices);
    return devices;
  }

  // The result of an action as the page reads it.
  static json Perform(const WebTest::Action& action) {
    const WebTest::ActionReply reply = Session().Act(action);
    EXPECT_EQ(reply.status, "OK") << reply.reply.body;
    return reply.result;
  }

  static inline WebTest::Engine* engine = nullptr;
};

// Expand, Migrate, Extend and Move on array B while array A transforms or
// its logical drive rebuilds, written and previewed: each fails with the
// reason the filter gave, and array B stays as it was.
TEST_F(HeldBackTasksTest, ATransformationSentAnywayAnswersTheFiltersReason) {
  const struct {
    const char* controller;
    const char* reason;
  } controllers[] = {
      {"AC:HELD-T", "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_TRANSFORMING"},
      {"AC:HELD-R", "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_REBUILDING"},
  };
  for (const auto& c : controllers) {
    SCOPED_TRACE(c.controller);
    const std::string id = c.controller;
    ASSERT_TRUE(Session().Open(id));
    std::map<std::string, Shown> devices = Tree();
    const std::string arrayB = devices.at(id + ",LD:1").parent;
    const std::string expand = WebTest::Items({{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                                               {"ATTR_NAME_UNIQUE_ID", id + ",PD:8"}});
    const WebTest::Action requests[] = {
        {.device = arrayB, .operation = "OPERATION_WRITE_EXPAND_ARRAY", .arguments = expand},
        {.device = arrayB, .operation = "OPERATION_WRITE_EXPAND_ARRAY", .arguments = expand, .preview = true},
        {.device = id + ",LD:1",
         .operation = "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
         .arguments = WebTest::Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0")},
        // Operations that have no plan to preview answer their reason too.
        {.device = id + ",LD:1",
         .operation = "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE",
         .arguments = WebTest::Set("ATTR_NAME_SIZE", "30000000"),
         .preview = true},
        {.device = id + ",LD:1",
         .operation = "OPERATION_WRITE_MOVE_LOGICAL_DRIVE",
         .arguments =
             WebTest::Items({{"ATTR_NAME_UNIQUE_ID", id + ",PD:8"}, {"ATTR_NAME_UNIQUE_ID", id + ",PD:9"}}),
         .preview = true},
    };
    for (const WebTest::Action& r : requests) {
      SCOPED_TRACE((r.preview ? "preview " : "") + r.device + " " + r.operation + r.arguments);
      const json result = Perform(r);
      EXPECT_EQ(result, json({{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILURE"},
                              {"ATTR_NAME_OPERATION_FAILURE_REASON", c.reason}}));
    }
    devices = Tree();
    EXPECT_EQ(devices.at(id + ",PD:8").parent, id);
    EXPECT_EQ(devices.at(id + ",LD:1").attrs.value("ATTR_NAME_RAID", ""), "ATTR_VALUE_RAID_1");
  }
}

// The devices whose tasks are held back name what holds them, and say which
// of the lines applies: the other array and its logical drives wait to
// transform; the controller (its spare mode), the transforming array and
// its logical drive wait for the transformation to end. While a logical
// drive rebuilds, every array and logical drive of its controller waits,
// its own included. Once the transformation is done, nothing is named.
TEST_F(HeldBackTasksTest, TheTreeNamesWhatHoldsADevicesTasksBackWhileItDoes) {
  const auto heldBy = [](const std::map<std::string, Shown>& devices, const std::string& id) {
    const json& attrs = devices.at(id).attrs;
    return std::make_pair(attrs.value("GUI_NAME_TASKS_HELD_BACK", ""),
                          attrs.value("GUI_NAME_TASKS_HELD_BACK_BY", ""));
  };
  typedef std::pair<std::string, std::string> Line;
  ASSERT_TRUE(Session().Open("AC:HELD-T"));
  ASSERT_TRUE(Session().Open("AC:HELD-R"));
  std::map<std::string, Shown> devices = Tree();
  const std::string transforming = devices.at("AC:HELD-T,LD:0").parent;
  for (const std::string& id : {devices.at("AC:HELD-T,LD:1").parent, std::string("AC:HELD-T,LD:1")}) {
    EXPECT_EQ(heldBy(devices, id), Line("STR_TASKS_HELD_BACK_TRANSFORMATION", transforming)) << id;
  }
  for (const std::string& id : {std::string("AC:HELD-T"), transforming, std::string("AC:HELD-T,LD:0")}) {
    EXPECT_EQ(heldBy(devices, id), Line("STR_TASKS_HELD_BACK_UNTIL_TRANSFORMED", transforming)) << id;
  }
  EXPECT_EQ(heldBy(devices, "AC:HELD-R"), Line());
  for (const std::string& id : {devices.at("AC:HELD-R,LD:1").parent, std::string("AC:HELD-R,LD:1"),
                                devices.at("AC:HELD-R,LD:0").parent, std::string("AC:HELD-R,LD:0")}) {
    EXPECT_EQ(heldBy(devices, id), Line("STR_TASKS_HELD_BACK_REBUILD", "AC:HELD-R,LD:0")) << id;
  }

  // The controller's own time passes; the page reads the controllers again.
  ASSERT_EQ(devices.at("AC:HELD-T,LD:0").attrs.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_EXPANDING");
  const auto transformed = [](const json& tree) {
    const json* drive = WebTest::FindById(tree, "AC:HELD-T,LD:0");
    return drive != nullptr &&
           drive->at("attrs").value("ATTR_NAME_STATUS", "") != "ATTR_VALUE_STATUS_EXPANDING";
  };
  const int64_t day = int64_t(24) * 3600 * 1000;
  ASSERT_TRUE(Session().PollUntil(transformed, day, day));
  devices = Tree();
  for (const auto& [id, shown] : devices) {
    if (id.rfind("AC:HELD-T", 0) == 0) EXPECT_EQ(heldBy(devices, id), Line()) << id;
  }
}

}  // namespace
