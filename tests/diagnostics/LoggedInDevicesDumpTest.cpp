// The logged-in initiators of a storage system's controller as the
// simulator lists its hosts, and scripted replies for identifier forms, an
// empty list and a count that passes the reply's end.

#include <gtest/gtest.h>

#include <cstring>

#include "common/Convert.h"
#include "diagnostics/LoggedInDevicesDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/StructureDump.h"
#include "schema/StorageSystem.h"
#include "tests/diagnostics/support/ScsiDumpBench.h"

using namespace DiagnosticTest;
using namespace ScsiDumpTest;
using nlohmann::json;

namespace {

// Answers the n-th controller request with the n-th reply (the last one
// again after the end), cut or zero-padded to the request's length.
class LoggedInScriptController : public BMICDevice {
 public:
  // Fixed answers that satisfy the interface. The tests are steered through the public fields
  // below and Send.
  uint8_t GetFlag() override { return 0; }
  uint16_t GetMaxLogicalDrives() override { return 32; }
  uint16_t GetMaxPhysicalDrives() override { return 128; }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}
  bool Send(BmicRequest& request) override {
    // Recorded before the failure check, so refused requests are logged as well.
    blockNumbers.push_back(request.blockNumber);
    if (failing) {
      // A refused request reports nonzero statuses along with the false result, and leaves both
      // the data buffer and the reply counter untouched.
      request.commandStatus = 1;
      request.scsiStatus = 2;
      return false;
    }
    // With two replies the indexes run 0, 1, 1 and so on, while sent keeps counting. At least one
    // reply must be set unless the device is failing, because size() - 1 wraps around on an empty
    // list.
    const std::vector<uint8_t>& reply = replies[std::min(sent++, replies.size() - 1)];
    // Clearing the whole buffer first supplies the zero padding when the reply is shorter than the
    // request. The copy length below is the smaller of the two, so neither buffer is overrun.
    std::memset(request.data, 0, request.length);
    std::memcpy(request.data, reply.data(), std::min<size_t>(reply.size(), request.length));
    return true;
  }

  std::vector<std::vector<uint8_t>> replies;
  std::vector<uint32_t> blockNumbers;
  size_t sent = 0;
  bool failing = false;
};

// Builds a reply of an 8-byte header and 16 bytes per identifier. The count is a separate
// argument, so a test can announce more entries than the list holds, while the length field always
// follows the real list.
std::vector<uint8_t> LoggedInList(uint32_t count, const std::vector<std::string>& identifiers) {
  std::vector<uint8_t> reply(8 + 16 * identifiers.size(), 0);
  // Both header fields are stored high byte first, unlike the identify payloads: a count of 3
  // becomes 00 00 00 03.
  for (int i = 0; i < 4; ++i) reply[i] = uint8_t(count >> (24 - 8 * i));
  const uint32_t length = uint32_t(16 * identifiers.size());
  for (int i = 0; i < 4; ++i) reply[4 + i] = uint8_t(length >> (24 - 8 * i));
  // A short identifier keeps the zeros behind it. One of 16 characters fills its slot and has no
  // terminator before the next entry.
  for (size_t i = 0; i < identifiers.size(); ++i) {
    std::memcpy(reply.data() + 8 + 16 * i, identifiers[i].data(),
                std::min<size_t>(identifiers[i].size(), 16));
  }
  return reply;
}

std::vector<std::string> LoggedInIdentifiers(const NodePtr& structure) {
  std::vector<std::string> values;
  // Every instance under the array member wraps one inner member, whose value is the identifier.
  // The checked at(0) turns an instance without one into a test failure.
  for (const NodePtr& instance : Children(FindMemberByName(structure, "initiatorID"))) {
    values.push_back(Attr(Children(instance).at(0), "ATTR_NAME_VALUE"));
  }
  return values;
}

class LoggedInDevicesDumpTest : public testing::Test {
 protected:
  // Dumps under a fresh root and returns the single node that must appear there. The check is an
  // EXPECT because ASSERT cannot be used in a function that returns a value. If nothing was added,
  // the root comes back instead, and the caller's own checks fail without an index into an empty
  // vector.
  NodePtr Dump(BMICDevice* device, uint8_t sas, const char* busType) {
    NodePtr root = StructureNode("root");
    DumpLoggedInDevices(m_operation, device, root, 0, sas, Common::string(busType));
    EXPECT_EQ(1u, Children(root).size());
    return Children(root).empty() ? root : Children(root)[0];
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
};

TEST_F(LoggedInDevicesDumpTest, TheHostsLoggedInToASimulatedStorageSystem) {
  // Of the four hosts, the second is not logged in and the third sits on port 1, which leaves the
  // first and the fourth.
  LoadAndDiscover(StorageSystemEstate(json::array({{{"wwn", "10000090FA0A0B01"}},
                                                   {{"wwn", "10000090FA0A0B02"}, {"loggedIn", false}},
                                                   {{"wwn", "10000090FA0A0B03"}, {"port", 1}},
                                                   {{"wwn", "10000090FA0A0B04"}}})));
  const DevicePtr system = First("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_NE(nullptr, system.Get());
  // The cast yields a plain pointer into the object held by system, which has to stay alive during
  // the dump. With sas set to 1 the identifiers come out as hexadecimal names.
  NodePtr structure = Dump(dynamic_cast<Schema::StorageSystem*>(system.Get()), 1, "ATTR_VALUE_BUS_TYPE_SCSI");
  EXPECT_EQ("LOGGED_IN_DEVICES_BUFFER", Attr(structure, "ATTR_NAME_NAME"));
  // 2040 is the size of the whole buffer, 8 + 127 * 16, and not the 40 bytes that the two listed
  // hosts take up.
  EXPECT_EQ("2040", Attr(structure, "ATTR_NAME_SIZE"));
  // Port 0's hosts that are logged in.
  EXPECT_EQ((std::vector<std::string>{"10000090FA0A0B01", "10000090FA0A0B04"}),
            LoggedInIdentifiers(structure));
  EXPECT_EQ("0x00000002", Attr(FindMemberByName(structure, "dwInitiatorCount"), "ATTR_NAME_VALUE"));
  // The list length counts bytes without the header: 2 * 16 = 32, or 0x20.
  EXPECT_EQ("0x00000020", Attr(FindMemberByName(structure, "dwListLength"), "ATTR_NAME_VALUE"));
}

TEST_F(LoggedInDevicesDumpTest, NodeShapes) {
  LoggedInScriptController device;
  device.replies = {LoggedInList(3, {"alpha", "beta", "gamma"})};
  NodePtr structure = Dump(&device, 0, "ATTR_VALUE_BUS_TYPE_SCSI");
  ASSERT_EQ(3u, Children(structure).size());
  // The three top-level members in order. The array member is a structure node, so its own value
  // is empty, its size is that of one 16-byte entry, and it starts behind the two header words at
  // offset 8.
  const struct {
    const char* name;
    const char* kind;
    const char* type;
    const char* size;
    const char* offset;
    const char* value;
  } rows[] = {
      {"dwInitiatorCount", "ATTR_NAME_MEMBER", "DWORD", "4", "0", "0x00000003"},
      {"dwListLength", "ATTR_NAME_MEMBER", "DWORD", "4", "4", "0x00000030"},
      {"initiatorID", "ATTR_NAME_MEMBER_STRUCTURE", "INITIATORID []", "16", "8", ""},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    NodePtr node = Children(structure)[i];
    EXPECT_EQ(rows[i].kind, Kind(node));
    EXPECT_EQ(rows[i].name, Attr(node, "ATTR_NAME_NAME"));
    EXPECT_EQ(rows[i].type, Attr(node, "ATTR_NAME_TYPE"));
    EXPECT_EQ(rows[i].size, Attr(node, "ATTR_NAME_SIZE"));
    EXPECT_EQ(rows[i].offset, Attr(node, "ATTR_NAME_OFFSET"));
    EXPECT_EQ(rows[i].value, Attr(node, "ATTR_NAME_VALUE"));
  }
  std::vector<std::string> offsets;
  // Instance offsets count from the start of the array and not of the reply, hence 0, 16 and 32.
  // The inner member's offset is relative to its instance and stays 0.
  for (const NodePtr& instance : Children(Children(structure)[2])) {
    offsets.push_back(Attr(instance, "ATTR_NAME_OFFSET"));
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_OFFSET"}), Keys(instance));
    ASSERT_EQ(1u, Children(instance).size());
    NodePtr member = Children(instance)[0];
    EXPECT_EQ("initiatorID", Attr(member, "ATTR_NAME_NAME"));
    EXPECT_EQ("char []", Attr(member, "ATTR_NAME_TYPE"));
    EXPECT_EQ("32", Attr(member, "ATTR_NAME_SIZE"));
    EXPECT_EQ("0", Attr(member, "ATTR_NAME_OFFSET"));
  }
  EXPECT_EQ((std::vector<std::string>{"0", "16", "32"}), offsets);
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma"}), LoggedInIdentifiers(structure));
  // Three announced and three present: the cut mark must only appear when the count goes past the
  // data.
  EXPECT_FALSE(Has(FindMemberByName(structure, "initiatorID"), "ATTR_NAME_CUT_AT_BLOCK_END"));
}

TEST_F(LoggedInDevicesDumpTest, IdentifierFormFollowsTheTransport) {
  // The explicit length makes this eight raw bytes, which are expected back as 16 hexadecimal
  // digits.
  const std::string wwn("\x50\x01\x43\x80\x12\x34\x56\x78", 8);
  // An identifier is read as text only when sas is 0 and the bus is not fibre. Either condition
  // alone switches to the 8-byte name, and the last row shows that sas wins over a parallel bus
  // type.
  const struct {
    const char* name;
    uint8_t sas;
    const char* busType;
    std::string identifier;
    std::string value;
  } cases[] = {
      {"parallel bus: a text", 0, "ATTR_VALUE_BUS_TYPE_SCSI", "host-a", "host-a"},
      {"a text of 16 characters ends with them", 0, "ATTR_VALUE_BUS_TYPE_SCSI", "ABCDEFGHIJKLMNOP",
       "ABCDEFGHIJKLMNOP"},
      {"fibre: a world-wide name", 0, "ATTR_VALUE_BUS_TYPE_FIBRE", wwn, "5001438012345678"},
      {"SAS: a world-wide name whatever the bus", 1, "ATTR_VALUE_BUS_TYPE_SCSI", wwn, "5001438012345678"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedInScriptController device;
    // A second entry right behind the first: a text without a NUL stops at 16.
    device.replies = {LoggedInList(2, {c.identifier, "next"})};
    NodePtr structure = Dump(&device, c.sas, c.busType);
    const std::vector<std::string> values = LoggedInIdentifiers(structure);
    ASSERT_EQ(2u, values.size());
    EXPECT_EQ(c.value, values[0]);
  }
}

TEST_F(LoggedInDevicesDumpTest, CountsAndFailures) {
  // The replies are used in request order: the first answers the read of the header, the second
  // the read of the list. A row with one reply gets it for both. The cut text is the number of
  // entries that did fit, 2 of the 5 announced, and is empty when nothing was cut.
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> replies;
    bool failing;
    std::vector<std::string> identifiers;
    const char* cut;
  } cases[] = {
      {"no initiator", {LoggedInList(0, {})}, false, {}, ""},
      // The count grew between the header and the list: the list holds two.
      {"a count past the reply",
       {LoggedInList(2, {}), LoggedInList(5, {"one", "two"})},
       false,
       {"one", "two"},
       "2"},
      {"a failed read", {LoggedInList(0, {})}, true, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedInScriptController device;
    device.replies = c.replies;
    device.failing = c.failing;
    NodePtr structure = Dump(&device, 1, "ATTR_VALUE_BUS_TYPE_SCSI");
    // A failed read gives a node named after the command, with error nodes in place of members, so
    // the remaining checks do not apply to it.
    if (c.failing) {
      EXPECT_EQ("GET_LOGGED_IN_DEVICES", Attr(structure, "ATTR_NAME_NAME"));
      // Without this, the loop below would pass on an empty list without checking anything.
      ASSERT_FALSE(Children(structure).empty());
      for (const NodePtr& error : Children(structure)) EXPECT_EQ("ATTR_NAME_ERROR", Kind(error));
      continue;
    }
    EXPECT_EQ("LOGGED_IN_DEVICES_BUFFER", Attr(structure, "ATTR_NAME_NAME"));
    // The two header words and the array member are present even when there are no initiators.
    EXPECT_EQ(3u, Children(structure).size());
    std::vector<std::string> expected;
    // The dump runs with sas set to 1, so even these short texts are shown as 8-byte names: "one"
    // is expected as 6F 6E 65 and five zero bytes. The eight added NULs make sure that eight bytes
    // can be read from each text.
    for (const std::string& id : c.identifiers) {
      expected.push_back(
          Common::BytesToHex(reinterpret_cast<const uint8_t*>((id + std::string(8, '\0')).data()), 8,
                             Common::string())
              .CStr());
    }
    EXPECT_EQ(expected, LoggedInIdentifiers(structure));
    EXPECT_EQ(c.cut, Attr(FindMemberByName(structure, "initiatorID"), "ATTR_NAME_CUT_AT_BLOCK_END"));
  }
}

}  // namespace
