// Array ids as requests meet them: an id is given when the arrays are read
// again after a write, never while a write checks or plans. A write that
// only planned an array (a preview, or a write the controller refused) uses
// up no id: the array made next gets the id it gets without it.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"

using nlohmann::json;

namespace {

// Eight drives: array A on drives 0 and 1 (logical drive 0), array B on 2
// and 3 (logical drive 1), drives 4 to 7 free.
json EstateController(const std::string& serial, unsigned slot) {
  json drives = json::array();
  for (unsigned n = 0; n < 8; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  json arrays = json::array();
  for (unsigned a = 0; a < 2; ++a)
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

class ArrayIdsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    json controllers = json::array();
    for (unsigned n = 1; n <= 3; ++n) controllers.push_back(EstateController("IDS" + std::to_string(n), n + 2));
    engine = new WebTest::Engine(json{{"controllers", controllers}}.dump());
  }

  std::string Drive(unsigned n) const { return controller + ",PD:" + std::to_string(n); }
  WebTest::Item DriveItem(unsigned n) const { return {"ATTR_NAME_UNIQUE_ID", Drive(n)}; }

  // The controller's arrays as the tree shows them: each one's drives -> its
  // id.
  std::map<std::set<std::string>, std::string> ArraysShown() {
    std::map<std::set<std::string>, std::string> arrays;
    for (const json& array : WebTest::DevicesOf(session->Tree(), "ATTR_VALUE_TYPE_ARRAY")) {
      const std::string id = array.at("attrs").value("ATTR_NAME_UNIQUE_ID", "");
      if (id.rfind(controller + ",", 0) != 0) continue;
      std::set<std::string> drives;
      for (const json& child : array.at("children")) {
        if (child.at("attrs").value("ATTR_NAME_TYPE", "") == "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")
          drives.insert(child.at("attrs").value("ATTR_NAME_UNIQUE_ID", ""));
      }
      arrays[drives] = id;
    }
    return arrays;
  }

  void* ControllerHandle() {
    Core::EngineLock lock;
    Core::DeviceFinder finder(GetDeviceTreeRoot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", controller.c_str()));
    auto* device =
        dynamic_cast<ConcreteBMICDevice*>(finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get());
    return device != nullptr ? device->GetHandle() : nullptr;
  }

  // The status an action's result carries ("" when the request was refused
  // as written).
  std::string Status(const WebTest::Action& action) {
    const WebTest::ActionReply reply = session->Act(action);
    EXPECT_EQ(reply.status, "OK") << reply.reply.body;
    return reply.result.value("ATTR_NAME_STATUS", "");
  }

  static inline WebTest::Engine* engine = nullptr;
  WebTest::EngineSession* session = &engine->Session();
  std::string controller;
};

TEST_F(ArrayIdsTest, AnArrayOnlyPlannedTakesNoId) {
  constexpr char kSuccess[] = "ATTR_VALUE_STATUS_SUCCESS";
  enum Before { kNothing, kReplacePreview, kReplaceRefused };
  const struct {
    const char* what;
    const char* serial;
    Before before;
  } cases[] = {
      {"nothing before", "IDS1", kNothing},
      {"a preview of Replace Array onto new drives", "IDS2", kReplacePreview},
      {"Replace Array onto new drives, refused by the controller", "IDS3", kReplaceRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller = std::string("AC:") + c.serial;
    ASSERT_TRUE(session->Open(controller));
    const std::set<std::string> a = {Drive(0), Drive(1)};
    const std::set<std::string> b = {Drive(2), Drive(3)};
    const std::map<std::set<std::string>, std::string> before = {{a, controller + ",A:0"},
                                                                 {b, controller + ",A:1"}};
    ASSERT_EQ(ArraysShown(), before);

    const std::string replaceOntoNew =
        WebTest::Set("ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY") +
        WebTest::Items({DriveItem(4), DriveItem(5)});
    if (c.before == kReplacePreview) {
      EXPECT_EQ(Status({.device = before.at(a),
                        .operation = "OPERATION_WRITE_REPLACE_ARRAY",
                        .arguments = replaceOntoNew,
                        .preview = true}),
                kSuccess);
    } else if (c.before == kReplaceRefused) {
      SelkSim::Control::Fault fault;
      fault.bmicOpcode = 0x54;  // the change of the logical drive's configuration
      ASSERT_TRUE(SelkSim::Control::FailNextCommands(ControllerHandle(), 1, fault));
      EXPECT_EQ(Status({.device = before.at(a),
                        .operation = "OPERATION_WRITE_REPLACE_ARRAY",
                        .arguments = replaceOntoNew,
                        .reenumerate = true}),
                "ATTR_VALUE_STATUS_FAILURE");
    }
    EXPECT_EQ(ArraysShown(), before) << "nothing changed";

    EXPECT_EQ(Status({.device = controller,
                      .operation = "OPERATION_WRITE_CREATE_ARRAY",
                      .arguments = WebTest::Items({DriveItem(6), DriveItem(7)}),
                      .reenumerate = true}),
              kSuccess);
    std::map<std::set<std::string>, std::string> made = before;
    made[{Drive(6), Drive(7)}] = controller + ",A:2";
    EXPECT_EQ(ArraysShown(), made);
  }
}

}  // namespace
