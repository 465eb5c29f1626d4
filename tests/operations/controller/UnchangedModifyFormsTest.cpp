// Every modify operation sent back with the values its capabilities mark
// current changes nothing on the device: what a form that starts from the
// device's current values sends when the user submits it untouched. The
// device is judged by the simulator's own state, read afresh.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Capability.h"
#include "core/DeviceFinder.h"
#include "discovery/DeviceTree.h"
#include "selksim/Control.h"
#include "tests/operations/controller/support/ControllerBench.h"
#include "tests/support/OperationResults.h"

using namespace ControllerTest;
using namespace ControllerParameters;
using nlohmann::json;

namespace {

// The arguments a form preselects: in each class the instances marked
// current (one for a single choice), then the classes below the chosen
// instance. A class with no current instance is left out, as a form leaves
// a field the device gives no value for.
void CollectCurrent(const Common::shared_ptr<Core::Capability>& node, Arguments& arguments) {
  for (Core::CapabilityList::iterator c = node->CapabilitiesBegin(); c != node->CapabilitiesEnd(); ++c) {
    const Core::Capability& argumentClass = **c;
    const Common::string name = argumentClass.GetValueString(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME);
    const bool single = argumentClass.HasAttributeValue(Core::Capability::ATTR_NAME_CARDINALITY,
                                                        Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE);
    for (Core::CapabilityList::iterator i = (*c)->CapabilitiesBegin(); i != (*c)->CapabilitiesEnd(); ++i) {
      if (!(*i)->HasAttribute(Core::Capability::ATTR_NAME_CURRENT_VALUE)) continue;
      arguments.push_back({name.CStr(), (*i)->GetValueString(name).CStr()});
      CollectCurrent(*i, arguments);
      if (single) break;
    }
  }
}

// Every write operation of the tree whose capabilities mark a current value,
// by device unique id and operation key.
std::vector<std::pair<std::string, std::string>> ModifyOperations() {
  std::vector<std::pair<std::string, std::string>> found;
  Core::DeviceList devices;
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.Find(devices, Core::DeviceFinder::DIRECTION_DOWN);
  for (Core::DeviceList::iterator d = devices.Begin(); d != devices.End(); ++d) {
    const DevicePtr& device = *d;
    for (Core::OperationList::iterator it = device->OperationsBegin(); it != device->OperationsEnd(); ++it) {
      if ((*it)->Type() != Core::DeviceOperation::TYPE_WRITE) continue;
      Arguments current;
      CollectCurrent((*it)->GetCapabilities(device), current);
      if (!current.empty())
        found.push_back({device->GetValueString("ATTR_NAME_UNIQUE_ID").CStr(), (*it)->Name().CStr()});
    }
  }
  return found;
}

// Performs each modify operation the estate offers with its current values
// and checks that the simulated estate is as it was; answers the keys
// performed.
std::vector<std::string> ExpectCurrentValuesChangeNothing() {
  std::vector<std::string> performed;
  for (const auto& [id, name] : ModifyOperations()) {
    SCOPED_TRACE(name + " on " + id);
    const DevicePtr device = Find(id);
    if (device.Get() == nullptr) continue;
    const Common::shared_ptr<Core::DeviceOperation> operation = Offered(device, name.c_str());
    if (operation.Get() == nullptr || !UnavailableReason(device, operation).empty()) continue;
    Arguments current;
    CollectCurrent(operation->GetCapabilities(device), current);
    const json before = json::parse(SelkSim::Control::ModelJson());
    const Core::OperationReturn done = PerformWith(device, operation, current);
    std::string sent;
    for (const auto& [argument, value] : current) sent += " " + argument + "=" + value;
    const json changes = json::diff(before, json::parse(SelkSim::Control::ModelJson()));
    EXPECT_TRUE(changes.empty()) << changes.dump() << "\n" << Describe(done) << sent;
    EXPECT_TRUE(done.IsSuccess()) << Describe(done) << sent;
    performed.push_back(name);
    Reenumerate();
  }
  return performed;
}

bool Has(const std::vector<std::string>& keys, const char* key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string DefaultScenarioText() {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind("tests/operations/")) + "selksim/scenarios/default.json";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The estate the interface shows: controllers, a storage system with hosts,
// logical drives of several levels and spares.
TEST(UnchangedModifyForms, CurrentValuesOfTheDefaultEstateChangeNothing) {
  LoadAndDiscover(json::parse(DefaultScenarioText()));
  const std::vector<std::string> performed = ExpectCurrentValuesChangeNothing();
  for (const char* key : {"OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS",
                          "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS",
                          "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR", "OPERATION_WRITE_SET_SPARE_MODE",
                          "OPERATION_WRITE_SET_DRIVE_WRITE_CACHE", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
                          "OPERATION_WRITE_REORDER_LOGICAL_DRIVE", "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
                          "OPERATION_WRITE_MANAGE_SPARE_DRIVE", "OPERATION_WRITE_MANAGE_BOX_NAME",
                          "OPERATION_WRITE_MANAGE_SSP_STATE", "OPERATION_WRITE_MANAGE_CONNECTION_NAME"}) {
    EXPECT_TRUE(Has(performed, key)) << key;
  }
}

// A controller whose settings are all off their factory values: a busy
// parameter block, priorities between the three levels, a cache split that
// is no whole percentage, a surface analysis schedule and a monitor delay.
TEST(UnchangedModifyForms, SettingsOffTheirFactoryValuesStayAsTheyAre) {
  Block block = BusyBlock();
  block[kExpandPriority] = 0;
  block[kRebuildPriority] = 200;
  block[kPOSTPromptTimeout] = 42;
  uint8_t record[64] = {};
  record[0] = 3;    // options
  record[4] = 64;   // medium priority
  record[6] = 120;  // idle delay, tenths of a second
  record[8] = 1;
  for (size_t day = 0; day < 7; ++day) {
    record[9 + day] = uint8_t(day + 1);
    record[16 + day] = uint8_t(10 + day);
  }
  std::string hex;
  for (uint8_t byte : record) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  json estate = Estate("UMF-01", {{"parameters", HexOf(block)}, {"mnpDelay", 45}, {"surfaceSettings", hex}});
  estate["controllers"][0]["cacheSplit"] = {{"read", 301}, {"write", 211}};
  LoadAndDiscover(estate);
  const std::vector<std::string> performed = ExpectCurrentValuesChangeNothing();
  EXPECT_TRUE(Has(performed, "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS"));
  EXPECT_TRUE(Has(performed, "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS"));
  // The values the capabilities marked are the ones the controller holds.
  const DevicePtr controller = Find("AC:UMF-01");
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::Capability> settings =
      Offered(controller, "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS")->GetCapabilities(controller);
  EXPECT_EQ(std::vector<std::string>{"42"},
            DiscoveryTest::Current(settings, "ATTR_NAME_POST_PROMPT_TIMEOUT"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_REBUILD_PRIORITY_HIGH"},
            DiscoveryTest::Current(settings, "ATTR_NAME_REBUILD_PRIORITY"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_MEDIUM"},
            DiscoveryTest::Current(settings, "ATTR_NAME_SURFACE_ANALYSIS_PRIORITY"));
  const Common::shared_ptr<Core::Capability> medium = InstanceUnder(
      settings, "ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_MEDIUM");
  ASSERT_NE(nullptr, medium.Get());
  EXPECT_EQ(std::vector<std::string>{"12"},
            DiscoveryTest::Current(medium, "ATTR_NAME_SURFACE_ANALYSIS_DELAY"));
  EXPECT_EQ(std::vector<std::string>{"2"}, DiscoveryTest::Current(medium, "ATTR_NAME_MONDAY_SCHEDULE_START"));
  EXPECT_EQ(std::vector<std::string>{"10"},
            DiscoveryTest::Current(medium, "ATTR_NAME_SUNDAY_SCHEDULE_DURATION"));
  const Common::shared_ptr<Core::Capability> advanced =
      Offered(controller, "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS")
          ->GetCapabilities(controller);
  EXPECT_EQ(std::vector<std::string>{"45"}, DiscoveryTest::Current(advanced, "ATTR_NAME_MNP_DELAY"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_ELEVATOR_SORT_DISABLED"},
            DiscoveryTest::Current(advanced, "ATTR_NAME_ELEVATOR_SORT"));
}

}  // namespace
