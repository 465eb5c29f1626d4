// The controller parameters dumper over replies built in code: the flag
// bits, the texts that depend on the configured logical drive count of the
// identify reply (a failed identify counts none), the masked password, a
// failed read, and the simulated controller's own parameters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/ControllerParametersDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "tests/diagnostics/support/ControllerTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;

namespace {

// One byte to set in the parameter block; bytes not listed stay 0.
struct ParameterByte {
  size_t offset;
  uint8_t value;
};

class ControllerParametersDumpTest : public testing::Test {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() { InitialiseDictionary(); }

  // Dumps a parameter block with the bytes set; the identify reply counts
  // `configured` logical drives (0xFF: the extended count of 300).
  NodePtr Dump(const std::vector<ParameterByte>& bytes, uint8_t configured = 1, bool identifyFails = false) {
    std::vector<uint8_t> parameters(512, 0);
    for (const ParameterByte& b : bytes) parameters[b.offset] = b.value;
    std::vector<uint8_t> identify(512, 0);
    // Byte 0 is the count of logical drives unless it is 0xFF, which refers to the 16-bit count at
    // offset 154.
    identify[0] = configured;
    // Always filled in, so a row with a count of 0 also shows that the extended count is ignored
    // unless byte 0 is 0xFF. Low byte first, 300 is stored as 2C 01.
    PutLittle(identify, 154, 300, 2);
    // A new controller for each dump, so that replies, failing opcodes and logged requests do not
    // carry over from one table row to the next.
    m_controller = MakeControllerTree({}, {});
    m_controller->replies[0x11] = identify;
    m_controller->replies[0x64] = parameters;
    // The reply stays in place with its count, so a dumper that read it in spite of the failure
    // would give itself away.
    if (identifyFails) m_controller->failingOpcodes.push_back(0x11);
    m_root = StructureNode("root");
    DumpControllerParameters(m_operation, m_controller, m_root);
    std::vector<NodePtr> children = Children(m_root);
    // Anything but exactly one structure gives an empty pointer, which the tests assert on before
    // they look for members.
    return children.size() == 1 ? children[0] : NodePtr();
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
  TreeController* m_controller = nullptr;
  NodePtr m_root;
};

TEST_F(ControllerParametersDumpTest, MemberValuesFollowTheCountAndTheCodes) {
  const std::string P = "ATTR_VALUE_REBUILD_PRIORITY_";
  const std::string E = "ATTR_VALUE_EXPAND_PRIORITY_";
  const std::string M = "ATTR_VALUE_FORCED_TRANSFER_MODE_";
  const std::string I = "ATTR_VALUE_STATUS_INFORMATIONAL";
  // Byte 10 turns the sort off only when logical drives are configured; with none, or after a
  // failed identify, the text stays ENABLED. Rebuild priority reads LOW at 0, MEDIUM from 1 to 117
  // and HIGH from 118, but without drives it is MEDIUM whatever the byte: 255 gives MEDIUM, and so
  // does an expand priority of 0.
  const struct {
    const char* what;
    std::vector<ParameterByte> bytes;
    // The value of byte 0 in the identify reply, so 0xFF here means 300 drives.
    uint8_t configured;
    bool identifyFails;
    const char* member;
    std::pair<std::string, std::string> meta;
    // Empty where no status is expected. It can differ while the text is the same: transfer modes
    // 2 and 11 both read as automatic detection, but only 11 is marked informational, and widths 0
    // and 2 differ in the same way.
    std::string status;
  } cases[] = {
      {"sort on",
       {},
       1,
       false,
       "bElevatorState",
       {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_ENABLED"},
       ""},
      {"sort off",
       {{10, 1}},
       1,
       false,
       "bElevatorState",
       {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_DISABLED"},
       ""},
      {"sort off, extended count",
       {{10, 1}},
       0xFF,
       false,
       "bElevatorState",
       {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_DISABLED"},
       ""},
      {"sort without drives",
       {{10, 1}},
       0,
       false,
       "bElevatorState",
       {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_ENABLED"},
       ""},
      {"sort, identify failed",
       {{10, 1}},
       1,
       true,
       "bElevatorState",
       {"ATTR_NAME_ELEVATOR_SORT", "ATTR_VALUE_ELEVATOR_SORT_ENABLED"},
       ""},
      {"rebuild 0", {}, 1, false, "bRebuildPriority", {"ATTR_NAME_REBUILD_PRIORITY", P + "LOW"}, ""},
      {"rebuild 1",
       {{14, 1}},
       1,
       false,
       "bRebuildPriority",
       {"ATTR_NAME_REBUILD_PRIORITY", P + "MEDIUM"},
       ""},
      {"rebuild 117",
       {{14, 117}},
       1,
       false,
       "bRebuildPriority",
       {"ATTR_NAME_REBUILD_PRIORITY", P + "MEDIUM"},
       ""},
      {"rebuild 118",
       {{14, 118}},
       1,
       false,
       "bRebuildPriority",
       {"ATTR_NAME_REBUILD_PRIORITY", P + "HIGH"},
       ""},
      {"rebuild 255 without drives",
       {{14, 255}},
       0,
       false,
       "bRebuildPriority",
       {"ATTR_NAME_REBUILD_PRIORITY", P + "MEDIUM"},
       ""},
      {"expand 255", {{15, 255}}, 1, false, "bExpandPriority", {"ATTR_NAME_EXPAND_PRIORITY", E + "HIGH"}, ""},
      {"expand 0 without drives",
       {},
       0,
       false,
       "bExpandPriority",
       {"ATTR_NAME_EXPAND_PRIORITY", E + "MEDIUM"},
       ""},
      {"mode 0",
       {},
       1,
       false,
       "bForcedTransferMode",
       {"ATTR_NAME_FORCED_TRANSFER_MODE", M + "AUTOMATIC_DETECTION"},
       ""},
      {"mode 2",
       {{12, 2}},
       1,
       false,
       "bForcedTransferMode",
       {"ATTR_NAME_FORCED_TRANSFER_MODE", M + "AUTOMATIC_DETECTION"},
       ""},
      {"mode 11",
       {{12, 11}},
       1,
       false,
       "bForcedTransferMode",
       {"ATTR_NAME_FORCED_TRANSFER_MODE", M + "AUTOMATIC_DETECTION"},
       I},
      {"mode 9",
       {{12, 9}},
       1,
       false,
       "bForcedTransferMode",
       {"ATTR_NAME_FORCED_TRANSFER_MODE", M + "ULTRA_320_DISABLE"},
       I},
      {"width 0",
       {},
       1,
       false,
       "bForcedTransferWidth",
       {"ATTR_NAME_FORCED_TRANSFER_WIDTH", "ATTR_VALUE_FORCED_TRANSFER_WIDTH_AUTOMATIC_DETECTION"},
       ""},
      {"width 1",
       {{13, 1}},
       1,
       false,
       "bForcedTransferWidth",
       {"ATTR_NAME_FORCED_TRANSFER_WIDTH", "ATTR_VALUE_FORCED_TRANSFER_WIDTH_NARROW"},
       I},
      {"width 2",
       {{13, 2}},
       1,
       false,
       "bForcedTransferWidth",
       {"ATTR_NAME_FORCED_TRANSFER_WIDTH", "ATTR_VALUE_FORCED_TRANSFER_WIDTH_AUTOMATIC_DETECTION"},
       I},
      {"path 4",
       {{122, 4}},
       1,
       false,
       "bDevicePathSelectionMethod",
       {"ATTR_NAME_DEVICE_PATH_SELECTION_METHOD",
        "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_ACTIVE_ACTIVE_LOAD_BALANCED"},
       ""},
      {"path 5",
       {{122, 5}},
       1,
       false,
       "bDevicePathSelectionMethod",
       {"ATTR_NAME_DEVICE_PATH_SELECTION_METHOD", "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_UNKNOWN"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row dumps a block that is zero but for its own bytes, so a row with no bytes shows the
    // texts for 0.
    NodePtr structure = Dump(c.bytes, c.configured, c.identifyFails);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, c.member);
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    EXPECT_EQ(c.meta, Meta(member));
    EXPECT_EQ(c.status, Attr(member, "ATTR_NAME_STATUS"));
  }
}

TEST_F(ControllerParametersDumpTest, FlagBitsFollowTheirTables) {
  const std::string C = "ATTR_VALUE_CONTROLLER_CONFIGURATION_FLAG_";
  const std::string D = "ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_";
  const std::string W = ":ATTR_VALUE_STATUS_WARNING";
  // The lists are compared whole, so a bit that should say nothing must be absent. Drive flag bits
  // 1, 4 and 5 appear only when set, whereas bits 0, 2 and 3 have a text for either state. Bits 2
  // and 3 work in reverse there: set means disabled. Slamming looks at bit 0 alone, so 0xFE still
  // reads as disabled.
  const struct {
    const char* what;
    std::vector<ParameterByte> bytes;
    const char* member;
    const char* metaName;
    // Each entry is the bit number and its text, with the status as a third part where there is
    // one.
    std::vector<std::string> positions;
  } cases[] = {
      {"configuration clear",
       {},
       "bControllerConfigurationFlags",
       "ATTR_NAME_CONTROLLER_CONFIGURATION_FLAG",
       {"2:" + C + "INCONSISTENCY_REPAIR_POLICY_DISABLED",
        "3:" + C + "DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED"}},
      {"configuration set",
       {{5, 0xFF}},
       "bControllerConfigurationFlags",
       "ATTR_NAME_CONTROLLER_CONFIGURATION_FLAG",
       {"2:" + C + "INCONSISTENCY_REPAIR_POLICY_ENABLED",
        "3:" + C + "DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED"}},
      {"slamming off",
       {{121, 0xFE}},
       "bAutomaticDriveSlamming",
       "ATTR_NAME_AUTOMATIC_DRIVE_SLAMMING",
       {"0:ATTR_VALUE_AUTOMATIC_DRIVE_SLAMMING_DISABLED"}},
      {"slamming on",
       {{121, 0x01}},
       "bAutomaticDriveSlamming",
       "ATTR_NAME_AUTOMATIC_DRIVE_SLAMMING",
       {"0:ATTR_VALUE_AUTOMATIC_DRIVE_SLAMMING_ENABLED" + W}},
      {"drive flags clear",
       {},
       "bDriveConfigurationFlags",
       "ATTR_NAME_DRIVE_CONFIGURATION_FLAG",
       {"0:" + D + "DRIVE_WRITE_CACHE_DISABLED",
        "2:" + D + "SKIP_NEVER_ACCESSED_REGIONS_DURING_EXPANSION_ENABLED",
        "3:" + D + "SKIP_NEVER_ACCESSED_REGIONS_DURING_REBUILD_ENABLED"}},
      {"drive flags set",
       {{125, 0xFF}},
       "bDriveConfigurationFlags",
       "ATTR_NAME_DRIVE_CONFIGURATION_FLAG",
       {"0:" + D + "DRIVE_WRITE_CACHE_ENABLED" + W, "1:" + D + "KRIL_POST_PROMPT_DISABLED",
        "2:" + D + "SKIP_NEVER_ACCESSED_REGIONS_DURING_EXPANSION_DISABLED",
        "3:" + D + "SKIP_NEVER_ACCESSED_REGIONS_DURING_REBUILD_DISABLED",
        "4:" + D + "SKIPPING_READ_BUT_NEVER_WRITTEN_REGIONS",
        "5:" + D + "DISABLE_FIRMWARE_ENABLEMENT_OF_DRIVE_WRITE_CACHE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodePtr structure = Dump(c.bytes);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, c.member);
    EXPECT_EQ(c.positions, Positions(member));
    // The meta name sits on each bit node, not just on the member that holds them.
    for (const NodePtr& bit : Children(member)) {
      EXPECT_EQ("ATTR_NAME_BIT_POSITION", Kind(bit));
      EXPECT_EQ(c.metaName, Meta(bit).first);
    }
  }
}

TEST_F(ControllerParametersDumpTest, ThePasswordIsNeverShown) {
  // An empty password is masked like the others, so the dump does not tell whether one is set.
  for (const char* password : {"SECR", "", "AB"}) {
    SCOPED_TRACE(password);
    std::vector<ParameterByte> bytes;
    // Writes the characters from offset 136 on, "SECR" to 136 through 139. The rest of the block
    // is 0, which ends the text.
    for (size_t i = 0; password[i] != 0; ++i) bytes.push_back({136 + i, uint8_t(password[i])});
    NodePtr structure = Dump(bytes);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, "sKRILPassword");
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    EXPECT_EQ(kMaskedMemberValue, Attr(member, "ATTR_NAME_VALUE"));
    for (const NodePtr& other : Children(structure)) {
      // An empty text is found at position 0 of any string, so the search below would fail for
      // each member.
      if (std::string(password).empty()) continue;
      EXPECT_EQ(std::string::npos, Attr(other, "ATTR_NAME_VALUE").find(password))
          << Attr(other, "ATTR_NAME_NAME");
    }
  }
}

TEST_F(ControllerParametersDumpTest, AFailedReadLeavesOnlyItsStatusAfterTheIdentify) {
  m_controller = MakeControllerTree({}, {});
  // Makes both commands fail, not just one opcode as in Dump.
  m_controller->failing = true;
  m_root = StructureNode("root");
  DumpControllerParameters(m_operation, m_controller, m_root);
  // The failed identify leaves no node of its own and does not stop the dump: the one child
  // belongs to the parameters read, although two requests were sent.
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr failed = Children(m_root)[0];
  EXPECT_EQ("CONTROLLER_PARAMETERS", Attr(failed, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(failed, "ATTR_NAME_SIZE"));
  // The at() call throws when there are no children, where an index would be undefined behaviour.
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(failed).at(0)));
  ASSERT_EQ(2u, m_controller->requests.size());
  // The identify goes first because its drive count decides some of the texts for the parameters.
  EXPECT_EQ(0x11, m_controller->requests[0].opcode);
  EXPECT_EQ(0x64, m_controller->requests[1].opcode);
}

// The simulated controller keeps its drives' write cache and the option-ROM
// password in its parameter block: the dump shows the one and masks the
// other.
TEST_F(ControllerParametersDumpTest, DumpsTheSimulatedController) {
  // The block is given as hex text, two digits a byte: 1024 digits make 512 bytes, and byte 136
  // starts at digit 272.
  std::string block(1024, '0');
  block.replace(2 * 136, 8, "53454352");  // "SECR"
  for (bool writeCache : {true, false}) {
    SCOPED_TRACE(writeCache);
    nlohmann::json controller = DiscoveryTest::Controller("PENRITH", "D-CP-01", 3);
    controller["settings"] = {{"parameters", block}};
    // The cache setting is given as state, while byte 125 of the block stays 0. With true, the
    // flag can show only if the controller puts it into its reply.
    controller["state"] = {{"driveWriteCache", writeCache}};
    const DiscoveryTest::DevicePtr device =
        DiscoveryTest::LoadOneController(DiscoveryTest::OneControllerEstate(controller));
    ASSERT_NE(nullptr, device.Get());
    m_root = StructureNode("root");
    DumpControllerParameters(m_operation, dynamic_cast<BMICDevice*>(device.Get()), m_root);
    ASSERT_EQ(1u, Children(m_root).size());
    NodePtr structure = Children(m_root)[0];
    EXPECT_EQ("512", Attr(structure, "ATTR_NAME_SIZE"));
    // Bits 2 and 3 have a text when clear as well, so only the first entry, bit 0, is compared.
    EXPECT_EQ(
        writeCache
            ? "0:ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_DRIVE_WRITE_CACHE_ENABLED:ATTR_VALUE_STATUS_WARNING"
            : "0:ATTR_VALUE_DRIVE_CONFIGURATION_FLAG_DRIVE_WRITE_CACHE_DISABLED",
        Positions(FindMemberByName(structure, "bDriveConfigurationFlags")).at(0));
    EXPECT_EQ(kMaskedMemberValue, Attr(FindMemberByName(structure, "sKRILPassword"), "ATTR_NAME_VALUE"));
  }
}

}  // namespace
