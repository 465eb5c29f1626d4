// The array accelerator on the simulated controller: the drives' accelerator
// is read back by the logical-drive read of the next re-enumeration (which
// reads the cache configuration's disabled map), the options by the
// controller read, and the blocks sent are checked member by member.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/DeviceLookup.h"
#include "operations/controller/ArrayAccelerator.h"
#include "selksim/Control.h"
#include "tests/operations/controller/support/SettingsBench.h"
#include "tests/support/OperationResults.h"

using namespace SettingsTest;
using DriveTest::Describe;
using DriveTest::Find;
using DriveTest::LoadAndDiscover;
using DriveTest::Offered;
using DriveTest::PerformWith;
using DriveTest::Reenumerate;
using DriveTest::ResultText;
using DriveTest::UnavailableReason;
using ZavoTest::HasStatus;

using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// Used to find the operation among those offered. Manage and the other tests construct it
// themselves, whatever the controller offers.
constexpr char kAcceleratorOperation[] = "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR";
// The action belongs to each entry of a request: SET gives the list of accelerated drives as a
// whole, while ADD and REMOVE change the list the controller has.
typedef Core::DeviceOperation::EnAction Action;

// Reads a number stored with its lowest byte first by walking from the last byte back: 0x34 0x12
// with width 2 gives 0x1234. The width must not exceed 4, since the value has 32 bits, and a block
// that is too short makes at() throw instead of giving a wrong number.
uint32_t Little(const std::vector<uint8_t>& block, size_t offset, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i > 0; --i) value = (value << 8) | block.at(offset + i - 1);
  return value;
}

// Gives a controller with the logical drives 0 to 3. The limit on logical drives is written into
// the controller's own entry; it decides which of two places in the cache configuration holds the
// disabled map. Further settings, such as the supported cache options, come in through the state.
json FourDrives(const std::string& serial, unsigned maxLogicalDrives, const json& state = json::object()) {
  json estate = EstateWithArrays(serial, OneArray({0, 1, 2, 3}), state);
  estate["controllers"][0]["maxLogicalDrives"] = maxLogicalDrives;
  return estate;
}

// Takes its answer from the device tree and not from the controller, so a test has to re-enumerate
// after a write before it calls this. A drive that is not found counts as not accelerated.
std::set<unsigned> Accelerated(const std::string& controllerId) {
  std::set<unsigned> on;
  for (unsigned n = 0; n < 4; ++n) {
    const DevicePtr drive = Find(controllerId + ",LD:" + std::to_string(n));
    if (drive.Get() != nullptr &&
        drive->HasAttributeValue("ATTR_NAME_ARRAY_ACCELERATOR", "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"))
      on.insert(n);
  }
  return on;
}

// The argument's name is worked out from the start of the value:
// "ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE" goes under ATTR_NAME_WAIT_FOR_CACHE_ROOM. Whatever has
// neither prefix, even an empty text, is passed as a drive id, which the test of unknown drives
// relies on.
Core::OperationReturn Manage(const DevicePtr& device,
                             const std::vector<std::pair<Action, std::string>>& entries) {
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteManageArrayAccelerator());
  for (const auto& [action, value] : entries) {
    const char* name = value.rfind("ATTR_VALUE_NO_BATTERY", 0) == 0 ? "ATTR_NAME_NO_BATTERY_WRITE_CACHE"
                       : value.rfind("ATTR_VALUE_WAIT", 0) == 0     ? "ATTR_NAME_WAIT_FOR_CACHE_ROOM"
                                                                    : "ATTR_NAME_UNIQUE_ID";
    DiscoveryTest::AddArgument(*operation, name, value, action);
  }
  return device->Perform(operation);
}

TEST(ArrayAccelerator, DriveEntriesBuildTheSetSmallAndLargeControllers) {
  // 32 and 64 stand on either side of the limit at which the disabled map no longer fits the four
  // bytes at the start of the block.
  for (unsigned maxLogical : {32u, 64u}) {
    SCOPED_TRACE(maxLogical);
    const std::string serial = "ACC-" + std::to_string(maxLogical);
    const std::string id = "AC:" + serial;
    LoadAndDiscover(FourDrives(serial, maxLogical));
    const DevicePtr controller = Find(id);
    ASSERT_NE(nullptr, controller.Get());
    ASSERT_EQ((std::set<unsigned>{0, 1, 2, 3}), Accelerated(id));
    const Common::shared_ptr<Core::DeviceOperation> offered = Offered(controller, kAcceleratorOperation);
    ASSERT_NE(nullptr, offered.Get());
    EXPECT_EQ("", UnavailableReason(controller, offered));
    EXPECT_EQ(4u, DiscoveryTest::Current(offered->GetCapabilities(controller), "ATTR_NAME_UNIQUE_ID").size());
    const auto ld = [&](unsigned n) { return id + ",LD:" + std::to_string(n); };
    // Each case starts from what the one before it left. Setting drive 2 drops the other three,
    // adding 1 gives 1 and 2, and two removals empty the list; two SET entries together form one
    // list, 0 and 3, to which 1 and 2 are then added.
    const struct {
      std::vector<std::pair<Action, std::string>> entries;
      std::set<unsigned> accelerated;
    } cases[] = {
        {{{Action::SET, ld(2)}}, {2}},
        {{{Action::ADD, ld(1)}}, {1, 2}},
        {{{Action::REMOVE, ld(2)}}, {1}},
        {{{Action::REMOVE, ld(1)}}, {}},
        {{{Action::SET, ld(0)}, {Action::SET, ld(3)}}, {0, 3}},
        {{{Action::ADD, ld(1)}, {Action::ADD, ld(2)}}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
      // Emptied before each request, so that the block examined below is one that this request
      // sent.
      ClearCallLog();
      const Core::OperationReturn done = Manage(controller, c.entries);
      ASSERT_THAT(done, Succeeded()) << Describe(done);
      const std::vector<uint8_t> sent = LastWrite(0xC0);
      uint64_t disabled = 0;
      // With up to 32 logical drives the map is the first four bytes. Above that those bytes must
      // be zero, and the two bytes at offset 9 say where in the block a map of 64 bits begins.
      if (maxLogical <= 32) {
        disabled = Little(sent, 0, 4);
      } else {
        EXPECT_EQ(0u, Little(sent, 0, 4));
        const size_t at = Little(sent, 9, 2);
        // An offset of 0 would make the next line read the start of the block as if it were the
        // map.
        ASSERT_NE(0u, at);
        // The map is put together from two halves, the lower one first. The upper half is widened
        // before the shift, since shifting a 32-bit value by 32 is undefined.
        disabled = Little(sent, at, 4) | uint64_t(Little(sent, at + 4, 4)) << 32;
      }
      // The four logical drives' bits follow the request; numbers without a
      // logical drive keep the bits the controller had (clear here).
      uint64_t expected = 0;
      for (unsigned n = 0; n < 4; ++n) {
        // The map marks drives whose accelerator is off, so the request appears inverted: with
        // only drive 2 accelerated the bits of 0, 1 and 3 are set, which is 0x0B, and with none
        // accelerated the map is 0x0F.
        if (c.accelerated.count(n) == 0) expected |= uint64_t(1) << n;
      }
      EXPECT_EQ(expected, disabled);
      // This byte is 1 only when no drive keeps the accelerator; a single accelerated drive is
      // enough to make it 0.
      EXPECT_EQ(c.accelerated.empty() ? 1 : 0, sent.at(8)) << "bDisableFlag";
      Reenumerate();
      EXPECT_EQ(c.accelerated, Accelerated(id));
    }
  }
}

TEST(ArrayAccelerator, UnknownDrivesAreRefusedBeforeAnythingIsSent) {
  LoadAndDiscover(FourDrives("ACC-UNKNOWN", 32));
  const DevicePtr controller = Find("AC:ACC-UNKNOWN");
  ASSERT_NE(nullptr, controller.Get());
  // The four ids are a logical drive number that does not exist, an id of another kind, the
  // controller itself and an empty text. None of them names a logical drive of this controller.
  for (const char* id : {"AC:ACC-UNKNOWN,LD:9", "AC:ACC-UNKNOWN,PD:5", "AC:ACC-UNKNOWN", ""}) {
    SCOPED_TRACE(id);
    ClearCallLog();
    const Core::OperationReturn done = Manage(controller, {{Action::SET, id}});
    EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(done, "ATTR_NAME_STATUS"));
    EXPECT_EQ("ATTR_NAME_UNIQUE_ID", ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
    // Neither the read of the cache configuration nor its write may have been sent, so the ids
    // must be checked before the first command of the request.
    EXPECT_EQ(0u, Requests(0xC1) + Requests(0xC0));
  }
  Reenumerate();
  EXPECT_EQ((std::set<unsigned>{0, 1, 2, 3}), Accelerated("AC:ACC-UNKNOWN"));
}

TEST(ArrayAccelerator, ForcedDrivesFollowTheirRoleWheneverADriveIsNamed) {
  LoadAndDiscover(FourDrives("ACC-FORCED", 32));
  const std::string id = "AC:ACC-FORCED";
  const DevicePtr controller = Find(id);
  ASSERT_NE(nullptr, controller.Get());
  // As the tree would show an SSD caching pair and a drive that bypasses the
  // cache.
  Find(id + ",LD:0")
      ->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE"));
  // These roles are set on the device tree alone. The test does not re-enumerate afterwards and
  // reads the disabled map straight from the controller.
  Find(id + ",LD:1")
      ->SetAttribute(
          Core::Attribute("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN"));
  Find(id + ",LD:2")
      ->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                     "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS"));
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteManageArrayAccelerator());
  // The three drives with a forced role are left out of the offer, so drive 3 is the only one a
  // user can still choose.
  EXPECT_EQ(std::vector<std::string>{id + ",LD:3"},
            DiscoveryTest::Offered(operation->GetCapabilities(controller), "ATTR_NAME_UNIQUE_ID"));
  // Drives the description does not offer may be named too: their role
  // decides. Either way only drive 1 (served by the cache drive) keeps the
  // accelerator; the numbers without a logical drive keep their bits.
  for (const auto& entries :
       {std::vector<std::pair<Action, std::string>>{{Action::SET, id + ",LD:0"}, {Action::SET, id + ",LD:2"}},
        std::vector<std::pair<Action, std::string>>{{Action::REMOVE, id + ",LD:3"}}}) {
    const Core::OperationReturn done = Manage(controller, entries);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    // 0x0D has the bits 0, 2 and 3 set and bit 1 clear. The first request names 0 and 2 and still
    // gets them disabled, and drive 3 goes because the list leaves it out; the second removes
    // drive 3 again and ends with the same map.
    EXPECT_EQ(0x0000000Du, Little(Sense(controller, 0xC1), 0, 4));
  }

  // With only such drives there is nothing to manage.
  Find(id + ",LD:3")
      ->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                     "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, operation));
}

TEST(ArrayAccelerator, CacheOptionsReadBackAndLeaveTheDrivesAlone) {
  LoadAndDiscover(FourDrives("ACC-OPT", 32,
                             {{"noBatteryWriteCacheSupported", true}, {"waitForCacheRoomSupported", true}}));
  const std::string id = "AC:ACC-OPT";
  const DevicePtr controller = Find(id);
  ASSERT_NE(nullptr, controller.Get());
  // The list as a whole beside a change to it says two things.
  EXPECT_THAT(Manage(controller, {{Action::REMOVE, id + ",LD:3"}, {Action::SET, id + ",LD:1"}}),
              HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  // Leaving only drive 1 accelerated gives a disabled map that is not zero, so an option write
  // that cleared the map would show up below.
  ASSERT_THAT(Manage(controller, {{Action::SET, id + ",LD:1"}}), Succeeded());
  Reenumerate();
  ASSERT_EQ((std::set<unsigned>{1}), Accelerated(id));
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteManageArrayAccelerator());
  // Both options are switched on first and off afterwards, so each row is a real change from the
  // state the rows before it left.
  const struct {
    const char* value;
    const char* attribute;
  } cases[] = {
      {"ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED", "ATTR_NAME_NO_BATTERY_WRITE_CACHE"},
      {"ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE", "ATTR_NAME_WAIT_FOR_CACHE_ROOM"},
      {"ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED", "ATTR_NAME_NO_BATTERY_WRITE_CACHE"},
      {"ATTR_VALUE_WAIT_FOR_CACHE_ROOM_FALSE", "ATTR_NAME_WAIT_FOR_CACHE_ROOM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Guards against a row that proves nothing: the value must not be current yet, or reading it
    // back later would say nothing about the write.
    EXPECT_NE(std::vector<std::string>{c.value},
              DiscoveryTest::Current(operation->GetCapabilities(controller), c.attribute));
    const std::vector<uint8_t> before = Sense(controller, 0xC1);
    ASSERT_THAT(Manage(controller, {{Action::SET, c.value}}), Succeeded());
    const std::vector<uint8_t> after = Sense(controller, 0xC1);
    // The options and the map travel in the same block, so a write of one option has to carry the
    // map over from the block just read.
    EXPECT_EQ(Little(before, 0, 4), Little(after, 0, 4)) << "the disabled map stays";
    EXPECT_EQ(before.at(8), after.at(8)) << "bDisableFlag stays";
    Reenumerate();
    EXPECT_EQ(c.value, std::string(controller->GetValueString(c.attribute).CStr()));
    // The option is checked twice after the re-enumeration, once as the controller's attribute and
    // once as the current choice in the capabilities, since a user would see it in both places.
    EXPECT_EQ(std::vector<std::string>{c.value},
              DiscoveryTest::Current(operation->GetCapabilities(controller), c.attribute));
    EXPECT_EQ((std::set<unsigned>{1}), Accelerated(id));
  }
  // While the capability-mask switch is on, waiting for room is not offered.
  ASSERT_TRUE(
      SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE"));
  EXPECT_TRUE(DiscoveryTest::Offered(operation->GetCapabilities(controller), "ATTR_NAME_WAIT_FOR_CACHE_ROOM")
                  .empty());
  ASSERT_TRUE(
      SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_DISABLE"));
  // With the switch off again both choices return, which shows that their absence came from the
  // switch and not from the controller.
  EXPECT_EQ(
      2u,
      DiscoveryTest::Offered(operation->GetCapabilities(controller), "ATTR_NAME_WAIT_FOR_CACHE_ROOM").size());
}

TEST(ArrayAccelerator, WithoutBackupPowerTheCacheOnlyReads) {
  // No battery pack on this controller.
  json estate = FourDrives("ACC-NOBAT", 32, {{"noBatteryWriteCacheSupported", true}});
  estate["controllers"][0]["batteries"] = 0;
  LoadAndDiscover(estate);
  const std::string id = "AC:ACC-NOBAT";
  const DevicePtr controller = Find(id);
  ASSERT_NE(nullptr, controller.Get());
  ASSERT_EQ("0", std::string(controller->GetValueString("ATTR_NAME_BATTERY_PACK_COUNT").CStr()));
  // Writing without backup power switched on keeps the write cache.
  std::vector<uint8_t> before = Sense(controller, 0xC1);
  // The two bytes at offset 6 are the size of the write cache. They must not be zero at the start,
  // or keeping the write cache and giving it up would look the same.
  ASSERT_NE(0u, Little(before, 6, 2));
  ASSERT_THAT(Manage(controller, {{Action::SET, "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED"}}), Succeeded());
  EXPECT_EQ(Little(before, 6, 2), Little(Sense(controller, 0xC1), 6, 2));
  Reenumerate();
  // Switched off, all the memory goes to reading.
  ASSERT_THAT(Manage(controller, {{Action::SET, "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED"}}), Succeeded());
  const std::vector<uint8_t> after = Sense(controller, 0xC1);
  EXPECT_EQ(0u, Little(after, 6, 2));
  // Offset 38 holds the total and offset 4 the read cache. With no write cache left, the two have
  // to be equal.
  EXPECT_EQ(Little(after, 38, 2), Little(after, 4, 2));
  // Once there is no write cache, the read size is written as read.
  ClearCallLog();
  Reenumerate();
  ASSERT_THAT(Manage(controller, {{Action::SET, id + ",LD:0"}}), Succeeded());
  // Four bytes from offset 4 cover the read size and the write size together, so one comparison
  // shows that the drive request sent both just as the controller reported them.
  EXPECT_EQ(Little(after, 4, 4), Little(LastWrite(0xC0), 4, 4));
}

// The battery rule holds for every request: one that leaves the drives and
// options as they are still gives all the cache to reading, and the
// controller then reports that split; once it holds, such a request writes
// nothing.
TEST(ArrayAccelerator, WithoutBackupPowerEvenAnUnchangedRequestGivesTheCacheToReading) {
  json estate = FourDrives("ACC-UNCHANGED", 32);
  estate["controllers"][0]["batteries"] = 0;
  LoadAndDiscover(estate);
  const std::string id = "AC:ACC-UNCHANGED";
  const DevicePtr controller = Find(id);
  ASSERT_NE(nullptr, controller.Get());
  ASSERT_EQ("0", std::string(controller->GetValueString("ATTR_NAME_BATTERY_PACK_COUNT").CStr()));
  const std::vector<uint8_t> before = Sense(controller, 0xC1);
  const uint32_t total = Little(before, 38, 2);
  ASSERT_NE(0u, Little(before, 6, 2)) << "the controller starts with a write cache";
  // The form as it opens: every accelerated drive named again.
  std::vector<std::pair<Action, std::string>> unchanged;
  // Naming all four drives with SET repeats the list the controller already has, so nothing about
  // the drives themselves calls for a write.
  for (unsigned n = 0; n < 4; ++n) unchanged.push_back({Action::SET, id + ",LD:" + std::to_string(n)});
  // The first round expects one write, because the cache still has to be given to reading. The
  // second sends the same request once that holds and expects none.
  for (size_t writes : {1u, 0u}) {
    SCOPED_TRACE(writes);
    ClearCallLog();
    const Core::OperationReturn done = Manage(controller, unchanged);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    EXPECT_EQ(writes, Requests(0xC0));
    const std::vector<uint8_t> after = Sense(controller, 0xC1);
    EXPECT_EQ(0u, Little(after, 6, 2)) << "wWriteCacheSize";
    EXPECT_EQ(total, Little(after, 4, 2)) << "wReadCacheSize";
    // The split is reported as percentages as well as sizes, and both have to agree: 100 for
    // reading here and 0 for writing in the next byte.
    EXPECT_EQ(100u, after.at(224)) << "bPercentReadCache";
    EXPECT_EQ(0u, after.at(225)) << "bPercentWriteCache";
    EXPECT_EQ(Little(before, 0, 4), Little(after, 0, 4)) << "the disabled map stays";
    Reenumerate();
    EXPECT_EQ((std::set<unsigned>{0, 1, 2, 3}), Accelerated(id));
  }
}

// A storage system reports no battery of its own: its controller's decides.
// Turning one logical drive's accelerator off keeps the write cache of a box
// whose controller has a battery, and gives a battery-less one's to reading.
TEST(ArrayAccelerator, AStorageSystemsBatteryIsItsControllers) {
  // The same box is built with and without a battery, and the request is the same in both rounds,
  // so any difference in the cache sizes comes from the battery alone.
  for (unsigned batteries : {1u, 0u}) {
    SCOPED_TRACE(batteries);
    const std::string chassis = "ACC-BOX-" + std::to_string(batteries);
    json drives = json::array();
    for (unsigned i = 0; i < 4; ++i) drives.push_back({{"blocks", 100000000}, {"bay", i + 1}});
    json logical = json::array();
    for (unsigned n = 0; n < 2; ++n) logical.push_back({{"number", n}, {"raid", "5"}, {"blocks", 2000000}});
    const json estate = {
        {"fibreAdapters", json::array({{{"nodeWwn", "2000001B32A0B0C1"}, {"portWwn", "2100001B32A0B0C1"}}})},
        {"storageSystems",
         json::array({{{"productId", "KESTREL 2000    "},
                       {"chassisSerialNumber", chassis},
                       {"physicalDrives", drives},
                       {"arrays", json::array({DiscoveryTest::ArrayOf({0, 1, 2}, logical)})},
                       {"controllers", json::array({{{"serialNumber", chassis + "-A"},
                                                     {"batteries", batteries},
                                                     {"paths", json::array({{{"host", "fibre:0"}}})}}})}}})}};
    LoadAndDiscover(estate);
    const DevicePtr system = Find("SS:" + chassis);
    ASSERT_NE(nullptr, system.Get());
    // The storage system itself carries no battery count, so the operation has to get its answer
    // from the controller inside it.
    ASSERT_FALSE(system->HasAttribute("ATTR_NAME_BATTERY_PACK_COUNT"));
    const std::vector<uint8_t> before = Sense(system, 0xC1);
    ASSERT_NE(0u, Little(before, 6, 2));
    // SET names the whole list, so leaving out drive 1 is what turns its accelerator off.
    const Core::OperationReturn done = Manage(system, {{Action::SET, "SS:" + chassis + ",LD:0"}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    const std::vector<uint8_t> after = Sense(system, 0xC1);
    // With a battery both sizes stay as they were. Without one the write cache drops to 0 and the
    // read cache takes the total found at offset 38.
    EXPECT_EQ(batteries != 0 ? Little(before, 6, 2) : 0u, Little(after, 6, 2)) << "wWriteCacheSize";
    EXPECT_EQ(batteries != 0 ? Little(before, 4, 2) : Little(before, 38, 2), Little(after, 4, 2))
        << "wReadCacheSize";
    Reenumerate();
    EXPECT_NE(nullptr, Find("SS:" + chassis + ",LD:1").Get());
    EXPECT_FALSE(
        Find("SS:" + chassis + ",LD:1")
            ->HasAttributeValue("ATTR_NAME_ARRAY_ACCELERATOR", "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"));
  }
}

TEST(ArrayAccelerator, FilterOverCacheBoardLocationAndConfiguration) {
  LoadAndDiscover(FourDrives("ACC-FILTER", 32));
  const DevicePtr controller = Find("AC:ACC-FILTER");
  ASSERT_NE(nullptr, controller.Get());
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteManageArrayAccelerator());
  EXPECT_EQ("", UnavailableReason(controller, operation));
  // Each reason is provoked by changing attributes on the device, so the filter is tested without
  // bringing the simulated hardware into that state.
  controller->SetAttribute(
      Core::Attribute("ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_BATTERY_WAS_HOT_REMOVED"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_BATTERY_WAS_HOT_REMOVED",
            UnavailableReason(controller, operation));
  controller->RemoveAttribute("ATTR_NAME_CACHE_STATE");
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_OK"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, operation));
  // Reads the controller anew after the attributes were altered by hand, before the next estate is
  // loaded.
  Reenumerate();

  json estate = FourDrives("ACC-NOBOARD", 32, {{"cacheBoardPresent", false}});
  LoadAndDiscover(estate);
  const DevicePtr bare = Find("AC:ACC-NOBOARD");
  ASSERT_NE(nullptr, bare.Get());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_BOARD_NOT_PRESENT", UnavailableReason(bare, operation));
  // A Corrin controller with cache that needs no battery passes without one.
  bare->SetPrivateAttribute(
      Core::PrivateAttribute("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                             Common::Any(Common::string("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CORRIN"))));
  // The size decides, not the mere presence of the attribute: 2048 lets the controller pass
  // without a cache board, while 0 brings back the reason for the missing board.
  bare->SetAttribute(Core::Attribute("ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC", "2048"));
  EXPECT_EQ("", UnavailableReason(bare, operation));
  bare->SetAttribute(Core::Attribute("ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC", "0"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_BOARD_NOT_PRESENT", UnavailableReason(bare, operation));

  LoadAndDiscover(EstateWithArrays("ACC-EMPTY", json::array()));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED",
            UnavailableReason(Find("AC:ACC-EMPTY"), operation));
}

// The controller refuses the new cache configuration: the failure is
// reported and every logical drive keeps its accelerator.
TEST(ArrayAccelerator, ARefusedWriteIsReportedAndChangesNothing) {
  LoadAndDiscover(FourDrives("ACC-REFUSED", 32));
  const std::string id = "AC:ACC-REFUSED";
  const DevicePtr controller = Find(id);
  ASSERT_NE(nullptr, controller.Get());
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x26);
  // Restricts the fault to the write of the cache configuration, so the read that comes before it
  // in the same request still passes and the failure is that of the write.
  fault.bmicOpcode = 0xC0;
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(LibraryHandleOf(controller), 1, fault));
  const Core::OperationReturn done = Manage(controller, {{Action::SET, id + ",LD:2"}});
  EXPECT_THAT(done, Failed());
  EXPECT_EQ("5", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
  // The drives are read again from the controller, so the expectation concerns what it holds and
  // not what the tree showed before the request. Had the write taken effect, only drive 2 would be
  // left.
  Reenumerate();
  EXPECT_EQ((std::set<unsigned>{0, 1, 2, 3}), Accelerated(id));
}

}  // namespace
