// The device-diagnostic read over the bundled default estate, discovered as
// the engine's start-up does: every device of the tree answers a success
// with its root, and the controller-side devices (controller, controllers of
// other families, drive cage, expander, host bus adapter) show what their
// visits collect.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/DeviceFinder.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/registry/support/DefaultEstate.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using DiscoveryTest::DevicePtr;
using DiscoveryTest::Text;

namespace {

DevicePtr DefaultEstateRoot() {
  InitialiseDictionary();
  return RegistryTest::DefaultEstateRoot();
}

std::vector<DevicePtr> DevicesOfType(const DevicePtr& root, const char* type) {
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
  Core::DeviceList found;
  finder.Find(found, Core::DeviceFinder::DIRECTION_DOWN);
  std::vector<DevicePtr> devices;
  for (Core::DeviceList::iterator it = found.Begin(); it != found.End(); ++it) devices.push_back(*it);
  return devices;
}

NodePtr EstateVisit(const DevicePtr& device) {
  const Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(device);
  EXPECT_THAT(result, ZavoTest::Succeeded());
  return DiagnosticRoot(result);
}

TEST(DefaultEstateControllerDiagnostics, EveryDeviceAnswersItsRoot) {
  const DevicePtr root = DefaultEstateRoot();
  Core::DeviceFinder finder(root);
  Core::DeviceList all;
  finder.Find(all, Core::DeviceFinder::DIRECTION_DOWN);
  std::set<std::string> types;
  for (Core::DeviceList::iterator it = all.Begin(); it != all.End(); ++it) {
    const std::string type = Text(*it, "ATTR_NAME_TYPE");
    if (it->Get() == root.Get()) continue;
    SCOPED_TRACE(Text(*it, "ATTR_NAME_UNIQUE_ID"));
    const Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(*it);
    if (result.GetValueString("ATTR_NAME_STATUS") == "ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE") continue;
    EXPECT_THAT(result, ZavoTest::Succeeded());
    NodePtr visit = DiagnosticRoot(result);
    ASSERT_NE(nullptr, visit.Get());
    EXPECT_EQ(type, Attr(visit, "ATTR_NAME_TYPE"));
    EXPECT_EQ(Text(*it, "ATTR_NAME_UNIQUE_ID"), SubMap(visit, "ATTR_NAME_ASSOCIATION").at(0).second);
    types.insert(type);
  }
  for (const char* type : {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER",
                           "ATTR_VALUE_TYPE_DRIVE_CAGE", "ATTR_VALUE_TYPE_EXPANDER", "ATTR_VALUE_TYPE_HBA"}) {
    EXPECT_EQ(1u, types.count(type)) << type;
  }
}

TEST(DefaultEstateControllerDiagnostics, ControllerSideDevicesShowTheirStructures) {
  const DevicePtr root = DefaultEstateRoot();

  // The local controller: its information read set the family and erase
  // support the visit chooses by.
  const DevicePtr controller = DiscoveryTest::ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:PWTLK0BRH6V0QK");
  ASSERT_NE(nullptr, controller.Get());
  NodePtr visit = EstateVisit(controller);
  const std::vector<std::string> names = ChildNames(visit);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ("IDENTIFY_CONTROLLER", names.front());
  for (const char* name : {"CACHE_CONFIG_STATUS", "MNP_STATUS", "SUBSYSTEM_PARAMETERS",
                           "SENSE_EXPANSION_ABILITY", "VPD_PAGE_80", "VPD_PAGE_83"}) {
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name)) << name;
  }
  // Values only this controller gives: the commands reached it.
  const NodePtr identify = Structure(visit, "IDENTIFY_CONTROLLER");
  EXPECT_EQ(TrimmedRight(Text(controller, "ATTR_NAME_FIRMWARE_VERSION")),
            MemberValue(identify, "sRAMFirmwareRev"));
  EXPECT_EQ(ByteHex(Text(controller, "ATTR_NAME_LOGICAL_DRIVE_COUNT")),
            MemberValue(identify, "bConfiguredLogicalDrives"));
  for (const NodePtr& child : Children(visit)) {
    // A read that failed holds error nodes.
    EXPECT_NE("ATTR_NAME_ERROR", Kind(Children(child).empty() ? child : Children(child)[0]))
        << Attr(child, "ATTR_NAME_NAME");
  }

  // Storage-system controllers are not local: no expansion ability, no MNP.
  for (const DevicePtr& remote : DevicesOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")) {
    if (remote.Get() == controller.Get()) continue;
    SCOPED_TRACE(Text(remote, "ATTR_NAME_UNIQUE_ID"));
    const NodePtr remoteVisit = EstateVisit(remote);
    EXPECT_EQ(TrimmedRight(Text(remote, "ATTR_NAME_FIRMWARE_VERSION")),
              MemberValue(Structure(remoteVisit, "IDENTIFY_CONTROLLER"), "sRAMFirmwareRev"));
    const std::vector<std::string> remoteNames = ChildNames(remoteVisit);
    ASSERT_FALSE(remoteNames.empty());
    EXPECT_EQ("IDENTIFY_CONTROLLER", remoteNames.front());
    EXPECT_EQ(remoteNames.end(),
              std::find(remoteNames.begin(), remoteNames.end(), "SENSE_EXPANSION_ABILITY"));
    EXPECT_EQ(remoteNames.end(), std::find(remoteNames.begin(), remoteNames.end(), "MNP_STATUS"));
  }

  for (const DevicePtr& other : DevicesOfType(root, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER")) {
    visit = EstateVisit(other);
    ASSERT_EQ((std::vector<std::string>{"NON_TESSAR_CONTROLLER_INFO"}), ChildNames(visit));
    const std::vector<NodePtr> members = Children(Children(visit)[0]);
    ASSERT_FALSE(members.empty());
    EXPECT_EQ("ControllerDescription", Attr(members[0], "ATTR_NAME_NAME"));
    EXPECT_EQ(Text(other, "ATTR_NAME_CONTROLLER_DESCRIPTION"), Attr(members[0], "ATTR_NAME_VALUE"));
  }

  // The expander of the internal box: the identify-physical-drive read of
  // its device number.
  const std::vector<DevicePtr> expanders = DevicesOfType(root, "ATTR_VALUE_TYPE_EXPANDER");
  ASSERT_FALSE(expanders.empty());
  visit = EstateVisit(expanders[0]);
  EXPECT_EQ((std::vector<std::string>{"PHYSICAL_DRIVE_STATUS"}), ChildNames(visit));
  EXPECT_EQ(ByteHex(Text(expanders[0], "ATTR_NAME_DEVICE_NUMBER")), MemberValue(visit, "bSCSIID"));
  EXPECT_EQ(TrimmedRight(Text(expanders[0], "ATTR_NAME_FIRMWARE_REVISION")),
            MemberValue(visit, "sDriveFirmwareRevision"));

  // The drive cage: the bus parameters of its box and port.
  const std::vector<DevicePtr> cages = DevicesOfType(root, "ATTR_VALUE_TYPE_DRIVE_CAGE");
  ASSERT_FALSE(cages.empty());
  visit = EstateVisit(cages[0]);
  ASSERT_EQ((std::vector<std::string>{"SENSE_BUS_PARAMETERS"}), ChildNames(visit));
  EXPECT_TRUE(Has(Children(visit)[0], "ATTR_NAME_SIZE"));
  // The parameters of this cage's box: its inquiry and its bays.
  EXPECT_EQ(TrimmedRight(Text(cages[0], "ATTR_NAME_PRODUCT_ID")), MemberValue(visit, "sProductID"));
  EXPECT_EQ(TrimmedRight(Text(cages[0], "ATTR_NAME_FIRMWARE_REVISION")),
            MemberValue(visit, "sProductRevision"));
  EXPECT_EQ(std::stoul(Text(cages[0], "ATTR_NAME_DRIVE_BAYS")),
            static_cast<unsigned long>(
                __builtin_popcountl(std::stoul(MemberValue(visit, "dwInstalledDriveMap"), nullptr, 16))));

  // The adapter: both VPD pages, the second read whatever the first gave.
  const std::vector<DevicePtr> adapters = DevicesOfType(root, "ATTR_VALUE_TYPE_HBA");
  ASSERT_FALSE(adapters.empty());
  EXPECT_EQ((std::vector<std::string>{"VPD_PAGE_80", "VPD_PAGE_83"}), ChildNames(EstateVisit(adapters[0])));
}

}  // namespace
