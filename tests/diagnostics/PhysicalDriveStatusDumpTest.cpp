// The physical-drive status dumper over identify replies built in code: the
// meanings of single members, the flag bits with their gates, the per-PHY
// entries (a count past the arrays included), a failed read, and a drive of
// the simulated controller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/PhysicalDriveStatusDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "selk/Transports.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;

namespace {

// Offsets count from the start of the 2048-byte reply and are written unchecked, so a row must
// stay below 2048. Fields wider than a byte take one entry per byte, low byte first.
struct Byte {
  size_t offset;
  uint8_t value;
};

class PhysicalDriveStatusDumpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InitialiseDictionary(); }

  // Dumps a reply of 2048 bytes with the given bytes set; answers the
  // structure node (empty when the dumper made none).
  NodePtr Dump(const std::vector<Byte>& bytes, ReplyController* controller = nullptr) {
    std::vector<uint8_t> reply(2048, 0);
    for (const Byte& b : bytes) reply[b.offset] = b.value;
    ReplyController local(reply);
    ReplyController& device = controller != nullptr ? *controller : local;
    // A caller's controller gets the reply but keeps its failing flag and recorded requests, so it
    // can be set up before the call and inspected after it.
    if (controller != nullptr) device.reply = reply;
    // A fresh root for each dump keeps nodes of an earlier call out of the count below; tests read
    // m_root when the returned structure alone is not enough.
    m_root = StructureNode("root");
    // The number does not fit in one byte: 261 = 256 + 5 is sent split over two request fields, as
    // the addressing test checks.
    const uint16_t number = 261;
    DumpPhysicalDriveStatus(m_operation, &device, m_root, number);
    std::vector<NodePtr> children = Children(m_root);
    return children.size() == 1 ? children[0] : NodePtr();
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
  NodePtr m_root;
};

TEST_F(PhysicalDriveStatusDumpTest, SingleMembersGetTheirMeaning) {
  // The speed rows show rounding to the nearest hundred with halves going up: 0x3AA7 is 15015 and
  // gives 15000, 0x2742 is 10050 and gives 10100, 49 gives 0 and 50 gives 100. A raw 1, the
  // solid-state row, also ends as 0. Failure codes 44 and 200 must get the unknown value rather
  // than no meaning.
  const struct {
    const char* what;
    std::vector<Byte> bytes;
    const char* member;
    std::pair<std::string, std::string> meta;
    const char* status;  // "" for none
  } cases[] = {
      {"not stamped",
       {},
       "bDrummelDriveStamped",
       {"ATTR_NAME_STAMPED", "ATTR_VALUE_STAMPED_NO"},
       "ATTR_VALUE_STATUS_WARNING"},
      {"stamped", {{101, 0x80}}, "bDrummelDriveStamped", {"ATTR_NAME_STAMPED", "ATTR_VALUE_STAMPED_YES"}, ""},
      {"no failure",
       {},
       "bLastFailureReason",
       {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_NO_FAILURE"},
       ""},
      {"unknown failure 44",
       {{102, 44}},
       "bLastFailureReason",
       {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN"},
       ""},
      {"unknown failure 200",
       {{102, 200}},
       "bLastFailureReason",
       {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN"},
       ""},
      {"7200 rpm", {{116, 0x20}, {117, 0x1C}}, "dwRPM", {"ATTR_NAME_ROTATIONAL_SPEED", "7200"}, ""},
      {"15015 rpm", {{116, 0xA7}, {117, 0x3A}}, "dwRPM", {"ATTR_NAME_ROTATIONAL_SPEED", "15000"}, ""},
      {"10050 rpm", {{116, 0x42}, {117, 0x27}}, "dwRPM", {"ATTR_NAME_ROTATIONAL_SPEED", "10100"}, ""},
      {"49 rpm", {{116, 49}}, "dwRPM", {"ATTR_NAME_ROTATIONAL_SPEED", "0"}, ""},
      {"50 rpm", {{116, 50}}, "dwRPM", {"ATTR_NAME_ROTATIONAL_SPEED", "100"}, ""},
      {"solid state", {{116, 1}}, "dwRPM", {"ATTR_NAME_ROTATIONAL_SPEED", "0"}, ""},
      {"drive support unknown",
       {{1221, 6}},
       "bKelpieSupport",
       {"ATTR_NAME_KELPIE_SUPPORT", "ATTR_VALUE_KELPIE_SUPPORT_UNKNOWN"},
       "ATTR_VALUE_STATUS_WARNING"},
      {"drive support untouched", {}, "bKelpieSupport", {}, ""},
      {"redundant path failed", {{1737, 1}}, "bRedundantPathFailureMap", {}, "ATTR_VALUE_STATUS_CRITICAL"},
      {"redundant path fine", {}, "bRedundantPathFailureMap", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodePtr structure = Dump(c.bytes);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, c.member);
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    // An empty pair means the member carries no meaning at all, and an empty status that none was
    // set, so absence is tested along with presence.
    EXPECT_EQ(c.meta, Meta(member));
    EXPECT_EQ(c.status, Attr(member, "ATTR_NAME_STATUS"));
  }
}

TEST_F(PhysicalDriveStatusDumpTest, FlagBitsFollowTheirTablesAndGates) {
  // The expected text is the bit position, the flag and, where there is one, the status, joined by
  // colons; these prefixes keep the rows short.
  const std::string F = "ATTR_VALUE_DEVICE_FLAG_";
  const std::string W = ":ATTR_VALUE_STATUS_WARNING";
  const std::string I = ":ATTR_VALUE_STATUS_INFORMATIONAL";
  // Some bits depend on others. In byte 104, bits 1 to 3 count only with bit 0 set, so 0x0E yields
  // just the not-supported entry, and the connector entry of bit 4 needs 0x01 or 0x02 in byte 103.
  // In byte 106, a set bit 2 gives a clear bit 0 its own entry, the ST mode. A clear bit can
  // therefore still have an entry.
  const struct {
    const char* what;
    std::vector<Byte> bytes;
    const char* member;
    // Bits of the two-byte member count across both bytes: 0x44 at offset 1223 is bits 2 and 6 of
    // the high byte, hence positions 10 and 14.
    std::vector<std::string> positions;
  } cases[] = {
      {"no device flags", {}, "bDeviceFlags", {}},
      {"down-shifted and ultra2",
       {{103, 0xA1}},
       "bDeviceFlags",
       {"0:" + F + "DISK_DRIVE_PRESENT", "5:" + F + "WIDE_SCSI_DOWN_SHIFTED_TO_NARROW_SCSI" + W,
        "7:" + F + "ULTRA2_SCSI_TRANSFERS_ENABLED"}},
      {"more flags clear, no device",
       {},
       "bMoreDeviceFlags",
       {"0:" + F + "SMART_PREDICTIVE_FAILURE_NOT_SUPPORTED"}},
      {"more flags clear, a disk present",
       {{103, 0x01}},
       "bMoreDeviceFlags",
       {"0:" + F + "SMART_PREDICTIVE_FAILURE_NOT_SUPPORTED",
        "4:" + F + "DEVICE_ATTACHED_TO_INTERNAL_CONNECTOR"}},
      {"smart supported",
       {{104, 0x01}},
       "bMoreDeviceFlags",
       {"0:" + F + "SMART_PREDICTIVE_FAILURE_SUPPORTED", "2:" + F + "SMART_PREDICTIVE_FAILURE_DISABLED" + I}},
      {"smart bits without support",
       {{104, 0x0E}},
       "bMoreDeviceFlags",
       {"0:" + F + "SMART_PREDICTIVE_FAILURE_NOT_SUPPORTED"}},
      {"every more flag",
       {{103, 0x02}, {104, 0xFF}},
       "bMoreDeviceFlags",
       {"0:" + F + "SMART_PREDICTIVE_FAILURE_SUPPORTED",
        "1:" + F + "MNP_SINCE_FACTORY_RECORDS_SMART_PREDICTIVE_FAILURES" + W,
        "2:" + F + "SMART_PREDICTIVE_FAILURE_ENABLED",
        "3:" + F + "MNP_SINCE_POWER_RECORDS_SMART_PREDICTIVE_FAILURES" + W,
        "4:" + F + "DEVICE_ATTACHED_TO_EXTERNAL_CONNECTOR", "5:" + F + "CONFIGURED_DATA_DRIVE",
        "6:" + F + "CONFIGURED_SPARE_DRIVE", "7:" + F + "WRITE_CACHE_ENABLED_IN_SAVED_MODE_PAGE" + I}},
      {"both clockings",
       {{106, 0x04}},
       "bYetMoreDeviceFlags",
       {"0:" + F + "ST_CLOCKING_MODE", "2:" + F + "SUPPORTS_DT_AND_ST_CLOCKING"}},
      {"dt clocking alone", {{106, 0x01}}, "bYetMoreDeviceFlags", {"0:" + F + "DT_CLOCKING_MODE"}},
      {"no clocking flags", {}, "bYetMoreDeviceFlags", {}},
      {"write cache on",
       {{106, 0x60}},
       "bYetMoreDeviceFlags",
       {"5:" + F + "DOES_NOT_SUPPORT_REDUNDANT_CONTROLLERS" + W,
        "6:" + F + "WRITE_CACHE_ENABLED_IN_CURRENT_MODE_PAGE" + W}},
      {"uninterpreted bit 5", {{107, 0x20}}, "bEvenMoreDeviceFlags", {}},
      {"overheat and ncq",
       {{107, 0xC8}},
       "bEvenMoreDeviceFlags",
       {"3:" + F + "SMART_REPORTS_OVERHEAT:ATTR_VALUE_STATUS_CRITICAL", "6:" + F + "NCQ_CAPABLE",
        "7:" + F + "NCQ_ENABLED"}},
      {"solid-state mark only", {{1222, 0x20}}, "wExtraDeviceFlags", {}},
      {"extra flags",
       {{1222, 0x03}, {1223, 0x44}},
       "wExtraDeviceFlags",
       {"0:" + F + "ZONED_DEVICE", "1:" + F + "OVERHEATED_AT_LEAST_ONCE", "10:" + F + "WEAR_GAUGE_SUPPORTED",
        "14:" + F + "RAPID_PARITY_INITIALIZATION_CAPABLE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodePtr structure = Dump(c.bytes);
    ASSERT_NE(nullptr, structure.Get());
    NodePtr member = FindMemberByName(structure, c.member);
    EXPECT_EQ(c.positions, Positions(member));
    // The position text leaves out the node kind and the attribute the flag is stored under, so
    // these are checked for each entry here.
    for (const NodePtr& bit : Children(member)) {
      EXPECT_EQ("ATTR_NAME_BIT_POSITION", Kind(bit));
      EXPECT_EQ("ATTR_NAME_DEVICE_FLAG", Meta(bit).first);
    }
  }
}

TEST_F(PhysicalDriveStatusDumpTest, EachPhyGetsAnEntryUpToTheArraysEnd) {
  // The count is 16 bits wide while the arrays hold 256 entries. For 300, stored as 0x2C and 0x01,
  // the dump must stop at 256 and say so on the member; exactly 256 is not a cut.
  const struct {
    const char* what;
    uint16_t count;
    size_t entries;
    const char* cut;  // "" when the arrays hold every entry
  } cases[] = {
      {"no phys", 0, 0, ""}, {"three", 3, 3, ""}, {"all 256", 256, 256, ""}, {"300", 300, 256, "256"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Device types and link rates take one byte per phy, the attached-device indexes two, so phy 1
    // of the latter starts at 708 + 2 = 710, while 1224 + 2 is the link rate of phy 2.
    std::vector<Byte> bytes = {{194, uint8_t(c.count)},
                               {195, uint8_t(c.count >> 8)},
                               {196 + 1, 0x01},  // phy 1 attached to a disk-type device
                               {708 + 2, 0x05},  // phy 1 to device 5
                               {1224 + 2, 0x09}};
    NodePtr structure = Dump(bytes);
    ASSERT_NE(nullptr, structure.Get());
    for (const char* array :
         {"bPHYConnectedDeviceType", "wPHYToAttachedDeviceIndex", "bNegotiatedLinkRate"}) {
      SCOPED_TRACE(array);
      NodePtr member = FindMemberByName(structure, array);
      std::vector<NodePtr> entries = Children(member);
      ASSERT_EQ(c.entries, entries.size());
      for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ("ATTR_NAME_INDEX", Kind(entries[i]));
        EXPECT_EQ(std::to_string(i), Attr(entries[i], "ATTR_NAME_VALUE"));
      }
      EXPECT_EQ(c.cut, Attr(member, "ATTR_NAME_CUT_AT_BLOCK_END"));
      // The checks below use entries 1 and 2, which the row without phys does not have.
      if (entries.size() < 3) continue;
      if (std::string(array) == "wPHYToAttachedDeviceIndex") {
        // An index points to another device, so it is shown as an association with that device's
        // number instead of a meaning.
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"ATTR_NAME_DEVICE_NUMBER", "5"}}),
                  SubMap(entries[1], "ATTR_NAME_ASSOCIATION"));
        EXPECT_FALSE(Has(entries[1], "ATTR_NAME_META_VALUE"));
      } else {
        EXPECT_EQ(std::string(array) == "bNegotiatedLinkRate" ? "ATTR_NAME_NEGOTIATED_LINK_RATE"
                                                              : "ATTR_NAME_INTERFACE",
                  Meta(entries[1]).first);
        // Phy 0 is zero in both of these arrays, so its meaning must differ from that of the phy
        // filled in above: phy 2 for link rates, phy 1 for device types.
        EXPECT_NE(Meta(entries[0]).second,
                  Meta(std::string(array) == "bNegotiatedLinkRate" ? entries[2] : entries[1]).second);
      }
    }
  }
}

TEST_F(PhysicalDriveStatusDumpTest, AddressesTheDriveAndRecordsAFailedRead) {
  ReplyController controller({});
  NodePtr structure = Dump({}, &controller);
  ASSERT_NE(nullptr, structure.Get());
  ASSERT_FALSE(controller.requests.empty());
  EXPECT_EQ(0x15, controller.requests[0].opcode);
  // Drive number 261 is 0x105: the low byte 5 goes into the top byte of the block number and the
  // remainder 0x100 into the address.
  EXPECT_EQ(5u << 24, controller.requests[0].blockNumber);
  EXPECT_EQ(0x100, controller.requests[0].address);

  controller.failing = true;
  controller.requests.clear();
  Dump({}, &controller);
  // The failed read still leaves one node, which takes the place of the structure: it has the name
  // but no size, and the error comes first of its five children.
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr failed = Children(m_root)[0];
  EXPECT_EQ("PHYSICAL_DRIVE_STATUS", Attr(failed, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(failed, "ATTR_NAME_SIZE"));
  ASSERT_EQ(5u, Children(failed).size());
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(failed)[0]));
}

// A drive of the simulated controller, as its visit would dump it.
TEST_F(PhysicalDriveStatusDumpTest, DumpsASimulatedDrive) {
  nlohmann::json controller = DiscoveryTest::Controller("PENRITH", "D-PD-01", 3);
  controller["physicalDrives"] = nlohmann::json::array({{{"number", 0}, {"rpm", 15015}}});
  DiscoveryTest::DevicePtr device =
      DiscoveryTest::LoadOneController(DiscoveryTest::OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  m_root = StructureNode("root");
  DumpPhysicalDriveStatus(m_operation, dynamic_cast<BMICDevice*>(device.Get()), m_root, 0);
  ASSERT_EQ(1u, Children(m_root).size());
  NodePtr structure = Children(m_root)[0];
  EXPECT_EQ("2048", Attr(structure, "ATTR_NAME_SIZE"));
  EXPECT_EQ("ATTR_NAME_INTERFACE", Meta(FindMemberByName(structure, "bDeviceType")).first);
  EXPECT_NE("", Meta(FindMemberByName(structure, "bDeviceType")).second);
  // The speed of 15015 set in the estate has to come back as 15000, the same rounding as with the
  // prepared reply.
  EXPECT_EQ("15000", Meta(FindMemberByName(structure, "dwRPM")).second);
  EXPECT_FALSE(Positions(FindMemberByName(structure, "bDeviceFlags")).empty());
}

}  // namespace
