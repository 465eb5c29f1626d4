/*
 * Builds simulated estates with one external storage system, loads them into the simulator and
 * drives the engine's device tree over them. A test normally passes the result of BoxEstate to
 * LoadAndDiscover, finds a device, takes an operation from Offered or Catalogued and runs it with
 * PerformWith. The outcome can then be read from the operation's result, from the simulator
 * through Model, or from the tree. The tree and the simulator's estate are shared by the whole
 * process, so each test loads its own estate first, and a change made in the box is looked up in
 * the tree after Reenumerate.
 */
#include "tests/operations/host/support/HostBench.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/DeviceFinder.h"
#include "core/Filter.h"
#include "core/OperationTables.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selksim/Control.h"

using nlohmann::json;

namespace HostTest {

// A const array at namespace scope is local to its source file by default; the extern declaration
// in the included header is what lets the tests link to it.
const char kLocalPort[] = "10000090FA0A0B01";

json BoxEstate(const char* productId, const json& hosts, bool fibre) {
  // The path names its host by kind and index, so "fibre:0" or "controller:0" must match the
  // adapter or controller added to the estate at the end.
  json controller = {{"serialNumber", "SS-A"},
                     {"paths", json::array({{{"host", fibre ? "fibre:0" : "controller:0"}, {"port", 0}}})}};
  json drives = json::array();
  // Drives are numbered from 0 but bays from 1: drive 3 sits in bay 4.
  for (unsigned i = 0; i < 4; ++i) drives.push_back({{"number", i}, {"blocks", 100000000}, {"bay", i + 1}});
  // Both logical drives lie in the one array. The visibility tests rely on this and on the numbers
  // 0 and 1.
  json arrays =
      json::array({{{"drives", {0, 1, 2, 3}},
                    {"logicalDrives", json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 20000000}},
                                                   {{"number", 1}, {"raid", "5"}, {"blocks", 20000000}}})}}});
  json estate = {{"storageSystems", json::array({{{"productId", productId},
                                                  {"chassisSerialNumber", "CHASSIS-7"},
                                                  {"physicalDrives", drives},
                                                  {"arrays", arrays},
                                                  {"hosts", hosts},
                                                  {"controllers", json::array({controller})}}})}};
  if (fibre) {
    // The adapter's port is the identifier that a host entry must carry to stand for this server.
    estate["fibreAdapters"] = json::array({{{"nodeWwn", "20000090FA0A0B01"}, {"portWwn", kLocalPort}}});
  } else {
    estate["controllers"] = json::array({DiscoveryTest::Controller("PENRITH", "LOCAL-1", 3)});
  }
  return estate;
}

void LoadAndDiscover(const json& estate) {
  // A loaded estate replaces every handle, which no real library does: the
  // boxes of the estate before are taken away first, so that the tree holds
  // no device with a handle of the old estate.
  DiscoveryTest::Load(json::object());
  EnableStartupOperations(false);
  Reenumerate();
  DiscoveryTest::Load(estate);
  // Devices obtained before this call belong to the former estate; look them up again afterwards.
  Reenumerate();
}

void Reenumerate() {
  // The returned root is not used; the call is made for its own effect before the rescan, so it is
  // not a leftover to remove.
  GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
}

DevicePtr First(const char* type) {
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

DevicePtr FindById(const std::string& uniqueId) {
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", uniqueId.c_str()));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The type is part of the search, so another kind of device carrying the same identifier attribute
// is not returned.
DevicePtr Initiator(const std::string& id) {
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_INITIATOR"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_INITIATOR_ID", id.c_str()));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

std::vector<std::pair<std::string, std::string>> ConnectionNames() {
  Core::DeviceFinder finder(GetDeviceTreeRoot());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_INITIATOR"));
  Core::DeviceList found;
  finder.Find(found, Core::DeviceFinder::DIRECTION_DOWN);
  std::vector<std::pair<std::string, std::string>> names;
  for (Core::DeviceList::iterator it = found.Begin(); it != found.End(); ++it) {
    names.emplace_back((*it)->GetValueString("ATTR_NAME_INITIATOR_ID").CStr(),
                       (*it)->GetValueString("ATTR_NAME_CONNECTION_NAME").CStr());
  }
  return names;
}

Common::shared_ptr<Core::DeviceOperation> Offered(const DevicePtr& device, const char* operation) {
  // A null device is accepted, so a lookup can be passed in directly. The caller cannot tell an
  // absent device from an operation that is not offered, as both give null.
  if (device.Get() == nullptr || !device->HasOperation(operation)) {
    return Common::shared_ptr<Core::DeviceOperation>();
  }
  return device->GetOperation(operation);
}

Common::shared_ptr<Core::DeviceOperation> Catalogued(const DevicePtr& device, const char* operation) {
  // One table serves all devices: the entry is found by operation name alone, and the device is
  // used only for the failure text.
  const OperationCreatorTable& creators = GetOperationCreatorTable();
  for (uint32_t i = 0; i < creators.count; ++i) {
    if (std::strcmp(creators.entries[i].operationName, operation) == 0) {
      return creators.entries[i].creator->Create();
    }
  }
  // This records a failure without ending the test, so the caller still receives the null pointer
  // returned below.
  ADD_FAILURE() << operation << " is not catalogued for " << device->GetValueString("ATTR_NAME_TYPE").CStr();
  return Common::shared_ptr<Core::DeviceOperation>();
}

std::string UnavailableReason(const DevicePtr& device,
                              const Common::shared_ptr<Core::DeviceOperation>& operation) {
  // Only the filter is run; nothing is performed, so the device's availability can be asked
  // without a write.
  Core::FilterReturn result = operation->Filter()->Apply(device);
  if (result.IsAvailable()) return "";
  return result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

Core::OperationReturn PerformWith(const DevicePtr& device,
                                  const Common::shared_ptr<Core::DeviceOperation>& operation,
                                  const Arguments& arguments) {
  // The arguments are added to the operation object itself and stay there, so a second call with
  // other values should be given a new operation.
  for (const auto& [name, value] : arguments) DiscoveryTest::AddArgument(*operation, name.c_str(), value);
  return device->Perform(operation);
}

// Returning std::string makes EXPECT_EQ compare the characters; two plain C strings would be
// compared by address.
std::string ResultText(const Core::OperationReturn& result, const char* name) {
  return result.GetValueString(name).CStr();
}

// Lists the attributes as "name=value " and ends with the simulator's last refusal, for use as the
// message of a failed assertion.
std::string Describe(const Core::OperationReturn& result) {
  std::string text;
  for (Core::AttributeMap::const_iterator it = result.AttributesBegin(); it != result.AttributesEnd(); ++it) {
    text += std::string(it->first.CStr()) + "=" + it->second.ToString().CStr() + " ";
  }
  return text + "(simulator: " + SelkSim::Control::LastRefusal() + ")";
}

// Each call parses the state anew, so the returned value is a snapshot that later operations do
// not alter. Tests compare one from before with one from after.
json Model() { return json::parse(SelkSim::Control::ModelJson()); }

}  // namespace HostTest
