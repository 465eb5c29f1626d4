// The walk over real diagnostic trees: the local controller of the bundled
// default estate and a physical drive below it, read as the report reads
// them, give sections made only of the report's elements, each named.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/DeviceFinder.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "report/ReportDeviceNames.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/registry/support/DefaultEstate.h"
#include "tests/report/support/WalkFixtures.h"

namespace {

WalkTest::DevicePtr WalkEstateRoot() {
  DiagnosticTest::InitialiseDictionary();
  return RegistryTest::DefaultEstateRoot();
}

// The device's section as the generator builds it: the root's property,
// then every child of the root walked into it.
WalkTest::PropertyPtr WalkEstateSection(KORVCOMMON::CPellamGen& generator, const WalkTest::DevicePtr& device,
                                        size_t* structures) {
  const Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(device);
  EXPECT_TRUE(result.IsSuccess());
  const WalkTest::DiagNode root = DiagnosticTest::DiagnosticRoot(result);
  EXPECT_NE(root.Get(), nullptr);
  if (root.Get() == nullptr) return WalkTest::PropertyPtr();
  generator.currentDevice = device;
  const WalkTest::PropertyPtr section = generator.MakeNodeProperty(root, true);
  *structures = 0;
  for (auto it = root->AttributesBegin(); it != root->AttributesEnd(); ++it) {
    generator.WalkNode(*it, section);
    ++*structures;
  }
  return section;
}

// Every element below the section is one the report knows, and every member
// and structure of a device's data is named.
void WalkEstateCheck(const WalkTest::PropertyPtr& property, int depth, std::set<std::string>& ids,
                     std::vector<std::string>& devices) {
  const std::string name = WalkTest::Std(property->GetName());
  const std::string id = WalkTest::AttributeOf(property, "id");
  SCOPED_TRACE(name + " " + id);
  EXPECT_TRUE(name == "MetaStructure" || name == "MetaProperty" || name == "MetaPropertyStructure");
  if (name == "MetaProperty" || name == "MetaPropertyStructure" || depth == 0) {
    EXPECT_FALSE(id.empty());
  }
  if (depth == 0) ids.insert(id);
  if (name == "MetaProperty") EXPECT_TRUE(WalkTest::ChildrenOf(property).empty());
  if (name == "MetaProperty" && id == "Device") devices.push_back(WalkTest::AttributeOf(property, "value"));
  for (auto it = property->AttributesBegin(); it != property->AttributesEnd(); ++it) {
    const std::string key = WalkTest::Std(it->first);
    // Keys without a tag would show raw; only a hex dump's offset does.
    if (key.rfind("ATTR_NAME_", 0) == 0) EXPECT_EQ(key, "ATTR_NAME_OFFSET");
  }
  for (const WalkTest::PropertyPtr& child : WalkTest::ChildrenOf(property)) {
    if (name == "MetaPropertyStructure") EXPECT_EQ(WalkTest::Std(child->GetName()), "MetaStructure");
    WalkEstateCheck(child, depth + 1, ids, devices);
  }
}

}  // namespace

TEST(DiagnosticWalkEstate, ControllerAndDriveSectionsAreWellFormed) {
  const WalkTest::DevicePtr root = WalkEstateRoot();
  const WalkTest::DevicePtr controller =
      DiscoveryTest::ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:PWTLK0BRH6V0QK");
  ASSERT_NE(controller.Get(), nullptr);
  auto generator = WalkTest::MakeGenerator();

  size_t structures = 0;
  const WalkTest::PropertyPtr section = WalkEstateSection(*generator, controller, &structures);
  ASSERT_NE(section.Get(), nullptr);
  EXPECT_EQ(WalkTest::Std(section->GetName()), "Device");
  EXPECT_EQ(WalkTest::AttributeOf(section, "deviceType"), "ArrayController");
  // A controller keeps every structure, surface status included.
  const std::vector<WalkTest::PropertyPtr> parts = WalkTest::ChildrenOf(section);
  EXPECT_EQ(parts.size(), structures);
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(WalkTest::AttributeOf(parts[0], "id"), "Identify Controller");
  std::set<std::string> ids;
  std::vector<std::string> devices;
  for (const WalkTest::PropertyPtr& part : parts) WalkEstateCheck(part, 0, ids, devices);
  for (const char* expected :
       {"Cache Config Status", "MNP Status", "SubSystem Parameters", "VPD Page 80 - Serial Number"}) {
    EXPECT_EQ(ids.count(expected), 1u) << expected;
  }
  // The drive maps name drives of this controller, by their report names.
  std::set<std::string> ownNames;
  Core::DeviceFinder below(controller);
  Core::DeviceList all;
  below.Find(all, Core::DeviceFinder::DIRECTION_DOWN);
  for (auto it = all.Begin(); it != all.End(); ++it)
    ownNames.insert(WalkTest::Std(KORVCOMMON::GetReportDeviceName(*it)));
  EXPECT_FALSE(devices.empty());
  for (const std::string& device : devices) {
    EXPECT_TRUE(device == "None" || ownNames.count(device) == 1) << device;
  }
  // Rendered, the section is one element with the controller's structures.
  const std::string xml = WalkTest::Xml(section);
  EXPECT_EQ(xml.rfind("<Device deviceType=\"ArrayController\">", 0), 0u) << xml.substr(0, 200);
  EXPECT_NE(xml.find("<MetaStructure id=\"Identify Controller\""), std::string::npos);

  // Messages of the controller and everything below it, each attributed.
  const WalkTest::PropertyPtr errors(new KORVCOMMON::PropertyComposite("Errors"));
  generator->AddDeviceMessages(controller, errors);
  for (const WalkTest::PropertyPtr& message : WalkTest::ChildrenOf(errors)) {
    EXPECT_FALSE(WalkTest::AttributeOf(message, "id").empty());
    EXPECT_FALSE(WalkTest::AttributeOf(message, "message").empty());
    const std::string severity = WalkTest::AttributeOf(message, "severity");
    EXPECT_TRUE(severity == "Critical" || severity == "Warning" || severity == "Info") << severity;
  }

  // A drive of that controller: its own section, without the controller's
  // surface status.
  Core::DeviceFinder finder(controller);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  const WalkTest::DevicePtr drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  ASSERT_NE(drive.Get(), nullptr);
  const WalkTest::PropertyPtr driveSection = WalkEstateSection(*generator, drive, &structures);
  ASSERT_NE(driveSection.Get(), nullptr);
  EXPECT_EQ(WalkTest::AttributeOf(driveSection, "deviceType"), "PhysicalDrive");
  std::set<std::string> driveIds;
  std::vector<std::string> driveDevices;
  for (const WalkTest::PropertyPtr& part : WalkTest::ChildrenOf(driveSection)) {
    WalkEstateCheck(part, 0, driveIds, driveDevices);
  }
  EXPECT_FALSE(driveIds.empty());
  EXPECT_EQ(driveIds.count("Surface Status"), 0u);
}
