// Requests from a view of a logical drive that was deleted, after another
// drive took its number (and so its id): another tab of the same session
// shares the key, so the lock does not stop them. The request says which
// volume its sender saw; a drive that is not that volume is answered as
// gone and nothing is done to it.

#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/web/support/EngineSession.h"

using nlohmann::json;

namespace {

constexpr char kController[] = "AC:RENUMBER1";
constexpr char kDrive[] = "AC:RENUMBER1,LD:1";
constexpr char kVolume[] = "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER";

// One array of two drives holding logical drives 0 and 1, each a fifth of
// it, and two drives free.
json Estate() {
  json drives = json::array();
  for (unsigned n = 0; n < 4; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  const json logical = {{{"number", 0}, {"raid", "1"}, {"blocks", 20000000}},
                        {{"number", 1}, {"raid", "1"}, {"blocks", 20000000}}};
  return {{"controllers",
           {{{"model", "PENRITH"},
             {"serialNumber", "RENUMBER1"},
             {"firmware", "2.10"},
             {"cacheMB", 512},
             {"batteries", 1},
             {"location", {{"kind", "slot"}, {"slot", 3}}},
             {"pci", {{"domain", 0}, {"bus", 5}, {"device", 0}, {"function", 0}}},
             {"physicalDrives", drives},
             {"arrays", {{{"drives", {0, 1}}, {"logicalDrives", logical}}}}}}}};
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

using WebTest::Set;

class StaleLogicalDriveRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The page opens the controller, which locks it for the session.
    ASSERT_TRUE(session.Open(kController));
  }

  // The drive's attributes as the tree shows them; null when it is not there.
  json Shown(const std::string& id) {
    const json tree = session.Tree();
    const json* found = WebTest::FindById(tree, id);
    return found != nullptr ? found->at("attrs") : json();
  }

  // The session status of the action and its result (empty when refused).
  std::pair<std::string, json> Perform(const std::string& items) {
    const WebTest::ActionReply reply = session.ActWithItems(items);
    return {reply.status, reply.result};
  }

  // The items of an action on the logical drive as seen with volume (none
  // when empty).
  static std::string On(const std::string& volume, const std::string& operation) {
    std::string items =
        "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(kDrive) + "=GUI_VALUE_OP_TYPE_SET";
    if (!volume.empty()) items += Set("GUI_NAME_WORKING_DEVICE_VOLUME_ID", volume);
    return items + Set("GUI_NAME", operation);
  }

  WebTest::Engine engine{Estate().dump()};
  WebTest::EngineSession& session = engine.Session();
};

TEST_F(StaleLogicalDriveRequestTest, AWriteFromAViewOfADeletedDriveNeverReachesTheDriveThatTookItsNumber) {
  const json before = Shown(kDrive);
  ASSERT_TRUE(before.is_object()) << "no " << kDrive;
  const std::string seen = before.value(kVolume, "");
  ASSERT_EQ(seen.size(), 32u) << before.dump(1);
  ASSERT_NE(Shown(std::string(kController) + ",LD:0").value(kVolume, ""), seen);

  // One tab deletes the drive and makes another in its space: it takes the
  // free number 1, and so the id.
  auto [deleteStatus, deleted] = Perform(On(seen, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"));
  ASSERT_EQ(deleteStatus, "OK");
  ASSERT_EQ(deleted.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << deleted.dump();
  auto [createStatus, created] =
      Perform("GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(std::string(kController) + ",A:0") +
              "=GUI_VALUE_OP_TYPE_SET" + Set("GUI_NAME", "OPERATION_WRITE_CREATE_LOGICAL_DRIVE") +
              Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1") + Set("ATTR_NAME_STRIPE_SIZE", "256") +
              Set("ATTR_NAME_SECTORS", "32") + Set("ATTR_NAME_USEABLE_BLOCKS", "10000000"));
  ASSERT_EQ(createStatus, "OK");
  ASSERT_EQ(created.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << created.dump();
  const json made = Shown(kDrive);
  ASSERT_TRUE(made.is_object()) << "no " << kDrive << " after the create";
  const std::string now = made.value(kVolume, "");
  ASSERT_EQ(now.size(), 32u) << made.dump(1);
  ASSERT_NE(Lower(now), now);
  EXPECT_NE(now, seen);

  // The other tab still shows the deleted drive and sends its tasks for it:
  // each is answered as gone, and the new drive is as it was made.
  const std::string stale[] = {
      On(seen, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"),
      On(seen, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME") + Set("ATTR_NAME_LOGICAL_DRIVE_NAME", "STALE"),
      On(seen, "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE") + Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"),
      Set("GUI_NAME_PREVIEW", "GUI_VALUE_TRUE").substr(1) + "&" +
          On(seen, "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE") + Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"),
      // Read as the exact text: the new drive's in lower case, or with a
      // space, is not it, and nor is an empty one.
      On(Lower(now), "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"),
      On(now + " ", "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"),
      On("", "OPERATION_WRITE_DELETE_LOGICAL_DRIVE") +
          "&GUI_NAME_WORKING_DEVICE_VOLUME_ID==GUI_VALUE_OP_TYPE_SET",
  };
  for (const std::string& items : stale) {
    SCOPED_TRACE(items);
    const auto [status, result] = Perform(items);
    EXPECT_EQ(status, "ID") << result.dump();
    EXPECT_EQ(Shown(kDrive), made);
  }
  // Its tree, asked for as seen, is gone too.
  const WebTest::Reply asSeen =
      session.Request("device.js", "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(kDrive) +
                                       "&GUI_NAME_WORKING_DEVICE_VOLUME_ID=" + seen + "&GUI_NAME_DEPTH=0");
  EXPECT_EQ(WebTest::StatusOf(asSeen.body), "ID");

  // A view of the drive as it is now reaches it.
  auto [labelStatus, labelled] = Perform(On(now, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME") +
                                         Set("ATTR_NAME_LOGICAL_DRIVE_NAME", "FRESH"));
  ASSERT_EQ(labelStatus, "OK");
  EXPECT_EQ(labelled.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << labelled.dump();
  const json after = Shown(kDrive);
  EXPECT_EQ(after.value("ATTR_NAME_LOGICAL_DRIVE_NAME", ""), "FRESH") << after.dump(1);
  EXPECT_EQ(after.value(kVolume, ""), now);
}

}  // namespace
