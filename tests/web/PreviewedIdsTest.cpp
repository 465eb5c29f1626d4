// A preview takes nothing the write would take: over "action.js" on the
// simulated library, a preview of Replace Array onto new drives (whose
// planning puts a pending array below the controller) leaves the
// controller's array ids as they were, so the array a Create Array makes
// afterwards gets the id it gets without the preview.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/web/support/EngineSession.h"

namespace PreviewedIdsTest {

using nlohmann::json;

// Arrays A (drives 0, 1) and B (2, 3); drives 4 to 7 unassigned. Each case
// has a controller of its own: a session's lock outlives its engine.
std::string Estate(const std::string& serial) {
  return R"({"controllers": [{"model": "PENRITH", "serialNumber": ")" + serial + R"(",
        "physicalDrives": [{}, {}, {}, {}, {}, {}, {}, {}],
        "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1"}]},
                   {"drives": [2, 3], "logicalDrives": [{"raid": "1"}]}]}]})";
}

std::string Drives(const std::string& controller, std::initializer_list<int> numbers) {
  std::string items;
  for (int n : numbers) items += WebTest::Set("ATTR_NAME_UNIQUE_ID", controller + ",PD:" + std::to_string(n));
  return items;
}

std::vector<std::string> ArrayIds(WebTest::EngineSession& session) {
  std::vector<std::string> ids;
  for (const json& array : WebTest::DevicesOf(session.Tree(), "ATTR_VALUE_TYPE_ARRAY"))
    ids.push_back(array.at("attrs").value("ATTR_NAME_UNIQUE_ID", ""));
  return ids;
}

TEST(PreviewedIds, APreviewOfAReplacementOntoNewDrivesTakesNoArrayId) {
  for (const bool previewed : {false, true}) {
    SCOPED_TRACE(previewed ? "after a preview" : "without a preview");
    const std::string serial = previewed ? "IDS2" : "IDS1";
    const std::string controller = "AC:" + serial;
    WebTest::Engine engine(Estate(serial));
    WebTest::EngineSession& session = engine.Session();
    ASSERT_TRUE(session.Open(controller));
    const std::string b = controller + ",A:1";
    ASSERT_EQ((std::vector<std::string>{controller + ",A:0", b}), ArrayIds(session));
    if (previewed) {
      const WebTest::ActionReply preview = session.Act(
          {.device = b,
           .operation = "OPERATION_WRITE_REPLACE_ARRAY",
           .arguments = WebTest::Set("ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY") +
                        Drives(controller, {4, 5}),
           .preview = true});
      ASSERT_EQ(preview.status, "OK") << preview.reply.body;
      EXPECT_EQ(preview.result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS")
          << preview.result.dump();
    }
    const WebTest::ActionReply made = session.Act({.device = controller,
                                                   .operation = "OPERATION_WRITE_CREATE_ARRAY",
                                                   .arguments = Drives(controller, {6, 7})});
    ASSERT_EQ(made.status, "OK") << made.reply.body;
    ASSERT_EQ(made.result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << made.result.dump();
    EXPECT_EQ((std::vector<std::string>{controller + ",A:0", b, controller + ",A:2"}), ArrayIds(session));
  }
}

}  // namespace PreviewedIdsTest
