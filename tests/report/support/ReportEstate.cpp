/*
 * The simulated estate is prepared once per process and then read by tests and by report
 * generation. Snapshot loads the scenario and lets the engine discover it; Generate goes through
 * Snapshot first, so a test may begin with either. The tree helpers go over a device's children
 * under that device's lock, and RecordingReporter stores each progress call before deciding
 * whether to cancel.
 */
#include "tests/report/support/ReportEstate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/DeviceLock.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selksim/Control.h"

namespace ReportEstate {

namespace {

// Byte offset of the password in the controller parameter block.
constexpr size_t kPasswordOffset = 136;
// This counts bytes; the hex text is twice as long, 1024 digits. The password's 4 bytes from
// offset 136 on are digits 272 to 279.
constexpr size_t kParameterBlockSize = 512;

std::string ParameterBlockWithPassword() {
  std::string block(kParameterBlockSize, '\0');
  block[0] = 1;  // the LED flag of a factory block
  // sizeof counts the literal's terminating zero, so one is taken off to copy just the 4
  // characters.
  for (size_t i = 0; i < sizeof kControllerPassword - 1; ++i)
    block[kPasswordOffset + i] = kControllerPassword[i];
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  // The byte must be unsigned: a negative char shifted right would index before the digit table.
  // 'Q' is 0x51 and gives "51".
  for (unsigned char byte : block) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

void LoadEstate() {
  // Settings inherited from the calling environment are removed before the simulator restarts.
  unsetenv("SELKSIM_SCENARIO");
  unsetenv("SELKSIM_STATE");
  std::string error;
  // A failed ASSERT leaves only this function; Snapshot carries on after it, with the test marked
  // as failed.
  ASSERT_TRUE(SelkSim::Control::Restart(&error)) << error;
  // The running model is read back, changed in one field and loaded again whole, so everything
  // else keeps its default.
  nlohmann::json estate = nlohmann::json::parse(SelkSim::Control::ModelJson());
  estate["controllers"][0]["settings"]["parameters"] = ParameterBlockWithPassword();
  ASSERT_TRUE(SelkSim::Control::LoadScenarioText(estate.dump(), &error)) << error;
}

}  // namespace

DevicePtr Snapshot() {
  static bool loaded = false;
  if (!loaded) {
    // The flag is set before the work, so a failed load is not tried again by later calls.
    loaded = true;
    LoadEstate();
    // Startup operations are switched off before the device tree is first asked for, since that
    // request starts discovery.
    EnableStartupOperations(false);
    EXPECT_NE(nullptr, GetDeviceTreeRoot().Get());
  }
  return GetDeviceTreeSnapshot();
}

std::vector<DevicePtr> Descendants(const DevicePtr& root) {
  std::vector<DevicePtr> all;
  // The children are copied under the lock and visited after its release, so no parent stays
  // locked while a child is being locked. The shared pointers keep them alive meanwhile. A root
  // with children A and B, where A has A1, gives A, A1, B; the root itself is left out.
  std::vector<DevicePtr> children;
  {
    Core::DeviceLock lock(*root);
    for (Core::DeviceList::iterator it = root->ChildrenBegin(); it != root->ChildrenEnd(); ++it) {
      children.push_back(*it);
    }
  }
  for (const DevicePtr& child : children) {
    all.push_back(child);
    for (const DevicePtr& below : Descendants(child)) all.push_back(below);
  }
  return all;
}

std::string Text(const DevicePtr& device, const char* name) {
  const Common::string text = device->GetValueString(name);
  return std::string(text.CStr(), text.Length());
}

std::string Type(const DevicePtr& device) { return Text(device, "ATTR_NAME_TYPE"); }
std::string Id(const DevicePtr& device) { return Text(device, "ATTR_NAME_UNIQUE_ID"); }

std::vector<DevicePtr> ChildrenOfType(const DevicePtr& device, const std::string& suffix) {
  std::vector<DevicePtr> found;
  Core::DeviceLock lock(*device);
  for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
    if (Type(*it) == "ATTR_VALUE_TYPE_" + suffix) found.push_back(*it);
  }
  return found;
}

bool RecordingReporter::UpdateProgress(int32_t numTopLevelDevices, int32_t numControllerDevicesProcessed,
                                       int32_t numControllerDevicesTotal,
                                       const Common::string& currentTopLevelDevice,
                                       int32_t numDevicesProcessed, int32_t numDevicesTotal,
                                       const Common::string& currentDevice,
                                       const Common::string& currentTopLevelDeviceId,
                                       const Common::string& currentDeviceId) {
  calls.push_back({numTopLevelDevices, numControllerDevicesProcessed, numControllerDevicesTotal,
                   currentTopLevelDevice.CStr(), numDevicesProcessed, numDevicesTotal, currentDevice.CStr(),
                   currentTopLevelDeviceId.CStr(), currentDeviceId.CStr()});
  // The current call is already counted: with m_cancelAt 3, the first two calls answer true, the
  // third and later ones false.
  return m_cancelAt == 0 || calls.size() < m_cancelAt;
}

std::string Generate(KORVCOMMON::PellamReportKind kind, bool reuse, const std::string& idList,
                     KORVCOMMON::PellamStateReporter* reporter) {
  Snapshot();
  KORVCOMMON::CPellamGen generator("Zavo Version", "9.9.9");
  const Common::string text = generator.Generate(kind, reporter, reuse, Common::string(idList.c_str()));
  return std::string(text.CStr(), text.Length());
}

}  // namespace ReportEstate
