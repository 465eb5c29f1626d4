#pragma once
// A suite whose tests share one engine on the default estate and one
// session, the simulator's clock standing still unless a test moves it.

#include <gtest/gtest.h>

#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"

namespace WebTest {

class SharedEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine = new Engine();
    SelkSim::Control::AdvanceClock(1);
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }

  static EngineSession& Session() { return engine->Session(); }

  static inline Engine* engine = nullptr;
};

}  // namespace WebTest
