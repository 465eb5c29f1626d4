// A logical drive's status, configuration and mirror-pair reads over replies
// built in code: the per-drive counters limited to the logical drive's
// drives, the rebuilding drive by the drive-number offset, the spare targets,
// the extended members of large controllers (and an extended area that lies
// outside the reply), the assigned drives the configuration gives, and the
// pair table by RAID level.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Any.h"
#include "diagnostics/LogicalDriveConfigDump.h"
#include "diagnostics/LogicalDriveStatusDump.h"
#include "diagnostics/LogicalDriveVisit.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "tests/diagnostics/support/DiagnosticTree.h"

using namespace DiagnosticTest;

namespace {

// Stores the low byte first, so 0x0102 becomes 02 01. Neither index is checked: the caller must
// make sure that at + 1 still lies inside the block.
void PutWord(std::vector<uint8_t>& block, size_t at, uint16_t value) {
  block[at] = uint8_t(value);
  block[at + 1] = uint8_t(value >> 8);
}

// Writes four bytes, low byte first, so bit p of a map value lands in bit p % 8 of byte p / 8. The
// value 0x80000201 is stored as 01 02 00 80.
void PutDWord(std::vector<uint8_t>& block, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) block[at + i] = uint8_t(value >> (8 * i));
}

// The index or bit-position nodes under a member as
// "value>device[:status]" (device: the association's device number).
std::vector<std::string> LdIndexes(const NodePtr& member) {
  // Keeps the order of the children, so comparing against a whole vector checks which positions
  // are shown, their order and that there are no extra ones.
  std::vector<std::string> out;
  for (const NodePtr& child : Children(member)) {
    std::string text = Attr(child, "ATTR_NAME_VALUE");
    const auto key = SubMap(child, "ATTR_NAME_ASSOCIATION");
    // Takes the first entry of the association map. The "-" marks a child without an association,
    // which an empty device number could not be told apart from.
    text += ">" + (key.empty() ? std::string("-") : key[0].second);
    // The status is appended when the attribute exists, so an expected "0>0" also checks that
    // position 0 carries no status.
    if (Has(child, "ATTR_NAME_STATUS")) text += ":" + Attr(child, "ATTR_NAME_STATUS");
    out.push_back(text);
  }
  return out;
}

// The meaning of an index node as "name=text", a device number standing for
// an association map.
std::string LdMeaning(const NodePtr& node) {
  const Core::AttributeMap map = node->second.AsMap();
  Core::AttributeMap::const_iterator found = map.Find("ATTR_NAME_META_VALUE");
  if (found == map.End()) return "";
  const Core::Attribute* pair = Common::AnyCast<Core::Attribute>(found->second.Box());
  // The pointer form of the cast gives null when the box holds some other type. The "?" keeps that
  // case apart from the empty string for a node without a meaning.
  if (pair == nullptr) return "?";
  std::string text = std::string(pair->first.CStr()) + "=";
  const Core::AttributeMap inner = pair->second.AsMap();
  // A non-empty inner map means the value is an association, and its first entry holds the device
  // number. Otherwise the value itself is the text, as with a parity group.
  if (inner.Begin() != inner.End()) return text + inner.Begin()->second.ToString().CStr();
  return text + pair->second.ToString().CStr();
}

// Gives the first child with that name, or a null pointer when there is none. Several tests rely
// on the null to check that a member was left out.
NodePtr LdMember(const NodePtr& structure, const std::string& name) {
  for (const NodePtr& child : Children(structure)) {
    if (Attr(child, "ATTR_NAME_NAME") == name) return child;
  }
  return NodePtr();
}

// Tests set values and maxPhysical first and then call the helper that runs the read. GoogleTest
// builds a new fixture object for each test, so neither carries over from one test to the next.
class LogicalDriveStatusDumpTest : public testing::Test {
 protected:
  // GoogleTest calls this once per fixture class. The two derived fixtures below inherit it, so a
  // full run initialises the dictionary three times.
  static void SetUpTestSuite() { InitialiseDictionary(); }

  // Runs the status read over the reply; answers the one child of the root.
  NodePtr Status(const std::vector<uint8_t>& reply) {
    ReplyController device(reply);
    device.maxPhysical = maxPhysical;
    // A new root for each call means the child count below covers this read alone, even when a
    // test calls the helper repeatedly. The tree of the previous call is replaced.
    m_root = StructureNode("root");
    DumpLogicalDriveStatus(device, m_root, values);
    const std::vector<NodePtr> children = Children(m_root);
    // Null stands for no child as well as for more than one, so a test that goes on to use the
    // node asserts that it is not null first.
    return children.size() == 1 ? children[0] : NodePtr();
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;  // registers the proxies
  NodePtr m_root;
  LogicalDriveVisitValues values;
  // 128 is the largest count for which the extended members stay out. Tests raise it to 129 or
  // more to bring them in.
  uint16_t maxPhysical = 128;
};

// The 32-entry tables are limited by assignedMask and the big table by assignedMap. The two are
// given different positions here (0 and 1 against 0 and 3), so using the wrong one would change
// the result.
TEST_F(LogicalDriveStatusDumpTest, CountersAreShownOnlyForTheLogicalDrivesOwnDrives) {
  std::vector<uint8_t> reply(1536, 0);
  for (uint16_t i = 0; i < 32; ++i) {
    // Position 1 is in the mask and must show its 4 as a warning. Position 2 holds a larger count
    // but lies outside the mask, so it must not appear at all.
    PutWord(reply, 5 + 2 * i, uint16_t(i == 1 ? 4 : i == 2 ? 7 : 0));  // wReadErrorCount
    PutWord(reply, 426 + 2 * i, uint16_t(i == 0 ? 9 : 0));             // wRemapCount
  }
  PutWord(reply, 555 + 2 * 3, 2);    // pwBigRemapCount[3]
  PutWord(reply, 555 + 2 * 100, 1);  // not the logical drive's
  values.assignedMask = 0x3;
  const uint8_t big[16] = {0x09};  // positions 0 and 3
  values.assignedMap = DriveBitMap(big, 16);
  const NodePtr status = Status(reply);
  ASSERT_NE(nullptr, status.Get());
  EXPECT_EQ("LOGICAL_DRIVE_STATUS", Attr(status, "ATTR_NAME_NAME"));
  // An assigned drive is listed even when its counter is zero, as position 0 is here. A count
  // above zero is what adds the warning.
  EXPECT_EQ((std::vector<std::string>{"0>0", "1>1:ATTR_VALUE_STATUS_WARNING"}),
            LdIndexes(LdMember(status, "wReadErrorCount")));
  EXPECT_EQ((std::vector<std::string>{"0>0", "1>1"}), LdIndexes(LdMember(status, "wWriteErrorCount")));
  EXPECT_EQ((std::vector<std::string>{"0>0:ATTR_VALUE_STATUS_WARNING", "1>1"}),
            LdIndexes(LdMember(status, "wRemapCount")));
  EXPECT_EQ((std::vector<std::string>{"0>0", "3>3:ATTR_VALUE_STATUS_WARNING"}),
            LdIndexes(LdMember(status, "pwBigRemapCount")));
  // maxPhysical is still 128 here, so the extended counters are not part of the structure.
  EXPECT_EQ(nullptr, LdMember(status, "wExtendedRemapCount").Get());

  // Without the configuration nothing is the logical drive's.
  values = LogicalDriveVisitValues();
  const NodePtr bare = Status(reply);
  for (const char* member : {"wReadErrorCount", "wWriteErrorCount", "wRemapCount", "pwBigRemapCount"}) {
    EXPECT_TRUE(Children(LdMember(bare, member)).empty()) << member;
  }
}

TEST_F(LogicalDriveStatusDumpTest, TheRebuildingDriveIsNamedWhileTheUnitRebuilds) {
  // With unit status 5 the offset is subtracted from bDriveRebuilding in 16 bits: 130 - 128 gives
  // 2, while 5 - 128 wraps to 65536 - 123 = 65413. Unit status 2 names no drive in any of the
  // three members, whatever their bytes hold.
  const struct {
    uint8_t unitStatus;
    uint8_t rebuilding;
    // The offset is not applied to this word: 0x0012 gives 18 with offset 128 and with offset 0.
    // The value 0xFFFF names no drive.
    uint16_t extended;
    uint16_t offset;
    std::string drive;      // device number of bDriveRebuilding, "" for none
    // Filled for 130 and empty for 5 and 7, although all three are read with the same unit status.
    // Where it is filled, the offset applies as it does for bDriveRebuilding.
    std::string big;        // of bBigDriveRebuilding
    std::string extension;  // of wExtendedDriveRebuilding
  } cases[] = {
      {5, 130, 0x0012, 128, "2", "2", "18"}, {5, 130, 0x0012, 0, "130", "130", "18"},
      {5, 5, 0xFFFF, 128, "65413", "", ""},  {5, 7, 0x0100, 0, "7", "", "256"},
      {2, 130, 0x0012, 128, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.unitStatus) << " " << int(c.rebuilding) << " " << c.extended);
    std::vector<uint8_t> reply(1536, 0);
    reply[0] = c.unitStatus;
    // The same number goes into both byte members, so any difference between their results comes
    // from their own rules and not from the input.
    reply[425] = c.rebuilding;
    reply[987] = c.rebuilding;
    PutWord(reply, 1002, c.extended);
    // Starts each case from default values, so that the offset set next is the only input besides
    // the reply.
    values = LogicalDriveVisitValues();
    values.driveNumberOffset = c.offset;
    const NodePtr status = Status(reply);
    // Turns a member without an association into an empty string, which is how the table writes
    // "no drive".
    const auto device = [&](const char* member) {
      const auto key = SubMap(LdMember(status, member), "ATTR_NAME_ASSOCIATION");
      return key.empty() ? std::string() : key[0].second;
    };
    EXPECT_EQ(c.drive, device("bDriveRebuilding"));
    EXPECT_EQ(c.big, device("bBigDriveRebuilding"));
    EXPECT_EQ(c.extension, device("wExtendedDriveRebuilding"));
  }
}

// In these two members the index is the spare's position and the association is the drive it
// replaces. The two numbers therefore differ, unlike in the counter tables.
TEST_F(LogicalDriveStatusDumpTest, ActiveSparesNameTheDrivesTheyReplace) {
  std::vector<uint8_t> reply(1536, 0);
  PutDWord(reply, 494, 0x8);  // dwActiveSpareMap: 3
  // The target table has one byte per position, so the spare at bit 3 finds its target at 499 + 3.
  reply[499 + 3] = 9;
  reply[499 + 4] = 11;    // not an active spare
  // Byte 5, bit 0 is position 5 * 8 + 0 = 40, which is why the target is stored at 843 + 40.
  reply[827 + 5] = 0x01;  // pbBigActiveSpareMap: 40
  reply[843 + 40] = 200;
  const NodePtr status = Status(reply);
  EXPECT_EQ((std::vector<std::string>{"3>9"}), LdIndexes(LdMember(status, "bSpareToReplaceMap")));
  EXPECT_EQ((std::vector<std::string>{"40>200"}), LdIndexes(LdMember(status, "pbBigSpareToReplaceMap")));
}

// A reply of a controller with more than 128 drives: the fixed part, then
// each extended area at the offset its word names.
std::vector<uint8_t> ExtendedStatusReply(uint16_t drives) {
  // Rounds up to whole bytes: 129 drives need (129 + 7) / 8 = 17 bytes.
  const size_t mapBytes = (drives + 7) / 8;
  const size_t wordBytes = 2 * size_t(drives);
  std::vector<uint8_t> reply(1536, 0);
  size_t at = reply.size();
  // Appends a zeroed area to the reply, stores its start in the given offset word and returns that
  // start. The order of the calls fixes the layout: for 129 drives the areas start at 1536, 1553,
  // 1570, 1587, 1604, 1862 and 2120, and the reply ends at 2137.
  const auto area = [&](size_t offsetWord, size_t bytes) {
    PutWord(reply, offsetWord, uint16_t(at));
    reply.resize(at + bytes, 0);
    const size_t place = at;
    at += bytes;
    return place;
  };
  // Must stay the first area, because the large controller test expects this map at offset 1536,
  // right behind the fixed part.
  const size_t failed = area(1004, mapBytes);
  area(1006, mapBytes);
  const size_t spares = area(1008, mapBytes);
  area(1010, mapBytes);
  const size_t targets = area(1012, wordBytes);
  const size_t remaps = area(1014, wordBytes);
  area(1024, mapBytes);
  reply[failed] = 0x01;                 // position 0
  reply[failed + mapBytes - 1] = 0x80;  // the last position of the last byte
  // Marks the spare at 128, in byte 16, bit 0. It is the last of 129 entries and the first
  // position that a 128-bit map cannot hold.
  reply[spares + 128 / 8] = 1 << (128 % 8);
  // Uses |= because 128 and 130 share byte 16; a plain assignment would wipe out the spare set
  // just before.
  reply[spares + 130 / 8] |= 1 << (130 % 8);  // beyond the 129 entries
  PutWord(reply, targets + 2 * 128, 300);
  PutWord(reply, remaps + 2 * 1, 5);
  PutWord(reply, remaps + 2 * 200, 5);  // beyond the assigned map
  // Written last, since the total length is known only once every area has been appended.
  PutDWord(reply, 1020, uint32_t(reply.size()));
  return reply;
}

TEST_F(LogicalDriveStatusDumpTest, LargeControllersShowTheExtendedMembers) {
  // Listed in the order in which the members must appear, because the list is also compared with
  // the tail of the structure.
  const std::vector<std::string> kExtended = {
      "bExtendedDriveFailureMap",        "bExtendedReplacementDriveMap", "bExtendedActiveSpareMap",
      "bExtendedReplacedMarkedOKMap",    "wExtendedSpareToReplaceMap",   "wExtendedRemapCount",
      "bExtendedRedundantPathFailureMap"};
  const uint8_t big[16] = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};  // 1 and 127
  values.assignedMap = DriveBitMap(big, 16);

  // The reply has all its extended areas here, yet none may be shown: the controller's drive limit
  // decides, not the content of the reply.
  maxPhysical = 128;
  const NodePtr small = Status(ExtendedStatusReply(129));
  for (const std::string& name : kExtended) EXPECT_EQ(nullptr, LdMember(small, name).Get()) << name;

  maxPhysical = 129;
  const NodePtr status = Status(ExtendedStatusReply(129));
  ASSERT_NE(nullptr, status.Get());
  // Takes the last seven children, which checks both that the extended members follow all the
  // others and that they keep their order.
  std::vector<std::string> tail;
  const std::vector<NodePtr> members = Children(status);
  for (size_t i = members.size() - kExtended.size(); i < members.size(); ++i)
    tail.push_back(Attr(members[i], "ATTR_NAME_NAME"));
  EXPECT_EQ(kExtended, tail);

  const NodePtr failed = LdMember(status, "bExtendedDriveFailureMap");
  EXPECT_EQ("BYTE []", Attr(failed, "ATTR_NAME_TYPE"));
  EXPECT_EQ("17", Attr(failed, "ATTR_NAME_SIZE"));
  EXPECT_EQ("1536", Attr(failed, "ATTR_NAME_OFFSET"));
  // A find result of 0 means the text starts with these two bytes.
  EXPECT_EQ(0u, Attr(failed, "ATTR_NAME_VALUE").find("0x01 0x00"));
  // Each byte prints as four characters such as "0x01" with a space between neighbours, so 17
  // bytes take 17 * 5 - 1 = 84 characters.
  EXPECT_EQ(17u * 5 - 1, Attr(failed, "ATTR_NAME_VALUE").size());

  const NodePtr targets = LdMember(status, "wExtendedSpareToReplaceMap");
  EXPECT_EQ("WORD []", Attr(targets, "ATTR_NAME_TYPE"));
  EXPECT_EQ("129", Attr(targets, "ATTR_NAME_SIZE"));
  // Words print as six characters plus the separating space: 129 * 7 - 1 = 902.
  EXPECT_EQ(129u * 7 - 1, Attr(targets, "ATTR_NAME_VALUE").size());
  // The bit set for position 130 lies in the same map byte but has no entry in the target table,
  // so it gives no node.
  EXPECT_EQ((std::vector<std::string>{"128>300"}), LdIndexes(targets));

  // Remap counters only at the assigned positions, all below 128.
  const NodePtr remaps = LdMember(status, "wExtendedRemapCount");
  EXPECT_EQ("129", Attr(remaps, "ATTR_NAME_SIZE"));
  // Position 127 is assigned with a zero counter, so it is listed without a status; position 1
  // holds 5 and gets the warning.
  EXPECT_EQ((std::vector<std::string>{"1>1:ATTR_VALUE_STATUS_WARNING", "127>127"}), LdIndexes(remaps));
}

// Each area is checked by itself: two offsets are spoilt and just those two members disappear,
// while their neighbours stay.
TEST_F(LogicalDriveStatusDumpTest, AnExtendedAreaOutsideTheReplyIsLeftOut) {
  maxPhysical = 129;
  std::vector<uint8_t> reply = ExtendedStatusReply(129);
  // The area starts inside the reply but would end at 2132 + 17 = 2149, past the 2137 bytes, so
  // checking the start alone would not be enough.
  PutWord(reply, 1004, uint16_t(reply.size() - 5));  // 17 bytes from 5 before the end
  // 0xFFF0 is 65520, so this area already starts beyond the end.
  PutWord(reply, 1014, 0xFFF0);
  const NodePtr status = Status(reply);
  ASSERT_NE(nullptr, status.Get());
  EXPECT_EQ(nullptr, LdMember(status, "bExtendedDriveFailureMap").Get());
  EXPECT_EQ(nullptr, LdMember(status, "wExtendedRemapCount").Get());
  EXPECT_NE(nullptr, LdMember(status, "bExtendedReplacementDriveMap").Get());
  EXPECT_NE(nullptr, LdMember(status, "wExtendedSpareToReplaceMap").Get());
}

// A failed read still adds a node with the usual name, but its children are the five command
// status fields instead of the structure's members.
TEST_F(LogicalDriveStatusDumpTest, AFailedReadLeavesItsStatusNode) {
  ReplyController device(std::vector<uint8_t>(1536, 0));
  device.failing = true;
  m_root = StructureNode("root");
  DumpLogicalDriveStatus(device, m_root, values);
  const std::vector<NodePtr> children = Children(m_root);
  ASSERT_EQ(1u, children.size());
  EXPECT_EQ("LOGICAL_DRIVE_STATUS", Attr(children[0], "ATTR_NAME_NAME"));
  EXPECT_EQ((std::vector<std::string>{"wCommandStatus", "bScsiStatus", "bSenseKey", "bASC", "bASCQ"}),
            ChildNames(children[0]));
  // The failure is not retried: one request goes out. The test makes its own controller because
  // the one inside Status() is gone when that helper returns.
  ASSERT_EQ(1u, device.requests.size());
  EXPECT_EQ(0x12, device.requests[0].opcode);
}

TEST_F(LogicalDriveStatusDumpTest, TheConfigurationGivesTheAssignedDrives) {
  std::vector<uint8_t> reply(512, 0);
  PutDWord(reply, 46, 0x5);    // data: 0, 2
  PutDWord(reply, 52, 0x100);  // spare: 8
  // The dword maps feed assignedMask and the 128-bit maps feed assignedMap, so the drives are
  // given in both forms. Byte 0 with 0x05 again means positions 0 and 2.
  reply[98] = 0x05;
  reply[114 + 1] = 0x01;  // spare 8
  reply[98 + 15] = 0x80;  // data 127
  ReplyController device(reply);
  values.assignedMask = 0x80000000u;  // kept: the configuration only adds
  m_root = StructureNode("root");
  DumpLogicalDriveConfig(device, m_root, values);
  ASSERT_EQ((std::vector<std::string>{"LOGICAL_DRIVE_CONFIG"}), ChildNames(m_root));
  // The earlier bit 31 joined with data 0x5 and spare 0x100 gives 0x80000105.
  EXPECT_EQ(0x80000105u, values.assignedMask);
  // Covers the whole map. Position 31 must stay clear: it was set in the mask beforehand, and the
  // mask is not copied into the map.
  for (size_t p = 0; p < 128; ++p) {
    EXPECT_EQ(p == 0 || p == 2 || p == 8 || p == 127, values.assignedMap.Test(p)) << p;
  }
  ASSERT_EQ(1u, device.requests.size());
  EXPECT_EQ(0x50, device.requests[0].opcode);

  // A failed read adds nothing to them.
  LogicalDriveVisitValues untouched;
  device.failing = true;
  DumpLogicalDriveConfig(device, m_root, untouched);
  EXPECT_EQ(0u, untouched.assignedMask);
  EXPECT_FALSE(untouched.assignedMap.Test(0));
  // The root is reused, so it now holds the node of the good read and the node of the failed one.
  EXPECT_EQ(2u, Children(m_root).size());
}

TEST_F(LogicalDriveStatusDumpTest, StatusMembersGetTheirMeanings) {
  const struct {
    const char* what;
    // Pairs of offset and value laid over a zeroed reply. An empty list therefore tests what the
    // member shows for a zero byte.
    std::vector<std::pair<size_t, uint8_t>> bytes;
    const char* member;
    // One text per named bit, with its status where there is one. For example 0x0A gives bits 1
    // and 3, 0xC0 in the spare status gives nothing, and 0xFF in the unit flags names only bits 0
    // to 4.
    std::vector<std::string> nodes;  // Positions() of the member
    std::string meta;                // the member's own meaning, "" for none
    // The status on the member itself, as bUnitStatus has it; the statuses of single bits belong
    // to the texts in nodes.
    std::string status;
  } cases[] = {
      {"unit rebuilding", {{0, 5}}, "bUnitStatus", {}, "ATTR_NAME_STATUS=5", "ATTR_VALUE_STATUS_WARNING"},
      {"unit ok", {{0, 2}}, "bUnitStatus", {}, "ATTR_NAME_STATUS=2", ""},
      {"unit failed", {{0, 13}}, "bUnitStatus", {}, "ATTR_NAME_STATUS=13", "ATTR_VALUE_STATUS_CRITICAL"},
      {"unit queued", {{0, 10}}, "bUnitStatus", {}, "ATTR_NAME_STATUS=10", "ATTR_VALUE_STATUS_INFORMATIONAL"},
      {"spares rebuilding and failed",
       {{498, 0x0A}},
       "bSpareStatus",
       {"1:ATTR_VALUE_SPARE_STATUS_ACTIVATED_SPARE_REBUILDING:ATTR_VALUE_STATUS_WARNING",
        "3:ATTR_VALUE_SPARE_STATUS_ACTIVATED_SPARE_FAILED:ATTR_VALUE_STATUS_CRITICAL"},
       "",
       ""},
      {"spare bits 6 and 7", {{498, 0xC0}}, "bSpareStatus", {}, "", ""},
      {"no media exchange", {}, "bMediaExchanged", {"0:ATTR_VALUE_MEDIA_EXCHANGE_READY_FALSE"}, "", ""},
      {"media exchange",
       {{535, 1}},
       "bMediaExchanged",
       {"0:ATTR_VALUE_MEDIA_EXCHANGE_READY_TRUE:ATTR_VALUE_STATUS_INFORMATIONAL"},
       "",
       ""},
      {"no cache loss", {}, "bCacheFailure", {"0:ATTR_VALUE_FAILED_FROM_CACHE_DATA_LOSS_FALSE"}, "", ""},
      {"expand succeeded",
       {},
       "bExpandFailure",
       {},
       "ATTR_NAME_EXPAND_FAILURE_REASON=ATTR_VALUE_EXPAND_FAILURE_REASON_SUCCESS",
       ""},
      {"expand fatal",
       {{537, 131}},
       "bExpandFailure",
       {},
       "ATTR_NAME_EXPAND_FAILURE_REASON=ATTR_VALUE_EXPAND_FAILURE_REASON_FATAL_ERROR",
       "ATTR_VALUE_STATUS_CRITICAL"},
      {"unit flags",
       {{538, 0xFF}},
       "bUnitFlags",
       {"0:ATTR_VALUE_UNIT_FLAGS_REBUILD_ABORTED_FROM_READ_ERROR:ATTR_VALUE_STATUS_CRITICAL",
        "1:ATTR_VALUE_UNIT_FLAGS_REBUILD_ABORTED_FROM_WRITE_ERROR:ATTR_VALUE_STATUS_CRITICAL",
        "2:ATTR_VALUE_UNIT_FLAGS_FAILED_DURING_PREVIOUS_POWER_CYCLE:ATTR_VALUE_STATUS_WARNING",
        "3:ATTR_VALUE_UNIT_FLAGS_NEVER_ACCESSED_REGIONS_SKIPPED_DURING_EXPANSION",
        "4:ATTR_VALUE_UNIT_FLAGS_NEVER_ACCESSED_REGIONS_SKIPPED_DURING_REBUILD"},
       "",
       ""},
      {"cabling",
       {{1027, 0x06}},
       "bRedundantCablingFlags",
       {"1:ATTR_VALUE_REDUNDANT_CABLING_FLAGS_DEGRADED_PATH_REDUNDANCY:ATTR_VALUE_STATUS_WARNING",
        "2:ATTR_VALUE_REDUNDANT_CABLING_FLAGS_PATH_REDUNDANCY_CHECK_DISABLED:ATTR_VALUE_STATUS_WARNING"},
       "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> reply(1536, 0);
    for (const auto& [offset, value] : c.bytes) reply[offset] = value;
    const NodePtr member = LdMember(Status(reply), c.member);
    ASSERT_NE(nullptr, member.Get());
    EXPECT_EQ(c.nodes, Positions(member));
    const auto meta = Meta(member);
    // A member without a meaning has to compare equal to "", so the "=" is added only when there
    // is a name to put before it.
    EXPECT_EQ(c.meta, meta.first.empty() ? std::string() : meta.first + "=" + meta.second);
    EXPECT_EQ(c.status, Attr(member, "ATTR_NAME_STATUS"));
  }
}

TEST_F(LogicalDriveStatusDumpTest, StatusDriveMapsNameTheirDrives) {
  std::vector<uint8_t> reply(1536, 0);
  // Bits 0, 9 and 31 fall into three different bytes, which checks the byte order and both ends of
  // the map.
  PutDWord(reply, 1, 0x80000201u);  // failed: 0, 9, 31
  PutDWord(reply, 531, 0x4);
  reply[539] = 0x01;
  reply[539 + 15] = 0x80;
  // Byte 2, bit 0 is position 2 * 8 = 16.
  reply[1028 + 2] = 0x01;  // path failed: 16
  // The values are left at their defaults, so this also shows that the drive maps, unlike the
  // error counters, are not limited to the assigned drives.
  const NodePtr status = Status(reply);
  EXPECT_EQ((std::vector<std::string>{"0>0", "9>9", "31>31"}),
            LdIndexes(LdMember(status, "dwDriveFailureMap")));
  EXPECT_EQ((std::vector<std::string>{"2>2"}), LdIndexes(LdMember(status, "dwReplacedMarkedOKMap")));
  EXPECT_EQ((std::vector<std::string>{"0>0", "127>127"}),
            LdIndexes(LdMember(status, "pbBigDriveFailureMap")));
  EXPECT_EQ((std::vector<std::string>{"16>16"}), LdIndexes(LdMember(status, "pbBigRedundantPathFailureMap")));
  EXPECT_TRUE(Children(LdMember(status, "dwActiveSpareMap")).empty());
}

// Reuses the base fixture's root, values and maxPhysical, but runs the configuration read in place
// of the status read.
class LogicalDriveConfigDumpTest : public LogicalDriveStatusDumpTest {
 protected:
  NodePtr Config(const std::vector<uint8_t>& reply) {
    ReplyController device(reply);
    device.maxPhysical = maxPhysical;
    m_root = StructureNode("root");
    // The configuration read only adds drives, so without this reset a second call in one test
    // would still contain the drives of the first. After the call, values holds what this reply
    // assigned.
    values = LogicalDriveVisitValues();
    DumpLogicalDriveConfig(device, m_root, values);
    const std::vector<NodePtr> children = Children(m_root);
    return children.size() == 1 ? children[0] : NodePtr();
  }

  // A missing meaning comes out as a bare "=", while a meaning with empty text keeps its name, as
  // in "ATTR_NAME_RAID=".
  std::string MemberMeta(const NodePtr& structure, const char* member) {
    const auto meta = Meta(LdMember(structure, member));
    return meta.first + "=" + meta.second;
  }
};

// Every named bit gives a node whether it is set or clear. Setting bits 0 to 4 switches a feature
// off, while setting bits 5 and 7 switches protection on and brings a warning. Bit 6 has no name,
// so 0x40 must look exactly like 0x00.
TEST_F(LogicalDriveConfigDumpTest, SurfaceAndProtectionBitsShowBothStates) {
  const std::vector<std::string> clear = {"0:ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_ENABLED",
                                          "1:ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_REPAIR_ENABLED",
                                          "2:ATTR_VALUE_SURFACE_ANALYSIS_ENABLED",
                                          "3:ATTR_VALUE_QUICK_REBUILD_ENABLED",
                                          "4:ATTR_VALUE_SURFACE_ANALYSIS_SKIP_NEVER_ACCESSED_REGIONS_ENABLED",
                                          "5:ATTR_VALUE_READ_PROTECT_DISABLED",
                                          "7:ATTR_VALUE_WRITE_PROTECT_DISABLED"};
  const std::vector<std::string> set = {"0:ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_DISABLED",
                                        "1:ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_REPAIR_DISABLED",
                                        "2:ATTR_VALUE_SURFACE_ANALYSIS_DISABLED",
                                        "3:ATTR_VALUE_QUICK_REBUILD_DISABLED",
                                        "4:ATTR_VALUE_SURFACE_ANALYSIS_SKIP_NEVER_ACCESSED_REGIONS_DISABLED",
                                        "5:ATTR_VALUE_READ_PROTECT_ENABLED:ATTR_VALUE_STATUS_WARNING",
                                        "7:ATTR_VALUE_WRITE_PROTECT_ENABLED:ATTR_VALUE_STATUS_WARNING"};
  const struct {
    uint8_t value;
    std::vector<std::string> nodes;
  } cases[] = {{0x00, clear}, {0x40, clear}, {0xFF, set}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.value));
    std::vector<uint8_t> reply(512, 0);
    reply[7] = c.value;
    EXPECT_EQ(c.nodes, Positions(LdMember(Config(reply), "bSurfaceAnalysisControl")));
  }

  std::vector<uint8_t> reply(512, 0);
  reply[57] = 0x01;
  reply[73] = 0x01;
  NodePtr config = Config(reply);
  EXPECT_EQ((std::vector<std::string>{
                "0:ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP:ATTR_VALUE_STATUS_CRITICAL"}),
            Positions(LdMember(config, "bConfigurationFlags")));
  EXPECT_EQ((std::vector<std::string>{"0:ATTR_VALUE_BOOT_SUPPORT_DISABLED"}),
            Positions(LdMember(config, "bBIOSDisableFlag")));
  // All bits except bit 0 are set, and no node may appear: this member shows its flag only when
  // set, unlike the surface analysis bits.
  reply[57] = 0xFE;
  EXPECT_TRUE(Children(LdMember(Config(reply), "bConfigurationFlags")).empty());
}

TEST_F(LogicalDriveConfigDumpTest, LevelModeAndMixingAreNamed) {
  const struct {
    // The mode takes part in naming the level: fault value 6 with 3 consumed is RAID_10TMZ in mode
    // 2 but gives an empty text in mode 7.
    uint8_t mode;
    uint16_t fault;
    // Separates levels that share a fault value. Value 2 is RAID 1 with 1 consumed and RAID 10
    // with 2; value 6 is RAID_1TMZ with 2 and RAID_10TMZ with 3.
    uint16_t consumed;
    // 1, 2 and 3 each have their own name, while both 0 and 4 read as mixing not allowed.
    uint8_t mix;
    const char* raid;
    const char* distribution;
    const char* mixing;
  } cases[] = {
      {2, 0x0002, 1, 0, "ATTR_VALUE_RAID_1",
       "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_BLOCK_INTERLEAVE_MAPPING",
       "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED"},
      {2, 0x0002, 2, 2, "ATTR_VALUE_RAID_10",
       "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_BLOCK_INTERLEAVE_MAPPING",
       "ATTR_VALUE_DRIVE_TYPE_MIXING_SAS_ONLY"},
      {2, 0x0103, 1, 4, "ATTR_VALUE_RAID_5",
       "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_BLOCK_INTERLEAVE_MAPPING",
       "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED"},
      {2, 6, 2, 1, "ATTR_VALUE_RAID_1TMZ",
       "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_BLOCK_INTERLEAVE_MAPPING",
       "ATTR_VALUE_DRIVE_TYPE_MIXING_NO_RESTRICTION"},
      {2, 6, 3, 3, "ATTR_VALUE_RAID_10TMZ",
       "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_BLOCK_INTERLEAVE_MAPPING",
       "ATTR_VALUE_DRIVE_TYPE_MIXING_SATA_ONLY"},
      {7, 6, 3, 0, "", "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_PARITY_GROUP_MAPPING",
       "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED"},
      {8, 0, 0, 0, "ATTR_VALUE_RAID_0", "ATTR_VALUE_DATA_DISTRIBUTION_MODE_UNKNOWN",
       "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raid);
    std::vector<uint8_t> reply(512, 0);
    reply[6] = c.mode;
    PutWord(reply, 12, c.fault);
    PutWord(reply, 14, c.consumed);
    reply[131] = c.mix;
    const NodePtr config = Config(reply);
    EXPECT_EQ(std::string("ATTR_NAME_RAID=") + c.raid, MemberMeta(config, "wFaultToleranceMode"));
    EXPECT_EQ(std::string("ATTR_NAME_DATA_DISTRIBUTION_MODE=") + c.distribution,
              MemberMeta(config, "bDataDistributionMode"));
    EXPECT_EQ(std::string("ATTR_NAME_DRIVE_TYPE_MIXING=") + c.mixing,
              MemberMeta(config, "bDriveTypeMixFlag"));
    // The level never brings a status in these cases, not even where its text is empty.
    EXPECT_FALSE(Has(LdMember(config, "wFaultToleranceMode"), "ATTR_NAME_STATUS"));
  }
}

// The same kind of map exists as a dword, as 128 bits and as an area found through an offset word.
// Each layout gets different positions, so a member that read the wrong place would show it.
TEST_F(LogicalDriveConfigDumpTest, DriveMapsInThreeLayouts) {
  // The fixed part is followed by two maps of 17 bytes, the size needed for 129 drives.
  std::vector<uint8_t> reply(512 + 2 * 17, 0);
  PutDWord(reply, 46, 0x5);
  PutDWord(reply, 52, 0x100);
  reply[98] = 0x03;
  reply[114 + 15] = 0x80;
  PutWord(reply, 250, 512);
  PutWord(reply, 252, 512 + 17);
  reply[512] = 0x01;
  reply[512 + 16] = 0x80;                        // 135
  reply[512 + 17 + 1] = 0x02;                    // 9
  PutDWord(reply, 256, uint32_t(reply.size()));  // dwTotalStructureLength

  maxPhysical = 128;
  NodePtr config = Config(reply);
  EXPECT_EQ((std::vector<std::string>{"0>0", "2>2"}), LdIndexes(LdMember(config, "dwDriveAssignmentMap")));
  EXPECT_EQ((std::vector<std::string>{"8>8"}), LdIndexes(LdMember(config, "dwSpareAssignmentMap")));
  EXPECT_EQ((std::vector<std::string>{"0>0", "1>1"}), LdIndexes(LdMember(config, "pbBigDriveAssignmentMap")));
  EXPECT_EQ((std::vector<std::string>{"127>127"}), LdIndexes(LdMember(config, "pbBigSpareAssignmentMap")));
  EXPECT_EQ(nullptr, LdMember(config, "bExtendedDriveAssignmentMap").Get());
  // Data 0x5 and spare 0x100 together; the positions of the 128-bit maps do not enter the mask.
  EXPECT_EQ(0x105u, values.assignedMask);

  maxPhysical = 129;
  config = Config(reply);
  const std::vector<NodePtr> members = Children(config);
  ASSERT_GE(members.size(), 2u);
  // The two extended maps close the structure, data before spares, so they are found from the end.
  const NodePtr data = members[members.size() - 2];
  EXPECT_EQ("bExtendedDriveAssignmentMap", Attr(data, "ATTR_NAME_NAME"));
  // The size here counts bits, 17 * 8 = 136, whereas the extended byte maps of the status read
  // give their size in bytes. That is also why position 135 is shown although the limit is 129.
  EXPECT_EQ("136", Attr(data, "ATTR_NAME_SIZE"));
  EXPECT_EQ("512", Attr(data, "ATTR_NAME_OFFSET"));
  EXPECT_EQ("BYTE []", Attr(data, "ATTR_NAME_TYPE"));
  EXPECT_EQ((std::vector<std::string>{"0>0", "135>135"}), LdIndexes(data));
  EXPECT_EQ("bExtendedSpareAssignmentMap", Attr(members.back(), "ATTR_NAME_NAME"));
  EXPECT_EQ((std::vector<std::string>{"9>9"}), LdIndexes(members.back()));
  // The extended maps are not the logical drive's assigned drives.
  EXPECT_FALSE(values.assignedMap.Test(9));
}

// Bit 0 alone decides, and each state has its own text: 0xFE sets every other bit and still reads
// as enabled. Unlike in the configuration, the disabled state carries an informational status
// here.
TEST_F(LogicalDriveStatusDumpTest, IdentifyShowsBootSupport) {
  const struct {
    uint8_t flag;
    std::vector<std::string> nodes;
  } cases[] = {{0x01, {"0:ATTR_VALUE_BOOT_SUPPORT_DISABLED:ATTR_VALUE_STATUS_INFORMATIONAL"}},
               {0xFE, {"0:ATTR_VALUE_BOOT_SUPPORT_ENABLED"}}};
  for (const auto& c : cases) {
    std::vector<uint8_t> reply(512, 0);
    reply[24] = c.flag;
    ReplyController device(reply);
    m_root = StructureNode("root");
    DumpIdentifyLogicalDrive(device, m_root, values);
    ASSERT_EQ(1u, Children(m_root).size());
    EXPECT_EQ(c.nodes, Positions(LdMember(Children(m_root)[0], "bBIOSDisableFlag")));
    EXPECT_EQ(0x10, device.requests.at(0).opcode);
  }
}

class LogicalDriveMirrorPairTest : public LogicalDriveStatusDumpTest {
 protected:
  // Keeps values as the test left them, unlike Config(), because the assigned map has to be set
  // before the pairs are read. The raid text chooses how the entries are explained.
  NodePtr Pairs(const std::vector<uint8_t>& reply, const char* raid) {
    ReplyController device(reply);
    device.maxPhysical = maxPhysical;
    m_root = StructureNode("root");
    DumpMirrorDrivePairInfo(device, m_root, values, raid);
    const std::vector<NodePtr> children = Children(m_root);
    return children.size() == 1 ? children[0] : NodePtr();
  }

  // Walks the children in the same order as LdIndexes, so entry n of one result belongs to entry n
  // of the other.
  std::vector<std::string> Meanings(const NodePtr& member) {
    std::vector<std::string> out;
    for (const NodePtr& child : Children(member)) out.push_back(LdMeaning(child));
    return out;
  }
};

TEST_F(LogicalDriveMirrorPairTest, EntriesArePartnersOrParityGroupsByLevel) {
  std::vector<uint8_t> reply(520, 0);
  // Each word holds the number for its own position: drives 0 and 1 point at each other, and drive
  // 3 at itself.
  PutWord(reply, 0, 1);
  PutWord(reply, 2, 0);
  PutWord(reply, 6, 3);
  PutWord(reply, 2 * 200, 7);  // beyond the assigned map
  PutWord(reply, 514, 512);
  const uint8_t big[16] = {0x0B};  // 0, 1, 3
  values.assignedMap = DriveBitMap(big, 16);

  NodePtr pairs = Pairs(reply, "ATTR_VALUE_RAID_10");
  ASSERT_NE(nullptr, pairs.Get());
  EXPECT_EQ("MIRROR_DRIVE_PAIR_INFO", Attr(pairs, "ATTR_NAME_NAME"));
  NodePtr table = LdMember(pairs, "pwPairedDrive");
  EXPECT_EQ((std::vector<std::string>{"0>0", "1>1", "3>3"}), LdIndexes(table));
  EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_ASSOCIATION=1", "ATTR_NAME_ASSOCIATION=0",
                                      "ATTR_NAME_ASSOCIATION=3"}),
            Meanings(table));
  EXPECT_EQ(nullptr, LdMember(pairs, "wExtendedPairedDrive").Get());

  // The reply is unchanged and only the level differs, so the same numbers 1, 0 and 3 now read as
  // parity groups instead of partner drives.
  pairs = Pairs(reply, "ATTR_VALUE_RAID_50");
  EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_PARITY_GROUP=1", "ATTR_NAME_PARITY_GROUP=0",
                                      "ATTR_NAME_PARITY_GROUP=3"}),
            Meanings(LdMember(pairs, "pwPairedDrive")));

  // Without the configuration no position is the logical drive's.
  values = LogicalDriveVisitValues();
  EXPECT_TRUE(Children(LdMember(Pairs(reply, "ATTR_VALUE_RAID_1"), "pwPairedDrive")).empty());
}

TEST_F(LogicalDriveMirrorPairTest, TheExtendedTableFollowsBeyond512DrivesPerLogicalDrive) {
  maxPhysical = 300;
  std::vector<uint8_t> reply(1024 + 600, 0);
  PutWord(reply, 512, 1024);
  // 513 is the first value above the limit at which the extended table appears; the end of the
  // test sets it to 512 and expects the table to be gone.
  PutWord(reply, 514, 513);
  PutDWord(reply, 516, uint32_t(reply.size()));
  // The entries run backwards so that an index is not mistaken for its value: entry 0 is 299
  // (0x012B), entry 1 is 298 (0x012A) and entry 2 is 297.
  for (uint16_t i = 0; i < 300; ++i) PutWord(reply, 1024 + 2 * i, uint16_t(299 - i));
  const uint8_t big[16] = {0x04};  // 2
  values.assignedMap = DriveBitMap(big, 16);
  const NodePtr pairs = Pairs(reply, "ATTR_VALUE_RAID_60");
  const NodePtr extended = LdMember(pairs, "wExtendedPairedDrive");
  ASSERT_NE(nullptr, extended.Get());
  EXPECT_EQ("WORD []", Attr(extended, "ATTR_NAME_TYPE"));
  EXPECT_EQ("300", Attr(extended, "ATTR_NAME_SIZE"));
  EXPECT_EQ("1024", Attr(extended, "ATTR_NAME_OFFSET"));
  // Six characters per word plus the separating spaces: 300 * 7 - 1 = 2099.
  EXPECT_EQ(300u * 7 - 1, Attr(extended, "ATTR_NAME_VALUE").size());
  EXPECT_EQ(0u, Attr(extended, "ATTR_NAME_VALUE").find("0x012B 0x012A"));
  EXPECT_EQ((std::vector<std::string>{"2>2"}), LdIndexes(extended));
  // The extended table always names partners.
  EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_ASSOCIATION=297"}), Meanings(extended));

  // Only this word changes. The table and its offset are still in the reply, so its absence comes
  // from the limit alone.
  PutWord(reply, 514, 512);
  EXPECT_EQ(nullptr, LdMember(Pairs(reply, "ATTR_VALUE_RAID_60"), "wExtendedPairedDrive").Get());
}

}  // namespace
