// The diagnostic visits of controllers of other families and of external
// array controllers over simulated estates: the structures built from the
// devices' own attributes (member order, "char []" type, byte size, no
// offset), the drive status read first, and a failed command that leaves its
// status while the visit goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/OtherControllerDiscovery.h"
#include "discovery/PairedControllerDiscovery.h"
#include "selk/Transports.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using namespace DiscoveryTest;
using nlohmann::json;
namespace Control = SelkSim::Control;

namespace {

// The dictionary is initialised on each call before the visit runs. Success is an expectation
// rather than an assertion, so the root is still taken from a failed result. A visit in which one
// command fails must also pass this check, as the external controller's second visit below shows.
NodePtr OtherVisitRoot(const DevicePtr& device) {
  InitialiseDictionary();
  const Core::OperationReturn result = Perform<Operations::ReadDeviceDiagnosticInfo>(device);
  EXPECT_THAT(result, ZavoTest::Succeeded());
  return DiagnosticRoot(result);
}

// The members of an attribute-built structure as "name=value", checking the
// shape each has.
std::vector<std::string> AttributeMembers(const NodePtr& structure) {
  std::vector<std::string> members;
  EXPECT_FALSE(Has(structure, "ATTR_NAME_SIZE"));
  for (const NodePtr& member : Children(structure)) {
    const std::string value = Attr(member, "ATTR_NAME_VALUE");
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    // Comparing the whole key list, not single keys, is what rules out an offset or another extra
    // attribute on a member.
    EXPECT_EQ(
        (std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_SIZE", "ATTR_NAME_TYPE", "ATTR_NAME_VALUE"}),
        Keys(member));
    EXPECT_EQ("char []", Attr(member, "ATTR_NAME_TYPE"));
    // The size counts the characters of the value with no terminator: "Other RAID" gives "10".
    EXPECT_EQ(std::to_string(value.size()), Attr(member, "ATTR_NAME_SIZE"));
    members.push_back(Attr(member, "ATTR_NAME_NAME") + "=" + value);
  }
  return members;
}

TEST(OtherControllerVisit, AnotherFamilysControllerShowsTheAttributesItHas) {
  Load(json{{"otherControllers", json::array({{{"pci", {{"bus", 10}, {"device", 3}, {"function", 1}}},
                                               {"description", "Other RAID"},
                                               {"deviceName", "oraid0"},
                                               {"subsystemId", 0x11223344}}})}});
  const DevicePtr root = MakeRoot();
  ASSERT_THAT(Perform<Operations::DiscoverNonTessarController>(root), ZavoTest::Succeeded());
  const std::vector<DevicePtr> others = ChildrenOfType(root, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER");
  ASSERT_EQ(1u, others.size());
  const DevicePtr other = others[0];

  NodePtr visit = OtherVisitRoot(other);
  EXPECT_EQ("ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", Attr(visit, "ATTR_NAME_TYPE"));
  ASSERT_EQ((std::vector<std::string>{"NON_TESSAR_CONTROLLER_INFO"}), ChildNames(visit));
  // The expected values are read back from the device, so the check covers member order and which
  // attribute feeds which member without fixing how numbers are written.
  EXPECT_EQ(
      (std::vector<std::string>{"ControllerDescription=" + Text(other, "ATTR_NAME_CONTROLLER_DESCRIPTION"),
                                "DeviceName=" + Text(other, "ATTR_NAME_CONTROLLER_DEVICE_NAME"),
                                "PCIBus=" + Text(other, "ATTR_NAME_PCI_BUS"),
                                "PCIDevice=" + Text(other, "ATTR_NAME_PCI_DEVICE"),
                                "PCIFunction=" + Text(other, "ATTR_NAME_PCI_FUNCTION"),
                                "PCISubsystemID=" + Text(other, "ATTR_NAME_SUBSYSTEM_ID")}),
      AttributeMembers(Children(visit)[0]));
  // A literal value is needed once: the comparison above would also pass if the device and the
  // visit both held a wrong description.
  EXPECT_EQ("ControllerDescription=Other RAID", AttributeMembers(Children(visit)[0]).at(0));

  // Only a description; then none of the six: the structure stays, emptied.
  for (const char* name : {"ATTR_NAME_CONTROLLER_DEVICE_NAME", "ATTR_NAME_PCI_BUS", "ATTR_NAME_PCI_DEVICE",
                           "ATTR_NAME_PCI_FUNCTION", "ATTR_NAME_SUBSYSTEM_ID"}) {
    // The attributes are taken off the device itself, so the next visit has to build its structure
    // from what is left.
    other->RemoveAttribute(name);
  }
  EXPECT_EQ((std::vector<std::string>{"ControllerDescription=Other RAID"}),
            AttributeMembers(Children(OtherVisitRoot(other)).at(0)));
  other->RemoveAttribute("ATTR_NAME_CONTROLLER_DESCRIPTION");
  // Discovery and earlier visits may have left entries, so the log is emptied here to make the
  // check at the end cover this one visit.
  Control::ClearCallLog();
  visit = OtherVisitRoot(other);
  ASSERT_EQ(1u, Children(visit).size());
  EXPECT_EQ("NON_TESSAR_CONTROLLER_INFO", Attr(Children(visit)[0], "ATTR_NAME_NAME"));
  EXPECT_TRUE(Children(Children(visit)[0]).empty());
  // The visit of this family works from the attributes held in memory and makes no logged call.
  EXPECT_TRUE(Control::CallLog().empty());
}

// A storage system's first controller that the local controller reports as
// unit 40 among its drives.
DevicePtr ExternalController(DevicePtr& local) {
  json first = {{"serialNumber", "TS-1"},
                {"paths", json::array({{{"host", "controller:0"}, {"port", 0}, {"externalLun", 40}}})}};
  json controller = Controller("PENRITH", "LOCAL-1", 3);
  controller["physicalDrives"] = json::array({{{"number", 0}}});
  Load(json{{"controllers", json::array({controller})},
            {"storageSystems", json::array({{{"productId", "TALLIS SAS 6000 "},
                                             {"chassisSerialNumber", "BOX-1"},
                                             {"wwid", "50014380AABBCC01"},
                                             {"controllers", json::array({first})}}})}});
  const DevicePtr root = KeptRoot();
  // Results of the discoveries are not checked here; a failure shows as an empty handle that the
  // caller asserts on. The order matters, since the external discovery runs on the local
  // controller that the first one puts into the tree.
  Perform<Operations::DiscoverArrayController>(root);
  local = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:LOCAL-1");
  if (local.Get() == nullptr) return DevicePtr();
  Perform<Operations::DiscoverExternalArrayController>(local);
  const std::vector<DevicePtr> found = ChildrenOfType(local, "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER");
  return found.empty() ? DevicePtr() : found[0];
}

TEST(OtherControllerVisit, AnExternalControllerShowsItsDriveStatusThenItsAttributes) {
  DevicePtr local;
  // The local controller is handed back as well because the fault further down is armed on its
  // handle, not on the external controller.
  const DevicePtr external = ExternalController(local);
  ASSERT_NE(nullptr, external.Get());
  NodePtr visit = OtherVisitRoot(external);
  EXPECT_EQ("ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER", Attr(visit, "ATTR_NAME_TYPE"));
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                {"ATTR_NAME_UNIQUE_ID", Text(external, "ATTR_NAME_UNIQUE_ID")}}),
            SubMap(visit, "ATTR_NAME_ASSOCIATION"));
  ASSERT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_STATUS", "DEVICE_INFO"}), ChildNames(visit));
  std::vector<std::string> expected;
  // Row order is the expected member order, and rows whose attribute the device lacks are skipped
  // below, so the list follows what discovery managed to fill in.
  const struct {
    const char* member;
    const char* attribute;
  } rows[] = {{"VendorID", "ATTR_NAME_VENDOR_ID"},
              {"ProductID", "ATTR_NAME_PRODUCT_ID"},
              {"FirmwareRevision", "ATTR_NAME_FIRMWARE_REVISION"},
              {"ControllerPort", "ATTR_NAME_CONTROLLER_PORT"},
              {"WWID", "ATTR_NAME_WWID"},
              {"ActivePort", "ATTR_NAME_ACTIVE_PORT"},
              {"TBMAddress", "ATTR_NAME_TBM_ADDRESS"},
              {"EnclosureAddress", "ATTR_NAME_ENCLOSURE_ADDRESS"}};
  for (const auto& row : rows) {
    if (external->HasAttribute(row.attribute))
      expected.push_back(std::string(row.member) + "=" + Text(external, row.attribute));
  }
  const std::vector<std::string> members = AttributeMembers(Children(visit)[1]);
  EXPECT_EQ(expected, members);
  // Without this fixed value the comparison would also pass with both lists empty.
  EXPECT_NE(members.end(), std::find(members.begin(), members.end(), "WWID=50014380AABBCC01"));

  // The drive status read fails: its status node stands first, the
  // attributes follow.
  Control::Fault fault;
  // Opcode 0x15 is the command that reads the drive status.
  fault.bmicOpcode = 0x15;
  ConcreteBMICDevice* bmic = dynamic_cast<ConcreteBMICDevice*>(local.Get());
  ASSERT_NE(nullptr, bmic);
  // The count of 1 limits the fault to a single command on the local controller, which carries the
  // drive status read for the external one.
  ASSERT_TRUE(Control::FailNextCommands(bmic->GetHandle(), 1, fault));
  visit = OtherVisitRoot(external);
  ASSERT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_STATUS", "DEVICE_INFO"}), ChildNames(visit));
  // The missing size tells a failed read from a filled block; the error node then takes the first
  // place among the children.
  EXPECT_FALSE(Has(Children(visit)[0], "ATTR_NAME_SIZE"));
  EXPECT_EQ("ATTR_NAME_ERROR", Kind(Children(Children(visit)[0]).at(0)));
  // The same list as before the fault shows that the failed command cost none of the attribute
  // members.
  EXPECT_EQ(expected, AttributeMembers(Children(visit)[1]));
}

}  // namespace
