// Logical drives of arrays: read afresh from the library when the
// re-enumeration started above the array, from the array's stored volumes
// when the array itself is re-enumerated.

#include <gtest/gtest.h>

#include <map>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLock.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "registry/Startup.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

const std::vector<std::string> kOperations = {"OPERATION_DISCOVER_ARRAYS",
                                              "OPERATION_DISCOVER_LOGICAL_DRIVES"};

std::map<std::string, std::string> Attributes(const DevicePtr& device) {
  std::map<std::string, std::string> attributes;
  Core::DeviceLock lock(*device);
  for (Core::AttributeMap::const_iterator it = device->AttributesBegin(); it != device->AttributesEnd();
       ++it) {
    attributes[it->first.CStr()] = it->second.ToString().CStr();
  }
  return attributes;
}

std::vector<std::string> Numbers(const DevicePtr& array) {
  std::vector<std::string> numbers;
  for (const DevicePtr& ld : ChildrenOfType(array, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
    numbers.push_back(Text(ld, "ATTR_NAME_DRIVE_NUMBER"));
  }
  return numbers;
}

TEST(LogicalDriveDiscovery, FreshFromTheLibraryOrFromTheArraysStoredVolumes) {
  EnableStartupOperations(false);
  const DevicePtr controller = LoadOneController(ControllerEstate(json::array({
      ArrayOf({0, 1},
              json::array({{{"number", 0}, {"raid", "1"}, {"blocks", 4194304}},
                           {{"number", 2},
                            {"raid", "0"},
                            {"host", {{"accessName", "/dev/sdq"}, {"inUse", true}, {"target", 5}}}}})),
      ArrayOf({2, 3}, json::array({{{"number", 1}, {"raid", "1"}}})),
  })));
  ReenumerateOnly(controller, kOperations);
  const DevicePtr first = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0");
  ASSERT_NE(nullptr, first.Get());
  // Only the volumes of the array's own logical drives.
  EXPECT_EQ((std::vector<std::string>{"0", "2"}), Numbers(first));
  const DevicePtr ld2 = ChildWith(first, "ATTR_NAME_DRIVE_NUMBER", "2");
  ASSERT_NE(nullptr, ld2.Get());
  EXPECT_EQ("5", Text(ld2, "ATTR_NAME_VOLUME_TARGET_ID"));
  EXPECT_EQ("/dev/sdq", Text(ld2, "ATTR_NAME_DRIVE_ACCESS_NAME"));
  EXPECT_EQ(Text(controller, "ATTR_NAME_UNIQUE_ID") + ",LD:2", Text(ld2, "ATTR_NAME_UNIQUE_ID"));
  const std::map<std::string, std::string> fresh = Attributes(ld2);

  // Re-enumerating the array alone gives the same drives from its volumes.
  ReenumerateOnly(first, kOperations);
  EXPECT_EQ((std::vector<std::string>{"0", "2"}), Numbers(first));
  EXPECT_EQ(fresh, Attributes(ChildWith(first, "ATTR_NAME_DRIVE_NUMBER", "2")));

  // Logical drive 2 deleted on the controller: the array alone still knows
  // only its stored volumes; a re-enumeration from the controller drops it.
  _LOGICAL_DRIVE_CONFIG empty = {};
  SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> remove(2, empty, 0, 0);
  BMICDevice& transport = dynamic_cast<Schema::ArrayController&>(*controller);
  ASSERT_TRUE(remove.Perform(transport));
  ReenumerateOnly(first, kOperations);
  EXPECT_EQ((std::vector<std::string>{"0", "2"}), Numbers(first));
  ReenumerateOnly(controller, kOperations);
  EXPECT_EQ((std::vector<std::string>{"0"}), Numbers(ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0")));
}

// Runs the discovery on the array as part of a re-enumeration that started
// at the device with the given unique id.
void DiscoverWithin(const DevicePtr& array, const std::string& sourceId) {
  Common::shared_ptr<Core::ReenumerationContext> context(new Core::ReenumerationContext());
  context->SetValue(Core::ReenumerationContext::ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID, sourceId.c_str());
  Common::shared_ptr<Core::DeviceOperation> operation(new Operations::DiscoverLogicalDrive());
  operation->SetContext(context);
  EXPECT_THAT(array->Perform(operation), Succeeded());
}

TEST(LogicalDriveDiscovery, TheFreshPathTestsVolumesAgainstTheArraysMapOnly) {
  const DevicePtr controller = LoadOneController(ControllerEstate(json::array({
      ArrayOf({0, 1}, json::array({{{"number", 0}, {"raid", "1"}, {"blocks", 4194304}},
                                   {{"number", 1}, {"raid", "1"}}})),
      ArrayOf({2, 3}, json::array({{{"number", 2}, {"raid", "1"}}})),
  })));
  // An array that knows logical drives 1 and 2 (2 lies on another array,
  // 7 has no volume) but carries no volumes.
  BMICDevice& transport = dynamic_cast<Schema::ArrayController&>(*controller);
  LogicalDriveMap logical(transport);
  for (unsigned n : {1u, 2u, 7u}) logical.Set(n, true);
  PhysicalDriveMap data(transport);
  data.Set(0, true);
  PhysicalDriveMap none(transport);
  Core::DevicePublisher::Publish(
      *controller, DevicePtr(new Schema::Array(0, logical, data, none, none, none, none, {}, 0, false)));
  const DevicePtr array = ChildrenOfType(controller, "ATTR_VALUE_TYPE_ARRAY")[0];

  DiscoverWithin(array, Text(array, "ATTR_NAME_UNIQUE_ID"));
  EXPECT_TRUE(Numbers(array).empty());
  DiscoverWithin(array, Text(controller, "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ((std::vector<std::string>{"1", "2"}), Numbers(array));
}

}  // namespace
