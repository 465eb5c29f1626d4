// Identity and merge on rediscovery: a newly discovered instance of a device
// that is already in the tree merges into it (the existing object stays and
// takes the new attributes, and its class data as the class says); a
// different device is attached beside it.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DiskExtent.h"
#include "schema/DriveCage.h"
#include "schema/DriveGroup.h"
#include "schema/ExternalArrayController.h"
#include "schema/FailedArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/Initiator.h"
#include "schema/LogicalDrive.h"
#include "schema/NonTessarDevices.h"
#include "schema/PairedController.h"
#include "schema/Phy.h"
#include "schema/PhysicalDrive.h"
#include "schema/RemoteVolume.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TapeDrive.h"
#include "tests/schema/support/SchemaTree.h"

namespace {

using namespace SchemaTest;

const uint8_t kOne = 1;
const uint8_t kTwo = 2;
const uint8_t kThree = 3;
// Only the addresses of these two ints matter. They act as two distinct non-null handles, so a
// check can tell whether the kept device holds the first instance's handle or the found one's.
int g_handleA;
int g_handleB;

// The device must really be a T: the pointer form of dynamic_cast gives null on a mismatch, and
// the result is dereferenced at once. The reference is good for as long as the device lives.
template <class T>
T& As(const DevicePtr& device) {
  return *dynamic_cast<T*>(device.Get());
}

// The bus id is fixed at "0", so two volumes built here differ by number alone: "4" merges with
// "4" and not with "5". The caller must take ownership of the raw pointer.
Core::Device* Volume(const char* number) {
  Schema::RemoteVolume* volume = new Schema::RemoteVolume();
  volume->SetAttribute(Core::Attribute("ATTR_NAME_VOLUME_BUS_ID", "0"));
  volume->SetAttribute(Core::Attribute("ATTR_NAME_VOLUME_NUMBER", number));
  return volume;
}

Core::Device* Adapter(const char* port) {
  Schema::HostBusAdapter* adapter = new Schema::HostBusAdapter(nullptr);
  adapter->SetAttribute(Core::Attribute("ATTR_NAME_WWN_PORT", port));
  return adapter;
}

// A null key leaves the identity key unset. Two drives without a key merge under one parent, while
// a drive with key "D2" is attached beside them.
Core::Device* OtherDrive(const char* key) {
  Schema::NonTessarPhysicalDrive* drive = new Schema::NonTessarPhysicalDrive(nullptr);
  if (key != nullptr) drive->SetIdentityKey(key);
  return drive;
}

// The structure starts zeroed, so 0x20 is the sole bit passed to SetFeatureFlags. The row's first
// instance skips this call, so SAS support on the kept controller must have come from the found
// one.
Core::Device* ControllerWithSas(ControllerMemory& memory, const char* key) {
  Schema::ArrayController* controller = new FakeArrayController(memory, key);
  _IDENTIFY_CONTROLLER identify{};
  identify.bMoreControllerFlags = 0x20;
  controller->SetFeatureFlags(identify);
  return controller;
}

// The limits, product and bus type are the same in each call, which leaves the serial to tell "C1"
// from "C2". Active flag, slot and remote handle differ between the two "C1" instances and do not
// prevent the merge.
Core::Device* Path(const char* serial, bool active, uint8_t slot, void* remote) {
  StorageSystemPath path;
  path.active = active;
  path.slot = slot;
  path.remoteHandle = remote;
  return new Schema::StorageSystem(path, 32, 128, serial, "PRODUCT", "ATTR_VALUE_BUS_TYPE_FIBRE");
}

Common::list<unsigned short> Drives(std::initializer_list<unsigned short> numbers) {
  Common::list<unsigned short> list;
  for (unsigned short number : numbers) list.PushBack(number);
  return list;
}

// The serial number argument stays "SN" throughout, so it cannot be what separates "E1" from "E2";
// the key does that.
Core::Device* Enclosure(const char* key, std::initializer_list<std::pair<uint8_t, uint8_t>> paths) {
  Schema::StorageEnclosure* enclosure = new Schema::StorageEnclosure(0, "SN", key, 0);
  for (const auto& path : paths)
    enclosure->AddPortBox(Schema::StorageEnclosure::PortBox(path.first, path.second));
  return enclosure;
}

// One row of the merge table. Devices are given as functions so that each is created just when the
// loop needs it and goes straight to an owner; a test that stops early then leaves no unowned
// devices from later rows.
struct MergeCase {
  std::string name;
  // Key into the fixture's parents map. The loop looks it up with at(), which throws on an unknown
  // name.
  std::string parent;
  std::function<Core::Device*()> first;
  std::function<Core::Device*()> again;
  std::function<Core::Device*()> other;  // not the same device; null when every instance is
  // Whether an attribute that was set on the existing object, and that the found one lacks,
  // outlives the merge.
  bool keepsOldAttributes;
  // Separate from the flag above because the two can differ: the array controller loses its old
  // attributes in a merge but keeps the private ones.
  bool keepsPrivateAttributes;
  // Optional look at the class data, skipped when null. It runs after the common expectations and
  // before the different device is added.
  std::function<void(const DevicePtr&)> check;
};

class Rediscovery : public ::testing::Test {
 protected:
  // Parents must be stored before their children, since Attach is given the parent's map entry:
  // the controller first, then the array, then the logical drive.
  void SetUp() override {
    parents["root"] = root;
    parents["controller"] = Attach(root, new FakeArrayController(memory, "K"));
    parents["storage system"] = Attach(root, new FakeStorageSystem(memory, "BOX"));
    // Identities here stay clear of the table's: array drives {0} against {4, 5}, logical drive 1
    // against 3, enclosure "E0" against "E1". If they met, a row's first instance would merge into
    // the fixture's device and the child count would not grow.
    parents["array"] = Attach(parents["controller"], NewArray(0, {0}));
    parents["logical drive"] = Attach(parents["array"], NewLogicalDrive(1));
    parents["enclosure"] = Attach(parents["controller"], new Schema::StorageEnclosure(0, "", "E0", 0));
    parents["expander"] = Attach(parents["controller"], new Schema::Expander(Target(nullptr, {{7, 0x41}})));
    parents["other controller"] = Attach(root, new Schema::NonTessarController(nullptr, "NT"));
  }

  // Declared ahead of root and parents, so it is destroyed after them; the fake controller and
  // storage system in the tree are built on it.
  ControllerMemory memory;
  DevicePtr root = MakeRoot();
  std::map<std::string, DevicePtr> parents;
};

// The count tells the two outcomes of AddDevice apart: unchanged means merged, one higher means
// attached as a new child.
size_t ChildCount(const DevicePtr& device) {
  size_t count = 0;
  for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) ++count;
  return count;
}

// Each row attaches a first instance, marks it, adds a second that must merge and then, if the row
// has one, a different device that must not. Rows share the fixture's tree and leave their devices
// in it, so a new row must avoid identities that an earlier row left under the same parent.
TEST_F(Rediscovery, TheExistingDeviceStaysAndTakesTheNewAttributes) {
  // A capture list cannot name a data member, so this local reference lets the lambdas capture the
  // memory without capturing this.
  ControllerMemory& mem = memory;
  const MergeCase cases[] = {
      {"storage system", "root", [] { return Path("C1", false, 0, &g_handleA); },
       [] { return Path("C1", true, 1, &g_handleB); }, [] { return Path("C2", true, 0, nullptr); }, true,
       true,
       [](const DevicePtr& kept) {
         Schema::StorageSystem& system = As<Schema::StorageSystem>(kept);
         // One path, not two: the found instance's list replaced the old one instead of being
         // appended. The assertion returns from this lambda alone, which is enough to keep Begin()
         // from being read on an empty list.
         ASSERT_EQ(1u, system.GetPaths().Size());
         EXPECT_TRUE(system.GetPaths().Begin()->active);
         // GetHandle exists in both the BMIC and the SCSI base, so the call has to name one.
         EXPECT_EQ(static_cast<void*>(&g_handleB), system.ConcreteBMICDevice::GetHandle());
       }},
      {"array controller", "root", [&mem] { return new FakeArrayController(mem, "A1"); },
       [&mem] { return ControllerWithSas(mem, "A1"); }, [&mem] { return new FakeArrayController(mem, "A2"); },
       false, true,
       [](const DevicePtr& kept) { EXPECT_TRUE(As<Schema::ArrayController>(kept).SupportsSasFeatures()); }},
      {"failed controller", "root", [] { return new Schema::FailedArrayController("7"); },
       [] { return new Schema::FailedArrayController("7"); },
       [] { return new Schema::FailedArrayController("8"); }, true, true, nullptr},
      {"other controller", "root", [] { return new Schema::NonTessarController(nullptr, "X"); },
       [] { return new Schema::NonTessarController(&g_handleB, "X"); },
       [] { return new Schema::NonTessarController(nullptr, "Y"); }, false, true, nullptr},
      {"other drive without key", "other controller", [] { return OtherDrive(nullptr); },
       [] { return OtherDrive(nullptr); }, [] { return OtherDrive("D2"); }, false, false, nullptr},
      {"host bus adapter", "root", [] { return Adapter("5001"); }, [] { return Adapter("5001"); },
       [] { return Adapter("5002"); }, true, true, nullptr},
      {"external controller", "controller",
       [] {
         return new Schema::ExternalArrayController(Target(&g_handleA, {{0, 5}}));
       },
       [] {
         // Another handle with the same pair {0, 5} still merges, while the different device has
         // the first handle and the pair {0, 6}. The address decides, not the handle.
         return new Schema::ExternalArrayController(Target(&g_handleB, {{0, 5}}));
       },
       [] {
         return new Schema::ExternalArrayController(Target(&g_handleA, {{0, 6}}));
       },
       true, true, nullptr},
      {"paired controller", "controller", [] { return new Schema::PairedController(); },
       [] { return new Schema::PairedController(); }, nullptr, false, true, nullptr},
      {"initiator", "storage system", [] { return new Schema::Initiator("W1"); },
       [] { return new Schema::Initiator("W1"); }, [] { return new Schema::Initiator("W2"); }, true, true,
       nullptr},
      {"remote volume", "controller", [] { return Volume("4"); }, [] { return Volume("4"); },
       [] { return Volume("5"); }, true, true, nullptr},
      {"array", "controller",
       [] {
         return NewArray(3, {4, 5});
       },
       [] {
         // The number changes from 3 to 1 but the drives stay {4, 5}, and the drives identify an
         // array. The different device is the reverse: number 3 again, with drives {4}.
         return NewArray(1, {4, 5}, 1);
       },
       [] { return NewArray(3, {4}); }, true, true,
       [](const DevicePtr& kept) {
         Schema::Array& array = As<Schema::Array>(kept);
         EXPECT_EQ(1, array.GetArrayNumber());
         EXPECT_EQ(1, array.GetSpareRebuildMode());
         EXPECT_FALSE(array.IsRemoved());
         EXPECT_TRUE(kept->HasAttributeValue("ATTR_NAME_ARRAY_NUMBER", "1"));
         // The number follows the controller's order; the id stays.
         EXPECT_EQ(Common::string("AC:K,A:3"), kept->GetUniqueId());
       }},
      {"logical drive", "array", [] { return NewLogicalDrive(3); }, [] { return NewLogicalDrive(3); },
       [] { return NewLogicalDrive(4); }, true, true, nullptr},
      {"mirror group", "logical drive",
       [] {
         return new Schema::MirrorGroup(kOne, Drives({1, 2}));
       },
       [] { return new Schema::MirrorGroup(kOne, Drives({3})); },
       [] {
         // Same number and drives as the first mirror group, so the type alone sets it apart. It
         // stays under the logical drive, and the parity rows that follow use numbers 2 and 3 and
         // so do not meet it.
         return new Schema::ParityGroup(kOne, Drives({1, 2}));
       },
       true, true,
       [](const DevicePtr& kept) {
         Common::list<unsigned short>& drives = As<Schema::MirrorGroup>(kept).GetDriveNumbers();
         // The drive list is replaced, not joined: {1, 2} merged with {3} leaves {3}.
         ASSERT_EQ(1u, drives.Size());
         EXPECT_EQ(3, *drives.Begin());
       }},
      {"parity group", "logical drive", [] { return new Schema::ParityGroup(kTwo, Drives({1})); },
       [] {
         return new Schema::ParityGroup(kTwo, Drives({7, 8}));
       },
       [] { return new Schema::ParityGroup(kThree, Drives({1})); }, true, true,
       [](const DevicePtr& kept) { EXPECT_EQ(2u, As<Schema::ParityGroup>(kept).GetDriveNumbers().Size()); }},
      {"disk extent", "logical drive", [] { return new Schema::DiskExtent(2, 10, 20, "/data"); },
       [] { return new Schema::DiskExtent(2, 30, 40, ""); },
       [] { return new Schema::DiskExtent(3, 10, 20, ""); }, true, true,
       [](const DevicePtr& kept) {
         // Fields of one extent can come from different instances: the offset moves from 10 to the
         // found extent's 30, while the mount point is still the first one's.
         EXPECT_TRUE(kept->HasAttributeValue("ATTR_NAME_DISK_EXTENT_OFFSET", "30"));
         EXPECT_TRUE(kept->HasAttributeValue("ATTR_NAME_DISK_EXTENT_MOUNT_POINT", "/data"));
       }},
      {"physical drive", "controller", [] { return new Schema::PhysicalDrive(&g_handleA, 5, 2); },
       [] { return new Schema::PhysicalDrive(&g_handleB, 5, 0); },
       [] { return new Schema::TapeDrive(&g_handleA, 5); }, false, false,
       [](const DevicePtr& kept) {
         // Unlike the storage system, a drive keeps its own handle: the found instance came with
         // handle B, and A is still in place.
         EXPECT_EQ(static_cast<void*>(&g_handleA), As<Schema::PhysicalDrive>(kept).GetHandle());
         EXPECT_TRUE(kept->HasAttributeValue("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA"));
       }},
      {"tape drive", "controller", [] { return new Schema::TapeDrive(&g_handleA, 6); },
       [] { return new Schema::TapeDrive(&g_handleB, 6); },
       [] { return new Schema::PhysicalDrive(&g_handleA, 6, 2); }, true, true,
       [](const DevicePtr& kept) {
         EXPECT_EQ(static_cast<void*>(&g_handleA), As<Schema::TapeDrive>(kept).GetHandle());
       }},
      {"enclosure", "controller",
       [] {
         return Enclosure("E1", {{1, 0}, {2, 0}});
       },
       [] {
         return Enclosure("E1", {{2, 0}});
       },
       [] {
         return Enclosure("E2", {{1, 0}});
       },
       true, true,
       [](const DevicePtr& kept) {
         Common::list<Schema::StorageEnclosure::PortBox>& paths =
             As<Schema::StorageEnclosure>(kept).GetPortBoxList();
         // {1, 0} is gone because the found enclosure reported just {2, 0}; a path that is no
         // longer seen does not linger.
         ASSERT_EQ(1u, paths.Size());
         EXPECT_EQ(2, paths.Begin()->first);
       }},
      {"drive cage", "enclosure", [] { return new Schema::DriveCage(1, 0, "1I", DriveSet(16, {1})); },
       [] { return new Schema::DriveCage(1, 0, "1I", DriveSet(16, {2})); },
       [] { return new Schema::DriveCage(1, 0, "2I", DriveSet(16, {1})); }, true, true,
       [](const DevicePtr& kept) { EXPECT_TRUE(As<Schema::DriveCage>(kept).GetDriveBayMap().Test(2)); }},
      {"enclosure processor", "controller",
       [] {
         return new Schema::SEP(Target(&g_handleA, {{6, 7}, {7, 0x41}}));
       },
       [] {
         return new Schema::SEP(Target(&g_handleB, {{6, 7}, {7, 0x41}}));
       },
       [] {
         // The extra leading pair {0, 1} makes this another device, although the pairs {6, 7} and
         // {7, 0x41} are equal. Between processors built from targets the whole address counts.
         return new Schema::SEP(Target(&g_handleA, {{0, 1}, {6, 7}, {7, 0x41}}));
       },
       true, true, nullptr},
      {"expander", "controller",
       [] {
         return new Schema::Expander(Target(&g_handleA, {{6, 3}, {7, 0x41}}));
       },
       [] {
         return new Schema::Expander(Target(&g_handleB, {{6, 3}, {7, 0x41}}));
       },
       [] {
         return new Schema::Expander(Target(&g_handleA, {{6, 4}, {7, 0x41}}));
       },
       true, true, nullptr},
      {"phy", "expander", [] { return new Schema::Phy(7); }, [] { return new Schema::Phy(7); },
       [] { return new Schema::Phy(8); }, true, true, nullptr},
  };

  for (const MergeCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    const DevicePtr parent = parents.at(entry.parent);
    // Read anew for each row, because earlier rows have left children under the shared parents.
    const size_t before = ChildCount(parent);
    const DevicePtr kept = Attach(parent, entry.first());
    // If the first instance had merged into a device already there, the rest of the row would
    // examine the wrong object, so the whole test stops here.
    ASSERT_EQ(before + 1, ChildCount(parent));
    SetText(kept, "ATTR_NAME_FROM_A_READ", "old");
    kept->SetPrivateAttribute(
        Core::PrivateAttribute("ATTR_NAME_PRIVATE_OLD", Common::Any(Common::string("x"))));

    DevicePtr found(entry.again());
    SetText(found, "ATTR_NAME_FRESH", "new");
    // False reports a merge, not a failure. The found object has given up its data and stays
    // outside the tree, to be freed with its pointer.
    EXPECT_FALSE(parent->AddDevice(found));
    EXPECT_EQ(before + 1, ChildCount(parent));
    EXPECT_FALSE(found->HasParent());
    EXPECT_TRUE(kept->HasParent());
    EXPECT_TRUE(kept->HasAttributeValue("ATTR_NAME_FRESH", "new"));
    EXPECT_EQ(entry.keepsOldAttributes, kept->HasAttribute("ATTR_NAME_FROM_A_READ"));
    EXPECT_EQ(entry.keepsPrivateAttributes, kept->HasPrivateAttribute("ATTR_NAME_PRIVATE_OLD"));
    // The id is stored again from the kept device's (possibly new) class data.
    EXPECT_EQ(kept->GetUniqueId(), kept->GetValueString("ATTR_NAME_UNIQUE_ID"));
    if (entry.check) entry.check(kept);

    if (entry.other) {
      DevicePtr different(entry.other());
      EXPECT_TRUE(parent->AddDevice(different));
      // Two more than at the start of the row: the kept device and this one.
      EXPECT_EQ(before + 2, ChildCount(parent));
      EXPECT_FALSE(kept->IsSameDevice(*different));
    }
  }
}

TEST_F(Rediscovery, IdentityTestsThatCompareAttributesNeedThemOnBothSides) {
  // An initiator without the id attribute matches nothing.
  Schema::Initiator withId("W1");
  Schema::Initiator withoutId("W1");
  withoutId.RemoveAttribute("ATTR_NAME_INITIATOR_ID");
  // Asked both ways because the left-hand object runs the comparison, and the missing id may be on
  // either side.
  EXPECT_FALSE(withId.IsSameDevice(withoutId));
  EXPECT_FALSE(withoutId.IsSameDevice(withId));

  // A storage system matches any device with its chassis serial number.
  DevicePtr system = parents["storage system"];
  Schema::PairedController impostor;
  impostor.SetAttribute(Core::Attribute("ATTR_NAME_CHASSIS_SERIAL_NUMBER", "BOX"));
  EXPECT_TRUE(system->IsSameDevice(impostor));

  // Disk extents and logical drives compare the type text, not just the number.
  Schema::DiskExtent extent(2, 0, 0, "");
  Schema::PairedController carrier;
  // The number matches, so the false answer below comes from the type.
  carrier.SetAttribute(Core::Attribute("ATTR_NAME_DISK_EXTENT_NUMBER", "2"));
  EXPECT_FALSE(extent.IsSameDevice(carrier));

  // Adapters and remote volumes without any address attribute are all one.
  EXPECT_TRUE(Schema::HostBusAdapter(nullptr).IsSameDevice(Schema::HostBusAdapter(&g_handleA)));
  EXPECT_TRUE(Schema::RemoteVolume().IsSameDevice(Schema::RemoteVolume()));

  // An enclosure processor made from a number matches any with that number.
  Schema::SEP byNumber(static_cast<uint16_t>(7));
  // The pair {6, 7} supplies the number, and the leading {0, 9} does not matter here, unlike
  // between two processors that both have an address. With {6, 8} the match fails.
  EXPECT_TRUE(byNumber.IsSameDevice(Schema::SEP(Target(&g_handleA, {{0, 9}, {6, 7}, {7, 0x41}}))));
  EXPECT_FALSE(byNumber.IsSameDevice(Schema::SEP(Target(&g_handleA, {{6, 8}, {7, 0x41}}))));
}

TEST_F(Rediscovery, CopiesCarryTheClassData) {
  DevicePtr array = Attach(parents["controller"], NewArray(4, {9}));
  // Set before cloning, because an unmarked array reads false and a clone that lost the flag would
  // go unnoticed.
  As<Schema::Array>(array).SetRemoved(true);
  DevicePtr copy = array->Clone();
  EXPECT_TRUE(As<Schema::Array>(copy).IsRemoved());
  EXPECT_TRUE(copy->IsSameDevice(*array));
  EXPECT_FALSE(copy->HasParent());

  DevicePtr processor(new Schema::SEP(static_cast<uint16_t>(3)));
  Schema::StorageEnclosure* enclosure = new Schema::StorageEnclosure(0, "", "E9", 0);
  enclosure->SetEnclosureProcessor(processor);
  DevicePtr held(enclosure);
  DevicePtr enclosureCopy = held->Clone();
  // Compares pointers: the clone refers to the same processor object, not to a copy, so a change
  // to the processor shows through both enclosures.
  EXPECT_EQ(processor.Get(), As<Schema::StorageEnclosure>(enclosureCopy).GetEnclosureProcessor().Get());
}

}  // namespace
