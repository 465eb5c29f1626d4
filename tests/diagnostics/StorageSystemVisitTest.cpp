// The storage-system visit: the external box's status bits and the table of
// connection names over replies built in code (a system whose commands
// answer from byte blocks), and the whole visit over a simulated box with
// its modules, hosts and a failing identify command.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/DeviceLookup.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "discovery/DiscoveryText.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/ArrayController.h"
#include "schema/StorageSystem.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using DiscoveryTest::DevicePtr;
using nlohmann::json;

namespace {

// A storage system whose controller commands answer from blocks by opcode;
// every other opcode fails with CHECK CONDITION, ILLEGAL REQUEST.
class BlockAnsweringSystem : public Schema::StorageSystem {
 public:
  // Takes the replies by value and moves them into the member, so a test can pass a braced list of
  // opcode and byte block pairs.
  explicit BlockAnsweringSystem(std::map<uint8_t, std::vector<uint8_t>> replies)
      : Schema::StorageSystem(StorageSystemPath(), 32, 128, "SSV-CHASSIS", "PRODUCT", ""),
        m_replies(std::move(replies)) {}
  // Stands in for the transport of every controller command this system sends. The opcode is
  // recorded before the lookup, so refused commands are in the list too. A refusal is told by the
  // false return together with the status and sense fields, and request.data is left untouched in
  // that case.
  bool Send(BmicRequest& request) override {
    opcodes.push_back(request.opcode);
    auto found = m_replies.find(request.opcode);
    if (found == m_replies.end()) {
      // Status 2 is CHECK CONDITION and sense key 5 is ILLEGAL REQUEST in SCSI terms. The ASC of
      // 0x20 comes back from the visit as the decimal text "32", which the failing-command test
      // expects.
      request.commandStatus = 1;
      request.scsiStatus = 2;
      request.senseKey = 5;
      request.asc = 0x20;
      return false;
    }
    // Clearing first gives a short reply a zero tail: a 512-byte block answering a 2048-byte
    // request leaves 1536 zeros. The copy is capped at the request's length, so a block longer
    // than the buffer is cut instead of written past its end.
    std::memset(request.data, 0, request.length);
    std::memcpy(request.data, found->second.data(), std::min<size_t>(found->second.size(), request.length));
    return true;
  }
  // Opcodes in the order they were sent, with repeats and refused ones included.
  std::vector<uint8_t> opcodes;

 private:
  // Reply bytes keyed by opcode; an opcode without an entry is refused by Send. A block is not
  // used up, so repeated commands get the same bytes.
  std::map<uint8_t, std::vector<uint8_t>> m_replies;
};

// What one visit leaves behind. The tree is taken out of the result, and the root and system are
// kept beside them, so a test that holds the SsVisit also holds the devices it came from.
struct SsVisit {
  DevicePtr root;
  DevicePtr system;
  Core::OperationReturn result;
  NodePtr tree;
};

// Visits a system under a fresh root; busType, when not empty, goes to an
// array controller below it.
SsVisit SsVisitBlockSystem(std::map<uint8_t, std::vector<uint8_t>> replies, const char* busType = "") {
  InitialiseDictionary();
  SsVisit visit;
  visit.root = DiscoveryTest::MakeRoot();
  Discovery::PublishChild(*visit.root, new BlockAnsweringSystem(std::move(replies)));
  // The system is fetched back from the root by its type attribute instead of keeping the raw
  // pointer, which gives the DevicePtr that Perform needs. With no such child, at(0) throws and
  // the test fails here.
  visit.system = DiscoveryTest::ChildrenOfType(visit.root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  // An empty bus type means no controller at all, not a controller without a bus type. The visit
  // then sees a system with nothing below it.
  if (*busType != '\0') {
    Discovery::PublishChild(*visit.system, new Schema::ArrayController(nullptr, 0, 32, 128, "SSV-K"));
    DevicePtr controller =
        DiscoveryTest::ChildrenOfType(visit.system, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").at(0);
    // Has to be set before Perform, because the visit decides from it how to show the initiators:
    // the fibre value gives world-wide names even when the SAS flag in the identify reply is
    // clear.
    controller->SetAttribute(Core::Attribute("ATTR_NAME_BUS_TYPE", Core::AttributeValue(busType)));
  }
  visit.result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(visit.system);
  visit.tree = DiagnosticRoot(visit.result);
  return visit;
}

// Gives a result attribute as text, so numbers are compared in decimal: ASC 0x44 reads "68".
std::string SsResultText(const Core::OperationReturn& result, const char* name) {
  return result.GetValueString(name).CStr();
}

// Looks through direct children only and takes the first with that name. A null NodePtr means none
// was found, so callers assert on Get() before they read the node.
NodePtr SsChildNamed(const NodePtr& node, const char* name) {
  for (const NodePtr& child : Children(node)) {
    if (Attr(child, "ATTR_NAME_NAME") == name) return child;
  }
  return NodePtr();
}

// An identify reply that is all zeros except byte 145, where 0x20 (bit 5) is the SAS flag. The
// connection-name cases depend on this one bit to choose between world-wide names and plain texts.
std::vector<uint8_t> SsIdentifyReply(bool sas) {
  std::vector<uint8_t> reply(512, 0);
  reply[145] = sas ? 0x20 : 0;
  return reply;
}

// The bit-position texts of each index node of a status member, by index.
std::vector<std::pair<std::string, std::vector<std::string>>> SsEntries(const NodePtr& member) {
  std::vector<std::pair<std::string, std::vector<std::string>>> entries;
  for (const NodePtr& index : Children(member)) {
    // An expectation and not an assertion: a node of the wrong kind fails the test, but the
    // remaining entries are still collected for the comparison.
    EXPECT_EQ("ATTR_NAME_INDEX", Kind(index));
    entries.emplace_back(Attr(index, "ATTR_NAME_VALUE"), Positions(index));
  }
  return entries;
}

// Fills one 512-byte box block in which each status array has its own start: fans at 0, power
// supplies at 8, regulators at 16, sensors at 28 with two bytes each. In a status byte, bit 5 is
// alarms on, bit 6 installed and bit 7 fault; in a sensor word the same three are bits 13 to 15.
// Entries whose value is zero are left out of the dump, so the expected lists hold just the
// entries set here.
TEST(StorageSystemVisit, BoxStatusEntriesShowAlarmInstalledAndFaultBits) {
  // Suffix of a bit text that counts as a warning. Disabled alarms and a fault carry it; a part
  // that is not installed does not.
  const std::string W = ":ATTR_VALUE_STATUS_WARNING";
  std::vector<uint8_t> box(512, 0);
  box[0 + 1] = 0x60;           // fan 1: alarms on, installed
  box[8 + 0] = 0x80;           // power supply 0: fault
  // The byte is not zero, so the entry is shown although bits 5 to 7 are all clear. It then reads
  // as alarms disabled, not installed and no fault.
  box[16 + 7] = 0x01;          // regulator 7: none of the three bits
  // Words are little-endian, so byte 35 is the high half of sensor 3 and 0x60 there sets bits 13
  // and 14.
  box[28 + 2 * 3 + 1] = 0x60;  // sensor 3: word 0x6000
  // The same 0x60 in the low half, byte 36, sets bits 5 and 6 of the word. None of bits 13 to 15
  // is set, so sensor 4 is listed but reads as disabled and not installed. Together with sensor 3
  // this pins down the byte order.
  box[28 + 2 * 4] = 0x60;      // sensor 4: word 0x0060
  const SsVisit visit = SsVisitBlockSystem({{0x11, SsIdentifyReply(true)}, {0x67, box}});
  ASSERT_NE(nullptr, visit.tree.Get());
  const NodePtr structure = SsChildNamed(visit.tree, "EXTERNAL_BOX_PARAMETERS");
  ASSERT_NE(nullptr, structure.Get());
  EXPECT_EQ("512", Attr(structure, "ATTR_NAME_SIZE"));
  typedef std::vector<std::pair<std::string, std::vector<std::string>>> Expected;
  // Each entry pairs an index with its three bit texts in ascending bit order. Both the order of
  // the entries and the order of the bits matter, since whole lists are compared.
  const struct {
    const char* member;
    Expected entries;
  } cases[] = {
      {"bFanStatus",
       {{"1",
         {"5:ATTR_VALUE_FAN_STATUS_ALARMS_ENABLED", "6:ATTR_VALUE_FAN_STATUS_INSTALLED",
          "7:ATTR_VALUE_FAN_STATUS_NO_FAULT"}}}},
      {"bPowerSupplyStatus",
       {{"0",
         {"5:ATTR_VALUE_POWER_SUPPLY_STATUS_ALARMS_DISABLED" + W,
          "6:ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_INSTALLED", "7:ATTR_VALUE_POWER_SUPPLY_STATUS_FAULT" + W}}}},
      {"bVoltageRegulatorModuleStatus",
       {{"7",
         {"5:ATTR_VALUE_VOLTAGE_REGULATOR_MODULE_STATUS_ALARMS_DISABLED" + W,
          "6:ATTR_VALUE_VOLTAGE_REGULATOR_MODULE_STATUS_NOT_INSTALLED",
          "7:ATTR_VALUE_VOLTAGE_REGULATOR_MODULE_STATUS_NO_FAULT"}}}},
      {"wTemperatureSensorStatus",
       {{"3",
         {"13:ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_ALARMS_ENABLED",
          "14:ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_INSTALLED",
          "15:ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_NO_FAULT"}},
        {"4",
         {"13:ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_ALARMS_DISABLED" + W,
          "14:ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_NOT_INSTALLED",
          "15:ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_NO_FAULT"}}}},
  };
  // Runs parallel to cases: position i here belongs to cases[i], and the loop length comes from
  // cases. A case added above needs its name added at the same place.
  const char* const metaNames[] = {"ATTR_NAME_FAN_STATUS", "ATTR_NAME_POWER_SUPPLY_STATUS",
                                   "ATTR_NAME_VOLTAGE_REGULATOR_MODULE_STATUS",
                                   "ATTR_NAME_TEMPERATURE_SENSOR_STATUS"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].member);
    const NodePtr member = FindMemberByName(structure, cases[i].member);
    // Comparing the whole list also proves that no zero entry slipped in, for example fan 0 or
    // sensors 0 to 2.
    EXPECT_EQ(cases[i].entries, SsEntries(member));
    for (const NodePtr& index : Children(member)) {
      for (const NodePtr& bit : Children(index)) {
        EXPECT_EQ("ATTR_NAME_BIT_POSITION", Kind(bit));
        EXPECT_EQ(metaNames[i], Meta(bit).first);
      }
    }
  }
}

TEST(StorageSystemVisit, ConnectionNamesShowEachWholeEntryWithItsInitiator) {
  // Builds the 2048-byte table: a little-endian count in bytes 0 and 1, then 32-byte entries from
  // byte 2, each a 16-byte name followed by a 16-byte initiator. The count is written as given,
  // even when it promises more entries than the block can hold.
  const auto namesBlock = [](uint16_t count) {
    std::vector<uint8_t> block(2048, 0);
    block[0] = uint8_t(count);
    block[1] = uint8_t(count >> 8);
    // Only 63 whole entries fit: they end at 2 + 63 * 32 = 2018, while a 64th would end at 2050,
    // past the 2048 bytes. Without this bound a count of 70 would write outside the vector.
    for (size_t m = 0; m < 63 && m < count; ++m) {
      const std::string name = "HOST-" + std::to_string(m);
      std::memcpy(&block[2 + 32 * m], name.data(), name.size());
      const char initiator[] = "iqn.host.0000000";
      // Copies the 16 characters without the closing zero, which would land in the next entry. The
      // first byte is then replaced, so entry 0 starts with 0x50 ('P') and entry 1 with 0x51
      // ('Q').
      std::memcpy(&block[18 + 32 * m], initiator, 16);
      block[18 + 32 * m] = uint8_t(0x50 + m);
    }
    return block;
  };
  // The same initiator bytes are expected in two forms. With the SAS flag or a fibre controller
  // the first eight bytes are shown as hex, 50 71 6E 2E 68 6F 73 74; otherwise all sixteen are
  // shown as text. The cut value is the number of whole entries when the count runs past the
  // block, and empty when the table fits.
  const struct {
    const char* what;
    uint16_t count;
    bool sas;
    const char* busType;
    size_t shown;
    std::string initiator0;  // "" when no entry is shown
    const char* cut;
  } cases[] = {
      {"empty table", 0, true, "", 0, "", ""},
      {"sas flag: world-wide names", 2, true, "", 2, "50716E2E686F7374", ""},
      {"fibre without the flag: world-wide names", 2, false, "ATTR_VALUE_BUS_TYPE_FIBRE", 2,
       "50716E2E686F7374", ""},
      {"neither: texts", 2, false, "ATTR_VALUE_BUS_TYPE_SCSI", 2, std::string("Pqn.host.0000000"), ""},
      {"a count past the block", 70, true, "", 63, "50716E2E686F7374", "63"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SsVisit visit =
        SsVisitBlockSystem({{0x11, SsIdentifyReply(c.sas)}, {0xD7, namesBlock(c.count)}}, c.busType);
    ASSERT_NE(nullptr, visit.tree.Get());
    const NodePtr structure = SsChildNamed(visit.tree, "CONNECTION_NAME_INTIATORID_ENTRIES");
    ASSERT_NE(nullptr, structure.Get());
    // The exact key list shows that a successful read adds nothing else to the structure node,
    // such as a variation.
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_SIZE"}), Keys(structure));
    EXPECT_EQ("2048", Attr(structure, "ATTR_NAME_SIZE"));
    const std::vector<NodePtr> members = Children(structure);
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ("wNumberEntries", Attr(members[0], "ATTR_NAME_NAME"));
    EXPECT_EQ("WORD", Attr(members[0], "ATTR_NAME_TYPE"));
    // Six characters and the closing zero fit into the eight bytes for any 16-bit count; 70
    // becomes "0x0046". The dumped count is the one in the block, not the number of entries shown.
    char hex[8];
    std::snprintf(hex, sizeof(hex), "0x%04X", unsigned(c.count));
    EXPECT_EQ(hex, Attr(members[0], "ATTR_NAME_VALUE"));
    EXPECT_EQ("ATTR_NAME_MEMBER_STRUCTURE", Kind(members[1]));
    EXPECT_EQ("connectionNameWWNPair", Attr(members[1], "ATTR_NAME_NAME"));
    EXPECT_EQ(c.cut, Attr(members[1], "ATTR_NAME_CUT_AT_BLOCK_END"));
    const std::vector<NodePtr> instances = Children(members[1]);
    // An assertion, since the loop below takes its length from instances and would pass without
    // checking anything if the list were empty by mistake.
    ASSERT_EQ(c.shown, instances.size());
    for (size_t m = 0; m < instances.size(); ++m) {
      // Offsets count from the start of the array and not of the block: entry 1 is at 32, although
      // it lies at byte 34. In the same way the initiator's 16 below counts from its own entry.
      EXPECT_EQ(std::to_string(32 * m), Attr(instances[m], "ATTR_NAME_OFFSET"));
      const std::vector<NodePtr> pair = Children(instances[m]);
      ASSERT_EQ(2u, pair.size());
      const std::string name = Attr(pair[0], "ATTR_NAME_VALUE");
      // The dumped name keeps its zero padding to the full 16 bytes, so it is cut at the first
      // zero before comparing, and its full length is checked apart.
      EXPECT_EQ("HOST-" + std::to_string(m), name.substr(0, name.find('\0')));
      EXPECT_EQ(16u, name.size());
      EXPECT_EQ("16", Attr(pair[1], "ATTR_NAME_OFFSET"));
      // Only entry 0 is compared, because the first initiator byte changes with m and the table
      // above holds the text for m = 0 alone.
      if (m == 0) {
        const std::string initiator = Attr(pair[1], "ATTR_NAME_VALUE");
        EXPECT_EQ(c.initiator0, initiator);
      }
    }
  }
}

// The identify command fails (its failure goes into the result) and so do
// the dumpers' commands; everything after them is still collected.
TEST(StorageSystemVisit, FailedCommandsLeaveStatusNodesAndTheVisitGoesOn) {
  std::vector<uint8_t> names(2048, 0);
  names[0] = 1;
  std::memcpy(&names[2], "ONLY", 4);
  // Only 0xD7 has a reply here. The identify command 0x11 and the box command 0x67 are both
  // refused by Send with sense key 5 and ASC 0x20.
  const SsVisit visit = SsVisitBlockSystem({{0xD7, names}});
  ASSERT_NE(nullptr, visit.tree.Get());
  EXPECT_FALSE(visit.result.IsSuccess());
  EXPECT_EQ("5", SsResultText(visit.result, "ATTR_NAME_SCSI_SENSE_KEY"));
  EXPECT_EQ("32", SsResultText(visit.result, "ATTR_NAME_SCSI_ASC"));
  EXPECT_EQ("ATTR_VALUE_TYPE_STORAGE_SYSTEM", Attr(visit.tree, "ATTR_NAME_TYPE"));
  const NodePtr box = SsChildNamed(visit.tree, "EXTERNAL_BOX_PARAMETERS");
  ASSERT_NE(nullptr, box.Get());
  // A failed read still leaves the structure node in place, but without size and variation. Its
  // first child is the error node, which is how a reader of the tree tells a failed read from an
  // empty box.
  EXPECT_FALSE(Has(box, "ATTR_NAME_VARIATION"));
  EXPECT_FALSE(Has(box, "ATTR_NAME_SIZE"));
  ASSERT_EQ(5u, Children(box).size());
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(box)[0]));
  const NodePtr table = SsChildNamed(visit.tree, "CONNECTION_NAME_INTIATORID_ENTRIES");
  ASSERT_NE(nullptr, table.Get());
  EXPECT_EQ("2048", Attr(table, "ATTR_NAME_SIZE"));
  // No controller below: not of the Kelpie-Pyrewick family, so the MNP status
  // is asked for (and fails here).
  EXPECT_NE(nullptr, SsChildNamed(visit.tree, "MNP_STATUS").Get());
  // The connection table being the last child shows that the visit reached its final step after
  // the earlier failures.
  const std::vector<std::string> names2 = ChildNames(visit.tree);
  EXPECT_EQ("CONNECTION_NAME_INTIATORID_ENTRIES", names2.back());
}

// A simulated box: its fans, power supplies and sensors as the model holds
// them, its hosts' names, and the identify failure in the result.
TEST(StorageSystemVisit, ReadsASimulatedBox) {
  // Done first here because this test does not go through SsVisitBlockSystem, which does it for
  // the others.
  InitialiseDictionary();
  // Both values are expected back unchanged at the end of the healthy visit: the name as the
  // entry's text and the world-wide name as its initiator.
  json host = {{"wwn", "5001438001234567"}, {"connectionName", "APPSERVER"}};
  json controller = {{"serialNumber", "SSV-A"}, {"paths", json::array({{{"host", "fibre:0"}}})}};
  // An empty object stands for a part in its normal state: installed, alarms on, no fault. Each
  // named key changes one bit, so fan 1 differs from fan 0 only in bit 7 and the power supply only
  // in bit 5.
  json modules = {{"fans", json::array({json::object(), {{"fault", true}}})},
                  {"powerSupplies", json::array({{{"alarms", false}}})},
                  {"temperatureSensors", json::array({json::object()})}};
  // The simulated setup has to be loaded before discovery runs, as the system is found through it
  // and not published by hand. The product name is padded to the 16 characters of the SCSI inquiry
  // field.
  DiscoveryTest::Load(json{
      {"fibreAdapters", json::array({{{"nodeWwn", "2000001B32A0B0C1"}, {"portWwn", "2100001B32A0B0C1"}}})},
      {"storageSystems", json::array({{{"productId", "KESTREL 2000    "},
                                       {"chassisSerialNumber", "SSV-CHASSIS-2"},
                                       {"modules", modules},
                                       {"hosts", json::array({host})},
                                       {"controllers", json::array({controller})}}})}});
  const DevicePtr root = DiscoveryTest::MakeRoot();
  DiscoveryTest::Perform<Operations::DiscoverStorageSystem>(root);
  const std::vector<DevicePtr> systems =
      DiscoveryTest::ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_EQ(1u, systems.size());
  Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(systems[0]);
  EXPECT_THAT(result, ZavoTest::Succeeded());
  NodePtr tree = DiagnosticRoot(result);
  ASSERT_NE(nullptr, tree.Get());
  const NodePtr box = SsChildNamed(tree, "EXTERNAL_BOX_PARAMETERS");
  ASSERT_NE(nullptr, box.Get());
  const std::string W = ":ATTR_VALUE_STATUS_WARNING";
  EXPECT_EQ((std::vector<std::pair<std::string, std::vector<std::string>>>{
                {"0",
                 {"5:ATTR_VALUE_FAN_STATUS_ALARMS_ENABLED", "6:ATTR_VALUE_FAN_STATUS_INSTALLED",
                  "7:ATTR_VALUE_FAN_STATUS_NO_FAULT"}},
                {"1",
                 {"5:ATTR_VALUE_FAN_STATUS_ALARMS_ENABLED", "6:ATTR_VALUE_FAN_STATUS_INSTALLED",
                  "7:ATTR_VALUE_FAN_STATUS_FAULT" + W}}}),
            SsEntries(FindMemberByName(box, "bFanStatus")));
  EXPECT_EQ(
      (std::vector<std::pair<std::string, std::vector<std::string>>>{
          {"0",
           {"5:ATTR_VALUE_POWER_SUPPLY_STATUS_ALARMS_DISABLED" + W,
            "6:ATTR_VALUE_POWER_SUPPLY_STATUS_INSTALLED", "7:ATTR_VALUE_POWER_SUPPLY_STATUS_NO_FAULT"}}}),
      SsEntries(FindMemberByName(box, "bPowerSupplyStatus")));
  // The model names no regulators, so all their status bytes stay zero and the member has no
  // entries.
  EXPECT_TRUE(Children(FindMemberByName(box, "bVoltageRegulatorModuleStatus")).empty());
  EXPECT_EQ(1u, Children(FindMemberByName(box, "wTemperatureSensorStatus")).size());

  const NodePtr table = SsChildNamed(tree, "CONNECTION_NAME_INTIATORID_ENTRIES");
  ASSERT_NE(nullptr, table.Get());
  // The table's first member is the count and the second the array, so at(1) leads to the entries.
  const std::vector<NodePtr> instances = Children(Children(table).at(1));
  ASSERT_EQ(1u, instances.size());
  const std::string name = Attr(Children(instances[0]).at(0), "ATTR_NAME_VALUE");
  EXPECT_EQ("APPSERVER", name.substr(0, name.find('\0')));
  EXPECT_EQ("5001438001234567", Attr(Children(instances[0]).at(1), "ATTR_NAME_VALUE"));

  // IDENTIFY CONTROLLER failing: its failure in the result, the tree whole.
  SelkSim::Control::Fault fault;
  // Sense key 4 with ASC 0x44, read back below as the decimal texts "4" and "68". They differ from
  // the 5 and 0x20 of an unknown command, so the failure seen is the injected one.
  fault.sense = SelkSim::Control::SenseData(4, 0x44);
  // Ties the fault to IDENTIFY CONTROLLER, so that the dumpers' commands still get their answers.
  fault.bmicOpcode = 0x11;
  // Casting to a reference throws if the device is not a storage system, so a wrong type ends the
  // test here instead of giving a null pointer.
  ConcreteBMICDevice& transport = dynamic_cast<Schema::StorageSystem&>(*systems[0]);
  // The fault is set for a single command and only after the healthy visit, so the second visit
  // differs from the first in nothing but the failed identify.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(transport.GetHandle(), 1, fault));
  result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(systems[0]);
  EXPECT_FALSE(result.IsSuccess());
  EXPECT_EQ("4", SsResultText(result, "ATTR_NAME_SCSI_SENSE_KEY"));
  EXPECT_EQ("68", SsResultText(result, "ATTR_NAME_SCSI_ASC"));
  tree = DiagnosticRoot(result);
  ASSERT_NE(nullptr, tree.Get());
  EXPECT_NE(nullptr, SsChildNamed(tree, "EXTERNAL_BOX_PARAMETERS").Get());
  EXPECT_NE(nullptr, SsChildNamed(tree, "CONNECTION_NAME_INTIATORID_ENTRIES").Get());
}

}  // namespace
