// The presentation reads as the start-up registration enables them, over the
// bundled default estate: after one re-enumeration arrays carry their
// letters, drives their marketed size (and, on the family's controllers, a
// location hint), and controllers, storage systems, enclosures and enclosure
// processors their marketing names; the host bus adapter gets none.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/DeviceFinder.h"
#include "discovery/DeviceTree.h"
#include "presenters/operations/MarketingBlocks.h"
#include "registry/Startup.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/registry/support/DefaultEstate.h"

using DiscoveryTest::DevicePtr;
using DiscoveryTest::Text;

namespace {

const std::string kEstateController = "AC:PWTLK0BRH6V0QK";
const std::string kEstateSystem = "SS:KSX2000A7731";

class PresentationStartup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegistryTest::DefaultEstateRoot(); }

  static DevicePtr Find(const std::string& uniqueId) {
    return RegistryTest::FindById(GetDeviceTreeRoot(), uniqueId);
  }

  static std::vector<DevicePtr> AllOfType(const char* type) {
    Core::DeviceFinder finder(GetDeviceTreeRoot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
    Core::DeviceList list;
    finder.Find(list, Core::DeviceFinder::DIRECTION_DOWN);
    std::vector<DevicePtr> found;
    for (Core::DeviceList::iterator it = list.Begin(); it != list.End(); ++it) found.push_back(*it);
    return found;
  }
};

TEST_F(PresentationStartup, ArraysGetTheirLettersInNumberOrder) {
  const struct {
    std::string id;
    const char* label;
  } cases[] = {
      {kEstateController + ",A:0", "A"},
      {kEstateController + ",A:1", "B"},
      {kEstateSystem + ",A:0", "A"},
  };
  for (const auto& c : cases) {
    const DevicePtr array = Find(c.id);
    ASSERT_NE(nullptr, array.Get()) << c.id;
    EXPECT_EQ(c.label, Text(array, "ATTR_NAME_ARRAY_LABEL")) << c.id;
  }
}

TEST_F(PresentationStartup, EveryDriveGetsItsMarketedSizeAndFamilyDrivesAHint) {
  const std::vector<DevicePtr> drives = AllOfType("ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
  // Twelve on the local controller, six in the storage system.
  ASSERT_EQ(18u, drives.size());
  for (const DevicePtr& drive : drives) {
    const std::string id = Text(drive, "ATTR_NAME_UNIQUE_ID");
    const std::string total = Text(drive, "ATTR_NAME_TOTAL_BLOCKS");
    ASSERT_FALSE(total.empty()) << id;
    const std::string marketed = Text(drive, "ATTR_NAME_MARKETING_BLOCKS");
    EXPECT_FALSE(marketed.empty()) << id;
    EXPECT_EQ(MarketingBlocksOf(total.c_str()).CStr(), marketed) << id;
    // The default controller is not the one whose connectors have a hint.
    EXPECT_EQ("ATTR_VALUE_LOCATION_HINT_NONE", Text(drive, "ATTR_NAME_LOCATION_HINT")) << id;
  }
  const DevicePtr other = Find("NONTSPD:5000C50012345671");
  ASSERT_NE(nullptr, other.Get());
  EXPECT_FALSE(Text(other, "ATTR_NAME_MARKETING_BLOCKS").empty());
  EXPECT_FALSE(other->HasAttribute("ATTR_NAME_LOCATION_HINT"));
}

TEST_F(PresentationStartup, ControllersSystemsEnclosuresAndProcessorsAreNamed) {
  const struct {
    std::string id;
    const char* name;
  } cases[] = {
      {kEstateController, "Tessar N850"},
      {kEstateSystem, "Kestrel Storage System"},
      {"NONTSC:070000", "Other RAID controller"},
  };
  for (const auto& c : cases) {
    const DevicePtr device = Find(c.id);
    ASSERT_NE(nullptr, device.Get()) << c.id;
    EXPECT_EQ(c.name, Text(device, "ATTR_NAME_MARKETING_NAME")) << c.id;
  }
  const std::vector<DevicePtr> enclosures = AllOfType("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  ASSERT_EQ(2u, enclosures.size());
  for (const DevicePtr& enclosure : enclosures) {
    EXPECT_FALSE(Text(enclosure, "ATTR_NAME_MARKETING_NAME").empty())
        << Text(enclosure, "ATTR_NAME_UNIQUE_ID");
  }
  const std::vector<DevicePtr> processors = AllOfType("ATTR_VALUE_TYPE_SEP");
  ASSERT_FALSE(processors.empty());
  for (const DevicePtr& sep : processors) {
    EXPECT_FALSE(Text(sep, "ATTR_NAME_MARKETING_NAME").empty()) << Text(sep, "ATTR_NAME_UNIQUE_ID");
  }
  // The adapter's pair is catalogued, never enabled.
  const DevicePtr adapter = Find("HBA:2100001B32A0B0C0");
  ASSERT_NE(nullptr, adapter.Get());
  EXPECT_FALSE(adapter->HasAttribute("ATTR_NAME_MARKETING_NAME"));
}

}  // namespace
