// A list that a write offers (drives to choose, spares, the discovery
// mask's names, ...) and that a request leaves out stands as it is: its
// members, as the write's description marks them current; but a root write
// whose perform replaces the whole by the values given (the discovery mask)
// reads it empty, as one emptied. A request
// empties a list by saying so, with the one item
// "NAME==GUI_VALUE_OP_TYPE_CLEAR"; that item beside a value of its name, or
// with a value, is refused, and so is an empty value set. Through
// "action.js" over the default estate, previewed and written, with the tree
// read afresh and the simulated controller's state.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"

using nlohmann::json;

namespace ListChoices {
namespace {

constexpr char kRoot[] = "MR:0";
constexpr char kController[] = "AC:PWTLK0BRH6V0QK";
constexpr char kArrayA[] = "AC:PWTLK0BRH6V0QK,A:0";
constexpr char kSpareOfA[] = "AC:PWTLK0BRH6V0QK,PD:10";
constexpr char kMask[] = "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY";
constexpr char kMaskType[] = "ATTR_NAME_MASK_TYPE";
constexpr char kSystems[] = "ATTR_NAME_STORAGE_SYSTEM_NAME";
constexpr char kControllers[] = "ATTR_NAME_CONTROLLER_NAME";
constexpr char kSpares[] = "OPERATION_WRITE_MANAGE_SPARE_DRIVE";
constexpr char kUniqueId[] = "ATTR_NAME_UNIQUE_ID";
constexpr char kSet[] = "GUI_VALUE_OP_TYPE_SET";
constexpr char kEmptyList[] = "GUI_VALUE_OP_TYPE_CLEAR";
constexpr char kSuccess[] = "ATTR_VALUE_STATUS_SUCCESS";
constexpr char kInvalid[] = "ATTR_VALUE_STATUS_ARGUMENT_INVALID";
constexpr char kCurrentTrue[] = "ATTR_VALUE_CURRENT_VALUE_TRUE";
// The writes on the root whose perform replaces the whole by the values
// given.
const std::set<std::string> kReplacing = {kMask};

std::string Item(const std::string& name, const std::string& value, const std::string& kind) {
  return WebTest::Items({{name, value, kind}});
}

std::string EmptyList(const std::string& name) { return Item(name, "", kEmptyList); }

// A class's name, and an instance's value under it, as node rebuilt them.
std::string ClassName(const json& cls) {
  const std::string meta = cls.at("meta").value("ATTR_NAME_ATTRIBUTE_NAME", "");
  return meta.empty() ? cls.at("attrs").value("ATTR_NAME_ATTRIBUTE_NAME", "") : meta;
}
std::string Meta(const json& cls, const char* name) {
  const std::string meta = cls.at("meta").value(name, "");
  return meta.empty() ? cls.at("attrs").value(name, "") : meta;
}
bool IsClass(const json& node) { return node.value("isClass", false); }
std::string ValueOf(const json& instance, const std::string& name) {
  const json& attrs = instance.at("attrs");
  return attrs.contains(name) ? attrs.at(name).get<std::string>()
                              : attrs.value("ATTR_NAME_CAPABILITY_INSTANCE", "");
}
bool IsCurrent(const json& instance) {
  return instance.at("attrs").value("ATTR_NAME_CURRENT_VALUE", "") == kCurrentTrue;
}

// The operation of the device in the tree, or null.
json OperationOf(const json& tree, const std::string& device, const std::string& operation) {
  const json* found = WebTest::FindById(tree, device);
  if (found == nullptr) return nullptr;
  for (const json& op : found->at("ops"))
    if (op.at("name") == operation) return op;
  return nullptr;
}

// The values the operation's description marks current under the name.
std::set<std::string> CurrentOf(const json& op, const std::string& name) {
  std::set<std::string> current;
  std::vector<const json*> pending;
  if (op.is_object() && !op.at("cap").is_null()) pending.push_back(&op.at("cap"));
  while (!pending.empty()) {
    const json& node = *pending.back();
    pending.pop_back();
    for (const json& child : node.at("children")) {
      if (IsClass(child) && ClassName(child) == name) {
        for (const json& instance : child.at("children"))
          if (!IsClass(instance) && IsCurrent(instance)) current.insert(ValueOf(instance, name));
      }
      pending.push_back(&child);
    }
  }
  return current;
}

// The items of a query written as "&item&item".
std::vector<std::string> Split(const std::string& items) {
  std::vector<std::string> out;
  for (size_t at = items.find('&'); at != std::string::npos;) {
    const size_t next = items.find('&', at + 1);
    out.push_back(items.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return out;
}

// What the page tells of an answer: its status, the argument, why, the
// device named and the plan (an empty one, of a write that changes
// nothing it was not told, tells nothing).
json Said(const WebTest::ActionReply& reply) {
  EXPECT_EQ(reply.status, "OK") << reply.reply.body;
  json said = json::object();
  for (const char* name :
       {"ATTR_NAME_STATUS", "ATTR_NAME_ARGUMENT_NAME", "ATTR_NAME_OPERATION_FAILURE_REASON",
        "ATTR_NAME_REFUSED_DEVICE", "ATTR_NAME_ARRAY_NUMBER"}) {
    if (reply.result.contains(name)) said[name] = reply.result.at(name);
  }
  if (!reply.plan.is_null() && !reply.plan.empty()) said["plan"] = reply.plan;
  return said;
}

// The top-level devices of the tree and each one's children, by id.
std::vector<std::string> Shown(const json& tree) {
  std::vector<std::string> shown;
  for (const json& top : tree.at("children")) {
    std::string line = WebTest::IdOf(top) + ":";
    for (const json& child : top.at("children")) line += " " + WebTest::IdOf(child);
    shown.push_back(line);
  }
  return shown;
}

json DefaultEstate() {
  std::ifstream in(ZAVO_SOURCE_DIR "/selksim/scenarios/default.json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// The default estate with the controller's arrays made for the
// transformations that list drives: A of drives 0 and 1 (RAID 1, spare 10),
// B of drives 6 and 7 (RAID 1, 7 failed), C of drive 2 (RAID 0); drives 3
// to 5, 8, 9 and 11 unassigned.
std::string TransformableEstate() {
  json scenario = DefaultEstate();
  json& controller = scenario["controllers"][0];
  const auto logical = [](int number, const char* raid) {
    return json({{"number", number}, {"raid", raid}, {"blocks", 20971520}, {"stripBlocks", 128}});
  };
  controller["arrays"] = {{{"drives", {0, 1}}, {"spares", {10}}, {"logicalDrives", {logical(0, "1")}}},
                          {{"drives", {6, 7}}, {"logicalDrives", {logical(1, "1")}}},
                          {{"drives", {2}}, {"logicalDrives", {logical(2, "0")}}}};
  controller["physicalDrives"][7]["state"] = "failed";
  return scenario.dump();
}

class ListChoicesTest : public ::testing::Test {
 protected:
  // The engine over the scenario (empty: the default estate).
  void Start(const std::string& scenario = std::string()) {
    Platform::SetClock(&clock_);
    engine_ = std::make_unique<WebTest::Engine>(scenario);
    SelkSim::Control::AdvanceClock(1);
  }
  void TearDown() override {
    engine_.reset();
    Platform::SetClock(nullptr);
  }

  WebTest::EngineSession& Session() { return engine_->Session(); }

  // The controller read again and locked for the session.
  bool Open() {
    return Session().Open(
        kController, "&GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE");
  }

  json Act(const std::string& device, const std::string& operation, const std::string& arguments,
           bool preview) {
    return Said(Session().Act(
        {.device = device, .operation = operation, .arguments = arguments, .preview = preview}));
  }

  // The tree after the whole estate was discovered again, as Refresh on
  // the root asks.
  json Rescanned() {
    EXPECT_TRUE(Session().Open(kRoot, "&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE&GUI_NAME_DEPTH=0"));
    return Session().Tree();
  }

  std::string DriveType(const std::string& drive) {
    const json found = Session().Device(drive);
    return WebTest::IdOf(found) != drive ? "absent" : found.at("attrs").value("ATTR_NAME_DRIVE_TYPE", "");
  }

 private:
  static inline Platform::VirtualClock clock_;
  std::unique_ptr<WebTest::Engine> engine_;
};

TEST_F(ListChoicesTest, EachDiscoveryMaskWriteReplacesTheWholeMask) {
  Start();
  const json before = Rescanned();
  const std::vector<std::string> shown = Shown(before);
  ASSERT_GT(shown.size(), 1u);
  const json op = OperationOf(before, kRoot, kMask);
  const std::string type = *CurrentOf(op, kMaskType).begin();
  // The mask outlives the engine in the process: the next test meets the
  // one this test found, whatever becomes of it.
  std::string found = WebTest::Set(kMaskType, type);
  for (const char* list : {kSystems, kControllers}) {
    const std::set<std::string> names = CurrentOf(op, list);
    ASSERT_FALSE(names.empty()) << list;
    for (const std::string& name : names) found += WebTest::Set(list, name);
  }
  struct Restore {
    std::function<void()> run;
    ~Restore() { run(); }
  } restore{[this, found] { Act(kRoot, kMask, found, false); }};
  const auto listed = [&](const char* name) {
    return CurrentOf(OperationOf(Session().Tree(), kRoot, kMask), name);
  };
  const std::set<std::string> controllers = listed(kControllers);

  // The deny type alone: both lists hold none, so it denies nothing and
  // every device shows as before, where keeping the names would have denied
  // every model shown. Previewed, nothing changes; the page's emptied lists
  // read alike.
  const std::string deny = WebTest::Set(kMaskType, "ATTR_VALUE_MASK_TYPE_DISABLED");
  EXPECT_EQ(Act(kRoot, kMask, deny, true),
            Act(kRoot, kMask, deny + EmptyList(kSystems) + EmptyList(kControllers), true));
  EXPECT_EQ(Act(kRoot, kMask, deny, true), json({{"ATTR_NAME_STATUS", kSuccess}}));
  EXPECT_EQ(listed(kControllers), controllers);
  EXPECT_EQ(Act(kRoot, kMask, deny, false), json({{"ATTR_NAME_STATUS", kSuccess}}));
  EXPECT_EQ(listed(kControllers), std::set<std::string>());
  EXPECT_EQ(listed(kSystems), std::set<std::string>());
  EXPECT_EQ(listed(kMaskType), std::set<std::string>{"ATTR_VALUE_MASK_TYPE_DISABLED"});
  EXPECT_EQ(Shown(Rescanned()), shown);

  // The controllers' names without a type: the type is empty, which allows
  // no name (and is neither choice), so the next discovery shows none of the
  // controllers or storage systems it tests by name.
  std::string names;
  for (const std::string& name : controllers) names += WebTest::Set(kControllers, name);
  EXPECT_EQ(Act(kRoot, kMask, names, false), json({{"ATTR_NAME_STATUS", kSuccess}}));
  EXPECT_EQ(listed(kMaskType), std::set<std::string>());
  EXPECT_EQ(listed(kControllers), controllers);
  for (const std::string& top : Shown(Rescanned())) {
    EXPECT_NE(top.rfind("AC:", 0), 0u) << top;
    EXPECT_NE(top.rfind("SS:", 0), 0u) << top;
  }

  // The mask found, written whole again, shows the estate as it was (the
  // devices discovered anew may come in another order).
  const auto devices = [](const std::vector<std::string>& lines) {
    std::multiset<std::string> ids;
    for (const std::string& line : lines) {
      std::istringstream words(line);
      for (std::string id; words >> id;) ids.insert(id);
    }
    return ids;
  };
  EXPECT_EQ(Act(kRoot, kMask, found, false), json({{"ATTR_NAME_STATUS", kSuccess}}));
  EXPECT_EQ(devices(Shown(Rescanned())), devices(shown));
}

TEST_F(ListChoicesTest, ASpareListLeftOutKeepsTheSpareAndOneEmptiedRemovesIt) {
  Start();
  ASSERT_TRUE(Open());
  ASSERT_EQ(DriveType(kSpareOfA), "ATTR_VALUE_DRIVE_TYPE_SPARE");
  const std::string mode =
      *CurrentOf(OperationOf(Session().Tree(), kArrayA, kSpares), "ATTR_NAME_SPARE_REBUILD_MODE").begin();
  // No drive named, with and without the spare type: the spare stays and
  // nothing reaches the controller.
  for (const std::string& arguments : {std::string(), WebTest::Set("ATTR_NAME_SPARE_REBUILD_MODE", mode)}) {
    for (const bool preview : {true, false}) {
      SCOPED_TRACE((preview ? "previewed: " : "written: ") + arguments);
      SelkSim::Control::ClearCallLog();
      EXPECT_EQ(Act(kArrayA, kSpares, arguments, preview), json({{"ATTR_NAME_STATUS", kSuccess}}));
      EXPECT_TRUE(WebTest::ControllerWrites().empty());
      EXPECT_EQ(DriveType(kSpareOfA), "ATTR_VALUE_DRIVE_TYPE_SPARE");
    }
  }
  // Emptied: the preview sends nothing; the write frees the spare, as its
  // plan says, and, none left, the array's spares are dedicated again.
  SelkSim::Control::ClearCallLog();
  const json released = Act(kArrayA, kSpares, EmptyList(kUniqueId), true);
  EXPECT_EQ(released.value("ATTR_NAME_STATUS", ""), kSuccess);
  EXPECT_NE(released.dump().find("\"kind\":\"role\""), std::string::npos) << released.dump();
  EXPECT_TRUE(WebTest::ControllerWrites().empty());
  EXPECT_EQ(DriveType(kSpareOfA), "ATTR_VALUE_DRIVE_TYPE_SPARE");
  EXPECT_EQ(Act(kArrayA, kSpares, EmptyList(kUniqueId), false), released);
  EXPECT_FALSE(WebTest::ControllerWrites().empty());
  EXPECT_EQ(DriveType(kSpareOfA), "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
  const json tree = Session().Tree();
  const json* array = WebTest::FindById(tree, kArrayA);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->at("attrs").value("ATTR_NAME_SPARE_REBUILD_MODE", ""),
            "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED");
}

// One list choice of a write offered on the estate: the device, the
// operation, the choices that lead to it (given as they are listed), the
// list's name, kinds and least count, its members, and a value it offers.
struct ListChoice {
  std::string device;
  std::string operation;
  std::string path;  // items
  std::string name;
  bool absolute = true;
  int minimum = 0;
  std::vector<std::string> members;  // of every list of the name beside it
  std::string offered;
  // The choices of one value beside the path, each at its current value
  // (items): the discovery list's type reads the empty text when left out.
  std::string others;
};

void CollectLists(const json& node, const std::string& path, ListChoice base, std::vector<ListChoice>& out) {
  for (const json& cls : node.at("children")) {
    if (!IsClass(cls)) continue;
    const std::string name = ClassName(cls);
    const std::string action = Meta(cls, "ATTR_NAME_ACTION");
    const bool list = Meta(cls, "ATTR_NAME_CARDINALITY") == "ATTR_VALUE_CARDINALITY_MULTIPLE" &&
                      action != "ATTR_VALUE_ACTION_NONE";
    if (list && !cls.at("children").empty()) {
      ListChoice choice = base;
      choice.path = path;
      choice.name = name;
      choice.absolute = action == "ATTR_VALUE_ACTION_ABSOLUTE" || action.empty();
      const std::string least = Meta(cls, "ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM");
      choice.minimum = least.empty() ? 0 : std::stoi(least);
      for (const json& sibling : node.at("children")) {
        if (!IsClass(sibling) || ClassName(sibling) != name) continue;
        for (const json& instance : sibling.at("children"))
          if (!IsClass(instance) && IsCurrent(instance)) choice.members.push_back(ValueOf(instance, name));
      }
      choice.offered = ValueOf(cls.at("children").front(), name);
      out.push_back(choice);
      continue;
    }
    // Below each instance of a choice, with that instance given.
    for (const json& instance : cls.at("children")) {
      if (IsClass(instance)) continue;
      CollectLists(instance, path + WebTest::Set(name, ValueOf(instance, name)), base, out);
    }
  }
}

void CollectDevices(const json& device, std::vector<ListChoice>& out) {
  for (const json& op : device.at("ops")) {
    const std::string name = op.at("name").get<std::string>();
    if (name.rfind("OPERATION_WRITE_", 0) != 0 || op.at("cap").is_null()) continue;
    ListChoice base;
    base.device = WebTest::IdOf(device);
    base.operation = name;
    for (const json& cls : op.at("cap").at("children")) {
      if (!IsClass(cls) || Meta(cls, "ATTR_NAME_CARDINALITY") != "ATTR_VALUE_CARDINALITY_SINGLE") continue;
      for (const json& instance : cls.at("children"))
        if (!IsClass(instance) && IsCurrent(instance))
          base.others += WebTest::Set(ClassName(cls), ValueOf(instance, ClassName(cls)));
    }
    CollectLists(op.at("cap"), "", base, out);
  }
  for (const json& child : device.at("children")) CollectDevices(child, out);
}

// The estates, each with the writes whose lists it offers.
struct Estate {
  const char* name;
  std::string (*scenario)();
  std::vector<const char*> operations;
};

class EveryListChoiceTest : public ListChoicesTest, public ::testing::WithParamInterface<Estate> {};

TEST_P(EveryListChoiceTest, StandsOrReadsEmptyWhenLeftOutAndIsRefusedWhenEmptiedAmiss) {
  Start(GetParam().scenario());
  ASSERT_TRUE(Open());
  const json tree = Session().Tree();
  const std::vector<std::string> shown = Shown(tree);
  std::vector<ListChoice> lists;
  CollectDevices(tree, lists);
  std::set<std::string> operations;
  for (const ListChoice& list : lists) operations.insert(list.operation);
  for (const char* operation : GetParam().operations) EXPECT_TRUE(operations.count(operation)) << operation;

  for (const ListChoice& list : lists) {
    SCOPED_TRACE(list.device + " " + list.operation + " " + list.name + " after" + list.path);
    const auto preview = [&](const std::string& items) {
      return Act(list.device, list.operation, list.path + items, true);
    };
    SelkSim::Control::ClearCallLog();
    if (kReplacing.count(list.operation) != 0) {
      // Left out, it reads as emptied (what writing it does, the tests
      // above tell).
      EXPECT_EQ(preview(""), preview(EmptyList(list.name)));
      EXPECT_TRUE(WebTest::ControllerWrites().empty());
    } else {
      // Left out, it reads as its members named.
      std::string members;
      for (const std::string& member : list.members)
        members += Item(list.name, member, list.absolute ? kSet : "GUI_VALUE_OP_TYPE_ADD");
      if (list.absolute) EXPECT_EQ(preview(""), preview(members));
      // Written, it is as it was: what the description marks current, and
      // every device shown.
      std::string others;
      for (const std::string& item : Split(list.others))
        if (list.path.find(item.substr(0, item.find('=') + 1)) == std::string::npos) others += item;
      const json written = Act(list.device, list.operation, list.path + others, false);
      const json after = Session().Tree();
      EXPECT_EQ(CurrentOf(OperationOf(after, list.device, list.operation), list.name),
                std::set<std::string>(list.members.begin(), list.members.end()))
          << written.dump();
      EXPECT_EQ(Shown(after), shown) << written.dump();
    }
    SelkSim::Control::ClearCallLog();
    // Emptied, a list that must hold some is refused.
    const json emptied = preview(EmptyList(list.name));
    if (list.minimum > 0) EXPECT_NE(emptied.value("ATTR_NAME_STATUS", ""), kSuccess) << emptied.dump();
    EXPECT_TRUE(WebTest::ControllerWrites().empty());

    // Said amiss, it is refused naming the list, previewed and written,
    // and nothing reaches the controller.
    struct Amiss {
      const char* what;
      std::string items;
      const char* reason;  // nullptr: any
    };
    std::vector<Amiss> amiss = {
        {"emptied beside a value",
         EmptyList(list.name) + Item(list.name, list.offered, list.absolute ? kSet : "GUI_VALUE_OP_TYPE_ADD"),
         "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_GIVEN_TWICE"},
        {"emptied twice over, with a value", EmptyList(list.name) + Item(list.name, list.offered, kEmptyList),
         "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_GIVEN_TWICE"},
        {"an empty value set", Item(list.name, "", kSet), nullptr},
    };
    if (list.absolute)
      amiss.push_back({"a value cleared", Item(list.name, list.offered, kEmptyList),
                       "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_KIND_NOT_TAKEN"});
    for (const Amiss& refused : amiss) {
      for (const bool previewed : {true, false}) {
        SCOPED_TRACE(std::string(refused.what) + (previewed ? ", previewed" : ", written"));
        SelkSim::Control::ClearCallLog();
        const json said = Act(list.device, list.operation, list.path + refused.items, previewed);
        EXPECT_EQ(said.value("ATTR_NAME_STATUS", ""), kInvalid) << said.dump();
        EXPECT_EQ(said.value("ATTR_NAME_ARGUMENT_NAME", ""), list.name) << said.dump();
        if (refused.reason != nullptr)
          EXPECT_EQ(said.value("ATTR_NAME_OPERATION_FAILURE_REASON", ""), refused.reason) << said.dump();
        EXPECT_TRUE(WebTest::ControllerWrites().empty());
      }
    }
  }
}

std::string DefaultScenario() { return std::string(); }

INSTANTIATE_TEST_SUITE_P(
    Estates, EveryListChoiceTest,
    ::testing::Values(Estate{"default",
                             &DefaultScenario,
                             {kMask, kSpares, "OPERATION_WRITE_CREATE_ARRAY", "OPERATION_WRITE_EXPAND_ARRAY",
                              "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR"}},
                      Estate{"transformable",
                             &TransformableEstate,
                             {"OPERATION_WRITE_HEAL_ARRAY", "OPERATION_WRITE_MOVE_ARRAY",
                              "OPERATION_WRITE_REPLACE_ARRAY"}}),
    [](const ::testing::TestParamInfo<Estate>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ListChoices
