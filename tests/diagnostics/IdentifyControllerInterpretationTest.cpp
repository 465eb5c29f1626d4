// The annotation steps and the identify-controller interpretation over
// payloads built in code: flag bits, two-state bits and member values, the
// 4-, 16-byte and extended drive maps with their device numbers, and the
// facts the visit keeps (board id, SAS support).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/IdentifyControllerInterpretation.h"
#include "diagnostics/MemberAnnotation.h"
#include "diagnostics/StructureDump.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;

namespace {

// Expectations compare whole vectors of this type, so one check covers the texts, their order and
// the absence of extra nodes.
typedef std::vector<std::string> IdentifyTexts;

// The drive-map nodes under a member as "position>device number".
IdentifyTexts IdentifyMapNodes(const NodePtr& member) {
  // The number part joins every entry of the association as name=value with no separator. A drive
  // with a single entry reads "9>ATTR_NAME_DEVICE_NUMBER=18", and a second entry would show up in
  // the text and fail the comparison.
  IdentifyTexts texts;
  for (const NodePtr& child : Children(member)) {
    std::string number;
    for (const auto& entry : SubMap(child, "ATTR_NAME_ASSOCIATION"))
      number += entry.first + "=" + entry.second;
    texts.push_back(Attr(child, "ATTR_NAME_VALUE") + ">" + number);
  }
  return texts;
}

// One bench stands for one controller reply: fill it with Put, call Interpret once, then read
// nodes with Member or the kept facts. The structure is empty until Interpret has run, so Member
// before that has no tree to search.
struct IdentifyBench {
  std::vector<uint8_t> reply = std::vector<uint8_t>(512, 0);
  ReplyController transport{{}};
  NodePtr structure;
  IdentifyControllerFacts facts;

  // Writes the value low byte first, as the reply stores its words: Put(18, 0x80000201, 4) leaves
  // 01 02 00 80 at offsets 18 to 21. The arguments are offset, value, width. The range has to lie
  // inside the reply, so a longer payload needs a resize first.
  void Put(size_t offset, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) reply[offset + i] = uint8_t(value >> (8 * i));
  }
  // The order is fixed: the dump adds the member nodes to the structure, and the interpretation
  // then finds those members by name to annotate them. The default is a null controller, for the
  // tests that need no drives-per-port attribute.
  void Interpret(Common::shared_ptr<Core::Device> controller = Common::shared_ptr<Core::Device>()) {
    InitialiseDictionary();
    structure = StructureNode("IDENTIFY_CONTROLLER");
    DumpStructure("IDENTIFY_CONTROLLER", reply.data(), reply.size(), structure);
    facts = InterpretIdentifyController(structure, reply.data(), reply.size(), controller, transport);
  }
  NodePtr Member(const char* name) { return FindMemberByName(structure, name); }
};

const char* const kInfo = "ATTR_VALUE_STATUS_INFORMATIONAL";
const char* const kWarn = "ATTR_VALUE_STATUS_WARNING";
const char* const kCrit = "ATTR_VALUE_STATUS_CRITICAL";

// Builds the text that Positions is expected to give for one flag node: "7:KEY" without a status,
// "7:KEY:STATUS" with one. Leaving the status out therefore also asserts that the node carries
// none.
std::string IdentifyFlag(int bit, const std::string& key, const char* status = nullptr) {
  std::string text = std::to_string(bit) + ":" + key;
  if (status != nullptr) text += std::string(":") + status;
  return text;
}

TEST(IdentifyControllerInterpretation, FlagMembersListTheirSetBitsWithMeaningAndStatus) {
  const std::string cable = "ATTR_VALUE_SWAPPED_CABLE_FLAG_";
  const std::string flag = "ATTR_VALUE_CONTROLLER_FLAG_";
  // Each row sets one member and lists the complete set of nodes expected under it. Several values
  // also set bits that must stay silent: 0xE4 has bits 2, 5, 6 and 7, yet only bit 2 gives a node,
  // and 0x81000009 has bit 24 set without a node for it. The bControllerStatus rows show the
  // two-state bit 0, which gives a node whether it is clear (external) or set (internal).
  const struct {
    const char* member;
    size_t offset;
    size_t width;
    uint32_t value;
    IdentifyTexts nodes;
  } cases[] = {
      {"bSwappedCableFlags",
       30,
       1,
       0x84,
       {IdentifyFlag(2, cable + "UNSUPPORTED_DRIVE_MOVEMENT", kCrit),
        IdentifyFlag(7, cable + "DRIVE_MOVEMENT_OF_DRIVE_WITH_UNSUPPORTED_CONFIGURATION_INFORMATION_FORMAT",
                     kWarn)}},
      {"bControllerFlags",
       41,
       1,
       0x82,
       {IdentifyFlag(1, flag + "DIAGNOSTIC_MODE", kWarn), IdentifyFlag(7, flag + "BIG_MAPS_SUPPORTED")}},
      {"bExpandDisableCode",
       43,
       1,
       0x21,
       {IdentifyFlag(0, "ATTR_VALUE_EXPAND_DISABLE_CODE_EXPAND_NOT_NEEDED"),
        IdentifyFlag(5, "ATTR_VALUE_EXPAND_DISABLE_CODE_BATTERIES_DISCHARGED")}},
      {"bSupportedControllerModes",
       105,
       1,
       0xE4,
       {IdentifyFlag(2, "ATTR_VALUE_SUPPORTS_DISABLE_OTHER_CONTROLLER_TRUE")}},
      {"bCurrentControllerMode", 106, 1, 0x04, {}},
      {"bCurrentControllerMode",
       106,
       1,
       0x0B,
       {IdentifyFlag(0, "ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY"),
        IdentifyFlag(1, "ATTR_VALUE_REDUNDANCY_MODE_PRIMARY_SECONDARY"),
        IdentifyFlag(3, "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE")}},
      {"bControllerStatus",
       107,
       1,
       0x00,
       {IdentifyFlag(0, "ATTR_VALUE_CONTROLLER_STATUS_LOCATION_EXTERNAL")}},
      {"bControllerStatus",
       107,
       1,
       0xF3,
       {IdentifyFlag(0, "ATTR_VALUE_CONTROLLER_STATUS_LOCATION_INTERNAL"),
        IdentifyFlag(1, "ATTR_VALUE_CONTROLLER_STATUS_REDUNDANT_CONTROLLER_DETECTED")}},
      {"bMoreSwappedCableFlags",
       114,
       1,
       0xE0,
       {IdentifyFlag(5, cable + "DEVICE_TABLE_OVERFLOWED", kCrit),
        IdentifyFlag(6, cable + "REDUNDANT_CABLING_ON_AN_UNSUPPORTED_CONTROLLER", kCrit),
        IdentifyFlag(7, cable + "REDUNDANT_PATH_OVERFLOW_FROM_EXCESS_CABLING", kCrit)}},
      {"bMoreControllerFlags",
       145,
       1,
       0x07,
       {IdentifyFlag(0, flag + "INTELLIGENT_DAUGHTER_BOARD_ATTACHED"),
        IdentifyFlag(1, flag + "INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH", kWarn),
        IdentifyFlag(2, flag + "INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH_2", kWarn)}},
      // Bit numbers run over the whole word: bit 8 is the low bit of byte 185.
      {"dwYetMoreControllerFlags",
       184,
       4,
       0x00000100u,
       {IdentifyFlag(8, flag + "CONTROLLER_PORT_CABLING_IS_FULLY_REDUNDANT")}},
      {"dwYetMoreControllerFlags", 184, 4, 0x01000000u, {}},
      {"dwYetMoreControllerFlags",
       184,
       4,
       0x81000009u,
       {IdentifyFlag(0, flag + "RAID_WITH_PARITY_NOT_SUPPORTED", kInfo),
        IdentifyFlag(3, flag + "CONTROLLER_LOCKUP_OCCURED", kWarn),
        IdentifyFlag(31, flag + "FLASH_BACKED_WRITE_CACHE_SUPPORTED")}},
      {"wYetMoreSwappedCableFlags", 234, 2, 0xFFFC, {}},
      {"wYetMoreSwappedCableFlags",
       234,
       2,
       0x0003,
       {IdentifyFlag(0, cable + "NOT_RECOMMENDED_CABLING_MIXED_IO_MODULES_CABLED", kInfo),
        IdentifyFlag(1, cable + "NOT_RECOMMENDED_CABLING_DIRECT_LOOPBACK", kInfo)}},
      {"dwEvenMoreControllerFlags", 268, 4, 0x0000FFFFu, {}},
      {"dwEvenMoreControllerFlags",
       268,
       4,
       0x00870000u,
       {IdentifyFlag(16, flag + "RAPID_PARITY_INITIALIZATION_SUPPORTED"),
        IdentifyFlag(17, flag + "IO_BYPASS_FUNCTION_SUPPORTED"),
        IdentifyFlag(18, flag + "ROAMING_SPARES_SUPPORTED"),
        IdentifyFlag(23, flag + "ENHANCED_RAPID_PARITY_INITIALIZATION_SUPPORTED")}},
  };
  for (const auto& c : cases) {
    // Members occur in more than one row, so the trace adds the value, in decimal: 0x84 appears as
    // 132.
    SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.value));
    IdentifyBench bench;
    // This has to come before the row's own Put, because the rows for offset 107 overwrite the
    // same byte.
    bench.Put(107, 1, 1);  // keep bControllerStatus quiet but for its one two-state node
    bench.Put(c.offset, c.value, c.width);
    bench.Interpret();
    EXPECT_EQ(c.nodes, Positions(bench.Member(c.member)));
  }
}

TEST(IdentifyControllerInterpretation, AllYetMoreFlagsGiveThirtyOneNodesInBitOrder) {
  // With all 32 bits set, only bit 24 has no node, which leaves 31.
  IdentifyBench bench;
  bench.Put(184, 0xFFFFFFFFu, 4);
  bench.Interpret();
  const std::vector<NodePtr> nodes = Children(bench.Member("dwYetMoreControllerFlags"));
  // Stops the test here on a wrong count, since bits[23] and bits[24] below are read without a
  // check of their own.
  ASSERT_EQ(31u, nodes.size());
  std::vector<std::string> bits;
  size_t withStatus = 0;
  for (const NodePtr& node : nodes) {
    bits.push_back(Attr(node, "ATTR_NAME_VALUE"));
    withStatus += Has(node, "ATTR_NAME_STATUS");
  }
  // Index and bit number agree up to 23. The gap at bit 24 shifts the rest by one, so index 24
  // holds bit 25 and the last index, 30, holds bit 31.
  EXPECT_EQ("23", bits[23]);
  EXPECT_EQ("25", bits[24]);
  EXPECT_EQ("31", bits.back());
  // The two nodes with a status are bit 0 (informational) and bit 3 (warning), as in the table of
  // the test above.
  EXPECT_EQ(2u, withStatus);
}

TEST(IdentifyControllerInterpretation, WholeValuesAnnotateTheMemberItself) {
  // An all-zero reply covers the value 0 of both members. For the mode, 0 has a meaning of its own
  // and is noted on the member, while for the failure reason 0 adds nothing.
  IdentifyBench notRedundant;
  notRedundant.Interpret();
  NodePtr mode = notRedundant.Member("bCurrentControllerMode");
  EXPECT_EQ(std::make_pair(std::string("ATTR_NAME_REDUNDANCY_MODE"),
                           std::string("ATTR_VALUE_REDUNDANCY_MODE_NOT_REDUNDANT")),
            Meta(mode));
  EXPECT_FALSE(Has(mode, "ATTR_NAME_STATUS"));
  EXPECT_TRUE(Children(mode).empty());
  NodePtr reason = notRedundant.Member("bRedundantFailureReason");
  EXPECT_FALSE(Has(reason, "ATTR_NAME_META_VALUE"));

  IdentifyBench failed;
  // Mode 2 has bit 1 set, so the mode is now described by flag nodes below the member and the
  // whole-value meaning must be gone.
  failed.Put(106, 2, 1);
  // The reason is read as a number, not as bits: 4 selects one text, placed on the member itself
  // with a critical status and without child nodes.
  failed.Put(108, 4, 1);
  failed.Interpret();
  EXPECT_FALSE(Has(failed.Member("bCurrentControllerMode"), "ATTR_NAME_META_VALUE"));
  reason = failed.Member("bRedundantFailureReason");
  EXPECT_EQ(std::make_pair(std::string("ATTR_NAME_REDUNDANCY_STATE"),
                           std::string("ATTR_VALUE_REDUNDANCY_STATE_FAIL_FIRMWARE_MISMATCH")),
            Meta(reason));
  EXPECT_EQ(kCrit, Attr(reason, "ATTR_NAME_STATUS"));
  EXPECT_TRUE(Children(reason).empty());
}

TEST(IdentifyControllerInterpretation, KeepsTheBoardIdAndSasSupport) {
  IdentifyBench bench;
  // Four different bytes make a wrong byte order or a shifted offset visible in the board id.
  bench.Put(26, 0x06007A5Eu, 4);
  // 0x20 is bit 5 of bMoreControllerFlags. The flag table above only exercises bits 0 to 2 of that
  // byte, so this is where bit 5 is covered, through the facts and not through a node.
  bench.Put(145, 0x20, 1);
  bench.Interpret();
  EXPECT_EQ(0x06007A5Eu, bench.facts.boardId);
  EXPECT_TRUE(bench.facts.sasSupported);
  // An untouched reply shows that the facts come out as 0 and false when nothing is set.
  IdentifyBench none;
  none.Interpret();
  EXPECT_EQ(0u, none.facts.boardId);
  EXPECT_FALSE(none.facts.sasSupported);
}

// The 4-byte maps translate the drive index by drives per port; the 16-byte
// maps take the position as the device number.
TEST(IdentifyControllerInterpretation, DriveMapsListSetPositionsWithTheirDeviceNumbers) {
  const DiscoveryTest::DevicePtr controller =
      DiscoveryTest::LoadOneController(DiscoveryTest::ControllerEstate(nlohmann::json::array(), 2));
  ASSERT_NE(nullptr, controller.Get());
  // The 4-byte maps depend on this attribute. The expected numbers fit seven positions to a port,
  // spread over 16 numbers each: 9 = 1 * 7 + 2 becomes 1 * 16 + 2 = 18, and 31 = 4 * 7 + 3 becomes
  // 4 * 16 + 3 = 67.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_DRIVES_PER_PORT", Core::AttributeValue("16")));
  IdentifyBench bench;
  bench.Put(18, 0x80000201u, 4);  // positions 0, 9, 31
  // In the 16-byte map, byte n and bit b stand for position 8 * n + b, with bit 0 the lowest: byte
  // 1 with 0x02 is position 9, and byte 15 with 0x80 is position 127, the last one.
  bench.Put(54, 0x01, 1);
  bench.Put(54 + 1, 0x02, 1);  // position 9
  bench.Put(54 + 15, 0x80, 1);
  // Sets position 9 in the non-disk map too, so that the translation to 18 is checked for a second
  // 4-byte map.
  bench.Put(31, 0x00000200u, 4);
  bench.Interpret(controller);
  EXPECT_EQ((IdentifyTexts{"0>ATTR_NAME_DEVICE_NUMBER=0", "9>ATTR_NAME_DEVICE_NUMBER=18",
                           "31>ATTR_NAME_DEVICE_NUMBER=67"}),
            IdentifyMapNodes(bench.Member("dwDrivePresentMap")));
  // Position 9 keeps the number 9 here although the same controller has 16 drives per port, which
  // is the difference from the 4-byte map above.
  EXPECT_EQ((IdentifyTexts{"0>ATTR_NAME_DEVICE_NUMBER=0", "9>ATTR_NAME_DEVICE_NUMBER=9",
                           "127>ATTR_NAME_DEVICE_NUMBER=127"}),
            IdentifyMapNodes(bench.Member("pbBigDrivePresentMap")));
  EXPECT_EQ((IdentifyTexts{"9>ATTR_NAME_DEVICE_NUMBER=18"}), IdentifyMapNodes(bench.Member("dwNonDiskMap")));
  // These maps were left at zero, and a map without set bits must not get any nodes, even when its
  // neighbours do.
  for (const char* quiet : {"dwExternalDriveMap", "pbBigExternalDriveMap", "pbBigNonDiskMap"}) {
    EXPECT_TRUE(Children(bench.Member(quiet)).empty()) << quiet;
  }

  // Without the attribute there is nothing to translate by, and position 9 is device number 9. The
  // controller is shared with the first half of the test, so the attribute has to be removed
  // explicitly.
  controller->RemoveAttribute("ATTR_NAME_DRIVES_PER_PORT");
  IdentifyBench plain;
  plain.Put(18, 0x00000200u, 4);
  plain.Interpret(controller);
  EXPECT_EQ((IdentifyTexts{"9>ATTR_NAME_DEVICE_NUMBER=9"}),
            IdentifyMapNodes(plain.Member("dwDrivePresentMap")));
}

// 256 drives: four maps of 32 bytes behind the structure.
void FillLargeIdentify(IdentifyBench& bench) {
  // The resize comes first because the writes below reach past byte 512. It keeps what the bench
  // already holds and makes the reply 640 bytes long.
  bench.reply.resize(512 + 4 * 32, 0);
  bench.transport.maxPhysical = 256;
  const size_t fields[] = {162, 164, 166, 238};
  // Each field holds the 2-byte offset of its map from the start of the reply: 512, 544, 576 and
  // 608. The last map ends exactly at byte 640.
  for (size_t i = 0; i < 4; ++i) bench.Put(fields[i], 512 + 32 * i, 2);
  bench.Put(512, 0x01, 1);
  // Byte 31 with bit 7 is position 31 * 8 + 7 = 255, the last of the 256.
  bench.Put(512 + 31, 0x80, 1);
  bench.Put(608 + 16, 0x04, 1);  // zoned-in position 130
}

TEST(IdentifyControllerInterpretation, ExtendedMapsBecomeMembersOfTheirOwnOnLargeControllers) {
  const size_t offsets[] = {512, 544, 576, 608};
  IdentifyBench bench;
  FillLargeIdentify(bench);
  bench.Interpret();
  const std::vector<NodePtr> members = Children(bench.structure);
  // Guards the unsigned subtraction below, which would wrap around with fewer than four members.
  ASSERT_GE(members.size(), 4u);
  const std::vector<std::string> names = {"bExtendedDrivePresentMap", "bExtendedExternalDriveMap",
                                          "bExtendedNonDiskMap", "bExtendedZonedInDriveMap"};
  for (size_t i = 0; i < 4; ++i) {
    // The extended maps are expected as the last four members, in the order of the names above,
    // whatever number of fixed members the dump puts before them.
    const NodePtr member = members[members.size() - 4 + i];
    SCOPED_TRACE(names[i]);
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    EXPECT_EQ(names[i], Attr(member, "ATTR_NAME_NAME"));
    EXPECT_EQ("BYTE []", Attr(member, "ATTR_NAME_TYPE"));
    // The size counts positions, not bytes: 32 bytes of 8 bits give 256.
    EXPECT_EQ("256", Attr(member, "ATTR_NAME_SIZE"));
    EXPECT_EQ(std::to_string(offsets[i]), Attr(member, "ATTR_NAME_OFFSET"));
  }
  NodePtr present = bench.Member("bExtendedDrivePresentMap");
  EXPECT_EQ(0u, Attr(present, "ATTR_NAME_VALUE").find("0x01 0x00 "));
  // Each byte prints as four characters and a space, without a space after the last: 32 * 5 - 1 =
  // 159.
  EXPECT_EQ(32u * 5 - 1, Attr(present, "ATTR_NAME_VALUE").size());
  EXPECT_EQ((IdentifyTexts{"0>ATTR_NAME_DEVICE_NUMBER=0", "255>ATTR_NAME_DEVICE_NUMBER=255"}),
            IdentifyMapNodes(present));
  EXPECT_TRUE(Children(bench.Member("bExtendedExternalDriveMap")).empty());
  EXPECT_EQ((IdentifyTexts{"130>ATTR_NAME_DEVICE_NUMBER=130"}),
            IdentifyMapNodes(bench.Member("bExtendedZonedInDriveMap")));

  // A zoned-in offset of 0 means no such map; the others stay.
  IdentifyBench noZone;
  FillLargeIdentify(noZone);
  // Overwrites the offset that the fill has just set, so it must follow that call.
  noZone.Put(238, 0, 2);
  noZone.Interpret();
  EXPECT_EQ("ATTR_NAME_MEMBER", Kind(noZone.Member("bExtendedNonDiskMap")));
  EXPECT_NE("ATTR_NAME_MEMBER", Kind(noZone.Member("bExtendedZonedInDriveMap")));

  // A map whose bytes would pass the reply's end is left out.
  IdentifyBench outside;
  FillLargeIdentify(outside);
  // 620 + 32 = 652 passes the end at 640. The non-disk map behind it in the field order is still
  // expected, so one bad offset does not end the walk over the maps.
  outside.Put(164, 620, 2);
  outside.Interpret();
  EXPECT_NE("ATTR_NAME_MEMBER", Kind(outside.Member("bExtendedExternalDriveMap")));
  EXPECT_EQ("ATTR_NAME_MEMBER", Kind(outside.Member("bExtendedNonDiskMap")));
}

TEST(IdentifyControllerInterpretation, ExtendedMapSizeCountsPositionsAndSmallControllersHaveNone) {
  IdentifyBench odd;
  // 129 drives need 17 bytes, one bit more than 16 bytes hold, and the reply is extended by
  // exactly that much.
  odd.reply.resize(512 + 17, 0);
  odd.transport.maxPhysical = 129;
  odd.Put(162, 512, 2);
  odd.Put(512 + 16, 0x80, 1);
  odd.Interpret();
  NodePtr present = odd.Member("bExtendedDrivePresentMap");
  // The size is rounded up to whole bytes, 17 * 8 = 136. Position 135, from bit 7 of byte 16, is
  // therefore listed although it lies past the 129 drives.
  EXPECT_EQ("136", Attr(present, "ATTR_NAME_SIZE"));
  EXPECT_EQ((IdentifyTexts{"135>ATTR_NAME_DEVICE_NUMBER=135"}), IdentifyMapNodes(present));

  // The drive count stays at the transport's default, and 300 is a nonzero offset within the
  // reply. The missing extended members are thus due to the drive count and not to an absent
  // offset.
  IdentifyBench small;
  small.Put(162, 300, 2);
  small.Put(238, 300, 2);
  small.Interpret();
  for (const NodePtr& member : Children(small.structure)) {
    EXPECT_EQ(std::string::npos, Attr(member, "ATTR_NAME_NAME").find("bExtended"));
  }
}

TEST(MemberAnnotation, StepsOnAMissingMemberAddNothing) {
  InitialiseDictionary();
  NodePtr structure = StructureNode("IDENTIFY_CONTROLLER");
  std::vector<uint8_t> reply(512, 0);
  DumpStructure("IDENTIFY_CONTROLLER", reply.data(), reply.size(), structure);
  // Counted before the steps run, to show that none of them creates the member it failed to find.
  const size_t members = Children(structure).size();
  // The arguments are chosen so that each step would have something to add: bit 3 is set in 0xFF,
  // a two-state bit has a text for either state, and the drive map is full.
  AnnotateFlagBit(structure, "noSuchMember", 0xFF, 3, "ATTR_NAME_CONTROLLER_FLAG", "X", nullptr);
  AnnotateTwoStateBit(structure, "noSuchMember", 0, 0, "A", "B", "C", nullptr, nullptr);
  AnnotateMemberValue(structure, "noSuchMember", "A", Core::AttributeValue("B"), kCrit);
  AnnotateDriveMap(structure, "noSuchMember", 0xFFFFFFFFu, Common::shared_ptr<Core::Device>());
  // Only the first two bytes are 0xFF and the rest are zero, so positions 0 to 15 are set, enough
  // to produce nodes if a member were found.
  const uint8_t ones[16] = {0xFF, 0xFF};
  AnnotateBigDriveMap(structure, "noSuchMember", ones);
  ASSERT_EQ(members, Children(structure).size());
  for (const NodePtr& member : Children(structure)) {
    EXPECT_TRUE(Children(member).empty()) << Attr(member, "ATTR_NAME_NAME");
    EXPECT_FALSE(Has(member, "ATTR_NAME_META_VALUE")) << Attr(member, "ATTR_NAME_NAME");
  }

  // A member value replaces an earlier meaning.
  AnnotateMemberValue(structure, "bHardwareRevision", "ATTR_NAME_A", Core::AttributeValue("first"), kWarn);
  // The null status leaves the member's status alone: the meaning changes to the second one, but
  // the warning from the first call is still there afterwards.
  AnnotateMemberValue(structure, "bHardwareRevision", "ATTR_NAME_B", Core::AttributeValue("second"), nullptr);
  NodePtr revision = FindMemberByName(structure, "bHardwareRevision");
  EXPECT_EQ(std::make_pair(std::string("ATTR_NAME_B"), std::string("second")), Meta(revision));
  EXPECT_EQ(kWarn, Attr(revision, "ATTR_NAME_STATUS"));
}

}  // namespace
