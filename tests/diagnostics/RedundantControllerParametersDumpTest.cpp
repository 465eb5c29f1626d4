// The redundant controller parameters dumper over replies built in code, on
// a controller with logical drives below it: the mode, status, failure and
// slot flags with their gates, the ownership of each present logical drive in
// asymmetrical active-active mode, the extended maps of large controllers
// (one past the reply's end included), a failed read and the simulated
// controller's own reply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/RedundantControllerParametersDump.h"
#include "diagnostics/StructureDump.h"
#include "registry/Startup.h"
#include "tests/diagnostics/support/ControllerTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;

namespace {

// One value to place in the reply, least significant byte first: {114, 0x0002, 2} puts 0x02 at
// byte 114 and 0x00 at byte 115. Bytes of the first 512 that no field sets stay zero, so a test
// lists just what its case depends on.
struct RedundantField {
  size_t offset;
  uint64_t value;
  size_t width;
};

class RedundantControllerParametersDumpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InitialiseDictionary(); }

  // Builds a new controller tree and a new root on each call, so the cases of a loop do not affect
  // one another. It answers the dumped structure only when the root has exactly one child, and
  // otherwise a null node, which the tests check before looking for members.
  NodePtr Dump(const std::vector<RedundantField>& fields, const std::vector<unsigned>& logicalDrives = {},
               uint16_t maxLogical = 32) {
    std::vector<uint8_t> reply(512, 0);
    for (const RedundantField& f : fields) PutLittle(reply, f.offset, f.value, f.width);
    m_controller = MakeControllerTree(logicalDrives, {});
    m_controller->reply = reply;
    m_controller->maxLogical = maxLogical;
    m_root = StructureNode("root");
    DumpRedundantControllerParameters(m_operation, m_controller, m_root);
    std::vector<NodePtr> children = Children(m_root);
    return children.size() == 1 ? children[0] : NodePtr();
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
  TreeController* m_controller = nullptr;
  NodePtr m_root;
};

TEST_F(RedundantControllerParametersDumpTest, FlagsFollowTheirTablesAndGates) {
  const std::string S = "ATTR_VALUE_SLOT_CONTROL_FLAG_";
  const std::string M = "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_";
  const std::string C = "ATTR_VALUE_CONTROLLER_STATUS_";
  // Byte 0 holds the supported modes, byte 1 the current mode, byte 2 the status, byte 8 the slot
  // flags and the word at 114 further slot flags. Status bits are explained only when the current
  // mode is not zero, even if just the unnamed bit 2 is set.
  const struct {
    const char* what;
    std::vector<RedundantField> fields;
    const char* member;
    // Each entry is "bit:meaning". Some bits have a meaning for both states: a clear status bit 0
    // reads as external and a set one as internal, and the first two slot flags name slot 0 or
    // slot 1. Slot flag bit 7 appears only when byte 0 has 0x08 set. In the 114 cases, bit 7 of
    // byte 8 opens the word.
    std::vector<std::string> positions;
  } cases[] = {
      {"every supported mode",
       {{0, 0x1F, 1}},
       "bSupportedControllerModes",
       {"0:" + M + "ACTIVE_STANDBY", "1:" + M + "PRIMARY_SECONDARY",
        "2:ATTR_VALUE_SUPPORTS_DISABLE_OTHER_CONTROLLER_TRUE", "3:" + M + "ASYMMETRICAL_ACTIVE_ACTIVE",
        "4:" + M + "SYMMETRICAL_ACTIVE_ACTIVE"}},
      {"uninterpreted modes", {{0, 0xE0, 1}}, "bSupportedControllerModes", {}},
      {"not redundant", {{2, 0x0F, 1}}, "bCurrentControllerMode", {}},
      {"status of no mode", {{2, 0x0F, 1}}, "bControllerStatus", {}},
      {"mode bit 2 only", {{1, 0x04, 1}}, "bCurrentControllerMode", {}},
      {"status behind mode bit 2", {{1, 0x04, 1}}, "bControllerStatus", {"0:" + C + "LOCATION_EXTERNAL"}},
      {"every mode",
       {{1, 0xFF, 1}},
       "bCurrentControllerMode",
       {"0:ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY", "1:ATTR_VALUE_REDUNDANCY_MODE_PRIMARY_SECONDARY",
        "3:ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE"}},
      {"every status",
       {{1, 0x01, 1}, {2, 0xFF, 1}},
       "bControllerStatus",
       {"0:" + C + "LOCATION_INTERNAL", "1:" + C + "REDUNDANT_CONTROLLER_DETECTED", "2:" + C + "PREFERRED",
        "3:" + C + "REALLY_ASYMMETRICAL_ACTIVE_ACTIVE"}},
      {"slot 0",
       {},
       "bSlotControlFlags",
       {"0:" + S + "SLOT_0_CONTROLLER", "1:" + S + "SLOT_0_CONTROLLER_PREFERRED_AT_POWER"}},
      {"slot 0, asymmetric supported",
       {{0, 0x08, 1}},
       "bSlotControlFlags",
       {"0:" + S + "SLOT_0_CONTROLLER", "1:" + S + "SLOT_0_CONTROLLER_PREFERRED_AT_POWER",
        "7:ATTR_VALUE_SLOT_CONTROL_ACTIVE_ACTIVE_FLAGS_DISABLED"}},
      {"slot 1 without asymmetric",
       {{8, 0x83, 1}},
       "bSlotControlFlags",
       {"0:" + S + "SLOT_1_CONTROLLER", "1:" + S + "SLOT_1_CONTROLLER_PREFERRED_AT_POWER"}},
      {"more flags closed", {{0, 0x08, 1}, {114, 0x0002, 2}}, "wMoreSlotControlFlags", {}},
      {"more flags open",
       {{0, 0x08, 1}, {8, 0x80, 1}, {114, 0x0002, 2}},
       "wMoreSlotControlFlags",
       {"0:" + S + "ASYMMETRIC_CHANGES_IMPLICIT", "1:" + S + "ASYMMETRIC_ACTIVE_ACTIVE_MODE_DISABLED"}},
      {"more flags set",
       {{0, 0x08, 1}, {8, 0x80, 1}, {114, 0x0001, 2}},
       "wMoreSlotControlFlags",
       {"0:" + S + "ASYMMETRIC_CHANGES_EXPLICIT", "1:" + S + "ASYMMETRIC_ACTIVE_ACTIVE_MODE_ENABLED"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodePtr structure = Dump(c.fields);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, c.member);
    // A member whose gate is closed is still dumped with its raw value; it merely has no positions
    // below it.
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    EXPECT_EQ(c.positions, Positions(member));
  }
}

TEST_F(RedundantControllerParametersDumpTest, ModeAndFailureMembersGetTheirMeaning) {
  const struct {
    const char* what;
    std::vector<RedundantField> fields;
    const char* member;
    // The attribute name and value attached to the member itself, where an empty pair stands for
    // no meaning. Mode 0x04 counts as redundant although the flag table has no name for that bit,
    // so "not redundant" is reserved for zero. Failure reason 0 gets neither meaning nor status,
    // and a code without a name of its own, such as 200, gets the unknown reason with critical
    // status.
    std::pair<std::string, std::string> meta;
    const char* status;
  } cases[] = {
      {"not redundant",
       {},
       "bCurrentControllerMode",
       {"ATTR_NAME_REDUNDANCY_MODE", "ATTR_VALUE_REDUNDANCY_MODE_NOT_REDUNDANT"},
       ""},
      {"redundant", {{1, 0x04, 1}}, "bCurrentControllerMode", {}, ""},
      {"no failure", {}, "bRedundantFailureReason", {}, ""},
      {"disparity",
       {{3, 8, 1}},
       "bRedundantFailureReason",
       {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_DRIVE_DISPARITY"},
       "ATTR_VALUE_STATUS_CRITICAL"},
      {"not installed",
       {{3, 1, 1}},
       "bRedundantFailureReason",
       {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_NOT_INSTALLED"},
       "ATTR_VALUE_STATUS_CRITICAL"},
      {"unknown",
       {{3, 200, 1}},
       "bRedundantFailureReason",
       {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_UNKNOWN_REASON"},
       "ATTR_VALUE_STATUS_CRITICAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodePtr structure = Dump(c.fields);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, c.member);
    EXPECT_EQ(c.meta, Meta(member));
    EXPECT_EQ(c.status, Attr(member, "ATTR_NAME_STATUS"));
    // These meanings belong to the value as a whole, so no bit positions may appear below the
    // member.
    EXPECT_TRUE(Children(member).empty());
  }
}

TEST_F(RedundantControllerParametersDumpTest, PresentLogicalDrivesShowTheirSlotInAsymmetricMode) {
  NodePtr structure = Dump({{1, 0x08, 1}, {124, 0x2, 4}, {128, 0x21, 4}}, {5, 0, 1, 40});
  ASSERT_NE(nullptr, structure.Get());
  NodePtr current = FindMemberByName(structure, "dwCurrentLunOwnership");
  // In 0x2 just bit 1 is set, so drive 1 belongs to slot 1 and drives 0 and 5 to slot 0. The
  // drives come out in order of number although the tree was given 5, 0, 1, 40. Drive 40 has no
  // bit in a 32-bit map and is left out.
  EXPECT_EQ((std::vector<std::string>{"0:0", "1:1", "5:0"}), Positions(current));
  for (const NodePtr& position : Children(current)) {
    EXPECT_EQ("ATTR_NAME_IO_SLOT", Meta(position).first);
    EXPECT_FALSE(Has(position, "ATTR_NAME_STATUS"));
    // The position's value is the logical drive number, and the association repeats it with the
    // type, so that each bit can be traced to its drive.
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"ATTR_NAME_DRIVE_NUMBER", Attr(position, "ATTR_NAME_VALUE")},
                  {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}}),
              SubMap(position, "ATTR_NAME_ASSOCIATION"));
  }
  // 0x21 sets bits 0 and 5, which gives drives 0 and 5 to slot 1 and drive 1 to slot 0.
  EXPECT_EQ((std::vector<std::string>{"0:1", "1:0", "5:1"}),
            Positions(FindMemberByName(structure, "dwPreferedLunOwnership")));
  // The default of 32 logical drives fits the ordinary maps, so no extended member is added at the
  // end.
  EXPECT_NE("bExtendedCurrentLunOwnership", Attr(Children(structure).back(), "ATTR_NAME_NAME"));

  // Another mode, or no logical drives: no ownership at all.
  structure = Dump({{1, 0x01, 1}, {124, 0x2, 4}}, {0, 1});
  EXPECT_TRUE(Children(FindMemberByName(structure, "dwCurrentLunOwnership")).empty());
  structure = Dump({{1, 0x08, 1}, {124, 0x2, 4}}, {});
  EXPECT_TRUE(Children(FindMemberByName(structure, "dwCurrentLunOwnership")).empty());
}

TEST_F(RedundantControllerParametersDumpTest, LargeControllersShowTheExtendedMaps) {
  // The words at 136 and 138 give the offsets of the two extended maps, and the value at 140 the
  // total length. A map for 64 drives takes 8 bytes, so the current one covers 512 to 519 and the
  // preferred one 520 to 527, which needs a total of 528. With 524, only the first 32 bits of the
  // preferred map are there, and drive 40 drops out of it.
  const struct {
    const char* what;
    uint16_t maxLogical;
    uint32_t total;
    const char* currentCut;
    const char* preferredCut;
    std::vector<std::string> current;
    std::vector<std::string> preferred;
  } cases[] = {
      {"64 drives", 64, 528, "", "", {"0:1", "1:0", "40:1"}, {"0:0", "1:1", "40:0"}},
      // The preferred map would end at 528: the reply holds half of it.
      {"preferred map past the end", 64, 524, "", "32", {"0:1", "1:0", "40:1"}, {"0:0", "1:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RedundantField> fields = {
        {1, 0x08, 1}, {136, 512, 2}, {138, 520, 2}, {140, c.total, 4}, {512, 0x0000010000000001ull, 8}};
    // The short case writes only four bytes at 520, so that the data stops at 524, in agreement
    // with the total it declares.
    if (c.total >= 528)
      fields.push_back({520, 0x0000000000000002ull, 8});
    else
      fields.push_back({520, 0x00000002, 4});
    NodePtr structure = Dump(fields, {0, 1, 40}, c.maxLogical);
    ASSERT_NE(nullptr, structure.Get());
    std::vector<NodePtr> members = Children(structure);
    ASSERT_GE(members.size(), 2u);
    // The extended maps are appended after the other members, current before preferred, so they
    // are taken from the end of the list.
    NodePtr current = members[members.size() - 2];
    NodePtr preferred = members.back();
    EXPECT_EQ("bExtendedCurrentLunOwnership", Attr(current, "ATTR_NAME_NAME"));
    EXPECT_EQ("bExtendedPreferedLunOwnership", Attr(preferred, "ATTR_NAME_NAME"));
    for (const NodePtr& member : {current, preferred}) {
      EXPECT_EQ("BYTE []", Attr(member, "ATTR_NAME_TYPE"));
      // The size is the number of bits the map should have, and stays 64 even when the reply ends
      // early; the cut attribute then tells how many bits were there.
      EXPECT_EQ("64", Attr(member, "ATTR_NAME_SIZE"));
    }
    EXPECT_EQ("512", Attr(current, "ATTR_NAME_OFFSET"));
    EXPECT_EQ("520", Attr(preferred, "ATTR_NAME_OFFSET"));
    // Bit 40 is bit 0 of byte 5, because 40 / 8 = 5, so 0x0000010000000001 shows as 0x01 in bytes
    // 0 and 5.
    EXPECT_EQ("0x01 0x00 0x00 0x00 0x00 0x01 0x00 0x00", Attr(current, "ATTR_NAME_VALUE"));
    EXPECT_EQ(c.currentCut, Attr(current, "ATTR_NAME_CUT_AT_BLOCK_END"));
    EXPECT_EQ(c.preferredCut, Attr(preferred, "ATTR_NAME_CUT_AT_BLOCK_END"));
    EXPECT_EQ(c.current, Positions(current));
    EXPECT_EQ(c.preferred, Positions(preferred));
  }
  // Not in asymmetric mode: no extended members either.
  NodePtr structure = Dump({{1, 0x01, 1}, {136, 512, 2}, {138, 520, 2}, {140, 528, 4}}, {0}, 64);
  EXPECT_NE("bExtendedPreferedLunOwnership", Attr(Children(structure).back(), "ATTR_NAME_NAME"));
}

TEST_F(RedundantControllerParametersDumpTest, AFailedReadLeavesOnlyItsStatus) {
  m_controller = MakeControllerTree({0}, {});
  // The flag has to be set between building the tree and dumping it. Dump does both in one go with
  // a controller of its own, so this test carries out the steps itself.
  m_controller->failing = true;
  m_root = StructureNode("root");
  DumpRedundantControllerParameters(m_operation, m_controller, m_root);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr failed = Children(m_root)[0];
  EXPECT_EQ("REDUNDANT_CONTROLLER_PARAMETERS", Attr(failed, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(failed, "ATTR_NAME_SIZE"));
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(failed).at(0)));
  // The request is recorded even though it failed, which shows that the error came from the
  // command that reads these parameters.
  EXPECT_EQ(0x82, m_controller->requests.at(0).opcode);
}

// A simulated controller of a redundant pair in asymmetrical active-active
// mode that owns logical drive 1 of two.
TEST_F(RedundantControllerParametersDumpTest, DumpsTheSimulatedController) {
  EnableStartupOperations(false);
  nlohmann::json estate = DiscoveryTest::ControllerEstate(nlohmann::json::array({DiscoveryTest::ArrayOf(
      {0, 1}, nlohmann::json::array({{{"number", 0}, {"raid", "1"}, {"blocks", 4194304}},
                                     {{"number", 1}, {"raid", "1"}, {"blocks", 4194304}}}))}));
  estate["controllers"][0]["maxLogicalDrives"] = 32;
  // The values are bit masks: 0x0B supports modes 0, 1 and 3, 0x08 makes mode 3 the current one,
  // and an ownership of 2 sets the bit of logical drive 1 alone.
  estate["controllers"][0]["redundancy"] = {
      {"supportedModes", 0x0B}, {"currentMode", 0x08}, {"lunOwnership", 2}};
  const DiscoveryTest::DevicePtr controller = DiscoveryTest::LoadOneController(estate);
  ASSERT_NE(nullptr, controller.Get());
  // Ownership is shown only for logical drives present in the tree, so arrays and then logical
  // drives have to be discovered before the dump.
  DiscoveryTest::ReenumerateOnly(controller,
                                 {"OPERATION_DISCOVER_ARRAYS", "OPERATION_DISCOVER_LOGICAL_DRIVES"});
  m_root = StructureNode("root");
  DumpRedundantControllerParameters(m_operation, dynamic_cast<BMICDevice*>(controller.Get()), m_root);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr structure = Children(m_root)[0];
  EXPECT_EQ("512", Attr(structure, "ATTR_NAME_SIZE"));
  EXPECT_EQ((std::vector<std::string>{"3:ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE"}),
            Positions(FindMemberByName(structure, "bCurrentControllerMode")));
  // Drive 1 has its bit set and shows slot 1, while drive 0 shows slot 0. Both drives appear,
  // since a clear bit is an answer too.
  EXPECT_EQ((std::vector<std::string>{"0:0", "1:1"}),
            Positions(FindMemberByName(structure, "dwCurrentLunOwnership")));
}

}  // namespace
