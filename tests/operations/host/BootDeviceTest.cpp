// The system ROM's boot device order on the simulated server: the chosen
// device moves to the front of the variable, which is read back from the
// library; the operation is offered only with the experimental switch on and
// system-ROM variables present.

#include <gtest/gtest.h>

#include "core/DeviceLookup.h"
#include "discovery/DeviceTree.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;

namespace {

constexpr char kOperation[] = "OPERATION_WRITE_SET_BOOT_DEVICE";
constexpr char kArgument[] = "ATTR_NAME_BOOT_DEVICE_ORDER";

// CD-ROM, hard drive, PXE NIC 1, USB key, floppy; the rest unused.
json Estate(bool romVariables = true) {
  json estate = BoxEstate("TALLIS SAS 6000 ", json::array());
  estate["library"] = {{"romVariablesSupported", romVariables},
                       {"romVariables", {{"QVHIPL", "0003040201FFFFFFFFFFFFFFFFFFFFFF"}}}};
  return estate;
}

std::string Order() {
  const json model = Model();
  for (const json& variable : model["library"]["romVariables"]) {
    if (variable["name"] == "QVHIPL") return variable["data"].get<std::string>();
  }
  return "(none)";
}

Core::OperationReturn Choose(const std::string& name) {
  const DevicePtr root = GetDeviceTreeRoot();
  return PerformWith(root, Catalogued(root, kOperation), {{kArgument, name}});
}

struct ExperimentalSwitch {
  explicit ExperimentalSwitch(bool on) { Set(on); }
  ~ExperimentalSwitch() { Set(false); }
  static void Set(bool on) {
    SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL",
                            on ? "ATTR_VALUE_CAPABILITY_MASK_EXPERIMENTAL_ENABLE"
                               : "ATTR_VALUE_CAPABILITY_MASK_EXPERIMENTAL_DISABLE");
  }
};

TEST(WriteSetBootDevice, TheChosenDeviceBootsFirstAndTheOthersKeepTheirOrder) {
  LoadAndDiscover(Estate());
  const struct {
    const char* name;
    const char* status;
    const char* order;
  } steps[] = {
      {"USB Drive Key", "ATTR_VALUE_STATUS_SUCCESS", "0200030401FFFFFFFFFFFFFFFFFFFFFF"},
      {"USB Drive Key", "ATTR_VALUE_STATUS_SUCCESS", "0200030401FFFFFFFFFFFFFFFFFFFFFF"},
      {"Floppy Drive", "ATTR_VALUE_STATUS_SUCCESS", "0102000304FFFFFFFFFFFFFFFFFFFFFF"},
      {"Tape", "ATTR_VALUE_STATUS_FAILURE", "0102000304FFFFFFFFFFFFFFFFFFFFFF"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(step.status, ResultText(Choose(step.name), "ATTR_NAME_STATUS"));
    EXPECT_EQ(step.order, Order());
  }
  const DevicePtr root = GetDeviceTreeRoot();
  const auto capabilities = Catalogued(root, kOperation)->GetCapabilities(root);
  EXPECT_EQ(
      (std::vector<std::string>{"Floppy Drive", "USB Drive Key", "CD-ROM", "Hard Drive C:", "PXE NIC 1"}),
      DiscoveryTest::Offered(capabilities, kArgument));
  EXPECT_EQ(std::vector<std::string>{"Floppy Drive"}, DiscoveryTest::Current(capabilities, kArgument));
  EXPECT_TRUE(DiscoveryTest::Defaults(capabilities, kArgument).empty());
}

TEST(WriteSetBootDevice, OfferedOnlyWithTheExperimentalSwitchAndSystemRomVariables) {
  LoadAndDiscover(Estate());
  const DevicePtr root = GetDeviceTreeRoot();
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED",
            UnavailableReason(root, Catalogued(root, kOperation)));
  {
    ExperimentalSwitch on(true);
    EXPECT_EQ("", UnavailableReason(root, Catalogued(root, kOperation)));
    LoadAndDiscover(Estate(false));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED",
              UnavailableReason(GetDeviceTreeRoot(), Catalogued(GetDeviceTreeRoot(), kOperation)));
    EXPECT_EQ("ATTR_VALUE_STATUS_FAILURE", ResultText(Choose("CD-ROM"), "ATTR_NAME_STATUS"));
  }
  LoadAndDiscover(Estate());
  const Core::OperationReturn missing =
      PerformWith(GetDeviceTreeRoot(), Catalogued(GetDeviceTreeRoot(), kOperation));
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_MISSING", ResultText(missing, "ATTR_NAME_STATUS"));
  EXPECT_EQ("0003040201FFFFFFFFFFFFFFFFFFFFFF", Order());
}

}  // namespace
