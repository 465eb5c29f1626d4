/*
 * Starts the simulated estate and the engine on first use, then rescans and hands out the tree's
 * root, and finds devices below a root by unique id.
 */
#include "tests/registry/support/DefaultEstate.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/DeviceFinder.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selksim/Control.h"

namespace RegistryTest {

Common::shared_ptr<Core::Device> DefaultEstateRoot() {
  static bool started = false;
  if (!started) {
    // Set before the work, so a failed restart is reported once and not tried again by later
    // callers.
    started = true;
    ::unsetenv("SELKSIM_SCENARIO");
    ::unsetenv("SELKSIM_STATE");
    // Must come before the restart, which loads the estate.
    SelkSim::Control::SetStateFile("");
    std::string error;
    EXPECT_TRUE(SelkSim::Control::Restart(&error)) << error;
    EnableStartupOperations(false);
  }
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  return root;
}

Common::shared_ptr<Core::Device> FindById(const Common::shared_ptr<Core::Device>& root,
                                          const std::string& uniqueId) {
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", uniqueId.c_str()));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace RegistryTest
