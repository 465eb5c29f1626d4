// The device-diagnostic read over every device of the default simulated
// estate after the start-up discovery: each answers its root, and the drive,
// enclosure, storage-system and tape visits collect what they should there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/DeviceLock.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;
using DiscoveryTest::DevicePtr;

namespace {

using DiscoveryTest::Text;

// Values that only the device itself can have given: a read that failed or
// reached another device leaves nodes of the same names, but not these.
void ExpectTheDevicesOwnValues(const DevicePtr& device, const std::string& type, const NodePtr& tree) {
  // Looked up before the type is known, as the physical drive, tape drive and SEP branches share
  // it.
  const NodePtr status = Structure(tree, "PHYSICAL_DRIVE_STATUS");
  if (type == "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") {
    EXPECT_EQ(ByteHex(Text(device, "ATTR_NAME_BAY")), MemberValue(status, "bPhysicalBay"));
    EXPECT_EQ(ByteHex(Text(device, "ATTR_NAME_BOX")), MemberValue(status, "bPhysicalBox"));
    // The SCSI pages and the statistics name the drive the controller's
    // status of this drive number names.
    const std::string serial = MemberValue(status, "sDriveSerialNumber");
    // Without this, two lookups that both came back empty would compare equal. A failed ASSERT
    // leaves this helper only; the calling test goes on with the next device.
    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(serial, MemberValue(Structure(tree, "VPD_PAGE_80"), "bProductSerialNumber"));
    // A drive's tree holds more than one structure of this name, so the children are walked and
    // each one is compared.
    for (const NodePtr& child : Children(tree)) {
      if (Attr(child, "ATTR_NAME_NAME") == "SENSE_MNP_STATISTICS")
        EXPECT_EQ(serial, MemberValue(child, "bSerialNumber"));
    }
    // The three lists run in parallel, one entry for each identifier of the page, so index i
    // describes the same identifier in all of them.
    const NodePtr page83 = Structure(tree, "VPD_PAGE_83");
    const std::vector<std::string> associations = MemberValues(page83, "bAssociation");
    const std::vector<std::string> kinds = MemberValues(page83, "bIdentifierType");
    const std::vector<std::string> identifiers = MemberValues(page83, "bIdentifier");
    ASSERT_EQ(associations.size(), identifiers.size());
    // The member is a hex dump of five characters a byte. 8 * 5 - 1 = 39 characters keep the first
    // eight bytes without the space that follows them.
    const std::string wwid = MemberValue(status, "bWWID").substr(0, 8 * 5 - 1);
    size_t ports = 0;
    for (size_t i = 0; i < identifiers.size(); ++i) {
      // In VPD page 83h association 1 means the target port and identifier type 3 an NAA name.
      // Identifiers of other kinds may hold other values and are passed over.
      if (associations[i] != "0x01" || kinds[i] != "0x03") continue;
      ++ports;
      EXPECT_EQ(wwid, identifiers[i]) << "the port's name is the WWID the controller reports";
    }
    // Exactly one match is required; with none, the comparison in the loop would never have run.
    EXPECT_EQ(1u, ports);
  } else if (type == "ATTR_VALUE_TYPE_TAPE_DRIVE") {
    EXPECT_EQ(ByteHex(Text(device, "ATTR_NAME_DEVICE_NUMBER")), MemberValue(status, "bSCSIID"));
    const std::string serial = Text(device, "ATTR_NAME_SERIAL_NUMBER");
    ASSERT_FALSE(serial.empty());
    // The same serial must come back by three routes: the controller's drive status, the inquiry
    // passed through, and the drive's VPD page.
    EXPECT_EQ(serial, MemberValue(status, "sDriveSerialNumber"));
    EXPECT_EQ(serial, MemberValue(Structure(tree, "PASS_THROUGH_SPECIAL_INQUIRY"), "sSerialNumber"));
    EXPECT_EQ(serial, MemberValue(Structure(tree, "VPD_PAGE_80"), "bProductSerialNumber"));
  } else if (type == "ATTR_VALUE_TYPE_SEP") {
    EXPECT_EQ(ByteHex(Text(device, "ATTR_NAME_DEVICE_NUMBER")), MemberValue(status, "bSCSIID"));
  } else if (type == "ATTR_VALUE_TYPE_STORAGE_SYSTEM") {
    const std::string chassis = Text(device, "ATTR_NAME_CHASSIS_SERIAL_NUMBER");
    ASSERT_FALSE(chassis.empty());
    EXPECT_EQ(chassis, MemberValue(Structure(tree, "SUBSYSTEM_PARAMETERS"), "sChassisSerialNumber"));
  }
}

// Lists the device before its descendants. The children are copied while the device is locked, and
// the lock is released before the recursion, so the walk itself never holds a parent's lock while
// taking a child's.
void DeCollect(const DevicePtr& device, std::vector<DevicePtr>& all) {
  all.push_back(device);
  std::vector<DevicePtr> children;
  {
    Core::DeviceLock lock(*device);
    for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
      children.push_back(*it);
    }
  }
  for (const DevicePtr& child : children) DeCollect(child, all);
}

TEST(DefaultEstateDiagnostics, EveryDeviceAnswersItsTreeAndTheDriveSideVisitsCollect) {
  // Settings left in the environment of the test run must not reach the simulator, as the
  // expectations below are those of the default estate.
  unsetenv("SELKSIM_SCENARIO");
  unsetenv("SELKSIM_STATE");
  InitialiseDictionary();
  EnableStartupOperations(false);
  const DevicePtr root = GetDeviceTreeRoot();
  ASSERT_NE(nullptr, root.Get());
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  std::vector<DevicePtr> devices;
  // The list is a snapshot, so it is taken after the rescan.
  DeCollect(root, devices);

  // The structures each class must show (in this order, among others).
  const std::map<std::string, std::vector<std::string>> expected = {
      {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
       {"PHYSICAL_DRIVE_STATUS", "SENSE_MNP_STATISTICS", "SENSE_MNP_STATISTICS", "MODE_SENSE_10",
        "VPD_PAGE_80", "VPD_PAGE_83"}},
      {"ATTR_VALUE_TYPE_TAPE_DRIVE",
       {"PHYSICAL_DRIVE_STATUS", "PASS_THROUGH_SPECIAL_INQUIRY", "VPD_PAGE_80"}},
      {"ATTR_VALUE_TYPE_SEP", {"PHYSICAL_DRIVE_STATUS"}},
      {"ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", {"PHYSICAL_DRIVE_INFO"}},
      {"ATTR_VALUE_TYPE_STORAGE_SYSTEM",
       {"CACHE_CONFIG_STATUS", "CONTROLLER_PARAMETERS", "MNP_STATUS", "SUBSYSTEM_PARAMETERS",
        "EXTERNAL_BOX_PARAMETERS", "CONNECTION_NAME_INTIATORID_ENTRIES"}},
  };
  std::map<std::string, int> visited;
  for (const DevicePtr& device : devices) {
    const std::string type = device->GetValueString("ATTR_NAME_TYPE").CStr();
    // Devices that do not offer the operation are skipped; the counts at the end make sure that
    // this does not empty the test.
    if (!device->HasOperation("OPERATION_READ_DEVICE_DIAGNOSTIC_INFO")) continue;
    SCOPED_TRACE(device->GetValueString("ATTR_NAME_UNIQUE_ID").CStr());
    const Core::OperationReturn result =
        device->Perform(device->GetOperation("OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"));
    EXPECT_TRUE(result.IsSuccess()) << result.GetValueString("ATTR_NAME_STATUS").CStr();
    const NodePtr tree = DiagnosticRoot(result);
    ASSERT_NE(nullptr, tree.Get());
    EXPECT_EQ(type, Attr(tree, "ATTR_NAME_TYPE"));
    // Counted before the lookup below, so types without a list of expected structures are counted
    // too, as the enclosure check at the end needs.
    ++visited[type];
    auto wanted = expected.find(type);
    if (wanted == expected.end()) continue;
    // Every wanted structure read successfully (a status node holds errors).
    const std::vector<NodePtr> children = Children(tree);
    // The position only moves forward, so the names must appear in the given order, with others
    // allowed between them. Stepping past each match makes the drive's two SENSE_MNP_STATISTICS
    // entries need two separate nodes.
    size_t at = 0;
    for (const std::string& name : wanted->second) {
      while (at < children.size() && Attr(children[at], "ATTR_NAME_NAME") != name) ++at;
      ASSERT_LT(at, children.size()) << name;
      const std::vector<NodePtr> members = Children(children[at]);
      // PHYSICAL_DRIVE_INFO alone may be without members; for the others an empty structure counts
      // as a failed read.
      if (name != "PHYSICAL_DRIVE_INFO") ASSERT_FALSE(members.empty()) << name;
      if (!members.empty()) EXPECT_NE("ATTR_NAME_ERROR", Kind(members[0])) << name;
      ++at;
    }
    ExpectTheDevicesOwnValues(device, type, tree);
  }
  // A type that was never met gets a zero from the map's operator[] and fails here, so its checks
  // cannot pass by not running.
  for (const auto& [type, names] : expected) EXPECT_GT(visited[type], 0) << type;
  EXPECT_GT(visited["ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"], 0);
}

}  // namespace
