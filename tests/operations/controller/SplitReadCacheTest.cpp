// The split read cache size in the simulated system ROM: each write is read
// back through the operation's own argument description (a fresh read of the
// variable) and the variable's bytes as the library keeps them.

#include <gtest/gtest.h>

#include <string>

#include "operations/controller/SplitReadCache.h"
#include "registry/Startup.h"
#include "selksim/Control.h"
#include "tests/operations/controller/support/SettingsBench.h"
#include "tests/support/OperationResults.h"

using namespace SettingsTest;
using DriveTest::Describe;
using DriveTest::Find;
using DriveTest::LoadAndDiscover;
using DriveTest::Offered;
using DriveTest::PerformWith;
using DriveTest::ResultText;
using DriveTest::UnavailableReason;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Exercises the operation that sets the split read cache size, against a simulated system of two
// controllers sharing one set of ROM variables. SplitEstate builds the model's JSON, and each test
// loads it before looking its controllers up by name. Results are then read on two routes:
// Variable takes the stored bytes from the simulator's model, and Current asks a new operation
// object which argument value is in force. The tests cover accepted sizes, rejected arguments and
// the conditions that make the operation unavailable.
constexpr char kArgument[] = "ATTR_NAME_QVHRAC";

// Two controllers with a split cache in a system whose ROM holds the
// variable (or not).
json SplitEstate(const json& library, bool firstSplit = true, const std::string& prefix = "SRC") {
  // The prefix ends up in the device name, so "NOSPLIT" is found as "AC:NOSPLIT-1" and
  // "AC:NOSPLIT-2".
  json first = DiscoveryTest::Controller("PENRITH", prefix + "-1", 3);
  first["state"] = {{"splitCache", firstSplit}};
  json second = DiscoveryTest::Controller("PENRITH", prefix + "-2", 4);
  // The second controller keeps its split cache whatever firstSplit says, so passing false gives
  // one controller of each kind over the same ROM.
  second["state"] = {{"splitCache", true}};
  return json{{"library", library}, {"controllers", json::array({first, second})}};
}

// The estate takes the variables as name and data pairs, but the model returns a list of entries,
// hence the search by name. "(none)" can't equal a two-digit hex value, so a variable missing from
// the list fails the comparison.
std::string Variable() {
  const json model = json::parse(SelkSim::Control::ModelJson());
  for (const json& entry : model["library"]["romVariables"]) {
    if (entry["name"] == "QVHRRAC") return entry["data"].get<std::string>();
  }
  return "(none)";
}

// Uses a new operation for each call, so no state of an earlier operation object can supply the
// answer. The result is empty when no value is marked current.
std::vector<std::string> Current(const DevicePtr& controller) {
  Operations::WriteSetSplitReadCache operation;
  return DiscoveryTest::Current(operation.GetCapabilities(controller), kArgument);
}

TEST(SplitReadCache, EachSizeIsWrittenAsOneByteSeenFromEveryController) {
  EnableOfflineOperations(false);
  LoadAndDiscover(SplitEstate({{"romVariables", {{"QVHRRAC", "01"}}}}));
  const DevicePtr first = Find("AC:SRC-1");
  const DevicePtr second = Find("AC:SRC-2");
  ASSERT_NE(nullptr, first.Get());
  ASSERT_NE(nullptr, second.Get());
  const Common::shared_ptr<Core::DeviceOperation> offered =
      Offered(first, "OPERATION_WRITE_SET_SPLIT_READCACHE");
  ASSERT_NE(nullptr, offered.Get());
  EXPECT_EQ("", UnavailableReason(first, offered));
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_QVHRAC_DISABLED", "ATTR_VALUE_QVHRAC_64MB",
                                      "ATTR_VALUE_QVHRAC_128MB"}),
            DiscoveryTest::Offered(offered->GetCapabilities(first), kArgument));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_QVHRAC_64MB"},
            DiscoveryTest::Defaults(offered->GetCapabilities(first), kArgument));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_QVHRAC_64MB"}, Current(first));
  // Starting from "01", the steps store "02", "00" and "01". Each differs from the value before
  // it, so a write that did nothing would fail the check. The middle step goes through the second
  // controller to show that both change the same variable.
  const struct {
    const DevicePtr& on;
    const char* value;
    const char* stored;
  } cases[] = {
      {first, "ATTR_VALUE_QVHRAC_128MB", "02"},
      {second, "ATTR_VALUE_QVHRAC_DISABLED", "00"},
      {first, "ATTR_VALUE_QVHRAC_64MB", "01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetSplitReadCache());
    const Core::OperationReturn done = PerformWith(c.on, operation, {{kArgument, c.value}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    EXPECT_EQ(c.stored, Variable());
    EXPECT_EQ(std::vector<std::string>{c.value}, Current(first));
    EXPECT_EQ(std::vector<std::string>{c.value}, Current(second));
  }
}

TEST(SplitReadCache, ArgumentsOutsideTheThreeWriteNothing) {
  // "03" lies outside the stored values "00" to "02", so a write of any accepted size would change
  // it and be noticed below.
  LoadAndDiscover(SplitEstate({{"romVariables", {{"QVHRRAC", "03"}}}}));
  const DevicePtr controller = Find("AC:SRC-1");
  ASSERT_NE(nullptr, controller.Get());
  // A byte outside the three values marks none current.
  EXPECT_TRUE(Current(controller).empty());
  // The trailing space and the lower-case spelling show that names must match exactly, without
  // trimming or case folding.
  const struct {
    const char* value;  // nullptr: no argument
    const char* status;
  } cases[] = {
      {nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"},
      {"ATTR_VALUE_QVHRAC_64MB ", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"ATTR_VALUE_QVHRAC_256MB", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"attr_value_qvhrac_64mb", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetSplitReadCache());
    const Core::OperationReturn done = c.value == nullptr
                                           ? PerformWith(controller, operation)
                                           : PerformWith(controller, operation, {{kArgument, c.value}});
    EXPECT_EQ(c.status, ResultText(done, "ATTR_NAME_STATUS"));
    EXPECT_EQ(kArgument, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
    EXPECT_EQ("03", Variable());
  }
}

TEST(SplitReadCache, FilterOverSplitCacheAndTheRomVariables) {
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteSetSplitReadCache());
  // No variable yet: not found.
  LoadAndDiscover(SplitEstate(json::object()));
  DevicePtr controller = Find("AC:SRC-1");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_FOUND", UnavailableReason(controller, operation));
  // The filter refuses the operation here, yet the description still reports a current value: an
  // absent variable reads as disabled, unlike the unknown byte "03", which marks none.
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_QVHRAC_DISABLED"}, Current(controller));

  // No ROM variables at all: not supported, and nothing written.
  LoadAndDiscover(SplitEstate({{"romVariablesSupported", false}}));
  controller = Find("AC:SRC-1");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED", UnavailableReason(controller, operation));
  const Core::OperationReturn done =
      PerformWith(controller, operation, {{kArgument, "ATTR_VALUE_QVHRAC_64MB"}});
  EXPECT_EQ("ATTR_VALUE_STATUS_NOT_SUPPORTED", ResultText(done, "ATTR_NAME_STATUS"));

  // A controller without a split cache, whatever the ROM offers.
  LoadAndDiscover(SplitEstate({{"romVariables", {{"QVHRRAC", "01"}}}}, false, "NOSPLIT"));
  controller = Find("AC:NOSPLIT-1");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, operation));
  // The same ROM variable serves both controllers, so the refusal above comes from the first
  // controller's own lack of a split cache.
  EXPECT_EQ("", UnavailableReason(Find("AC:NOSPLIT-2"), operation));
}

}  // namespace
