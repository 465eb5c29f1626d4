// A write whose change the controller cannot keep (the simulator cannot
// write its state file) reaches the interface as that failure with its
// reason, in words the catalogue has, and changes nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "selksim/Control.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/WebHost.h"
#include "web/LanguageMapper.h"

using nlohmann::json;

namespace {

class StoreFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    json drives = json::array();
    for (unsigned n = 0; n < 4; ++n) drives.push_back({{"number", n}, {"blocks", 100000000}});
    const json estate = {
        {"controllers",
         {{{"model", "PENRITH"},
           {"serialNumber", "STORE1"},
           {"physicalDrives", drives},
           // Half the array's room, the rest free.
           {"arrays", {{{"drives", {0, 1}}, {"logicalDrives", {{{"raid", "1"}, {"blocks", 50000000}}}}}}}}}}};
    std::string error;
    ASSERT_TRUE(SelkSim::Control::LoadScenarioText(estate.dump(), &error)) << error;
    host = std::make_unique<WebTest::WebHost>();
    // The page's first reading, which discovers what is below the controllers.
    const std::string first =
        host->Request("device.js", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0").body;
    key = WebTest::SessionKeyOf(first);
    ASSERT_FALSE(key.empty()) << first;
    controller = "AC:STORE1";
    ASSERT_EQ(
        WebTest::StatusOf(Request("device.js", "GUI_NAME_WORKING_DEVICE_ID=AC%3ASTORE1&GUI_NAME_DEPTH=0")),
        "OK");
  }
  void TearDown() override { SelkSim::Control::SetStateFile(""); }

  std::string Request(const std::string& path, const std::string& query) {
    return host->Request(path, "ZAVO_USER_SESSION_KEY=" + key + "&" + query).body;
  }

  // Deletes the logical drive, as the page asks for it; the reply.
  std::string DeleteLogicalDrive() {
    const std::string reply =
        Request("action.js", "GUI_NAME_WORKING_DEVICE_ID=" + controller +
                                 "%2CLD%3A0=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_DELETE_LOGICAL_"
                                 "DRIVE=GUI_VALUE_OP_TYPE_SET"
                                 "&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET");
    EXPECT_EQ(WebTest::StatusOf(reply), "OK") << reply;
    return reply;
  }

  // A RAID 1 logical drive of 1 GB in the array's free space; the reply.
  std::string CreateLogicalDrive() {
    const std::string reply = Request(
        "action.js",
        "GUI_NAME_WORKING_DEVICE_ID=" + controller +
            "%2CA%3A0=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_CREATE_LOGICAL_DRIVE=GUI_VALUE_OP_TYPE_"
            "SET"
            "&ATTR_NAME_RAID=ATTR_VALUE_RAID_1=GUI_VALUE_OP_TYPE_SET"
            "&ATTR_NAME_STRIPE_SIZE=512=GUI_VALUE_OP_TYPE_SET&ATTR_NAME_SECTORS=32=GUI_VALUE_OP_TYPE_SET"
            "&ATTR_NAME_USEABLE_BLOCKS=2097152=GUI_VALUE_OP_TYPE_SET"
            "&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET");
    EXPECT_EQ(WebTest::StatusOf(reply), "OK") << reply;
    return reply;
  }

  // The operation's result as the page reads it.
  json ResultOf(const std::string& reply) {
    const std::string out = WebTest::OperationResultOf(dir, WebTest::AnswerOf(reply));
    json result = json::parse(out, nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << out;
    return result;
  }

  // What the page shows as the reason: the failure reason, else the status.
  static std::string Reason(const json& result) {
    const std::string reason = result.value("ATTR_NAME_OPERATION_FAILURE_REASON", "");
    return reason.empty() ? result.value("ATTR_NAME_STATUS", "") : reason;
  }

  // The logical drives of the tree read afresh, as the page reads it after
  // an operation.
  size_t LogicalDrives() {
    Request("device.js", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0");
    const std::string tree = Request("device.js", "");
    size_t count = 0;
    for (size_t at = tree.find("ATTR_VALUE_TYPE_LOGICAL_DRIVE\""); at != std::string::npos;
         at = tree.find("ATTR_VALUE_TYPE_LOGICAL_DRIVE\"", at + 1))
      ++count;
    return count;
  }
  bool HasLogicalDrive() { return LogicalDrives() != 0; }

  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  std::unique_ptr<WebTest::WebHost> host;
  std::string key;
  std::string controller;  // form-encoded
};

TEST_F(StoreFailureTest, AChangeTheControllerCannotKeepIsToldWithItsReason) {
  // The folder of the state file went away: a write error.
  const std::string folder = dir.Path() + "/gone";
  std::filesystem::create_directory(folder);
  SelkSim::Control::SetStateFile(folder + "/state.json");
  std::filesystem::remove(folder);
  json result = ResultOf(DeleteLogicalDrive());
  EXPECT_EQ(Reason(result), "ATTR_VALUE_STATUS_WRITE_ERROR") << result.dump();
  EXPECT_TRUE(HasLogicalDrive());

  // A new logical drive that cannot be kept fails for the same reason, and
  // none appears.
  result = ResultOf(CreateLogicalDrive());
  EXPECT_EQ(Reason(result), "ATTR_VALUE_STATUS_WRITE_ERROR") << result.dump();
  EXPECT_EQ(result.value("ATTR_NAME_SCSI_ASC", ""), "12") << result.dump();
  EXPECT_EQ(LogicalDrives(), 1u);

  // The disk is full (files may not grow past a few bytes).
  SelkSim::Control::SetStateFile(dir.Path() + "/state.json");
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old;
  tiny.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const std::string reply = DeleteLogicalDrive();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  ::signal(SIGXFSZ, oldHandler);
  result = ResultOf(reply);
  EXPECT_EQ(Reason(result), "ATTR_VALUE_STATUS_CONFIGURATION_STORE_FULL") << result.dump();
  EXPECT_TRUE(HasLogicalDrive());

  // Each reason has words in every language.
  for (const char* language : {"en", "de", "es", "fr", "it", "ja", "zh"}) {
    for (const char* reason : {"ATTR_VALUE_STATUS_WRITE_ERROR", "ATTR_VALUE_STATUS_CONFIGURATION_STORE_FULL",
                               "ATTR_VALUE_STATUS_WRITE_PROTECTED"}) {
      const Common::string text = ZAVOWEBCORE::GetLanguageMapper(language)->MapString(reason);
      EXPECT_FALSE(text.Length() == 0 || text == reason) << language << " " << reason;
    }
  }

  // With room again the same request goes through.
  result = ResultOf(DeleteLogicalDrive());
  EXPECT_EQ(result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << result.dump();
  EXPECT_FALSE(HasLogicalDrive());
}

}  // namespace
