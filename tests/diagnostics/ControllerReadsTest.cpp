// The expansion-ability, erase-state and local NVRAM reads of the controller
// visit over replies built in code: support flags, the status of existing
// logical drives (fixed and extended), the erase words and their bounds, the
// NVRAM layout a board id selects, and a failed command in place of each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/ExpansionEraseReads.h"
#include "diagnostics/LocalNvramRead.h"
#include "diagnostics/StructureDump.h"
#include "tests/diagnostics/support/DiagnosticTree.h"

using namespace DiagnosticTest;

namespace {

// Writes the value low byte first, so 0x0103 with width 2 becomes 03 01. Nothing checks the
// bounds: offset + width must stay within the reply, and width must not exceed the 8 bytes of the
// value.
void PutReplyValue(std::vector<uint8_t>& reply, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) reply[offset + i] = uint8_t(value >> (8 * i));
}

// The names are the decimal drive numbers a read is to treat as existing; an empty list stands for
// a controller without logical drives.
Common::StringList DriveNumbers(std::initializer_list<const char*> numbers) {
  Common::StringList list(false);
  for (const char* n : numbers) list.Add(n);
  return list;
}

// Index nodes as "index:meta[:status]>association".
std::vector<std::string> IndexTexts(const NodePtr& member) {
  // Positions and Children both follow the member's child order, so entry i of one belongs to
  // entry i of the other. Each text then gains the association as "name=value;" pairs.
  std::vector<std::string> texts = Positions(member);
  std::vector<NodePtr> children = Children(member);
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string key;
    for (const auto& entry : SubMap(children[i], "ATTR_NAME_ASSOCIATION"))
      key += entry.first + "=" + entry.second + ";";
    texts[i] += ">" + key;
    // Checked here so that a child of another kind fails the calling test, even if its text
    // happens to match.
    EXPECT_EQ("ATTR_NAME_INDEX", Kind(children[i]));
  }
  return texts;
}

// Put around a drive number these give the association text of IndexTexts, for instance
// "ATTR_NAME_DRIVE_NUMBER=5;ATTR_NAME_TYPE=ATTR_VALUE_TYPE_LOGICAL_DRIVE;". The closing semicolon
// is needed because IndexTexts ends each pair with one.
const std::string kLd = "ATTR_NAME_DRIVE_NUMBER=";
const std::string kLdType = ";ATTR_NAME_TYPE=ATTR_VALUE_TYPE_LOGICAL_DRIVE;";
const std::string kOk = "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK";

TEST(ExpansionAbilityRead, SupportFlagsGiveOneNodePerBitInEitherState) {
  InitialiseDictionary();
  std::vector<uint8_t> reply(512, 0);
  // 5 is binary 00101: bits 0 and 2 are set and read as supported, while bits 1 and 3 are clear
  // and carry the informational status. Bit 4 is clear too, but its text comes without a status.
  PutReplyValue(reply, 0, 5, 4);
  ReplyController transport(reply);
  NodePtr root = StructureNode("root");
  ReadExpansionAbility(transport, root, DriveNumbers({}));
  ASSERT_EQ(1u, Children(root).size());
  NodePtr structure = Children(root)[0];
  EXPECT_EQ("SENSE_EXPANSION_ABILITY", Attr(structure, "ATTR_NAME_NAME"));
  EXPECT_EQ("512", Attr(structure, "ATTR_NAME_SIZE"));
  EXPECT_EQ(
      (std::vector<std::string>{
          "0:ATTR_VALUE_SUPPORT_FLAG_VOLUME_EXPANSION_SUPPORTED",
          "1:ATTR_VALUE_SUPPORT_FLAG_STRIPE_SIZE_MIGRATION_NOT_SUPPORTED:ATTR_VALUE_STATUS_INFORMATIONAL",
          "2:ATTR_VALUE_SUPPORT_FLAG_RAID_LEVEL_MIGRATION_SUPPORTED",
          "3:ATTR_VALUE_SUPPORT_FLAG_LOGICAL_DRIVE_EXTENSION_NOT_SUPPORTED:ATTR_VALUE_STATUS_INFORMATIONAL",
          "4:ATTR_VALUE_SUPPORT_FLAG_EXPANSION_MEMORY_SIZE_FIELD_NOT_APPLICABLE"}),
      Positions(FindMemberByName(structure, "dwSupportFlags")));
  // The status bytes are all zero, which is a valid status for an existing drive. With no drive in
  // the list they must still give no index nodes.
  EXPECT_TRUE(Children(FindMemberByName(structure, "pbTransformationCapabilityStatus")).empty());
}

TEST(ExpansionAbilityRead, ListsOnlyExistingLogicalDrives) {
  InitialiseDictionary();
  std::vector<uint8_t> reply(512, 0);
  // The status bytes start at offset 8, one for each logical drive number. Code 0 reads as OK and
  // 2 as a failed drive.
  reply[8 + 0] = 0;
  reply[8 + 5] = 2;
  reply[8 + 7] = 3;  // no logical drive 7
  // Code 7 still shows the OK text, but with the informational status beside it, which tells it
  // from a real 0.
  reply[8 + 9] = 7;
  ReplyController transport(reply);
  NodePtr root = StructureNode("root");
  // Drive 40 exists but has no place among the fixed status entries, so the expected list ends at
  // drive 9.
  ReadExpansionAbility(transport, root, DriveNumbers({"0", "5", "9", "40"}));
  NodePtr structure = Children(root).at(0);
  EXPECT_EQ(
      (std::vector<std::string>{
          "0:" + kOk + ">" + kLd + "0" + kLdType,
          "5:ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_FAILED:ATTR_VALUE_STATUS_INFORMATIONAL>" +
              kLd + "5" + kLdType,
          "9:" + kOk + ":ATTR_VALUE_STATUS_INFORMATIONAL>" + kLd + "9" + kLdType}),
      IndexTexts(FindMemberByName(structure, "pbTransformationCapabilityStatus")));
  // At most 32 logical drives: no extended member.
  EXPECT_NE("ATTR_NAME_MEMBER", Kind(FindMemberByName(structure, "bExtendedTransformationCapabilityStatus")));
}

TEST(ExpansionAbilityRead, ExtendedStatusNeedsALargeControllerAndAPlausibleOffset) {
  InitialiseDictionary();
  // Each refused case changes one value of the first. The reply is 576 bytes long: offset 512 plus
  // 64 entries ends exactly there and is accepted, while 512 plus 65 gives 577 and is refused.
  const struct {
    const char* name;
    uint16_t maxLogical;
    uint16_t offset;
    uint16_t maxInReply;
    bool shown;
  } cases[] = {
      {"large", 64, 512, 64, true},
      {"small controller", 32, 512, 64, false},
      {"no offset", 64, 0, 64, false},
      {"offset and count past the total length", 64, 512, 65, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> reply(512 + 64, 0);
    // Offset 40 holds the start of the extended array, 42 its entry count and 44 the total length
    // against which both are checked.
    PutReplyValue(reply, 40, c.offset, 2);
    PutReplyValue(reply, 42, c.maxInReply, 2);
    PutReplyValue(reply, 44, reply.size(), 4);
    // The extended array is indexed by the full drive number and not from 32 on, so drive 40 lies
    // at 512 + 40 = 552. Drive 41 keeps its zero byte and reads as OK.
    reply[512 + 40] = 1;
    reply[512 + 3] = 2;  // no drive 3
    ReplyController transport(reply);
    // The controller's own limit counts as well as the reply: the second case has a usable offset
    // and count, yet shows nothing with a limit of 32.
    transport.maxLogical = c.maxLogical;
    NodePtr root = StructureNode("root");
    ReadExpansionAbility(transport, root, DriveNumbers({"40", "41"}));
    NodePtr member = FindMemberByName(Children(root).at(0), "bExtendedTransformationCapabilityStatus");
    // An absent member is recognised by the kind of the node the search returns, so none of the
    // attribute checks below apply to it.
    if (!c.shown) {
      EXPECT_NE("ATTR_NAME_MEMBER", Kind(member));
      continue;
    }
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    EXPECT_EQ("BYTE []", Attr(member, "ATTR_NAME_TYPE"));
    EXPECT_EQ("64", Attr(member, "ATTR_NAME_SIZE"));
    EXPECT_EQ("512", Attr(member, "ATTR_NAME_OFFSET"));
    // Each byte prints as "0xNN" with a space between neighbours: 64 * 5 - 1 = 319 characters.
    EXPECT_EQ(64u * 5 - 1, Attr(member, "ATTR_NAME_VALUE").size());
    EXPECT_EQ(
        (std::vector<std::string>{
            "40:ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_NOT_CONFIGURED>" + kLd + "40" + kLdType,
            "41:" + kOk + ">" + kLd + "41" + kLdType}),
        IndexTexts(member));
  }
}

TEST(EraseStateRead, ListsNonZeroWordsWithinTheReportedMaximum) {
  InitialiseDictionary();
  // 256 physical and 64 logical drives; words behind the structure.
  std::vector<uint8_t> reply(512 + 512 + 128, 0);
  // The first two fields are the offsets of the physical and logical words, the next two the
  // reported drive maxima, and the last the total length, here 512 + 512 + 128 = 1152.
  PutReplyValue(reply, 0, 512, 4);
  PutReplyValue(reply, 4, 1024, 4);
  PutReplyValue(reply, 8, 200, 2);
  PutReplyValue(reply, 10, 64, 2);
  PutReplyValue(reply, 12, reply.size(), 4);
  // The words are two bytes each and indexed by drive number, so drive 7 lies at 512 + 14 = 526.
  PutReplyValue(reply, 512 + 7 * 2, 0xA5, 2);
  // Drive 210 lies at 932, inside both the reply and the controller's 256 words, so the reported
  // maximum is the one bound that can leave it out.
  PutReplyValue(reply, 512 + 210 * 2, 0x02, 2);  // beyond the reported 200
  // Both bytes are non-zero, so a read of one byte or in the wrong byte order would not show
  // 0x0103.
  PutReplyValue(reply, 1024 + 3 * 2, 0x0103, 2);
  ReplyController transport(reply);
  // The member's size follows this limit of 256, whereas the index nodes stop at the 200 the reply
  // gives.
  transport.maxPhysical = 256;
  transport.maxLogical = 64;
  NodePtr root = StructureNode("root");
  ReadEraseState(transport, root);
  NodePtr structure = Children(root).at(0);
  EXPECT_EQ("ERASE_STATE", Attr(structure, "ATTR_NAME_NAME"));
  const std::vector<NodePtr> members = Children(structure);
  // Needed before members.size() - 2, which would wrap round to a huge index on a shorter list.
  ASSERT_GE(members.size(), 2u);
  EXPECT_EQ("wPhysicalDriveEraseState", Attr(members[members.size() - 2], "ATTR_NAME_NAME"));
  EXPECT_EQ("wLogicalDriveEraseState", Attr(members.back(), "ATTR_NAME_NAME"));
  NodePtr physical = members[members.size() - 2];
  EXPECT_EQ("WORD []", Attr(physical, "ATTR_NAME_TYPE"));
  EXPECT_EQ("256", Attr(physical, "ATTR_NAME_SIZE"));
  EXPECT_EQ("512", Attr(physical, "ATTR_NAME_OFFSET"));
  // Physical drives are associated by device number alone, logical drives by drive number and
  // type. Zero words give no node.
  EXPECT_EQ((std::vector<std::string>{"7:0x00A5>ATTR_NAME_DEVICE_NUMBER=7;"}), IndexTexts(physical));
  EXPECT_EQ((std::vector<std::string>{"3:0x0103>" + kLd + "3" + kLdType}), IndexTexts(members.back()));
  EXPECT_EQ("ATTR_NAME_ERASE_STATUS", Meta(Children(physical).at(0)).first);
}

TEST(EraseStateRead, SmallControllersShowEmptyWordArrays) {
  InitialiseDictionary();
  std::vector<uint8_t> reply(512, 0);
  PutReplyValue(reply, 8, 128, 2);
  PutReplyValue(reply, 10, 32, 2);
  reply[0] = 0x01;  // words the controller does not have are never read
  ReplyController transport(reply);
  NodePtr root = StructureNode("root");
  ReadEraseState(transport, root);
  NodePtr structure = Children(root).at(0);
  for (const char* name : {"wPhysicalDriveEraseState", "wLogicalDriveEraseState"}) {
    NodePtr member = FindMemberByName(structure, name);
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member)) << name;
    EXPECT_EQ("0", Attr(member, "ATTR_NAME_SIZE")) << name;
    EXPECT_EQ("", Attr(member, "ATTR_NAME_VALUE")) << name;
    EXPECT_TRUE(Children(member).empty()) << name;
  }
  // The byte set above makes the physical offset 1. It is still shown as reported, although the
  // array behind it is empty.
  EXPECT_EQ("1", Attr(FindMemberByName(structure, "wPhysicalDriveEraseState"), "ATTR_NAME_OFFSET"));
}

TEST(LocalNvramRead, TheBoardIdChoosesTheLayoutAndTheRawDumpKeepsEveryByte) {
  InitialiseDictionary();
  const struct {
    uint32_t boardId;
    const char* structure;
    const char* size;
  } cases[] = {
      {0x02001C6Du, "DUNMORE_LOCAL_NVRAM", "1024"},
      {0x02011C6Du, "QUORN_LOCAL_NVRAM", "1024"},
      {0x03001C6Du, "TARROW_LOCAL_NVRAM", "1024"},
      {0x06007A5Eu, "MIREFOLD_LOCAL_NVRAM", "8192"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.structure);
    EXPECT_STREQ(c.structure, LocalNvramStructure(c.boardId));
    // The reply has room for the largest layout, so the 1024-byte cases show that the size comes
    // from the layout and not from the length of the reply.
    std::vector<uint8_t> reply(8192, 0);
    reply[0] = 0xAB;
    ReplyController transport(reply);
    NodePtr root = StructureNode("root");
    ReadLocalNvram(transport, root, c.boardId);
    ASSERT_EQ(1u, transport.requests.size());
    EXPECT_EQ(0x43, transport.requests[0].opcode);
    ASSERT_EQ(1u, Children(root).size());
    NodePtr structure = Children(root)[0];
    EXPECT_EQ(c.structure, Attr(structure, "ATTR_NAME_NAME"));
    EXPECT_EQ(c.size, Attr(structure, "ATTR_NAME_SIZE"));
    // The raw dump must stay the last member, after the decoded fields of the layout.
    NodePtr raw = Children(structure).back();
    EXPECT_EQ("bNVRAMRawHexDump", Attr(raw, "ATTR_NAME_NAME"));
    EXPECT_EQ("BYTE []", Attr(raw, "ATTR_NAME_TYPE"));
    EXPECT_EQ(c.size, Attr(raw, "ATTR_NAME_SIZE"));
    EXPECT_EQ("0", Attr(raw, "ATTR_NAME_OFFSET"));
    const std::string text = Attr(raw, "ATTR_NAME_VALUE");
    EXPECT_EQ(0u, text.find("0xAB 0x00 "));
    // Five characters a byte less the last space: 5119 for 1024 bytes and 40959 for 8192. A dump
    // that was cut short would fail here.
    EXPECT_EQ(std::stoul(c.size) * 5 - 1, text.size());
  }
}

TEST(LocalNvramRead, UnknownBoardsSendNothingAndAFailureLeavesItsStatus) {
  InitialiseDictionary();
  // The last id is 0x02001C6D with its 16-bit halves swapped, so an id put together in the wrong
  // order must not select a layout.
  for (uint32_t board : {0u, 0x12345678u, 0x1C6D0200u}) {
    SCOPED_TRACE(board);
    ReplyController transport(std::vector<uint8_t>(1024, 0));
    NodePtr root = StructureNode("root");
    ReadLocalNvram(transport, root, board);
    EXPECT_TRUE(transport.requests.empty());
    EXPECT_TRUE(Children(root).empty());
  }
  ReplyController failing(std::vector<uint8_t>(1024, 0));
  failing.failing = true;
  NodePtr root = StructureNode("root");
  ReadLocalNvram(failing, root, 0x03001C6Du);
  // Unlike an unknown board, a known one whose command fails still leaves a node named after its
  // layout. It has no size and holds the status fields in place of data.
  ASSERT_EQ(1u, Children(root).size());
  NodePtr status = Children(root)[0];
  EXPECT_EQ("TARROW_LOCAL_NVRAM", Attr(status, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(status, "ATTR_NAME_SIZE"));
  EXPECT_EQ((std::vector<std::string>{"wCommandStatus", "bScsiStatus", "bSenseKey", "bASC", "bASCQ"}),
            ChildNames(status));
}

TEST(ExpansionAbilityRead, AFailedCommandLeavesItsStatusForEitherRead) {
  InitialiseDictionary();
  for (const char* structure : {"SENSE_EXPANSION_ABILITY", "ERASE_STATE"}) {
    SCOPED_TRACE(structure);
    ReplyController failing(std::vector<uint8_t>(512, 0));
    failing.failing = true;
    NodePtr root = StructureNode("root");
    // The loop variable is a char pointer, so it is made a string to compare the text and not the
    // addresses.
    if (std::string(structure) == "ERASE_STATE") {
      ReadEraseState(failing, root);
    } else {
      ReadExpansionAbility(failing, root, DriveNumbers({"0"}));
    }
    ASSERT_EQ(1u, Children(root).size());
    EXPECT_EQ(structure, Attr(Children(root)[0], "ATTR_NAME_NAME"));
    EXPECT_FALSE(Has(Children(root)[0], "ATTR_NAME_SIZE"));
    EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(Children(root)[0]).at(0)));
  }
}

}  // namespace
