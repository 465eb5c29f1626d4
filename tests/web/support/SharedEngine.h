#pragma once
// A suite whose tests share one engine on the default estate and one
// session. Neither the engine's clock nor the simulator's moves unless a
// test moves it (or the engine sleeps): the engine's timed work, a storage
// system's lock renewed every few minutes among it, comes at the same place
// in a run however loaded the machine is.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "platform/Clock.h"
#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"

namespace WebTest {

class SharedEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Platform::SetClock(&clock);
    engine = new Engine();
    SelkSim::Control::AdvanceClock(1);
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
    Platform::SetClock(nullptr);
  }

  static EngineSession& Session() { return engine->Session(); }

  // Every top-level device read again and locked for the session, as the
  // page opens each.
  static void OpenAll() {
    std::vector<std::string> tops;
    {
      Core::EngineLock lock;
      const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
      for (auto child = root->ChildrenBegin(); child != root->ChildrenEnd(); ++child)
        tops.push_back((*child)->GetUniqueId().CStr());
    }
    for (const std::string& top : tops)
      ASSERT_TRUE(Session().Open(top, "&GUI_NAME_DEPTH=0&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE"));
  }

  // The estate of `scenario` (a scenario's JSON text) loaded and read again
  // whole, as at a start: the library's objects of the estate loaded are
  // new, so the devices that held those of the estate before go first.
  static void SwitchTo(const std::string& scenario) {
    {
      Core::EngineLock lock;
      const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
      std::vector<Common::shared_ptr<Core::Device>> tops;
      for (auto child = root->ChildrenBegin(); child != root->ChildrenEnd(); ++child) tops.push_back(*child);
      for (const auto& top : tops) root->RemoveDevice(top);
    }
    std::string error;
    ASSERT_TRUE(SelkSim::Control::LoadScenarioText(scenario, &error)) << error;
    {
      Core::EngineLock lock;
      Core::Device::ReenumeratePredicate everything;
      RescanDeviceTree(false, everything);
    }
  }

  static inline Platform::VirtualClock clock;
  static inline Engine* engine = nullptr;
};

}  // namespace WebTest
