// The diagnostics' own controller command and drive-map filters, the reads
// they share with other subsystems answered by the simulated controller, and
// a logged-in list whose count the command refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/DiagnosticDriveMaps.h"
#include "diagnostics/DrivemapFilters.h"
#include "diagnostics/LoggedInDevices.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/ArrayController.h"
#include "schema/PhysicalDrive.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiscoveryTest;
using nlohmann::json;

namespace {

// A controller transport that answers the logged-in read with a scripted
// header count (big-endian) and records each request's length.
class LoggedInController : public BMICDevice {
 public:
  // The header is the whole scripted reply and may be shorter than what a request asks for.
  explicit LoggedInController(std::vector<uint8_t> header, bool failFirst = false)
      : m_header(std::move(header)), m_failFirst(failFirst) {}
  uint8_t GetFlag() override { return 0; }
  uint16_t GetMaxLogicalDrives() override { return 32; }
  uint16_t GetMaxPhysicalDrives() override { return 128; }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  // Sizes set here are dropped, and the getter keeps answering 0.
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}
  // Each request is recorded before its outcome is decided, so failed attempts appear in the lists
  // too.
  bool Send(BmicRequest& request) override {
    lengths.push_back(request.length);
    blockNumbers.push_back(request.blockNumber);
    opcodes.push_back(request.opcode);
    // The flag holds for every request and not just the first, so a retry would fail as well.
    if (m_failFirst) {
      request.scsiStatus = 2;
      request.commandStatus = 1;
      return false;
    }
    uint8_t* data = static_cast<uint8_t*>(request.data);
    // The smaller of both lengths is copied. On a 56-byte list read just the 8 header bytes are
    // written, and the rest of the buffer stays as the command left it.
    std::memcpy(data, m_header.data(), std::min<size_t>(m_header.size(), request.length));
    return true;
  }

  // The three lists grow together, one entry for each Send, so the same index in each describes
  // the same request.
  std::vector<uint32_t> lengths;
  std::vector<uint32_t> blockNumbers;
  std::vector<uint8_t> opcodes;

 private:
  std::vector<uint8_t> m_header;
  bool m_failFirst;
};

TEST(GetLoggedInDevices, ReadsTheHeaderThenTheAnnouncedList) {
  // The first four header bytes are the count, high byte first, and the list read asks for 8 + 16
  // * count bytes: three initiators give 56. A count of zero still leads to a second read of 8
  // bytes. The target goes into the top byte of the block number. For 0xFFFFFFF0 entries the
  // length no longer fits 32 bits, and {0, 1, 0, 0} is 65536; both stop after the header.
  const struct {
    const char* what;
    uint8_t target;
    std::vector<uint8_t> header;
    bool succeeds;
    std::vector<uint32_t> lengths;
    uint32_t blockNumber;
  } cases[] = {
      {"nobody logged in", 0, {0, 0, 0, 0, 0, 0, 0, 0}, true, {8, 8}, 0},
      {"three initiators, target 1", 1, {0, 0, 0, 3, 0, 0, 0, 48}, true, {8, 56}, 1u << 24},
      {"a count near 2^32 is refused", 0, {0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0}, false, {8}, 0},
      {"a count just past the cap", 0, {0, 1, 0, 0, 0, 0, 0, 0}, false, {8}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedInController device(c.header);
    GetLoggedInDevices command(c.target, 0);
    // Before any reply the size is 2040, which is the header and 127 entries of 16 bytes.
    EXPECT_EQ(2040u, command.GetDataSize());
    // Without retries each read is sent once, so the recorded lengths can be compared exactly.
    command.SetRetryLimit(0);
    EXPECT_EQ(c.succeeds, command.Perform(device));
    EXPECT_EQ(c.lengths, device.lengths);
    for (uint32_t blockNumber : device.blockNumbers) EXPECT_EQ(c.blockNumber, blockNumber);
    for (uint8_t opcode : device.opcodes) EXPECT_EQ(0xD8, opcode);
    if (c.succeeds) {
      // After a success the size is that of the list read and no longer the initial 2040.
      EXPECT_EQ(c.lengths.back(), command.GetDataSize());
    } else {
      // The transport reported success for the header, so the refusal has to come from the
      // command's own check of the count.
      EXPECT_EQ(SCSIStatus::kInvalidReply, command.GetLowLevelStatus());
    }
  }

  LoggedInController refusing({0, 0, 0, 1}, true);
  GetLoggedInDevices failing(0);
  failing.SetRetryLimit(0);
  EXPECT_FALSE(failing.Perform(refusing));
  // When the header read fails no list is requested, and the transport's SCSI status stays
  // readable from the command.
  EXPECT_EQ((std::vector<uint32_t>{8}), refusing.lengths);
  EXPECT_EQ(2, failing.GetScsiStatus());
}

// The storage system's controller lists the hosts logged in on each port.
TEST(GetLoggedInDevices, ListsTheSimulatedStorageSystemsLoggedInHosts) {
  json controller = {{"serialNumber", "R-1"},
                     {"paths", json::array({{{"host", "controller:0"}, {"port", 0}}})}};
  json estate = {{"controllers", json::array({Controller("PENRITH", "LOCAL-1", 3)})},
                 {"storageSystems", json::array({{{"productId", "TALLIS SAS 6000 "},
                                                  {"chassisSerialNumber", "BOX-9"},
                                                  {"controllers", json::array({controller})}}})}};
  // Hosts without a port are listed on port 0. The second is not logged in and must be left out,
  // which leaves the first and fourth for target 0 and the third for target 1.
  estate["storageSystems"][0]["hosts"] = json::array({{{"wwn", "10000090FA0A0B01"}},
                                                      {{"wwn", "10000090FA0A0B02"}, {"loggedIn", false}},
                                                      {{"wwn", "10000090FA0A0B03"}, {"port", 1}},
                                                      {{"wwn", "10000090FA0A0B04"}}});
  Load(estate);
  const DevicePtr root = KeptRoot();
  Perform<Operations::DiscoverStorageSystem>(root);
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  // The cast to a reference throws if the discovered system is not a command transport, so the
  // test stops here and not on a null pointer.
  BMICDevice& bmic = dynamic_cast<BMICDevice&>(*system);

  const struct {
    uint8_t target;
    std::vector<std::string> wwns;
  } cases[] = {{0, {"10000090FA0A0B01", "10000090FA0A0B04"}}, {1, {"10000090FA0A0B03"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.target));
    GetLoggedInDevices command(c.target);
    ASSERT_TRUE(command.Perform(bmic));
    // Two hosts give 8 + 32 = 40 bytes and one gives 24.
    ASSERT_EQ(8 + 16 * c.wwns.size(), command.GetDataSize());
    const uint8_t* data = command.GetData();
    // Byte 3 is the low byte of the count, which is enough for numbers this small.
    EXPECT_EQ(c.wwns.size(), size_t(data[3]));
    for (size_t i = 0; i < c.wwns.size(); ++i) {
      // Each entry takes 16 bytes, and its first eight are the host's WWN.
      EXPECT_EQ(c.wwns[i], Discovery::HexText(data + 8 + 16 * i, 8).CStr()) << i;
    }
  }
  // No target 2 is set up on this controller, so the read must fail and not return an empty list.
  GetLoggedInDevices third(2);
  EXPECT_FALSE(third.Perform(bmic));
}

// The reads the diagnostics share with discovery and the information reads,
// as the simulated controller answers them.
TEST(DiagnosticReads, TheSimulatedControllerAnswersEachRead) {
  json controller = Controller("PENRITH", "D-RD-01", 3);
  controller["enclosures"] = json::array({{{"port", "1I"}, {"box", 1}, {"bays", 8}}});
  json drives = json::array();
  for (unsigned number = 0; number < 4; ++number)
    drives.push_back({{"number", number}, {"port", "1I"}, {"box", 1}});
  // Drive 2 is the one with a tripped state, so its number is the only index expected among the
  // flags below.
  drives[2]["wear"] = {{"smartTrip", true}};
  controller["physicalDrives"] = drives;
  DevicePtr device = LoadOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  BMICDevice& bmic = dynamic_cast<BMICDevice&>(*device);

  SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> identify(0, 0);
  EXPECT_TRUE(identify.Perform(bmic));
  EXPECT_EQ(2048u, identify.GetDataSize());
  SenseControllerCommand<SenseBusParametersTrait> bus(0, 0);
  EXPECT_TRUE(bus.Perform(bmic));
  SenseControllerCommand<SenseSubsystemInformationTrait> subsystem(0, 0);
  EXPECT_TRUE(subsystem.Perform(bmic));
  EXPECT_LE(1600u, subsystem.GetDataSize());

  SenseControllerCommand<SenseMNPStatusTrait> status(0, 0);
  ASSERT_TRUE(status.Perform(bmic));
  EXPECT_EQ(512u, status.GetDataSize());

  SenseControllerCommand<SenseMNPViolationsTrait> violations(0, 0);
  ASSERT_TRUE(violations.Perform(bmic));
  // The flags are read through the controller as well as the reply: there is one entry for each
  // physical drive it can have, 128 here and 300 in the next test.
  ThresholdViolationFlagsArray flags(bmic, violations.WholeBlock());
  ASSERT_EQ(128u, flags.BitCount());
  std::vector<size_t> flagged;
  for (size_t i = 0; i < flags.BitCount(); ++i) {
    // An entry is a byte indexed by drive number, and any non-zero value counts as a violation.
    if (flags.EntryAddress(i)[0] != 0) flagged.push_back(i);
  }
  EXPECT_EQ((std::vector<size_t>{2}), flagged);
}

TEST(DiagnosticReads, ViolationFlagsOfALargeControllerLieBehindTheStructure) {
  json controller = Controller("PENRITH", "D-RD-02", 3);
  // With more than 128 drives the flags follow the 512-byte structure, one byte each, which makes
  // the reply 512 + 300 = 812 bytes long.
  controller["maxPhysicalDrives"] = 300;
  json drives = json::array();
  // These drives are given by bay without a number, so the test counts the flags and does not name
  // their indexes.
  for (unsigned bay = 1; bay <= 2; ++bay) drives.push_back({{"bay", bay}, {"wear", {{"smartTrip", true}}}});
  controller["physicalDrives"] = drives;
  DevicePtr device = LoadOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  BMICDevice& bmic = dynamic_cast<BMICDevice&>(*device);
  SenseControllerCommand<SenseMNPViolationsTrait> violations(0, 0);
  ASSERT_TRUE(violations.Perform(bmic));
  EXPECT_EQ(512u + 300u, violations.GetDataSize());
  ThresholdViolationFlagsArray flags(bmic, violations.WholeBlock());
  ASSERT_EQ(300u, flags.BitCount());
  size_t flagged = 0;
  // Adds up the flag values themselves, so 2 is reached with two flags of exactly 1.
  for (size_t i = 0; i < flags.BitCount(); ++i) flagged += flags.EntryAddress(i)[0];
  EXPECT_EQ(2u, flagged);
}

TEST(DrivemapFilters, AskTheFirstArrayControllerAtOrBelowTheDevice) {
  DevicePtr controller = LoadOneController(OneControllerEstate(Controller("PENRITH", "D-FL-01", 3)));
  ASSERT_NE(nullptr, controller.Get());
  // A drive is published by hand because the estate has none, and the filters need a device below
  // the controller to be asked about.
  Discovery::PublishChild(*controller, new Schema::PhysicalDrive(nullptr, 4, 2));
  const DevicePtr drive = ChildWith(controller, "ATTR_NAME_DEVICE_NUMBER", "4");
  ASSERT_NE(nullptr, drive.Get());
  const DevicePtr root = controller->GetParent();
  Schema::ArrayController& array = dynamic_cast<Schema::ArrayController&>(*controller);

  // Both filters are built once and used for all four flag combinations, so an answer kept from an
  // earlier round would fail.
  FilterSmallDrivemapController small;
  FilterExtendedDrivemapController extended;
  // Identify flags as the controller last reported them: bit 7 of byte 41
  // marks a large map, bit 6 of byte 145 the extended one.
  for (const bool smallMap : {true, false}) {
    for (const bool extendedMap : {true, false}) {
      SCOPED_TRACE(std::string(smallMap ? "small map" : "large map") + (extendedMap ? ", extended" : ""));
      // Starts from zero in each round, so no other flag is set and nothing carries over from the
      // round before.
      _IDENTIFY_CONTROLLER identify = {};
      reinterpret_cast<uint8_t*>(&identify)[41] = smallMap ? 0x00 : 0x80;
      reinterpret_cast<uint8_t*>(&identify)[145] = extendedMap ? 0x40 : 0x00;
      // Has to come before the filters are applied, as they answer from the flags stored in the
      // controller.
      array.SetFeatureFlags(identify);
      // The search goes downwards from the device asked about. The root therefore gives the
      // controller's answer, while the drive finds no controller below itself and is refused by
      // both filters, whatever its parent supports.
      const struct {
        const char* what;
        DevicePtr device;
        bool small;
        bool extended;
      } cases[] = {
          {"the controller", controller, smallMap, extendedMap},
          {"the tree's root above it", root, smallMap, extendedMap},
          {"a drive below it", drive, false, false},
      };
      for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Core::FilterReturn a = small.Apply(c.device);
        EXPECT_EQ(c.small, a.IsAvailable());
        // The reason must be empty when the filter lets the device through, so a reason left
        // behind on success fails too.
        EXPECT_EQ(c.small ? "" : "ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SMALL_DRIVEMAP_CONTROLLER",
                  std::string(a.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr()));
        const Core::FilterReturn b = extended.Apply(c.device);
        EXPECT_EQ(c.extended, b.IsAvailable());
        EXPECT_EQ(c.extended ? "" : "ATTR_VALUE_UNAVAILABLE_REASON_EXTENDED_DRIVEMAP_NOT_SUPPORTED",
                  std::string(b.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr()));
      }
    }
  }
}

}  // namespace
