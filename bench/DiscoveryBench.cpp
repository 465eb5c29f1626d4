// Re-enumeration of the whole device tree over the simulated estates: the
// default scenario and the large one (four controllers, 1,024 drives). The
// counters give the devices of the tree by type, their total and the time
// per device, so that the two estates can be compared.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/DeviceLock.h"
#include "discovery/DeviceTree.h"
#include "discovery/DiscoveryStartup.h"
#include "operations/read/ReadRegistration.h"
#include "selk/CacheOperations.h"
#include "selksim/Control.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

const char kTypePrefix[] = "ATTR_VALUE_TYPE_";

// Devices below the root by type (without the prefix); the root not counted.
void CountDevices(const DevicePtr& device, std::map<std::string, int>& counts) {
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
    if (type.compare(0, sizeof kTypePrefix - 1, kTypePrefix) == 0) {
      type = type.substr(sizeof kTypePrefix - 1);
    }
    ++counts[type];
    CountDevices(child, counts);
  }
}

// The engine's tree with the discoveries and reads that start-up enables.
DevicePtr Root() {
  static bool enabled = false;
  if (!enabled) {
    enabled = true;
    RegisterReadOperations();
    RegisterCacheOperations();
    EnableDiscoveryOperations();
  }
  return GetDeviceTreeRoot();
}

// Loads the scenario once for all runs of a benchmark (a new load gives every
// object a new handle) and brings the tree up to it. False when it cannot be
// loaded.
bool UseScenario(const std::string& name, std::string& error) {
  static std::string current;
  if (current == name) {
    return true;
  }
  if (!SelkSim::Control::LoadScenarioFile(std::string(ZAVO_SOURCE_DIR "/selksim/scenarios/") + name,
                                          &error)) {
    return false;
  }
  current = name;
  Root();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  return true;
}

void Reenumerate(benchmark::State& state, const char* scenario) {
  std::string error;
  if (!UseScenario(scenario, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const DevicePtr root = Root();
  // Every discover, read and association operation, the whole tree down.
  Core::Device::ReenumeratePredicate everything;
  for (auto _ : state) {
    RescanDeviceTree(false, everything);
  }
  std::map<std::string, int> counts;
  CountDevices(root, counts);
  int total = 0;
  for (const auto& [type, count] : counts) {
    state.counters[type] = count;
    total += count;
  }
  state.counters["devices"] = total;
  // Seconds of re-enumeration per device.
  state.counters["per_device"] =
      benchmark::Counter(total, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(Reenumerate, default, "default.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reenumerate, large, "large.json")->Unit(benchmark::kMillisecond);

}  // namespace
