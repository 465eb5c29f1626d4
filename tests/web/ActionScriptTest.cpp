// "action.js" and "persist.js" through the engine's exports, their replies
// evaluated in node; the operation's argument description in "device.js".
// An echo operation on array controllers shows what reached it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "selk/CacheState.h"
#include "selk/Transports.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/web/support/EchoOperation.h"
#include "tests/web/support/EngineSession.h"
#include "tests/web/support/Node.h"
#include "web/handlers/OpHandler.h"

using nlohmann::json;

namespace {

constexpr char kEcho[] = "OPERATION_WRITE_ZAVO_ECHO";
constexpr char kBlink[] = "OPERATION_WRITE_DEVICE_BLINK";

class ScriptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    echo = WebTest::RegisterEchoOperation(kEcho);
    // As the device blink declares: nothing the tree shows changes.
    Core::DeviceOperation::Reread nothing;
    nothing.scope = Core::DeviceOperation::Reread::kNothing;
    WebTest::RegisterEchoOperation(kBlink, nothing);
    engine = new WebTest::Engine(WebTest::kSmallEstate);
    host = &engine->Host();
    key = engine->Session().Key();
    Core::EngineLock lock;
    Core::DeviceFinder finder(GetDeviceTreeRoot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    const Common::string id = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)->GetUniqueId();
    controller.assign(id.CStr(), id.Length());
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
    host = nullptr;
  }

  WebTest::Reply Request(const std::string& path, const std::string& query, bool withKey = true,
                         const std::string& contentType = std::string()) {
    return host->Request(path, (withKey ? "ZAVO_USER_SESSION_KEY=" + key + "&" : std::string()) + query, "en",
                         "GET", contentType);
  }

  // The operation's result as node sees it.
  static WebTest::ActionReply Act(const std::string& items) {
    return engine->Session().ActWithItems("GUI_NAME_WORKING_DEVICE_ID=" + controller +
                                          "=GUI_VALUE_OP_TYPE_SET&" + items);
  }
  static json Perform(const std::string& items) {
    const WebTest::ActionReply reply = Act(items);
    EXPECT_EQ(reply.status, "OK") << reply.reply.body;
    return reply.result;
  }

  // What d1 of a persist.js reply is in node.
  std::string Settings(const WebTest::Reply& reply) {
    const std::string out =
        WebTest::EvaluateInNode(dir, "", WebTest::AnswerOf(reply.body), "console.log(JSON.stringify(d1));");
    try {
      return json::parse(out).get<std::string>();
    } catch (const std::exception&) {
      return "unparsed: " + out;
    }
  }

  static inline WebTest::Engine* engine;
  static inline WebTest::WebHost* host;
  static inline WebTest::EchoOperation* echo;
  static inline std::string key;
  static inline std::string controller;
  ZavoTest::TempDir dir;
};

// ---- persist.js (the read before any write comes first) -------------------

TEST_F(ScriptTest, SettingsReadBeforeAnyWriteAreEmpty) {
  const WebTest::Reply reply = Request("persist.js", "OP=Read");
  EXPECT_EQ(reply.contentType, "application/x-javascript");
  EXPECT_EQ(WebTest::AnswerOf(reply.body), "var d1=\"\";");
}

TEST_F(ScriptTest, SettingsComeBackAsTheyWereSent) {
  // Raw elements are kept encoded; what the page sent raw comes back raw.
  const std::string odd = "c=\"</script>\\\x01\xE2\x80\xA8";
  const WebTest::Reply written = Request("persist.js", "OP=Write&a=1&b=%22x%5C&e=%C3%A9&" + odd);
  EXPECT_EQ(Settings(written), "OK");
  EXPECT_EQ(written.contentType, "application/x-javascript");
  const WebTest::Reply read = Request("persist.js", "OP=Read");
  EXPECT_EQ(Settings(read), "a=1;b=%22x%5C;e=%C3%A9;" + odd);
  EXPECT_EQ(read.contentType, "application/x-javascript; charset=UTF-8");

  // "OP" once, Read or Write, and settings of a name and a value: anything
  // else is refused and stores nothing.
  for (const char* refused : {"OP=Write&OP=Read", "OP=Read&OP=Delete&x=1", "OP=Write&three=f=s",
                              "OP=Write&none", "op=Write&x=1", "OP=Write&O%50=Read"}) {
    SCOPED_TRACE(refused);
    const WebTest::Reply reply = Request("persist.js", refused);
    EXPECT_TRUE(reply.refused) << reply.body;
    EXPECT_EQ(Settings(Request("persist.js", "OP=Read")), "a=1;b=%22x%5C;e=%C3%A9;" + odd);
  }

  // A write without the session's own key stores nothing.
  EXPECT_EQ(Settings(Request("persist.js", "OP=Write&a=2", false)), "");
  EXPECT_EQ(Settings(Request("persist.js", "ZAVO_USER_SESSION_KEY=0123&OP=Write&a=2", false)), "");
  EXPECT_EQ(Settings(Request("persist.js", "OP=Read")), "a=1;b=%22x%5C;e=%C3%A9;" + odd);

  // A second write replaces the first; an empty one stores "".
  Request("persist.js", "OP=Write");
  EXPECT_EQ(Settings(Request("persist.js", "OP=Read")), "");
}

TEST_F(ScriptTest, OnlyACharsetTokenReachesTheContentType) {
  struct Case {
    const char* requestType;
    const char* charset;
  } cases[] = {
      {"", "UTF-8"},
      {"text/plain; charset=Shift_JIS", "Shift_JIS"},
      {"text/plain;charset=iso-8859-1", "iso-8859-1"},
      {"text/plain; charset=x:y.z_1-2", "x:y.z_1-2"},
      {"text/plain; charset=utf-8\r\nSet-Cookie: a=b", "UTF-8"},
      {"text/plain; charset=\"utf-8\"", "UTF-8"},
      {"text/plain; charset=utf-8; format=flowed", "UTF-8"},
      {"text/plain; charset=", "UTF-8"},
      {"text/plain; charset=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"text/plain; charset=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "UTF-8"},  // 41
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestType);
    EXPECT_EQ(Settings(Request("persist.js", "OP=Write&k=v", true, c.requestType)), "OK");
    EXPECT_EQ(Request("persist.js", "OP=Read").contentType,
              std::string("application/x-javascript; charset=") + c.charset);
  }
  // In a Shift-JIS reply a trail byte 0x5C stays part of its character.
  Request("persist.js", "OP=Write&k=\x83\x5C", true, "text/plain; charset=Shift_JIS");
  EXPECT_EQ(WebTest::AnswerOf(Request("persist.js", "OP=Read").body), "var d1=\"k=\x83\x5C\";");
}

// ---- device.js: the operations and their argument descriptions -------------

TEST_F(ScriptTest, TheTreeListsTheOperationWithItsArguments) {
  const WebTest::Reply reply =
      Request("device.js", "GUI_NAME_WORKING_DEVICE_ID=" + controller +
                               "&GUI_NAME_DEPTH=0&GUI_NAME_REENUMERATE=GUI_VALUE_FALSE");
  const std::string out = WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, WebTest::AnswerOf(reply.body),
                                                  "console.log(JSON.stringify(d1.ops));");
  json ops;
  ASSERT_NO_THROW(ops = json::parse(out)) << out << reply.body;
  const json* listed = nullptr;
  for (const json& op : ops) {
    EXPECT_NE(op.at("name"), kBlink);  // never listed
    if (op.at("name") == kEcho) listed = &op;
  }
  ASSERT_NE(listed, nullptr) << ops.dump();
  auto klass = [](const char* attribute, const char* type, json children) {
    return json{{"attrs", {{"ATTR_NAME_INSTANCE_RANGE", "ATTR_VALUE_INSTANCE_RANGE_CLOSED"}}},
                {"meta",
                 {{"ATTR_NAME_ACTION", "ATTR_VALUE_ACTION_ABSOLUTE"},
                  {"ATTR_NAME_ATTRIBUTE_NAME", attribute},
                  {"ATTR_NAME_CARDINALITY", "ATTR_VALUE_CARDINALITY_SINGLE"},
                  {"ATTR_NAME_INSTANCE_TYPE", type}}},
                {"children", children},
                {"isClass", true}};
  };
  auto plain = [](json attrs, json meta, json children) {
    return json{{"attrs", attrs}, {"meta", meta}, {"children", children}, {"isClass", false}};
  };
  const json stripe = klass("ATTR_NAME_STRIPE_SIZE", "ATTR_VALUE_INSTANCE_TYPE_NUMERIC", json::array());
  // No level gets a parity-group count it does not have: RAID 5 offers no
  // "0" to choose, RAID 50 what its operation offers.
  const json tags = {{"attrs", {{"ATTR_NAME_INSTANCE_RANGE", "ATTR_VALUE_INSTANCE_RANGE_OPEN"}}},
                     {"meta",
                      {{"ATTR_NAME_ACTION", "ATTR_VALUE_ACTION_BOTH"},
                       {"ATTR_NAME_ATTRIBUTE_NAME", "ATTR_NAME_TAGS"},
                       {"ATTR_NAME_CARDINALITY", "ATTR_VALUE_CARDINALITY_MULTIPLE"},
                       {"ATTR_NAME_INSTANCE_TYPE", "ATTR_VALUE_INSTANCE_TYPE_STRING"}}},
                     {"children", json::array()},
                     {"isClass", true}};
  json id = klass("ATTR_NAME_UNIQUE_ID", "ATTR_VALUE_INSTANCE_TYPE_STRING", json::array());
  id["attrs"]["ATTR_NAME_INSTANCE_RANGE"] = "ATTR_VALUE_INSTANCE_RANGE_OPEN";
  const json expected = plain(
      json::object(), json::object(),
      json::array({klass("ATTR_NAME_COLOUR", "ATTR_VALUE_INSTANCE_TYPE_STRING",
                         json::array({plain({{"ATTR_NAME_COLOUR", "red"},
                                             {"ATTR_NAME_DEFAULT_VALUE", "ATTR_VALUE_DEFAULT_VALUE_TRUE"}},
                                            json::object(), json::array())})),
                   klass("ATTR_NAME_RAID", "ATTR_VALUE_INSTANCE_TYPE_STRING",
                         json::array({plain({{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}}, json::object(),
                                            json::array({stripe})),
                                      plain({{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_50"}}, json::object(),
                                            json::array({stripe}))})),
                   tags, id}));
  EXPECT_EQ(listed->at("cap"), expected) << listed->at("cap").dump(1);
}

// ---- action.js ----------------------------------------------------------------

TEST_F(ScriptTest, AnOperationRunsWithItsArgumentsAndItsResultIsShown) {
  host->TakeLog();
  const json result =
      Perform(std::string("GUI_NAME=") + kEcho + "=GUI_VALUE_OP_TYPE_SET" +
              "&ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER=vol%3D1=GUI_VALUE_OP_TYPE_SET"
              "&ATTR_NAME_TAGS=%22red%5C%3C%2F=GUI_VALUE_OP_TYPE_ADD"
              "&ATTR_NAME_TAGS=v=GUI_VALUE_OP_TYPE_REMOVE"
              "&GUI_NAME_REENUMERATE=GUI_VALUE_FALSE=GUI_VALUE_OP_TYPE_SET");
  const json expected = {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SUCCESS"},
                         {"ATTR_NAME_UNIQUE_ID", controller},
                         {"ATTR_NAME_OPERATION_NAME", kEcho},
                         {"ECHO_8_ATTR_NAME_UNIQUE_ID", "vol=1"},
                         {"ECHO_1_ATTR_NAME_TAGS", "\"red\\</"},
                         {"ECHO_4_ATTR_NAME_TAGS", "v"},
                         {"ODD", WebTest::kOddText}};
  EXPECT_EQ(result, expected);
  // The CLEAR kind comes through too: one that carries a value is a kind no
  // list takes (the empty list is the CLEAR without one).
  const json cleared = Perform(std::string("GUI_NAME=") + kEcho + "=GUI_VALUE_OP_TYPE_SET" +
                               "&ATTR_NAME_TAGS=w=GUI_VALUE_OP_TYPE_CLEAR");
  EXPECT_EQ(cleared.value("ATTR_NAME_OPERATION_FAILURE_REASON", ""),
            "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_KIND_NOT_TAKEN")
      << cleared.dump();
  EXPECT_EQ(cleared.value("ATTR_NAME_ARGUMENT_NAME", ""), "ATTR_NAME_TAGS");
  // The controller is re-enumerated whatever GUI_NAME_REENUMERATE says.
  EXPECT_NE(host->TakeLog().find("Begin Reenumerate for: " + controller), std::string::npos);
}

// An item the request does not read as written is refused whole, before
// the session or the operation sees any of it; an argument the operation
// does not take as given runs nothing, and the result says why.
TEST_F(ScriptTest, AnOperationRunsOnlyWithArgumentsAsItTakesThem) {
  const std::string name = std::string("GUI_NAME=") + kEcho + "=GUI_VALUE_OP_TYPE_SET";
  const struct {
    const char* what;
    std::string items;
    const char* argument;  // null: refused as written
    const char* reason;
  } cases[] = {
      {"an item of four fields", name + "&RAW=a=b=GUI_VALUE_OP_TYPE_SET", nullptr, nullptr},
      {"an argument without a kind", name + "&TWO=fields", nullptr, nullptr},
      {"an unknown kind", name + "&ODDKIND=v=GUI_VALUE_OP_TYPE_BOGUS", nullptr, nullptr},
      {"the operation without a kind", std::string("GUI_NAME=") + kEcho, nullptr, nullptr},
      {"two operations", name + "&GUI_NAME=OPERATION_WRITE_NOT_OFFERED=GUI_VALUE_OP_TYPE_SET", nullptr,
       nullptr},
      {"a list choice added", name + "&ATTR_NAME_COLOUR=red=GUI_VALUE_OP_TYPE_ADD", "ATTR_NAME_COLOUR",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_KIND_NOT_TAKEN"},
      {"an undescribed argument", name + "&ATTR_NAME_GONE=w=GUI_VALUE_OP_TYPE_SET", "ATTR_NAME_GONE",
       "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_NOT_OFFERED"},
      {"an undescribed argument cleared", name + "&ATTR_NAME_GONE=w=GUI_VALUE_OP_TYPE_CLEAR",
       "ATTR_NAME_GONE", "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_NOT_OFFERED"},
      {"two levels",
       name + "&ATTR_NAME_RAID=ATTR_VALUE_RAID_5=GUI_VALUE_OP_TYPE_SET&ATTR_NAME_RAID=ATTR_VALUE_RAID_50=GUI_"
              "VALUE_OP_TYPE_SET",
       "ATTR_NAME_RAID", "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_GIVEN_TWICE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->TakeLog();
    const int runs = echo->Runs();
    const WebTest::ActionReply answer = Act(c.items);
    const WebTest::Reply& reply = answer.reply;
    const std::string log = host->TakeLog();
    EXPECT_EQ(echo->Runs(), runs);
    if (c.argument == nullptr) {
      EXPECT_TRUE(reply.refused) << reply.body;
      EXPECT_EQ(reply.contentType, "text/plain; charset=ISO-8859-1");
      EXPECT_EQ(reply.body.find("SIG"), std::string::npos) << reply.body;
      EXPECT_EQ(log.find("Begin Reenumerate"), std::string::npos) << log;
      continue;
    }
    EXPECT_EQ(answer.status, "OK") << reply.body;
    const json& result = answer.result;
    EXPECT_EQ(result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_ARGUMENT_INVALID") << reply.body;
    EXPECT_EQ(result.value("ATTR_NAME_ARGUMENT_NAME", ""), c.argument) << reply.body;
    EXPECT_EQ(result.value("ATTR_NAME_OPERATION_FAILURE_REASON", ""), c.reason) << reply.body;
  }
}

TEST_F(ScriptTest, WhatIsNotPerformedAndWhatIsNotReenumerated) {
  struct Case {
    std::string items;
    const char* status;
    bool reenumerated;
  } cases[] = {
      {"GUI_NAME=OPERATION_WRITE_NOT_OFFERED=GUI_VALUE_OP_TYPE_SET", "ATTR_VALUE_STATUS_FAILURE", true},
      {std::string("GUI_NAME=") + kBlink + "=GUI_VALUE_OP_TYPE_SET", "ATTR_VALUE_STATUS_SUCCESS", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    host->TakeLog();
    const json result = Perform(c.items);
    EXPECT_EQ(result.value("ATTR_NAME_STATUS", ""), c.status);
    if (std::string(c.status) == "ATTR_VALUE_STATUS_FAILURE") {
      // The device has no such task: that is the reason, not an unknown error.
      const json expected = {
          {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILURE"},
          {"ATTR_NAME_OPERATION_FAILURE_REASON", "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"}};
      EXPECT_EQ(result, expected);
    }
    EXPECT_EQ(host->TakeLog().find("Begin Reenumerate for: " + controller) != std::string::npos,
              c.reenumerated);
  }
}

// Asked for its plan only, an operation that can say it answers each logical
// drive it would rewrite, sends the controller no write and re-enumerates
// nothing; one that has no plan to show runs its checks as the write does.
TEST_F(ScriptTest, APreviewAnswersThePlanAndChangesNothing) {
  std::string array, logicalDrive, spare;
  {
    Core::EngineLock lock;
    const auto first = [](const char* name, const char* value) {
      Core::DeviceFinder finder(GetDeviceTreeRoot());
      finder.AddAttribute(Core::Attribute(name, value));
      const Common::string id = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)->GetUniqueId();
      return std::string(id.CStr(), id.Length());
    };
    array = first("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY");
    logicalDrive = first("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
    spare = first("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
  }
  const auto preview = [&](const std::string& device, const std::string& operation,
                           const std::string& arguments) {
    SelkSim::Control::ClearCallLog();
    host->TakeLog();
    const WebTest::ActionReply reply = engine->Session().Act(
        {.device = device, .operation = operation, .arguments = arguments, .preview = true});
    EXPECT_EQ(reply.status, "OK") << reply.reply.body;
    EXPECT_EQ(host->TakeLog().find("Begin Reenumerate"), std::string::npos);
    for (const SelkSim::Control::LibraryCall& call : WebTest::ControllerWrites())
      ADD_FAILURE() << "a controller write, opcode " << int(call.opcode);
    return reply;
  };

  // A third drive under a RAID 1 logical drive makes it RAID 5.
  const WebTest::ActionReply expanded =
      preview(array, "OPERATION_WRITE_EXPAND_ARRAY",
              WebTest::Items({{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                              {"ATTR_NAME_UNIQUE_ID", spare}}));
  EXPECT_EQ(expanded.result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS")
      << expanded.reply.body;
  ASSERT_TRUE(expanded.plan.is_array()) << expanded.reply.body;
  // The level of the logical drive changes; a strip size it names is one.
  std::vector<json> levels;
  for (const json& effect : expanded.plan) {
    if (effect.value("kind", "") != "change") continue;
    if (effect.value("attribute", "") == "ATTR_NAME_RAID") levels.push_back(effect);
    if (effect.value("attribute", "") == "ATTR_NAME_STRIPE_SIZE") EXPECT_NE(effect["after"], "0");
  }
  ASSERT_EQ(levels.size(), 1u) << expanded.reply.body;
  EXPECT_EQ(levels[0]["device"], logicalDrive);
  EXPECT_EQ(levels[0]["before"], "ATTR_VALUE_RAID_1");
  EXPECT_EQ(levels[0]["after"], "ATTR_VALUE_RAID_5");

  // Refused as the write would be: the drive is the array's own.
  const WebTest::ActionReply refused =
      preview(array, "OPERATION_WRITE_EXPAND_ARRAY",
              WebTest::Items({{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                              {"ATTR_NAME_UNIQUE_ID", controller + ",PD:0"}}));
  EXPECT_EQ(refused.result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_ARGUMENT_INVALID")
      << refused.reply.body;
  // A refusal plans nothing.
  EXPECT_TRUE(refused.plan.is_null()) << refused.reply.body;

  // One that would send nothing runs as its write does, and its plan is
  // empty.
  const int runs = echo->Runs();
  const WebTest::ActionReply echoed = preview(controller, kEcho, WebTest::Set("ATTR_NAME_COLOUR", "red"));
  EXPECT_EQ(echoed.result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << echoed.reply.body;
  EXPECT_EQ(echoed.result.value("ECHO_8_ATTR_NAME_COLOUR", ""), "red") << echoed.reply.body;
  EXPECT_EQ(echo->Runs(), runs + 1);
  EXPECT_EQ(echoed.plan, json::array()) << echoed.reply.body;
}

TEST_F(ScriptTest, AnUnknownDeviceRunsAndReenumeratesNothing) {
  // The arbitration refuses unknown devices; a handler run directly decides itself.
  host->TakeLog();
  ZAVOWEBCORE::COpHandler handler(WebTest::ActionItems(std::string("GUI_NAME_WORKING_DEVICE_ID=nothing=") +
                                                       "GUI_VALUE_OP_TYPE_SET&GUI_NAME=" + kEcho +
                                                       "=GUI_VALUE_OP_TYPE_SET"));
  std::ostringstream out;
  {
    Core::EngineLock lock;
    handler.Handle(out);
  }
  EXPECT_EQ(out.str(),
            "var d1=new Object();d1.opReturnAttributes=new Array();"
            "d1.opReturnAttributes[\"ATTR_NAME_OPERATION_FAILURE_REASON\"]="
            "\"ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR\";"
            "d1.opReturnAttributes=new Array();"
            "d1.opReturnAttributes[\"ATTR_NAME_OPERATION_FAILURE_REASON\"]="
            "\"ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR\";"
            "d1.opReturnAttributes[\"ATTR_NAME_STATUS\"]=\"ATTR_VALUE_STATUS_FAILURE\";");
  EXPECT_EQ(host->TakeLog().find("Begin Reenumerate"), std::string::npos);
}

// A command the controller refuses with a status of no name of its own fails
// the operation without a reason: the reply still gives one, beside the
// codes the refusal carried, so the page never shows a bare "Failure".
TEST_F(ScriptTest, ARefusedCommandStillGivesAReasonAndItsCodes) {
  SelkSim::Control::Fault failed;
  failed.commandStatus = 4;
  SelkSim::Control::Fault aborted;
  aborted.sense = SelkSim::Control::SenseData(0x0B, 0x47);
  const struct {
    SelkSim::Control::Fault fault;
    json codes;
  } cases[] = {
      {failed, {{"ATTR_NAME_SCSI_COMMAND_STATUS", "4"}}},
      {aborted,
       {{"ATTR_NAME_SCSI_COMMAND_STATUS", "1"},
        {"ATTR_NAME_SCSI_SENSE_KEY", "11"},
        {"ATTR_NAME_SCSI_ASC", "71"}}},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.codes.dump());
    {
      Core::EngineLock lock;
      Core::DeviceFinder finder(GetDeviceTreeRoot());
      finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", controller.c_str()));
      auto* device =
          dynamic_cast<ConcreteBMICDevice*>(finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get());
      ASSERT_NE(device, nullptr);
      SelkCache::ClearHandleCaches(device->GetHandle(), true);
      c.fault.bmicOpcode = 0x64;  // the operation's read of the controller parameters
      ASSERT_TRUE(SelkSim::Control::FailNextCommands(device->GetHandle(), 1, c.fault));
    }
    const json result = Perform(
        "GUI_NAME=OPERATION_WRITE_SET_DRIVE_WRITE_CACHE=GUI_VALUE_OP_TYPE_SET"
        "&ATTR_NAME_DRIVE_WRITE_CACHE=ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED=GUI_VALUE_OP_TYPE_SET");
    EXPECT_EQ(result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_FAILURE") << result.dump();
    EXPECT_EQ(result.value("ATTR_NAME_OPERATION_FAILURE_REASON", ""),
              "ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR")
        << result.dump();
    for (const auto& [name, value] : c.codes.items()) EXPECT_EQ(result.value(name, ""), value) << name;
  }
}

}  // namespace
