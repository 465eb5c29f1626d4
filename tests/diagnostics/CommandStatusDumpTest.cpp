// The record of a failed diagnostic command: a structure node in place of the
// dump, holding the completion status as error nodes; over made-up statuses
// and over a command that the simulated controller fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/CommandStatusDump.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;
namespace Control = SelkSim::Control;

namespace {

// A completion status as a command holds it after a failed perform.
class Status : public SCSIStatus {
 public:
  // The fields belong to the base class, so they are assigned in the body; a member initialiser
  // list cannot name them.
  Status(int32_t low, uint16_t command, uint8_t scsi, uint8_t key, uint8_t asc, uint8_t ascq) {
    m_lowLevelStatus = low;
    m_commandStatus = command;
    m_scsiStatus = scsi;
    m_senseKey = key;
    m_asc = asc;
    m_ascq = ascq;
  }
};

typedef std::vector<std::pair<std::string, std::string>> Errors;  // (name, value) in order

// Flattens the error nodes into pairs in tree order, so that one comparison in the caller catches
// a missing, extra or misplaced field. Kind, keys and type are checked on the way with EXPECT,
// since ASSERT cannot be used in a function that returns a value.
Errors ErrorsOf(const NodePtr& structure) {
  Errors errors;
  for (const NodePtr& child : Children(structure)) {
    EXPECT_EQ("ATTR_NAME_ERROR", Kind(child));
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_TYPE", "ATTR_NAME_VALUE"}), Keys(child));
    const std::string name = Attr(child, "ATTR_NAME_NAME");
    const std::string type = Attr(child, "ATTR_NAME_TYPE");
    // Two names have a type of their own and any other name must be a BYTE; a name that does not
    // belong is left to the caller's comparison.
    EXPECT_EQ(name == "i32LowLevelStatus" ? "INT32"
              : name == "wCommandStatus"  ? "WORD"
                                          : "BYTE",
              type)
        << name;
    errors.emplace_back(name, Attr(child, "ATTR_NAME_VALUE"));
  }
  return errors;
}

// A low-level status other than 0 yields a single node and hides the rest: 0x8000000D beside
// command status 4 and sense key 5 gives one error. With 0 the five device fields appear in a
// fixed order, even when each is 0. The signed status is written as its 32-bit pattern, so -1
// reads 0xFFFFFFFF.
TEST(DumpCommandStatus, TheLowLevelStatusAloneOrTheFiveDeviceFields) {
  const struct {
    const char* what;
    Status status;
    Errors errors;
  } cases[] = {
      {"library failure, device fields ignored",
       Status(int32_t(0x8000000Du), 4, 2, 5, 0x24, 1),
       {{"i32LowLevelStatus", "0x8000000D"}}},
      {"negative low-level status", Status(-1, 0, 0, 0, 0, 0), {{"i32LowLevelStatus", "0xFFFFFFFF"}}},
      {"device answer",
       Status(0, 4, 2, 5, 0x24, 0),
       {{"wCommandStatus", "0x0004"},
        {"bScsiStatus", "0x02"},
        {"bSenseKey", "0x05"},
        {"bASC", "0x24"},
        {"bASCQ", "0x00"}}},
      {"no status at all",
       Status(0, 0, 0, 0, 0, 0),
       {{"wCommandStatus", "0x0000"},
        {"bScsiStatus", "0x00"},
        {"bSenseKey", "0x00"},
        {"bASC", "0x00"},
        {"bASCQ", "0x00"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodePtr parent = StructureNode("parent");
    DumpCommandStatus(c.status, "SURFACE_STATUS", parent);
    ASSERT_EQ(1u, Children(parent).size());
    NodePtr structure = Children(parent)[0];
    EXPECT_EQ("ATTR_NAME_STRUCTURE", Kind(structure));
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME"}), Keys(structure));
    EXPECT_EQ("SURFACE_STATUS", Attr(structure, "ATTR_NAME_NAME"));
    EXPECT_EQ(c.errors, ErrorsOf(structure));
  }
}

TEST(DumpCommandStatus, AVariationTellsTwoReadsOfOneStructureApart) {
  NodePtr parent = StructureNode("parent");
  const Status failed(0, 1, 2, 5, 0x20, 0);
  // Both records go under one parent and one name; nodes are appended, so nodes[0] comes from this
  // first call.
  DumpCommandStatus(failed, "SENSE_MNP_STATISTICS", parent, "ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY");
  DumpCommandStatus(failed, "SENSE_MNP_STATISTICS", parent, "ATTR_VALUE_VARIATION_MNP_SINCE_RESET");
  std::vector<NodePtr> nodes = Children(parent);
  ASSERT_EQ(2u, nodes.size());
  EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_VARIATION"}), Keys(nodes[0]));
  EXPECT_EQ("ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY", Attr(nodes[0], "ATTR_NAME_VARIATION"));
  EXPECT_EQ("ATTR_VALUE_VARIATION_MNP_SINCE_RESET", Attr(nodes[1], "ATTR_NAME_VARIATION"));
  for (const NodePtr& node : nodes) {
    EXPECT_FALSE(Has(node, "ATTR_NAME_SIZE"));
    EXPECT_EQ(5u, Children(node).size());
  }
}

// A read that the controller refuses leaves what the controller answered.
TEST(DumpCommandStatus, RecordsWhatTheSimulatedControllerAnswered) {
  DiscoveryTest::DevicePtr controller = DiscoveryTest::LoadOneController(
      DiscoveryTest::OneControllerEstate(DiscoveryTest::Controller("PENRITH", "D-CS-01", 3)));
  ASSERT_NE(nullptr, controller.Get());
  ConcreteBMICDevice* bmic = dynamic_cast<ConcreteBMICDevice*>(controller.Get());
  ASSERT_NE(nullptr, bmic);

  Control::Fault fault;
  fault.sense = Control::SenseData(0x05, 0x24);
  // Armed after loading, so that discovery does not use up the fault, and for one command on this
  // handle.
  ASSERT_TRUE(Control::FailNextCommands(bmic->GetHandle(), 1, fault));
  SenseControllerCommand<SenseRedundantParameterTrait> sense(0, 0);
  sense.SetCacheBypass(1);
  // The fault covers a single command: a retry would succeed and leave no failure to record.
  sense.SetRetryLimit(0);
  ASSERT_FALSE(sense.Perform(*bmic));
  NodePtr parent = StructureNode("parent");
  DumpCommandStatus(sense, "REDUNDANT_CONTROLLER_PARAMETERS", parent);
  ASSERT_EQ(1u, Children(parent).size());
  // Key 5 and ASC 0x24 come from the fault; no ASCQ was passed to SenseData, and it reads 0.
  EXPECT_EQ((Errors{{"wCommandStatus", "0x0001"},
                    {"bScsiStatus", "0x02"},
                    {"bSenseKey", "0x05"},
                    {"bASC", "0x24"},
                    {"bASCQ", "0x00"}}),
            ErrorsOf(Children(parent)[0]));

  // A fresh fault drops the sense data set above, so that the library status is the one thing set.
  fault = Control::Fault();
  fault.libraryStatus = 0x80000004u;
  ASSERT_TRUE(Control::FailNextCommands(bmic->GetHandle(), 1, fault));
  SenseControllerCommand<SenseRedundantParameterTrait> again(0, 0);
  again.SetCacheBypass(1);
  // The retry limit stays at its default here, and the perform must fail although just one command
  // is faulted: a library failure is not expected to be retried.
  ASSERT_FALSE(again.Perform(*bmic));
  DumpCommandStatus(again, "REDUNDANT_CONTROLLER_PARAMETERS", parent);
  ASSERT_EQ(2u, Children(parent).size());
  EXPECT_EQ((Errors{{"i32LowLevelStatus", "0x80000004"}}), ErrorsOf(Children(parent)[1]));
}

}  // namespace
