// The host-mode and access-list dumps over a simulated storage system (its
// host records, host modes and access list) and over scripted replies for
// the cases the simulator does not produce: records without a port name,
// repeated host-mode numbers, a controller that takes only the empty key.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "commands/AccessControlCommands.h"
#include "commands/AccessKeys.h"
#include "commands/ScsiCommands.h"
#include "diagnostics/AccessControlListDump.h"
#include "diagnostics/HostModeDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "schema/StorageSystem.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/ScsiDumpBench.h"

using namespace DiagnosticTest;
using namespace ScsiDumpTest;
using nlohmann::json;

namespace {

// The shape shared by the dumpers of this file, which lets one table drive the refusal test.
typedef void (*HostAccessDumper)(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice*,
                                 Common::shared_ptr<Core::AttributeComposite>);

// The member values of each instance under the structure's one member
// structure, as "name=value" lists.
std::vector<std::vector<std::string>> HostAccessInstances(const NodePtr& structure) {
  std::vector<std::vector<std::string>> instances;
  const std::vector<NodePtr> members = Children(structure);
  // A non-fatal check, since the fatal ones cannot be used in a function that returns a value. The
  // early return below then keeps the first child from being indexed when there is none.
  EXPECT_EQ(1u, members.size());
  if (members.empty()) return instances;
  for (const NodePtr& instance : Children(members[0])) {
    std::vector<std::string> values;
    for (const NodePtr& member : Children(instance)) {
      values.push_back(Attr(member, "ATTR_NAME_NAME") + "=" + Attr(member, "ATTR_NAME_VALUE"));
    }
    instances.push_back(values);
  }
  return instances;
}

// Collects the offsets as the text shown in the tree. It throws when the structure has no member
// structure, so it is called after the instances have been checked or where they are known to
// exist.
std::vector<std::string> HostAccessOffsets(const NodePtr& structure) {
  std::vector<std::string> offsets;
  for (const NodePtr& instance : Children(Children(structure).at(0))) {
    offsets.push_back(Attr(instance, "ATTR_NAME_OFFSET"));
  }
  return offsets;
}

// Two hosts with modes 1 and 3, whose port names and modes recur in the host attributes of the
// first test.
json HostAccessHosts() {
  return json::array({{{"wwn", "10000090FA0A0B01"}, {"connectionName", "web01"}, {"hostMode", 1}},
                      {{"wwn", "10000090FA0A0B02"}, {"connectionName", "db02"}, {"hostMode", 3}}});
}

class HostAccessDumpTest : public testing::Test {
 protected:
  // The keys are reached through static calls and so outlive a test. Without the reset, a key
  // state left by one test could change which key the next one sends first.
  void SetUp() override { AccessKeys::Reset(); }

  // The storage system of the estate as the dumpers take it.
  Schema::StorageSystem* LoadSystem(const json& access = nullptr) {
    LoadAndDiscover(StorageSystemEstate(HostAccessHosts(), access));
    m_system = First("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
    EXPECT_NE(nullptr, m_system.Get());
    // The result is borrowed from m_system and stays good until the next call replaces that
    // pointer. It is null when the device is missing or of another class, which is why callers
    // assert it.
    return dynamic_cast<Schema::StorageSystem*>(m_system.Get());
  }

  DevicePtr m_system;
  Operations::ReadDeviceDiagnosticInfo m_operation;
};

TEST_F(HostAccessDumpTest, HostRecordsAndModesOfASimulatedStorageSystem) {
  // The first record leaves out the status and the second the LUN offset; both are expected as
  // zero in the dump.
  Schema::StorageSystem* system = LoadSystem(
      {{"hostAttributes",
        json::array(
            {{{"mode", 1}, {"wwpn", "10000090FA0A0B01"}, {"alias", "web01"}, {"lunOffset", 0x12345678}},
             {{"mode", 3}, {"status", 0x80}, {"wwpn", "10000090FA0A0B02"}, {"alias", "db02"}}})}});
  ASSERT_NE(nullptr, system);
  NodePtr root = StructureNode("root");
  // Both dumpers append to the same root, so the order of the calls is the order of the children
  // checked below.
  DumpHostModeAttributes(m_operation, system, root);
  DumpHostModeElements(m_operation, system, root);
  ASSERT_EQ(2u, Children(root).size());

  NodePtr attributes = Children(root)[0];
  EXPECT_EQ("HOST_MODE_ATTRIBUTES", Attr(attributes, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(attributes, "ATTR_NAME_SIZE"));
  NodePtr array = Children(attributes).at(0);
  EXPECT_EQ("ATTR_NAME_MEMBER_STRUCTURE", Kind(array));
  EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_TYPE"}), Keys(array));
  EXPECT_EQ("HOST_MODE_ATTRIBUTE []", Attr(array, "ATTR_NAME_TYPE"));
  EXPECT_EQ("array", Attr(array, "ATTR_NAME_NAME"));
  // The alias keeps the full 16 bytes of its field, padding included: 5 characters of web01 and 11
  // null bytes. The padding is built as a string of given length because a literal converted to a
  // string would end at its first null byte.
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"bHostModeNumber=0x01", "bHostStatus=0x00", "bWWPN=10000090FA0A0B01",
                 std::string("bHostAlias=web01") + std::string(11, '\0'), "dwLUNOffset=0x12345678"},
                {"bHostModeNumber=0x03", "bHostStatus=0x80", "bWWPN=10000090FA0A0B02",
                 std::string("bHostAlias=db02") + std::string(12, '\0'), "dwLUNOffset=0x00000000"}}),
            HostAccessInstances(attributes));
  // Offsets count in the displayed structure, 31 bytes per instance, and not in the 40-byte
  // records of the reply.
  EXPECT_EQ((std::vector<std::string>{"0", "31"}), HostAccessOffsets(attributes));
  NodePtr instance = Children(array).at(0);
  EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_OFFSET"}), Keys(instance));
  NodePtr wwpn = Children(instance).at(2);
  EXPECT_EQ(
      (std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_SIZE", "ATTR_NAME_TYPE", "ATTR_NAME_VALUE"}),
      Keys(wwpn));
  EXPECT_EQ("char []", Attr(wwpn, "ATTR_NAME_TYPE"));
  // The size is that of the text shown, 16 hexadecimal digits, and not of the 8-byte port name
  // behind it.
  EXPECT_EQ("16", Attr(wwpn, "ATTR_NAME_SIZE"));

  NodePtr elements = Children(root)[1];
  EXPECT_EQ("HOST_MODE_ELEMENTS", Attr(elements, "ATTR_NAME_NAME"));
  EXPECT_EQ("HOST_MODE_ELEMENT []", Attr(Children(elements).at(0), "ATTR_NAME_TYPE"));
  const std::vector<std::vector<std::string>> modes = HostAccessInstances(elements);
  // The system reports its six modes, numbered 0 to 5, although the configured hosts use just 1
  // and 3. Each element takes 20 bytes, which gives offsets up to 5 * 20 = 100.
  ASSERT_EQ(6u, modes.size());
  EXPECT_EQ((std::vector<std::string>{"bHostModeNumber=0x00", "bHostModeName=Default"}), modes[0]);
  EXPECT_EQ((std::vector<std::string>{"bHostModeNumber=0x05", "bHostModeName=Solaris"}), modes[5]);
  EXPECT_EQ((std::vector<std::string>{"0", "20", "40", "60", "80", "100"}), HostAccessOffsets(elements));
}

TEST_F(HostAccessDumpTest, AnAccessListIsShownOnlyWhenItIsEnforced) {
  // One entry grants everything and the other lists two LUNs. Each id is padded to 32 digits, and
  // the dump is expected to show the first 16, which are the port name.
  const json enforced = {{"enforced", true},
                         {"acl", json::array({{{"identifierType", 1},
                                               {"protocol", 0},
                                               {"id", "10000090FA0A0B01" + std::string(16, '0')},
                                               {"grantAll", true}},
                                              {{"identifierType", 1},
                                               {"protocol", 6},
                                               {"id", "5000C50012345678" + std::string(16, '0')},
                                               {"luns", {0, 1}}}})}};
  const struct {
    const char* name;
    json access;
    std::vector<std::vector<std::string>> entries;
  } cases[] = {
      {"not enforced: the probe key is accepted", json(nullptr), {}},
      {"enforced",
       enforced,
       {{"bIdentifierType=0x01", "initiatorID=10000090FA0A0B01", "isGrantAll=0x01", "wLogicalDriveList="},
        {"bIdentifierType=0x01", "initiatorID=5000C50012345678", "isGrantAll=0x00",
         "wLogicalDriveList=0x0000 0x0001"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Schema::StorageSystem* system = LoadSystem(c.access);
    ASSERT_NE(nullptr, system);
    NodePtr root = StructureNode("root");
    DumpAccessControlList(m_operation, system, root);
    // An empty expectation means no node at all, not a structure without entries, so the remaining
    // checks are skipped.
    if (c.entries.empty()) {
      EXPECT_TRUE(Children(root).empty());
      continue;
    }
    ASSERT_EQ(1u, Children(root).size());
    NodePtr structure = Children(root)[0];
    EXPECT_EQ("SSP2_ACLENTRIES", Attr(structure, "ATTR_NAME_NAME"));
    EXPECT_EQ("SSP2_ACLENTRY []", Attr(Children(structure).at(0), "ATTR_NAME_TYPE"));
    EXPECT_EQ(c.entries, HostAccessInstances(structure));
    EXPECT_EQ((std::vector<std::string>{"0", "36"}), HostAccessOffsets(structure));
    // A grant-all entry still has its drive list member, with an empty value and size 0.
    NodePtr granted = Children(Children(Children(structure)[0])[0]).at(3);
    EXPECT_EQ("0", Attr(granted, "ATTR_NAME_SIZE"));
    NodePtr listed = Children(Children(Children(structure)[0])[1]).at(3);
    // Here the size counts the numbers behind the text: two LUNs of two bytes each make 4,
    // although the text is longer.
    EXPECT_EQ("4", Attr(listed, "ATTR_NAME_SIZE"));
  }
}

TEST_F(HostAccessDumpTest, ARefusedReadLeavesOneStatusNode) {
  // The number of tries is how many commands a dumper sends before it gives up. The host dumps try
  // the management key and then the empty key; the access list tries the probe key before those
  // two.
  const struct {
    const char* structure;
    HostAccessDumper dump;
    uint32_t tries;
  } cases[] = {
      {"HOST_MODE_ATTRIBUTES", &DumpHostModeAttributes, 2},
      {"HOST_MODE_ELEMENTS", &DumpHostModeElements, 2},
      {"SSP2_ACLENTRIES", &DumpAccessControlList, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.structure);
    Schema::StorageSystem* system = LoadSystem();
    ASSERT_NE(nullptr, system);
    SelkSim::Control::Fault fault;
    // Sense key 5 is set here and must come back in the third error node. The status 0x02 in the
    // second is the SCSI check condition that accompanies sense data.
    fault.sense = SelkSim::Control::SenseData(5, 0x24);
    // The fault has to cover each try, otherwise a command with a later key would reach the
    // simulator and might be answered. The qualified call names the SCSI base class whose handle
    // is wanted.
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(system->ConcreteSCSIDevice::GetHandle(), c.tries, fault));
    NodePtr root = StructureNode("root");
    c.dump(m_operation, system, root);
    ASSERT_EQ(1u, Children(root).size());
    NodePtr structure = Children(root)[0];
    EXPECT_EQ(c.structure, Attr(structure, "ATTR_NAME_NAME"));
    // A refused SCSI command leaves five error nodes, where a library failure of a controller
    // command leaves one. The count is asserted before the nodes at 1 and 2 are read.
    ASSERT_EQ(5u, Children(structure).size());
    for (const NodePtr& error : Children(structure)) EXPECT_EQ("ATTR_NAME_ERROR", Kind(error));
    EXPECT_EQ("0x02", Attr(Children(structure)[1], "ATTR_NAME_VALUE")) << "bScsiStatus";
    EXPECT_EQ("0x05", Attr(Children(structure)[2], "ATTR_NAME_VALUE")) << "bSenseKey";
  }
}

// 40-byte host records from offset 8 (reply of service action 0x19).
std::vector<uint8_t> HostRecordsReply(const std::vector<std::pair<uint8_t, uint8_t>>& modeAndWwpnTail) {
  std::vector<uint8_t> reply(8 + 40 * modeAndWwpnTail.size(), 0);
  for (size_t i = 0; i < modeAndWwpnTail.size(); ++i) {
    uint8_t* record = reply.data() + 8 + 40 * i;
    record[0] = modeAndWwpnTail[i].first;
    // The port name fills bytes 8 to 15 of the record, so the tail is its last byte: 0xA1 gives
    // 00000000000000A1. A tail of 0 leaves the name all zero, which is how a test makes a record
    // without a port name.
    record[15] = modeAndWwpnTail[i].second;
    std::memcpy(record + 16, "HOST", 4);
  }
  // The length in the first four bytes does not count itself: three records give 8 + 3 * 40 - 4 =
  // 124.
  PutBigEndian(reply.data(), reply.size() - 4, 4);
  return reply;
}

// 20-byte host-mode descriptors from offset 8 (reply of service action 0x18).
std::vector<uint8_t> HostModesReply(const std::vector<std::pair<uint8_t, std::string>>& modes) {
  std::vector<uint8_t> reply(8 + 20 * modes.size(), 0);
  for (size_t i = 0; i < modes.size(); ++i) {
    uint8_t* descriptor = reply.data() + 8 + 20 * i;
    descriptor[0] = modes[i].first;
    // The name field starts at byte 4 and holds 16 bytes. A longer name is cut there and a shorter
    // one is followed by the zeros the reply was created with.
    std::memcpy(descriptor + 4, modes[i].second.data(), std::min<size_t>(modes[i].second.size(), 16));
  }
  PutBigEndian(reply.data(), reply.size() - 4, 4);
  return reply;
}

TEST_F(HostAccessDumpTest, ScriptedHostRepliesTakenWithTheEmptyKey) {
  ScriptedScsiDevice device;
  // Only the empty key is accepted, as by a controller whose key was reset.
  device.refuse = [](const ScsiRequest& request) { return request.cdb[2] != 0; };
  device.reply = [](const ScsiRequest& request) {
    // The low five bits of byte 1 are the service action. 0x19 asks for the host records, and the
    // script answers anything else with the host modes, so it suits just these two reads.
    if ((request.cdb[1] & 0x1F) == 0x19) return HostRecordsReply({{2, 0xA1}, {4, 0}, {6, 0xA3}});
    return HostModesReply({{5, "Solaris"}, {1, "Windows"}, {5, "SunOS"}});
  };
  NodePtr root = StructureNode("root");
  DumpHostModeAttributes(m_operation, &device, root);
  DumpHostModeElements(m_operation, &device, root);
  ASSERT_EQ(2u, Children(root).size());
  // A record without a port name is left out and takes no offset.
  const std::vector<std::vector<std::string>> hosts = HostAccessInstances(Children(root)[0]);
  // Three records go in and two come out. The third record of the reply follows directly at offset
  // 31, so offsets are given out after the filtering.
  ASSERT_EQ(2u, hosts.size());
  EXPECT_EQ("bHostModeNumber=0x02", hosts[0][0]);
  EXPECT_EQ("bWWPN=00000000000000A1", hosts[0][2]);
  EXPECT_EQ("bHostModeNumber=0x06", hosts[1][0]);
  EXPECT_EQ((std::vector<std::string>{"0", "31"}), HostAccessOffsets(Children(root)[0]));
  // Ascending numbers; a number given twice keeps its last name.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"bHostModeNumber=0x01", "bHostModeName=Windows"},
                                                   {"bHostModeNumber=0x05", "bHostModeName=SunOS"}}),
            HostAccessInstances(Children(root)[1]));
  // Each read: the management key first, then the empty key.
  ASSERT_EQ(4u, device.cdbs.size());
  EXPECT_EQ(AccessKeys::GetManagementKey().CStr(), KeyOf(device.cdbs[0]));
  EXPECT_EQ(std::string(8, '\0'), KeyOf(device.cdbs[1]));
  EXPECT_EQ(AccessKeys::GetManagementKey().CStr(), KeyOf(device.cdbs[2]));
  EXPECT_EQ(std::string(8, '\0'), KeyOf(device.cdbs[3]));
}

// Access-control pages: (page code, identifier type, identifier bytes, LUNs).
struct HostAccessPage {
  uint8_t code;
  uint8_t type;
  std::string identifier;
  std::vector<uint16_t> luns;
};

std::vector<uint8_t> AccessListReply(const std::vector<HostAccessPage>& pages) {
  std::vector<uint8_t> reply(8, 0);
  for (const HostAccessPage& p : pages) {
    // A page has 32 fixed bytes and 20 more for each LUN. Its length field leaves out the first
    // four bytes, so a page with two LUNs is 72 bytes long and says 68.
    std::vector<uint8_t> page(32 + 20 * p.luns.size(), 0);
    page[0] = p.code;
    PutBigEndian(page.data() + 2, page.size() - 4, 2);
    page[5] = p.type;
    // Type 1 is an 8-byte port name placed at 16, and the other type a 16-byte identifier placed
    // at 8. The copies have fixed lengths, so the identifier passed in must hold at least that
    // many bytes.
    if (p.type == 1) {
      std::memcpy(page.data() + 16, p.identifier.data(), 8);
    } else {
      std::memcpy(page.data() + 8, p.identifier.data(), 16);
    }
    for (size_t i = 0; i < p.luns.size(); ++i) {
      // The LUN sits in bytes 4 and 5 of its 20-byte entry with the high byte first, so 0x0102 is
      // stored as 01 02.
      page[32 + 20 * i + 4] = uint8_t(p.luns[i] >> 8);
      page[32 + 20 * i + 5] = uint8_t(p.luns[i]);
    }
    reply.insert(reply.end(), page.begin(), page.end());
  }
  // Written last because the total is known only after the pages are appended. Pages of 32, 72 and
  // 52 bytes make a reply of 164 and a length of 160.
  PutBigEndian(reply.data(), reply.size() - 4, 4);
  return reply;
}

TEST_F(HostAccessDumpTest, ScriptedAccessListTakenWithTheEmptyKey) {
  ScriptedScsiDevice device;
  device.refuse = [](const ScsiRequest& request) { return request.cdb[2] != 0; };
  const std::string portName("\x50\x01\x02\x03\x04\x05\x06\x07", 8);
  // The reply ignores the request, so the read of the header and the read of the list get the same
  // bytes. The port name is captured by reference, which holds because the dump ends before the
  // name goes out of scope.
  device.reply = [&portName](const ScsiRequest&) {
    return AccessListReply(
        {{1, 1, portName, {}}, {0, 0, "initiator-alias!", {3, 0x0102}}, {0, 1, portName, {7}}});
  };
  NodePtr root = StructureNode("root");
  DumpAccessControlList(m_operation, &device, root);
  ASSERT_EQ(1u, Children(root).size());
  // Page code 1 becomes a grant of everything and code 0 a list of LUNs. Entries keep the order of
  // the reply, and the port name that occurs twice stays as two entries. The identifier of type 0
  // is shown as text, the port name as hexadecimal digits.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"bIdentifierType=0x01", "initiatorID=5001020304050607",
                                                    "isGrantAll=0x01", "wLogicalDriveList="},
                                                   {"bIdentifierType=0x00", "initiatorID=initiator-alias!",
                                                    "isGrantAll=0x00", "wLogicalDriveList=0x0003 0x0102"},
                                                   {"bIdentifierType=0x01", "initiatorID=5001020304050607",
                                                    "isGrantAll=0x00", "wLogicalDriveList=0x0007"}}),
            HostAccessInstances(Children(root)[0]));
  // The step is 36 bytes whatever the number of LUNs, although the pages behind the entries differ
  // in length.
  EXPECT_EQ((std::vector<std::string>{"0", "36", "72"}), HostAccessOffsets(Children(root)[0]));
  // The probe key, the management key, then the empty key (header, list).
  ASSERT_EQ(4u, device.cdbs.size());
  EXPECT_EQ(AccessKeys::GetProbeKey().CStr(), KeyOf(device.cdbs[0]));
  EXPECT_EQ(AccessKeys::GetManagementKey().CStr(), KeyOf(device.cdbs[1]));
  EXPECT_EQ(std::string(8, '\0'), KeyOf(device.cdbs[2]));
  EXPECT_EQ(std::string(8, '\0'), KeyOf(device.cdbs[3]));
}

}  // namespace
