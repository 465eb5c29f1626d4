// The configuration-data read over a simulated controller: drives grouped by
// what their reserved sectors hold, the commands it sends (and where their
// blocks pass 2^32), the drives a failure leaves out, where the area lies,
// and where the read is offered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/Convert.h"
#include "diagnostics/ReadConfigurationData.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/PhysicalDriveDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "selk/Transports.h"
#include "selksim/CallLog.h"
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

// Drives 0-3 hold one array (drive 3 a spare); drives with their reserved
// area sizes given; every drive but those listed as missing in the tree.
DevicePtr RisController(const std::vector<json>& drives, const std::vector<uint16_t>& missing = {}) {
  json controller = Controller("PENRITH", "RIS-1", 3);
  controller["physicalDrives"] = drives;
  // One RAID 5 logical drive over drives 0 to 2, with drive 3 as the spare; a drive numbered 4 or
  // higher in the list belongs to no array.
  controller["arrays"] = json::array(
      {ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"number", 0}, {"blocks", 20000}}}), {3})});
  const DevicePtr device = LoadOneController(OneControllerEstate(controller));
  // A failed load is handed back as an empty pointer, so callers assert on Get() before they use
  // the device.
  if (device.Get() == nullptr) return device;
  Perform<Operations::DiscoverPhysicalDrive>(device);
  // Removal has to follow discovery, which is what puts the drives in the tree. The controller
  // still has such a drive in its array, so the operation meets a member it has no device for.
  for (uint16_t number : missing) {
    const DevicePtr drive = ChildWith(device, "ATTR_NAME_DEVICE_NUMBER", std::to_string(number));
    if (drive.Get() != nullptr) device->RemoveDevice(drive);
  }
  // The count covers the drives given, the removed ones included: six in the grouping test, where
  // five are left in the tree. The operation's filter turns a count of 0 away.
  device->SetAttribute(
      Core::Attribute("ATTR_NAME_PHYSICAL_DRIVE_COUNT", Common::ToString(uint32_t(drives.size()))));
  return device;
}

// The reserved area lies at the end of the drive. With the default of 16777216 blocks, an area of
// 64 starts at block 16777152.
json RisDrive(unsigned number, uint32_t risBlocks, uint64_t blocks = 1u << 24) {
  return {{"number", number}, {"risBlocks", risBlocks}, {"blocks", blocks}};
}

// One CONFIGURATION_DATA node reduced to the attribute texts the tests compare. A field stays
// empty when its member is absent.
struct RisGroup {
  std::string devices;
  std::string signature;
  std::string size;
};

// Keeps the groups in tree order. A result without diagnostic data gives an empty list, which the
// callers' size checks then catch.
std::vector<RisGroup> RisGroups(const Core::OperationReturn& result) {
  std::vector<RisGroup> groups;
  const NodePtr root = DiagnosticRoot(result);
  if (root.Get() == nullptr) return groups;
  for (const NodePtr& group : Children(root)) {
    RisGroup g;
    for (const NodePtr& member : Children(group)) {
      // Members are picked by name and others are passed over; the grouping test checks the exact
      // member list.
      const std::string name = Attr(member, "ATTR_NAME_NAME");
      if (name == "wDeviceNumber") g.devices = Attr(member, "ATTR_NAME_VALUE");
      if (name == "sRISSignature") g.signature = Attr(member, "ATTR_NAME_VALUE");
      if (name == "bBuffer") g.size = Attr(member, "ATTR_NAME_SIZE");
    }
    groups.push_back(g);
  }
  return groups;
}

// The READs sent since the log was cleared: "10:lba+blocks" or "16:lba+blocks".
std::vector<std::string> RisReads() {
  std::vector<std::string> reads;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    // 0x28 is READ(10) and 0x88 is READ(16). Other commands the operation sends, such as the
    // identify, are left out of the list.
    if (call.cdb.empty() || (call.cdb[0] != 0x28 && call.cdb[0] != 0x88)) continue;
    const bool wide = call.cdb[0] == 0x88;
    uint64_t lba = 0;
    // The block address is big-endian from byte 2, four bytes long in READ(10) and eight in
    // READ(16): 00 FF FF F0 becomes 16777200.
    for (size_t i = 0; i < (wide ? 8u : 4u); ++i) lba = lba << 8 | call.cdb[2 + i];
    // The transfer length is big-endian too, in bytes 10 to 13 of the wide form and bytes 7 to 8
    // of the narrow one.
    const uint32_t blocks =
        wide ? uint32_t(call.cdb[10]) << 24 | call.cdb[11] << 16 | call.cdb[12] << 8 | call.cdb[13]
             : uint32_t(call.cdb[7]) << 8 | call.cdb[8];
    reads.push_back((wide ? "16:" : "10:") + std::to_string(lba) + "+" + std::to_string(blocks));
  }
  return reads;
}

bool RisEqual(const RisGroup& a, const RisGroup& b) {
  return a.devices == b.devices && a.signature == b.signature && a.size == b.size;
}

TEST(ConfigurationData, GroupsTheDrivesByWhatTheirAreasHold) {
  // Drives 0 and 1 hold the same data but for their own numbers in byte 0
  // and the last two bytes; drive 2's area is longer, drive 3's passes the
  // read limit; drive 4 is in no array; drive 5 is not in the tree.
  const DevicePtr controller = RisController({RisDrive(0, 64), RisDrive(1, 64), RisDrive(2, 72),
                                              RisDrive(3, 4096), RisDrive(4, 64), RisDrive(5, 64)},
                                             {5});
  ASSERT_NE(nullptr, controller.Get());
  const Core::OperationReturn result = Perform<Operations::ReadConfigurationData>(controller);
  ASSERT_THAT(result, Succeeded());
  const NodePtr root = DiagnosticRoot(result);
  ASSERT_NE(nullptr, root.Get());
  EXPECT_TRUE(Keys(root).empty());
  // Groups are compared by index, so their order is part of the expectation. Sizes are in bytes:
  // 64 blocks make 32768, and drive 3's 4096 blocks are cut to 2048, which makes 1048576. Drive 5,
  // which has no device, still gets a group with an empty buffer, while drive 4 must appear in
  // none.
  const std::vector<RisGroup> expected = {
      {"0x0005", "", "0"},
      {"0x0003", "VTSR_RIS", std::to_string(2048 * 512)},
      {"0x0002", "VTSR_RIS", std::to_string(72 * 512)},
      {"0x0000 0x0001", "VTSR_RIS", std::to_string(64 * 512)},
  };
  const std::vector<RisGroup> groups = RisGroups(result);
  // Asserted before the loop, which indexes both lists by the same i.
  ASSERT_EQ(expected.size(), groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    EXPECT_TRUE(RisEqual(expected[i], groups[i]))
        << i << ": " << groups[i].devices << " " << groups[i].signature << " " << groups[i].size;
  }

  const NodePtr shared = Children(root).back();
  EXPECT_EQ("CONFIGURATION_DATA", Attr(shared, "ATTR_NAME_NAME"));
  EXPECT_EQ((std::vector<std::string>{"wDeviceNumber", "sRISSignature", "bBuffer"}), ChildNames(shared));
  const NodePtr devices = Children(shared)[0];
  EXPECT_EQ("WORD []", Attr(devices, "ATTR_NAME_TYPE"));
  // Two drive numbers of two bytes each.
  EXPECT_EQ("4", Attr(devices, "ATTR_NAME_SIZE"));
  std::vector<std::string> indexes;
  for (const NodePtr& index : Children(devices))
    indexes.push_back(Attr(index, "ATTR_NAME_VALUE") + ":" +
                      SubMap(index, "ATTR_NAME_ASSOCIATION").at(0).second);
  EXPECT_EQ((std::vector<std::string>{"0:0", "1:1"}), indexes);
  // The bytes: byte 0 cleared, the signature at 8.
  const std::string bytes = Attr(Children(shared)[2], "ATTR_NAME_VALUE");
  // Each byte takes five characters, "0x", two digits and a space, so 80 characters show the first
  // 16 bytes.
  EXPECT_EQ("0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x56 0x54 0x53 0x52 0x5F 0x52 0x49 0x53 ",
            bytes.substr(0, 80));
  // The last two bytes, which differ from drive to drive, are cleared like byte 0; otherwise
  // drives 0 and 1 could not share one buffer. The text ends without a trailing space.
  EXPECT_EQ(" 0x00 0x00", bytes.substr(bytes.size() - 10));
  for (const NodePtr& member : Children(shared)) EXPECT_FALSE(Has(member, "ATTR_NAME_OFFSET"));
}

// A storage system reads the drives behind its controller the same way.
TEST(ConfigurationData, AStorageSystemGroupsItsDrives) {
  // Three drives, of which the RAID 1 array uses two. The system's controller is reached through
  // "controller:0", the local controller loaded beside it below.
  json system = {
      {"productId", "KESTREL 2000    "},
      {"chassisSerialNumber", "RIS-BOX"},
      {"physicalDrives", json::array({RisDrive(0, 16), RisDrive(1, 16), RisDrive(2, 16)})},
      {"arrays", json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}, {"number", 0}}}))})},
      {"controllers", json::array({{{"serialNumber", "RIS-R"},
                                    {"paths", json::array({{{"host", "controller:0"}, {"port", 0}}})}}})}};
  Load({{"controllers", json::array({Controller("PENRITH", "RIS-LOCAL", 3)})}, {"storageSystems", {system}}});
  const DevicePtr root = KeptRoot();
  Perform<Operations::DiscoverStorageSystem>(root);
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_EQ(1u, systems.size());
  // Its controller (whose features tell how drives are addressed), then
  // its drives.
  Perform<Operations::DiscoverArrayController>(systems[0]);
  ASSERT_EQ(1u, ChildrenOfType(systems[0], "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").size());
  Perform<Operations::DiscoverPhysicalDrive>(systems[0]);
  const Core::OperationReturn result = Perform<Operations::ReadConfigurationData>(systems[0]);
  ASSERT_THAT(result, Succeeded());
  const std::vector<RisGroup> groups = RisGroups(result);
  ASSERT_EQ(1u, groups.size());  // drive 2 is in no array
  EXPECT_EQ("0x0000 0x0001", groups[0].devices);
  EXPECT_EQ("VTSR_RIS", groups[0].signature);
  EXPECT_EQ(std::to_string(16 * 512), groups[0].size);
}

// The area starts at the drive's size less the area's: 16777216 - 16 = 16777200, read as two times
// eight blocks, while an area of 3 goes block by block. The form is chosen for each read by where
// it ends. On a drive of 2^32 + 4 blocks the first read covers 4294967284 to 4294967291 and stays
// narrow; the second starts at 4294967292, runs past 4294967295 and is wide.
TEST(ConfigurationData, ReadsEightBlocksAtATimeAndWideWherePast2To32) {
  const uint64_t twoTo32 = 1ull << 32;
  const struct {
    const char* what;
    uint32_t risBlocks;
    uint64_t driveBlocks;
    std::vector<std::string> reads;
  } cases[] = {
      {"below 2^32", 16, 1u << 24, {"10:16777200+8", "10:16777208+8"}},
      {"single blocks", 3, 1u << 24, {"10:16777213+1", "10:16777214+1", "10:16777215+1"}},
      {"at 2^32",
       16,
       twoTo32 + 16,
       {"16:" + std::to_string(twoTo32) + "+8", "16:" + std::to_string(twoTo32 + 8) + "+8"}},
      {"ending at 2^32 - 1", 16, twoTo32, {"10:4294967280+8", "10:4294967288+8"}},
      {"across 2^32", 16, twoTo32 + 4, {"10:4294967284+8", "16:4294967292+8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drives 1 to 3 are taken out of the tree, so the READs in the log are drive 0's alone. As
    // array members they still form the group without data.
    const DevicePtr controller = RisController(
        {RisDrive(0, c.risBlocks, c.driveBlocks), RisDrive(1, 64), RisDrive(2, 64), RisDrive(3, 64)},
        {1, 2, 3});
    ASSERT_NE(nullptr, controller.Get());
    // Cleared after loading and discovery, so that the log holds what this operation sends.
    SelkSim::Control::ClearCallLog();
    const Core::OperationReturn result = Perform<Operations::ReadConfigurationData>(controller);
    ASSERT_THAT(result, Succeeded());
    EXPECT_EQ(c.reads, RisReads());
    const std::vector<RisGroup> groups = RisGroups(result);
    ASSERT_EQ(2u, groups.size());
    EXPECT_EQ("0x0001 0x0002 0x0003", groups[0].devices);  // not in the tree
    EXPECT_EQ("0x0000", groups[1].devices);
    EXPECT_EQ("VTSR_RIS", groups[1].signature);
  }
}

// A READ the drive refuses, or one that underruns with CHECK CONDITION,
// leaves the drive out; an identify the controller refuses answers failure.
TEST(ConfigurationData, FailedReadsLeaveTheDriveOut) {
  // Status 1 stands for the refused READ and 2 for the underrun; both must lead to the same
  // result.
  for (uint16_t commandStatus : {uint16_t(1), uint16_t(2)}) {
    SCOPED_TRACE(commandStatus);
    const DevicePtr controller =
        RisController({RisDrive(0, 64), RisDrive(1, 64), RisDrive(2, 64), RisDrive(3, 64)});
    ASSERT_NE(nullptr, controller.Get());
    const DevicePtr drive = ChildWith(controller, "ATTR_NAME_DEVICE_NUMBER", "1");
    ASSERT_NE(nullptr, drive.Get());
    SelkSim::Control::Fault fault;
    fault.commandStatus = commandStatus;
    fault.sense = SelkSim::Control::SenseData(3, 0x11);
    // The fault is armed on drive 1's own handle, so the other drives read normally. The cast to a
    // reference throws if the device is of another type, where a pointer cast would give null.
    ASSERT_TRUE(
        SelkSim::Control::FailNextCommands(dynamic_cast<ConcreteSCSIDevice&>(*drive).GetHandle(), 1, fault));
    const std::vector<RisGroup> groups = RisGroups(Perform<Operations::ReadConfigurationData>(controller));
    // A drive whose read fails appears in no group at all, unlike a drive that is missing from the
    // tree, which is listed with an empty buffer.
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ("0x0000 0x0002 0x0003", groups[0].devices);
  }

  const DevicePtr controller =
      RisController({RisDrive(0, 64), RisDrive(1, 64), RisDrive(2, 64), RisDrive(3, 64)});
  ASSERT_NE(nullptr, controller.Get());
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(5, 0x24);
  // Ties the fault to the identify opcode, so that it is not spent on another command sent to the
  // controller first.
  fault.bmicOpcode = 0x11;
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(dynamic_cast<ConcreteBMICDevice&>(*controller).GetHandle(),
                                                 1, fault));
  const Core::OperationReturn failed = Perform<Operations::ReadConfigurationData>(controller);
  EXPECT_THAT(failed, Failed());
  // A failure carries no partial data: the attribute is absent, not empty.
  EXPECT_FALSE(failed.HasAttribute("ATTR_NAME_DIAGNOSTIC_DATA"));
}

TEST(ConfigurationData, TheAreaLiesWhereTheDriveOrItsControllerSays) {
  const DevicePtr controller =
      RisController({RisDrive(0, 64), RisDrive(1, 64), RisDrive(2, 64), RisDrive(3, 64)});
  ASSERT_NE(nullptr, controller.Get());
  // Identify blocks: one that reports no area (total 100, reserved 300
  // blocks), one that reports its own.
  uint8_t unreported[142] = {};
  const uint32_t total = 100, reserved = 300, size = 0x40000000u;
  std::memcpy(unreported + 4, &total, 4);
  std::memcpy(unreported + 8, &reserved, 4);
  uint8_t own[142] = {};
  // Past 32 bits on purpose: a start cut to 32 bits would come out as 0.
  const uint64_t start = 1ull << 40;
  // Copied with memcpy because offset 130 is not aligned for a 64-bit value.
  std::memcpy(own + 130, &start, 8);
  std::memcpy(own + 138, &size, 4);
  // A block with its own report wins over what the names say. Without one, the storage system or
  // controller name picks the place. Falvorn's start is worked out in 32 bits: 100 - 300 wraps to
  // 4294967096, and adding 207 wraps again to 7. A name outside the known ones gives start 0 and
  // count 0.
  const struct {
    const char* what;
    const char* attribute;
    const char* value;
    const uint8_t* status;
    uint64_t start;
    uint32_t count;
  } cases[] = {
      {"the drive's own report", "ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_DUNMORE", own,
       start, size},
      {"Ombrel", "ATTR_NAME_STORAGE_SYSTEM_NAME", "ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL", unreported, 207,
       111},
      {"Falvorn: total - reserved + 207 in 32 bits", "ATTR_NAME_STORAGE_SYSTEM_NAME",
       "ATTR_VALUE_STORAGE_SYSTEM_NAME_FALVORN", unreported, 7, 84},
      {"Kestrel", "ATTR_NAME_STORAGE_SYSTEM_NAME", "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL", unreported, 207,
       84},
      {"a controller of the group", "ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_BRENNOCK",
       unreported, 145, 62},
      {"nothing known", "ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_PENRITH", unreported, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both names are cleared first, since either can decide the result: the controller was loaded
    // with a name of its own, and the previous case left one behind.
    controller->SetAttribute(Core::Attribute("ATTR_NAME_STORAGE_SYSTEM_NAME", ""));
    controller->SetAttribute(Core::Attribute("ATTR_NAME_CONTROLLER_NAME", ""));
    controller->SetAttribute(Core::Attribute(c.attribute, c.value));
    EXPECT_EQ(c.start, GetRISStartingLBA(c.status, controller.Get()));
    EXPECT_EQ(c.count, GetRISBlockCount(c.status, controller.Get()));
  }
}

TEST(ConfigurationData, OfferedOnLocalDevicesWithDrives) {
  const DevicePtr controller =
      RisController({RisDrive(0, 64), RisDrive(1, 64), RisDrive(2, 64), RisDrive(3, 64)});
  ASSERT_NE(nullptr, controller.Get());
  Operations::ReadConfigurationData operation;
  EXPECT_EQ(Core::DeviceOperation::TYPE_READ, operation.Type());
  // Applies the filter afresh on each call, so the answer follows the attributes as they stand at
  // that moment.
  auto reason = [&]() {
    Core::FilterReturn result = operation.Filter()->Apply(controller);
    return result.IsAvailable() ? std::string("available")
                                : std::string(result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr());
  };
  EXPECT_EQ("available", reason());
  controller->SetAttribute(Core::Attribute("ATTR_NAME_PHYSICAL_DRIVE_COUNT", "0"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_COUNT_ZERO", reason());
  // The count is put back so that the next refusals cannot come from it.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_PHYSICAL_DRIVE_COUNT", "4"));
  controller->SetAttribute(
      Core::Attribute("ATTR_NAME_STORAGE_SYSTEM_NAME", "ATTR_VALUE_STORAGE_SYSTEM_NAME_FALVORN"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", reason());
  // Replaces the name that was refused just above, so that the remote location is what the next
  // refusal rests on.
  controller->SetAttribute(
      Core::Attribute("ATTR_NAME_STORAGE_SYSTEM_NAME", "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL"));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", reason());
}

// VTSR_RIS is looked for at byte 8, the other two at byte 1. The lengths are 24, 27, 28, 28 and 20
// bytes: BRAMBLX fails on its last letter, while the last case has a good signature but is one
// byte too short.
TEST(ConfigurationData, SignaturesNeedMoreThanTwentyBytes) {
  const struct {
    std::string content;
    const char* signature;
  } cases[] = {
      {std::string(8, '\0') + "VTSR_RIS" + std::string(8, '\0'), "VTSR_RIS"},
      {std::string(1, '\0') + "PELION" + std::string(20, '\0'), "PELION"},
      {std::string(1, '\0') + "BRAMBLE" + std::string(20, '\0'), "BRAMBLE"},
      {std::string(1, '\0') + "BRAMBLX" + std::string(20, '\0'), nullptr},
      {std::string(1, '\0') + "PELION" + std::string(13, '\0'), nullptr},  // 20 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.size());
    // The size is passed along because the content starts with a zero byte, where a plain C string
    // would end.
    const char* found = ConfigurationDataSignature(Common::string(c.content.data(), c.content.size()));
    // No signature is a null pointer, which std::string must not be built from, so both sides turn
    // it into "(none)" and compare as text.
    EXPECT_EQ(std::string(c.signature == nullptr ? "(none)" : c.signature),
              std::string(found == nullptr ? "(none)" : found));
  }
}

}  // namespace
