// The tree a write leaves behind, read as the page reads it after the write
// (a "device.js" that reads no controller): every write that can take an
// array away or move the arrays' letters leaves exactly the arrays the
// controller now has, each lettered once, with the freed drives offered to a
// new array. Transformations are then followed to their end on the
// simulator's clock and read again as the page's poll reads them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"

// Its own names, apart from those of the files it is compiled with.
namespace TreeAfterWritesFile {

using nlohmann::json;

namespace {

const json kMirror = {{"raid", "1"}, {"blocks", 4000000}};
const json kStripe = {{"raid", "0"}, {"blocks", 4000000}};

// A controller of ten drives with arrays A (drives 0 and 1, logical drive
// 0), B (2 and 3, logical drive 2, of the level given) and C (4 and 5,
// logical drive 3); 6 to 9 are free. Logical drive 1 is free, so a new
// array whose drive takes it is lettered before B.
json Controller(const std::string& serial, unsigned slot, const json& levelOfB) {
  json drives = json::array();
  for (unsigned n = 0; n < 10; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  auto numbered = [](json logical, unsigned number) {
    logical["number"] = number;
    return logical;
  };
  const json arrays = {{{"drives", {0, 1}}, {"logicalDrives", {numbered(kMirror, 0)}}},
                       {{"drives", {2, 3}}, {"logicalDrives", {numbered(levelOfB, 2)}}},
                       {{"drives", {4, 5}}, {"logicalDrives", {numbered(kMirror, 3)}}}};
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

std::string Drive(const std::string& serial, unsigned n) {
  return "AC:" + serial + ",PD:" + std::to_string(n);
}

using WebTest::Set;

std::string Drives(const std::string& serial, const std::vector<unsigned>& numbers) {
  std::string arguments;
  for (unsigned n : numbers) arguments += Set("ATTR_NAME_UNIQUE_ID", Drive(serial, n));
  return arguments;
}

// One write, and what the tree shows of the controller just after it and
// once the controller has finished its work: its arrays as
// "letter:drives:logical drives" in the order the tree lists them (an array
// being transformed lists the drives it moves from too), and the drives that
// Create Array offers.
struct Write {
  const char* what;
  const char* serial;
  json levelOfB;
  // On array B, its logical drive, the controller, or a new array of drives
  // 6 and 7 that Create Array makes first.
  enum { kArrayB, kLogicalDriveOfB, kController, kNewArray } on;
  const char* operation;
  std::string (*arguments)(const std::string& serial);
  std::vector<std::string> left;
  std::vector<unsigned> offered;
  std::vector<std::string> done;
  std::vector<unsigned> offeredDone;
  // B's id names nothing afterwards.
  bool takesB;
};

std::string None(const std::string&) { return std::string(); }

const Write kWrites[] = {
    {"delete the only logical drive of B",
     "TREE-DLD",
     kMirror,
     Write::kLogicalDriveOfB,
     "OPERATION_WRITE_DELETE_LOGICAL_DRIVE",
     None,
     {"A:0,1:0", "B:4,5:3"},
     {2, 3, 6, 7, 8, 9},
     {"A:0,1:0", "B:4,5:3"},
     {2, 3, 6, 7, 8, 9},
     true},
    {"delete array B",
     "TREE-DAR",
     kMirror,
     Write::kArrayB,
     "OPERATION_WRITE_DELETE_ARRAY",
     None,
     {"A:0,1:0", "B:4,5:3"},
     {2, 3, 6, 7, 8, 9},
     {"A:0,1:0", "B:4,5:3"},
     {2, 3, 6, 7, 8, 9},
     true},
    {"clear the configuration",
     "TREE-CLR",
     kMirror,
     Write::kController,
     "OPERATION_WRITE_CLEAR_CONFIGURATION",
     None,
     {},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     {},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     true},
    {"move B onto drives 6 and 7",
     "TREE-MOV",
     kMirror,
     Write::kArrayB,
     "OPERATION_WRITE_MOVE_ARRAY",
     [](const std::string& serial) {
       return Drives(serial, {6, 7});
     },
     {"A:0,1:0", "B:6,7,2,3:2", "C:4,5:3"},
     {8, 9},
     {"A:0,1:0", "B:6,7:2", "C:4,5:3"},
     {2, 3, 8, 9},
     false},
    {"shrink B by drive 3",
     "TREE-SHR",
     kStripe,
     Write::kArrayB,
     "OPERATION_WRITE_SHRINK_ARRAY",
     [](const std::string& serial) {
       return Set("ATTR_NAME_SHRINK_TYPE", "ATTR_VALUE_SHRINK_TYPE_ORIGINAL") + Drives(serial, {3});
     },
     {"A:0,1:0", "B:2,3:2", "C:4,5:3"},
     {6, 7, 8, 9},
     {"A:0,1:0", "B:2:2", "C:4,5:3"},
     {3, 6, 7, 8, 9},
     false},
    {"replace B by drives 6 and 7",
     "TREE-REP",
     kMirror,
     Write::kArrayB,
     "OPERATION_WRITE_REPLACE_ARRAY",
     [](const std::string& serial) {
       return Set("ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY") + Drives(serial, {6, 7});
     },
     {"A:0,1:0", "B:6,7,2,3:2", "C:4,5:3"},
     {8, 9},
     {"A:0,1:0", "B:6,7:2", "C:4,5:3"},
     {2, 3, 8, 9},
     false},
    // Its logical drive takes the free number 1: the new array is B, and B
    // and C move on a letter.
    {"a logical drive on a new array of drives 6 and 7",
     "TREE-NEW",
     kMirror,
     Write::kNewArray,
     "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
     [](const std::string&) {
       return Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1") + Set("ATTR_NAME_STRIPE_SIZE", "256") +
              Set("ATTR_NAME_SECTORS", "32") + Set("ATTR_NAME_USEABLE_BLOCKS", "4000000");
     },
     {"A:0,1:0", "B:6,7:1", "C:2,3:2", "D:4,5:3"},
     {8, 9},
     {"A:0,1:0", "B:6,7:1", "C:2,3:2", "D:4,5:3"},
     {8, 9},
     false},
};

// An array reshaped, or made, while the page looks away, then a write that
// reads only the logical configuration again: the drives the arrays let go
// meanwhile are unassigned and offered, those they took are not.
struct Unseen {
  const char* what;
  const char* serial;
  json levelOfB;
  // On array B, or on the controller for a new array; its work ends unseen.
  bool onController;
  const char* reshape;
  std::string (*reshapeArguments)(const std::string& serial);
  // What follows the controller's id: array A or C, logical drive 0 (of
  // A), or nothing for the controller.
  const char* target;
  const char* operation;
  std::string arguments;
  std::vector<std::string> arrays;
  std::vector<unsigned> offered;
};

const Unseen kUnseen[] = {
    {"move B onto drives 6 and 7, then a logical drive on A",
     "TREE-UMV",
     kMirror,
     false,
     "OPERATION_WRITE_MOVE_ARRAY",
     [](const std::string& serial) {
       return Drives(serial, {6, 7});
     },
     ",A:0",
     "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
     Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1") + Set("ATTR_NAME_STRIPE_SIZE", "256") +
         Set("ATTR_NAME_SECTORS", "32") + Set("ATTR_NAME_USEABLE_BLOCKS", "4000000"),
     {"A:0,1:0,1", "B:6,7:2", "C:4,5:3"},
     {2, 3, 8, 9}},
    {"shrink B by drive 3, then a controller setting",
     "TREE-USH",
     kStripe,
     false,
     "OPERATION_WRITE_SHRINK_ARRAY",
     [](const std::string& serial) {
       return Set("ATTR_NAME_SHRINK_TYPE", "ATTR_VALUE_SHRINK_TYPE_ORIGINAL") + Drives(serial, {3});
     },
     "",
     "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS",
     Set("ATTR_NAME_EXPAND_PRIORITY", "ATTR_VALUE_EXPAND_PRIORITY_HIGH"),
     {"A:0,1:0", "B:2:2", "C:4,5:3"},
     {3, 6, 7, 8, 9}},
    {"replace B by drives 6 and 7, then a logical drive on C",
     "TREE-URP",
     kMirror,
     false,
     "OPERATION_WRITE_REPLACE_ARRAY",
     [](const std::string& serial) {
       return Set("ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY") + Drives(serial, {6, 7});
     },
     ",A:2",
     "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
     Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1") + Set("ATTR_NAME_STRIPE_SIZE", "256") +
         Set("ATTR_NAME_SECTORS", "32") + Set("ATTR_NAME_USEABLE_BLOCKS", "4000000"),
     // Logical drive 1 orders C's drives before B's; B's logical drives
     // stand in the order the controller's configuration gives them.
     {"A:0,1:0", "B:4,5:1,3", "C:6,7:2"},
     {2, 3, 8, 9}},
    // An array without a logical drive lives only in the tree: the logical
    // read keeps it.
    {"a new array of drives 6 and 7, then a migration on A",
     "TREE-UNA",
     kMirror,
     true,
     "OPERATION_WRITE_CREATE_ARRAY",
     [](const std::string& serial) {
       return Drives(serial, {6, 7});
     },
     ",LD:0",
     "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
     Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0") + Set("ATTR_NAME_STRIPE_SIZE", "256"),
     {"A:0,1:0", "B:2,3:2", "C:4,5:3", "D:6,7:"},
     {8, 9}},
};

// Every drive id a capability tree offers.
void OfferedIds(const json& capability, std::vector<std::string>& ids) {
  const std::string id = capability.at("attrs").value("ATTR_NAME_UNIQUE_ID", "");
  if (!id.empty()) ids.push_back(id);
  for (const json& child : capability.at("children")) OfferedIds(child, ids);
}

class TreeAfterWritesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    json controllers = json::array();
    unsigned slot = 1;
    for (const Write& write : kWrites)
      controllers.push_back(Controller(write.serial, slot++, write.levelOfB));
    for (const Unseen& unseen : kUnseen)
      controllers.push_back(Controller(unseen.serial, slot++, unseen.levelOfB));
    engine = new WebTest::Engine(json{{"controllers", controllers}}.dump());
  }

  static WebTest::EngineSession& Session() { return engine->Session(); }

  // The controller as the tree shows it after a write, no controller read
  // again (empty when it does not).
  static json ControllerShown(const std::string& id) { return Session().Device(id); }

  static std::vector<std::string> OfferedToNewArray(const json& controller) {
    std::vector<std::string> ids;
    for (const json& op : controller.at("ops"))
      if (op.at("name") == "OPERATION_WRITE_CREATE_ARRAY" && op.at("cap").is_object())
        OfferedIds(op.at("cap"), ids);
    return ids;
  }

  // The id of the controller's array whose "letter:drives:" entry starts so.
  static std::string ArrayId(const json& controller, const std::string& prefix) {
    for (const json& array : controller.at("children")) {
      const std::vector<std::string> one = WebTest::ArraysOf({{"children", {array}}});
      if (!one.empty() && one[0].rfind(prefix, 0) == 0)
        return array.at("attrs").value("ATTR_NAME_UNIQUE_ID", "");
    }
    return std::string();
  }

  // The session status of an action, and its result's status (empty when
  // refused).
  std::pair<std::string, std::string> Perform(const std::string& device, const std::string& operation,
                                              const std::string& arguments) {
    const WebTest::ActionReply reply = Session().Act(
        {.device = device, .operation = operation, .arguments = arguments, .reenumerate = true});
    if (reply.status != "OK") return {reply.status, std::string()};
    return {reply.status, reply.result.value("ATTR_NAME_STATUS", reply.result.dump())};
  }

  std::vector<std::string> DriveIds(const std::string& serial, const std::vector<unsigned>& numbers) {
    std::vector<std::string> ids;
    for (unsigned n : numbers) ids.push_back(Drive(serial, n));
    return ids;
  }

  static inline WebTest::Engine* engine = nullptr;
};

TEST_F(TreeAfterWritesTest, AWriteLeavesTheArraysTheControllerHas) {
  const std::pair<std::string, std::string> success{"OK", "ATTR_VALUE_STATUS_SUCCESS"};
  for (const Write& write : kWrites) {
    SCOPED_TRACE(write.what);
    const std::string controller = std::string("AC:") + write.serial;
    ASSERT_TRUE(Session().Open(controller));
    const json before = ControllerShown(controller);
    ASSERT_EQ(WebTest::ArraysOf(before), (std::vector<std::string>{"A:0,1:0", "B:2,3:2", "C:4,5:3"}));
    const std::string b = ArrayId(before, "B:");

    std::string target = write.on == Write::kController ? controller : b;
    if (write.on == Write::kLogicalDriveOfB) target = controller + ",LD:2";
    if (write.on == Write::kNewArray) {
      ASSERT_EQ(Perform(controller, "OPERATION_WRITE_CREATE_ARRAY", Drives(write.serial, {6, 7})), success);
      target = ArrayId(ControllerShown(controller), "D:6,7:");
      ASSERT_FALSE(target.empty());
    }
    ASSERT_EQ(Perform(target, write.operation, write.arguments(write.serial)), success);

    const json left = ControllerShown(controller);
    EXPECT_EQ(WebTest::ArraysOf(left), write.left);
    EXPECT_EQ(OfferedToNewArray(left), DriveIds(write.serial, write.offered));
    if (write.takesB) {
      // A page that still shows B sends its tasks for it, some naming a
      // free drive: each is refused as no longer present, and nothing
      // changes.
      const std::pair<const char*, std::string> stale[] = {
          {"OPERATION_WRITE_CREATE_LOGICAL_DRIVE", Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1")},
          {"OPERATION_WRITE_EXPAND_ARRAY",
           Set("ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL") + Drives(write.serial, {8})},
          {"OPERATION_WRITE_MANAGE_SPARE_DRIVE",
           Set("ATTR_NAME_SPARE_REBUILD_MODE", "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED") +
               Drives(write.serial, {8})},
          {"OPERATION_WRITE_DELETE_ARRAY", ""},
      };
      for (const auto& [operation, arguments] : stale)
        EXPECT_EQ(Perform(b, operation, arguments), (std::pair<std::string, std::string>{"ID", ""}))
            << operation;
      EXPECT_EQ(WebTest::ArraysOf(ControllerShown(controller)), write.left);
    }

    // The controller finishes what it transforms; the page reads the
    // controllers again while the tree shows it running.
    SelkSim::Control::AdvanceClock(int64_t(24) * 3600 * 1000);
    Session().Poll();
    const json done = ControllerShown(controller);
    EXPECT_EQ(WebTest::ArraysOf(done), write.done);
    EXPECT_EQ(OfferedToNewArray(done), DriveIds(write.serial, write.offeredDone));
  }
}

TEST_F(TreeAfterWritesTest, ALogicalWriteAfterAnUnseenReshapeShowsTheDrivesFreed) {
  const std::pair<std::string, std::string> success{"OK", "ATTR_VALUE_STATUS_SUCCESS"};
  for (const Unseen& unseen : kUnseen) {
    SCOPED_TRACE(unseen.what);
    const std::string controller = std::string("AC:") + unseen.serial;
    ASSERT_TRUE(Session().Open(controller));
    const std::string b = ArrayId(ControllerShown(controller), "B:");
    ASSERT_EQ(
        Perform(unseen.onController ? controller : b, unseen.reshape, unseen.reshapeArguments(unseen.serial)),
        success);
    // The controller finishes while the page polls no more.
    SelkSim::Control::AdvanceClock(int64_t(24) * 3600 * 1000);
    ASSERT_EQ(Perform(controller + unseen.target, unseen.operation, unseen.arguments), success);

    const json left = ControllerShown(controller);
    EXPECT_EQ(WebTest::ArraysOf(left), unseen.arrays);
    EXPECT_EQ(OfferedToNewArray(left), DriveIds(unseen.serial, unseen.offered));
  }
}

}  // namespace

}  // namespace TreeAfterWritesFile
