#pragma once
// A suite whose tests share one engine on the default estate and one
// session. Neither the engine's clock nor the simulator's moves unless a
// test moves it (or the engine sleeps): the engine's timed work, a storage
// system's lock renewed every few minutes among it, comes at the same place
// in a run however loaded the machine is.

#include <gtest/gtest.h>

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

  static inline Platform::VirtualClock clock;
  static inline Engine* engine = nullptr;
};

}  // namespace WebTest
