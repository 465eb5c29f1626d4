// Blinking the drives of each kind of device on the simulated controller,
// read back with the controller's own Sense Maintenance: which entries blink,
// the duration, adding and stopping drives, the clock running the blink out,
// and intervals at and past their limits.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "operations/drive/DeviceBlink.h"
#include "schema/ArrayController.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

// Both times are in tenths of a second: an interval of 30 seconds is sensed as a duration of 301,
// and 29 seconds on the clock as 290 elapsed.
struct Maintenance {
  uint32_t duration = 0;
  uint32_t elapsed = 0;
  std::set<unsigned> blinking;  // entry indexes with bit 0
};

// Puts the lowest byte first: 2D 01 00 00 gives 0x12D, which is 301. The casts come before the
// shifts so that the top byte is not shifted into the sign bit of an int.
uint32_t Little32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The controller's maintenance block, read apart from the operation.
Maintenance Sense(const DevicePtr& controller) {
  Maintenance m;
  SenseControllerCommand<SenseMaintenanceTrait> sense(0, 0);
  // The block changes with the clock and with each blink, so a cached answer could show an earlier
  // state.
  sense.SetCacheBypass(1);
  EXPECT_TRUE(sense.Perform(dynamic_cast<Schema::ArrayController&>(*controller)));
  const uint8_t* block = sense.GetData();
  const size_t size = sense.GetDataSize();
  m.duration = Little32(block);
  m.elapsed = Little32(block + 4);
  // Bytes 264 and 265 hold the offset of an extended entry table, low byte first. Zero means there
  // is none, and the 256 entries at bytes 8 to 263 are used. An extended table runs to the end of
  // the data, so its offset must lie within the size or the count would wrap around.
  const size_t extended = size_t(block[264]) | size_t(block[265]) << 8;
  const size_t at = extended != 0 ? extended : 8;
  const size_t count = extended != 0 ? size - extended : 256;
  for (size_t i = 0; i < count; ++i) {
    // Bit 0 alone says that an entry blinks; the other bits are ignored. The position in the table
    // becomes the entry index.
    if (block[at + i] & 1) m.blinking.insert(unsigned(i));
  }
  return m;
}

// Drives 0 to 2 carry one RAID 5 volume with drive 3 as its spare, while the tests also use drives
// outside the array, such as 4, 5 and 6. The enclosure is added so that blinking can be tested
// through an enclosure device too.
json BlinkEstate(const std::string& serial) {
  json estate = Estate(
      serial, json::array({DiscoveryTest::ArrayOf(
                  {0, 1, 2}, json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 2000000}}}), {3})}));
  estate["controllers"][0]["enclosures"] = json::array({{{"port", "1I"},
                                                         {"box", 1},
                                                         {"bays", 12},
                                                         {"vendor", "VELKA"},
                                                         {"product", "BASTRION 12LFF"},
                                                         {"firmware", "1.06"},
                                                         {"serialNumber", "ENC-" + serial}}});
  return estate;
}

Core::OperationReturn BlinkOn(const DevicePtr& device, const Arguments& arguments) {
  const Common::shared_ptr<Core::DeviceOperation> blink = Offered(device, "OPERATION_WRITE_DEVICE_BLINK");
  EXPECT_NE(nullptr, blink.Get());
  // EXPECT_NE does not leave the function, so a missing operation is turned into a failure result
  // here before it could be dereferenced.
  if (blink.Get() == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  return PerformWith(device, blink, arguments);
}

// Blinks through six kinds of device in turn without concatenating, so each blink replaces the one
// before and the sensed set must match exactly. The last case, the controller, leaves eight drives
// blinking for the clock checks after the loop.
TEST(DeviceBlink, EachDeviceBlinksItsDrivesAndTheClockEndsIt) {
  LoadAndDiscover(BlinkEstate("BLINK-01"));
  const DevicePtr controller = Find("AC:BLINK-01");
  ASSERT_NE(nullptr, controller.Get());
  const struct {
    std::string device;
    std::set<unsigned> entries;
  } cases[] = {
      {"AC:BLINK-01,PD:5", {5}},
      {"AC:BLINK-01,A:0", {0, 1, 2, 3}},
      // RAID 5: its spares too.
      {"AC:BLINK-01,LD:0", {0, 1, 2, 3}},
      {"AC:BLINK-01,DC:001I", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"enclosure", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"AC:BLINK-01", {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    // The word "enclosure" in the table is a marker and not a unique ID: that device is looked up
    // by its type below the controller.
    const std::vector<DevicePtr> enclosures =
        DiscoveryTest::ChildrenOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
    const DevicePtr device =
        c.device == "enclosure" ? (enclosures.empty() ? DevicePtr() : enclosures[0]) : Find(c.device);
    ASSERT_NE(nullptr, device.Get());
    const Core::OperationReturn result = BlinkOn(device, {{"ATTR_NAME_BLINK_INTERVAL", "30"}});
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    const Maintenance m = Sense(controller);
    // The duration is ten times the interval plus one: 30 * 10 + 1 = 301.
    EXPECT_EQ(301u, m.duration);
    EXPECT_EQ(0u, m.elapsed);
    EXPECT_EQ(c.entries, m.blinking);
  }
  // After 29 seconds 290 of the 301 tenths have passed and the drives still blink. Two more
  // seconds make 310, past the duration, and the set must be empty.
  Control::AdvanceClock(29 * 1000);
  EXPECT_EQ(290u, Sense(controller).elapsed);
  EXPECT_EQ(8u, Sense(controller).blinking.size());
  Control::AdvanceClock(2 * 1000);
  EXPECT_TRUE(Sense(controller).blinking.empty());
}

// Concatenating joins the drives of both requests, and the duration follows the newer one: 60
// seconds for drive 6, then 10 seconds for the array, leaves drives 0 to 3 and 6 with 10 * 10 + 1
// = 101.
TEST(DeviceBlink, AddingAndStoppingDrivesOfARunningBlink) {
  LoadAndDiscover(BlinkEstate("BLINK-02"));
  const DevicePtr controller = Find("AC:BLINK-02");
  ASSERT_THAT(BlinkOn(Find("AC:BLINK-02,PD:6"), {{"ATTR_NAME_BLINK_INTERVAL", "60"}}), Succeeded());
  ASSERT_THAT(BlinkOn(Find("AC:BLINK-02,A:0"), {{"ATTR_NAME_BLINK_INTERVAL", "10"},
                                                {"ATTR_NAME_CONCATENATE", "ATTR_VALUE_CONCATENATE_TRUE"}}),
              Succeeded());
  Maintenance m = Sense(controller);
  EXPECT_EQ((std::set<unsigned>{0, 1, 2, 3, 6}), m.blinking);
  EXPECT_EQ(101u, m.duration);
  // Five seconds are sensed as 50 elapsed. That makes it visible below that stopping drive 1
  // neither restarts the time nor changes the duration of 101.
  Control::AdvanceClock(5 * 1000);
  // Stopping one drive keeps the others and the time.
  ASSERT_THAT(BlinkOn(Find("AC:BLINK-02,PD:1"), {{"ATTR_NAME_BLINK_INTERVAL", "0"},
                                                 {"ATTR_NAME_CONCATENATE", "ATTR_VALUE_CONCATENATE_TRUE"}}),
              Succeeded());
  m = Sense(controller);
  EXPECT_EQ((std::set<unsigned>{0, 2, 3, 6}), m.blinking);
  EXPECT_EQ(101u, m.duration);
  EXPECT_EQ(50u, m.elapsed);
  // Interval 0 without concatenating replaces the blink with a blink of none
  // but the selected drive, at once over.
  ASSERT_THAT(BlinkOn(Find("AC:BLINK-02,PD:2"), {{"ATTR_NAME_BLINK_INTERVAL", "0"}}), Succeeded());
  // An interval of 0 gives 0 * 10 + 1 = 1, the shortest duration.
  EXPECT_EQ(1u, Sense(controller).duration);
}

TEST(DeviceBlink, IntervalsAtAndPastTheirLimits) {
  LoadAndDiscover(BlinkEstate("BLINK-03"));
  const DevicePtr controller = Find("AC:BLINK-03");
  const DevicePtr drive = Find("AC:BLINK-03,PD:4");
  // Starts a blink with a duration of 5 * 10 + 1 = 51, which the refused cases below must leave as
  // it is.
  ASSERT_THAT(BlinkOn(drive, {{"ATTR_NAME_BLINK_INTERVAL", "5"}}), Succeeded());
  // The order of the rows matters: the refused intervals come first and expect the untouched 51,
  // and the two accepted ones, which change the duration, come last. 86400 is the largest interval
  // taken and gives 864001, while 86401 is refused. The other rows cover the top of the 32-bit
  // range, a negative number, trailing letters and empty text.
  const struct {
    const char* interval;  // nullptr: no argument
    const char* status;
    uint32_t duration;  // as sensed afterwards
  } cases[] = {
      {nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", 51},
      {"86401", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 51},
      {"4294967295", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 51},
      {"-1", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 51},
      {"12s", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 51},
      {"", "ATTR_VALUE_STATUS_ARGUMENT_INVALID", 51},
      {"86400", "ATTR_VALUE_STATUS_SUCCESS", 864001},
      {"0", "ATTR_VALUE_STATUS_SUCCESS", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval ? c.interval : "(none)");
    Arguments arguments;
    // A null interval leaves the argument out altogether, which is reported as missing, whereas an
    // empty string is passed on and reported as invalid.
    if (c.interval != nullptr) arguments.push_back({"ATTR_NAME_BLINK_INTERVAL", c.interval});
    const Core::OperationReturn result = BlinkOn(drive, arguments);
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS")) << Describe(result);
    if (!result.IsSuccess())
      EXPECT_EQ("ATTR_NAME_BLINK_INTERVAL", ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
    EXPECT_EQ(c.duration, Sense(controller).duration);
  }
}

// Drive 5 is blinked under three controller setups to see which entry it takes. It is entry 5 with
// the SAS feature, for 128 as well as 256 drives, and entry 133, which is 128 + 5, without it.
TEST(DeviceBlink, EntryIndexesFollowTheControllersFeaturesAndSize) {
  const struct {
    const char* serial;
    bool sas;
    unsigned maxPhysicalDrives;
    unsigned entry;  // of drive 5
  } cases[] = {
      {"BLINK-SAS", true, 128, 5},
      {"BLINK-OLD", false, 128, 133},
      {"BLINK-BIG", true, 256, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    json estate = BlinkEstate(c.serial);
    // These settings belong to the simulated controller and must be in the estate before it is
    // loaded and discovered.
    estate["controllers"][0]["sas"] = c.sas;
    estate["controllers"][0]["maxPhysicalDrives"] = c.maxPhysicalDrives;
    LoadAndDiscover(estate);
    const DevicePtr controller = Find(std::string("AC:") + c.serial);
    const Core::OperationReturn result =
        BlinkOn(Find(std::string("AC:") + c.serial + ",PD:5"), {{"ATTR_NAME_BLINK_INTERVAL", "1"}});
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    EXPECT_EQ(std::set<unsigned>{c.entry}, Sense(controller).blinking);
  }
}

TEST(DeviceBlink, TheDescriptionAndTheRemoteFilter) {
  LoadAndDiscover(BlinkEstate("BLINK-04"));
  const DevicePtr drive = Find("AC:BLINK-04,PD:0");
  // The operation is created directly instead of being taken from a device, so the same object can
  // be asked about the local drive and the remote device.
  Common::shared_ptr<Core::DeviceOperation> blink(new Operations::WriteDeviceBlink());
  const Common::shared_ptr<Core::Capability> description = blink->GetCapabilities(drive);
  EXPECT_EQ(std::vector<std::string>{"0"}, DiscoveryTest::Defaults(description, "ATTR_NAME_BLINK_INTERVAL"));
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_CONCATENATE_FALSE", "ATTR_VALUE_CONCATENATE_TRUE"}),
            DiscoveryTest::Offered(description, "ATTR_NAME_CONCATENATE"));
  EXPECT_EQ("", UnavailableReason(drive, blink));
  // A bare root device marked as remote is enough for this check: the location must make the
  // operation not applicable, while the local drive above gets no reason.
  const DevicePtr remote = DiscoveryTest::MakeRoot();
  remote->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(remote, blink));
}

}  // namespace
