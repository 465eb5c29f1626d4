// What the tree tells of the default estate, over HTTP on loopback and read
// as the page reads it: each device names each of its messages once, the
// count of caching arrays is the caching arrays the controller holds (and
// so what the transformations' filter reads), a host shows wherever its
// storage system's access list grants it and only there, before and after
// a transformation, and every operation's description is the same after a
// transformation as after a restart on the same state.
//
// One engine for the file, over the default estate with drive 11 (bay 12)
// of the local controller failed and a second box of four SATA solid-state
// drives and a SAS drive; the cases run in their order, each going on from
// the estate the one before left.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/Replies.h"
#include "tests/web/support/Tree.h"

// Its own names, apart from those of the files it is compiled with.
namespace EngineTreeTruthsFile {

using nlohmann::json;
using QuillonTest::Client;
using QuillonTest::Get;
using QuillonTest::HttpReply;
using QuillonTest::Post;

namespace {

constexpr char kController[] = "AC:PWTLK0BRH6V0QK";
constexpr char kSystem[] = "SS:KSX2000A7731";
constexpr char kSystemArray[] = "SS:KSX2000A7731,A:0";

std::string TruthsReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// (name, value, kind) of an action's argument.
typedef std::vector<std::tuple<std::string, std::string, std::string>> Arguments;

class EngineTreeTruthsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new ZavoTest::ScopedRuntimeDir();
    dir = new ZavoTest::TempDir();
    std::filesystem::create_directories(dir->Path() + "/html");
    std::ofstream(Config()) << "[Apps\\Zavotek]\n"
                            << "Module = " << ZAVOCORE_LIBRARY << "\n"
                            << "Entry = QuillonExtensionProc\n"
                            << "UrlBase = " << dir->Path() << "/html\n";
    json estate = json::parse(TruthsReadFile(ZAVO_SOURCE_DIR "/selksim/scenarios/default.json"));
    json& controller = estate["controllers"][0];
    controller["physicalDrives"][11]["state"] = "failed";
    controller["enclosures"].push_back({{"port", "2I"},
                                        {"box", 2},
                                        {"bays", 12},
                                        {"vendor", "VELKA"},
                                        {"product", "BASTRION 12LFF"},
                                        {"firmware", "1.06"},
                                        {"serialNumber", "5SIM0Q7Y2B"}});
    for (int bay = 1; bay <= 4; ++bay) {
      controller["physicalDrives"].push_back({{"interface", "SATA"},
                                              {"media", "solidState"},
                                              {"blocks", 937703088},
                                              {"vendor", "ATA"},
                                              {"port", "2I"},
                                              {"box", 2},
                                              {"bay", bay}});
    }
    controller["physicalDrives"].push_back({{"interface", "SAS"},
                                            {"media", "rotating"},
                                            {"rpm", 10000},
                                            {"blocks", 1758174768},
                                            {"port", "2I"},
                                            {"box", 2},
                                            {"bay", 5}});
    std::ofstream(dir->Path() + "/estate.json") << estate.dump();
    setenv("SELKSIM_SCENARIO", (dir->Path() + "/estate.json").c_str(), 1);
    setenv("SELKSIM_STATE", State().c_str(), 1);
    Start();
  }
  static void TearDownTestSuite() {
    if (run != nullptr) run->Finish();
    delete run;
    run = nullptr;
    delete dir;
    dir = nullptr;
    delete runtime;
    runtime = nullptr;
    unsetenv("SELKSIM_STATE");
  }

  static std::string Config() { return dir->Path() + "/quillon.conf"; }
  static std::string State() { return dir->Path() + "/state.json"; }

  static void Start() {
    run = new QuillonTest::QuillonRun(Config(), 0);
    ASSERT_GT(run->WaitServing(), 0) << run->Errors();
    client = run->OpenPrintedAddress();
    ASSERT_FALSE(client.cookie.empty()) << run->Out();
    // The estate, brought in below the controllers.
    ASSERT_EQ(Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE").status, 200);
  }
  // quillon and the engine stopped and started again on the state the
  // estate keeps.
  static void Restart() {
    run->Finish();
    EXPECT_EQ(run->ExitCode(), 0) << run->Errors();
    delete run;
    run = nullptr;
    Start();
  }

  static std::string NewSession() {
    const HttpReply reply = Get(client, "/Zavotek/device.js?GUI_NAME_DEPTH=0");
    const std::string key = WebTest::SessionKeyOf(reply.body);
    EXPECT_FALSE(key.empty()) << reply.body.substr(0, 300);
    return key;
  }

  // The page opens the device: the session takes its controller's lock
  // (with Override, from the session of a case before).
  static std::string Hold(const std::string& key, const std::string& device) {
    return WebTest::StatusOf(Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + key +
                                             "&GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(device) +
                                             "&GUI_NAME_DEPTH=0&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")
                                 .body);
  }

  // The whole tree as the page reads it, rebuilt in node.
  static json Tree(const std::string& key) {
    const HttpReply reply = Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key);
    EXPECT_EQ(WebTest::StatusOf(reply.body), "OK") << reply.body.substr(0, 300);
    return WebTest::TreeOf(*dir, WebTest::AnswerOf(reply.body));
  }

  // The page's Refresh: the estate read again.
  static void Refresh(const std::string& key) {
    const HttpReply reply = Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key +
                                            "&GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0");
    EXPECT_EQ(WebTest::StatusOf(reply.body), "OK") << reply.body.substr(0, 300);
  }

  // The operation written on the device; its result attributes.
  static json Act(const std::string& key, const std::string& device, const std::string& operation,
                  const Arguments& arguments) {
    std::string items = "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key +
                        "&GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(device) +
                        "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=" + operation + "=GUI_VALUE_OP_TYPE_SET";
    for (const auto& [name, value, kind] : arguments)
      items += "&" + name + "=" + WebTest::FormEncoded(value) + "=" + kind;
    const HttpReply reply = Post(client, "/Zavotek/action.js", items);
    EXPECT_EQ(WebTest::StatusOf(reply.body), "OK") << reply.body.substr(0, 300);
    const json result =
        json::parse(WebTest::OperationResultOf(*dir, WebTest::AnswerOf(reply.body)), nullptr, false);
    EXPECT_TRUE(result.is_object()) << reply.body.substr(0, 300);
    return result.is_object() ? result : json::object();
  }

  static inline ZavoTest::ScopedRuntimeDir* runtime;
  static inline ZavoTest::TempDir* dir;
  static inline QuillonTest::QuillonRun* run;
  static inline Client client;
};

std::string StatusOfResult(const json& result) { return result.value("ATTR_NAME_STATUS", ""); }

// Every device the tree shows, each time it shows it, with its parent's id.
void Walk(const json& device, const std::string& parent,
          std::vector<std::pair<std::string, const json*>>& out) {
  out.emplace_back(parent, &device);
  for (const json& child : device.at("children")) Walk(child, WebTest::IdOf(device), out);
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  size_t start = 0;
  for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', start)) {
    fields.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

// A status message list's entries, four fields each, joined by "|".
std::vector<std::string> Messages(const json& device) {
  const std::vector<std::string> fields = Fields(device.at("attrs").value("GUI_NAME_STATUS_MESSAGES", ""));
  std::vector<std::string> entries;
  for (size_t i = 0; i + 3 < fields.size(); i += 4)
    entries.push_back(fields[i] + "|" + fields[i + 1] + "|" + fields[i + 2] + "|" + fields[i + 3]);
  return entries;
}

// The id of the controller's drive in the box and bay.
std::string DriveAt(const json& tree, int box, int bay) {
  for (const json& drive : WebTest::DevicesOf(tree, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
    const json& attrs = drive.at("attrs");
    const std::string id = WebTest::IdOf(drive);
    if (id.rfind(std::string(kController) + ",", 0) == 0 &&
        attrs.value("ATTR_NAME_BOX", "") == std::to_string(box) &&
        attrs.value("ATTR_NAME_BAY", "") == std::to_string(bay))
      return id;
  }
  ADD_FAILURE() << "no drive at box " << box << ", bay " << bay;
  return std::string();
}

bool Lists(const json& device, const std::string& operation) {
  for (const json& op : device.at("ops"))
    if (op.value("name", "") == operation) return true;
  return false;
}

TEST_F(EngineTreeTruthsTest, EachDeviceNamesEachOfItsMessagesOnce) {
  const std::string key = NewSession();
  const json tree = Tree(key);
  std::vector<std::pair<std::string, const json*>> shown;
  Walk(tree, "", shown);
  size_t withMessages = 0;
  for (const auto& [parent, device] : shown) {
    const std::vector<std::string> messages = Messages(*device);
    withMessages += messages.empty() ? 0 : 1;
    const std::set<std::string> distinct(messages.begin(), messages.end());
    EXPECT_EQ(distinct.size(), messages.size())
        << WebTest::IdOf(*device)
        << " names a message twice: " << device->at("attrs").value("GUI_NAME_STATUS_MESSAGES", "");
  }
  EXPECT_GT(withMessages, 0u);
  // The failed drive is in the drive cage of the box's enclosure: the
  // controller names it once, as the drive itself does.
  const json* controller = WebTest::FindById(tree, kController);
  ASSERT_NE(controller, nullptr);
  const std::string failed =
      std::string("GUI_VALUE_STATUS_TYPE_ERROR|274|STR_MSG_PDRIVE_FAILED|") + kController + ",PD:11";
  const std::vector<std::string> messages = Messages(*controller);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), failed), 1)
      << controller->at("attrs").value("GUI_NAME_STATUS_MESSAGES", "");
}

// The hosts granted access, as the storage system's own access list holds
// them (the simulated box's state): by logical drive number, and those
// granted every logical drive. Ids in upper case.
struct Grants {
  std::map<int, std::set<std::string>> byDrive;
  std::set<std::string> everyDrive;
};

Grants GrantsOfTheBox(const json& estate) {
  Grants grants;
  for (const json& entry : estate["storageSystems"][0]["access"]["acl"]) {
    std::string id = entry.value("id", "");
    // A port name's eight bytes lead the identifier's field.
    if (entry.value("identifierType", 0) == 1) id = id.substr(0, 16);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (entry.value("grantAll", false)) grants.everyDrive.insert(id);
    for (const json& lun : entry["luns"]) grants.byDrive[lun.get<int>()].insert(id);
  }
  return grants;
}

// The hosts the tree shows below each device of the storage system, by the
// device's id (each host as often as it shows there).
std::map<std::string, std::multiset<std::string>> HostsShown(const json& tree) {
  std::map<std::string, std::multiset<std::string>> hosts;
  const json* system = WebTest::FindById(tree, kSystem);
  EXPECT_NE(system, nullptr);
  if (system == nullptr) return hosts;
  std::vector<std::pair<std::string, const json*>> shown;
  Walk(*system, "", shown);
  for (const auto& [parent, device] : shown) {
    if (WebTest::TypeOf(*device) != "ATTR_VALUE_TYPE_INITIATOR") continue;
    const std::string id = WebTest::IdOf(*device);
    hosts[parent].insert(id.substr(id.find(",I:") + 3));
  }
  return hosts;
}

void ExpectHostsWhereGranted(const json& tree, const Grants& grants) {
  std::map<std::string, std::multiset<std::string>> shown = HostsShown(tree);
  std::set<std::string> known;
  for (const auto& [where, hosts] : shown) known.insert(hosts.begin(), hosts.end());
  std::set<std::string> granted = grants.everyDrive;
  for (const auto& [drive, hosts] : grants.byDrive) {
    const std::string id = std::string(kSystem) + ",LD:" + std::to_string(drive);
    const std::multiset<std::string> wanted(hosts.begin(), hosts.end());
    EXPECT_EQ(shown[id], wanted) << id;
    granted.insert(hosts.begin(), hosts.end());
    shown.erase(id);
  }
  // Below the system: the hosts granted every drive, and those granted none.
  std::multiset<std::string> atTheSystem(grants.everyDrive.begin(), grants.everyDrive.end());
  for (const std::string& host : known)
    if (granted.count(host) == 0) atTheSystem.insert(host);
  EXPECT_EQ(shown[kSystem], atTheSystem) << kSystem;
  shown.erase(kSystem);
  for (const auto& [where, hosts] : shown) EXPECT_TRUE(hosts.empty()) << where << " shows a host";
}

TEST_F(EngineTreeTruthsTest, AHostShowsWhereverTheAccessListGrantsItBeforeAndAfterATransformation) {
  const std::string key = NewSession();
  ASSERT_EQ(Hold(key, kSystem), "OK");
  const std::string thisHost = "2100001B32A0B0C0";
  const std::string backup = "10000090FA0A0B01";
  const std::string system = kSystem;
  EXPECT_EQ(
      StatusOfResult(Act(key, system, "OPERATION_WRITE_MANAGE_SSP_STATE",
                         {{"ATTR_NAME_SSP_STATE", "ATTR_VALUE_SSP_STATE_ENABLED", "GUI_VALUE_OP_TYPE_SET"}})),
      "ATTR_VALUE_STATUS_SUCCESS");
  const auto grant = [&](const std::string& drive, const std::vector<std::string>& hosts) {
    Arguments arguments;
    for (const std::string& host : hosts)
      arguments.emplace_back("ATTR_NAME_UNIQUE_ID", system + ",I:" + host, "GUI_VALUE_OP_TYPE_ADD");
    EXPECT_EQ(StatusOfResult(Act(key, system + "," + drive, "OPERATION_WRITE_MANAGE_SSP_ACL", arguments)),
              "ATTR_VALUE_STATUS_SUCCESS")
        << drive;
  };
  grant("LD:0", {thisHost});
  grant("LD:1", {thisHost, backup});
  const Grants grants = GrantsOfTheBox(json::parse(TruthsReadFile(State())));
  ASSERT_EQ(grants.byDrive.at(0), std::set<std::string>({thisHost}));
  ASSERT_EQ(grants.byDrive.at(1), std::set<std::string>({thisHost, backup}));
  ExpectHostsWhereGranted(Tree(key), grants);

  // The array of the two logical drives grows by the box's free drive: the
  // lists stay, and so does where each host shows.
  EXPECT_EQ(StatusOfResult(
                Act(key, kSystemArray, "OPERATION_WRITE_EXPAND_ARRAY",
                    {{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL", "GUI_VALUE_OP_TYPE_SET"},
                     {"ATTR_NAME_UNIQUE_ID", system + ",PD:4", "GUI_VALUE_OP_TYPE_SET"}})),
            "ATTR_VALUE_STATUS_SUCCESS");
  const json transformed = Tree(key);
  const json* array = WebTest::FindByLabel(transformed, "ATTR_VALUE_TYPE_ARRAY", "A");
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(WebTest::ArraysOf(*WebTest::FindById(transformed, kSystem)).size(), 1u);
  const Grants after = GrantsOfTheBox(json::parse(TruthsReadFile(State())));
  EXPECT_EQ(after.byDrive, grants.byDrive);
  EXPECT_EQ(after.everyDrive, grants.everyDrive);
  ExpectHostsWhereGranted(transformed, after);
  Refresh(key);
  ExpectHostsWhereGranted(Tree(key), after);
}

TEST_F(EngineTreeTruthsTest, TheCountOfCachingArraysIsTheCachingArraysTheControllerHolds) {
  const std::string key = NewSession();
  ASSERT_EQ(Hold(key, kController), "OK");
  json tree = Tree(key);
  const json* controller = WebTest::FindById(tree, kController);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->at("attrs").value("ATTR_NAME_CACHE_ARRAY_COUNT", ""), "0");
  const json* arrayA = WebTest::FindByLabel(tree, "ATTR_VALUE_TYPE_ARRAY", "A");
  ASSERT_NE(arrayA, nullptr);
  const std::string array = WebTest::IdOf(*arrayA);
  EXPECT_TRUE(Lists(*arrayA, "OPERATION_WRITE_EXPAND_ARRAY"));

  const json made = Act(key, kController, "OPERATION_WRITE_CREATE_CACHING_ARRAY",
                        {{"ATTR_NAME_UNIQUE_ID", DriveAt(tree, 2, 1), "GUI_VALUE_OP_TYPE_SET"},
                         {"ATTR_NAME_UNIQUE_ID", DriveAt(tree, 2, 2), "GUI_VALUE_OP_TYPE_SET"}});
  ASSERT_EQ(StatusOfResult(made), "ATTR_VALUE_STATUS_SUCCESS") << made.dump();
  // The tree read afresh, and again after the controllers are read again:
  // the caching array, counted, and no transformation on the controller.
  std::string caching;
  for (bool refreshed : {false, true}) {
    SCOPED_TRACE(refreshed ? "after Refresh" : "after the write");
    if (refreshed) Refresh(key);
    tree = Tree(key);
    controller = WebTest::FindById(tree, kController);
    ASSERT_NE(controller, nullptr);
    size_t cachingArrays = 0;
    for (const json& child : WebTest::DevicesOf(*controller, "ATTR_VALUE_TYPE_ARRAY")) {
      if (child.at("attrs").value("ATTR_NAME_ARRAY_TYPE", "") != "ATTR_VALUE_ARRAY_TYPE_CACHE") continue;
      ++cachingArrays;
      caching = WebTest::IdOf(child);
    }
    EXPECT_EQ(cachingArrays, 1u);
    EXPECT_EQ(controller->at("attrs").value("ATTR_NAME_CACHE_ARRAY_COUNT", ""), "1");
    const json* held = WebTest::FindById(tree, array);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(Lists(*held, "OPERATION_WRITE_EXPAND_ARRAY"));
  }
  // Sent anyway, the transformation is refused by the filter that reads the
  // count.
  const json refused =
      Act(key, array, "OPERATION_WRITE_EXPAND_ARRAY",
          {{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL", "GUI_VALUE_OP_TYPE_SET"},
           {"ATTR_NAME_UNIQUE_ID", DriveAt(tree, 2, 5), "GUI_VALUE_OP_TYPE_SET"}});
  EXPECT_NE(refused.dump().find("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE"),
            std::string::npos)
      << refused.dump();

  // The caching array deleted, the count and the transformations come back.
  ASSERT_FALSE(caching.empty());
  EXPECT_EQ(StatusOfResult(Act(key, caching, "OPERATION_WRITE_DELETE_ARRAY", {})),
            "ATTR_VALUE_STATUS_SUCCESS");
  tree = Tree(key);
  controller = WebTest::FindById(tree, kController);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->at("attrs").value("ATTR_NAME_CACHE_ARRAY_COUNT", ""), "0");
  const json* freed = WebTest::FindById(tree, array);
  ASSERT_NE(freed, nullptr);
  EXPECT_TRUE(Lists(*freed, "OPERATION_WRITE_EXPAND_ARRAY"));
}

// Every description of every device below the controller, by device id and
// operation: the operation's argument tree as the page reads it.
std::map<std::string, std::string> Descriptions(const json& tree) {
  std::map<std::string, std::string> descriptions;
  const json* controller = WebTest::FindById(tree, kController);
  EXPECT_NE(controller, nullptr);
  if (controller == nullptr) return descriptions;
  std::vector<std::pair<std::string, const json*>> shown;
  Walk(*controller, "", shown);
  for (const auto& [parent, device] : shown) {
    for (const json& op : device->at("ops"))
      descriptions[WebTest::IdOf(*device) + " " + op.value("name", "")] = op.at("cap").dump();
  }
  return descriptions;
}

// The values a description offers for the argument, in its order.
std::vector<std::string> Choices(const json& node, const std::string& argument) {
  std::vector<std::string> values;
  for (const json& child : node.value("children", json::array())) {
    if (child.value("isClass", false) && child["meta"].value("ATTR_NAME_ATTRIBUTE_NAME", "") == argument) {
      for (const json& instance : child["children"]) values.push_back(instance["attrs"].value(argument, ""));
    }
    for (const std::string& value : Choices(child, argument)) values.push_back(value);
  }
  return values;
}

TEST_F(EngineTreeTruthsTest, EveryDescriptionIsTheSameAfterATransformationAsAfterARestart) {
  const std::string key = NewSession();
  ASSERT_EQ(Hold(key, kController), "OK");
  json tree = Tree(key);
  const json* arrayA = WebTest::FindByLabel(tree, "ATTR_VALUE_TYPE_ARRAY", "A");
  ASSERT_NE(arrayA, nullptr);
  // Array A, the controller's first, grows by the second box's SAS drive: it
  // is then an array of other drives.
  const json expanded =
      Act(key, WebTest::IdOf(*arrayA), "OPERATION_WRITE_EXPAND_ARRAY",
          {{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL", "GUI_VALUE_OP_TYPE_SET"},
           {"ATTR_NAME_UNIQUE_ID", DriveAt(tree, 2, 5), "GUI_VALUE_OP_TYPE_SET"}});
  ASSERT_EQ(StatusOfResult(expanded), "ATTR_VALUE_STATUS_SUCCESS") << expanded.dump();
  tree = Tree(key);
  const std::map<std::string, std::string> before = Descriptions(tree);
  const std::string accelerator = std::string(kController) + " OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR";
  ASSERT_EQ(before.count(accelerator), 1u);
  const std::string controller = kController;
  EXPECT_EQ(Choices(json::parse(before.at(accelerator)), "ATTR_NAME_UNIQUE_ID"),
            std::vector<std::string>({controller + ",LD:0", controller + ",LD:1", controller + ",LD:2"}));

  Restart();
  const std::string again = NewSession();
  ASSERT_EQ(Hold(again, kController), "OK");
  const std::map<std::string, std::string> after = Descriptions(Tree(again));
  EXPECT_GT(after.size(), 10u);
  for (const auto& [what, description] : after) {
    const auto earlier = before.find(what);
    if (earlier == before.end()) {
      ADD_FAILURE() << what << " is described only after the restart";
      continue;
    }
    EXPECT_EQ(earlier->second, description) << what;
  }
  for (const auto& [what, description] : before)
    EXPECT_EQ(after.count(what), 1u) << what << " is described only before the restart";
}

}  // namespace

}  // namespace EngineTreeTruthsFile
