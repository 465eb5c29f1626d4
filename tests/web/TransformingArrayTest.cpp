// An array whose logical drives transform, read as the page reads it: the
// tree a write leaves, and the page's poll, while the work is queued, runs,
// ends (also between two commands of one reading) and is done. The array
// keeps its id, stays in the tree and keeps its logical drives throughout,
// also when it moves onto other drives and no reading sees it under way.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"

using nlohmann::json;

namespace {

const char kSerial[] = "TRANSFORMING";
const std::string kTransformingController = std::string("AC:") + kSerial;
constexpr uint8_t kSenseOriginal = 0x55;

// Twelve drives: array A (drives 0 to 5, logical drives 0 and 1, RAID 5,
// about five seconds of work each for a transformation), array B (6 and 7,
// logical drive 2); 8 to 11 are free.
json TransformingEstate() {
  json drives = json::array();
  for (unsigned n = 0; n < 12; ++n)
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
    WebTest::Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_6") + WebTest::Set("ATTR_NAME_STRIPE_SIZE", "256")};
const Transformation kMigrateSecondStrip = {
    ",LD:1", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
    WebTest::Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5") + WebTest::Set("ATTR_NAME_STRIPE_SIZE", "128")};
const Transformation kExpandByDrive8 = {
    ",A:0", "OPERATION_WRITE_EXPAND_ARRAY",
    WebTest::Items({{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                    {"ATTR_NAME_UNIQUE_ID", kTransformingController + ",PD:8"}})};
// Onto drives that share none with the array's own.
const Transformation kMoveBTo10And11 = {
    ",A:1", "OPERATION_WRITE_MOVE_ARRAY",
    WebTest::Items({{"ATTR_NAME_UNIQUE_ID", kTransformingController + ",PD:10"}, {"ATTR_NAME_UNIQUE_ID", kTransformingController + ",PD:11"}})};
const Transformation kExtendFirst = {",LD:0", "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE",
                                     WebTest::Set("ATTR_NAME_USEABLE_BLOCKS", "30000000")};

// One after the other on the same controller, each from where the one
// before left it. An expansion changes both logical drives of A: the second
// waits, queued, behind the first.
const struct {
  const char* what;
  Transformation write;
  std::vector<std::string> done;  // the arrays once done, as ArraysOf gives them
} kSteps[] = {
    {"migrate logical drive 0 to RAID 6", kMigrateFirstToRaid6, {"A:0,1,2,3,4,5:0,1", "B:6,7:2"}},
    {"migrate logical drive 1's strip", kMigrateSecondStrip, {"A:0,1,2,3,4,5:0,1", "B:6,7:2"}},
    {"extend logical drive 0", kExtendFirst, {"A:0,1,2,3,4,5:0,1", "B:6,7:2"}},
    {"expand A by drive 8", kExpandByDrive8, {"A:0,1,2,3,4,5,8:0,1", "B:6,7:2"}},
    {"move B to drives 10 and 11", kMoveBTo10And11, {"A:0,1,2,3,4,5,8:0,1", "B:10,11:2"}},
};

class TransformingArrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engine = new WebTest::Engine(TransformingEstate().dump()); }

  static WebTest::EngineSession& Session() { return engine->Session(); }

  // The controller as the tree shows it, without reading it.
  static json Shown() {
    const json tree = Session().Tree();
    const json* found = WebTest::FindById(tree, kTransformingController);
    return found != nullptr ? *found : WebTest::EmptyDevice();
  }

  // The controller's arrays as "id:logical drives".
  static std::vector<std::string> Ids(const json& controller) {
    std::vector<std::string> arrays;
    for (const json& array : controller.at("children")) {
      if (WebTest::TypeOf(array) != "ATTR_VALUE_TYPE_ARRAY") continue;
      std::string logical;
      for (const json& child : array.at("children"))
        if (WebTest::TypeOf(child) == "ATTR_VALUE_TYPE_LOGICAL_DRIVE")
          logical += (logical.empty() ? "" : ",") + child.at("attrs").value("ATTR_NAME_DRIVE_NUMBER", "?");
      arrays.push_back(array.at("attrs").value("ATTR_NAME_UNIQUE_ID", "") + ":" + logical);
    }
    return arrays;
  }

  // The operation's result: its status, and its failure reason if any.
  std::string Perform(const std::string& device, const std::string& operation, const std::string& arguments) {
    const WebTest::ActionReply reply = Session().Act(
        {.device = device, .operation = operation, .arguments = arguments, .reenumerate = true});
    if (reply.status != "OK") return reply.status;
    return reply.result.value("ATTR_NAME_STATUS", reply.result.dump()) + " " +
           reply.result.value("ATTR_NAME_OPERATION_FAILURE_REASON", "");
  }

  static inline WebTest::Engine* engine = nullptr;
};

TEST_F(TransformingArrayTest, AnArrayKeepsItsIdAndItsLogicalDrivesWhileItTransforms) {
  const std::vector<std::string> ids = {kTransformingController + ",A:0:0,1", kTransformingController + ",A:1:2"};
  // Opening the controller reads it and locks it for the session.
  ASSERT_TRUE(Session().Open(kTransformingController));
  ASSERT_EQ(Ids(Shown()), ids);
  void* const handle = WebTest::FirstControllerHandle();
  ASSERT_NE(handle, nullptr);

  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.what);
    auto expectShown = [&](const std::string& when) {
      EXPECT_EQ(Ids(Shown()), ids) << when << ", as left";
      Session().Poll();
      EXPECT_EQ(Ids(Shown()), ids) << when << ", polled";
    };
    ASSERT_EQ(Perform(kTransformingController + step.write.target, step.write.operation, step.write.arguments),
              "ATTR_VALUE_STATUS_SUCCESS ");
    expectShown("just after the write");
    SelkSim::Control::AdvanceClock(2000);
    expectShown("two seconds in");
    // The work ends while a poll reads the controller: after the
    // configuration was read, before the original layout is.
    ASSERT_TRUE(SelkSim::Control::AdvanceClockBeforeCommand(handle, kSenseOriginal, 0, 3600 * 1000));
    Session().Poll();
    EXPECT_EQ(Ids(Shown()), ids) << "polled as the work ended";
    expectShown("done");
    EXPECT_EQ(WebTest::ArraysOf(Shown()), step.done);
  }
}

// A move whose work ends while the write's own reading reads the
// controller: after the configuration shows the array on its new drives,
// before the original layout is read. The array on the new drives has none
// of the old ones as that reading sees it, yet it is the array that moved.
TEST_F(TransformingArrayTest, AMoveThatEndsWhileItsWriteReadsKeepsTheArraysId) {
  ASSERT_TRUE(Session().Open(kTransformingController));
  const std::vector<std::string> before = Ids(Shown());
  const std::vector<std::string> arrays = WebTest::ArraysOf(Shown());
  ASSERT_EQ(arrays.size(), 2u);
  const std::string b = kTransformingController + ",A:1";
  ASSERT_EQ(before.back(), b + ":2");
  // Back and forth between drives 6 and 7 and drives 10 and 11.
  const bool onTen = arrays[1].find("10,11") != std::string::npos;
  const std::string to = onTen ? "6,7" : "10,11";
  void* const handle = WebTest::FirstControllerHandle();
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(SelkSim::Control::AdvanceClockBeforeCommand(handle, kSenseOriginal, 0, int64_t(24) * 3600 * 1000));
  ASSERT_EQ(Perform(b, "OPERATION_WRITE_MOVE_ARRAY",
                    WebTest::Items({{"ATTR_NAME_UNIQUE_ID", kTransformingController + (onTen ? ",PD:6" : ",PD:10")},
                                    {"ATTR_NAME_UNIQUE_ID", kTransformingController + (onTen ? ",PD:7" : ",PD:11")}})),
            "ATTR_VALUE_STATUS_SUCCESS ");
  EXPECT_EQ(Ids(Shown()), before) << "as the write left it";
  Session().Poll();
  EXPECT_EQ(Ids(Shown()), before) << "polled";
  EXPECT_EQ(WebTest::ArraysOf(Shown())[1], "B:" + to + ":2");
}

}  // namespace
