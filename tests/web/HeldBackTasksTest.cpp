// What a controller's running work holds back, as the page gets it: while an
// array transforms or a logical drive rebuilds, the controller starts no
// other transformation. A transformation sent anyway answers the filter's
// own reason, and the tree names the array or drive that holds a device's
// tasks back, exactly while it does.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "selksim/Control.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/WebHost.h"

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
    runtime = new ZavoTest::ScopedRuntimeDir();
    const json estate = {{"controllers", {Controller("HELD-T", 3, false), Controller("HELD-R", 4, true)}}};
    std::string error;
    ASSERT_TRUE(SelkSim::Control::LoadScenarioText(estate.dump(), &error)) << error;
    host = new WebTest::WebHost();
    const std::string first = host->Request("device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE").body;
    ASSERT_EQ(WebTest::StatusOf(first), "OK") << first;
    key = WebTest::SessionKeyOf(first);
    ASSERT_FALSE(key.empty());
  }
  static void TearDownTestSuite() {
    delete host;
    host = nullptr;
    delete runtime;
    runtime = nullptr;
  }

  WebTest::Reply Request(const std::string& path, const std::string& query) {
    return host->Request(path, "ZAVO_USER_SESSION_KEY=" + key + "&" + query);
  }

  // Reads the controller again and locks it for the session.
  void Open(const std::string& controller) {
    const WebTest::Reply opened = Request(
        "device.js", "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(controller) + "&GUI_NAME_DEPTH=0");
    ASSERT_EQ(WebTest::StatusOf(opened.body), "OK") << opened.body;
  }

  std::map<std::string, Shown> Tree() {
    const WebTest::Reply reply = Request("device.js", "");
    EXPECT_EQ(WebTest::StatusOf(reply.body), "OK") << reply.body;
    const std::string out = WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, WebTest::AnswerOf(reply.body),
                                                    "console.log(JSON.stringify(d1));");
    const json tree = json::parse(out, nullptr, false);
    std::map<std::string, Shown> devices;
    EXPECT_FALSE(tree.is_discarded()) << out;
    if (!tree.is_discarded()) Index(tree, "", devices);
    return devices;
  }

  // The result of an action as the page reads it.
  json Perform(const std::string& device, const std::string& items) {
    const WebTest::Reply reply =
        Request("action.js", "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(device) +
                                 "=GUI_VALUE_OP_TYPE_SET&" + items);
    EXPECT_EQ(WebTest::StatusOf(reply.body), "OK") << reply.body;
    const std::string out = WebTest::OperationResultOf(dir, WebTest::AnswerOf(reply.body));
    json result = json::parse(out, nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << out;
    return result.is_discarded() ? json() : result;
  }

  static std::string Set(const std::string& name, const std::string& value) {
    return "&" + name + "=" + WebTest::FormEncoded(value) + "=GUI_VALUE_OP_TYPE_SET";
  }

  static inline ZavoTest::ScopedRuntimeDir* runtime = nullptr;
  static inline WebTest::WebHost* host = nullptr;
  static inline std::string key;
  ZavoTest::TempDir dir;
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
    Open(id);
    std::map<std::string, Shown> devices = Tree();
    const std::string arrayB = devices.at(id + ",LD:1").parent;
    const struct {
      std::string device;
      std::string items;
    } requests[] = {
        {arrayB, "GUI_NAME=OPERATION_WRITE_EXPAND_ARRAY=GUI_VALUE_OP_TYPE_SET" +
                     Set("ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL") +
                     Set("ATTR_NAME_UNIQUE_ID", id + ",PD:8")},
        {arrayB,
         "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_EXPAND_ARRAY=GUI_"
         "VALUE_OP_TYPE_SET" +
             Set("ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL") +
             Set("ATTR_NAME_UNIQUE_ID", id + ",PD:8")},
        {id + ",LD:1", "GUI_NAME=OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE=GUI_VALUE_OP_TYPE_SET" +
                           Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0")},
        // Operations that have no plan to preview answer their reason too.
        {id + ",LD:1",
         "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_EXTEND_LOGICAL_DRIVE=GUI_"
         "VALUE_OP_TYPE_SET" +
             Set("ATTR_NAME_SIZE", "30000000")},
        {id + ",LD:1",
         "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_MOVE_LOGICAL_DRIVE=GUI_"
         "VALUE_OP_TYPE_SET" +
             Set("ATTR_NAME_UNIQUE_ID", id + ",PD:8") + Set("ATTR_NAME_UNIQUE_ID", id + ",PD:9")},
    };
    for (const auto& r : requests) {
      SCOPED_TRACE(r.items);
      const json result = Perform(r.device, r.items);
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
// transform, the controller (its spare mode) waits for the transformation
// to end; the transforming array and its logical drive, held back by their
// own transformation, name nothing. Once the transformation is done,
// nothing is named.
TEST_F(HeldBackTasksTest, TheTreeNamesWhatHoldsADevicesTasksBackWhileItDoes) {
  const auto heldBy = [](const std::map<std::string, Shown>& devices, const std::string& id) {
    const json& attrs = devices.at(id).attrs;
    return std::make_pair(attrs.value("GUI_NAME_TASKS_HELD_BACK", ""),
                          attrs.value("GUI_NAME_TASKS_HELD_BACK_BY", ""));
  };
  typedef std::pair<std::string, std::string> Line;
  Open("AC:HELD-T");
  Open("AC:HELD-R");
  std::map<std::string, Shown> devices = Tree();
  const std::string transforming = devices.at("AC:HELD-T,LD:0").parent;
  for (const std::string& id : {devices.at("AC:HELD-T,LD:1").parent, std::string("AC:HELD-T,LD:1")}) {
    EXPECT_EQ(heldBy(devices, id), Line("STR_TASKS_HELD_BACK_TRANSFORMATION", transforming)) << id;
  }
  EXPECT_EQ(heldBy(devices, "AC:HELD-T"), Line("STR_TASKS_HELD_BACK_UNTIL_TRANSFORMED", transforming));
  for (const std::string& id : {transforming, std::string("AC:HELD-T,LD:0"), std::string("AC:HELD-R")}) {
    EXPECT_EQ(heldBy(devices, id), Line()) << id;
  }
  for (const std::string& id : {devices.at("AC:HELD-R,LD:1").parent, std::string("AC:HELD-R,LD:1")}) {
    EXPECT_EQ(heldBy(devices, id), Line("STR_TASKS_HELD_BACK_REBUILD", "AC:HELD-R,LD:0")) << id;
  }

  // The controller's own time passes; the page reads the controllers again.
  SelkSim::Control::AdvanceClock(int64_t(24) * 3600 * 1000);
  ASSERT_EQ(WebTest::StatusOf(
                Request("device.js", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0").body),
            "OK");
  devices = Tree();
  ASSERT_NE(devices.at("AC:HELD-T,LD:0").attrs.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_EXPANDING");
  for (const auto& [id, shown] : devices) {
    if (id.rfind("AC:HELD-T", 0) == 0) EXPECT_EQ(heldBy(devices, id), Line()) << id;
  }
}

}  // namespace
