/*
 * Brings the simulated library and the engine's tree to a named estate and counts the devices
 * found there. A name is turned into scenario text, the library loads it, the tree is reset, and a
 * full re-enumeration fills it again. The name of the loaded estate is remembered, so UseEstate
 * can skip this work when asked for the same one.
 */
#include "bench/Estates.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "core/DeviceLock.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selksim/Control.h"
#include "selksim/tools/ScenarioGenerator.h"

namespace BenchEstates {

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

const char kTypePrefix[] = "ATTR_VALUE_TYPE_";

bool ReadFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Streaming an empty buffer marks the output stream as failed, not this one, so the test catches
  // a file that did not open, while an empty file succeeds with empty text.
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  text = buffer.str();
  return true;
}

std::string Bundled(const std::string& name) {
  return std::string(ZAVO_SOURCE_DIR "/selksim/scenarios/") + name;
}

// Adds the descendants, not the device itself. The children are copied under the device's lock and
// visited after its release, so the walk does not hold a parent's lock while it takes a child's;
// the shared pointers keep them alive meanwhile.
void Count(const DevicePtr& device, std::map<std::string, int>& counts) {
  std::vector<DevicePtr> children;
  {
    Core::DeviceLock lock(*device);
    for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
      children.push_back(*it);
    }
  }
  for (const DevicePtr& child : children) {
    std::string type =
        child->HasAttribute("ATTR_NAME_TYPE") ? child->GetValueString("ATTR_NAME_TYPE").CStr() : "?";
    // sizeof counts the terminating zero, hence the minus one: ATTR_VALUE_TYPE_X is counted as X,
    // and a type without the prefix keeps its whole name.
    if (type.compare(0, sizeof kTypePrefix - 1, kTypePrefix) == 0) {
      type = type.substr(sizeof kTypePrefix - 1);
    }
    ++counts[type];
    Count(child, counts);
  }
}

}  // namespace

bool EstateText(const std::string& name, std::string& text, std::string& error) {
  if (name == "default" || name == "large") {
    return ReadFile(Bundled(name + ".json"), text, error);
  }
  if (name == "large_x2" || name == "large_x4" || name == "dense") {
    std::string large;
    if (!ReadFile(Bundled("large.json"), large, error)) {
      return false;
    }
    if (name == "dense") {
      return SelkSim::MultiplyDrivesPerController(large, 2, text, error);
    }
    return SelkSim::MultiplyControllers(large, name == "large_x2" ? 2 : 4, text, error);
  }
  return ReadFile(name, text, error);
}

DevicePtr Root() {
  static bool enabled = false;
  if (!enabled) {
    enabled = true;
    EnableStartupOperations(false);
  }
  return GetDeviceTreeRoot();
}

namespace {

std::string& Current() {
  static std::string current;
  return current;
}

}  // namespace

bool UseEstate(const std::string& name, std::string& error) {
  return Current() == name || LoadEstate(name, error);
}

bool LoadEstate(const std::string& name, std::string& error) {
  // Forgotten before loading, so that after a failure the next UseEstate loads again instead of
  // taking the old name as current.
  Current().clear();
  std::string text;
  if (!EstateText(name, text, error) || !SelkSim::Control::LoadScenarioText(text, &error)) {
    return false;
  }
  Current() = name;
  // The objects of the new estate have new handles: devices kept from the
  // old one would go on asking the old handles.
  Root()->Reset();
  ReenumerateAll();
  return true;
}

void ReenumerateAll() {
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
}

// Adds to what the map already holds and then sums the whole map, so pass an empty one: 5 left
// from an earlier call would raise the total by 5.
int CountDevices(std::map<std::string, int>& counts) {
  Count(Root(), counts);
  int total = 0;
  for (const auto& entry : counts) {
    total += entry.second;
  }
  return total;
}

}  // namespace BenchEstates
