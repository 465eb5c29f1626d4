// Performance monitoring over a simulated controller: switching it on and
// off, samples as raw counts and averages with their reset, the records a
// format version carries, argument errors, availability, and records that a
// reply's offsets put outside it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/ReadPMSData.h"
#include "diagnostics/SamplePMSData.h"
#include "diagnostics/WriteSetPMSState.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/DiscoveryText.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "schema/PhysicalDrive.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// A controller with logical drives 0 and 2 and physical drives 0 to 3 in its
// tree; monitoring as given.
DevicePtr PmsController(const json& monitoring) {
  // The gap between logical drives 0 and 2 lets a test tell a drive number from a position: the
  // second volume node must say 2, and the volume mask must be 1 + 4 = 5.
  json estate = ControllerEstate(
      json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}, {"number", 0}, {"blocks", 100000}},
                                                {{"raid", "1"}, {"number", 2}, {"blocks", 100000}}}))}),
      4);
  // A null value leaves the setting out of the estate, and the controller then starts with
  // monitoring stopped, as the first test relies on.
  if (!monitoring.is_null()) estate["controllers"][0]["performanceMonitoring"] = monitoring;
  const DevicePtr controller = LoadOneController(estate);
  if (controller.Get() == nullptr) return controller;
  Perform<Operations::DiscoverArray>(controller);
  for (const DevicePtr& array : ChildrenOfType(controller, "ATTR_VALUE_TYPE_ARRAY"))
    Perform<Operations::DiscoverLogicalDrive>(array);
  for (uint16_t number = 0; number < 4; ++number)
    Discovery::PublishChild(*controller, new Schema::PhysicalDrive(nullptr, number, 2));
  return controller;
}

// A null state leaves the argument out altogether, which is how the missing-argument case is made;
// an unknown string is passed on unchanged.
Core::OperationReturn SetPmsState(const DevicePtr& controller, const char* state) {
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetPMSState());
  if (state != nullptr) AddArgument(*operation, "ATTR_NAME_PMS_STATE", state);
  return controller->Perform(operation);
}

// The two arguments are left out independently when null. The result is returned unchecked, since
// several callers expect a failure.
Core::OperationReturn SamplePms(const DevicePtr& controller, const char* reset, const char* type) {
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::ReadPMSData());
  if (reset != nullptr) AddArgument(*operation, "ATTR_NAME_RESET_PMS_COUNTERS", reset);
  if (type != nullptr) AddArgument(*operation, "ATTR_NAME_PMS_DATA_TYPE", type);
  return controller->Perform(operation);
}

// The tree travels boxed in an attribute value. A result without that attribute and a box holding
// another type both give an empty pointer, which callers must assert on before reading it.
NodePtr PmsTree(const Core::OperationReturn& result) {
  if (!result.HasAttribute("ATTR_NAME_PMS_DATA")) return NodePtr();
  const Core::AttributeValue value = result.GetValue("ATTR_NAME_PMS_DATA");
  const NodePtr* node = Common::AnyCast<NodePtr>(value.Box());
  return node == nullptr ? NodePtr() : *node;
}

// The text (none) keeps a missing attribute apart from one that is present but empty.
std::string PmsResultText(const Core::OperationReturn& result, const char* name) {
  return result.HasAttribute(name) ? std::string(result.GetValueString(name).CStr()) : std::string("(none)");
}

constexpr char kPmsNoReset[] = "ATTR_VALUE_RESET_PMS_COUNTERS_FALSE";
constexpr char kPmsReset[] = "ATTR_VALUE_RESET_PMS_COUNTERS_TRUE";
constexpr char kPmsRaw[] = "ATTR_VALUE_PMS_DATA_TYPE_RAW";
constexpr char kPmsAverages[] = "ATTR_VALUE_PMS_DATA_TYPE_AVERAGES";

TEST(PerformanceMonitoring, TheStateWriteDecidesWhatASampleReports) {
  const DevicePtr controller = PmsController(json());
  ASSERT_NE(nullptr, controller.Get());

  // Stopped: the controller refuses to sample.
  Core::OperationReturn stopped = SamplePms(controller, kPmsNoReset, kPmsAverages);
  EXPECT_THAT(stopped, Failed());
  EXPECT_EQ("(none)", PmsResultText(stopped, "ATTR_NAME_PMS_DATA"));

  ASSERT_THAT(SetPmsState(controller, "ATTR_VALUE_PMS_STATE_ENABLED"), Succeeded());
  // The clock moves by 10000 and the sample then reports an interval of 10, so the argument is in
  // milliseconds and the interval in seconds.
  SelkSim::Control::AdvanceClock(10000);
  const Core::OperationReturn raw = SamplePms(controller, kPmsNoReset, kPmsRaw);
  ASSERT_THAT(raw, Succeeded());
  const NodePtr tree = PmsTree(raw);
  ASSERT_NE(nullptr, tree.Get());
  EXPECT_EQ("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Attr(tree, "ATTR_NAME_TYPE"));
  EXPECT_EQ("10", Attr(tree, "ATTR_NAME_SAMPLE_INTERVAL"));
  EXPECT_EQ("110", Attr(tree, "ATTR_NAME_STRUCTURE_VERSION"));
  EXPECT_EQ("5", Attr(tree, "ATTR_NAME_VOLUME_MASK"));  // logical drives 0 and 2
  EXPECT_EQ(22u, Keys(tree).size());                    // type, association and 20 counters

  // One node per logical drive of the tree, then one per physical drive; the
  // physical records lie past the first 5464 bytes, so the block grew.
  std::vector<std::string> nodes;
  for (const NodePtr& child : Children(tree)) {
    // The first association entry holds the drive number; a node without one shows as a question
    // mark in the comparison instead of being read out of bounds.
    const std::vector<std::pair<std::string, std::string>> key = SubMap(child, "ATTR_NAME_ASSOCIATION");
    nodes.push_back(Kind(child) + " " + (key.empty() ? "?" : key.front().second));
  }
  EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_PMS_VOLUME_DATA 0", "ATTR_NAME_PMS_VOLUME_DATA 2",
                                      "ATTR_NAME_PMS_PHYSICAL_DATA 0", "ATTR_NAME_PMS_PHYSICAL_DATA 1",
                                      "ATTR_NAME_PMS_PHYSICAL_DATA 2", "ATTR_NAME_PMS_PHYSICAL_DATA 3"}),
            nodes);
  const NodePtr second = Children(tree).at(1);
  // This controller reports version 110, whose volume nodes carry 78 counters besides type and
  // association, against 21 at version 109 in the next test.
  EXPECT_EQ(2u + 22u + 56u, Keys(second).size());
  // Logical drive 2 writes 3 times a second, reads 6 times.
  EXPECT_EQ("30", Attr(second, "ATTR_NAME_LOGICAL_WRITES"));
  // Raw counts are totals over the interval: 3 a second for 10 seconds gives 30 writes, 6 a second
  // gives 60 reads.
  EXPECT_EQ("60", Attr(second, "ATTR_NAME_LOGICAL_READS"));
  EXPECT_EQ("30", Attr(second, "ATTR_NAME_WRITE_REQUEST_COUNT_BY_LBA_ZONE_15"));
  EXPECT_TRUE(Has(second, "ATTR_NAME_READ_REQUEST_COUNT_BY_SIZE_2048_"));
  EXPECT_EQ(2u + 7u, Keys(Children(tree).at(2)).size());

  // Averages are per second; a reset starts the counting afresh.
  const NodePtr averaged = PmsTree(SamplePms(controller, kPmsReset, kPmsAverages));
  ASSERT_NE(nullptr, averaged.Get());
  // The sample that asks for the reset still reports the time before it: 30 writes over 10 seconds
  // average to 3.
  EXPECT_EQ("3", Attr(Children(averaged).at(1), "ATTR_NAME_LOGICAL_WRITES"));
  // The clock does not move between the two samples, so the interval and the write count after the
  // reset are exactly 0.
  const NodePtr afterReset = PmsTree(SamplePms(controller, kPmsNoReset, kPmsRaw));
  ASSERT_NE(nullptr, afterReset.Get());
  EXPECT_EQ("0", Attr(afterReset, "ATTR_NAME_SAMPLE_INTERVAL"));
  EXPECT_EQ("0", Attr(Children(afterReset).at(1), "ATTR_NAME_LOGICAL_WRITES"));

  // Starting twice is refused with its reason; stopping ends the samples.
  const Core::OperationReturn again = SetPmsState(controller, "ATTR_VALUE_PMS_STATE_ENABLED");
  EXPECT_THAT(again, Failed());
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_PMS_ALREADY_ENABLED",
            PmsResultText(again, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  ASSERT_THAT(SetPmsState(controller, "ATTR_VALUE_PMS_STATE_DISABLED"), Succeeded());
  EXPECT_THAT(SamplePms(controller, kPmsNoReset, kPmsRaw), Failed());
}

TEST(PerformanceMonitoring, TheFormatVersionDecidesTheRecords) {
  // Older versions carry fewer counters, and version 100 has no physical records at all. The
  // counts leave out type and association, which the checks add as 2.
  const struct {
    uint32_t version;
    size_t volumeCounters, physicalNodes, physicalCounters;
  } cases[] = {{100, 8, 0, 0}, {104, 14, 4, 5}, {108, 21, 4, 6}, {109, 21, 4, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Monitoring is already running in the estate, so no state write is needed, and the clock
    // stays put because the keys are counted, not their values.
    const DevicePtr controller = PmsController({{"running", true}, {"version", c.version}});
    ASSERT_NE(nullptr, controller.Get());
    const NodePtr tree = PmsTree(SamplePms(controller, kPmsNoReset, kPmsRaw));
    ASSERT_NE(nullptr, tree.Get());
    EXPECT_EQ(22u, Keys(tree).size());
    const std::vector<NodePtr> children = Children(tree);
    // The two volume nodes come first, so the physical ones start at index 2; version 100 has just
    // those two children, and index 2 must not be read there.
    ASSERT_EQ(2 + c.physicalNodes, children.size());
    EXPECT_EQ(2 + c.volumeCounters, Keys(children[0]).size());
    if (c.physicalNodes != 0) {
      EXPECT_EQ(2 + c.physicalCounters, Keys(children[2]).size());
    }
  }
}

TEST(PerformanceMonitoring, ArgumentErrorsSendNothing) {
  // With both arguments missing the error names the reset argument, so that one is reported before
  // the type. The two invalid rows show that a value must match in full, case and trailing blank
  // included.
  const struct {
    const char* what;
    const char* reset;
    const char* type;
    const char* status;
    const char* argument;
  } cases[] = {
      {"both missing", nullptr, nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING",
       "ATTR_NAME_RESET_PMS_COUNTERS"},
      {"type missing", kPmsNoReset, nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", "ATTR_NAME_PMS_DATA_TYPE"},
      {"reset in lower case", "attr_value_reset_pms_counters_true", kPmsRaw,
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_RESET_PMS_COUNTERS"},
      {"type with a trailing blank", kPmsReset, "ATTR_VALUE_PMS_DATA_TYPE_RAW ",
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_PMS_DATA_TYPE"},
  };
  const DevicePtr controller = PmsController({{"running", true}});
  ASSERT_NE(nullptr, controller.Get());
  // An interval of 5 is built up first; a reset that slipped out would bring it back to 0. The
  // last row matters most here, as its reset value is valid and just the type is wrong.
  SelkSim::Control::AdvanceClock(5000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Core::OperationReturn result = SamplePms(controller, c.reset, c.type);
    EXPECT_EQ(c.status, PmsResultText(result, "ATTR_NAME_STATUS"));
    EXPECT_EQ(c.argument, PmsResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  }
  // No reset went out: the counting still runs from the start.
  const NodePtr tree = PmsTree(SamplePms(controller, kPmsNoReset, kPmsRaw));
  ASSERT_NE(nullptr, tree.Get());
  EXPECT_EQ("5", Attr(tree, "ATTR_NAME_SAMPLE_INTERVAL"));

  const struct {
    const char* state;
    const char* status;
  } writes[] = {{nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"},
                {"ATTR_VALUE_PMS_STATE_ENABLED ", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
                {"attr_value_pms_state_disabled", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"}};
  for (const auto& w : writes) {
    const Core::OperationReturn result = SetPmsState(controller, w.state);
    EXPECT_EQ(w.status, PmsResultText(result, "ATTR_NAME_STATUS"));
    EXPECT_EQ("ATTR_NAME_PMS_STATE", PmsResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  }
  EXPECT_THAT(SamplePms(controller, kPmsNoReset, kPmsRaw), Succeeded());  // still running
}

TEST(PerformanceMonitoring, OfferedOnLocalConfiguredControllersOfMonitoringFamilies) {
  const DevicePtr controller = PmsController(json());
  ASSERT_NE(nullptr, controller.Get());
  Operations::ReadPMSData read;
  Operations::WriteSetPMSState write;
  // Sampling counts as a write too, even though it returns data; it can reset the controller's
  // counters.
  EXPECT_EQ(Core::DeviceOperation::TYPE_WRITE, read.Type());
  EXPECT_EQ(Core::DeviceOperation::TYPE_WRITE, write.Type());
  EXPECT_EQ((std::vector<std::string>{kPmsReset, kPmsNoReset}),
            Offered(read.GetCapabilities(controller), "ATTR_NAME_RESET_PMS_COUNTERS"));
  EXPECT_EQ((std::vector<std::string>{kPmsNoReset}),
            Defaults(read.GetCapabilities(controller), "ATTR_NAME_RESET_PMS_COUNTERS"));
  EXPECT_EQ((std::vector<std::string>{kPmsAverages}),
            Defaults(read.GetCapabilities(controller), "ATTR_NAME_PMS_DATA_TYPE"));
  // The state has no default, so a caller has to name it, whereas the sample's arguments default
  // to averages without a reset.
  EXPECT_TRUE(Defaults(write.GetCapabilities(controller), "ATTR_NAME_PMS_STATE").empty());

  auto reason = [](Core::FilterReturn result) {
    return result.IsAvailable() ? std::string("available")
                                : std::string(result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr());
  };
  // The last row is where the two filters part: a sample stays available for a family for which
  // the state write is not applicable.
  const struct {
    const char* what;
    const char* family;
    const char* count;
    bool remote;
    const char* readReason;
    const char* writeReason;
  } cases[] = {
      {"configured", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS", "2", false, "available", "available"},
      {"no logical drives", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS", "0", false,
       "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED",
       "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED"},
      {"remote", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS", "2", true,
       "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"},
      {"a family that does not monitor", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE", "2", false,
       "available", "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"},
  };
  // One controller serves for the rows, so each row sets the three attributes anew and inherits
  // none of them from the row before. The family is a private attribute, unlike the count and the
  // location.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller->SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                                           Common::Any(Common::string(c.family))));
    controller->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_COUNT", c.count));
    controller->SetAttribute(Core::Attribute(
        "ATTR_NAME_LOCATION", c.remote ? "ATTR_VALUE_LOCATION_REMOTE" : "ATTR_VALUE_LOCATION_LOCAL"));
    EXPECT_EQ(c.readReason, reason(read.Filter()->Apply(controller)));
    EXPECT_EQ(c.writeReason, reason(write.Filter()->Apply(controller)));
  }
}

// Offsets in a reply that put records past it: those records are not read.
TEST(PerformanceMonitoring, RecordsOutsideTheReplyAreLeftOut) {
  std::vector<uint8_t> reply(5464, 0);
  const uint32_t header[] = {1, 110};
  std::memcpy(reply.data(), header, sizeof header);
  // The volume offset lies inside the reply, but a record of 320 bytes does not fit: 5400 + 320 =
  // 5720 > 5464. The physical offset is just below 2 to the 32nd, where adding 16 in 32 bits wraps
  // to 0, so an end computed that way would look valid.
  const uint32_t volumeOffset = 5400, physicalOffset = 0xFFFFFFF0u;
  // The offsets of the volume and physical records stand at bytes 80 and 84.
  std::memcpy(reply.data() + 80, &volumeOffset, 4);
  std::memcpy(reply.data() + 84, &physicalOffset, 4);
  ReplyController device(reply);
  SamplePMSData command(SamplePMSData::kBaseOptions);
  ASSERT_TRUE(command.Perform(device));
  EXPECT_EQ(nullptr, command.GetVolumeData(0));
  EXPECT_EQ(nullptr, command.GetPhysicalData(0));
  EXPECT_EQ(0xC00u, device.requests.at(0).blockNumber);
  EXPECT_EQ(0xA8u, device.requests.at(0).opcode);

  // Byte 88 comes right after the physical offset at 84. From there index 15 would still fit, 88 +
  // 4800 + 320 = 5208, while index 16 would end at 5528.
  const uint32_t inside = 88;
  std::memcpy(reply.data() + 80, &inside, 4);
  ReplyController fits(reply);
  SamplePMSData again(SamplePMSData::kBaseOptions | SamplePMSData::kResetCounters |
                      SamplePMSData::kRawCounts);
  ASSERT_TRUE(again.Perform(fits));
  EXPECT_NE(nullptr, again.GetVolumeData(0));
  EXPECT_EQ(nullptr, again.GetVolumeData(16));  // 88 + 16 x 320 + 320 > 5464
  // Resetting and raw counts show in the block number: the two options together add 0x300 to the
  // base request's 0xC00.
  EXPECT_EQ(0xF00u, fits.requests.at(0).blockNumber);
}

}  // namespace
