// What the constructors publish and what the classes work out from their own
// data: feature flags, ids built from attributes, device numbers, model tests,
// and the drive identify command.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DiskExtent.h"
#include "schema/DriveGroup.h"
#include "schema/HostBusAdapter.h"
#include "schema/LogicalDrive.h"
#include "schema/NonTessarDevices.h"
#include "schema/PhysicalDrive.h"
#include "schema/RemoteVolume.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "tests/schema/support/SchemaTree.h"
#include "tests/support/OperationResults.h"

using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

using namespace SchemaTest;

// Pairs in the order written, so a row can set attributes in a different order from the one in
// which the id uses them. The value type also takes a whole list, which the SAS address rows need.
typedef std::vector<std::pair<const char*, Core::AttributeValue>> Attributes;

// Copies the text, so the result outlives the temporary that GetUniqueId returns, and comparing it
// with a literal compares characters, not pointers.
std::string Text(const Common::string& text) { return text.CStr(); }

// Checks the flags twice: as the constructor leaves them, then as SetFeatureFlags derives them
// from a block with one field changed.
TEST(ArrayControllerFlags, FollowSingleBitsOfTheIdentifyBlock) {
  ControllerMemory memory;
  FakeArrayController fresh(memory, "K");
  EXPECT_TRUE(fresh.SupportsRaid5());
  // The small drive map flag is false here, yet an all-zero block turns it on in the table below.
  // A controller that was never given a block therefore differs from one given an empty block.
  EXPECT_FALSE(fresh.SupportsTripleMirror() || fresh.SupportsExtendedDriveMap() ||
               fresh.SupportsLargeLogicalDrives() || fresh.SupportsSasFeatures() ||
               fresh.IsSmallDriveMapController() || fresh.SupportsMirrorDrivePairInfo());
  // The type is its only attribute until discovery sets the others.
  Core::AttributeMap::iterator only = fresh.AttributesBegin();
  // Must stop the test when it fails, since the next line dereferences the iterator.
  ASSERT_TRUE(only != fresh.AttributesEnd());
  EXPECT_EQ("ATTR_NAME_TYPE", Text(only->first));
  EXPECT_TRUE(++only == fresh.AttributesEnd());

  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything; each one
    // changes only the block it is handed.
    void (*set)(_IDENTIFY_CONTROLLER&);
    bool (Schema::ArrayController::*flag)() const;
    bool expected;
  };
  // Two flags work in reverse: RAID 5 is on until its bit is set, and the small drive map is on
  // while bit 0x80 of bControllerFlags is clear. The last row sets 0xDF, which is 0xFF without
  // 0x20, so every bit of that byte but the SAS one is on and the flag must still be false.
  const Case cases[] = {
      {"RAID 5 off", [](_IDENTIFY_CONTROLLER& b) { b.dwYetMoreControllerFlags = 1; },
       &Schema::ArrayController::SupportsRaid5, false},
      {"triple mirror", [](_IDENTIFY_CONTROLLER& b) { b.pbFeaturesSupported[5] = 0x02; },
       &Schema::ArrayController::SupportsTripleMirror, true},
      {"extended drive map", [](_IDENTIFY_CONTROLLER& b) { b.bMoreControllerFlags = 0x40; },
       &Schema::ArrayController::SupportsExtendedDriveMap, true},
      {"large logical drives", [](_IDENTIFY_CONTROLLER& b) { b.bMoreControllerFlags = 0x80; },
       &Schema::ArrayController::SupportsLargeLogicalDrives, true},
      {"SAS features", [](_IDENTIFY_CONTROLLER& b) { b.bMoreControllerFlags = 0x20; },
       &Schema::ArrayController::SupportsSasFeatures, true},
      {"mirror drive pairs", [](_IDENTIFY_CONTROLLER& b) { b.bMoreControllerFlags = 0x10; },
       &Schema::ArrayController::SupportsMirrorDrivePairInfo, true},
      {"small drive map: bit clear", [](_IDENTIFY_CONTROLLER&) {},
       &Schema::ArrayController::IsSmallDriveMapController, true},
      {"small drive map: bit set", [](_IDENTIFY_CONTROLLER& b) { b.bControllerFlags = 0x80; },
       &Schema::ArrayController::IsSmallDriveMapController, false},
      {"neighbour bits leave SAS alone", [](_IDENTIFY_CONTROLLER& b) { b.bMoreControllerFlags = 0xDF; },
       &Schema::ArrayController::SupportsSasFeatures, false},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The braces zero the whole block, so the bits a row sets are the only ones on. The "bit
    // clear" row sets nothing and depends on this.
    _IDENTIFY_CONTROLLER block{};
    entry.set(block);
    // A new controller for each row, so that no flag set by an earlier block can carry over.
    FakeArrayController controller(memory, "K");
    controller.SetFeatureFlags(block);
    EXPECT_EQ(entry.expected, (controller.*entry.flag)());
  }

  FakeArrayController failed(memory, "K");
  // One call must publish two attributes: the general status becomes not OK, and the text passed
  // in becomes the controller state.
  failed.SetFailedState("ATTR_VALUE_CONTROLLER_STATE_LOCKED_UP");
  EXPECT_TRUE(failed.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_OK"));
  EXPECT_TRUE(
      failed.HasAttributeValue("ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_LOCKED_UP"));
}

TEST(IdsFromAttributes, HostBusAdaptersAndRemoteVolumes) {
  Core::AttributeList twoAddresses;
  twoAddresses.PushBack(Core::AttributeValue("500A"));
  twoAddresses.PushBack(Core::AttributeValue("500B"));
  struct Case {
    const char* name;
    Attributes attributes;
    const char* id;
  };
  // The port name beats slot and access id, and those two count only as a pair: access id 12
  // without a slot is ignored and the bus is used. In a PCI location a missing domain or device
  // leaves no separator behind, but a missing function still leaves the underscore, so bus 5 alone
  // gives "5_".
  const Case adapters[] = {
      {"port name wins",
       {{"ATTR_NAME_WWN_PORT", "P1"}, {"ATTR_NAME_SLOT", "3"}, {"ATTR_NAME_ACCESS_ID", "12"}},
       "HBA:P1"},
      {"slot and access id", {{"ATTR_NAME_SLOT", "3"}, {"ATTR_NAME_ACCESS_ID", "12"}}, "HBA:3_12"},
      {"access id alone falls through",
       {{"ATTR_NAME_ACCESS_ID", "12"}, {"ATTR_NAME_PCI_BUS", "5"}},
       "HBA:5_"},
      {"first SAS address", {{"ATTR_NAME_SAS_ADDRESS", Core::AttributeValue(twoAddresses)}}, "HBA:500A"},
      {"empty SAS list", {{"ATTR_NAME_SAS_ADDRESS", Core::AttributeValue(Core::AttributeList())}}, "HBA:"},
      {"bus and function", {{"ATTR_NAME_PCI_BUS", "5"}, {"ATTR_NAME_PCI_FUNCTION", "1"}}, "HBA:5_1"},
      {"whole location",
       {{"ATTR_NAME_PCI_DOMAIN", "0"},
        {"ATTR_NAME_PCI_BUS", "5"},
        {"ATTR_NAME_PCI_DEVICE", "0"},
        {"ATTR_NAME_PCI_FUNCTION", "1"}},
       "HBA:0_5_0_1"},
      {"nothing", {}, "HBA:"},
  };
  for (const Case& entry : adapters) {
    SCOPED_TRACE(entry.name);
    Schema::HostBusAdapter adapter(nullptr);
    for (const auto& attribute : entry.attributes)
      adapter.SetAttribute(Core::Attribute(attribute.first, attribute.second));
    EXPECT_EQ(std::string(entry.id), Text(adapter.GetUniqueId()));
  }

  // The parts are joined without separators in a fixed order: unique identifier, bus, target, LUN,
  // disk id. The second row sets the disk id first and still finds it last, as "UBTLD". The volume
  // number is the exception, added as ",V:4" and left out altogether when it is not set.
  const Case volumes[] = {
      {"bus, target, lun and number",
       {{"ATTR_NAME_VOLUME_BUS_ID", "0"},
        {"ATTR_NAME_VOLUME_TARGET_ID", "1"},
        {"ATTR_NAME_VOLUME_LUN_ID", "2"},
        {"ATTR_NAME_VOLUME_NUMBER", "4"}},
       "RV:012,V:4"},
      {"all parts in order",
       {{"ATTR_NAME_VOLUME_DISK_ID", "D"},
        {"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "U"},
        {"ATTR_NAME_VOLUME_BUS_ID", "B"},
        {"ATTR_NAME_VOLUME_TARGET_ID", "T"},
        {"ATTR_NAME_VOLUME_LUN_ID", "L"}},
       "RV:UBTLD"},
      {"nothing", {}, "RV:"},
  };
  for (const Case& entry : volumes) {
    SCOPED_TRACE(entry.name);
    Schema::RemoteVolume volume;
    for (const auto& attribute : entry.attributes)
      volume.SetAttribute(Core::Attribute(attribute.first, attribute.second));
    EXPECT_EQ(std::string(entry.id), Text(volume.GetUniqueId()));
  }

  // An id follows the key at once.
  Schema::NonTessarPhysicalDrive drive(nullptr);
  // With no key the id is the bare prefix. Asking before the key is set also shows that this first
  // answer is not kept for the later call.
  EXPECT_EQ("NONTSPD:", Text(drive.GetUniqueId()));
  drive.SetIdentityKey("SER9");
  EXPECT_EQ("NONTSPD:SER9", Text(drive.GetUniqueId()));
}

TEST(ConstructorAttributes, PublishWhatTheClassSays) {
  Schema::LogicalDrive drive(0, "", "", "", "", nullptr, true, "");
  EXPECT_TRUE(drive.HasAttributeValue("ATTR_NAME_DRIVE_NUMBER", "0"));
  // Empty location strings are still published as empty attributes, whereas an empty access name,
  // checked after the loop, leaves its attribute out.
  for (const char* id : {"ATTR_NAME_VOLUME_BUS_ID", "ATTR_NAME_VOLUME_TARGET_ID", "ATTR_NAME_VOLUME_LUN_ID",
                         "ATTR_NAME_VOLUME_DISK_ID"}) {
    EXPECT_TRUE(drive.HasAttributeValue(id, "")) << id;
  }
  EXPECT_FALSE(drive.HasAttribute("ATTR_NAME_DRIVE_ACCESS_NAME"));
  EXPECT_TRUE(drive.IsDriveInUseByOS());
  // The in-use answer is read from the attribute on each call, so removing the attribute turns it
  // to false.
  drive.RemoveAttribute("ATTR_NAME_DRIVE_IN_USE_BY_OS");
  EXPECT_FALSE(drive.IsDriveInUseByOS());
  drive.AddState("ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP");
  EXPECT_EQ(1u, drive.GetValue("ATTR_NAME_STATE").AsList().Size());
  // States are appended without a check for duplicates, so the same state added twice gives a list
  // of two.
  drive.AddState("ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP");
  EXPECT_EQ(2u, drive.GetValue("ATTR_NAME_STATE").AsList().Size());
  EXPECT_TRUE(Schema::LogicalDrive(65535, "", "", "", "", nullptr, false, "X")
                  .HasAttributeValue("ATTR_NAME_DRIVE_ACCESS_NAME", "X"));
  // 65535 is the largest 16-bit number and must come back unchanged, neither negative nor taken as
  // "no number".
  EXPECT_EQ(65535, Schema::LogicalDrive(65535, "", "", "", "", nullptr, false, "").GetDriveNumber());

  // A null text marks a mode the constructor doesn't know; the attribute must then be absent, not
  // empty.
  const std::pair<int32_t, const char*> modes[] = {{0, "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED"},
                                                   {1, "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING"},
                                                   {2, nullptr}};
  for (const auto& mode : modes) {
    DevicePtr array(NewArray(7, {1}, mode.first));
    EXPECT_TRUE(array->HasAttributeValue("ATTR_NAME_ARRAY_NUMBER", "7"));
    if (mode.second == nullptr) {
      EXPECT_FALSE(array->HasAttribute("ATTR_NAME_SPARE_REBUILD_MODE"));
    } else {
      EXPECT_TRUE(array->HasAttributeValue("ATTR_NAME_SPARE_REBUILD_MODE", mode.second));
    }
  }
  DevicePtr array(NewArray(7, {1}, 0));
  Schema::Array& typed = *dynamic_cast<Schema::Array*>(array.Get());
  // The setter counts modes differently from the constructor: 1 here gives dedicated, while 1
  // passed to the constructor in the table above gives roaming. A value meant for one can't be
  // handed to the other.
  typed.SetSpareRebuildMode(1);
  EXPECT_TRUE(
      array->HasAttributeValue("ATTR_NAME_SPARE_REBUILD_MODE", "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED"));
  typed.AddLogicalDrive(31);
  // Number 32 is not recorded, and the call does no other harm to the map: the count stays 1, and
  // removing 31 brings it to 0, so the one bit set was that of 31.
  typed.AddLogicalDrive(32);
  EXPECT_EQ(1u, typed.GetLogicalDriveMap().Count());
  typed.RemoveLogicalDrive(31);
  EXPECT_EQ(0u, typed.GetLogicalDriveMap().Count());
  typed.SetSpareDriveMap(DriveSet(16, {3, 4}));
  EXPECT_EQ(2u, typed.GetSpareDriveMap().Count());

  const std::pair<uint32_t, const char*> types[] = {{0, "ATTR_VALUE_DRIVE_TYPE_DATA"},
                                                    {1, "ATTR_VALUE_DRIVE_TYPE_SPARE"},
                                                    {2, "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"},
                                                    {3, nullptr}};
  for (const auto& type : types) {
    Schema::PhysicalDrive physical(nullptr, 5, type.first);
    EXPECT_TRUE(physical.HasAttributeValue("ATTR_NAME_DEVICE_NUMBER", "5"));
    // Presence is compared with whether a text is expected, so type 3 must publish no drive type
    // at all.
    EXPECT_EQ(type.second != nullptr, physical.HasAttribute("ATTR_NAME_DRIVE_TYPE"));
    if (type.second != nullptr) {
      EXPECT_TRUE(physical.HasAttributeValue("ATTR_NAME_DRIVE_TYPE", type.second));
    }
  }

  const uint8_t zero = 0;
  Schema::MirrorGroup group(zero, Common::list<unsigned short>());
  EXPECT_TRUE(group.HasAttributeValue("ATTR_NAME_MIRROR_GROUP_NUMBER", "0"));
  EXPECT_TRUE(group.GetDriveNumbers().IsEmpty());
  // Counting every attribute pins the whole set, so one more published by the constructor fails
  // here even if nothing else looks at it.
  size_t count = 0;
  for (Core::AttributeMap::iterator it = group.AttributesBegin(); it != group.AttributesEnd(); ++it) ++count;
  EXPECT_EQ(2u, count);

  EXPECT_FALSE(Schema::DiskExtent(1, 0, 0, "").HasAttribute("ATTR_NAME_DISK_EXTENT_MOUNT_POINT"));
  // The largest 32-bit and 64-bit unsigned values: formatting them as signed numbers would give
  // -1, and a narrower type would cut them short.
  Schema::DiskExtent extent(4294967295u, 18446744073709551615ull, 1, "C:");
  EXPECT_TRUE(extent.HasAttributeValue("ATTR_NAME_DISK_EXTENT_NUMBER", "4294967295"));
  EXPECT_TRUE(extent.HasAttributeValue("ATTR_NAME_DISK_EXTENT_OFFSET", "18446744073709551615"));

  // Box 0 and an empty serial number are real values here and are published, unlike the empty
  // mount point of a disk extent.
  Schema::StorageEnclosure enclosure(0, "", "KEY", 9);
  EXPECT_TRUE(enclosure.HasAttributeValue("ATTR_NAME_BOX", "0"));
  EXPECT_TRUE(enclosure.HasAttributeValue("ATTR_NAME_SERIAL_NUMBER", ""));
  EXPECT_EQ(9, enclosure.GetPassThroughAddress());
}

TEST(EnclosureProcessors, DeviceNumbersAndModelTests) {
  // Byte 6 is the low byte of the number; the high byte is the low six bits of byte 7, less one.
  // So 0x41 gives 1 - 1 = 0 and the number 5, 0x40 gives 0 - 1, which wraps to 0xFF, and 0x7F
  // gives 0x3E. In the last row 0xC1 gives the same as 0x41, as the top two bits don't count.
  const struct {
    uint8_t byte6;
    uint8_t byte7;
    uint16_t number;
  } numbers[] = {{0x05, 0x41, 5}, {0x05, 0x40, 0xFF05}, {0xFF, 0x7F, 0x3EFF}, {0x00, 0xC1, 0}};
  for (const auto& entry : numbers) {
    // Only its address matters, as a handle that is not null.
    static int handle;
    Schema::SEP processor(Target(&handle, {{6, entry.byte6}, {7, entry.byte7}}));
    EXPECT_EQ(entry.number, processor.GetDeviceNumber());
    // The expander works its number out from the address bytes even with a null handle, where the
    // SEP does not.
    EXPECT_EQ(entry.number,
              Schema::Expander(Target(nullptr, {{6, entry.byte6}, {7, entry.byte7}})).GetDeviceNumber());
  }
  // Without a handle the stored number counts.
  EXPECT_EQ(7, Schema::SEP(static_cast<uint16_t>(7)).GetDeviceNumber());
  // These bytes would give 5 if they were used. With a null handle they are not, and 0xFFFF is the
  // stored number of a SEP built from a target.
  EXPECT_EQ(0xFFFF, Schema::SEP(Target(nullptr, {{6, 5}, {7, 0x41}})).GetDeviceNumber());

  struct Case {
    const char* product;
    const char* revision;
    bool configurationMode;
    bool zoning;
  };
  // Products match with their padding to 16 characters: "VT SASBOX 12G" without it supports
  // nothing, even at 9.0. Revisions compare as decimals, so 3.09 is below 3.1 although 9 is more
  // than 1. A missing attribute or a revision that is no number turns both features off.
  const Case cases[] = {
      {"VT BAYMOD 2600  ", "2.0", true, false},    {"VT BAYMOD 2700  ", "1.99", false, false},
      {"VT SASBOX 6G    ", "3.09", false, false},  {"VT SASBOX 6G    ", "3.10", false, true},
      {"VT SASBOX 12G   ", "3.1", false, true},    {"VT SASBOX 12G", "9.0", false, false},
      {"VT BAYMOD 2600  ", nullptr, false, false}, {nullptr, "9.0", false, false},
      {"VT SASBOX 6G LFF", "abc", false, false},
  };
  for (const Case& entry : cases) {
    // The dashes stand in for null, from which a std::string can't be built.
    SCOPED_TRACE(std::string(entry.product ? entry.product : "-") + "/" +
                 (entry.revision ? entry.revision : "-"));
    Schema::SEP processor(static_cast<uint16_t>(1));
    if (entry.product != nullptr)
      processor.SetAttribute(Core::Attribute("ATTR_NAME_PRODUCT_ID", entry.product));
    if (entry.revision != nullptr) {
      processor.SetAttribute(Core::Attribute("ATTR_NAME_FIRMWARE_REVISION", entry.revision));
    }
    EXPECT_EQ(entry.configurationMode, processor.SupportsConfigurationMode());
    EXPECT_EQ(entry.zoning, processor.SupportsZoning());
  }
}

TEST(IdentifyPhysicalDrive, SendsTheIndexAsTheControllerNumbersIt) {
  struct Case {
    const char* name;
    bool sas;
    uint16_t index;
    uint16_t sent;
  };
  // Without SAS features the index is sent 128 higher: 5 becomes 133, and 65500 + 128 = 65628
  // wraps to 65628 - 65536 = 92. With them it goes out as it is.
  const Case cases[] = {
      {"without SAS features", false, 5, 133},
      {"with SAS features", true, 5, 5},
      {"wraps in 16 bits", false, 65500, 92},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    ControllerMemory memory;
    // A value planted in the reply, so that finding 2 in the status at the end shows the block was
    // really copied out.
    memory.driveStatus.bDeviceType = 2;
    DevicePtr root = MakeRoot();
    FakeArrayController* made = new FakeArrayController(memory, "K");
    _IDENTIFY_CONTROLLER identify{};
    identify.bMoreControllerFlags = entry.sas ? 0x20 : 0;
    // Has to come before the command, because the flag decides whether the index is shifted.
    made->SetFeatureFlags(identify);
    DevicePtr controller = Attach(root, made);

    Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
    const Core::OperationReturn result = IdentifyPhysicalDrive(root, *made, entry.index, status);
    EXPECT_THAT(result, Succeeded());
    // Exactly one command, and a stop if not, since the next line reads the first record.
    ASSERT_EQ(1u, memory.Of(0x15).size());
    const CommandRecord sent = memory.Of(0x15)[0];
    // The index travels in two pieces: its high byte in the address and its low byte in the top
    // byte of the block number. For 133, which is 0x0085, that is address 0 and top byte 0x85.
    EXPECT_EQ(entry.sent, static_cast<uint16_t>((sent.address << 8) | (sent.block >> 24)));
    EXPECT_EQ(2, status.Get()->bDeviceType);
  }

  // A failed command is reported, and the block still comes back.
  ControllerMemory memory;
  memory.failing.insert(0x15);
  DevicePtr root = MakeRoot();
  FakeArrayController* made = new FakeArrayController(memory, "K");
  DevicePtr controller = Attach(root, made);
  Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
  // A leftover value that the failed call must overwrite: the status reads 0 afterwards, so a
  // caller never mistakes old data for a reply.
  status.Get()->bDeviceType = 9;
  const Core::OperationReturn result = IdentifyPhysicalDrive(controller, *made, 1, status);
  EXPECT_THAT(result, Failed());
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_SCSI_SENSE_KEY", "3"));
  EXPECT_EQ(0, status.Get()->bDeviceType);
}

}  // namespace
