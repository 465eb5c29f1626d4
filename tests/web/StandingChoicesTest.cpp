// A name that a write offers only below a choice is read under the choice
// that stands: the one the request gives, else the one the device has.
// Over the default estate through "action.js", previewed and written: the
// local controller's surface analysis runs at idle priority, under which no
// hours are offered, so an hour given alone is refused as not offered and
// nothing changes; at high priority the same hour applies.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"
#include "tests/web/support/SharedEngine.h"

using nlohmann::json;

namespace {

constexpr char kChoicesController[] = "AC:PWTLK0BRH6V0QK";
constexpr char kParameters[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";
constexpr char kMondayStart[] = "ATTR_NAME_MONDAY_SCHEDULE_START";

class StandingChoicesTest : public WebTest::SharedEngineTest {
 protected:
  // The controller read again and locked for the session.
  static bool Open() {
    return Session().Open(
        kChoicesController, "&GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE");
  }

  // The result of the parameters write with the items, as the page reads it.
  static json Write(const std::string& arguments, bool preview) {
    const WebTest::ActionReply reply = Session().Act(
        {.device = kChoicesController, .operation = kParameters, .arguments = arguments, .preview = preview});
    EXPECT_EQ(reply.status, "OK") << reply.reply.body;
    // What the page tells of it: its status, the argument, why, and the
    // device the refusal names.
    json said = json::object();
    for (const char* name : {"ATTR_NAME_STATUS", "ATTR_NAME_ARGUMENT_NAME",
                             "ATTR_NAME_OPERATION_FAILURE_REASON", "ATTR_NAME_REFUSED_DEVICE"}) {
      if (reply.result.contains(name)) said[name] = reply.result.at(name);
    }
    return said;
  }

  // The surface analysis settings the simulated controller keeps.
  static json Surface() {
    const json model = json::parse(SelkSim::Control::ModelJson());
    const json& settings = model["controllers"][0]["settings"];
    return {{"delay", settings["surfaceDelay"]}, {"record", settings["surfaceSettings"]}};
  }

  // Monday's start in the settings record (its byte 10).
  static int MondayStart() {
    const std::string record = Surface()["record"].get<std::string>();
    return record.size() >= 22 ? std::stoi(record.substr(20, 2), nullptr, 16) : -1;
  }
};

TEST_F(StandingChoicesTest, AnHourGivenAloneIsReadUnderThePriorityTheControllerHas) {
  ASSERT_TRUE(Open());
  const json idle = Surface();
  for (const bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "previewed" : "written");
    SelkSim::Control::ClearCallLog();
    const json refused = Write(WebTest::Set(kMondayStart, "5"), preview);
    EXPECT_EQ(refused, json({{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
                             {"ATTR_NAME_ARGUMENT_NAME", kMondayStart},
                             {"ATTR_NAME_OPERATION_FAILURE_REASON",
                              "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_NOT_OFFERED"}}))
        << refused.dump();
    EXPECT_TRUE(WebTest::ControllerWrites().empty());
    EXPECT_EQ(Surface(), idle);
  }
  // With the idle priority given, the same.
  EXPECT_EQ(
      Write(WebTest::Set("ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE") +
                WebTest::Set(kMondayStart, "5"),
            false)["ATTR_NAME_OPERATION_FAILURE_REASON"],
      "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_NOT_OFFERED");
  EXPECT_EQ(Surface(), idle);

  // At high priority the hour given alone applies, and nothing else moves.
  ASSERT_EQ(
      Write(WebTest::Set("ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH") +
                WebTest::Set("ATTR_NAME_SURFACE_ANALYSIS_DELAY", "3") + WebTest::Set(kMondayStart, "1"),
            false)["ATTR_NAME_STATUS"],
      "ATTR_VALUE_STATUS_SUCCESS");
  ASSERT_EQ(MondayStart(), 1);
  const json high = Surface();
  EXPECT_EQ(Write(WebTest::Set(kMondayStart, "5"), true)["ATTR_NAME_STATUS"], "ATTR_VALUE_STATUS_SUCCESS");
  EXPECT_EQ(Surface(), high);
  EXPECT_EQ(Write(WebTest::Set(kMondayStart, "5"), false)["ATTR_NAME_STATUS"], "ATTR_VALUE_STATUS_SUCCESS");
  EXPECT_EQ(MondayStart(), 5);
  json expected = high;
  std::string record = expected["record"].get<std::string>();
  record.replace(20, 2, "05");
  expected["record"] = record;
  EXPECT_EQ(Surface(), expected);
}

}  // namespace
