// Every request on the controllers as the library last told of them, over
// HTTP on loopback: quillon serves the engine on a clock the test moves
// (ClockedEngine.cpp), and a drive leaves its bay by the simulated library's
// control, whose change notices the engine hears on the library's thread.
// A write, its preview and a tree read that come after those notices, with
// no look between, meet the controller as it now is: a drive that went is
// refused by name, and no array the engine kept is left on it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/Replies.h"
#include "tests/web/support/Tree.h"

// Its own names, apart from those of the files it is compiled with.
namespace EngineLatestStateFile {

using nlohmann::json;
using QuillonTest::Client;
using QuillonTest::Get;
using QuillonTest::HttpReply;
using QuillonTest::Post;

namespace {

// One controller: array A on drives 0 and 1 with one logical drive, drives
// 2 to 7 free.
std::string WriteSite(const ZavoTest::TempDir& dir) {
  const std::string root = dir.Path() + "/html";
  std::filesystem::create_directories(root);
  json drives = json::array();
  for (unsigned n = 0; n < 8; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  const json estate = {
      {"controllers",
       {{{"model", "PENRITH"},
         {"serialNumber", "LATEST"},
         {"physicalDrives", drives},
         {"arrays", {{{"drives", {0, 1}}, {"logicalDrives", {{{"number", 0}, {"raid", "1"}}}}}}}}}}};
  std::ofstream(dir.Path() + "/estate.json") << estate.dump();
  std::ofstream(dir.Path() + "/quillon.conf") << "[Apps\\Zavotek]\n"
                                              << "Module = " << CLOCKED_ENGINE_LIBRARY << "\n"
                                              << "Entry = ClockedEngineProc\n"
                                              << "UrlBase = " << root << "\n";
  setenv("SELKSIM_SCENARIO", (dir.Path() + "/estate.json").c_str(), 1);
  unsetenv("SELKSIM_STATE");
  return dir.Path() + "/quillon.conf";
}

std::string StatusOf(const HttpReply& reply) {
  const std::string status = WebTest::StatusOf(reply.body);
  return reply.status == 200 && !status.empty() ? status : "HTTP";
}

class EngineLatestStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run = std::make_unique<QuillonTest::QuillonRun>(WriteSite(dir), 0);
    ASSERT_GT(run->WaitServing(), 0) << run->Errors();
    client = run->OpenPrintedAddress();
    ASSERT_FALSE(client.cookie.empty()) << run->Out();
    const HttpReply first = Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE");
    ASSERT_EQ(StatusOf(first), "OK") << first.body;
    key = WebTest::SessionKeyOf(first.body);
    ASSERT_FALSE(key.empty());
    const std::vector<json> controllers = WebTest::DevicesOf(Tree(), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    ASSERT_EQ(controllers.size(), 1u);
    controller = WebTest::IdOf(controllers[0]);
    // The page opens the controller: this session holds it.
    const HttpReply opened =
        Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key +
                        "&GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(controller) + "&GUI_NAME_DEPTH=0");
    ASSERT_EQ(StatusOf(opened), "OK") << opened.body;
  }
  void TearDown() override {
    run->Finish();
    EXPECT_EQ(run->ExitCode(), 0) << run->Errors();
  }

  std::string Drive(unsigned n) const { return controller + ",PD:" + std::to_string(n); }

  // The whole tree as the page reads it, rebuilt in node.
  json Tree() {
    const HttpReply reply = Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key);
    EXPECT_EQ(StatusOf(reply), "OK") << reply.body.substr(0, 300);
    return WebTest::TreeOf(dir, WebTest::AnswerOf(reply.body));
  }

  // The page's Refresh: the estate read again.
  void Refresh() {
    const HttpReply reply =
        Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key +
                        "&GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0");
    ASSERT_EQ(StatusOf(reply), "OK") << reply.body.substr(0, 300);
  }

  // Create Array on the controller with the drives, previewed or written;
  // the result as the page reads it.
  json CreateArray(const std::vector<unsigned>& drives, bool preview) {
    std::string items = "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_WORKING_DEVICE_ID=" +
                        WebTest::FormEncoded(controller) + "=GUI_VALUE_OP_TYPE_SET";
    if (preview) items += "&GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET";
    items += "&GUI_NAME=OPERATION_WRITE_CREATE_ARRAY=GUI_VALUE_OP_TYPE_SET";
    for (unsigned n : drives)
      items += "&ATTR_NAME_UNIQUE_ID=" + WebTest::FormEncoded(Drive(n)) + "=GUI_VALUE_OP_TYPE_SET";
    const HttpReply reply = Post(client, "/Zavotek/action.js", items);
    EXPECT_EQ(StatusOf(reply), "OK") << reply.body;
    const json result = json::parse(WebTest::OperationResultOf(dir, WebTest::AnswerOf(reply.body)), nullptr, false);
    EXPECT_TRUE(result.is_object()) << reply.body;
    return result.is_object() ? result : json::object();
  }

  void Pull(unsigned drive) {
    const HttpReply pulled = Get(client, "/Zavotek/test-drive-pulled?drive=" + std::to_string(drive));
    ASSERT_EQ(pulled.status, 200) << pulled.body;
  }

  // The arrays of the controller as "letter:data drives:logical drives", and
  // the physical drives the tree shows anywhere, by id, with their labels.
  static std::vector<std::string> Arrays(const json& tree) {
    const std::vector<json> controllers = WebTest::DevicesOf(tree, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    return controllers.empty() ? std::vector<std::string>() : WebTest::ArraysOf(controllers[0]);
  }
  static std::vector<std::string> DriveLabels(const json& tree) {
    std::vector<std::string> labels;
    for (const json& drive : WebTest::DevicesOf(tree, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"))
      labels.push_back(WebTest::IdOf(drive) + " " + drive.at("attrs").value("GUI_NAME_LABEL", ""));
    return labels;
  }

  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  std::unique_ptr<QuillonTest::QuillonRun> run;
  Client client;
  std::string key;
  std::string controller;
};

bool Mentions(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

// The drive leaves its bay and the library says so; the page, which still
// shows it, previews and then writes a new array on it, with no look
// between: both are refused for that drive, nothing is made, and no read
// afterwards, a Refresh included, shows an array on it or the drive.
TEST_F(EngineLatestStateTest, AWriteAfterTheLibrarysNoticesMeetsTheDriveGone) {
  const json before = Tree();
  ASSERT_EQ(Arrays(before).size(), 1u);
  ASSERT_NE(WebTest::FindById(before, Drive(7)), nullptr);

  Pull(7);
  for (const bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "preview" : "write");
    const json result = CreateArray({7}, preview);
    EXPECT_EQ(result.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_ARGUMENT_INVALID") << result.dump();
    EXPECT_EQ(result.value("ATTR_NAME_ARGUMENT_NAME", ""), "ATTR_NAME_UNIQUE_ID") << result.dump();
    EXPECT_EQ(result.count("ATTR_NAME_ARRAY_NUMBER"), 0u) << result.dump();
  }
  for (const bool refreshed : {false, true}) {
    SCOPED_TRACE(refreshed ? "after a Refresh" : "read at once");
    if (refreshed) Refresh();
    const json tree = Tree();
    EXPECT_EQ(Arrays(tree).size(), 1u) << ::testing::PrintToString(Arrays(tree));
    EXPECT_EQ(WebTest::FindById(tree, Drive(7)), nullptr);
    EXPECT_FALSE(Mentions(DriveLabels(tree), "???")) << ::testing::PrintToString(DriveLabels(tree));
  }
}

// An array the engine made and keeps until its first logical drive is
// written lives on drives the controller knows: once one of them left its
// bay, the next request finds neither the array nor the drive, its other
// drive free again, and a Refresh brings back neither.
TEST_F(EngineLatestStateTest, AnArrayKeptOnADriveThatWentIsGoneAtTheNextRequest) {
  const json made = CreateArray({5, 6}, false);
  ASSERT_EQ(made.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << made.dump();
  ASSERT_EQ(Arrays(Tree()).size(), 2u);

  Pull(6);
  for (const bool refreshed : {false, true}) {
    SCOPED_TRACE(refreshed ? "after a Refresh" : "read at once");
    if (refreshed) Refresh();
    const json tree = Tree();
    EXPECT_EQ(Arrays(tree).size(), 1u) << ::testing::PrintToString(Arrays(tree));
    EXPECT_EQ(WebTest::FindById(tree, Drive(6)), nullptr);
    EXPECT_FALSE(Mentions(DriveLabels(tree), "???")) << ::testing::PrintToString(DriveLabels(tree));
    const json* freed = WebTest::FindById(tree, Drive(5));
    ASSERT_NE(freed, nullptr);
    EXPECT_EQ(freed->at("attrs").value("ATTR_NAME_DRIVE_TYPE", ""), "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
  }
  // The drive it kept is offered for a new array again.
  const json again = CreateArray({5}, true);
  EXPECT_EQ(again.value("ATTR_NAME_STATUS", ""), "ATTR_VALUE_STATUS_SUCCESS") << again.dump();
}

}  // namespace

}  // namespace EngineLatestStateFile
