// The dumpers that use the frame alone, over the simulated controller: the
// structure node with its members, the two interpreted subsystem members,
// and a failed command in place of the structure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Any.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;
using namespace DiscoveryTest;
namespace Control = SelkSim::Control;

namespace {

// Gives each test a freshly loaded controller with two drives. The assertions in SetUp are fatal,
// so a test body does not run when the controller is missing or is not of the expected class.
class DumperFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    InitialiseDictionary();
    nlohmann::json controller = Controller("PENRITH", "D-FR-01", 3);
    // The revision is set here so that a test can find the same text again in the interpreted
    // firmware member.
    controller["firmware"] = "7.42";
    controller["physicalDrives"] = NumberedDrives(2);
    m_controller = LoadOneController(OneControllerEstate(controller));
    ASSERT_NE(nullptr, m_controller.Get());
    m_bmic = dynamic_cast<ConcreteBMICDevice*>(m_controller.Get());
    ASSERT_NE(nullptr, m_bmic);
  }

  DevicePtr m_controller;
  // Borrowed from m_controller, which keeps the device alive; it must not be used after that
  // pointer is replaced.
  ConcreteBMICDevice* m_bmic = nullptr;
  Operations::ReadDeviceDiagnosticInfo m_operation;
};

TEST_F(DumperFrameTest, EachDumperAddsItsStructureWithItsMembers) {
  const struct {
    const char* structure;
    // The dumpers share one signature, so a table of function pointers can put them through the
    // same checks. A further dumper of this shape needs just another row.
    void (*dump)(Operations::ReadDeviceDiagnosticInfo&, BMICDevice*,
                 Common::shared_ptr<Core::AttributeComposite>);
    std::vector<std::string> someMembers;
    const char* size;
  } cases[] = {
      {"MNP_STATUS", &DumpMNPStatus, {"wCurrentDrive", "wTimerRemaining", "wMNPDelay"}, "512"},
      {"SUBSYSTEM_PARAMETERS", &DumpSubsystemParameters, {"sHBAFirmwareRev", "sHBAModeOptionROMRev"}, "1600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.structure);
    NodePtr root = StructureNode("root");
    c.dump(m_operation, m_bmic, root);
    // Asserted before the child is indexed, and it also shows that a dumper adds a single node
    // under the root it is given.
    ASSERT_EQ(1u, Children(root).size());
    NodePtr structure = Children(root)[0];
    EXPECT_EQ("ATTR_NAME_STRUCTURE", Kind(structure));
    EXPECT_EQ(c.structure, Attr(structure, "ATTR_NAME_NAME"));
    EXPECT_EQ(c.size, Attr(structure, "ATTR_NAME_SIZE"));
    for (const std::string& member : c.someMembers) {
      EXPECT_EQ("ATTR_NAME_MEMBER", Kind(FindMemberByName(structure, member.c_str()))) << member;
    }
  }
}

TEST_F(DumperFrameTest, MNPStatusIsNotInterpreted) {
  NodePtr root = StructureNode("root");
  DumpMNPStatus(m_operation, m_bmic, root);
  NodePtr structure = Children(root).at(0);
  // A member without interpretation still carries its raw value as hexadecimal text, four digits
  // for this one.
  EXPECT_EQ("0x0000", Attr(FindMemberByName(structure, "wCurrentDrive"), "ATTR_NAME_VALUE"));
  for (const NodePtr& member : Children(structure)) {
    EXPECT_FALSE(Has(member, "ATTR_NAME_META_VALUE")) << Attr(member, "ATTR_NAME_NAME");
    EXPECT_FALSE(Has(member, "ATTR_NAME_STATUS")) << Attr(member, "ATTR_NAME_NAME");
  }
}

TEST_F(DumperFrameTest, SubsystemParametersNameTheAdapterModeRevisions) {
  NodePtr root = StructureNode("root");
  DumpSubsystemParameters(m_operation, m_bmic, root);
  NodePtr structure = Children(root).at(0);
  NodePtr firmware = FindMemberByName(structure, "sHBAFirmwareRev");
  // Meta gives the name and text of the interpretation as a pair. The text 7.42 is the firmware
  // set in the fixture, so the value has travelled from the simulated controller through the dump.
  EXPECT_EQ(std::make_pair(std::string("ATTR_NAME_CORRIN_HBA_FIRMWARE_REV"), std::string("7.42")),
            Meta(firmware));
  EXPECT_FALSE(Has(firmware, "ATTR_NAME_STATUS"));
  NodePtr rom = FindMemberByName(structure, "sHBAModeOptionROMRev");
  // An empty revision is still interpreted: the member gets its meta name with an empty text
  // instead of going without.
  EXPECT_EQ(std::make_pair(std::string("ATTR_NAME_CORRIN_HBA_MODE_OPTION_ROM_REV"), std::string()),
            Meta(rom));
  size_t interpreted = 0;
  // Has yields a bool, which adds 0 or 1, so the sum is the number of interpreted members.
  // Interpreting a third member would break the count of two even if the named ones stayed right.
  for (const NodePtr& member : Children(structure)) interpreted += Has(member, "ATTR_NAME_META_VALUE");
  EXPECT_EQ(2u, interpreted);
}

TEST_F(DumperFrameTest, AFailedReadLeavesOnlyItsStatus) {
  const struct {
    const char* structure;
    void (*dump)(Operations::ReadDeviceDiagnosticInfo&, BMICDevice*,
                 Common::shared_ptr<Core::AttributeComposite>);
  } cases[] = {{"MNP_STATUS", &DumpMNPStatus}, {"SUBSYSTEM_PARAMETERS", &DumpSubsystemParameters}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.structure);
    // The fault is set again for each row because it covers a single command. One failure is
    // enough to end the dump with an error, so the read is not repeated with success behind the
    // test's back.
    Control::Fault fault;
    fault.libraryStatus = 0x8000000Du;
    ASSERT_TRUE(Control::FailNextCommands(m_bmic->GetHandle(), 1, fault));
    NodePtr root = StructureNode("root");
    c.dump(m_operation, m_bmic, root);
    ASSERT_EQ(1u, Children(root).size());
    NodePtr structure = Children(root)[0];
    EXPECT_EQ(c.structure, Attr(structure, "ATTR_NAME_NAME"));
    // The structure node is still added and named, but without data it has no size. Its one child
    // is the error, with the library status printed as eight hexadecimal digits.
    EXPECT_FALSE(Has(structure, "ATTR_NAME_SIZE"));
    ASSERT_EQ(1u, Children(structure).size());
    EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(structure)[0]));
    EXPECT_EQ("0x8000000D", Attr(Children(structure)[0], "ATTR_NAME_VALUE"));
  }
}

}  // namespace
