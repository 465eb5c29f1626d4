// The array controller's information read over simulated controllers: the
// switches and limits of each firmware family, the cache states that change
// the controller's attributes, its settings, a failed command, and the RAID
// table it offers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Any.h"
#include "core/DeviceLookup.h"
#include "discovery/ArrayDiscovery.h"
#include "operations/read/ArrayRead.h"
#include "operations/read/ControllerInfoRead.h"
#include "schema/ArrayController.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/operations/read/support/ReadEstate.h"
#include "tests/support/OperationResults.h"

using namespace ReadTest;
using DiscoveryTest::Controller;
using DiscoveryTest::DiscoverOneController;
using DiscoveryTest::OneControllerEstate;
using DiscoveryTest::Text;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

// Discovers the single controller of an estate and runs the information read on it once. A missing
// controller is recorded with ADD_FAILURE because the ASSERT macros need a function that returns
// void. The device then comes back null, so each caller has to check it before use.
DevicePtr ReadOne(json controller) {
  DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  if (device.Get() == nullptr) {
    ADD_FAILURE() << "no controller discovered";
    return device;
  }
  // A failed read is only a non-fatal failure here. The device is still returned, and the caller's
  // own checks run on whatever the read left behind.
  const Core::OperationReturn result = Perform<Operations::ReadArrayControllerInfo>(device);
  EXPECT_THAT(result, Succeeded());
  return device;
}

// Some limits are kept as 16-bit numbers inside an Any rather than as text. If the attribute does
// not hold a uint16_t the cast gives null, and 0xFFFF is returned so that the caller's comparison
// fails instead of a null pointer being read.
uint16_t Number16(const DevicePtr& device, const char* name) {
  // The box stays in a local variable because the cast returns a pointer to the value inside it.
  const Common::Any box = device->GetPrivateAttribute(name);
  const uint16_t* value = Common::AnyCast<uint16_t>(box);
  return value != nullptr ? *value : 0xFFFF;
}

// Lists the RAID levels below a capability root. The callers compare whole vectors, so the order
// of the levels counts as well as their presence.
std::vector<std::string> Levels(const Common::shared_ptr<Core::Capability>& root) {
  return DiscoveryTest::Offered(root, "ATTR_NAME_RAID");
}

// The stripe sizes and default below one RAID level of the table.
void Stripes(const Common::shared_ptr<Core::Capability>& root, const char* level,
             std::vector<std::string>& sizes, std::vector<std::string>& defaults) {
  // The search takes two steps: first the capability that describes the RAID attribute, then the
  // instance below it for the wanted level. Stripe sizes hang under that instance, so each level
  // can have its own list and default.
  Core::CapabilityFinder raidFinder(root);
  raidFinder.AddAttribute(Core::Attribute("ATTR_NAME_ATTRIBUTE_NAME", "ATTR_NAME_RAID"));
  Common::shared_ptr<Core::Capability> raid = raidFinder.FindFirst();
  // A fatal assertion in a helper returns from the helper only. The calling test goes on, with the
  // two vectors as they were before the call.
  ASSERT_NE(nullptr, raid.Get());
  Core::CapabilityFinder levelFinder(raid);
  levelFinder.AddAttribute(Core::Attribute("ATTR_NAME_RAID", level));
  Common::shared_ptr<Core::Capability> instance = levelFinder.FindFirst();
  ASSERT_NE(nullptr, instance.Get()) << level;
  // Both vectors are assigned rather than appended to, so a test can pass the same pair again for
  // another level.
  sizes = DiscoveryTest::Offered(instance, "ATTR_NAME_STRIPE_SIZE");
  defaults = DiscoveryTest::Defaults(instance, "ATTR_NAME_STRIPE_SIZE");
}

// Runs the same read over one model of each firmware family. The switches differ by family, while
// the limits, counts and healthy status checked at the end of the loop are the same for all three.
TEST(ReadArrayControllerInfo, SwitchesAndLimitsOfEachFamily) {
  // The switch columns hold only the ending TRUE or FALSE. The attribute value's full name is put
  // together in the loop.
  const struct {
    const char* model;
    const char* family;
    const char* rpi;
    const char* ioBypass;
    const char* erase;
    const char* nWay;
    const char* ssdCaching;
    const char* reorder;
  } cases[] = {
      {"PENRITH", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS", "TRUE", "TRUE", "TRUE", "TRUE", "TRUE",
       "TRUE"},
      {"GARVIN", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VANTREL", "TRUE", "FALSE", "TRUE", "TRUE", "FALSE",
       "TRUE"},
      {"MARLOWEN", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CORRIN", "FALSE", "FALSE", "FALSE", "FALSE",
       "FALSE", "TRUE"},
  };
  for (const auto& c : cases) {
    // The trace adds the model to each failure message. Without it, a failure in this shared loop
    // body would not tell which family was being read.
    SCOPED_TRACE(c.model);
    json controller = Controller(c.model, "R1-C1", 3);
    controller["physicalDrives"] = Drives(3);
    DevicePtr device = ReadOne(controller);
    ASSERT_NE(nullptr, device.Get());
    // Joins an attribute value's stem and its ending: "ATTR_VALUE_IO_BYPASS_SUPPORTED" with
    // "FALSE" gives "ATTR_VALUE_IO_BYPASS_SUPPORTED_FALSE", which is what GARVIN and MARLOWEN must
    // report.
    auto value = [](const char* name, const char* truth) { return std::string(name) + "_" + truth; };
    EXPECT_EQ(c.family, Private(device, "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY"));
    EXPECT_EQ(value("ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED", c.rpi),
              Private(device, "ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED"));
    EXPECT_EQ(value("ATTR_VALUE_IO_BYPASS_SUPPORTED", c.ioBypass),
              Private(device, "ATTR_NAME_IO_BYPASS_SUPPORTED"));
    EXPECT_EQ(value("ATTR_VALUE_DRIVE_ERASE_SUPPORTED", c.erase),
              Private(device, "ATTR_NAME_DRIVE_ERASE_SUPPORTED"));
    EXPECT_EQ(value("ATTR_VALUE_NWAY_MIRRORING_SUPPORTED", c.nWay),
              Private(device, "ATTR_NAME_NWAY_MIRRORING_SUPPORTED"));
    EXPECT_EQ(value("ATTR_VALUE_SSD_CACHING_SUPPORTED", c.ssdCaching),
              Private(device, "ATTR_NAME_SSD_CACHING_SUPPORTED"));
    EXPECT_EQ(value("ATTR_VALUE_FIRMWARE_SUPPORTS_REORDER_COMMAND", c.reorder),
              Private(device, "ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND"));
    // Multi-path needs multi-domain reporting, which none of these has here.
    EXPECT_EQ("ATTR_VALUE_MULTI_PATH_SUPPORTED_FALSE", Private(device, "ATTR_NAME_MULTI_PATH_SUPPORTED"));
    // These two limits go through Number16 because they are stored as 16-bit values, unlike the
    // full stripe size below, which is compared as text.
    EXPECT_EQ(128, Number16(device, "ATTR_NAME_MAX_DRIVES_PER_ARRAY"));
    EXPECT_EQ(64, Number16(device, "ATTR_NAME_MAX_LOGICAL_VOLUMES"));
    // 8 MB of safe full stripe on the controlling device, the controller itself.
    EXPECT_EQ("16384", Private(device, "ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE"));
    // The three drives come from Drives(3) above. No array was configured, so the logical drive
    // count has to be present and zero.
    EXPECT_EQ("3", Text(device, "ATTR_NAME_PHYSICAL_DRIVE_COUNT"));
    EXPECT_EQ("0", Text(device, "ATTR_NAME_LOGICAL_DRIVE_COUNT"));
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(device, "ATTR_NAME_STATUS"));
    // A healthy controller carries no state attribute at all. The attribute appears together with
    // a status that is not OK, as the cache and failed identify tests show.
    EXPECT_FALSE(device->HasAttribute("ATTR_NAME_CONTROLLER_STATE"));
    EXPECT_EQ("ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_FALSE",
              Text(device, "ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT"));
    EXPECT_EQ("ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE",
              Text(device, "ATTR_NAME_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES"));
  }
}

// Checks the counts and cache sizes of a controller with a working cache, one battery and one RAID
// 1 logical drive. Part of the cache is set to have no backup power, so the total and the backed
// size cannot be confused.
TEST(ReadArrayControllerInfo, HealthyCacheAndCountsWithLogicalDrives) {
  json controller = Controller("PENRITH", "R1-C2", 3);
  controller["cacheMB"] = 1024;
  controller["batteries"] = 1;
  controller["physicalDrives"] = Drives(4);
  // The array uses two of the four drives. The physical count must still be 4, since it covers
  // unassigned drives too.
  controller["arrays"] =
      json::array({{{"drives", {0, 1}},
                    {"logicalDrives", json::array({{{"raid", "1"}, {"number", 0}, {"blocks", 200000}}})}}});
  controller["state"] = {{"nonBatteryBackedMB", 256}};
  // The tape drive and the enclosure processor are not physical drives.
  controller["tapeDrives"] = json::array({{{"model", "LTO-7 TAPE"}}});
  DevicePtr device = ReadOne(controller);
  ASSERT_NE(nullptr, device.Get());
  EXPECT_EQ("1", Text(device, "ATTR_NAME_LOGICAL_DRIVE_COUNT"));
  EXPECT_EQ("4", Text(device, "ATTR_NAME_PHYSICAL_DRIVE_COUNT"));
  EXPECT_EQ("ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE", Text(device, "ATTR_NAME_CACHE_BOARD_PRESENT"));
  EXPECT_EQ("ATTR_VALUE_CACHE_STATUS_OK", Text(device, "ATTR_NAME_CACHE_STATUS"));
  // As with the controller state, a cache in good order has a status but no separate state
  // attribute.
  EXPECT_FALSE(device->HasAttribute("ATTR_NAME_CACHE_STATE"));
  // Sizes in 512-byte blocks: 1024 MB in all, 256 MB of it without backup power.
  EXPECT_EQ("2097152", Text(device, "ATTR_NAME_CACHE_SIZE_TOTAL"));
  // One megabyte is 2048 blocks, so 256 MB gives 256 * 2048 = 524288.
  EXPECT_EQ("524288", Text(device, "ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC"));
  // The backed part is what remains: 2097152 - 524288 = 1572864 blocks, or 768 MB.
  EXPECT_EQ("1572864", Text(device, "ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC"));
  // The transformation cache equals the backed part here, not the whole 1024 MB.
  EXPECT_EQ("1572864", Text(device, "ATTR_NAME_TRANSFORMATION_CACHE_SIZE"));
  EXPECT_EQ("1", Text(device, "ATTR_NAME_BATTERY_PACK_COUNT"));
  EXPECT_EQ("ATTR_VALUE_BATTERY_STATUS_OK", Text(device, "ATTR_NAME_BATTERY_STATUS"));
  // The RAID 1 drive is an ordinary one, so both cache counts are present and zero. The next test
  // raises them.
  EXPECT_EQ("0", Text(device, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
  EXPECT_EQ("0", Text(device, "ATTR_NAME_CACHE_ARRAY_COUNT"));
}

// Turns an ordinary logical drive into a cache drive by rewriting its configuration, then follows
// how the two cache counts react. The steps matter: the logical drive count changes with the
// controller's own read, the array count only after the array has been read.
TEST(ReadArrayControllerInfo, CachingLogicalDrivesAreCounted) {
  json controller = Controller("PENRITH", "R1-C12", 3);
  controller["physicalDrives"] = Drives(4);
  // Two arrays with one logical drive each, numbered 0 and 3. Only number 3 is changed below, so
  // each cache count must reach 1 while the total stays 2.
  controller["arrays"] =
      json::array({{{"drives", {0, 1}},
                    {"logicalDrives", json::array({{{"raid", "1"}, {"number", 0}, {"blocks", 200000}}})}},
                   {{"drives", {2, 3}},
                    {"logicalDrives", json::array({{{"raid", "0"}, {"number", 3}, {"blocks", 200000}}})}}});
  DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  // The logical drive commands are sent through the controller, so they need its concrete type. A
  // reference cast throws std::bad_cast if the device is something else.
  Schema::ArrayController& bmic = dynamic_cast<Schema::ArrayController&>(*device);
  // Logical drive 3 becomes a cache drive: bit 0 of bLUCacheBits (byte 268).
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(3, 0, 0);
  ASSERT_TRUE(sense.Perform(bmic));
  // The current configuration is copied and sent back with one bit changed, so that the drive's
  // other settings are written as they were read.
  _LOGICAL_DRIVE_CONFIG block = *sense.Data();
  // The block is addressed as raw bytes to reach the offset directly. The OR sets bit 0 and leaves
  // the other seven bits of that byte alone.
  reinterpret_cast<uint8_t*>(&block)[268] |= 0x01;
  SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> set(3, block, 0, 0);
  ASSERT_TRUE(set.Perform(bmic));

  // The caching logical drive is counted from the configuration at once;
  // its array, a caching array, once its own read finds it of that type, as
  // a pass reads it before its controller.
  ASSERT_THAT(Perform<Operations::ReadArrayControllerInfo>(device), Succeeded());
  EXPECT_EQ("1", Text(device, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
  // No array device has been discovered yet at this point, so there is none that could be counted
  // as a caching array.
  EXPECT_EQ("0", Text(device, "ATTR_NAME_CACHE_ARRAY_COUNT"));
  // Array devices have to exist below the controller before FindArrays can return them.
  ASSERT_THAT(Perform<Operations::DiscoverArray>(device), Succeeded());
  Core::DeviceList arrays = FindArrays(device);
  ASSERT_EQ(arrays.Size(), 2u);
  for (Core::DeviceList::iterator array = arrays.Begin(); array != arrays.End(); ++array) {
    // This read records each array's type on its device, which the controller's next read relies
    // on.
    ASSERT_THAT(Perform<Operations::ReadArrayInfo>(*array), Succeeded());
  }
  // The controller is read again because its counts are attributes left by the previous read. They
  // do not follow the arrays by themselves.
  ASSERT_THAT(Perform<Operations::ReadArrayControllerInfo>(device), Succeeded());
  // The cache drive is still one of the two logical drives. The cache count is a subset of the
  // total, not an addition to it.
  EXPECT_EQ("2", Text(device, "ATTR_NAME_LOGICAL_DRIVE_COUNT"));
  EXPECT_EQ("1", Text(device, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
  EXPECT_EQ("1", Text(device, "ATTR_NAME_CACHE_ARRAY_COUNT"));
}

// Changes one cache condition at a time on an otherwise equal controller and checks which
// attributes move with it.
TEST(ReadArrayControllerInfo, CacheStatesChangeTheControllersAttributes) {
  // In these cases only a permanently disabled cache (cacheDisabled 2) makes the controller's own
  // status NOT_OK and gives it a state. A temporarily disabled one (1), a failed battery and a
  // missing board leave the controller OK. The disable code selects the cache state: 5, 17 and 22
  // each map to a different one.
  const struct {
    const char* name;
    json state;
    const char* boardPresent;
    const char* cacheStatus;  // "" when absent
    const char* cacheState;   // "" when absent
    const char* status;
    const char* controllerState;  // "" when absent
    const char* transformation;
  } cases[] = {
      {"no cache board",
       {{"cacheBoardPresent", false}},
       "ATTR_VALUE_CACHE_BOARD_PRESENT_FALSE",
       "",
       "",
       "ATTR_VALUE_STATUS_OK",
       "",
       "0"},
      {"expansion",
       {{"cacheDisabled", 1}, {"cacheDisableCode", 5}},
       "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE",
       "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED",
       "ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS",
       "ATTR_VALUE_STATUS_OK",
       "",
       "2097152"},
      {"read error",
       {{"cacheDisabled", 2}, {"cacheDisableCode", 17}},
       "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE",
       "ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED",
       "ATTR_VALUE_CACHE_STATE_DISABLED_READ_ERROR",
       "ATTR_VALUE_STATUS_NOT_OK",
       "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM",
       "0"},
      {"battery pulled",
       {{"cacheDisabled", 2}, {"cacheDisableCode", 22}},
       "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE",
       "ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED",
       "ATTR_VALUE_CACHE_STATE_DISABLED_BATTERY_WAS_HOT_REMOVED",
       "ATTR_VALUE_STATUS_NOT_OK",
       "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM",
       "0"},
      {"failed battery",
       {{"failedBatteries", 1}},
       "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE",
       "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED",
       "ATTR_VALUE_CACHE_STATE_ERROR_POSSIBLE_DATA_LOSS_FROM_LOW_BATT",
       "ATTR_VALUE_STATUS_OK",
       "",
       "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json controller = Controller("PENRITH", "R1-C3", 3);
    // Every case starts from 1024 MB of cache and one battery. The state set below is the only
    // difference, also in the case where the cache board is reported as missing.
    controller["cacheMB"] = 1024;
    controller["batteries"] = 1;
    controller["state"] = c.state;
    DevicePtr device = ReadOne(controller);
    ASSERT_NE(nullptr, device.Get());
    EXPECT_EQ(c.boardPresent, Text(device, "ATTR_NAME_CACHE_BOARD_PRESENT"));
    EXPECT_EQ(c.cacheStatus, Text(device, "ATTR_NAME_CACHE_STATUS"));
    EXPECT_EQ(c.cacheState, Text(device, "ATTR_NAME_CACHE_STATE"));
    EXPECT_EQ(c.status, Text(device, "ATTR_NAME_STATUS"));
    EXPECT_EQ(c.controllerState, Text(device, "ATTR_NAME_CONTROLLER_STATE"));
    // The whole cache, 1024 * 2048 = 2097152 blocks, stays available for transformations when it
    // is only disabled for an expansion. In the other cases it is 0, including the failed battery,
    // where the controller's status is still OK.
    EXPECT_EQ(c.transformation, Text(device, "ATTR_NAME_TRANSFORMATION_CACHE_SIZE"));
  }
}

// Reads the same controller with its settings at their defaults and then switched on, and finally
// a family that has no HBA mode.
TEST(ReadArrayControllerInfo, SettingsAndMultiDomainReporting) {
  json controller = Controller("PENRITH", "R1-C4", 3);
  DevicePtr plain = ReadOne(controller);
  ASSERT_NE(nullptr, plain.Get());
  // Support and the enabled state are separate attributes: this family can do HBA mode, but it is
  // off until the state says otherwise.
  EXPECT_EQ("ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE", Text(plain, "ATTR_NAME_HBA_MODE_SUPPORTED"));
  EXPECT_EQ("ATTR_VALUE_HBA_MODE_ENABLED_FALSE", Text(plain, "ATTR_NAME_HBA_MODE_ENABLED"));
  EXPECT_EQ("ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED",
            Private(plain, "ATTR_NAME_PREDICTIVE_SPARE_REBUILD"));
  // Only the length is checked, so the test does not depend on which volume is named.
  EXPECT_EQ(32u, Text(plain, "ATTR_NAME_BOOT_VOLUME_PRIMARY").size());

  // The same JSON is reused with three settings added, so any difference from the first device
  // comes from these settings alone.
  controller["state"] = {{"hbaMode", true}, {"predictiveSpareRebuild", true}, {"multiPath", true}};
  DevicePtr set = ReadOne(controller);
  ASSERT_NE(nullptr, set.Get());
  EXPECT_EQ("ATTR_VALUE_HBA_MODE_ENABLED_TRUE", Text(set, "ATTR_NAME_HBA_MODE_ENABLED"));
  EXPECT_EQ("ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED",
            Private(set, "ATTR_NAME_PREDICTIVE_SPARE_REBUILD"));
  // The model is the one that reported FALSE in the family table. The multiPath setting makes the
  // difference, not the family.
  EXPECT_EQ("ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE", Private(set, "ATTR_NAME_MULTI_PATH_SUPPORTED"));

  // A family without HBA mode reports no HBA-mode state at all.
  DevicePtr vantrel = ReadOne(Controller("GARVIN", "R1-C5", 3));
  ASSERT_NE(nullptr, vantrel.Get());
  EXPECT_EQ("ATTR_VALUE_HBA_MODE_SUPPORTED_FALSE", Text(vantrel, "ATTR_NAME_HBA_MODE_SUPPORTED"));
  // Support is reported as FALSE, while the enabled attribute is left off the device. Code that
  // reads it has to allow for its absence.
  EXPECT_FALSE(vantrel->HasAttribute("ATTR_NAME_HBA_MODE_ENABLED"));
}

TEST(ReadArrayControllerInfo, SsdCachingLevelPairsFollowTheDebugSwitch) {
  // PENRITH reports SSD caching with the RAID 1/10 pair only.
  DevicePtr off = ReadOne(Controller("PENRITH", "R1-C6", 3));
  ASSERT_NE(nullptr, off.Get());
  // The pair attributes exist and are FALSE while the switch is off, although the model supports
  // SSD caching.
  EXPECT_EQ("ATTR_VALUE_SSD_CACHING_RAID1_RAID10_ENABLED_FALSE",
            Private(off, "ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED"));
  EXPECT_EQ("ATTR_VALUE_SSD_CACHING_RAID5_RAID50_ENABLED_FALSE",
            Private(off, "ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED"));

  // The switch is set before the controller is read, because the pair attributes are written
  // during the read. It takes no device, so it is not tied to one controller.
  ASSERT_TRUE(SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG",
                                      "ATTR_VALUE_CAPABILITY_MASK_QUENBY_DEBUG_ENABLE"));
  DevicePtr on = ReadOne(Controller("PENRITH", "R1-C6", 3));
  // The switch is put back before the next assertion. A fatal failure would leave the test at
  // once, and the switch would stay on for the tests that run after it.
  SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG",
                          "ATTR_VALUE_CAPABILITY_MASK_QUENBY_DEBUG_DISABLE");
  ASSERT_NE(nullptr, on.Get());
  // The switch lets a supported pair through and does not add support: only the 1/10 pair turns
  // TRUE, while 5/50 and 6/60 stay FALSE.
  EXPECT_EQ("ATTR_VALUE_SSD_CACHING_RAID1_RAID10_ENABLED_TRUE",
            Private(on, "ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED"));
  EXPECT_EQ("ATTR_VALUE_SSD_CACHING_RAID5_RAID50_ENABLED_FALSE",
            Private(on, "ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED"));
  EXPECT_EQ("ATTR_VALUE_SSD_CACHING_RAID6_RAID60_ENABLED_FALSE",
            Private(on, "ATTR_NAME_SSD_CACHING_RAID6_RAID60_ENABLED"));

  // Without SSD caching none of the pairs exists, even with the switch on.
  DevicePtr vantrel = ReadOne(Controller("GARVIN", "R1-C7", 3));
  ASSERT_NE(nullptr, vantrel.Get());
  EXPECT_FALSE(vantrel->HasPrivateAttribute("ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED"));
}

// When the first command of the read fails, the operation reports failure, but the controller is
// still marked so that its condition can be seen on the device.
TEST(ReadArrayControllerInfo, AFailedIdentifyMarksTheControllerAndPublishesNothing) {
  DevicePtr device = DiscoverOneController(OneControllerEstate(Controller("PENRITH", "R1-C8", 3)));
  ASSERT_NE(nullptr, device.Get());
  Schema::ArrayController* controller = dynamic_cast<Schema::ArrayController*>(device.Get());
  ASSERT_NE(nullptr, controller);
  Control::Fault fault;
  fault.sense = Control::SenseData(0x04, 0x44);
  // The fault is armed after discovery, whose own commands would otherwise use it up. The count of
  // 1 makes only the next command on this handle fail, which is the first one the read sends.
  ASSERT_TRUE(Control::FailNextCommands(static_cast<ConcreteSCSIDevice&>(*controller).GetHandle(), 1, fault));
  const Core::OperationReturn result = Perform<Operations::ReadArrayControllerInfo>(device);
  EXPECT_THAT(result, Failed());
  // These two attributes are written on the failure path. The operation's result alone would not
  // show the problem on the device.
  EXPECT_EQ("ATTR_VALUE_STATUS_NOT_OK", Text(device, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR",
            Text(device, "ATTR_NAME_CONTROLLER_STATE"));
  // Family, switches and cache status must be absent rather than hold defaults, so that a failed
  // read cannot be taken for a controller without these features.
  EXPECT_FALSE(device->HasPrivateAttribute("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY"));
  EXPECT_FALSE(device->HasPrivateAttribute("ATTR_NAME_IO_BYPASS_SUPPORTED"));
  EXPECT_FALSE(device->HasAttribute("ATTR_NAME_CACHE_STATUS"));
}

// Asks the operation for its RAID table without performing the read. Discovery alone is enough for
// the table to be built.
TEST(ReadArrayControllerInfo, RaidTableOfAFamily) {
  DevicePtr sas = DiscoverOneController(OneControllerEstate(Controller("PENRITH", "R1-C10", 3)));
  ASSERT_NE(nullptr, sas.Get());
  Operations::ReadArrayControllerInfo read;
  Common::shared_ptr<Core::Capability> table = read.GetCapabilities(sas);
  // Levels and order are both fixed here. Each mirror level is followed directly by its TMZ form,
  // and each nested level comes after its simple one.
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_RAID_0", "ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_1TMZ",
                                      "ATTR_VALUE_RAID_10", "ATTR_VALUE_RAID_10TMZ", "ATTR_VALUE_RAID_5",
                                      "ATTR_VALUE_RAID_50", "ATTR_VALUE_RAID_6", "ATTR_VALUE_RAID_60"}),
            Levels(table));
  std::vector<std::string> sizes, defaults;
  Stripes(table, "ATTR_VALUE_RAID_5", sizes, defaults);
  // The sizes double from 16 to 1024, which makes seven steps.
  EXPECT_EQ((std::vector<std::string>{"16", "32", "64", "128", "256", "512", "1024"}), sizes);
  EXPECT_EQ((std::vector<std::string>{"128"}), defaults);
  // The default depends on the level: 512 for RAID 1 against 128 for RAID 5 on the same
  // controller.
  Stripes(table, "ATTR_VALUE_RAID_1", sizes, defaults);
  EXPECT_EQ((std::vector<std::string>{"512"}), defaults);

  // An older family: no three-way mirrors, no DPX, no nested levels, fewer sizes.
  DevicePtr corrin = DiscoverOneController(OneControllerEstate(Controller("MARLOWEN", "R1-C11", 3)));
  ASSERT_NE(nullptr, corrin.Get());
  // The same operation object serves both controllers, so the table has to follow the device
  // passed in and keep nothing from the first call.
  table = read.GetCapabilities(corrin);
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_RAID_0", "ATTR_VALUE_RAID_1", "ATTR_VALUE_RAID_10",
                                      "ATTR_VALUE_RAID_5"}),
            Levels(table));
  // The list ends at 256 here, two doublings earlier than the list of the newer family.
  Stripes(table, "ATTR_VALUE_RAID_0", sizes, defaults);
  EXPECT_EQ((std::vector<std::string>{"16", "32", "64", "128", "256"}), sizes);

  // The table is asked of a controller's own operation for devices below it;
  // another controlling device gives an empty root.
  EXPECT_TRUE(Levels(read.GetCapabilities(DevicePtr())).empty());
}

}  // namespace
