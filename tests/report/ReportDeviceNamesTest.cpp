// The English names the report gives devices: a table of hand-built devices,
// and every controller, array and drive of the default simulated estate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/DeviceLock.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "report/ReportDeviceNames.h"
#include "tests/core/support/TestTree.h"

namespace {

// Checks the English names that KORVCOMMON::GetReportDeviceName gives devices. The table tests
// describe devices as rows of type, attributes, expected name and optional parent type.
// DeviceNamesCheck builds each row as a node in a test tree that the tests share, then compares
// the name it gets with the expected one. The estate test instead scans the simulated device tree,
// flattens it into a list and checks general properties of the names, since it has no expected
// strings to compare with.
typedef Common::shared_ptr<Core::Device> DeviceNamesPtr;
// Attribute name to value, one value per name. Iteration follows key order, so attributes reach a
// device alphabetically by name and not in the order a row lists them.
typedef std::map<std::string, std::string> DeviceNamesAttributes;

// A drive sold as 146 GB (136.7 GiB), named by that size.
constexpr char kDeviceNames146GB[] = "286749488";

// Built on the first call and kept for the whole process, so the devices of each table test pile
// up under the same root. Rows must therefore not depend on what else hangs there.
DeviceNamesPtr DeviceNamesRoot() {
  static DeviceNamesPtr root = TestTree::Root::Make();
  return root;
}

// A device of the type under the parent (under the test root when null).
DeviceNamesPtr DeviceNamesAdd(const DeviceNamesPtr& parent, const char* type,
                              const DeviceNamesAttributes& attributes) {
  // Counts across all tests in the process, giving node names n1, n2 and so on, so that devices
  // sharing the root keep distinct names.
  static int counter = 0;
  // The node joins the tree before its attributes are set. The parent matters to the result: some
  // expected names change with the type of the device above.
  DeviceNamesPtr device(new TestTree::Node("n" + std::to_string(++counter), type));
  (parent.Get() != nullptr ? parent : DeviceNamesRoot())->AddDevice(device);
  // The type is also stored as an attribute, the same one the estate test reads to classify
  // devices.
  device->SetAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
  for (const auto& [name, value] : attributes)
    device->SetAttribute(Core::Attribute(name.c_str(), value.c_str()));
  return device;
}

// Copies by length and not up to the first zero byte, so a stray zero inside the name survives
// into the std::string, where a comparison can detect it. A null device is passed straight through
// to the name function.
std::string DeviceNamesOf(const DeviceNamesPtr& device) {
  const Common::string name = KORVCOMMON::GetReportDeviceName(device);
  return std::string(name.CStr(), name.Length());
}

// Appends the device and then its whole subtree, parents before children. The vector is added to,
// not cleared, so the caller supplies an empty one.
void DeviceNamesCollect(const DeviceNamesPtr& device, std::vector<DeviceNamesPtr>& all) {
  all.push_back(device);
  // The children are copied out under the device's lock and visited only after the inner block
  // releases it. The recursion thus holds no lock on a parent while it takes the lock of a child,
  // and the list is not iterated outside its lock.
  std::vector<DeviceNamesPtr> children;
  {
    Core::DeviceLock lock(*device);
    for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
      children.push_back(*it);
    }
  }
  for (const DeviceNamesPtr& child : children) DeviceNamesCollect(child, all);
}

// One table row. Rows that leave out the last member get a null parentType, which places the
// device directly under the test root.
struct DeviceNamesCase {
  const char* type;
  DeviceNamesAttributes attributes;
  std::string name;
  const char* parentType = nullptr;
};

// Uses EXPECT, so one wrong name does not stop the remaining rows. The failure message adds the
// type and parent type, because many rows share a line of test code.
void DeviceNamesCheck(const std::vector<DeviceNamesCase>& cases) {
  for (const DeviceNamesCase& c : cases) {
    DeviceNamesPtr parent;
    // Each row that names a parent type gets a new parent without further attributes, so no row
    // sees a sibling from another row.
    if (c.parentType != nullptr) parent = DeviceNamesAdd(DeviceNamesPtr(), c.parentType, {});
    EXPECT_EQ(DeviceNamesOf(DeviceNamesAdd(parent, c.type, c.attributes)), c.name)
        << c.type << (c.parentType != nullptr ? std::string(" under ") + c.parentType : std::string());
  }
}

constexpr char kDeviceNamesDrive[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
// Serves both as the type under test and as a parent type: a SEP or expander below an enclosure
// gains the prefix "Enclosure".
constexpr char kDeviceNamesEnclosure[] = "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE";
constexpr char kDeviceNamesSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";

}  // namespace

// Slot "0" reads as "Embedded Slot", and a missing marketing name falls back to "Tessar
// Controller". Only the standby and active states add a suffix; the failed state leaves plain "M".
// For a non Tessar controller an empty marketing name must give the same result as an absent one,
// without a dangling colon.
TEST(ReportDeviceNames, ControllersAndStorageSystems) {
  const char* controller = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
  DeviceNamesCheck({
      {controller, {{"ATTR_NAME_MARKETING_NAME", "M"}, {"ATTR_NAME_SLOT", "3"}}, "M in slot 3"},
      {controller,
       {{"ATTR_NAME_MARKETING_NAME", "M"},
        {"ATTR_NAME_SLOT", "3"},
        {"ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_STANDBY"}},
       "M in slot 3 (Standby)"},
      {controller,
       {{"ATTR_NAME_SLOT", "0"}, {"ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE"}},
       "Tessar Controller in Embedded Slot (Active)"},
      {controller,
       {{"ATTR_NAME_MARKETING_NAME", "M"},
        {"ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_FAILED"}},
       "M"},
      {"ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER",
       {{"ATTR_NAME_SLOT", "ATTR_VALUE_SLOT_UNKNOWN"}},
       "Tessar Controller in Unknown Slot"},
      {kDeviceNamesSystem,
       {{"ATTR_NAME_MARKETING_NAME", "MSA"}, {"ATTR_NAME_BOX_NAME", "Box 7"}},
       "MSA in Box 7"},
      {kDeviceNamesSystem,
       {{"ATTR_NAME_MARKETING_NAME", "MSA"},
        {"ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE"}},
       "MSA (Active)"},
      {"ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER",
       {{"ATTR_NAME_MARKETING_NAME", "X1"}},
       "Non Tessar Controller: X1"},
      {"ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", {{"ATTR_NAME_MARKETING_NAME", ""}}, "Non Tessar Controller"},
      {"ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", {}, "Non Tessar Controller"},
  });
}

// The location joins port, box and bay with colons and drops a missing port or a box of "0", so
// 2I, 0, 5 gives "2I:5", while an unknown value is spelled out. With SCSI addressing the bus is
// shown one higher and the ID unchanged: bus 0, ID 5 gives "1:5". Tape drives show no size or
// interface even when both are set, and non Tessar drives mention the interface only for solid
// state.
TEST(ReportDeviceNames, PhysicalAndTapeDrives) {
  // At 512 bytes a block, 286749488 blocks are 146,815,737,856 bytes, which the names show as "146
  // GB".
  const DeviceNamesAttributes sas = {{"ATTR_NAME_TOTAL_BLOCKS", kDeviceNames146GB},
                                     {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"}};
  // Takes the base by value, so the shared sas map stays unchanged between rows. Map insert keeps
  // an existing key, so an entry in more cannot override one in base; the rows only add new keys.
  auto with = [](DeviceNamesAttributes base, const DeviceNamesAttributes& more) {
    base.insert(more.begin(), more.end());
    return base;
  };
  DeviceNamesCheck({
      {kDeviceNamesDrive,
       with(sas, {{"ATTR_NAME_PORT", "1I"}, {"ATTR_NAME_BOX", "1"}, {"ATTR_NAME_BAY", "3"}}),
       "Physical Drive (146 GB SAS) 1I:1:3"},
      {kDeviceNamesDrive,
       with(sas, {{"ATTR_NAME_PORT", "2I"}, {"ATTR_NAME_BOX", "0"}, {"ATTR_NAME_BAY", "5"}}),
       "Physical Drive (146 GB SAS) 2I:5"},
      {kDeviceNamesDrive, with(sas, {{"ATTR_NAME_BOX", "1"}, {"ATTR_NAME_BAY", "3"}}),
       "Physical Drive (146 GB SAS) 1:3"},
      {kDeviceNamesDrive, with(sas, {{"ATTR_NAME_BOX", "0"}, {"ATTR_NAME_BAY", "3"}}),
       "Physical Drive (146 GB SAS) 3"},
      {kDeviceNamesDrive,
       with(sas, {{"ATTR_NAME_PORT", "ATTR_VALUE_PORT_UNKNOWN"},
                  {"ATTR_NAME_BOX", "ATTR_VALUE_BOX_UNKNOWN"},
                  {"ATTR_NAME_BAY", "ATTR_VALUE_BAY_UNKNOWN"}}),
       "Physical Drive (146 GB SAS) Unknown:Unknown:Unknown"},
      {kDeviceNamesDrive,
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD"},
        {"ATTR_NAME_PORT", "1I"},
        {"ATTR_NAME_BOX", "2"},
        {"ATTR_NAME_BAY", "4"}},
       "Physical Drive (Solid State SATA) 1I:2:4"},
      {kDeviceNamesDrive,
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_PARALLEL"},
        {"ATTR_NAME_SCSI_BUS", "0"},
        {"ATTR_NAME_SCSI_ID", "5"}},
       "Physical Drive (Parallel SCSI) 1:5"},
      // A capacity without an interface is bracketed all the same.
      {kDeviceNamesDrive,
       {{"ATTR_NAME_TOTAL_BLOCKS", kDeviceNames146GB}, {"ATTR_NAME_BOX", "1"}, {"ATTR_NAME_BAY", "2"}},
       "Physical Drive (146 GB) 1:2"},
      {kDeviceNamesDrive, {{"ATTR_NAME_BOX", "1"}, {"ATTR_NAME_BAY", "2"}}, "Physical Drive 1:2"},
      {kDeviceNamesDrive, {}, "Physical Drive"},
      {"ATTR_VALUE_TYPE_TAPE_DRIVE",
       {{"ATTR_NAME_SCSI_BUS", "0"}, {"ATTR_NAME_SCSI_ID", "5"}},
       "Tape Drive 1:5"},
      {"ATTR_VALUE_TYPE_TAPE_DRIVE",
       with(sas, {{"ATTR_NAME_PORT", "1E"}, {"ATTR_NAME_BOX", "1"}, {"ATTR_NAME_BAY", "1"}}),
       "Tape Drive 1E:1:1"},
      {"ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE",
       {{"ATTR_NAME_TOTAL_BLOCKS", kDeviceNames146GB},
        {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD"},
        {"ATTR_NAME_SERIAL_NUMBER", "S1"}},
       "146 GB Non Tessar Solid State SAS Drive (SN: S1)"},
      {"ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE",
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD"}},
       "Non Tessar Solid State SATA Drive"},
      {"ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE",
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"}},
       "Non Tessar Drive"},
  });
}

// A generic marketing name gives way to better data: "Storage Enclosure" yields to the product ID
// D2700, whereas "Shelf 12" is kept. For a drive cage the duplex location outranks the port, so an
// unrecognised side with port 2 reads "Drive Cage (Unknown)" and omits the port. A SEP named just
// "SEP" is described by vendor and product ID with their padding trimmed, and the brackets remain
// even when both are missing.
TEST(ReportDeviceNames, EnclosuresCagesAndProcessors) {
  const char* internal = "ATTR_VALUE_LOCATION_INTERNAL";
  DeviceNamesCheck({
      {kDeviceNamesEnclosure, {{"ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_EXTERNAL"}}, "Storage Enclosure"},
      {kDeviceNamesEnclosure,
       {{"ATTR_NAME_MARKETING_NAME", "Storage Enclosure"},
        {"ATTR_NAME_PRODUCT_ID", "D2700"},
        {"ATTR_NAME_BOX", "2"}},
       "D2700 at Box 2"},
      {kDeviceNamesEnclosure,
       {{"ATTR_NAME_MARKETING_NAME", "Shelf 12"},
        {"ATTR_NAME_PRODUCT_ID", "D2700"},
        {"ATTR_NAME_PORT", "1E"}},
       "Shelf 12 at Port 1E"},
      {kDeviceNamesEnclosure,
       {{"ATTR_NAME_PORT", "1E"}, {"ATTR_NAME_BOX", "1"}},
       "Storage Enclosure at Port 1E : Box 1"},
      // Internal: the marketing name stays only with a known serial number,
      // and never below a storage system.
      {kDeviceNamesEnclosure,
       {{"ATTR_NAME_LOCATION", internal},
        {"ATTR_NAME_MARKETING_NAME", "Shelf"},
        {"ATTR_NAME_SERIAL_NUMBER", "S"}},
       "Shelf"},
      {kDeviceNamesEnclosure,
       {{"ATTR_NAME_LOCATION", internal},
        {"ATTR_NAME_MARKETING_NAME", "Shelf"},
        {"ATTR_NAME_SERIAL_NUMBER", ""}},
       "Internal Drive Cage"},
      {kDeviceNamesEnclosure,
       {{"ATTR_NAME_LOCATION", internal},
        {"ATTR_NAME_MARKETING_NAME", "Shelf"},
        {"ATTR_NAME_SERIAL_NUMBER", "S"},
        {"ATTR_NAME_PORT", "1I"},
        {"ATTR_NAME_BOX", "1"}},
       "Internal Drive Cage at Port 1I : Box 1",
       kDeviceNamesSystem},
      {kDeviceNamesEnclosure,
       {{"ATTR_NAME_LOCATION", internal}, {"ATTR_NAME_PRODUCT_ID", "P"}},
       "Internal Drive Cage"},
      {"ATTR_VALUE_TYPE_DRIVE_CAGE",
       {{"ATTR_NAME_DUPLEX_LOCATION", "ATTR_VALUE_DUPLEX_LOCATION_TOP"}},
       "Drive Cage (Top)"},
      {"ATTR_VALUE_TYPE_DRIVE_CAGE",
       {{"ATTR_NAME_DUPLEX_LOCATION", "ATTR_VALUE_DUPLEX_LOCATION_BOTTOM"}},
       "Drive Cage (Bottom)"},
      {"ATTR_VALUE_TYPE_DRIVE_CAGE",
       {{"ATTR_NAME_DUPLEX_LOCATION", "ATTR_VALUE_DUPLEX_LOCATION_SIDE"}, {"ATTR_NAME_PORT", "2"}},
       "Drive Cage (Unknown)"},
      {"ATTR_VALUE_TYPE_DRIVE_CAGE", {{"ATTR_NAME_PORT", "2"}}, "Drive Cage on Port 2"},
      {"ATTR_VALUE_TYPE_DRIVE_CAGE", {}, "Drive Cage"},
      {"ATTR_VALUE_TYPE_SEP", {{"ATTR_NAME_MARKETING_NAME", "Backplane X"}}, "Backplane X"},
      {"ATTR_VALUE_TYPE_SEP",
       {{"ATTR_NAME_MARKETING_NAME", "SEP"},
        {"ATTR_NAME_VENDOR_ID", " VEND "},
        {"ATTR_NAME_PRODUCT_ID", " PROD  "}},
       "Enclosure SEP (VEND PROD)",
       kDeviceNamesEnclosure},
      {"ATTR_VALUE_TYPE_SEP",
       {{"ATTR_NAME_PRODUCT_ID", "PROD"}},
       "SEP (PROD)",
       "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
      {"ATTR_VALUE_TYPE_SEP", {}, "SEP ()"},
      {"ATTR_VALUE_TYPE_EXPANDER", {}, "Enclosure Expander", kDeviceNamesEnclosure},
      {"ATTR_VALUE_TYPE_EXPANDER", {}, "Expander", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
  });
}

// Drive numbers are stored from zero and shown from one, and the primary LUN likewise: number 1
// with LUN 0 becomes "Logical Drive 2 (Vireo for Logical Drive 1)". That suffix needs both the
// cache type and a primary LUN; the rows with only one of them stay plain. An array whose
// interface is missing or is SEP reads "Unknown Array". Types without a report name give an empty
// string.
TEST(ReportDeviceNames, LogicalDrivesArraysAndUnnamedTypes) {
  const char* logical = "ATTR_VALUE_TYPE_LOGICAL_DRIVE";
  const char* array = "ATTR_VALUE_TYPE_ARRAY";
  DeviceNamesCheck({
      {logical, {{"ATTR_NAME_DRIVE_NUMBER", "0"}}, "Logical Drive 1"},
      {logical,
       {{"ATTR_NAME_DRIVE_NUMBER", "1"},
        {"ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE"},
        {"ATTR_NAME_PRIMARY_LUN", "0"}},
       "Logical Drive 2 (Vireo for Logical Drive 1)"},
      {logical,
       {{"ATTR_NAME_DRIVE_NUMBER", "4"},
        {"ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE"}},
       "Logical Drive 5"},
      {logical, {{"ATTR_NAME_DRIVE_NUMBER", "4"}, {"ATTR_NAME_PRIMARY_LUN", "0"}}, "Logical Drive 5"},
      {array,
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"}, {"ATTR_NAME_ARRAY_LABEL", "A"}},
       "SAS Array A"},
      {array,
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD"},
        {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE"},
        {"ATTR_NAME_ARRAY_LABEL", "B"}},
       "SATA Solid State Vireo Array B"},
      {array,
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SEP"}, {"ATTR_NAME_ARRAY_LABEL", "C"}},
       "Unknown Array C"},
      // Missing attributes drop their piece, with no trailing blank.
      {logical, {}, "Logical Drive"},
      {array, {}, "Unknown Array"},
      {"ATTR_VALUE_TYPE_PHY", {{"ATTR_NAME_PORT", "1"}}, ""},
      {"ATTR_VALUE_TYPE_DISK_EXTENT", {}, ""},
  });
  // A null device must yield an empty name and not be dereferenced.
  EXPECT_EQ(DeviceNamesOf(DeviceNamesPtr()), "");
}

TEST(ReportDeviceNamesEstate, EveryControllerArrayAndDriveOfTheDefaultEstateIsNamed) {
  // Both variables are cleared before the tree is requested, so settings inherited from the
  // environment are gone by the time the estate is read.
  unsetenv("SELKSIM_SCENARIO");
  unsetenv("SELKSIM_STATE");
  EnableStartupOperations(false);
  const DeviceNamesPtr root = GetDeviceTreeRoot();
  // Has to be an ASSERT: the walk below dereferences the root, so the test cannot go on without
  // one.
  ASSERT_NE(nullptr, root.Get());
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  std::vector<DeviceNamesPtr> devices;
  DeviceNamesCollect(root, devices);
  // Limits the checks to types expected to have a name. Others in the tree may rightly have none,
  // as the table shows for PHY and disk extent devices.
  const std::vector<std::string> named = {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                                          "ATTR_VALUE_TYPE_STORAGE_SYSTEM",
                                          "ATTR_VALUE_TYPE_ARRAY",
                                          "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                                          "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                                          "ATTR_VALUE_TYPE_TAPE_DRIVE",
                                          "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER",
                                          "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE",
                                          "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE",
                                          "ATTR_VALUE_TYPE_SEP"};
  std::map<std::string, int> seen;
  for (const DeviceNamesPtr& device : devices) {
    const std::string type = device->GetValueString("ATTR_NAME_TYPE").CStr();
    if (std::find(named.begin(), named.end(), type) == named.end()) continue;
    ++seen[type];
    const std::string name = DeviceNamesOf(device);
    EXPECT_FALSE(name.empty()) << device->GetValueString("ATTR_NAME_UNIQUE_ID").CStr();
    // An attribute constant such as ATTR_VALUE_INTERFACE_SAS in the text would mean a raw value
    // was printed without being translated to English.
    EXPECT_EQ(name.find("ATTR_"), std::string::npos) << name;
    // The right side is rebuilt from a C string and ends at the first zero byte, so the two differ
    // exactly when the name contains one.
    EXPECT_EQ(name, std::string(name.c_str())) << "embedded zero byte";
    EXPECT_TRUE(name.front() != ' ' && name.back() != ' ') << "[" << name << "]";
  }
  // Guards against the loop above passing because it met no devices. Only these four types must
  // occur; the other listed types are checked when present. Indexing the map with a type that was
  // not seen yields 0, which fails the comparison.
  for (const char* type : {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_ARRAY",
                           "ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"}) {
    EXPECT_GT(seen[type], 0) << type;
  }
}
