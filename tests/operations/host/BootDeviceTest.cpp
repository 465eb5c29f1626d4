// The system ROM's boot device order on the simulated server: the devices are
// named from the ROM's IPL table (the estate's firmware-table file), the
// chosen one moves to the front of the variable, which is read back from the
// library; the operation is offered only with the experimental switch on and
// system-ROM variables present.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/DeviceLookup.h"
#include "discovery/DeviceTree.h"
#include "operations/controller/SystemRom.h"
#include "selksim/Control.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"
#include "tests/support/TempDir.h"

using namespace HostTest;
using nlohmann::json;

namespace {

constexpr char kOperation[] = "OPERATION_WRITE_SET_BOOT_DEVICE";
constexpr char kArgument[] = "ATTR_NAME_BOOT_DEVICE_ORDER";

const std::string kCD = "ATTR_VALUE_BOOT_DEVICE_ORDER_CDROM";
const std::string kHD = "ATTR_VALUE_BOOT_DEVICE_ORDER_HD";
const std::string kPXE = "ATTR_VALUE_BOOT_DEVICE_ORDER_PXE";
const std::string kUSB = "ATTR_VALUE_BOOT_DEVICE_ORDER_USB";
const std::string kFloppy = "ATTR_VALUE_BOOT_DEVICE_ORDER_FLOPPY";

// IPL entries by type code: CD-ROM, hard drive, PXE, USB key, floppy; the
// order boots them in that order, the rest of its places unused.
json Estate(bool romVariables = true, const std::vector<int>& types = {3, 2, 0x80, 5, 1},
            const std::string& order = "0001020304FFFFFFFFFFFFFFFFFFFFFF") {
  json estate = BoxEstate("TALLIS SAS 6000 ", json::array());
  json devices = json::array();
  for (int type : types) devices.push_back({{"type", type}, {"description", "boot device"}});
  estate["library"] = {{"romVariablesSupported", romVariables},
                       {"iplDevices", devices},
                       {"romVariables", {{"QVHIPL", order}}}};
  return estate;
}

// Provides the estate's firmware table, from which the order's devices are
// named, and forgets the order loaded for an earlier estate.
class BootDeviceEstate : public ::testing::Test {
 protected:
  void SetUp() override {
    m_table = m_dir.Path() + "/legacy-bios.bin";
    ::setenv("ZAVO_FIRMWARE_TABLE", m_table.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZAVO_FIRMWARE_TABLE");
    UnloadSystemRomImages();
  }
  void Load(const json& estate) {
    LoadAndDiscover(estate);
    ASSERT_TRUE(SelkSim::Control::WriteFirmwareTable(m_table));
    UnloadSystemRomImages();
  }

  ZavoTest::TempDir m_dir;
  std::string m_table;
};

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

TEST_F(BootDeviceEstate, TheChosenDeviceBootsFirstAndTheOthersKeepTheirOrder) {
  Load(Estate());
  const struct {
    const char* name;
    const char* status;
    const char* order;
  } steps[] = {
      {kUSB.c_str(), "ATTR_VALUE_STATUS_SUCCESS", "0300010204FFFFFFFFFFFFFFFFFFFFFF"},
      {kUSB.c_str(), "ATTR_VALUE_STATUS_SUCCESS", "0300010204FFFFFFFFFFFFFFFFFFFFFF"},
      {kFloppy.c_str(), "ATTR_VALUE_STATUS_SUCCESS", "0403000102FFFFFFFFFFFFFFFFFFFFFF"},
      // A device the order does not hold is refused as an argument.
      {"ATTR_VALUE_BOOT_DEVICE_ORDER_PCMCIA", "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "0403000102FFFFFFFFFFFFFFFFFFFFFF"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(step.status, ResultText(Choose(step.name), "ATTR_NAME_STATUS"));
    EXPECT_EQ(step.order, Order());
  }
  const DevicePtr root = GetDeviceTreeRoot();
  const auto capabilities = Catalogued(root, kOperation)->GetCapabilities(root);
  EXPECT_EQ((std::vector<std::string>{kFloppy, kUSB, kCD, kHD, kPXE}),
            DiscoveryTest::Offered(capabilities, kArgument));
  EXPECT_EQ(std::vector<std::string>{kFloppy}, DiscoveryTest::Current(capabilities, kArgument));
  EXPECT_TRUE(DiscoveryTest::Defaults(capabilities, kArgument).empty());
}

TEST_F(BootDeviceEstate, OfTwoDevicesOfOneNameTheOneNearerTheFrontMoves) {
  Load(Estate(true, {3, 2, 2}, "000102FFFFFFFFFFFFFFFFFFFFFFFFFF"));
  EXPECT_EQ("ATTR_VALUE_STATUS_SUCCESS", ResultText(Choose(kHD), "ATTR_NAME_STATUS"));
  EXPECT_EQ("010002FFFFFFFFFFFFFFFFFFFFFFFFFF", Order());
}

TEST_F(BootDeviceEstate, OfferedOnlyWithTheExperimentalSwitchAndSystemRomVariables) {
  Load(Estate());
  const DevicePtr root = GetDeviceTreeRoot();
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED",
            UnavailableReason(root, Catalogued(root, kOperation)));
  {
    ExperimentalSwitch on(true);
    EXPECT_EQ("", UnavailableReason(root, Catalogued(root, kOperation)));
    Load(Estate(false));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED",
              UnavailableReason(GetDeviceTreeRoot(), Catalogued(GetDeviceTreeRoot(), kOperation)));
    // Without an order to change no device is offered.
    EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(Choose(kCD), "ATTR_NAME_STATUS"));
  }
  Load(Estate());
  const Core::OperationReturn missing =
      PerformWith(GetDeviceTreeRoot(), Catalogued(GetDeviceTreeRoot(), kOperation));
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_MISSING", ResultText(missing, "ATTR_NAME_STATUS"));
  EXPECT_EQ("0001020304FFFFFFFFFFFFFFFFFFFFFF", Order());
}

}  // namespace
