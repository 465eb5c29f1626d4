// The boot device order over the system ROM's IPL table: the table is read
// from the legacy BIOS area that the simulated estate provides as the
// firmware-table file, and every change is read back from the ROM variable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "operations/controller/IplTable.h"
#include "operations/controller/SystemRom.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/TempDir.h"

using nlohmann::json;

namespace {

class BootDeviceOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_table = m_dir.Path() + "/legacy-bios.bin";
    ::setenv("ZAVO_FIRMWARE_TABLE", m_table.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZAVO_FIRMWARE_TABLE");
    UnloadSystemRomImages();
  }

  // Loads an estate with the IPL devices (type codes) and the boot device
  // order variable, and provides its firmware table.
  void Load(const std::vector<int>& types, const std::string& order) {
    json devices = json::array();
    for (size_t i = 0; i < types.size(); ++i) {
      devices.push_back({{"type", types[i]}, {"description", "device " + std::to_string(i)}});
    }
    json library = {{"iplDevices", devices}};
    if (!order.empty()) library["romVariables"] = {{"QVHIPL", order}};
    DiscoveryTest::Load({{"library", library}, {"controllers", json::array()}});
    ASSERT_TRUE(SelkSim::Control::WriteFirmwareTable(m_table));
    UnloadSystemRomImages();
  }

  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    Common::list<Common::string> order = GetBootDeviceOrder();
    for (Common::list<Common::string>::iterator it = order.Begin(); it != order.End(); ++it) {
      names.push_back(it->CStr());
    }
    return names;
  }

  static std::string Variable() {
    const json model = json::parse(SelkSim::Control::ModelJson());
    for (const json& variable : model["library"]["romVariables"]) {
      if (variable["name"] == "QVHIPL") return variable["data"];
    }
    return "(absent)";
  }

  ZavoTest::TempDir m_dir;
  std::string m_table;
};

const std::string kHD = "ATTR_VALUE_BOOT_DEVICE_ORDER_HD";
const std::string kCD = "ATTR_VALUE_BOOT_DEVICE_ORDER_CDROM";
const std::string kPXE = "ATTR_VALUE_BOOT_DEVICE_ORDER_PXE";
const std::string kUSB = "ATTR_VALUE_BOOT_DEVICE_ORDER_USB";

std::string Free(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "FF";
  return text;
}

TEST_F(BootDeviceOrder, ListsAndMovesDevicesAndTheVariableReadsBack) {
  Load({2, 3, 0x80}, "020001" + Free(13));
  EXPECT_EQ((std::vector<std::string>{kPXE, kHD, kCD}), Names());

  EXPECT_TRUE(SetFirstInBootDeviceOrder(kCD.c_str()));
  EXPECT_EQ("010200" + Free(13), Variable());
  EXPECT_EQ((std::vector<std::string>{kCD, kPXE, kHD}), Names());
  // A device already first is written again all the same; an absent name
  // writes nothing; a free place never matches.
  EXPECT_TRUE(SetFirstInBootDeviceOrder(kCD.c_str()));
  EXPECT_FALSE(SetFirstInBootDeviceOrder(kUSB.c_str()));
  EXPECT_EQ("010200" + Free(13), Variable());
}

TEST_F(BootDeviceOrder, ShortTablesNameTheLastEntryAndLongOnesStopAtSixteen) {
  Load({2, 3}, "020001" + Free(13));
  EXPECT_EQ((std::vector<std::string>{kCD, kHD, kCD}), Names());

  // A type 0 at entry 3 ends the table; past it the last entry answers.
  Load({5, 2, 3, 0, 6}, "04" + Free(15));
  EXPECT_EQ((std::vector<std::string>{kCD}), Names());

  std::vector<int> many(20, 2);
  many[15] = 5;
  many[16] = 3;
  Load(many, "10" + Free(15));  // position 16: past the sixteen taken
  EXPECT_EQ((std::vector<std::string>{kUSB}), Names());
}

TEST_F(BootDeviceOrder, AnOrderThatCannotBeReadIsNeitherListedNorWritten) {
  Load({2, 3}, "");
  EXPECT_TRUE(Names().empty());
  EXPECT_FALSE(SetFirstInBootDeviceOrder(kHD.c_str()));
  EXPECT_EQ("(absent)", Variable());

  // Without a firmware table every place has an empty name.
  Load({2, 3}, "0100" + Free(14));
  ::unsetenv("ZAVO_FIRMWARE_TABLE");
  EXPECT_EQ((std::vector<std::string>{"", ""}), Names());
}

TEST_F(BootDeviceOrder, LegacyBiosReadsStayInsideTheArea) {
  Load({2}, "00" + Free(15));
  std::vector<uint8_t> buffer(0x10000);
  const struct {
    uint64_t address, length;
    bool read;
  } cases[] = {
      {0xF0000, 0x10000, true}, {0xE0000, 0x20000, true}, {0xDFFFF, 2, false},
      {0xFFFF0, 0x11, false},   {0xFFFFF, 1, true},       {0xF0000, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::vector<uint8_t> target(std::max<uint64_t>(c.length, 1));
    EXPECT_EQ(c.read, ReadBiosRom(&c.address, target.data(), &c.length));
  }
  const uint64_t address = 0xF2000, length = 4;
  ASSERT_TRUE(ReadBiosRom(&address, buffer.data(), &length));
  EXPECT_EQ(0, std::memcmp(buffer.data(), "$IPL", 4));
}

}  // namespace
