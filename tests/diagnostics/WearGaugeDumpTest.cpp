// The SSD wear gauge over drives carrying chosen wear attributes: the
// members present in the table's order with their prefixes dropped, the
// "FALSE" member of a drive without the supported attribute, and nothing
// past "Supported" unless it is "TRUE".

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/WearGaugeDump.h"
#include "tests/diagnostics/support/ControllerTree.h"

using namespace DiagnosticTest;

namespace {

// Attribute names with their full values, in the order in which they are set on the drive.
typedef std::vector<std::pair<std::string, std::string>> WearAttributes;

// Reduces a dump to a list of short strings, so a case can state its members, their order, values
// and sizes in one comparison. Each Gauge call uses a new drive and a new root, which keeps
// attributes of one case out of the next.
class WearGaugeDumpTest : public testing::Test {
 protected:
  // Members of the gauge of a drive with the attributes, as
  // "name=value/size"; checks the node shapes on the way.
  std::vector<std::string> Gauge(const WearAttributes& attributes) {
    TreeDrive drive("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "ATTR_NAME_DEVICE_NUMBER", 4);
    for (const auto& a : attributes) {
      drive.SetAttribute(
          Core::Attribute(a.first.c_str(), Core::AttributeValue(Common::string(a.second.c_str()))));
    }
    NodePtr root = StructureNode("root");
    DumpMarrowWearGauge(m_operation, &drive, root);
    std::vector<NodePtr> children = Children(root);
    EXPECT_EQ(1u, children.size());
    // The count check above does not stop the function, so an empty result must leave here before
    // children[0] is read.
    if (children.empty()) return {};
    EXPECT_EQ("ATTR_NAME_STRUCTURE", Kind(children[0]));
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME"}), Keys(children[0]));
    EXPECT_EQ("MARROW_WEAR_GAUGE", Attr(children[0], "ATTR_NAME_NAME"));
    std::vector<std::string> members;
    for (const NodePtr& member : Children(children[0])) {
      EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
      // The complete key list is compared, so an extra key on a member fails as surely as a
      // missing one.
      EXPECT_EQ(
          (std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_SIZE", "ATTR_NAME_TYPE", "ATTR_NAME_VALUE"}),
          Keys(member));
      EXPECT_EQ("char []", Attr(member, "ATTR_NAME_TYPE"));
      // The size is the length of the shown text without a terminator: "FALSE" gives "/5" and
      // "12.5" gives "/4".
      members.push_back(Attr(member, "ATTR_NAME_NAME") + "=" + Attr(member, "ATTR_NAME_VALUE") + "/" +
                        Attr(member, "ATTR_NAME_SIZE"));
    }
    return members;
  }

  Operations::ReadDeviceDiagnosticInfo m_operation;
};

TEST_F(WearGaugeDumpTest, MembersFollowTheTable) {
  // Set in an order unlike the expected one: the status comes last here but first in the dump. A
  // gauge that followed the order of setting would fail.
  const WearAttributes everything = {
      {"ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT"},
      {"ATTR_NAME_EXINFO_POWER_CYCLES", "812"},
      {"ATTR_NAME_EXINFO_HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE"},
      {"ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"},
      {"ATTR_NAME_EXINFO_POWER_ON_HOURS", "17520"},
      {"ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT", "1430"},
      {"ATTR_NAME_EXINFO_SSD_UTILIZATION", "12.5"},
      {"ATTR_NAME_EXINFO_LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
      {"ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
  };
  // Status does not depend on support: it is shown whenever the drive has it, and it is absent in
  // the "nothing" case. The members after "Supported" need the exact text "TRUE", so lower-case
  // "true" is displayed but still hides PowerCycles. The prefix removed belongs to the attribute:
  // taking "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_" off its value leaves "5PERCENT", 8
  // characters. "FULL" lacks its prefix and is shown unchanged.
  const struct {
    const char* what;
    WearAttributes attributes;
    std::vector<std::string> members;
  } cases[] = {
      {"nothing", {}, {"Supported=FALSE/5"}},
      {"status only",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}},
       {"Status=FAILED/6", "Supported=FALSE/5"}},
      {"not supported",
       {{"ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_FALSE"},
        {"ATTR_NAME_EXINFO_POWER_ON_HOURS", "10"},
        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
       {"Status=OK/2", "Supported=FALSE/5"}},
      {"supported, one attribute",
       {{"ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"ATTR_NAME_EXINFO_POWER_ON_HOURS", "10"}},
       {"Supported=TRUE/4", "PowerOnHours=10/2"}},
      {"everything, set in reverse",
       everything,
       {"Status=OK/2", "Supported=TRUE/4", "LogFull=FALSE/5", "Utilization=12.5/4",
        "RemainingDaysUntilWearout=1430/4", "PowerOnHours=17520/5", "PowerCycles=812/3",
        "HasSmartTripSSDWearout=TRUE/4", "Has56DayWarning=FALSE/5", "HasUtilizationWarning=5PERCENT/8"}},
      {"a value without its prefix is kept whole",
       {{"ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"ATTR_NAME_EXINFO_LOG_FULL", "FULL"}},
       {"Supported=TRUE/4", "LogFull=FULL/4"}},
      {"a supported value that is not TRUE",
       {{"ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_true"},
        {"ATTR_NAME_EXINFO_POWER_CYCLES", "3"}},
       {"Supported=true/4"}},
  };
  for (const auto& c : cases) {
    // Adds the case name to failures raised inside Gauge as well, where the node checks know
    // nothing of the case.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.members, Gauge(c.attributes));
  }
}

}  // namespace
