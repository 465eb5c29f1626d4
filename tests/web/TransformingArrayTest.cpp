// An array whose logical drives transform, read as the page reads it: the
// tree a write leaves, and the page's poll, while the work is queued, runs,
// ends (also between two commands of one reading) and is done. The array
// keeps its id, stays in the tree and keeps its logical drives throughout.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/WebHost.h"

using nlohmann::json;

namespace {

const char kSerial[] = "TRANSFORMING";
const std::string kController = std::string("AC:") + kSerial;
constexpr uint8_t kSenseOriginal = 0x55;

std::string Set(const std::string& name, const std::string& value) {
  return "&" + name + "=" + WebTest::FormEncoded(value) + "=GUI_VALUE_OP_TYPE_SET";
}

// Ten drives: array A (drives 0 to 5, logical drives 0 and 1, RAID 5, about
// five seconds of work each for a transformation), array B (6 and 7,
// logical drive 2); 8 and 9 are free.
json Estate() {
  json drives = json::array();
  for (unsigned n = 0; n < 10; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  const json arrays = {
      {{"drives", {0, 1, 2, 3, 4, 5}},
       {"logicalDrives",
        {{{"number", 0}, {"raid", "5"}, {"blocks", 24000000}},
         {{"number", 1}, {"raid", "5"}, {"blocks", 24000000}}}}},
      {{"drives", {6, 7}}, {"logicalDrives", {{{"number", 2}, {"raid", "1"}, {"blocks", 4000000}}}}}};
  return {{"controllers",
           {{{"model", "PENRITH"},
             {"serialNumber", kSerial},
             {"firmware", "2.10"},
             {"cacheMB", 512},
             {"batteries", 1},
             {"location", {{"kind", "slot"}, {"slot", 1}}},
             {"pci", {{"domain", 0}, {"bus", 3}, {"device", 0}, {"function", 0}}},
             {"physicalDrives", drives},
             {"arrays", arrays}}}}};
}

struct Transformation {
  const char* target;  // after the controller's id
  const char* operation;
  std::string arguments;
};

const Transformation kMigrateFirstToRaid6 = {
    ",LD:0", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
    Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_6") + Set("ATTR_NAME_STRIPE_SIZE", "256")};
const Transformation kMigrateSecondStrip = {
    ",LD:1", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
    Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5") + Set("ATTR_NAME_STRIPE_SIZE", "128")};
const Transformation kExpandByDrive8 = {",A:0", "OPERATION_WRITE_EXPAND_ARRAY",
                                        Set("ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL") +
                                            Set("ATTR_NAME_UNIQUE_ID", kController + ",PD:8")};
const Transformation kExtendFirst = {",LD:0", "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE",
                                     Set("ATTR_NAME_USEABLE_BLOCKS", "30000000")};

// One after the other on the same controller, each from where the one
// before left it. An expansion changes both logical drives of A: the second
// waits, queued, behind the first.
const struct {
  const char* what;
  Transformation write;
  std::vector<std::string> done;  // the arrays once done, as Arrays gives them
} kSteps[] = {
    {"migrate logical drive 0 to RAID 6", kMigrateFirstToRaid6, {"A:0,1,2,3,4,5:0,1", "B:6,7:2"}},
    {"migrate logical drive 1's strip", kMigrateSecondStrip, {"A:0,1,2,3,4,5:0,1", "B:6,7:2"}},
    {"extend logical drive 0", kExtendFirst, {"A:0,1,2,3,4,5:0,1", "B:6,7:2"}},
    {"expand A by drive 8", kExpandByDrive8, {"A:0,1,2,3,4,5,8:0,1", "B:6,7:2"}},
};

std::string Type(const json& device) { return device.at("attrs").value("ATTR_NAME_TYPE", ""); }

const json* FindById(const json& device, const std::string& id) {
  if (device.at("attrs").value("ATTR_NAME_UNIQUE_ID", "") == id) return &device;
  for (const json& child : device.at("children"))
    if (const json* found = FindById(child, id)) return found;
  return nullptr;
}

class TransformingArrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new ZavoTest::ScopedRuntimeDir();
    std::string error;
    ASSERT_TRUE(SelkSim::Control::LoadScenarioText(Estate().dump(), &error)) << error;
    host = new WebTest::WebHost();
    const std::string first = host->Request("device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE").body;
    ASSERT_EQ(WebTest::StatusOf(first), "OK") << first;
    key = WebTest::SessionKeyOf(first);
    ASSERT_FALSE(key.empty());
  }

  WebTest::Reply Request(const std::string& path, const std::string& query) {
    return host->Request(path, "ZAVO_USER_SESSION_KEY=" + key + "&" + query);
  }

  // The controller as the tree shows it, without reading it.
  json Shown() {
    const WebTest::Reply reply = Request("device.js", "");
    EXPECT_EQ(WebTest::StatusOf(reply.body), "OK") << reply.body;
    const std::string out = WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, WebTest::AnswerOf(reply.body),
                                                    "console.log(JSON.stringify(d1));");
    const json tree = json::parse(out, nullptr, false);
    EXPECT_FALSE(tree.is_discarded()) << out;
    const json* found = tree.is_discarded() ? nullptr : FindById(tree, kController);
    return found != nullptr ? *found : json{{"attrs", json::object()}, {"children", json::array()}};
  }

  // The page's poll: the controllers are read again.
  void Poll() {
    const WebTest::Reply reply =
        Request("device.js", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0");
    ASSERT_EQ(WebTest::StatusOf(reply.body), "OK") << reply.body;
  }

  // The controller's arrays as "id:logical drives".
  static std::vector<std::string> Ids(const json& controller) {
    std::vector<std::string> arrays;
    for (const json& array : controller.at("children")) {
      if (Type(array) != "ATTR_VALUE_TYPE_ARRAY") continue;
      std::string logical;
      for (const json& child : array.at("children"))
        if (Type(child) == "ATTR_VALUE_TYPE_LOGICAL_DRIVE")
          logical += (logical.empty() ? "" : ",") + child.at("attrs").value("ATTR_NAME_DRIVE_NUMBER", "?");
      arrays.push_back(array.at("attrs").value("ATTR_NAME_UNIQUE_ID", "") + ":" + logical);
    }
    return arrays;
  }

  // The controller's arrays as "letter:data drives:logical drives".
  static std::vector<std::string> Arrays(const json& controller) {
    std::vector<std::string> arrays;
    for (const json& array : controller.at("children")) {
      if (Type(array) != "ATTR_VALUE_TYPE_ARRAY") continue;
      std::string drives, logical;
      for (const json& child : array.at("children")) {
        const std::string id = child.at("attrs").value("ATTR_NAME_UNIQUE_ID", "");
        if (Type(child) == "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")
          drives += (drives.empty() ? "" : ",") + id.substr(id.rfind(':') + 1);
        if (Type(child) == "ATTR_VALUE_TYPE_LOGICAL_DRIVE")
          logical += (logical.empty() ? "" : ",") + child.at("attrs").value("ATTR_NAME_DRIVE_NUMBER", "?");
      }
      arrays.push_back(array.at("attrs").value("ATTR_NAME_ARRAY_LABEL", "?") + ":" + drives + ":" + logical);
    }
    return arrays;
  }

  // The operation's result: its status, and its failure reason if any.
  std::string Perform(const std::string& device, const std::string& operation, const std::string& arguments) {
    const WebTest::Reply reply =
        Request("action.js", "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(device) +
                                 "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=" + operation + "=GUI_VALUE_OP_TYPE_SET" +
                                 arguments + "&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET");
    if (WebTest::StatusOf(reply.body) != "OK") return WebTest::StatusOf(reply.body);
    const std::string out = WebTest::OperationResultOf(dir, WebTest::AnswerOf(reply.body));
    const json result = json::parse(out, nullptr, false);
    if (result.is_discarded()) return out;
    return result.value("ATTR_NAME_STATUS", out) + " " +
           result.value("ATTR_NAME_OPERATION_FAILURE_REASON", "");
  }

  // The controller's handle, as a bus analyser sees it in its commands.
  static void* ControllerHandle() {
    for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog())
      if (call.kind == SelkSim::Control::CallKind::Control && call.code == 0x8001) return call.handle;
    return nullptr;
  }

  static inline ZavoTest::ScopedRuntimeDir* runtime = nullptr;
  static inline WebTest::WebHost* host = nullptr;
  static inline std::string key;
  ZavoTest::TempDir dir;
};

TEST_F(TransformingArrayTest, AnArrayKeepsItsIdAndItsLogicalDrivesWhileItTransforms) {
  const std::vector<std::string> ids = {kController + ",A:0:0,1", kController + ",A:1:2"};
  // Opening the controller reads it and locks it for the session.
  const WebTest::Reply opened = Request(
      "device.js", "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(kController) + "&GUI_NAME_DEPTH=0");
  ASSERT_EQ(WebTest::StatusOf(opened.body), "OK") << opened.body;
  ASSERT_EQ(Ids(Shown()), ids);
  void* const handle = ControllerHandle();
  ASSERT_NE(handle, nullptr);

  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.what);
    auto expectShown = [&](const std::string& when) {
      EXPECT_EQ(Ids(Shown()), ids) << when << ", as left";
      Poll();
      EXPECT_EQ(Ids(Shown()), ids) << when << ", polled";
    };
    ASSERT_EQ(Perform(kController + step.write.target, step.write.operation, step.write.arguments),
              "ATTR_VALUE_STATUS_SUCCESS ");
    expectShown("just after the write");
    SelkSim::Control::AdvanceClock(2000);
    expectShown("two seconds in");
    // The work ends while a poll reads the controller: after the
    // configuration was read, before the original layout is.
    ASSERT_TRUE(SelkSim::Control::AdvanceClockBeforeCommand(handle, kSenseOriginal, 0, 3600 * 1000));
    Poll();
    EXPECT_EQ(Ids(Shown()), ids) << "polled as the work ended";
    expectShown("done");
    EXPECT_EQ(Arrays(Shown()), step.done);
  }
}

}  // namespace
