/*
 * Describes a simulated controller as JSON, loads it into the simulator and has the engine build
 * its device tree from it. LoadAndDiscover comes first; lookups then search the tree from its
 * root, and operations run on the devices found. A change made by an operation is looked for in
 * the tree after Reenumerate. The remaining helpers turn filter results and operation results into
 * plain strings that tests can compare or print.
 */
#include "tests/operations/drive/support/DriveBench.h"

#include <gtest/gtest.h>

#include "core/DeviceFinder.h"
#include "core/Filter.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selksim/Control.h"

namespace DriveTest {

nlohmann::json Estate(const std::string& serial, const nlohmann::json& arrays, unsigned driveCount,
                      const std::string& model) {
  nlohmann::json controller = DiscoveryTest::Controller(model, serial, 3);
  nlohmann::json drives = nlohmann::json::array();
  for (unsigned i = 0; i < driveCount; ++i) {
    drives.push_back({{"number", i}, {"blocks", 100000000}, {"port", "1I"}, {"box", 1}, {"bay", i + 1}});
  }
  controller["physicalDrives"] = drives;
  controller["arrays"] = arrays;
  return DiscoveryTest::OneControllerEstate(controller);
}

void LoadAndDiscover(const nlohmann::json& estate) {
  DiscoveryTest::Load(estate);
  EnableStartupOperations(false);
  Reenumerate();
}

void Reenumerate() {
  GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
}

DevicePtr Find(const std::string& uniqueId) {
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", uniqueId.c_str()));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

Common::shared_ptr<Core::DeviceOperation> Offered(const DevicePtr& device, const char* operation) {
  // A null device is accepted, so the result of Find can be passed straight in and the caller
  // needs to check only the operation.
  if (device.Get() == nullptr || !device->HasOperation(operation)) {
    return Common::shared_ptr<Core::DeviceOperation>();
  }
  return device->GetOperation(operation);
}

std::string UnavailableReason(const DevicePtr& device,
                              const Common::shared_ptr<Core::DeviceOperation>& operation) {
  // Only the filter is applied and nothing is performed, so the operation need not be one the
  // device offers.
  Core::FilterReturn result = operation->Filter()->Apply(device);
  if (result.IsAvailable()) return "";
  return result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

Core::OperationReturn PerformWith(const DevicePtr& device,
                                  const Common::shared_ptr<Core::DeviceOperation>& operation,
                                  const Arguments& arguments) {
  // The arguments go into the caller's own operation object, one by one in the order given, so a
  // repeated name is passed on each time. An empty list adds nothing, which is how tests leave out
  // a required argument.
  for (const auto& [name, value] : arguments) DiscoveryTest::AddArgument(*operation, name.c_str(), value);
  return device->Perform(operation);
}

std::string ResultText(const Core::OperationReturn& result, const char* name) {
  return result.GetValueString(name).CStr();
}

std::string Describe(const Core::OperationReturn& result) {
  std::string text;
  // Each attribute becomes "name=value " with a trailing space, for example
  // "ATTR_NAME_STATUS=ATTR_VALUE_STATUS_SUCCESS ".
  for (Core::AttributeMap::const_iterator it = result.AttributesBegin(); it != result.AttributesEnd(); ++it) {
    text += std::string(it->first.CStr()) + "=" + it->second.ToString().CStr() + " ";
  }
  return text + "(simulator: " + SelkSim::Control::LastRefusal() + ")";
}

}  // namespace DriveTest
