// Mirror and parity groups of logical drives as the simulated controller lays
// them out, and the replies that must not give groups.

#include <gtest/gtest.h>

#include <vector>

#include "discovery/DriveGroupDiscovery.h"
#include "registry/Startup.h"
#include "schema/ArrayController.h"
#include "schema/DriveGroup.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Lays out arrays and logical drives on a simulated controller, sets the RAID attribute on a
// logical drive by hand and runs the mirror and parity group discoveries on it. The published
// groups are read back as a vector indexed by group number, each entry holding drive numbers in
// their published order, so a comparison checks numbering and order as well as membership. Other
// tests take away the pair information, make a command fail or use drive numbers too high for the
// pair table, and expect no groups. The last test feeds the three-way split directly, without a
// controller.
typedef std::vector<std::vector<unsigned>> Groups;

// The group discoveries are left out on purpose: DiscoverGroups runs them later, once the RAID
// attribute is set.
const std::vector<std::string> kArraysAndLogicalDrives = {"OPERATION_DISCOVER_ARRAYS",
                                                          "OPERATION_DISCOVER_LOGICAL_DRIVES"};

// Copies the list in its own order, without sorting, because the order of drives within a group is
// part of what the tests compare.
std::vector<unsigned> Drives(Common::list<unsigned short>& list) {
  std::vector<unsigned> drives;
  for (Common::list<unsigned short>::iterator it = list.Begin(); it != list.End(); ++it)
    drives.push_back(*it);
  return drives;
}

// The groups of the type under the logical drive, by group number.
Groups GroupsOf(const DevicePtr& logicalDrive, const char* type) {
  Groups groups;
  for (const DevicePtr& child : ChildrenOfType(logicalDrive, type)) {
    // The type picks both the number attribute and the class to cast to. The casts are to
    // references, so a child of another class throws std::bad_cast instead of being skipped.
    const bool mirror = std::string(type) == "ATTR_VALUE_TYPE_MIRROR_GROUP";
    const unsigned number =
        std::stoul(Text(child, mirror ? "ATTR_NAME_MIRROR_GROUP_NUMBER" : "ATTR_NAME_PARITY_GROUP_NUMBER"));
    // Children may come in any order, so the vector grows to fit the highest number seen. A
    // skipped number stays behind as an empty group: group 1 alone gives {{}, {...}}, which does
    // not equal a list of one group.
    if (groups.size() <= number) groups.resize(number + 1);
    groups[number] = mirror ? Drives(dynamic_cast<Schema::MirrorGroup&>(*child).GetDriveNumbers())
                            : Drives(dynamic_cast<Schema::ParityGroup&>(*child).GetDriveNumbers());
  }
  return groups;
}

// The logical drive of the number anywhere under the controller.
DevicePtr LogicalDrive(const DevicePtr& controller, unsigned number) {
  for (const DevicePtr& array : ChildrenOfType(controller, "ATTR_VALUE_TYPE_ARRAY")) {
    DevicePtr found = ChildWith(array, "ATTR_NAME_DRIVE_NUMBER", std::to_string(number));
    if (found.Get() != nullptr) return found;
  }
  // An empty pointer means no array holds the number; callers assert on it before they use the
  // drive.
  return DevicePtr();
}

// Runs both group discoveries on the logical drive with the RAID level that
// the logical-drive information read would have set.
void DiscoverGroups(const DevicePtr& logicalDrive, const char* raid) {
  // The attribute has to be in place before the operations run, since the layout of the groups
  // depends on the RAID level.
  logicalDrive->SetAttribute(Core::Attribute("ATTR_NAME_RAID", raid));
  // Both operations run for every level passed in, mirror first. The one that does not fit the
  // level must still succeed and simply publish nothing. Each raw pointer is handed to a shared
  // pointer in the loop body, which then owns it.
  for (Core::DeviceOperation* operation :
       {static_cast<Core::DeviceOperation*>(new Operations::DiscoverMirrorGroup()),
        static_cast<Core::DeviceOperation*>(new Operations::DiscoverParityGroup())}) {
    EXPECT_THAT(logicalDrive->Perform(Common::shared_ptr<Core::DeviceOperation>(operation)), Succeeded());
  }
}

json Ld(unsigned number, const char* raid) { return {{"number", number}, {"raid", raid}}; }

TEST(DriveGroupDiscovery, EachRaidLevelGetsTheGroupsOfItsLayout) {
  EnableStartupOperations(false);
  json l50 = Ld(4, "50");
  // Two parity groups split the six drives 15 to 20 into two runs of three; the eight drives of
  // the RAID 60 set below split into two runs of four.
  l50["parityGroups"] = 2;
  json l60 = Ld(5, "60");
  l60["parityGroups"] = 2;
  // The arrays use drives 0 to 31 without overlap, so a drive number in a result points to one
  // array only.
  const DevicePtr controller = LoadOneController(
      ControllerEstate(json::array({ArrayOf({0, 1}, json::array({Ld(0, "1")})),
                                    ArrayOf({2, 3, 4, 5}, json::array({Ld(1, "10")})),
                                    ArrayOf({6, 7, 8}, json::array({Ld(2, "1TMZ")})),
                                    ArrayOf({9, 10, 11, 12, 13, 14}, json::array({Ld(3, "10TMZ")})),
                                    ArrayOf({15, 16, 17, 18, 19, 20}, json::array({l50})),
                                    ArrayOf({21, 22, 23, 24, 25, 26, 27, 28}, json::array({l60})),
                                    ArrayOf({29, 30, 31}, json::array({Ld(6, "5")}))}),
                       32));
  ReenumerateOnly(controller, kArraysAndLogicalDrives);

  // Expected groups stand in group number order. Two-way mirrors put the lower half of the drives
  // in group 0: drives 2 to 5 give {2, 3} and {4, 5}. Three-way mirrors run the other way, with
  // the highest drives first: 6 to 8 give {8}, {7}, {6}. Plain RAID 5 has neither kind of group.
  const struct {
    unsigned number;
    const char* raid;
    Groups mirror;
    Groups parity;
  } cases[] = {
      {0, "ATTR_VALUE_RAID_1", {{0}, {1}}, {}},
      {1, "ATTR_VALUE_RAID_10", {{2, 3}, {4, 5}}, {}},
      {2, "ATTR_VALUE_RAID_1TMZ", {{8}, {7}, {6}}, {}},
      {3, "ATTR_VALUE_RAID_10ADM", {{13, 14}, {11, 12}, {9, 10}}, {}},
      {4, "ATTR_VALUE_RAID_50", {}, {{15, 16, 17}, {18, 19, 20}}},
      {5, "ATTR_VALUE_RAID_60", {}, {{21, 22, 23, 24}, {25, 26, 27, 28}}},
      {6, "ATTR_VALUE_RAID_5", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raid);
    const DevicePtr logicalDrive = LogicalDrive(controller, c.number);
    ASSERT_NE(nullptr, logicalDrive.Get());
    DiscoverGroups(logicalDrive, c.raid);
    // Both kinds are compared for each level, so a mirror that also got parity groups, or the
    // reverse, fails here.
    EXPECT_EQ(c.mirror, GroupsOf(logicalDrive, "ATTR_VALUE_TYPE_MIRROR_GROUP"));
    EXPECT_EQ(c.parity, GroupsOf(logicalDrive, "ATTR_VALUE_TYPE_PARITY_GROUP"));
  }
  const DevicePtr first = LogicalDrive(controller, 0);
  EXPECT_NE(nullptr,
            ChildWith(first, "ATTR_NAME_UNIQUE_ID", Text(first, "ATTR_NAME_UNIQUE_ID") + ",MG:1").Get());

  // Groups follow the logical drive through re-enumerations; a logical drive
  // that lost its RAID level keeps none.
  ReenumerateOnly(controller, {"OPERATION_DISCOVER_ARRAYS", "OPERATION_DISCOVER_LOGICAL_DRIVES",
                               "OPERATION_DISCOVER_MIRROR_GROUPS", "OPERATION_DISCOVER_PARITY_GROUPS"});
  // The logical drive is looked up again after the re-enumeration instead of being reached through
  // a pointer kept from before.
  EXPECT_EQ(2u, ChildrenOfType(LogicalDrive(controller, 4), "ATTR_VALUE_TYPE_PARITY_GROUP").size());
  // Groups from the earlier runs are still published at this point, so the next re-enumeration has
  // to remove them, not just refrain from adding new ones.
  LogicalDrive(controller, 1)->SetAttribute(Core::Attribute("ATTR_NAME_RAID", ""));
  ReenumerateOnly(controller, {"OPERATION_DISCOVER_ARRAYS", "OPERATION_DISCOVER_LOGICAL_DRIVES",
                               "OPERATION_DISCOVER_MIRROR_GROUPS", "OPERATION_DISCOVER_PARITY_GROUPS"});
  EXPECT_TRUE(ChildrenOfType(LogicalDrive(controller, 1), "ATTR_VALUE_TYPE_MIRROR_GROUP").empty());
}

// Two causes with the same outcome: a controller that does not offer the pair information, and one
// whose command fails. In both the discoveries must succeed with no mirror group, which
// DiscoverGroups and the emptiness checks cover together.
TEST(DriveGroupDiscovery, NoGroupsWithoutThePairInformation) {
  json estate = ControllerEstate(json::array({ArrayOf({0, 1}, json::array({Ld(0, "1")}))}));
  estate["controllers"][0]["mirrorPairInfo"] = false;
  EnableStartupOperations(false);
  DevicePtr controller = LoadOneController(estate);
  ReenumerateOnly(controller, kArraysAndLogicalDrives);
  DevicePtr logicalDrive = LogicalDrive(controller, 0);
  ASSERT_NE(nullptr, logicalDrive.Get());
  DiscoverGroups(logicalDrive, "ATTR_VALUE_RAID_1");
  EXPECT_TRUE(GroupsOf(logicalDrive, "ATTR_VALUE_TYPE_MIRROR_GROUP").empty());

  // A failed command publishes nothing and still succeeds.
  controller = LoadOneController(ControllerEstate(json::array({ArrayOf({0, 1}, json::array({Ld(0, "1")}))})));
  ReenumerateOnly(controller, kArraysAndLogicalDrives);
  logicalDrive = LogicalDrive(controller, 0);
  ASSERT_NE(nullptr, logicalDrive.Get());
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  SELK_HANDLE handle =
      static_cast<ConcreteBMICDevice&>(dynamic_cast<Schema::ArrayController&>(*controller)).GetHandle();
  // The fault hits just the next command on this handle, so it is armed right before the
  // discovery. A command sent in between would use it up, and the mirror discovery would then get
  // a good reply.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
  DiscoverGroups(logicalDrive, "ATTR_VALUE_RAID_1");
  EXPECT_TRUE(GroupsOf(logicalDrive, "ATTR_VALUE_TYPE_MIRROR_GROUP").empty());
}

// Drive 255 still fits the pair table and drive 256 does not. One drive outside is enough to
// refuse the whole logical drive: the mirror of 255 and 256 gets no groups at all, not a lone
// group with 255 in it.
TEST(DriveGroupDiscovery, DrivesBeyondThePairTableGiveNoGroups) {
  json controller = Controller("PENRITH", "PCTL-BIG", 3);
  controller["maxPhysicalDrives"] = 512;
  controller["physicalDrives"] = json::array({{{"number", 10}},
                                              {{"number", 11}},
                                              {{"number", 255}},
                                              {{"number", 256}},
                                              {{"number", 300}},
                                              {{"number", 301}},
                                              {{"number", 302}}});
  json l50 = Ld(2, "50");
  l50["parityGroups"] = 2;
  controller["arrays"] = json::array(
      {ArrayOf({10, 11}, json::array({Ld(0, "1")})), ArrayOf({255, 256}, json::array({Ld(1, "1")}))});
  EnableStartupOperations(false);
  const DevicePtr device = LoadOneController(OneControllerEstate(controller));
  ReenumerateOnly(device, kArraysAndLogicalDrives);

  const DevicePtr inside = LogicalDrive(device, 0);
  ASSERT_NE(nullptr, inside.Get());
  DiscoverGroups(inside, "ATTR_VALUE_RAID_1");
  // The mirror of drives 10 and 11 on the same controller does get its groups, so the empty result
  // further down comes from the drive numbers and not from the large controller.
  EXPECT_EQ((Groups{{10}, {11}}), GroupsOf(inside, "ATTR_VALUE_TYPE_MIRROR_GROUP"));

  const DevicePtr beyond = LogicalDrive(device, 1);
  ASSERT_NE(nullptr, beyond.Get());
  DiscoverGroups(beyond, "ATTR_VALUE_RAID_1");
  EXPECT_TRUE(GroupsOf(beyond, "ATTR_VALUE_TYPE_MIRROR_GROUP").empty());
}

TEST(DriveGroupDiscovery, ThreeWaySetsMustEachHoldThreeDrives) {
  // In the interleaved case set 0 holds drives 1, 3, 5 and set 1 holds 0, 2, 4. Group 0 takes the
  // last drive of each set in set order, {5, 4}; group 1 takes the middle ones, {3, 2}; group 2
  // the first, {1, 0}. A total divisible by three is not enough: two plus four drives make six and
  // are still refused, as is a gap in the set numbers.
  const struct {
    const char* what;
    std::vector<std::pair<unsigned, unsigned>> entries;  // drive, set
    Groups groups;                                       // empty: refused
  } cases[] = {
      {"one set", {{0, 0}, {1, 0}, {2, 0}}, {{2}, {1}, {0}}},
      {"two sets interleaved", {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}}, {{5, 4}, {3, 2}, {1, 0}}},
      {"set number 96", {{0, 96}, {1, 96}, {2, 96}}, {}},
      {"count not a multiple of three", {{0, 0}, {1, 0}, {2, 0}, {3, 1}}, {}},
      {"a set of two and a set of four", {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, {}},
      {"sets 0 and 2, set 1 empty", {{0, 0}, {1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 2}}, {}},
      {"no drives", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Common::list<MirrorPairEntry> entries;
    for (const auto& [drive, set] : c.entries)
      entries.PushBack(MirrorPairEntry{(unsigned short)drive, uint16_t(set)});
    // Fresh lists for each case, so that drives left from an earlier split cannot pass for a
    // result.
    Common::list<unsigned short> groups[3];
    const bool split = SplitThreeWayMirror(entries, groups);
    if (c.groups.empty()) {
      EXPECT_FALSE(split);
      // A refusal must leave the three lists empty; a caller never gets a partial split to
      // publish.
      for (auto& group : groups) EXPECT_TRUE(group.IsEmpty());
    } else {
      ASSERT_TRUE(split);
      EXPECT_EQ(c.groups, (Groups{Drives(groups[0]), Drives(groups[1]), Drives(groups[2])}));
    }
  }
}

}  // namespace
