// The storage system's information read over simulated boxes: the redundancy
// mode and submode of the controller pair with the preferred-path map, the
// controller facts it shares with the array-controller read, its RAID table,
// and a failed command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/read/StorageSystemRead.h"
#include "schema/StorageSystem.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/operations/read/support/ReadEstate.h"
#include "tests/support/OperationResults.h"

using namespace ReadTest;
using DiscoveryTest::Load;
using DiscoveryTest::Text;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

// The type name by which LoadAndRead and the failure test pick the storage system out of the
// root's children.
constexpr const char* kSystem = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";

// A box with a pair of controllers reached over fibre, both reporting the
// pair's redundancy.
json Box(const char* productId, json redundancy) {
  // Both controllers list the same path, fibre:0, and differ in serial number; the caller's
  // redundancy object goes unchanged into both, so the pair never disagrees.
  json first = {{"serialNumber", "SS-A"}, {"paths", json::array({{{"host", "fibre:0"}}})}};
  first["redundancy"] = redundancy;
  json second = {{"serialNumber", "SS-B"}, {"paths", json::array({{{"host", "fibre:0"}}})}};
  second["redundancy"] = redundancy;
  json drives = json::array();
  // Bays count from 1 while the loop counts from 0. The five drives are what
  // ControllerFactsOnTheStorageSystem expects as its drive count of "5".
  for (unsigned i = 0; i < 5; ++i) drives.push_back({{"blocks", 100000000}, {"bay", i + 1}});
  return json{
      {"fibreAdapters", json::array({{{"nodeWwn", "2000001B32A0B0C0"}, {"portWwn", "2100001B32A0B0C0"}}})},
      {"storageSystems", json::array({{{"productId", productId},
                                       {"chassisSerialNumber", "CHASSIS-9"},
                                       {"physicalDrives", drives},
                                       {"controllers", json::array({first, second})}}})}};
}

// What one load, discovery and read leaves behind. The root is kept beside the system because the
// RAID table test also asks about a device that is not a storage system.
struct SystemRead {
  DevicePtr root;
  DevicePtr system;
  Core::OperationReturn result;
};

// Loads the estate, discovers under a new root and reads the first storage system found. A fatal
// gtest assertion needs a void function, so a missing system is recorded with ADD_FAILURE and an
// empty system is returned; callers must assert on it before using it.
SystemRead LoadAndRead(const json& estate) {
  SystemRead read;
  Load(estate);
  read.root = DiscoverStorageSystems();
  read.system = Child(read.root, kSystem);
  if (read.system.Get() == nullptr) {
    ADD_FAILURE() << "no storage system discovered";
    return read;
  }
  read.result = Perform<Operations::ReadStorageSystemInfo>(read.system);
  return read;
}

// The system must not be empty here, since it is dereferenced unchecked. A device of another class
// makes the reference cast throw std::bad_cast, which ends the test as a failure.
Schema::StorageSystem& System(const SystemRead& read) { return dynamic_cast<Schema::StorageSystem&>(*read.system); }

// Runs one box per row and compares mode, submode and the preferred-path flag. The explicit and
// implicit rows differ in moreSlotFlags alone, and the alternate row repeats the explicit
// redundancy under another product, so the missing submode there comes from the product.
TEST(ReadStorageSystemInfo, RedundancyModeSubmodeAndPreferredPaths) {
  const struct {
    const char* name;
    const char* product;
    // A lunOwnership of 0x5 is binary 101, so bits 0 and 2 are set and bit 1 is clear, which the
    // map checks below follow.
    json redundancy;
    const char* mode;     // "" when absent
    const char* submode;  // "" when absent
    bool preferredPaths;
  } cases[] = {
      {"explicit",
       "KESTREL 2000    ",
       {{"supportedModes", 0x09}, {"currentMode", 0x08}, {"moreSlotFlags", 1}, {"lunOwnership", 0x5}},
       "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE",
       "ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_EXPLICIT",
       true},
      {"implicit",
       "KESTREL 2000    ",
       {{"supportedModes", 0x09}, {"currentMode", 0x08}, {"moreSlotFlags", 0}, {"lunOwnership", 0x5}},
       "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE",
       "ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_IMPLICIT",
       true},
      // The alternate preferred-path algorithm of this family has no submode.
      {"alternate algorithm",
       "TALLIS SAS 6000 ",
       {{"supportedModes", 0x09}, {"currentMode", 0x08}, {"moreSlotFlags", 1}, {"lunOwnership", 0x5}},
       "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE",
       "",
       true},
      {"active-standby",
       "KESTREL 2000    ",
       {{"supportedModes", 0x01}, {"currentMode", 0x01}},
       "ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY",
       "",
       true},
      {"not redundant", "KESTREL 2000    ", {{"currentMode", 0}}, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemRead read = LoadAndRead(Box(c.product, c.redundancy));
    ASSERT_NE(nullptr, read.system.Get());
    EXPECT_THAT(read.result, Succeeded());
    EXPECT_EQ(c.mode, Text(read.system, "ATTR_NAME_REDUNDANCY_MODE"));
    EXPECT_EQ(c.submode, Text(read.system, "ATTR_NAME_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE"));
    Schema::StorageSystem& system = System(read);
    EXPECT_EQ(c.preferredPaths, system.HasPreferredPaths());
    // The active-standby row expects preferred paths but gives no lunOwnership, so the map's bits
    // are compared just for rows that state them.
    if (c.redundancy.contains("lunOwnership")) {
      // Logical drives 0 and 2 belong to the controller in I/O slot 1.
      EXPECT_TRUE(system.GetPreferredPathMap().Test(0));
      EXPECT_FALSE(system.GetPreferredPathMap().Test(1));
      EXPECT_TRUE(system.GetPreferredPathMap().Test(2));
    }
  }
}

// The second read uses a device discovered under a new root from the changed estate, so it is
// compared with the new estate's state and not with attributes left on the first device.
TEST(ReadStorageSystemInfo, ARedundancyChangeIsFollowedOnTheNextRead) {
  SystemRead read = LoadAndRead(Box("KESTREL 2000    ", {{"currentMode", 0x08}, {"lunOwnership", 1}}));
  ASSERT_NE(nullptr, read.system.Get());
  ASSERT_TRUE(System(read).HasPreferredPaths());
  // The pair falls back to a single controller: the attributes go away.
  json estate = Box("KESTREL 2000    ", {{"currentMode", 0}});
  Load(estate);
  SystemRead again = LoadAndRead(estate);
  ASSERT_NE(nullptr, again.system.Get());
  // Asks for the attribute itself, because an empty text would not tell a missing attribute from a
  // blank one.
  EXPECT_FALSE(again.system->HasAttribute("ATTR_NAME_REDUNDANCY_MODE"));
  EXPECT_FALSE(System(again).HasPreferredPaths());
}

// The drive counts and box name are read as public attributes, the other facts through Private.
// Box describes no logical drives, hence the count of "0".
TEST(ReadStorageSystemInfo, ControllerFactsOnTheStorageSystem) {
  SystemRead read = LoadAndRead(Box("KESTREL 2000    ", {{"currentMode", 0}}));
  ASSERT_NE(nullptr, read.system.Get());
  EXPECT_EQ("5", Text(read.system, "ATTR_NAME_PHYSICAL_DRIVE_COUNT"));
  EXPECT_EQ("0", Text(read.system, "ATTR_NAME_LOGICAL_DRIVE_COUNT"));
  EXPECT_EQ("16384", Private(read.system, "ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE"));
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE",
            Private(read.system, "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY"));
  EXPECT_EQ("ATTR_VALUE_IS_DPX_SUPPORTED_TRUE", Private(read.system, "ATTR_NAME_IS_DPX_SUPPORTED"));
  // The box has no name of its own: its chassis serial number stands in.
  EXPECT_EQ("CHASSIS-9", Text(read.system, "ATTR_NAME_BOX_NAME"));
}

// The table comes from GetCapabilities on an operation object made here, separate from the one
// that did the read. The vectors are compared in order, so RAID 10 has to come before RAID 5.
TEST(ReadStorageSystemInfo, RaidTableOfTheBox) {
  SystemRead read = LoadAndRead(Box("KESTREL 2000    ", {{"currentMode", 0}}));
  ASSERT_NE(nullptr, read.system.Get());
  Operations::ReadStorageSystemInfo operation;
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_RAID_0", "ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_10",
                                      "ATTR_VALUE_RAID_5", "ATTR_VALUE_RAID_6"}),
            DiscoveryTest::Offered(operation.GetCapabilities(read.system), "ATTR_NAME_RAID"));
  // Asked for a device that is not below a storage system: an empty root.
  EXPECT_TRUE(DiscoveryTest::Offered(operation.GetCapabilities(read.root), "ATTR_NAME_RAID").empty());
}

// Spells out the steps of LoadAndRead because the fault has to be armed between discovery and the
// read. The box reports mode 0x08 and five drives, so a read that succeeded would have attributes
// to publish and their absence means something.
TEST(ReadStorageSystemInfo, AFailedIdentifyFailsTheReadAndPublishesNothing) {
  Load(Box("KESTREL 2000    ", {{"currentMode", 0x08}}));
  DevicePtr root = DiscoverStorageSystems();
  DevicePtr device = Child(root, kSystem);
  ASSERT_NE(nullptr, device.Get());
  Schema::StorageSystem& system = dynamic_cast<Schema::StorageSystem&>(*device);
  Control::Fault fault;
  fault.sense = Control::SenseData(0x04, 0x44);
  // One command is set to fail, on this device's own handle. Arming it before discovery could
  // spend the fault there instead of on the read.
  ASSERT_TRUE(Control::FailNextCommands(static_cast<ConcreteSCSIDevice&>(system).GetHandle(), 1, fault));
  EXPECT_THAT(Perform<Operations::ReadStorageSystemInfo>(device), Failed());
  EXPECT_FALSE(device->HasAttribute("ATTR_NAME_REDUNDANCY_MODE"));
  EXPECT_FALSE(device->HasAttribute("ATTR_NAME_PHYSICAL_DRIVE_COUNT"));
  EXPECT_FALSE(system.HasPreferredPaths());
}

}  // namespace
