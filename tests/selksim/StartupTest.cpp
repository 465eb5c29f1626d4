// How the library chooses its estate when a process starts: the state file
// of that scenario when there is one, else SELKSIM_SCENARIO, else the bundled
// default. This binary never loads a scenario through the control API before
// its checks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"
#include "tests/support/TempDir.h"

namespace {

using namespace SelkBench;
namespace Control = SelkSim::Control;

TEST(StartupTest, TheEstateComesFromTheStateFileTheScenarioOrTheBundledDefault) {
  ::unsetenv("SELKSIM_STATE");
  ::unsetenv("SELKSIM_SCENARIO");
  // First call: the bundled default, found beside the library. (A repeated
  // run of this test starts afresh the same way.)
  static bool firstRun = true;
  std::string error;
  if (!firstRun) {
    ASSERT_TRUE(Control::Restart(&error)) << error;
  }
  firstRun = false;
  ASSERT_EQ(SelkInitStatus(), 0u);
  std::vector<SELK_HANDLE> controllers = Controllers();
  ASSERT_EQ(controllers.size(), 1u);
  EXPECT_EQ(Children(controllers[0], SELK_KIND_PHYSICAL_DRIVE).size(), 12u);

  ZavoTest::TempDir dir;
  std::string scenario = dir.Path() + "/two.json";
  nlohmann::json two = {{"controllers", {ControllerWith({Drive()}), ControllerWith({Drive()})}}};
  std::ofstream(scenario) << two.dump();
  ::setenv("SELKSIM_SCENARIO", scenario.c_str(), 1);
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_EQ(Controllers().size(), 2u);

  // With SELKSIM_STATE naming a file that does not exist yet, the scenario is
  // loaded; the first change writes the file, and the next start reads it.
  std::string state = dir.Path() + "/state.json";
  ::setenv("SELKSIM_STATE", state.c_str(), 1);
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_FALSE(std::ifstream(state).good());
  ASSERT_TRUE(Control::FailDrive(1, 0));
  EXPECT_TRUE(std::ifstream(state).good());
  ASSERT_TRUE(Control::Restart(&error)) << error;
  ASSERT_EQ(Controllers().size(), 2u);
  Reply drive = IdentifyPhysical(Controllers()[1], 0);
  EXPECT_NE(Field(drive.data, "PHYSICAL_DRIVE_STATUS", "bLastFailureReason"), 0u);
  // No temporary file is left beside the state file.
  EXPECT_FALSE(std::ifstream(state + ".tmp." + std::to_string(::getpid())).good());
  ::unsetenv("SELKSIM_STATE");
  ::unsetenv("SELKSIM_SCENARIO");
}

}  // namespace
