// The device-diagnostic read of logical drives of several RAID levels on the
// simulated controller: the reads each level gets, the assigned drives that
// limit the status counters, the mirror partners and parity groups as the
// controller lays them out, a read that meets failed commands, the volume
// profile of the family that keeps one, and the drive maps and volume-profile
// command those reads use.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Any.h"
#include "diagnostics/LogicalDriveDriveMaps.h"
#include "diagnostics/LogicalDriveVisit.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "operations/read/LogicalDriveRead.h"
#include "registry/Startup.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDrive.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Operations that ReenumerateOnly runs in these tests: arrays become children of the controller
// and logical drives children of the arrays, which is the path LdVisitDrive walks. Nothing else
// about a logical drive is read by them here, so a test that needs the RAID level in the model
// sets it or reads it itself.
const std::vector<std::string> kLdVisitDiscovery = {"OPERATION_DISCOVER_ARRAYS",
                                                    "OPERATION_DISCOVER_LOGICAL_DRIVES"};

// Builds the estate's entry for one logical drive. The level is plain text such as "5" here, while
// the model holds the same level as "ATTR_VALUE_RAID_5".
json LdVisitLd(unsigned number, const char* raid) { return {{"number", number}, {"raid", raid}}; }

// Looks through the controller's arrays for the logical drive and returns the first match. An
// empty pointer means that no array holds the number, so callers assert on Get() before they use
// the drive.
DevicePtr LdVisitDrive(const DevicePtr& controller, unsigned number) {
  for (const DevicePtr& array : ChildrenOfType(controller, "ATTR_VALUE_TYPE_ARRAY")) {
    DevicePtr found = ChildWith(array, "ATTR_NAME_DRIVE_NUMBER", std::to_string(number));
    if (found.Get() != nullptr) return found;
  }
  return DevicePtr();
}

// Returns the first child with that name, or an empty node when there is none. LdVisitPositions
// accepts the empty node and gives an empty list for it.
NodePtr LdVisitMember(const NodePtr& structure, const std::string& name) {
  for (const NodePtr& child : Children(structure)) {
    if (Attr(child, "ATTR_NAME_NAME") == name) return child;
  }
  return NodePtr();
}

// Whether a node is a command-status record (its children are errors).
bool LdVisitFailed(const NodePtr& node) {
  // One error child is enough. A node without children counts as not failed, so a structure that
  // shows nothing still passes as a completed read.
  for (const NodePtr& child : Children(node)) {
    if (Kind(child) == "ATTR_NAME_ERROR") return true;
  }
  return false;
}

// The positions of the index nodes under a member.
std::vector<unsigned> LdVisitPositions(const NodePtr& member) {
  std::vector<unsigned> positions;
  // A member that was not found gives the same empty list as a member without index nodes, so a
  // comparison with the expected drives fails instead of crashing the test.
  if (member.Get() == nullptr) return positions;
  for (const NodePtr& child : Children(member))
    positions.push_back(std::stoul(Attr(child, "ATTR_NAME_VALUE")));
  return positions;
}

// Position -> what its entry means ("ATTR_NAME_ASSOCIATION" gives the
// partner's device number, "ATTR_NAME_PARITY_GROUP" the group).
std::map<unsigned, std::pair<std::string, unsigned>> LdVisitPairs(const NodePtr& member) {
  // Keyed by position, so iteration runs in ascending order and can be compared with the ascending
  // drive lists of the test. Two nodes with the same position would leave just the later one.
  std::map<unsigned, std::pair<std::string, unsigned>> pairs;
  for (const NodePtr& child : Children(member)) {
    const Core::AttributeMap map = child->second.AsMap();
    // The meta value is itself an attribute boxed inside the node's attribute: its name tells the
    // meaning, its value holds the number. The entry is dereferenced straight away, so the
    // children passed in have to carry ATTR_NAME_META_VALUE.
    const Core::Attribute* meta =
        Common::AnyCast<Core::Attribute>(map.Find("ATTR_NAME_META_VALUE")->second.Box());
    const Core::AttributeMap inner = meta->second.AsMap();
    // The number is either the value of the first entry of a nested map or, when that map is
    // empty, the plain value itself. Copying it into a std::string keeps the text beyond the end
    // of this statement.
    const std::string value = inner.Begin() != inner.End() ? inner.Begin()->second.ToString().CStr()
                                                           : meta->second.ToString().CStr();
    pairs[std::stoul(Attr(child, "ATTR_NAME_VALUE"))] = {meta->first.CStr(), unsigned(std::stoul(value))};
  }
  return pairs;
}

// The estate: logical drives of five levels on one controller.
json LdVisitEstate() {
  // Two parity groups over the six drives of this logical drive make three drives per group, the
  // {0: 3, 1: 3} that the RAID 50 check counts.
  json l50 = LdVisitLd(3, "50");
  l50["parityGroups"] = 2;
  // The arrays take drives 0 to 18 in turn and share none, so a position in a dump belongs to
  // exactly one of the five logical drives. Changing a drive list here means changing the table in
  // EachRaidLevelGetsItsReadsAndItsDrives too.
  return ControllerEstate(json::array({ArrayOf({0, 1}, json::array({LdVisitLd(0, "1")})),
                                       ArrayOf({2, 3, 4}, json::array({LdVisitLd(1, "5")})),
                                       ArrayOf({5, 6, 7, 8}, json::array({LdVisitLd(2, "10")})),
                                       ArrayOf({9, 10, 11, 12, 13, 14}, json::array({l50})),
                                       ArrayOf({15, 16, 17, 18}, json::array({LdVisitLd(4, "6")}))}),
                          20);
}

// Runs the diagnostic read once per level and checks first which nodes came back, then that the
// configuration, the status counters and the pair table agree on the logical drive's members.
TEST(LogicalDriveVisit, EachRaidLevelGetsItsReadsAndItsDrives) {
  EnableStartupOperations(false);
  const DevicePtr controller = LoadOneController(LdVisitEstate());
  ASSERT_NE(nullptr, controller.Get());
  ReenumerateOnly(controller, kLdVisitDiscovery);
  const struct {
    unsigned number;
    const char* raid;
    std::vector<unsigned> drives;
    // True where a MIRROR_DRIVE_PAIR_INFO node is expected. RAID 50 belongs there as well as RAID
    // 1 and 10, although its entries name parity groups and not partners.
    bool pairs;
  } cases[] = {
      {0, "ATTR_VALUE_RAID_1", {0, 1}, true},
      {1, "ATTR_VALUE_RAID_5", {2, 3, 4}, false},
      {2, "ATTR_VALUE_RAID_10", {5, 6, 7, 8}, true},
      {3, "ATTR_VALUE_RAID_50", {9, 10, 11, 12, 13, 14}, true},
      {4, "ATTR_VALUE_RAID_6", {15, 16, 17, 18}, false},
  };
  for (const auto& c : cases) {
    // Names the level in failure messages. A failed ASSERT inside the loop ends the whole test, so
    // the levels after it are then not tried.
    SCOPED_TRACE(c.raid);
    const DevicePtr drive = LdVisitDrive(controller, c.number);
    ASSERT_NE(nullptr, drive.Get());
    // Just the two discovery operations have run, so the test puts the level into the model itself
    // before the read.
    drive->SetAttribute(Core::Attribute("ATTR_NAME_RAID", c.raid));
    const Core::OperationReturn result = Perform<Operations::ReadDeviceDiagnosticInfo>(drive);
    EXPECT_THAT(result, Succeeded());
    const NodePtr root = DiagnosticRoot(result);
    ASSERT_NE(nullptr, root.Get());
    EXPECT_EQ("ATTR_VALUE_TYPE_LOGICAL_DRIVE", Attr(root, "ATTR_NAME_TYPE"));
    // The order matters as much as the names: the checks below take the configuration as child 1,
    // the status as child 2 and the pair table as child 3.
    std::vector<std::string> expected = {"IDENTIFY_LOGICAL_DRIVE", "LOGICAL_DRIVE_CONFIG",
                                         "LOGICAL_DRIVE_STATUS"};
    if (c.pairs) expected.push_back("MIRROR_DRIVE_PAIR_INFO");
    expected.push_back("VPD_PAGE_80");
    expected.push_back("VPD_PAGE_83");
    // Fatal, because a missing or moved node would make the indexing below look at the wrong
    // structure or past the end.
    ASSERT_EQ(expected, ChildNames(root));
    // Every read came back: structure nodes, none a command status.
    for (const NodePtr& child : Children(root))
      EXPECT_FALSE(LdVisitFailed(child)) << Attr(child, "ATTR_NAME_NAME");

    // The configuration names the level and its drives as the model holds
    // them.
    const NodePtr config = Children(root)[1];
    EXPECT_EQ(std::make_pair(std::string("ATTR_NAME_RAID"), std::string(c.raid)),
              Meta(LdVisitMember(config, "wFaultToleranceMode")));
    // The same members have to come out of both assignment maps, in ascending order.
    EXPECT_EQ(c.drives, LdVisitPositions(LdVisitMember(config, "pbBigDriveAssignmentMap")));
    EXPECT_EQ(c.drives, LdVisitPositions(LdVisitMember(config, "dwDriveAssignmentMap")));
    // The configuration's drives limit the status counters.
    const NodePtr status = Children(root)[2];
    EXPECT_EQ(c.drives, LdVisitPositions(LdVisitMember(status, "wReadErrorCount")));
    EXPECT_EQ(c.drives, LdVisitPositions(LdVisitMember(status, "pwBigRemapCount")));
    // A healthy unit names no rebuilding drive.
    EXPECT_FALSE(Has(LdVisitMember(status, "bDriveRebuilding"), "ATTR_NAME_ASSOCIATION"));
    // Without a pair read, child 3 is VPD_PAGE_80, so the remaining checks would search the wrong
    // node.
    if (!c.pairs) continue;

    const auto pairs = LdVisitPairs(LdVisitMember(Children(root)[3], "pwPairedDrive"));
    std::vector<unsigned> positions;
    // The map hands out positions in ascending order, as c.drives lists them, so the vectors can
    // be compared directly. An entry for a drive outside the logical drive would show up as an
    // extra position.
    for (const auto& [position, meaning] : pairs) positions.push_back(position);
    EXPECT_EQ(c.drives, positions);
    const std::set<unsigned> members(c.drives.begin(), c.drives.end());
    std::map<unsigned, unsigned> groupSizes;
    for (const auto& [position, meaning] : pairs) {
      // For RAID 50 the number is a group, so it is counted and the partner checks below are
      // skipped. Group 0 or 1 is no drive of this logical drive and would fail the membership
      // test.
      if (std::string(c.raid) == "ATTR_VALUE_RAID_50") {
        EXPECT_EQ("ATTR_NAME_PARITY_GROUP", meaning.first);
        ++groupSizes[meaning.second];
        continue;
      }
      // Partners are other drives of the logical drive, paired both ways.
      EXPECT_EQ("ATTR_NAME_ASSOCIATION", meaning.first);
      EXPECT_TRUE(members.count(meaning.second)) << position;
      EXPECT_NE(position, meaning.second);
      // If the entry of drive 5 names drive 7, the entry of drive 7 has to name drive 5. The call
      // to at() throws when the partner has no entry of its own.
      EXPECT_EQ(position, pairs.at(meaning.second).second);
    }
    if (std::string(c.raid) == "ATTR_VALUE_RAID_50") {
      // Drives 9 to 14 fall into groups numbered from 0, three in each. A third group or an uneven
      // split makes the maps differ.
      EXPECT_EQ((std::map<unsigned, unsigned>{{0, 3}, {1, 3}}), groupSizes);
    }
  }
}

// Uses a RAID 1 drive, a level that gets the pair read in the test above, so that the missing node
// comes from the controller's setting and not from the level.
TEST(LogicalDriveVisit, NoPairReadWhereTheControllerLacksIt) {
  json estate = ControllerEstate(json::array({ArrayOf({0, 1}, json::array({LdVisitLd(0, "1")}))}));
  // Turns off the pair table of this one simulated controller. It has to be set before the estate
  // is loaded.
  estate["controllers"][0]["mirrorPairInfo"] = false;
  EnableStartupOperations(false);
  const DevicePtr controller = LoadOneController(estate);
  ASSERT_NE(nullptr, controller.Get());
  ReenumerateOnly(controller, kLdVisitDiscovery);
  const DevicePtr drive = LdVisitDrive(controller, 0);
  ASSERT_NE(nullptr, drive.Get());
  drive->SetAttribute(Core::Attribute("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"));
  // The pair node is absent altogether; no failed status node stands in its place.
  EXPECT_EQ((std::vector<std::string>{"IDENTIFY_LOGICAL_DRIVE", "LOGICAL_DRIVE_CONFIG",
                                      "LOGICAL_DRIVE_STATUS", "VPD_PAGE_80", "VPD_PAGE_83"}),
            ChildNames(DiagnosticRoot(Perform<Operations::ReadDeviceDiagnosticInfo>(drive))));
}

// Makes the first two commands of the read fail and checks that their nodes keep name and place
// but hold a status, while the later reads still complete.
TEST(LogicalDriveVisit, FailedCommandsLeaveTheirStatusAndTheReadGoesOn) {
  EnableStartupOperations(false);
  const DevicePtr controller = LoadOneController(LdVisitEstate());
  ASSERT_NE(nullptr, controller.Get());
  ReenumerateOnly(controller, kLdVisitDiscovery);
  const DevicePtr drive = LdVisitDrive(controller, 0);
  ASSERT_NE(nullptr, drive.Get());
  drive->SetAttribute(Core::Attribute("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"));

  SelkSim::Control::Fault fault;
  // Sense key 0x05 is an illegal request in SCSI, and additional sense code 0x24 an invalid field
  // in the command block. Both values are looked for again in the dumped status below.
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  // The fault is queued by controller handle. The reference form of dynamic_cast throws if the
  // device is no array controller, so a wrong device ends the test here.
  SELK_HANDLE handle =
      static_cast<ConcreteBMICDevice&>(dynamic_cast<Schema::ArrayController&>(*controller)).GetHandle();
  // Queued after discovery and directly before the read, so that no earlier command uses the
  // faults up. The count of 2 covers the identify and the configuration read, which relies on
  // these being the first commands sent.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 2, fault));
  const Core::OperationReturn result = Perform<Operations::ReadDeviceDiagnosticInfo>(drive);
  EXPECT_THAT(result, Succeeded());
  const NodePtr root = DiagnosticRoot(result);
  // The list is the same as for a read without faults: a failed command does not remove or rename
  // its node. It is fatal because children 0 to 5 are indexed below.
  ASSERT_EQ(
      (std::vector<std::string>{"IDENTIFY_LOGICAL_DRIVE", "LOGICAL_DRIVE_CONFIG", "LOGICAL_DRIVE_STATUS",
                                "MIRROR_DRIVE_PAIR_INFO", "VPD_PAGE_80", "VPD_PAGE_83"}),
      ChildNames(root));
  const std::vector<NodePtr> children = Children(root);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(LdVisitFailed(children[i]));
    // The status parts take the place of the structure's members. This order is what makes index 2
    // the sense key and index 3 the additional sense code in the two checks that follow.
    EXPECT_EQ((std::vector<std::string>{"wCommandStatus", "bScsiStatus", "bSenseKey", "bASC", "bASCQ"}),
              ChildNames(children[i]));
    EXPECT_EQ("0x05", Attr(Children(children[i])[2], "ATTR_NAME_VALUE"));
    EXPECT_EQ("0x24", Attr(Children(children[i])[3], "ATTR_NAME_VALUE"));
  }
  // The status came back, but without the configuration no drive is the
  // logical drive's: no counter and no pair is shown.
  EXPECT_FALSE(LdVisitFailed(children[2]));
  EXPECT_TRUE(Children(LdVisitMember(children[2], "wReadErrorCount")).empty());
  EXPECT_FALSE(LdVisitFailed(children[3]));
  EXPECT_FALSE(LdVisitFailed(children[4]));
  EXPECT_FALSE(LdVisitFailed(children[5]));
  EXPECT_TRUE(Children(LdVisitMember(children[3], "pwPairedDrive")).empty());
}

// Puts two reads into a known hour of a known day, then looks for them in the profile that the
// diagnostic read fetches. The second half loads the same estate as another model and expects no
// profile node.
TEST(LogicalDriveVisit, TheVolumeProfileOfTheFamilyThatKeepsOne) {
  json estate = ControllerEstate(json::array({ArrayOf({0, 1, 2}, json::array({LdVisitLd(0, "5")}))}));
  estate["controllers"][0]["model"] = "DRAVIN";
  EnableStartupOperations(false);
  const DevicePtr controller = LoadOneController(estate);
  ASSERT_NE(nullptr, controller.Get());
  // Checked early, so that a model name the estate does not turn into this controller name shows
  // up here and not later as a missing profile node.
  ASSERT_EQ("ATTR_VALUE_CONTROLLER_NAME_DRAVIN", Text(controller, "ATTR_NAME_CONTROLLER_NAME"));
  ReenumerateOnly(controller, kLdVisitDiscovery);
  const DevicePtr drive = LdVisitDrive(controller, 0);
  ASSERT_NE(nullptr, drive.Get());
  drive->SetAttribute(Core::Attribute("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"));

  // Two block reads the controller carries out in the third hour of day 1.
  SelkSim::Control::AdvanceClock((24 + 2) * 3600 * 1000 - SelkSim::Control::ClockMilliseconds());
  // The clock was moved by the difference to 26 hours, 93,600,000 ms, so time that loading and
  // discovery already used does not shift the result. Both reads fall into the same hour and add
  // up to a count of 2.
  for (uint32_t block : {0u, 7u}) {
    // The first argument is the logical drive's address and the second the block number, the order
    // in which the request checks of TheVolumeProfileBlockGrowsToTheRememberedSizeOnly find them.
    SenseLogicalDriveCommand<ReadLogicalDriveTrait> read(0, block, 0);
    ASSERT_TRUE(read.Perform(&dynamic_cast<BMICDevice&>(*drive)));
  }
  const NodePtr root = DiagnosticRoot(Perform<Operations::ReadDeviceDiagnosticInfo>(drive));
  // The profile comes between the status and the VPD pages. A RAID 5 drive has no pair node, which
  // is why the profile is child 3 below.
  ASSERT_EQ(
      (std::vector<std::string>{"IDENTIFY_LOGICAL_DRIVE", "LOGICAL_DRIVE_CONFIG", "LOGICAL_DRIVE_STATUS",
                                "VOLUME_PROFILE_DATA_TOTAL", "VPD_PAGE_80", "VPD_PAGE_83"}),
      ChildNames(root));
  const NodePtr profile = Children(root)[3];
  // The length the command asks for when no larger size is remembered for the controller.
  EXPECT_EQ("24368", Attr(profile, "ATTR_NAME_SIZE"));
  const NodePtr records = LdVisitMember(profile, "volumeProfileData");
  ASSERT_EQ(14u, Children(records).size());
  // Record 0 is today (day 1), record 1 yesterday (day 0).
  const NodePtr today = Children(records)[0];
  EXPECT_EQ("0x00000001", Attr(LdVisitMember(today, "dwDate"), "ATTR_NAME_VALUE"));
  const std::string reads = Attr(LdVisitMember(today, "qwReadRequest"), "ATTR_NAME_VALUE");
  // Each value prints as "0x", sixteen digits and a space, 19 characters. Four of them less the
  // last space are 75 characters, the first four hours of the day; the 2 stands at index 2, the
  // hour that starts at 26 h.
  EXPECT_EQ("0x0000000000000000 0x0000000000000000 0x0000000000000002 0x0000000000000000",
            reads.substr(0, 4 * 19 - 1));
  // Equal texts mean that the blocks read match the requests hour by hour: two requests, two
  // blocks.
  EXPECT_EQ(reads, Attr(LdVisitMember(today, "qwBlocksRead"), "ATTR_NAME_VALUE"));
  EXPECT_EQ(std::string::npos,
            Attr(LdVisitMember(Children(records)[1], "qwReadRequest"), "ATTR_NAME_VALUE").find("1"));

  // Another family keeps none: nothing is sent for it.
  estate["controllers"][0]["model"] = "PENRITH";
  // Loaded anew from the same estate with just the model changed. The expected list has neither a
  // profile node nor a failed one in its place.
  const DevicePtr other = LoadOneController(estate);
  ReenumerateOnly(other, kLdVisitDiscovery);
  EXPECT_EQ(
      (std::vector<std::string>{"IDENTIFY_LOGICAL_DRIVE", "LOGICAL_DRIVE_CONFIG", "LOGICAL_DRIVE_STATUS",
                                "VPD_PAGE_80", "VPD_PAGE_83"}),
      ChildNames(DiagnosticRoot(Perform<Operations::ReadDeviceDiagnosticInfo>(LdVisitDrive(other, 0)))));
}

// Applies the same rules to the logical drives of a scenario file instead of an estate built in
// code. The levels come from the model here, so the checks are stated in terms of the level and
// not as a table.
TEST(LogicalDriveVisit, EveryLogicalDriveOfTheDefaultEstate) {
  std::string path = __FILE__;
  // Cuts this source file's path before "tests/diagnostics/" and appends the scenario:
  // "/src/tests/diagnostics/X.cpp" gives "/src/selksim/scenarios/default.json". If the directory
  // is not in the path, rfind gives npos, the whole path is kept and the load below fails with its
  // message.
  path = path.substr(0, path.rfind("tests/diagnostics/")) + "selksim/scenarios/default.json";
  std::string error;
  ASSERT_TRUE(SelkSim::Control::LoadScenarioFile(path, &error)) << error;
  EnableStartupOperations(false);
  const DevicePtr root = MakeRoot();
  // Counted because the checks sit inside nested loops: with no controller or no logical drive
  // found they would not run, and the test would pass without having looked at anything.
  unsigned drives = 0;
  unsigned paired = 0;
  for (const DevicePtr& controller : HealthyControllers(root)) {
    ReenumerateOnly(controller, kLdVisitDiscovery);
    for (const DevicePtr& array : ChildrenOfType(controller, "ATTR_VALUE_TYPE_ARRAY")) {
      for (const DevicePtr& drive : ChildrenOfType(array, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
        SCOPED_TRACE(Text(drive, "ATTR_NAME_UNIQUE_ID"));
        // Runs before the diagnostic read, since no level is set by hand in this test. The level
        // in the model is later compared with the one in the dumped configuration.
        EXPECT_THAT(Perform<Operations::ReadLogicalDriveInfo>(drive), Succeeded());
        const Core::OperationReturn result = Perform<Operations::ReadDeviceDiagnosticInfo>(drive);
        EXPECT_THAT(result, Succeeded());
        const std::vector<std::string> names = ChildNames(DiagnosticRoot(result));
        // Three structures and two VPD pages are the least a drive gets. The fatal check also
        // guards names[3] and the iterator ranges taken from both ends.
        ASSERT_GE(names.size(), 5u);
        EXPECT_EQ((std::vector<std::string>{"IDENTIFY_LOGICAL_DRIVE", "LOGICAL_DRIVE_CONFIG",
                                            "LOGICAL_DRIVE_STATUS"}),
                  std::vector<std::string>(names.begin(), names.begin() + 3));
        for (const NodePtr& child : Children(DiagnosticRoot(result))) {
          EXPECT_FALSE(LdVisitFailed(child)) << Attr(child, "ATTR_NAME_NAME");
        }
        EXPECT_EQ(Text(drive, "ATTR_NAME_RAID"),
                  Meta(LdVisitMember(Children(DiagnosticRoot(result))[1], "wFaultToleranceMode")).second);
        // Covers RAID 1 and 10 alone. The first test shows that RAID 50 gets a pair node too, so
        // adding such a drive to the scenario means extending this condition.
        const bool mirrored = Text(drive, "ATTR_NAME_RAID") == "ATTR_VALUE_RAID_10" ||
                              Text(drive, "ATTR_NAME_RAID") == "ATTR_VALUE_RAID_1";
        EXPECT_EQ(mirrored, names[3] == "MIRROR_DRIVE_PAIR_INFO");
        EXPECT_EQ((std::vector<std::string>{"VPD_PAGE_80", "VPD_PAGE_83"}),
                  std::vector<std::string>(names.end() - 2, names.end()));
        ++drives;
        paired += mirrored ? 1 : 0;
      }
    }
  }
  // The estate holds mirrored and parity logical drives.
  EXPECT_GE(drives, 3u);
  EXPECT_GE(paired, 1u);
}

// A transport that remembers reply sizes per trait as a controller does.
class LdVisitSizingController : public ReplyController {
 public:
  // The canned reply is 40000 bytes, more than the longest request of 30000 bytes below, so the
  // reply does not limit the lengths under test.
  LdVisitSizingController() : ReplyController(std::vector<uint8_t>(40000, 0x5A)) {}
  // Looking up an unknown key inserts and returns 0, which therefore stands for "nothing
  // remembered".
  uint32_t GetTraitTransferSize(const uint32_t& key) override { return sizes[key]; }
  void SetTraitTransferSize(const uint32_t& key, const uint32_t& size) override { sizes[key] = size; }
  std::map<uint32_t, uint32_t> sizes;
};

// Checks that the command asks for the larger of its own 24368 bytes and the size remembered for
// its trait, and what is remembered afterwards.
TEST(LogicalDriveVisit, TheVolumeProfileBlockGrowsToTheRememberedSizeOnly) {
  InitialiseDictionary();
  // The sizes are kept per trait, so the test has to seed and read back under the key of the same
  // trait as the command.
  constexpr uint32_t key = TraitKey<ReadVolumeProfileDataTrait>();
  const struct {
    uint32_t remembered;
    // A remembered 30000 is above 24368 and is used. A remembered 1000 is below it and ignored,
    // and 0 means no entry, so both ask for 24368.
    uint32_t sent;
  } cases[] = {{30000, 30000}, {1000, 24368}, {0, 24368}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remembered);
    LdVisitSizingController device;
    // Nothing is stored for 0, so that case starts with an empty map as a newly met controller
    // would.
    if (c.remembered != 0) device.sizes[key] = c.remembered;
    SenseLogicalDriveCommand<ReadVolumeProfileDataTrait> command(6, 0, 0);
    ASSERT_TRUE(command.Perform(&device));
    // One request means the size was settled before sending, with no second attempt at another
    // length.
    ASSERT_EQ(1u, device.requests.size());
    EXPECT_EQ(0xAD, device.requests[0].opcode);
    EXPECT_EQ(6, device.requests[0].address);
    EXPECT_EQ(0u, device.requests[0].blockNumber);
    EXPECT_EQ(c.sent, device.requests[0].length);
    EXPECT_EQ(c.sent, command.GetDataSize());
    // An empty memory takes on 24368, but an existing value stays as it was: after the second case
    // it is still 1000, although 24368 bytes were asked for.
    EXPECT_EQ(c.remembered == 0 ? 24368u : c.remembered, device.sizes[key]);
  }
}

// Reads one status block through controllers of 128 and of 129 drives. The first takes the areas
// at fixed offsets, the second follows the offsets stored in the block, and differing marks in the
// two areas show which one was used.
TEST(LogicalDriveVisit, DriveMapsTakeTheFixedOrTheExtendedArea) {
  // A status block with every fixed area marked and extended areas behind it.
  std::vector<uint8_t> bytes(1536 + 2 * 129 * 3, 0);
  // Stores a 16-bit value low byte first, the order in which the block keeps its counters and
  // offsets.
  const auto put = [&](size_t at, uint16_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
  };
  // A recognisable first byte, so that an extended map whose stored offset is 0 can be seen to
  // start at the beginning of the block.
  bytes[0] = 0x33;
  bytes[811] = 0x01;
  // The last byte of a 16-byte map with its top bit set: 15 * 8 + 7 is drive 127, the highest that
  // the fixed area can hold.
  bytes[971 + 15] = 0x80;
  bytes[1028] = 0x02;
  put(555 + 2 * 127, 44);
  put(1006, 1536);
  put(1010, 1536);
  put(1024, 0);  // the first bytes of the block
  // The extended counters start directly behind the 17-byte map at 1536, at offset 1553.
  put(1014, 1536 + 17);
  bytes[1536] = 0x10;
  bytes[1536 + 16] = 0x80;  // position 135
  // Entry 128 lies at 1553 + 256 = 1809, the last counter of 129. The value 513 is 0x0201, whose
  // differing bytes would expose a swapped order.
  put(1536 + 17 + 2 * 128, 513);
  // The two zeroed structures together have to hold the 2310 bytes copied in, extended areas
  // included. The byte count given to the block is that of both.
  _LOGICAL_DRIVE_STATUS* copy = new _LOGICAL_DRIVE_STATUS[2]();
  std::memcpy(static_cast<void*>(copy), bytes.data(), bytes.size());
  const LogicalDriveStatusBlock block(copy, 2 * sizeof(_LOGICAL_DRIVE_STATUS));

  ReplyController small({});
  // The largest count that still uses the fixed areas; 129 below is the smallest that uses the
  // extended ones.
  small.maxPhysical = 128;
  const ReplacementDriveMap fixedReplacement(small, block);
  EXPECT_EQ(16u, fixedReplacement.ByteCount());
  EXPECT_EQ(128u, fixedReplacement.BitCount());
  EXPECT_TRUE(fixedReplacement.Test(0));
  EXPECT_TRUE(ReplacedMarkedOKDriveMap(small, block).Test(127));
  EXPECT_TRUE(RedundantPathFailureDriveMap(small, block).Test(1));
  RemapCountArray fixedRemaps(small, block);
  EXPECT_EQ(128u, fixedRemaps.BitCount());
  EXPECT_EQ(44, fixedRemaps.EntryAddress(127)[0]);
  // Valid entries are 0 to 127. One past the end gives a null pointer, not an address behind the
  // area.
  EXPECT_EQ(nullptr, fixedRemaps.EntryAddress(128));

  ReplyController large({});
  large.maxPhysical = 129;
  const ReplacementDriveMap replacement(large, block);
  // 129 bits round up to 17 whole bytes, and the bit count follows the bytes: 17 * 8 = 136.
  // Position 135 can thus be tested although the controller has fewer drives.
  EXPECT_EQ(17u, replacement.ByteCount());
  EXPECT_EQ(136u, replacement.BitCount());
  EXPECT_TRUE(replacement.Test(4));
  EXPECT_TRUE(replacement.Test(135));
  // One past the last bit reads as not set.
  EXPECT_FALSE(replacement.Test(136));
  // Drive 0 is marked in the fixed area at 811 but not at 1536, so a set bit here would mean that
  // the wrong area was read.
  EXPECT_FALSE(replacement.Test(0));
  const RedundantPathFailureDriveMap paths(large, block);
  EXPECT_EQ(17u, paths.ByteCount());
  EXPECT_EQ(0x33, paths.Bytes()[0]);  // offset 0: the block's first byte
  RemapCountArray remaps(large, block);
  // For counters the count is one entry per drive, 129, without rounding; at two bytes each that
  // makes 258 bytes.
  EXPECT_EQ(129u, remaps.BitCount());
  EXPECT_EQ(258u, remaps.ByteCount());
  EXPECT_EQ(513, remaps.EntryAddress(128)[0] | remaps.EntryAddress(128)[1] << 8);

  // The pair table: 256 fixed entries, or one per drive.
  _MIRROR_DRIVE_PAIR_INFO* pairsCopy = new _MIRROR_DRIVE_PAIR_INFO[1]();
  const MirrorDrivePairBlock pairBlock(pairsCopy, sizeof(_MIRROR_DRIVE_PAIR_INFO));
  // Here the fixed table has 256 entries, so the controller with fewer drives sees the longer
  // table.
  EXPECT_EQ(256u, PairedDriveArray(small, pairBlock).BitCount());
  EXPECT_EQ(129u, PairedDriveArray(large, pairBlock).BitCount());

  // Clearing before a store: the fixed area of a map without a legacy area
  // is cleared only when the extended one is used.
  std::vector<uint8_t> before = bytes;
  RedundantPathFailureDriveMap(small, block).ClearLegacyMaps(before.data(), before.size());
  EXPECT_EQ(bytes, before);
  RedundantPathFailureDriveMap(large, block).ClearLegacyMaps(before.data(), before.size());
  EXPECT_EQ(0, before[1028 + 0] | before[1028 + 1]);
  // A map with a legacy area always clears it; its fixed area only in the
  // extended layout.
  before[490] = 0xFF;
  // Byte 490 lies in this map's legacy area and 811 is the start of its fixed area. With 128
  // drives the first is cleared and the mark at 811 stays; the call with 129 drives below clears
  // that as well.
  ReplacementDriveMap(small, block).ClearLegacyMaps(before.data(), before.size());
  EXPECT_EQ(0, before[490]);
  EXPECT_EQ(0x01, before[811]);
  ReplacementDriveMap(large, block).ClearLegacyMaps(before.data(), before.size());
  EXPECT_EQ(0, before[811]);
}

}  // namespace
