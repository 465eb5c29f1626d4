// The enclosure part versions over a simulated enclosure processor (its
// vendor buffer, configuration and element descriptor pages carry the
// enclosure's firmware) and over scripted buffers for the cases it does not
// produce.

#include <gtest/gtest.h>

#include <cstring>

#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/SubcomponentVersionsDump.h"
#include "schema/SEP.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/ScsiDumpBench.h"

using namespace DiagnosticTest;
using namespace ScsiDumpTest;

namespace {

// Runs the two enclosure version dumpers, one reading a vendor buffer and the other the
// configuration and element descriptor pages, and compares the member nodes they build.
// VersionMembers flattens a dumped structure into "name=value" strings so that a whole structure
// is checked in one comparison. The first test uses a discovered simulated enclosure. The others
// script a device's replies and refusals to reach failed reads, missing markers and versions
// without digits. Both dumpers share one signature, which lets a single table drive the failure
// cases through a function pointer.
typedef void (*EnclosureDumper)(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice*,
                                Common::shared_ptr<Core::AttributeComposite>);

// "name=value" of each member of the structure.
std::vector<std::string> VersionMembers(const NodePtr& structure) {
  // Keeps the order of the nodes, so the comparisons below check member order as well as content.
  std::vector<std::string> members;
  for (const NodePtr& member : Children(structure)) {
    members.push_back(Attr(member, "ATTR_NAME_NAME") + "=" + Attr(member, "ATTR_NAME_VALUE"));
  }
  return members;
}

class SubcomponentVersionsDumpTest : public testing::Test {
 protected:
  Operations::ReadDeviceDiagnosticInfo m_operation;
};

TEST_F(SubcomponentVersionsDumpTest, VersionsOfASimulatedEnclosure) {
  LoadAndDiscover(EnclosureEstate("VT SASBOX 12G", "3.10"));
  const DevicePtr sep = First("ATTR_VALUE_TYPE_SEP");
  ASSERT_NE(nullptr, sep.Get());
  // Discovery hands out a general device pointer, while the dumpers take a SCSIDevice, which
  // Schema::SEP converts to.
  Schema::SEP* processor = dynamic_cast<Schema::SEP*>(sep.Get());
  ASSERT_NE(nullptr, processor);

  NodePtr root = StructureNode("root");
  DumpSubcomponentVersions(m_operation, processor, root);
  // Both dumps append to the same root, so the call order decides which child is which: vendor
  // buffer at index 0, pages at index 1.
  DumpEnclosureComponents(m_operation, processor, root);
  ASSERT_EQ(2u, Children(root).size());
  // The simulated processor lists the processor, backplane and fan control
  // modules and two power supplies, each with the firmware's version.
  NodePtr vendor = Children(root)[0];
  EXPECT_EQ("SUBCOMPONENT_VERSIONS", Attr(vendor, "ATTR_NAME_NAME"));
  EXPECT_FALSE(Has(vendor, "ATTR_NAME_SIZE"));
  // One member stands for one kind of part, and several parts of a kind share its value as a
  // numbered list, as with the two power supplies.
  EXPECT_EQ((std::vector<std::string>{"SEP=(1) 3.10", "BackplaneModule(BPM)=(1) 3.10",
                                      "FanControlModule(FCM)=(1) 3.10", "PowerSupply=(1) 3.10, (2) 3.10"}),
            VersionMembers(vendor));
  NodePtr member = Children(vendor)[0];
  // Unlike the members of a dictionary structure dump, these carry no ATTR_NAME_OFFSET.
  EXPECT_EQ(
      (std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_SIZE", "ATTR_NAME_TYPE", "ATTR_NAME_VALUE"}),
      Keys(member));
  EXPECT_EQ("BYTE", Attr(member, "ATTR_NAME_TYPE"));
  EXPECT_EQ("1", Attr(member, "ATTR_NAME_SIZE"));

  // The pages: the revision, then the slots with versions (port B's link
  // module takes port A's).
  EXPECT_EQ(
      (std::vector<std::string>{"SEP=(1) 3.10", "PowerSupply=(1) 3.10, (2) 3.10", "FanModule1=(1) 3.10",
                                "FanModule2=(1) 3.10", "PortAEnclosureLinkModule=(1) 3.10",
                                "PortAAlphanumericDisplay=(1) 3.10", "PortBEnclosureLinkModule=(1) 3.10",
                                "MidplaneLogic=(1) 3.10", "LEDControlPSOC=(1) 3.10"}),
      VersionMembers(Children(root)[1]));
}

TEST_F(SubcomponentVersionsDumpTest, AFailedReadLeavesItsStatusNode) {
  const struct {
    const char* name;
    EnclosureDumper dump;
    // Number of requests answered before the device starts to refuse.
    int16_t passFirst;
    std::vector<std::string> first;
  } cases[] = {
      {"vendor buffer", &DumpSubcomponentVersions, 0, {}},
      {"configuration page", &DumpEnclosureComponents, 0, {}},
      // The element descriptor page fails: the revision stays, its status
      // node follows.
      {"element descriptor page", &DumpEnclosureComponents, 1, {"SEP=(1) 3.10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScsiDevice device;
    int sent = 0;
    // The counter is compared before it is incremented. With passFirst 0 the first request is
    // refused (0 >= 0); with 1 the first passes (0 >= 1 is false) and the second is refused.
    device.refuse = [&sent, &c](const ScsiRequest&) { return sent++ >= c.passFirst; };
    device.reply = [](const ScsiRequest&) {
      std::vector<uint8_t> page(48, 0);
      page[0] = 0x01;
      // The descriptor length counts from byte 12, so 36 puts its end at 48, the size of the page.
      // The revision text fills the last four bytes, 44 to 47.
      page[11] = 36;
      std::memcpy(page.data() + 44, "3.10", 4);
      return page;
    };
    NodePtr root = StructureNode("root");
    c.dump(m_operation, &device, root);
    const std::vector<NodePtr> nodes = Children(root);
    // A failure on the first read leaves just the status node. A failure on the second also leaves
    // the structure already built from the first page.
    ASSERT_EQ(c.first.empty() ? 1u : 2u, nodes.size());
    if (!c.first.empty()) {
      EXPECT_EQ(c.first, VersionMembers(nodes[0]));
    }
    NodePtr status = nodes.back();
    EXPECT_EQ("SUBCOMPONENT_VERSIONS", Attr(status, "ATTR_NAME_NAME"));
    // Checked before the index below. The status node bears the same name as a successful
    // structure, so its error child is what tells the two apart.
    ASSERT_EQ(5u, Children(status).size());
    EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(status)[0]));
  }
}

// Vendor buffer records of 8 bytes from offset 4: marker 0x10, 0, kind, 0,
// a 4-character version.
std::vector<uint8_t> VersionBuffer(const std::vector<std::pair<uint8_t, std::string>>& records,
                                   uint8_t firstMarker = 0x10) {
  // Room for 20 records: 4 + 20 * 8 = 164. Those not given stay zero.
  std::vector<uint8_t> buffer(164, 0);
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t* record = buffer.data() + 4 + 8 * i;
    // Just the first record's marker can be changed, which is enough to test how the dumper
    // recognises the buffer.
    record[0] = i == 0 ? firstMarker : 0x10;
    record[2] = records[i].first;
    // Copies exactly four characters, so a version passed in must have at least four.
    std::memcpy(record + 4, records[i].second.data(), 4);
  }
  return buffer;
}

TEST_F(SubcomponentVersionsDumpTest, ScriptedVendorBuffers) {
  const struct {
    const char* name;
    std::vector<uint8_t> buffer;
    std::vector<std::string> members;
  } cases[] = {
      {"two power supplies and a fan controller",
       VersionBuffer({{6, "1.20"}, {2, "0.90"}, {6, "1.22"}}),
       {"FanControlModule(FCM)=(1) 0.90", "PowerSupply=(1) 1.20, (2) 1.22"}},
      {"the first record lacks the marker", VersionBuffer({{6, "1.20"}, {2, "0.90"}}, 0x11), {}},
      {"a version without digits and a kind past the table are left out",
       VersionBuffer({{3, "ABCD"}, {7, "9.99"}, {0, "v2.1"}}),
       {"SEP=(1) 2.1"}},
  };
  // Members follow the order of the kinds, not of the records: kinds 6, 2, 6 list the fan
  // controller first, and the supplies are numbered in the order they appear. A wrong first marker
  // drops the valid second record too. "v2.1" is reduced to "2.1", while "ABCD" leaves nothing and
  // yields no member.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScsiDevice device;
    device.reply = [&c](const ScsiRequest&) { return c.buffer; };
    NodePtr root = StructureNode("root");
    DumpSubcomponentVersions(m_operation, &device, root);
    // The structure node is there even when no version was accepted.
    ASSERT_EQ(1u, Children(root).size());
    EXPECT_EQ(c.members, VersionMembers(Children(root)[0]));
  }
}

TEST_F(SubcomponentVersionsDumpTest, TheRevisionIsAlwaysTheFirstMember) {
  // Letters are dropped from the revision, so "A1B2" becomes "12". "ABCD" leaves an empty text but
  // still makes a member, unlike a vendor buffer record without digits.
  for (const auto& [revision, text] : std::vector<std::pair<std::string, std::string>>{
           {"0130", "(1) 0130"}, {"A1B2", "(1) 12"}, {"ABCD", "(1) "}}) {
    SCOPED_TRACE(revision);
    ScriptedScsiDevice device;
    // A named copy, because lambdas cannot capture a structured binding before C++20.
    const std::string level = revision;
    device.reply = [&level](const ScsiRequest& request) {
      std::vector<uint8_t> page(64, 0);
      // Echoes the page code asked for in byte 2 of the command, so each reply matches its
      // request. Pages other than 0x01 are otherwise zero.
      page[0] = request.cdb[2];
      if (request.cdb[2] == 0x01) {
        page[11] = 36;
        std::memcpy(page.data() + 44, level.data(), 4);
      }
      return page;
    };
    NodePtr root = StructureNode("root");
    DumpEnclosureComponents(m_operation, &device, root);
    ASSERT_EQ(1u, Children(root).size());
    const std::vector<std::string> members = VersionMembers(Children(root)[0]);
    ASSERT_FALSE(members.empty());
    // Compares the first member alone, as the test is about the revision's place and text.
    EXPECT_EQ("SEP=" + text, members[0]);
  }
}

}  // namespace
