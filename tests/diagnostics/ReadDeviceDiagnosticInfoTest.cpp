// The device-diagnostic read's frame over a simulated estate: the root every
// visited class answers, what the operation tells about itself, and the
// association keys with the drive-index numbering.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Capability.h"
#include "core/DeviceLookup.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/TypeProxy.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/DiscoveryText.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "schema/PhysicalDrive.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using namespace DiscoveryTest;
using ZavoTest::Succeeded;

namespace {

// Attribute names with their values. The pairs are compared as a sequence, so their order counts
// too.
typedef std::vector<std::pair<std::string, std::string>> Pairs;

struct Estate {
  DevicePtr controller;
  DevicePtr array;
  DevicePtr logicalDrive;
  DevicePtr physicalDrive;
};

// Each step needs the one before it: the array is discovered on the controller, and the logical
// drive on that array. The physical drive is published by hand as number 9. If the controller does
// not load, the pointers stay null. The physical drive is filled in last, so a test that checks it
// for null has covered the other three.
Estate OneArray() {
  Estate estate;
  estate.controller = LoadOneController(ControllerEstate(
      nlohmann::json::array(
          {ArrayOf({0, 1}, nlohmann::json::array({{{"raid", "1"}, {"number", 0}, {"blocks", 1000000}}}))}),
      4));
  if (estate.controller.Get() == nullptr) return estate;
  Perform<Operations::DiscoverArray>(estate.controller);
  estate.array = ChildrenOfType(estate.controller, "ATTR_VALUE_TYPE_ARRAY").at(0);
  Perform<Operations::DiscoverLogicalDrive>(estate.array);
  estate.logicalDrive = ChildrenOfType(estate.array, "ATTR_VALUE_TYPE_LOGICAL_DRIVE").at(0);
  Discovery::PublishChild(*estate.controller, new Schema::PhysicalDrive(nullptr, 9, 2));
  estate.physicalDrive = ChildWith(estate.controller, "ATTR_NAME_DEVICE_NUMBER", "9");
  return estate;
}

TEST(ReadDeviceDiagnosticInfo, EveryVisitedDeviceAnswersItsRootAndSuccess) {
  Estate estate = OneArray();
  ASSERT_NE(nullptr, estate.physicalDrive.Get());
  const struct {
    DevicePtr device;
    const char* type;
  } cases[] = {
      {estate.controller, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
      {estate.array, "ATTR_VALUE_TYPE_ARRAY"},
      {estate.logicalDrive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
      {estate.physicalDrive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const Core::OperationReturn result = Perform<Operations::ReadDeviceDiagnosticInfo>(c.device);
    // The physical drive was made without a library handle, yet the operation still succeeds.
    // Reads that fail during a visit show up as nodes in the tree and do not change the result.
    EXPECT_THAT(result, Succeeded());
    NodePtr root = DiagnosticRoot(result);
    ASSERT_NE(nullptr, root.Get());
    EXPECT_EQ("ATTR_NAME_DIAGNOSTIC_DATA", Kind(root));
    // The list of keys is compared in full, so an additional attribute on the root would fail
    // here. The association names the device by its own unique ID.
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_ASSOCIATION", "ATTR_NAME_TYPE"}), Keys(root));
    EXPECT_EQ(c.type, Attr(root, "ATTR_NAME_TYPE"));
    EXPECT_EQ((Pairs{{"ATTR_NAME_UNIQUE_ID", Text(c.device, "ATTR_NAME_UNIQUE_ID")}}),
              SubMap(root, "ATTR_NAME_ASSOCIATION"));
  }
  // The array has nothing to collect.
  EXPECT_TRUE(Children(DiagnosticRoot(Perform<Operations::ReadDeviceDiagnosticInfo>(estate.array))).empty());

  // The tree's root has no visit here.
  DevicePtr root = estate.controller->GetParent();
  // The parent of the controller exists but belongs to no visited class. The operation then
  // reports "not reachable" and leaves the diagnostic attribute out, instead of answering an empty
  // tree.
  ASSERT_NE(nullptr, root.Get());
  const Core::OperationReturn unreachable = Perform<Operations::ReadDeviceDiagnosticInfo>(root);
  EXPECT_EQ("ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE", unreachable.GetValueString("ATTR_NAME_STATUS"));
  EXPECT_FALSE(unreachable.HasAttribute("ATTR_NAME_DIAGNOSTIC_DATA"));
}

TEST(ReadDeviceDiagnosticInfo, IsAnAlwaysAvailableReadWithoutArgumentsThatRegistersTheProxies) {
  Estate estate = OneArray();
  ASSERT_NE(nullptr, estate.controller.Get());
  Operations::ReadDeviceDiagnosticInfo operation;
  EXPECT_EQ("OPERATION_READ_DEVICE_DIAGNOSTIC_INFO", std::string(operation.Name().CStr()));
  EXPECT_EQ(Core::DeviceOperation::TYPE_READ, operation.Type());
  EXPECT_EQ(0, operation.PassFlags());
  Common::shared_ptr<Core::Capability> capabilities = operation.GetCapabilities(estate.controller);
  ASSERT_NE(nullptr, capabilities.Get());
  // The capability object itself must exist; an empty range inside it is what says that the
  // operation takes no arguments.
  EXPECT_EQ(capabilities->CapabilitiesBegin(), capabilities->CapabilitiesEnd());
  // The root of the tree passes the filter as well, although performing the operation on it
  // answers "not reachable". Availability therefore says nothing about whether a device has a
  // visit.
  for (const DevicePtr& device : {estate.controller, estate.physicalDrive, estate.controller->GetParent()}) {
    EXPECT_TRUE(operation.Filter()->Apply(device).IsAvailable());
  }
  for (const char* type : {"BYTE", "WORD", "DWORD", "QWORD", "BYTE []", "WORD []", "DWORD []", "QWORD []",
                           "char", "char []", "RESERVED", "RESERVED []"}) {
    // The operation has been constructed but not performed in this test when the names are looked
    // up. Scalar and array forms are separate entries, and a name that is not registered answers
    // null, as INT32 does below.
    EXPECT_NE(nullptr, TypeProxy::FindByName(type).Get()) << type;
  }
  EXPECT_EQ(nullptr, TypeProxy::FindByName("INT32").Get());
}

TEST(AssociationKeys, NameADeviceByNumberOrLogicalDrive) {
  // Flattens the map in its own iteration order, so the expected pairs must be listed in that
  // order.
  const auto entries = [](const Core::AttributeMap& map) {
    Pairs pairs;
    for (auto it = map.Begin(); it != map.End(); ++it)
      pairs.emplace_back(it->first.CStr(), it->second.ToString().CStr());
    return pairs;
  };
  EXPECT_EQ((Pairs{{"ATTR_NAME_DEVICE_NUMBER", "12"}}), entries(MakeDeviceNumberKey(12)));
  EXPECT_EQ((Pairs{{"ATTR_NAME_DRIVE_NUMBER", "3"}, {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}}),
            entries(MakeLogicalDriveKey(3)));

  Estate estate = OneArray();
  ASSERT_NE(nullptr, estate.physicalDrive.Get());
  EXPECT_EQ((Pairs{{"ATTR_NAME_UNIQUE_ID", Text(estate.logicalDrive, "ATTR_NAME_UNIQUE_ID")}}),
            entries(MakeUniqueIdKey(*estate.logicalDrive)));
  EXPECT_EQ((Pairs{{"ATTR_NAME_DEVICE_NUMBER", "9"}}),
            entries(MakeDriveDeviceNumberKey(9, estate.physicalDrive)));
}

// Seven positions per port in the index; the controller's drives per port in
// the device number.
TEST(DriveIndexToDeviceNumber, SpreadsPortsByTheControllersDrivesPerPort) {
  Estate estate = OneArray();
  ASSERT_NE(nullptr, estate.physicalDrive.Get());
  // With the attribute gone there is no drives-per-port figure to spread by, and index 9 comes
  // back unchanged.
  estate.controller->RemoveAttribute("ATTR_NAME_DRIVES_PER_PORT");
  EXPECT_EQ(9, DriveIndexToDeviceNumber(9, estate.physicalDrive));

  estate.controller->SetAttribute(Core::Attribute("ATTR_NAME_DRIVES_PER_PORT", Core::AttributeValue("8")));
  // With 8 drives per port the number is (index / 7) * 8 + index % 7. Index 6 is still on the
  // first port and stays 6, while 7 starts the second port at 8. Index 9 gives 8 + 2 = 10, 20
  // gives 16 + 6 = 22, and 700 gives 100 * 8 = 800.
  const struct {
    uint16_t index;
    uint16_t number;
  } cases[] = {{0, 0}, {6, 6}, {7, 8}, {9, 10}, {20, 22}, {700, 800}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.number, DriveIndexToDeviceNumber(c.index, estate.physicalDrive)) << c.index;
    // The logical drive lies below an array and not directly below the controller, so equal
    // answers show that the controller's setting is found from deeper in the tree too.
    EXPECT_EQ(c.number, DriveIndexToDeviceNumber(c.index, estate.logicalDrive)) << c.index;
  }
  // No controlling device: the index stays.
  EXPECT_EQ(9, DriveIndexToDeviceNumber(9, MakeRoot()));
}

}  // namespace
