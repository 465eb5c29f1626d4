// A state file that the device library could not use and set aside at its
// start is told in the interface: the root of the tree warns and carries the
// library's words (why, and where the copy was kept).

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "selksim/Control.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/WebHost.h"

using nlohmann::json;

namespace {

// Restarts the simulator on a broken state file, then reads the tree's root through a web host
// made only after that restart. RootOf asks twice: the first reply yields the session key that the
// second request sends. The second reply is run in Node, and the attributes of its d1 come back as
// JSON for the checks.
json RootOf(WebTest::WebHost& host, const ZavoTest::TempDir& dir) {
  const std::string first =
      host.Request("device.js", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0").body;
  const std::string key = WebTest::SessionKeyOf(first);
  const std::string reply = host.Request("device.js", "ZAVO_USER_SESSION_KEY=" + key).body;
  const std::string out = WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, WebTest::AnswerOf(reply),
                                                  "console.log(JSON.stringify(d1.attrs));");
  // With exceptions off, output that is not JSON gives a discarded value, so the check below can
  // print the raw text.
  json attrs = json::parse(out, nullptr, false);
  EXPECT_FALSE(attrs.is_discarded()) << out;
  return attrs;
}

TEST(StateNoticeTest, AStateFileSetAsideAtStartIsToldOnTheRoot) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  std::string error;
  ASSERT_TRUE(SelkSim::Control::LoadScenarioText(
      R"({"controllers": [{"model": "PENRITH", "serialNumber": "NOTE1", "physicalDrives": [{}, {}]}]})",
      &error))
      << error;
  const std::string state = dir.Path() + "/state.json";
  // The text breaks off inside the array, so it does not parse. The temporary stream closes at the
  // end of this statement, which puts the file on disk before the restart.
  std::ofstream(state) << "{\"controllers\": [";
  SelkSim::Control::SetStateFile(state);
  ASSERT_TRUE(SelkSim::Control::Restart(&error)) << error;
  ASSERT_NE(SelkSim::Control::StartupMessage(), "");

  WebTest::WebHost host;
  const json root = RootOf(host, dir);
  EXPECT_EQ(root.value("GUI_NAME_STATUS_TYPE", ""), "GUI_VALUE_STATUS_TYPE_WARNING") << root.dump(1);
  EXPECT_NE(root.value("GUI_NAME_STATUS_MESSAGES", "").find("STR_MSG_SELK_STATE_SET_ASIDE"),
            std::string::npos)
      << root.dump(1);
  const std::string notice = root.value("ATTR_NAME_SELK_NOTICE", "");
  EXPECT_NE(notice.find(state + ".refused"), std::string::npos) << root.dump(1);
  EXPECT_NE(notice.find("cannot be used"), std::string::npos) << notice;
  // The setting outlives this test's objects, so it is cleared lest later tests in the process
  // keep a path in this directory.
  SelkSim::Control::SetStateFile("");
}

}  // namespace
