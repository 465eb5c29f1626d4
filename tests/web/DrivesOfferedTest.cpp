// A drive that cannot take part in an array is offered by no write that
// lists drives to choose, and a request that names it anyway is refused
// naming the drive and why. Over scenarios derived from the default estate
// through "device.js" (the offers as the page reads them) and "action.js"
// (the refusals, previewed and written): a failed drive left unassigned by a
// heal, and drives in every state the controller reports beside arrays that
// every such write applies to.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"
#include "tests/web/support/Tree.h"

using nlohmann::json;

namespace {

constexpr char kOffersController[] = "AC:PWTLK0BRH6V0QK";
constexpr char kUniqueId[] = "ATTR_NAME_UNIQUE_ID";

json DefaultEstate() {
  std::ifstream in(ZAVO_SOURCE_DIR "/selksim/scenarios/default.json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

std::string Drive(int number) { return std::string(kOffersController) + ",PD:" + std::to_string(number); }

// The unique ids a capability tree (as node rebuilt it) lists in any class
// of unique ids.
void CollectIds(const json& node, std::set<std::string>& ids) {
  const bool listsIds = node.value("isClass", false) &&
                        node.at("meta").value("ATTR_NAME_ATTRIBUTE_NAME", "") == std::string(kUniqueId);
  for (const json& child : node.at("children")) {
    if (listsIds && !child.value("isClass", false) && child.at("attrs").contains(kUniqueId))
      ids.insert(child.at("attrs").at(kUniqueId).get<std::string>());
    CollectIds(child, ids);
  }
}

std::string Drive(const std::string& controller, int number) {
  return controller + ",PD:" + std::to_string(number);
}

// Controller 0 is the default estate's, its array A without the spare and
// Bay 3 failed, with four more unassigned SAS drives.
void WithAFailedDrive(json& controller) {
  controller["arrays"][0]["spares"] = json::array();
  controller["enclosures"][0]["bays"] = 24;
  controller["physicalDrives"][2]["state"] = "failed";
  for (int bay = 13; bay <= 16; ++bay) {
    json drive = controller["physicalDrives"][0];
    drive["serialNumber"] = "VSD0A1C" + std::to_string(bay);
    drive["bay"] = bay;
    controller["physicalDrives"].push_back(drive);
  }
}

// The drives of the controllers of the table, by number.
enum Number {
  kA = 0,
  kB1 = 1,
  kSpareOfB = 5,
  kOk = 6,
  kFailed = 7,
  kPredicted = 8,
  kEraseQueued = 9,
  kErasing = 10,
  kEraseFailed = 11,
  kEraseAborted = 12,
  kSata = 13,
  kSmall = 14
};

// A controller of the table (its serial number given), made from the
// default one: array A of drive 0 (a RAID 0 logical drive of 10 GiB), B of
// drives 1 and 2 (RAID 1) with spare 5, C of drives 3 and 4 (RAID 1) with 4
// failed, and unassigned drives in each state, the SATA and the small one.
json TableController(const json& base, const std::string& serial, int slot, bool predictive) {
  json controller = base;
  controller["serialNumber"] = serial;
  controller["accessId"] = serial;
  controller["cacheSerialNumber"] = serial + "C";
  controller["location"] = {{"kind", "slot"}, {"slot", slot}};
  controller["pci"] = {{"domain", 0}, {"bus", slot + 1}, {"device", 0}, {"function", 0}};
  for (json& port : controller["ports"]) {
    std::string address = port["sasAddress"];
    address[10] = char('0' + slot);
    port["sasAddress"] = address;
  }
  for (json& expander : controller["expanders"]) {
    std::string address = expander["sasAddress"];
    address[10] = char('0' + slot);
    expander["sasAddress"] = address;
  }
  controller["enclosures"][0]["serialNumber"] = serial.substr(0, 8) + "E";
  controller["enclosures"][0]["bays"] = 24;
  controller["tapeDrives"] = json::array();
  controller["state"] = {{"predictiveSpareRebuild", predictive}};
  // A controller of more than 128 drives tells each drive's erase apart.
  controller["maxPhysicalDrives"] = 256;
  json drives = json::array();
  for (int number = 0; number <= kSmall; ++number) {
    json drive = {{"number", number},
                  {"interface", number == kSata ? "SATA" : "SAS"},
                  {"blocks", number == kSmall ? 2097152 : 1758174768},
                  {"bay", number + 1},
                  {"serialNumber", serial.substr(0, 6) + std::to_string(100 + number)}};
    if (number == 4 || number == kFailed) drive["state"] = "failed";
    if (number == kPredicted) drive["ris"] = {{"predictiveFailure", true}};
    if (number == kEraseQueued) drive["erase"] = {{"state", "queued"}};
    if (number == kErasing) drive["erase"] = {{"state", "erasing"}};
    if (number == kEraseFailed) drive["erase"] = {{"state", "failed"}};
    if (number == kEraseAborted) drive["erase"] = {{"state", "aborted"}};
    drives.push_back(drive);
  }
  controller["physicalDrives"] = drives;
  const auto logical = [](int number, const char* raid) {
    return json({{"number", number}, {"raid", raid}, {"blocks", 20971520}, {"stripBlocks", 128}});
  };
  controller["arrays"] = {
      {{"drives", {kA}}, {"logicalDrives", {logical(0, "0")}}},
      {{"drives", {kB1, 2}}, {"spares", {kSpareOfB}}, {"logicalDrives", {logical(1, "1")}}},
      {{"drives", {3, 4}}, {"logicalDrives", {logical(2, "1")}}}};
  return controller;
}

const char kTablePlain[] = "PWTLK0BRH6V0T1";
const char kTablePredictive[] = "PWTLK0BRH6V0T2";

// One engine, its clocks standing still but where a test moves them, over
// the default estate with controller 0 changed and the two controllers of
// the table beside it.
class DrivesOfferedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Platform::SetClock(&clock);
    json scenario = DefaultEstate();
    json& first = scenario["controllers"][0];
    const json base = first;
    WithAFailedDrive(first);
    scenario["controllers"].push_back(TableController(base, kTablePlain, 4, false));
    scenario["controllers"].push_back(TableController(base, kTablePredictive, 5, true));
    engine = new WebTest::Engine(scenario.dump());
    SelkSim::Control::AdvanceClock(1);
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
    Platform::SetClock(nullptr);
  }

  static WebTest::EngineSession& Session() { return engine->Session(); }

  // The controller read again and locked for the session.
  static bool Open(const std::string& controller) {
    return Session().Open(
        controller, "&GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE");
  }

  // The physical drives the device's operation offers, as the page reads
  // them; "absent" when the device does not list the operation.
  static std::set<std::string> Offered(const json& tree, const std::string& device,
                                       const std::string& operation) {
    const json* found = WebTest::FindById(tree, device);
    if (found == nullptr) return {"no device " + device};
    for (const json& op : found->at("ops")) {
      if (op.at("name") != operation) continue;
      std::set<std::string> ids;
      if (!op.at("cap").is_null()) CollectIds(op.at("cap"), ids);
      std::set<std::string> drives;
      for (const std::string& id : ids)
        if (id.find(",PD:") != std::string::npos) drives.insert(id);
      return drives;
    }
    return {"absent"};
  }

  // The result of the write as the page reads it.
  static json Perform(const std::string& device, const std::string& operation, const std::string& arguments,
                      bool preview) {
    const WebTest::ActionReply reply =
        Session().Act({.device = device, .operation = operation, .arguments = arguments, .preview = preview});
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

  // The refusal of a request naming a drive that cannot take part: the
  // argument, why, and the drive.
  static json Refusal(const std::string& reason, const std::string& drive) {
    return {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
            {"ATTR_NAME_ARGUMENT_NAME", kUniqueId},
            {"ATTR_NAME_OPERATION_FAILURE_REASON", "ATTR_VALUE_OPERATION_FAILURE_REASON_" + reason},
            {"ATTR_NAME_REFUSED_DEVICE", drive}};
  }

  // The array holding the controller's logical drive.
  static std::string ArrayOf(const json& tree, const std::string& controller, int logicalDrive) {
    return WebTest::ParentIds(tree).at(controller + ",LD:" + std::to_string(logicalDrive));
  }

  static inline Platform::VirtualClock clock;
  static inline WebTest::Engine* engine = nullptr;
};

// Bay 3 of array A fails, with no spare to rebuild onto; Heal Array puts
// unassigned Bay 11 in its place and leaves Bay 3 unassigned, failed. Four
// more unassigned SAS drives stand by, enough for a new array in array B's
// place. Neither Create Array nor Replace Array offers Bay 3, and a request
// that names it is refused naming it, as a failed drive.
TEST_F(DrivesOfferedTest, AFailedDriveAHealLeftUnassignedIsOfferedForNoNewArray) {
  ASSERT_TRUE(Open(kOffersController));
  json tree = Session().Tree();
  const std::string arrayA = ArrayOf(tree, kOffersController, 0);
  const std::string arrayB = ArrayOf(tree, kOffersController, 2);
  const json healing =
      Perform(arrayA, "OPERATION_WRITE_HEAL_ARRAY", WebTest::Set(kUniqueId, Drive(10)), false);
  ASSERT_EQ(healing.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << healing.dump();
  const auto healed = [&](const json& now) {
    const json* failed = WebTest::FindById(now, Drive(2));
    const json* array = WebTest::FindById(now, arrayA);
    return failed != nullptr && array != nullptr &&
           failed->at("attrs").value("ATTR_NAME_DRIVE_TYPE", "") == "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED" &&
           array->at("attrs").value("ATTR_NAME_STATUS", "") == "ATTR_VALUE_STATUS_OK";
  };
  const int64_t day = int64_t(24) * 3600 * 1000;
  ASSERT_TRUE(Session().PollUntil(healed, 10 * 60 * 1000, day));
  tree = Session().Tree();
  ASSERT_EQ(WebTest::FindById(tree, Drive(2))->at("attrs").value("ATTR_NAME_STATUS", ""),
            "ATTR_VALUE_STATUS_FAILED");

  EXPECT_EQ(Offered(tree, kOffersController, "OPERATION_WRITE_CREATE_ARRAY"),
            std::set<std::string>({Drive(11), Drive(12), Drive(13), Drive(14), Drive(15)}));
  EXPECT_EQ(Offered(tree, arrayB, "OPERATION_WRITE_REPLACE_ARRAY"),
            std::set<std::string>({Drive(12), Drive(13), Drive(14), Drive(15)}));

  const std::string sas = WebTest::Set("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS");
  for (const bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "previewed" : "written");
    SelkSim::Control::ClearCallLog();
    const json created =
        Perform(kOffersController, "OPERATION_WRITE_CREATE_ARRAY",
                sas + WebTest::Set(kUniqueId, Drive(12)) + WebTest::Set(kUniqueId, Drive(2)), preview);
    EXPECT_EQ(created, Refusal("DRIVE_FAILED", Drive(2))) << created.dump();
    const json replaced =
        Perform(arrayB, "OPERATION_WRITE_REPLACE_ARRAY",
                WebTest::Set("ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY") + sas +
                    WebTest::Set(kUniqueId, Drive(2)) + WebTest::Set(kUniqueId, Drive(12)) +
                    WebTest::Set(kUniqueId, Drive(13)) + WebTest::Set(kUniqueId, Drive(14)),
                preview);
    EXPECT_EQ(replaced, Refusal("DRIVE_FAILED", Drive(2))) << replaced.dump();
    EXPECT_TRUE(WebTest::ControllerWrites().empty());
  }
  EXPECT_EQ(WebTest::ArraysOf(*WebTest::FindById(Session().Tree(), kOffersController)),
            WebTest::ArraysOf(*WebTest::FindById(tree, kOffersController)));
}

// Drives in each state the controller reports, beside array A, B and C of
// the table's controllers: each write the page offers that lists drives
// offers the unassigned SAS drives that may take part and, where it keeps
// no interface or size of its own, the SATA and the small one; each drive
// it does not offer, named anyway, is refused with the reason the rule
// gives. With the controller's predictive spare rebuild on, a drive
// predicted to fail takes part in nothing. (Mirroring an array and moving
// a logical drive, which no start-up list enables or no controller read
// supports yet, are checked with the operations' own tests.)
TEST_F(DrivesOfferedTest, EveryWriteThatListsDrivesOffersTheDrivesThatMayTakePartAndNamesWhyNotTheOthers) {
  // The states as the controller reads them; an erase under way may have
  // ended by the time the table is read (the clock moves for other tests).
  const std::set<std::string> erasing = {"ATTR_VALUE_STATUS_QUEUED_FOR_ERASE",
                                         "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS",
                                         "ATTR_VALUE_STATUS_ERASE_COMPLETED"};
  const std::map<int, std::set<std::string>> states = {
      {kOk, {"ATTR_VALUE_STATUS_OK"}},
      {kFailed, {"ATTR_VALUE_STATUS_FAILED"}},
      {kPredicted, {"ATTR_VALUE_STATUS_PREDICTIVE_FAILURE"}},
      {kEraseQueued, erasing},
      {kErasing, erasing},
      {kEraseFailed, {"ATTR_VALUE_STATUS_ERASE_FAILED"}},
      {kEraseAborted, {"ATTR_VALUE_STATUS_ERASE_ABORTED"}},
  };
  for (const std::string serial : {kTablePlain, kTablePredictive}) {
    const bool predictive = serial == kTablePredictive;
    SCOPED_TRACE(predictive ? "predictive spare rebuild" : "no predictive spare rebuild");
    const std::string controller = "AC:" + serial;
    ASSERT_TRUE(Open(controller));
    const json tree = Session().Tree();
    for (const auto& [number, read] : states) {
      const std::string status =
          WebTest::FindById(tree, Drive(controller, number))->at("attrs").value("ATTR_NAME_STATUS", "");
      EXPECT_EQ(read.count(status), 1u) << number << " " << status;
    }
    const std::string arrayA = ArrayOf(tree, controller, 0), arrayB = ArrayOf(tree, controller, 1),
                      arrayC = ArrayOf(tree, controller, 2);
    const std::string sas = WebTest::Set("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS");
    const struct {
      std::string device;
      std::string operation;
      std::string choices;  // the items that lead to the drives
      std::set<int> offered;
    } writes[] = {
        {controller, "OPERATION_WRITE_CREATE_ARRAY", sas, {kOk, kPredicted, kSata, kSmall}},
        {arrayA,
         "OPERATION_WRITE_EXPAND_ARRAY",
         WebTest::Set("ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"),
         {kOk, kPredicted}},
        {arrayA, "OPERATION_WRITE_MOVE_ARRAY", "", {kA, kOk, kPredicted}},
        {arrayA,
         "OPERATION_WRITE_REPLACE_ARRAY",
         WebTest::Set("ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY") + sas,
         {kOk, kPredicted, kSata}},
        {arrayC, "OPERATION_WRITE_HEAL_ARRAY", "", {kOk, kPredicted}},
        {arrayB, "OPERATION_WRITE_MANAGE_SPARE_DRIVE", "", {kSpareOfB, kOk, kPredicted}},
    };
    for (const auto& write : writes) {
      SCOPED_TRACE(write.operation);
      std::set<std::string> offered;
      for (int number : write.offered)
        if (!(predictive && number == kPredicted)) offered.insert(Drive(controller, number));
      EXPECT_EQ(Offered(tree, write.device, write.operation), offered);
      const bool spares = write.operation == "OPERATION_WRITE_MANAGE_SPARE_DRIVE";
      for (int number : {kB1, kSpareOfB, kFailed, kPredicted, kEraseQueued, kErasing, kEraseFailed,
                         kEraseAborted, kSata, kSmall}) {
        const std::string drive = Drive(controller, number);
        // With predictive rebuild the others are refused as without it.
        if (offered.count(drive) != 0 || (predictive && number != kPredicted)) continue;
        SCOPED_TRACE(drive);
        const std::string reason = number == kFailed      ? "DRIVE_FAILED"
                                   : number == kPredicted ? "DRIVE_PREDICTED_TO_FAIL"
                                   : number >= kEraseQueued && number <= kEraseAborted ? "DRIVE_ERASE"
                                   : number == kB1 || (number == kSpareOfB && !spares) ? "DRIVE_IN_USE"
                                   : number == kSata ? "DRIVE_INTERFACE_DIFFERS"
                                                     : "DRIVE_SIZE_TOO_SMALL";
        const json refused =
            Perform(write.device, write.operation, write.choices + WebTest::Set(kUniqueId, drive), false);
        EXPECT_EQ(refused, Refusal(reason, drive)) << refused.dump();
      }
    }
  }
}

}  // namespace
