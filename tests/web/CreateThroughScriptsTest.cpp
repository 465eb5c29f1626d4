// A logical drive made as the interface makes it: the array created through
// "action.js" on the controller, the logical-drive arguments taken from the
// array's creation tree in "device.js", the drive created through
// "action.js", and the next "device.js" (evaluated in node) showing it with
// its RAID level, stripe size and size.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/web/support/EngineSession.h"

using nlohmann::json;

namespace {

std::string NameOf(const json& node) {
  const std::string meta = node.at("meta").value("ATTR_NAME_ATTRIBUTE_NAME", "");
  return meta.empty() ? node.at("attrs").value("ATTR_NAME_ATTRIBUTE_NAME", "") : meta;
}

// The child of the node that is the argument class of the name.
const json* ClassOf(const json* node, const std::string& name) {
  if (node == nullptr) return nullptr;
  for (const json& child : node->at("children"))
    if (NameOf(child) == name) return &child;
  return nullptr;
}

// The instance of the class with the value, or its default when value is "".
const json* InstanceOf(const json* klass, const std::string& name, const std::string& value) {
  if (klass == nullptr) return nullptr;
  for (const json& child : klass->at("children")) {
    const json& attrs = child.at("attrs");
    if (value.empty() ? attrs.value("ATTR_NAME_DEFAULT_VALUE", "") == "ATTR_VALUE_DEFAULT_VALUE_TRUE"
                      : attrs.value(name, "") == value)
      return &child;
  }
  return nullptr;
}

std::string ValueOf(const json* node, const char* name) {
  if (node == nullptr) return std::string();
  const std::string attr = node->at("attrs").value(name, "");
  return attr.empty() ? node->at("meta").value(name, "") : attr;
}

class CreateThroughScriptsTest : public ::testing::Test {
 protected:
  // A controller of four free drives.
  static std::string Estate() {
    json drives = json::array();
    for (unsigned n = 0; n < 4; ++n)
      drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
    const json estate = {{"controllers",
                          {{{"model", "PENRITH"},
                            {"serialNumber", "E2E1"},
                            {"firmware", "2.10"},
                            {"location", {{"kind", "slot"}, {"slot", 3}}},
                            {"pci", {{"domain", 0}, {"bus", 5}, {"device", 0}, {"function", 0}}},
                            {"physicalDrives", drives},
                            {"arrays", json::array()}}}}};
    return estate.dump();
  }

  std::vector<json> Devices(const char* type) { return WebTest::DevicesOf(session.Tree(), type); }

  // The operation's result attributes as node sees them.
  json Perform(const std::string& device, const std::string& operation, const std::string& arguments) {
    const WebTest::ActionReply reply =
        session.Act({.device = device, .operation = operation, .arguments = arguments, .reenumerate = true});
    EXPECT_EQ(reply.status, "OK") << reply.reply.body;
    return reply.result;
  }

  WebTest::Engine engine{Estate()};
  WebTest::EngineSession& session = engine.Session();
};

TEST_F(CreateThroughScriptsTest, ALogicalDriveCreatedThroughActionShowsInTheNextDeviceTree) {
  const std::vector<json> controllers = Devices("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_EQ(controllers.size(), 1u);
  const std::string controller = controllers[0].at("attrs").at("ATTR_NAME_UNIQUE_ID");
  ASSERT_TRUE(Devices("ATTR_VALUE_TYPE_LOGICAL_DRIVE").empty());
  // Opening the controller locks it for this session; the writes below name
  // its drives and array, which cannot take the lock themselves.
  ASSERT_TRUE(session.Open(controller));

  // The array of drives 0 to 2, its drives chosen as the page sends them.
  std::string chosen;
  for (int n = 0; n < 3; ++n)
    chosen += WebTest::Set("ATTR_NAME_UNIQUE_ID", controller + ",PD:" + std::to_string(n));
  const json made = Perform(controller, "OPERATION_WRITE_CREATE_ARRAY", chosen);
  ASSERT_EQ(made.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << made.dump();

  // The array's creation tree offers RAID 5 with a default stripe size and
  // geometry and the largest size.
  const std::vector<json> arrays = Devices("ATTR_VALUE_TYPE_ARRAY");
  ASSERT_EQ(arrays.size(), 1u);
  const std::string array = arrays[0].at("attrs").at("ATTR_NAME_UNIQUE_ID");
  const json* cap = nullptr;
  for (const json& op : arrays[0].at("ops"))
    if (op.at("name") == "OPERATION_WRITE_CREATE_LOGICAL_DRIVE") cap = &op.at("cap");
  ASSERT_NE(cap, nullptr) << arrays[0].dump();
  const json* level = InstanceOf(ClassOf(cap, "ATTR_NAME_RAID"), "ATTR_NAME_RAID", "ATTR_VALUE_RAID_5");
  // RAID 5 has its (single) parity-group choice first.
  if (const json* groups = ClassOf(level, "ATTR_NAME_PARITY_GROUP_COUNT")) level = InstanceOf(groups, "", "");
  const json* stripe = InstanceOf(ClassOf(level, "ATTR_NAME_STRIPE_SIZE"), "", "");
  const json* sectors = InstanceOf(ClassOf(stripe, "ATTR_NAME_SECTORS"), "", "");
  const json* blocks = ClassOf(sectors, "ATTR_NAME_USEABLE_BLOCKS");
  ASSERT_NE(blocks, nullptr) << cap->dump(1);
  const std::string stripeSize = ValueOf(stripe, "ATTR_NAME_STRIPE_SIZE");
  const std::string sectorCount = ValueOf(sectors, "ATTR_NAME_SECTORS");
  const uint64_t maximum = std::stoull(ValueOf(blocks, "ATTR_NAME_MAXIMUM_VALUE"));
  ASSERT_GT(maximum, 2u);
  // Half the space, so the size shown is the one asked for, not the rest.
  const std::string size = std::to_string(maximum / 2);

  const json created = Perform(array, "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
                               WebTest::Items({{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                                               {"ATTR_NAME_STRIPE_SIZE", stripeSize},
                                               {"ATTR_NAME_SECTORS", sectorCount},
                                               {"ATTR_NAME_USEABLE_BLOCKS", size}}));
  ASSERT_EQ(created.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << created.dump();

  const std::vector<json> logical = Devices("ATTR_VALUE_TYPE_LOGICAL_DRIVE");
  ASSERT_EQ(logical.size(), 1u);
  const json& attrs = logical[0].at("attrs");
  EXPECT_EQ(attrs.value("ATTR_NAME_RAID", ""), "ATTR_VALUE_RAID_5") << attrs.dump(1);
  EXPECT_EQ(attrs.value("ATTR_NAME_STRIPE_SIZE", ""), stripeSize);
  const uint64_t shown = std::stoull(attrs.value("ATTR_NAME_USEABLE_BLOCKS", "0"));
  // The controller rounds the size down to whole stripes.
  EXPECT_LE(shown, maximum / 2);
  EXPECT_GT(shown, maximum / 2 - 2 * 1024 * 1024);
  const std::vector<json> controllersAfter = Devices("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_EQ(controllersAfter.size(), 1u);
  EXPECT_EQ(controllersAfter[0].at("attrs").value("ATTR_NAME_LOGICAL_DRIVE_COUNT", ""), "1");
}

// Array A (drives 0 and 1) holds logical drives 0 and 2, with room for more;
// drives 2 and 3 are free. A new logical drive takes the lowest number free.
std::string NumberedEstate() {
  json drives = json::array();
  for (unsigned n = 0; n < 4; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  const json arrays = {{{"drives", {0, 1}},
                        {"logicalDrives",
                         {{{"number", 0}, {"raid", "1"}, {"blocks", 4000000}},
                          {{"number", 2}, {"raid", "1"}, {"blocks", 4000000}}}}}};
  return json({{"controllers",
                {{{"model", "PENRITH"}, {"serialNumber", "NUMBERED"}, {"physicalDrives", drives}, {"arrays", arrays}}}}})
      .dump();
}

// The preview of Create Logical Drive names the number the write then takes,
// and the tree shows the drive under it: first the gap, then past the end.
TEST(CreatedNumberTest, APreviewNamesTheNumberItsWriteTakes) {
  WebTest::Engine engine(NumberedEstate());
  WebTest::EngineSession& session = engine.Session();
  const std::string controller = "AC:NUMBERED";
  ASSERT_TRUE(session.Open(controller));
  const std::string arguments = WebTest::Items({{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"},
                                                {"ATTR_NAME_STRIPE_SIZE", "128"},
                                                {"ATTR_NAME_SECTORS", "32"},
                                                {"ATTR_NAME_USEABLE_BLOCKS", "2000000"}});
  for (const char* number : {"1", "3"}) {
    SCOPED_TRACE(number);
    for (const bool preview : {true, false}) {
      SCOPED_TRACE(preview ? "previewed" : "written");
      const WebTest::ActionReply reply = session.Act({.device = controller + ",A:0",
                                                      .operation = "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
                                                      .arguments = arguments,
                                                      .preview = preview,
                                                      .reenumerate = !preview});
      ASSERT_EQ(reply.status, "OK") << reply.reply.body;
      EXPECT_EQ(reply.result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << reply.result.dump();
      EXPECT_EQ(reply.result.value("ATTR_NAME_DRIVE_NUMBER", ""), number) << reply.result.dump();
      // Nothing is made by the preview; the write's drive is in the tree.
      const json tree = session.Tree();
      EXPECT_EQ(WebTest::FindById(tree, controller + ",LD:" + number) != nullptr, !preview);
    }
  }
}

}  // namespace
