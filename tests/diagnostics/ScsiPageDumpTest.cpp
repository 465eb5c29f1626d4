// The mode-page and identification-page dumps over a simulated drive and
// over scripted replies: page order and offsets, header and page bytes, the
// serial number as the page length gives it, identification descriptors.

#include <gtest/gtest.h>

#include <cstring>

#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/ScsiPageDump.h"
#include "schema/LogicalDrive.h"
#include "schema/PhysicalDrive.h"
#include "tests/diagnostics/support/ScsiDumpBench.h"

using namespace DiagnosticTest;
using namespace ScsiDumpTest;

namespace {

// "name=value" of each member under each instance of the structure's member
// structure (its last child).
std::vector<std::vector<std::string>> PageInstances(const NodePtr& structure) {
  // The last child is used because the mode dump puts a header before its pages, while the page
  // 0x83 dump has its array as the single child. The structure must have at least one child, since
  // back() on an empty list is undefined.
  std::vector<std::vector<std::string>> instances;
  for (const NodePtr& instance : Children(Children(structure).back())) {
    std::vector<std::string> values;
    for (const NodePtr& member : Children(instance)) {
      values.push_back(Attr(member, "ATTR_NAME_NAME") + "=" + Attr(member, "ATTR_NAME_VALUE"));
    }
    instances.push_back(values);
  }
  return instances;
}

// Walks the same instances in the same order as PageInstances, so entry i of both results belongs
// to the same page or descriptor. The offsets stay decimal text, as the attribute holds them.
std::vector<std::string> PageOffsets(const NodePtr& structure) {
  std::vector<std::string> offsets;
  for (const NodePtr& instance : Children(Children(structure).back())) {
    offsets.push_back(Attr(instance, "ATTR_NAME_OFFSET"));
  }
  return offsets;
}

class ScsiPageDumpTest : public testing::Test {
 protected:
  // The dump comes in as a function pointer, so the mode-sense dump and both vital-product-data
  // dumps pass through the same check: exactly one structure added to a fresh root.
  NodePtr Dump(void (*dump)(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice*,
                            Common::shared_ptr<Core::AttributeComposite>),
               SCSIDevice* device) {
    NodePtr root = StructureNode("root");
    dump(m_operation, device, root);
    // EXPECT rather than ASSERT, because the fatal form works only in a function returning void.
    // With an empty root the test is already marked failed, and the root itself goes back so that
    // nothing is indexed past the end.
    EXPECT_EQ(1u, Children(root).size());
    return Children(root).empty() ? root : Children(root)[0];
  }

  // GoogleTest builds a new fixture for each test, so this operation is not shared between tests,
  // though several dumps inside one test do reuse it.
  Operations::ReadDeviceDiagnosticInfo m_operation;
};

TEST_F(ScsiPageDumpTest, ModePagesInCodeOrderWithTheirBytes) {
  ScriptedScsiDevice device;
  device.reply = [](const ScsiRequest&) {
    // The pages are sent as 8, 1, 10, so a dump that kept the arrival order would fail. In a
    // page's first byte the top bit is the savable flag and the low six bits are the code, which
    // makes 0x88 page 8; the second byte counts the parameter bytes that follow.
    std::vector<uint8_t> reply = {0,    0, 0,    0,    0, 0, 0, 0,  // header, no block descriptor
                                  0x88, 2, 0xAA, 0xBB,              // page 8, parameters savable
                                  0x01, 1, 0x11,                    // page 1
                                  0x0A, 0};                         // page 10, no parameters
    // The mode data length leaves out its own two bytes: 8 + 4 + 3 + 2 = 17 bytes give 15, the
    // 0x0F expected in the header below. Setting the low byte is enough while the reply stays this
    // short.
    reply[1] = uint8_t(reply.size() - 2);
    return reply;
  };
  NodePtr structure = Dump(&DumpModeSense10, &device);
  EXPECT_EQ("MODE_SENSE_10", Attr(structure, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(structure, "ATTR_NAME_SIZE"));
  ASSERT_EQ(2u, Children(structure).size());
  NodePtr header = Children(structure)[0];
  EXPECT_EQ("bHeader", Attr(header, "ATTR_NAME_NAME"));
  EXPECT_EQ("0x00 0x0F 0x00 0x00 0x00 0x00 0x00 0x00", Attr(header, "ATTR_NAME_VALUE"));
  // The size attribute is 0 although the value shows eight bytes, so it cannot be used to tell how
  // many bytes were dumped.
  EXPECT_EQ("0", Attr(header, "ATTR_NAME_SIZE"));
  EXPECT_FALSE(Has(header, "ATTR_NAME_OFFSET"));
  NodePtr pages = Children(structure)[1];
  EXPECT_EQ("ATTR_NAME_MEMBER_STRUCTURE", Kind(pages));
  EXPECT_EQ("MODE_SENSE_PAGE []", Attr(pages, "ATTR_NAME_TYPE"));
  EXPECT_EQ("ModePage", Attr(pages, "ATTR_NAME_NAME"));
  // The page number has the savable bit masked off, while the page data keeps the raw first byte:
  // 0x08 beside 0x88. The data also includes the page's own two leading bytes, so page 10 without
  // parameters still shows 0x0A 0x00.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"bPageNumber=0x01", "bPageData=0x01 0x01 0x11"},
                                                   {"bPageNumber=0x08", "bPageData=0x88 0x02 0xAA 0xBB"},
                                                   {"bPageNumber=0x0A", "bPageData=0x0A 0x00"}}),
            PageInstances(structure));
  // Offsets advance by a fixed 257 per page and do not follow the bytes received, which are 3, 4
  // and 2 for the pages in this order.
  EXPECT_EQ((std::vector<std::string>{"0", "257", "514"}), PageOffsets(structure));
  EXPECT_EQ("0", Attr(Children(Children(pages)[1])[1], "ATTR_NAME_SIZE"));
}

TEST_F(ScsiPageDumpTest, AnEmptyModeReplyCountsAsAFailure) {
  // The exchange succeeded but the reply is unusable: the command layer
  // reports that as its own low-level status.
  ScriptedScsiDevice device;
  // No reply function is set on the device here, in contrast to the other scripted tests.
  NodePtr structure = Dump(&DumpModeSense10, &device);
  EXPECT_EQ("MODE_SENSE_10", Attr(structure, "ATTR_NAME_NAME"));
  // The error node stands alone: neither the header nor the page array is added when the command
  // fails.
  ASSERT_EQ(1u, Children(structure).size());
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(structure)[0]));
  EXPECT_EQ("i32LowLevelStatus", Attr(Children(structure)[0], "ATTR_NAME_NAME"));
}

TEST_F(ScsiPageDumpTest, SerialNumberAsThePageLengthGivesIt) {
  // The length byte is kept apart from the serial so that a case can claim more than it sends.
  // Strings with a zero byte need the explicit count of 9; built from the bare literal they would
  // end after "AB12 ". The 251 is the 255-byte allocation less the 4-byte page header.
  const struct {
    const char* name;
    std::string serial;
    uint8_t length;
    std::string value;
    const char* size;
  } cases[] = {
      {"empty page", "", 0, "", "0"},
      {"blanks and a zero byte are kept", std::string("AB12 \0X  ", 9), 9, std::string("AB12 \0X  ", 9), "9"},
      {"a length past the reply is cut there", std::string(251, 'S'), 255, std::string(251, 'S'), "255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScsiDevice device;
    device.reply = [&c](const ScsiRequest&) {
      std::vector<uint8_t> page = {0, 0x80, 0, c.length};
      page.insert(page.end(), c.serial.begin(), c.serial.end());
      return page;
    };
    NodePtr structure = Dump(&DumpVPDPage80, &device);
    EXPECT_EQ("VPD_PAGE_80", Attr(structure, "ATTR_NAME_NAME"));
    ASSERT_EQ(1u, Children(structure).size());
    NodePtr serial = Children(structure)[0];
    EXPECT_EQ("bProductSerialNumber", Attr(serial, "ATTR_NAME_NAME"));
    EXPECT_EQ("char []", Attr(serial, "ATTR_NAME_TYPE"));
    // The size repeats the page length byte, not the length of the value: the last case reports
    // 255 beside a value of 251 characters.
    EXPECT_EQ(c.size, Attr(serial, "ATTR_NAME_SIZE"));
    EXPECT_EQ(c.value, Attr(serial, "ATTR_NAME_VALUE"));
    EXPECT_FALSE(Has(serial, "ATTR_NAME_OFFSET"));
    // One exchange is expected, so the dump must not ask first for the header and then for the
    // whole page.
    ASSERT_EQ(1u, device.cdbs.size());
    // A six-byte INQUIRY with the vital-product-data bit set, page 0x80 and an allocation length
    // of 0x00FF. Only the six bytes that belong to this command are compared.
    EXPECT_EQ(std::vector<uint8_t>({0x12, 0x01, 0x80, 0x00, 0xFF, 0x00}),
              std::vector<uint8_t>(device.cdbs[0].begin(), device.cdbs[0].begin() + 6));
  }
}

TEST_F(ScsiPageDumpTest, IdentificationDescriptorsInPageOrder) {
  ScriptedScsiDevice device;
  device.reply = [](const ScsiRequest&) {
    std::vector<uint8_t> page = {0, 0x83, 0, 0};
    // The low half of byte 0 is the code set; byte 1 holds the association in bits 4 and 5 and the
    // type in its low half. So 0x61 0x93 must give code set 1, association 1 and type 3, with the
    // remaining bits dropped.
    const std::vector<std::vector<uint8_t>> descriptors = {
        {0x01, 0x03, 0, 8, 0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x78},
        {0x61, 0x93, 0, 8, 0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x79},
        {0x02, 0x00, 0, 4, 'V', 'T', '0', '1'},
    };
    for (const auto& d : descriptors) page.insert(page.end(), d.begin(), d.end());
    // The page length excludes the 4-byte page header: 12 + 12 + 8 = 32.
    page[3] = uint8_t(page.size() - 4);
    return page;
  };
  NodePtr structure = Dump(&DumpVPDPage83, &device);
  EXPECT_EQ("VPD_PAGE_83", Attr(structure, "ATTR_NAME_NAME"));
  NodePtr array = Children(structure).at(0);
  EXPECT_EQ("DEVICE_IDENTIFICATION []", Attr(array, "ATTR_NAME_TYPE"));
  EXPECT_EQ("array", Attr(array, "ATTR_NAME_NAME"));
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"bCodeSet=0x01", "bIdentifierType=0x03", "bAssociation=0x00", "bIdentifierLength=0x08",
                 "bIdentifier=0x50 0x00 0xC5 0x00 0x12 0x34 0x56 0x78"},
                {"bCodeSet=0x01", "bIdentifierType=0x03", "bAssociation=0x01", "bIdentifierLength=0x08",
                 "bIdentifier=0x50 0x00 0xC5 0x00 0x12 0x34 0x56 0x79"},
                {"bCodeSet=0x02", "bIdentifierType=0x00", "bAssociation=0x00", "bIdentifierLength=0x04",
                 "bIdentifier=0x56 0x54 0x30 0x31"}}),
            PageInstances(structure));
  // Descriptors are placed 128 apart however long they are; in the reply they take 12, 12 and 8
  // bytes.
  EXPECT_EQ((std::vector<std::string>{"0", "128", "256"}), PageOffsets(structure));
  // Fifth member of the third descriptor. Its size is the fixed 124 that remains of 128 after the
  // four one-byte members, although this identifier has just 4 bytes.
  NodePtr identifier = Children(Children(array)[2])[4];
  EXPECT_EQ("124", Attr(identifier, "ATTR_NAME_SIZE"));
  EXPECT_EQ("BYTE []", Attr(identifier, "ATTR_NAME_TYPE"));
}

TEST_F(ScsiPageDumpTest, AnotherPageOrAShortOneListsNoIdentifier) {
  for (uint8_t code : {uint8_t(0x80), uint8_t(0x83)}) {
    // The cast makes the trace print a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(int(code));
    ScriptedScsiDevice device;
    // Both rounds carry a complete descriptor, 4 header bytes and 4 identifier bytes, so the empty
    // list does not come from missing data.
    device.reply = [code](const ScsiRequest&) {
      // Page 0x83 with a page length under 28.
      return std::vector<uint8_t>{0, code, 0, 8, 0x01, 0x03, 0, 4, 1, 2, 3, 4};
    };
    NodePtr structure = Dump(&DumpVPDPage83, &device);
    ASSERT_EQ(1u, Children(structure).size());
    EXPECT_EQ("ATTR_NAME_MEMBER_STRUCTURE", Kind(Children(structure)[0]));
    // The array node itself is still added, which lets a reader of the tree find it without a
    // special case.
    EXPECT_TRUE(Children(Children(structure)[0]).empty());
  }
}

TEST_F(ScsiPageDumpTest, PagesOfASimulatedDriveAndLogicalDrive) {
  nlohmann::json controller = DiscoveryTest::Controller("PENRITH", "D-PG-01", 3);
  controller["physicalDrives"] = nlohmann::json::array(
      {{{"bay", 1}, {"serialNumber", "DIAGSER01"}}, {{"bay", 2}, {"serialNumber", "DIAGSER02"}}});
  controller["arrays"] = nlohmann::json::array({DiscoveryTest::ArrayOf(
      {0, 1}, nlohmann::json::array({{{"number", 0}, {"raid", "1"}, {"blocks", 2000000}}}))});
  LoadAndDiscover(DiscoveryTest::OneControllerEstate(controller));
  const DevicePtr drive = First("ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
  ASSERT_NE(nullptr, drive.Get());
  // The cast yields null if the discovered device is not a physical drive, hence the check before
  // the pointer reaches a dump.
  SCSIDevice* scsi = dynamic_cast<Schema::PhysicalDrive*>(drive.Get());
  ASSERT_NE(nullptr, scsi);
  NodePtr serial = Dump(&DumpVPDPage80, scsi);
  ASSERT_EQ(1u, Children(serial).size());
  const std::string value = Attr(Children(serial)[0], "ATTR_NAME_VALUE");
  // Either serial is accepted, as the test does not depend on which of the two drives First
  // returns.
  EXPECT_TRUE(value == "DIAGSER01" || value == "DIAGSER02") << value;
  EXPECT_EQ(std::to_string(value.size()), Attr(Children(serial)[0], "ATTR_NAME_SIZE"));
  // A drive reports only a page header and its rigid disk geometry page.
  NodePtr modes = Dump(&DumpModeSense10, scsi);
  EXPECT_EQ("MODE_SENSE_10", Attr(modes, "ATTR_NAME_NAME"));
  // The message is evaluated only on failure; if the dump left an error node, it prints that
  // node's status value.
  ASSERT_EQ(2u, Children(modes).size()) << Attr(Children(modes).at(0), "ATTR_NAME_VALUE");
  {
    const std::vector<std::vector<std::string>> pages = PageInstances(modes);
    ASSERT_EQ(1u, pages.size());
    EXPECT_EQ("bPageNumber=0x04", pages[0][0]);
    // Comparing the position with 0 makes this a prefix check: page code 4 and a length of 0x16,
    // or 22 bytes. The geometry bytes after them are not compared.
    EXPECT_EQ(0u, pages[0][1].find("bPageData=0x04 0x16 "));
  }

  // A logical drive names itself by a 16-byte NAA identifier and a 4-byte
  // vendor one.
  const DevicePtr logical = First("ATTR_VALUE_TYPE_LOGICAL_DRIVE");
  ASSERT_NE(nullptr, logical.Get());
  NodePtr identification = Dump(&DumpVPDPage83, dynamic_cast<Schema::LogicalDrive*>(logical.Get()));
  const std::vector<std::vector<std::string>> identifiers = PageInstances(identification);
  // Must hold before the indexing below, where member 1 is the identifier type and member 3 its
  // length.
  ASSERT_EQ(2u, identifiers.size());
  EXPECT_EQ("bIdentifierType=0x03", identifiers[0][1]);
  EXPECT_EQ("bIdentifierLength=0x10", identifiers[0][3]);
  EXPECT_EQ("bIdentifierType=0x00", identifiers[1][1]);
  EXPECT_EQ("bIdentifierLength=0x04", identifiers[1][3]);
}

}  // namespace
