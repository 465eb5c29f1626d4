// The bus parameters dumper over replies built in code: connection flags by
// the identify reply's bit (a failed identify reads it clear), enclosure
// processor and expander lists (a count past their arrays included), the
// zoned bays, the module area and the extended maps behind the fixed part
// (areas past the reply's end included), a failed read, and a box of the
// simulated controller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/BusParametersDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "tests/diagnostics/support/ControllerTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;

namespace {

// One value to plant in a reply: the byte offset from the reply's start, the value, and how many
// bytes PutLittle writes for it. Bytes that no field names stay zero, so a test lists just the
// members it cares about.
struct BusField {
  size_t offset;
  uint64_t value;
  size_t width;
};

// Fixture that plays the controller's side of the dump. Dump replaces m_controller and m_root on
// each call, so m_controller->requests holds the requests of the latest dump alone, and a test
// that wants to count requests must do so before it dumps again.
class BusParametersDumpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InitialiseDictionary(); }

  // Dumps a reply of `length` bytes (1024 at least) with the fields set; the
  // identify reply carries the connection-flags bit when asked.
  NodePtr Dump(const std::vector<BusField>& fields, bool connectionBit = false, uint16_t maxPhysical = 128,
               size_t length = 1024, bool identifyFails = false) {
    std::vector<uint8_t> reply(length, 0);
    // The reply states its own length in the four bytes at 412. It is written before the caller's
    // fields, so a test could still override it with a field of its own.
    PutLittle(reply, 412, length, 4);
    for (const BusField& f : fields) PutLittle(reply, f.offset, f.value, f.width);
    // A field beyond `length` makes PutLittle grow the buffer; cutting back here keeps the real
    // size equal to the length stated at 412, which the cases about areas past the end depend on.
    reply.resize(length);
    std::vector<uint8_t> identify(512, 0);
    // The two values are complements: 0x20 sets bit 5 alone, 0xDF sets every bit but that one. A
    // dumper that tested another bit of the byte, or just checked it for non-zero, would therefore
    // fail in both directions.
    identify[145] = connectionBit ? 0x20 : 0xDF;
    m_controller = MakeControllerTree({}, {});
    m_controller->replies[0x11] = identify;
    m_controller->replies[0x65] = reply;
    // The identify reply stays in place with its bit as asked, so a case can set the bit and fail
    // the command at once, and so show that the bytes of a failed reply do not count.
    if (identifyFails) m_controller->failingOpcodes.push_back(0x11);
    m_controller->maxPhysical = maxPhysical;
    m_root = StructureNode("root");
    const uint8_t box = 2;
    const uint8_t port = 1;
    DumpSenseBusParameters(m_operation, m_controller, m_root, box, port);
    std::vector<NodePtr> children = Children(m_root);
    // Anything but exactly one child under the root comes back as an empty pointer, so the
    // callers' null check covers both a missing structure node and a surplus one.
    return children.size() == 1 ? children[0] : NodePtr();
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
  TreeController* m_controller = nullptr;
  NodePtr m_root;
};

TEST_F(BusParametersDumpTest, ConnectionFlagsFollowTheControllersBit) {
  const std::string F = "ATTR_VALUE_CONNECTION_FLAG_";
  const std::string C = ":ATTR_VALUE_STATUS_CRITICAL";
  const std::string W = ":ATTR_VALUE_STATUS_WARNING";
  // Each row sets the 16-bit flags word and expects one entry per reported bit. 0x9000 is bits 12
  // and 15, whose meaning changes with the identify bit; bits 8 to 11 give nodes only when that
  // bit is set. The first two rows show that the critical status belongs to the pair of
  // connectors: 0x0003 marks both critical, while 0x0001 reports the external one with no status.
  // The last row sets the identify bit but fails the command, and gets the same reading as a clear
  // bit.
  const struct {
    const char* what;
    uint16_t flags;
    bool connectionBit;
    bool identifyFails;
    // Entries as Positions writes them: bit number, value text and, when the node has one, its
    // status, joined by colons. The list is compared whole, so order counts and an unexpected
    // extra bit fails the row.
    std::vector<std::string> positions;
  } cases[] = {
      {"both connectors",
       0x0003,
       false,
       false,
       {"0:" + F + "EXTERNAL_CONNECTOR_IS_USED" + C, "1:" + F + "INTERNAL_CONNECTOR_IS_USED" + C}},
      {"external only", 0x0001, false, false, {"0:" + F + "EXTERNAL_CONNECTOR_IS_USED"}},
      {"low warnings",
       0x00F4,
       false,
       false,
       {"2:" + F + "DOWNGRADED_FROM_WIDE_TO_NARROW" + W,
        "4:" + F + "UNSUPPORTED_BACKPLANE_ATTACHED_TO_BUS" + W,
        "5:" + F + "ENCLOSURE_INTERRUPT_TEST_FAILED" + W, "6:" + F + "PROTOCOL_CHIP_NOT_PRESENT" + W,
        "7:" + F + "BACKPLANE_SELECTION_ERROR" + W}},
      {"old high bits",
       0x9000,
       false,
       false,
       {"12:" + F + "TERMINATION_POWER_ERROR" + C, "15:" + F + "CONNECTION_ERROR" + C}},
      {"new high bits",
       0x9000,
       true,
       false,
       {"12:" + F + "SINGLE_PORTED_DEVICE_WHERE_ONLY_IO_MODULE_2_PRESENT" + C,
        "15:" + F + "BOX_FAILURE_DUE_TO_PRIMARY_IO_MODULE" + C}},
      {"old reading of 8 to 11", 0x0F00, false, false, {}},
      {"new reading of 8 to 11",
       0x0F08,
       true,
       false,
       {"3:" + F + "BASTRION_STORAGE_DETECTED", "8:" + F + "PSOC_OUT_OF_REVISION" + C,
        "9:" + F + "PSOC_ERROR" + C, "10:" + F + "PHY_ERRORS_DETECTED" + W, "11:" + F + "SGPIO_ERROR" + C}},
      {"failed identify",
       0x9000,
       true,
       true,
       {"12:" + F + "TERMINATION_POWER_ERROR" + C, "15:" + F + "CONNECTION_ERROR" + C}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The flags word sits at offset 128 and is two bytes wide; the remaining arguments are the
    // defaults, spelled out to reach the last one.
    NodePtr structure = Dump({{128, c.flags, 2}}, c.connectionBit, 128, 1024, c.identifyFails);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, "wConnectionFlags");
    EXPECT_EQ(c.positions, Positions(member));
    for (const NodePtr& bit : Children(member)) EXPECT_EQ("ATTR_NAME_CONNECTION_FLAG", Meta(bit).first);
  }
}

// Offsets used here: 324 holds the number of enclosure processors, 325 onwards one type byte for
// each, 341 onwards one two-byte device number for each; 267 holds the number of expanders and 373
// onwards their two-byte numbers. With a count of 2, types 3 and 7 read as SSP and SIMPLE, and
// 0x0105 and 0x0106 read as devices 261 and 262.
TEST_F(BusParametersDumpTest, ListsFlagsAndFailureMaps) {
  const std::string F = "ATTR_VALUE_CONNECTION_FLAG_";
  NodePtr structure = Dump({{324, 2, 1},
                            {325, 3, 1},
                            {326, 7, 1},
                            {341, 0x0105, 2},
                            {343, 0x0106, 2},
                            {267, 1, 1},
                            {373, 0x0200, 2},
                            {422, 0x10, 1}});
  ASSERT_NE(nullptr, structure.Get());
  std::vector<std::string> seps;
  // Joins each entry's index to the device number in its association, giving "0>261", so one
  // comparison checks order, index and number together. at(0) throws if an entry carries no
  // association, which fails the test instead of reading past the end.
  for (const NodePtr& index : Children(FindMemberByName(structure, "wSEPDeviceNumbers"))) {
    EXPECT_EQ("ATTR_NAME_INDEX", Kind(index));
    seps.push_back(Attr(index, "ATTR_NAME_VALUE") + ">" +
                   SubMap(index, "ATTR_NAME_ASSOCIATION").at(0).second);
  }
  EXPECT_EQ((std::vector<std::string>{"0>261", "1>262"}), seps);
  NodePtr expanders = FindMemberByName(structure, "wExpanderDeviceNumbers");
  ASSERT_EQ(1u, Children(expanders).size());
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"ATTR_NAME_DEVICE_NUMBER", "512"}}),
            SubMap(Children(expanders)[0], "ATTR_NAME_ASSOCIATION"));
  EXPECT_EQ((std::vector<std::string>{"0:ATTR_VALUE_SEP_TYPE_SSP", "1:ATTR_VALUE_SEP_TYPE_SIMPLE"}),
            Positions(FindMemberByName(structure, "bSEPDeviceTypes")));
  // The byte at 265 is zero in this dump, yet bit 2 still gets a node: clear means ID numbering,
  // and set, as in the next dump, means bay numbering. The other bits give a node only when set.
  EXPECT_EQ((std::vector<std::string>{"2:" + F + "USING_ID_NUMBERING"}),
            Positions(FindMemberByName(structure, "bMoreConnectionFlags")));
  // One set bit in the failure map at 422 is enough to mark the whole member critical. The
  // redundant path map, left zero, must carry no status at all.
  EXPECT_EQ("ATTR_VALUE_STATUS_CRITICAL",
            Attr(FindMemberByName(structure, "bIOModuleFailureMap"), "ATTR_NAME_STATUS"));
  EXPECT_FALSE(Has(FindMemberByName(structure, "bRedundantPathFailureMap"), "ATTR_NAME_STATUS"));
  // The cut attribute appears only when a list was shortened; two entries fit the array, so it has
  // to be absent.
  EXPECT_FALSE(Has(FindMemberByName(structure, "wSEPDeviceNumbers"), "ATTR_NAME_CUT_AT_BLOCK_END"));

  structure = Dump({{265, 0xFF, 1}, {424, 1, 1}});
  EXPECT_EQ((std::vector<std::string>{"0:" + F + "RUNNING_IN_LVD_MODE", "1:" + F + "DAUGHTERCARD_ATTACHED",
                                      "2:" + F + "USING_BAY_NUMBERING",
                                      "3:" + F + "UNSUPPORTED_FLASH_ROM:ATTR_VALUE_STATUS_CRITICAL",
                                      "4:" + F + "U160_DISABLED:ATTR_VALUE_STATUS_CRITICAL",
                                      "5:" + F + "BLINK_NOT_SUPPORTED:ATTR_VALUE_STATUS_INFORMATIONAL",
                                      "6:" + F + "INCORRECT_CABLING:ATTR_VALUE_STATUS_CRITICAL",
                                      "7:" + F + "BOX_SUPPORTS_IO_MODULE_REDUNDANCY"}),
            Positions(FindMemberByName(structure, "bMoreConnectionFlags")));
  EXPECT_EQ("ATTR_VALUE_STATUS_CRITICAL",
            Attr(FindMemberByName(structure, "bRedundantPathFailureMap"), "ATTR_NAME_STATUS"));
  // Both processor lists follow the count at 324, which is zero in this dump, so they are empty
  // although their members are still present.
  EXPECT_TRUE(Children(FindMemberByName(structure, "wSEPDeviceNumbers")).empty());
  EXPECT_TRUE(Children(FindMemberByName(structure, "bSEPDeviceTypes")).empty());

  // Counts past the 16 entries of the arrays stop there.
  structure = Dump({{324, 200, 1}, {267, 17, 1}});
  // 200 lies far past the arrays and 17 is the first count that no longer fits. Both stop at 16,
  // and the cut attribute records how many entries were shown. The entries are all zero here, so
  // the count alone decides how many nodes appear, not the contents.
  for (const char* member : {"wSEPDeviceNumbers", "bSEPDeviceTypes", "wExpanderDeviceNumbers"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(16u, Children(FindMemberByName(structure, member)).size());
    EXPECT_EQ("16", Attr(FindMemberByName(structure, member), "ATTR_NAME_CUT_AT_BLOCK_END"));
  }
}

TEST_F(BusParametersDumpTest, EveryOfTheFirst128BaysShowsWhetherItIsZonedIn) {
  // The bay map starts at 450 with the lowest bit first: 0x20 in byte 0 is bay 5, and 0x80 in byte
  // 15, at 465, is bay 15 * 8 + 7 = 127. Offsets 466 and 481 lie after the sixteen bytes that hold
  // 128 bays, so their set bits must not produce positions.
  NodePtr structure = Dump({{450, 0x20, 1}, {465, 0x80, 1}, {466, 0xFF, 1}, {481, 0xFF, 1}});
  NodePtr bays = FindMemberByName(structure, "pbZonedInEnclosureBayMap");
  const std::vector<NodePtr> positions = Children(bays);
  ASSERT_EQ(128u, positions.size());
  std::vector<std::string> zoned;
  for (size_t p = 0; p < positions.size(); ++p) {
    EXPECT_EQ(std::to_string(p), Attr(positions[p], "ATTR_NAME_VALUE"));
    EXPECT_EQ("ATTR_NAME_ZONED_IN_ENCLOSURE_BAY", Meta(positions[p]).first);
    // Bays that are not zoned in have a node as well, so the node count says nothing about zoning
    // and the value text has to be examined.
    if (Meta(positions[p]).second == "ATTR_VALUE_ZONED_IN_ENCLOSURE_BAY_TRUE")
      zoned.push_back(std::to_string(p));
  }
  EXPECT_EQ((std::vector<std::string>{"5", "127"}), zoned);
}

TEST_F(BusParametersDumpTest, TheModuleAreaShowsCountsAndStatuses) {
  // The two bytes at 416 give the offset of the module area; zero, or an offset equal to the
  // reply's length, means there is none. The area opens with 16 bytes, the fan count first and the
  // supply count second, followed by one status byte per fan and then one per supply. In these
  // rows the low two bits of a status decide: 0 is OK, 1 degraded, 2 failed, 3 missing, so 0x06
  // reads as failed and 0x04 as OK.
  const struct {
    const char* what;
    std::vector<BusField> fields;
    size_t length;
    // The size is the count the reply claims, even when fewer bytes are there. In the last row
    // five fans fill 1016 to 1020 and nine supplies start at 1021, but the reply ends at 1024, so
    // the size stays 9 and the cut is 3. In the row before it, 16 + 2 + 1 bytes from 1024 end
    // exactly at 1043, so nothing is cut.
    std::vector<std::string> members;  // name:size:offset[:cut] of the hand-built members
    std::vector<std::string> fans;
    std::vector<std::string> supplies;
  } cases[] = {
      {"no area", {}, 1024, {}, {}, {}},
      {"offset at the total", {{416, 1024, 2}}, 1024, {}, {}, {}},
      {"two supplies",
       {{416, 1000, 2}, {1000, 0, 1}, {1001, 2, 1}, {1016, 0x06, 1}, {1017, 0x01, 1}},
       1024,
       {"pbModuleCount:16:1000", "pbFanModuleStatus:0:1016", "pbPowerSupplyModuleStatus:2:1016"},
       {},
       {"0:ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_FAILED",
        "1:ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_DEGRADED"}},
      {"fans and supplies",
       {{416, 1024, 2}, {1024, 2, 1}, {1025, 1, 1}, {1040, 0x03, 1}, {1041, 0x04, 1}, {1042, 0x02, 1}},
       1043,
       {"pbModuleCount:16:1024", "pbFanModuleStatus:2:1040", "pbPowerSupplyModuleStatus:1:1042"},
       {"0:ATTR_VALUE_FAN_MODULE_STATUS_MISSING", "1:ATTR_VALUE_FAN_MODULE_STATUS_OK"},
       {"0:ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_FAILED"}},
      {"statuses past the end",
       {{416, 1000, 2}, {1000, 5, 1}, {1001, 9, 1}, {1018, 0x01, 1}},
       1024,
       {"pbModuleCount:16:1000", "pbFanModuleStatus:5:1016", "pbPowerSupplyModuleStatus:9:1021:3"},
       {"0:ATTR_VALUE_FAN_MODULE_STATUS_OK", "1:ATTR_VALUE_FAN_MODULE_STATUS_OK",
        "2:ATTR_VALUE_FAN_MODULE_STATUS_DEGRADED", "3:ATTR_VALUE_FAN_MODULE_STATUS_OK",
        "4:ATTR_VALUE_FAN_MODULE_STATUS_OK"},
       {"0:ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_OK", "1:ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_OK",
        "2:ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_OK"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodePtr structure = Dump(c.fields, false, 128, c.length);
    ASSERT_NE(nullptr, structure.Get());
    std::vector<std::string> members;
    for (const NodePtr& member : Children(structure)) {
      if (Has(member, "ATTR_NAME_OFFSET") && std::stoul(Attr(member, "ATTR_NAME_OFFSET")) < 1024 &&
          Attr(member, "ATTR_NAME_NAME").rfind("pb", 0) != 0)
        continue;
      // The bay map's name begins with "pb" too, so the three module members are picked by full
      // name. They are collected in the structure's order, which the comparison then checks as
      // well.
      const std::string name = Attr(member, "ATTR_NAME_NAME");
      if (name != "pbModuleCount" && name != "pbFanModuleStatus" && name != "pbPowerSupplyModuleStatus")
        continue;
      std::string text = name + ":" + Attr(member, "ATTR_NAME_SIZE") + ":" + Attr(member, "ATTR_NAME_OFFSET");
      if (Has(member, "ATTR_NAME_CUT_AT_BLOCK_END")) text += ":" + Attr(member, "ATTR_NAME_CUT_AT_BLOCK_END");
      members.push_back(text);
    }
    EXPECT_EQ(c.members, members);
    // Rows without a module area have none of the three members, so there is nothing below to look
    // up.
    if (members.empty()) continue;
    NodePtr counts = FindMemberByName(structure, "pbModuleCount");
    // Both counts get a node even when one is zero, as with the fans in the row of two supplies.
    ASSERT_EQ(2u, Children(counts).size());
    EXPECT_EQ("ATTR_NAME_FAN_MODULE_COUNT", Meta(Children(counts)[0]).first);
    EXPECT_EQ("ATTR_NAME_POWER_SUPPLY_MODULE_COUNT", Meta(Children(counts)[1]).first);
    EXPECT_EQ(c.fans, Positions(FindMemberByName(structure, "pbFanModuleStatus")));
    EXPECT_EQ(c.supplies, Positions(FindMemberByName(structure, "pbPowerSupplyModuleStatus")));
  }
}

TEST_F(BusParametersDumpTest, LargeControllersShowTheExtendedMaps) {
  // Offsets 405 and 407 hold the starts of the installed drive map, 1024, and the bus map, 1056.
  // With 256 drives each map takes 32 bytes, so 1088 is the exact end of the second. Sizes and
  // cuts are counted in bits: a reply of 1070 bytes leaves 14 bytes of the bus map, hence 112. An
  // empty size marks a row where neither map may appear, although the offsets and bits are set.
  const struct {
    const char* what;
    uint16_t maxPhysical;
    size_t length;
    const char* size;
    std::vector<std::string> installed;
    const char* installedCut;
    std::vector<std::string> bus;
    const char* busCut;
  } cases[] = {
      {"128 drives", 128, 1088, "", {}, "", {}, ""},
      {"256 drives", 256, 1088, "256", {"0", "255"}, "", {"9"}, ""},
      {"bus map past the end", 256, 1070, "256", {"0", "255"}, "", {"9"}, "112"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Planted bits: 0x01 in the first byte is drive 0, 0x80 in byte 31 at 1055 is drive 31 * 8 + 7
    // = 255, and 0x02 in the bus map's second byte is position 9. They sit at both ends of the
    // installed map, so a wrong start or length shows up.
    NodePtr structure =
        Dump({{405, 1024, 2}, {407, 1056, 2}, {1024, 0x01, 1}, {1055, 0x80, 1}, {1057, 0x02, 1}}, false,
             c.maxPhysical, c.length);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr last = Children(structure).back();
    if (std::string(c.size).empty()) {
      EXPECT_NE("bExtendedBusMap", Attr(last, "ATTR_NAME_NAME"));
      continue;
    }
    NodePtr installed = FindMemberByName(structure, "bExtendedInstalledDriveMap");
    EXPECT_EQ("bExtendedBusMap", Attr(last, "ATTR_NAME_NAME"));
    for (const NodePtr& map : {installed, last}) {
      EXPECT_EQ("BYTE []", Attr(map, "ATTR_NAME_TYPE"));
      EXPECT_EQ(c.size, Attr(map, "ATTR_NAME_SIZE"));
    }
    EXPECT_EQ("1024", Attr(installed, "ATTR_NAME_OFFSET"));
    EXPECT_EQ("1056", Attr(last, "ATTR_NAME_OFFSET"));
    // Every byte prints as four characters such as "0x01" with a space between neighbours, so 32
    // bytes take 32 * 5 characters less the space that does not follow the last one.
    EXPECT_EQ(32u * 5 - 1, Attr(installed, "ATTR_NAME_VALUE").size());
    EXPECT_EQ(c.installedCut, Attr(installed, "ATTR_NAME_CUT_AT_BLOCK_END"));
    EXPECT_EQ(c.busCut, Attr(last, "ATTR_NAME_CUT_AT_BLOCK_END"));
    std::vector<std::string> positions;
    for (const NodePtr& p : Children(installed)) {
      // An installed drive's association repeats its own position as the drive number, and a set
      // bit has no further meaning to report, so there is no meta value.
      EXPECT_EQ(Attr(p, "ATTR_NAME_VALUE"), SubMap(p, "ATTR_NAME_ASSOCIATION").at(0).second);
      EXPECT_FALSE(Has(p, "ATTR_NAME_META_VALUE"));
      positions.push_back(Attr(p, "ATTR_NAME_VALUE"));
    }
    EXPECT_EQ(c.installed, positions);
    positions.clear();
    for (const NodePtr& p : Children(last)) positions.push_back(Attr(p, "ATTR_NAME_VALUE"));
    EXPECT_EQ(c.bus, positions);
  }
}

TEST_F(BusParametersDumpTest, AddressesTheBoxAndRecordsAFailedRead) {
  NodePtr structure = Dump({});
  ASSERT_NE(nullptr, structure.Get());
  // Identify has to come before the parameters are read, because its bit decides how the flags are
  // worded. The block number of the second request carries the box in its high byte and the port
  // in its low byte: box 2, port 1 gives 513.
  ASSERT_EQ(2u, m_controller->requests.size());
  EXPECT_EQ(0x11, m_controller->requests[0].opcode);
  EXPECT_EQ(0x65, m_controller->requests[1].opcode);
  EXPECT_EQ(2u * 256 + 1, m_controller->requests[1].blockNumber);

  // A new controller starts with an empty request list, so the count below covers this dump alone.
  // Identify is left working; only the parameters read fails.
  m_controller = MakeControllerTree({}, {});
  m_controller->failingOpcodes.push_back(0x65);
  m_root = StructureNode("root");
  const uint8_t box = 0;
  const uint8_t port = 3;
  DumpSenseBusParameters(m_operation, m_controller, m_root, box, port);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr failed = Children(m_root)[0];
  EXPECT_EQ("SENSE_BUS_PARAMETERS", Attr(failed, "ATTR_NAME_NAME"));
  // Nothing was read, so the node keeps the structure's name but has no size, and its first child
  // reports the error.
  EXPECT_FALSE(Has(failed, "ATTR_NAME_SIZE"));
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(failed).at(0)));
  ASSERT_EQ(2u, m_controller->requests.size());
  EXPECT_EQ(0x11, m_controller->requests[0].opcode);
}

// An external box of the simulated controller whose I/O modules are not
// cabled as recommended.
TEST_F(BusParametersDumpTest, DumpsABoxOfTheSimulatedController) {
  nlohmann::json controller = DiscoveryTest::Controller("PENRITH", "D-BP-01", 3);
  controller["enclosures"] = nlohmann::json::array(
      {{{"port", "1E"}, {"box", 1}, {"bays", 8}, {"external", true}, {"cablingNotRecommended", true}}});
  controller["physicalDrives"] = nlohmann::json::array({{{"number", 0}, {"port", "1E"}, {"box", 1}}});
  const DiscoveryTest::DevicePtr device =
      DiscoveryTest::LoadOneController(DiscoveryTest::OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  m_root = StructureNode("root");
  // The controller addresses its boxes by index: box 0 of port 0 is the first.
  const uint8_t box = 0;
  const uint8_t port = 0;
  // The dumper takes a BMICDevice, so the discovered device is cast from its base type. The
  // pointer is only borrowed; `device` has to stay in scope for as long as it is used.
  DumpSenseBusParameters(m_operation, dynamic_cast<BMICDevice*>(device.Get()), m_root, box, port);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr structure = Children(m_root)[0];
  EXPECT_EQ("1024", Attr(structure, "ATTR_NAME_SIZE"));
  // The external connector alone has no status, in line with the hand-built case. Bit 13 is the
  // warning that the cablingNotRecommended setting of the enclosure leads to.
  EXPECT_EQ((std::vector<std::string>{
                "0:ATTR_VALUE_CONNECTION_FLAG_EXTERNAL_CONNECTOR_IS_USED",
                "13:ATTR_VALUE_CONNECTION_FLAG_REDUNDANT_IO_MODULES_NOT_CABLED_FOR_GOOD_FAULT_TOLERANCE:"
                "ATTR_VALUE_STATUS_WARNING"}),
            Positions(FindMemberByName(structure, "wConnectionFlags")));
  EXPECT_EQ(1u, Children(FindMemberByName(structure, "wSEPDeviceNumbers")).size());
  EXPECT_EQ((std::vector<std::string>{"0:ATTR_VALUE_SEP_TYPE_SIMPLE"}),
            Positions(FindMemberByName(structure, "bSEPDeviceTypes")));
  // The box has 8 bays, but the map is listed at its full 128 positions whatever the box holds.
  EXPECT_EQ(128u, Children(FindMemberByName(structure, "pbZonedInEnclosureBayMap")).size());
}

}  // namespace
