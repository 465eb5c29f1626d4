// quillon serving the engine itself over HTTP on loopback, as `make run`
// does: the simulated estate's device tree as "device.js" (evaluated in
// node), a page of the web root, malformed requests that each get a clear
// reply while the server keeps serving, a storage system's tape drive
// addressed as its controllers number drives, and a clean stop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/Replies.h"
#include "tests/web/support/Tree.h"

// Its own names, apart from those of the files it is compiled with.
namespace EngineEndToEndFile {

using QuillonTest::Client;
using QuillonTest::Exchange;
using QuillonTest::Get;
using QuillonTest::HttpReply;
using QuillonTest::Post;

namespace {

using WebTest::AnswerOf;

// A web root (a page, and a template beside it), a file outside it, a small
// estate and quillon's registry of the engine, in the folder; answers the
// registry's path.
std::string WriteEngineSite(const ZavoTest::TempDir& dir) {
  const std::string root = dir.Path() + "/html";
  std::filesystem::create_directories(root + "/sub");
  std::ofstream(root + "/hello.htm") << "<p>hello</p>";
  std::ofstream(root + "/index.frm") << "<title>entry</title><!#template>";
  std::ofstream(root + "/page.frml") << "<p>page</p><!#template>";
  std::ofstream(root + "/sub/inner.frm") << "<p>inner</p><!#template>";
  std::ofstream(dir.Path() + "/secret.txt") << "secret";
  std::ofstream(dir.Path() + "/estate.json")
      << R"({"controllers": [{"model": "PENRITH", "serialNumber": "E2E1",
             "physicalDrives": [{"blocks": 286749488}, {"blocks": 286749488}, {"blocks": 1758174768}],
             "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1", "blocks": 209715200}]}]}]})";
  std::ofstream(dir.Path() + "/quillon.conf") << "[Apps\\Zavotek]\n"
                                              << "Module = " << ZAVOCORE_LIBRARY << "\n"
                                              << "Entry = QuillonExtensionProc\n"
                                              << "UrlBase = " << root << "\n";
  setenv("SELKSIM_SCENARIO", (dir.Path() + "/estate.json").c_str(), 1);
  unsetenv("SELKSIM_STATE");
  return dir.Path() + "/quillon.conf";
}

TEST(EngineEndToEndTest, TheEngineServesTheEstateOverHttp) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  QuillonTest::QuillonRun run(WriteEngineSite(dir), 0);
  const int port = run.WaitServing();
  ASSERT_GT(port, 0) << run.Errors();
  const Client client = run.OpenPrintedAddress();
  ASSERT_FALSE(client.cookie.empty()) << run.Out();

  // The tree, brought in below the controllers, then written in full.
  const HttpReply first = Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE");
  ASSERT_EQ(first.status, 200) << first.body << run.Errors();
  ASSERT_EQ(first.body.rfind("SIGOK", 0), 0u) << first.body;
  const HttpReply tree = Get(client, "/Zavotek/device.js");
  ASSERT_EQ(tree.status, 200);
  EXPECT_NE(tree.headers.find("application/x-javascript"), std::string::npos) << tree.headers;
  const std::string out =
      WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, AnswerOf(tree.body),
                              "var types = []; (function walk(d) { types.push(d.attrs.ATTR_NAME_TYPE); "
                              "d.children.forEach(walk); })(d1);"
                              "console.log(JSON.stringify(types));");
  const nlohmann::json types = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(types.is_array()) << out;
  std::multiset<std::string> seen;
  for (const auto& type : types) seen.insert(type.get<std::string>());
  EXPECT_EQ(seen.count("ATTR_VALUE_TYPE_MOD_ROOT"), 1u);
  EXPECT_EQ(seen.count("ATTR_VALUE_TYPE_ARRAY_CONTROLLER"), 1u);
  EXPECT_EQ(seen.count("ATTR_VALUE_TYPE_LOGICAL_DRIVE"), 1u);
  EXPECT_EQ(seen.count("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"), 3u);  // each written once

  // A drive reads as the size it is sold as, the well-known one or its
  // decimal size, in its label and as its size; a logical drive in binary
  // units.
  const std::string sizes =
      WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, AnswerOf(tree.body),
                              "var shown = []; (function walk(d) { var a = d.attrs;"
                              " if (a.ATTR_NAME_TYPE === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE')"
                              " shown.push(a.GUI_ATTR_NAME_MARKETING_SIZE + ' | ' + a.GUI_NAME_LABEL);"
                              " if (a.ATTR_NAME_TYPE === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE') shown.push(a.GUI_NAME_LABEL);"
                              " d.children.forEach(walk); })(d1);"
                              "console.log(JSON.stringify(shown.sort()));");
  const nlohmann::json shown = nlohmann::json::parse(sizes, nullptr, false);
  ASSERT_TRUE(shown.is_array() && shown.size() == 4u) << sizes;
  EXPECT_EQ(shown[0].get<std::string>().rfind("146 GB | 146 GB SAS Drive at ", 0), 0u) << shown[0];
  EXPECT_EQ(shown[1].get<std::string>().rfind("146 GB | 146 GB SAS Drive at ", 0), 0u) << shown[1];
  EXPECT_EQ(shown[2].get<std::string>().rfind("900.1 GB | 900.1 GB SAS Drive at ", 0), 0u) << shown[2];
  EXPECT_EQ(shown[3], "Logical Drive 1 (100 GiB, RAID 1)") << sizes;

  const HttpReply page = Get(client, "/Zavotek/hello.htm");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<p>hello</p>");

  // Malformed requests: each a clear reply, and the server goes on.
  const std::string host = client.Headers();
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"bad escape", "GET /Zavotek/device.js?x=%4 HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 400},
      {"dot-dot out of the web root",
       "GET /Zavotek/../secret.txt HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 404},
      {"escaped dot-dot", "GET /Zavotek/%2e%2e/secret.txt HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
       404},
      {"oversized body",
       "POST /Zavotek/persist.js HTTP/1.1\r\n" + host +
           "Content-Length: 5000000\r\nConnection: close\r\n\r\n" + std::string(5000000, 'a'),
       413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpReply reply = Exchange(port, c.request);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos);
  }
  // A path the engine has no file for: not found, and not the file beside the root.
  const HttpReply missing = Get(client, "/Zavotek/secret.txt");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "Not found.\n");

  // A settings write whose head takes exactly the largest size a head may
  // have is done; one a byte longer is refused, and nothing of it reaches
  // the engine.
  const size_t mark = first.body.find("g_userSessionKey=\"") + 18;
  const std::string session = first.body.substr(mark, first.body.find('"', mark) - mark);
  auto settingsWrite = [&](const std::string& value, size_t bytes) {
    const std::string start =
        "GET /Zavotek/persist.js?ZAVO_USER_SESSION_KEY=" + session + "&OP=Write&v=" + value + "&p=";
    const std::string rest = " HTTP/1.1\r\n" + client.Headers() + "Connection: close\r\n\r\n";
    return Exchange(port, start + std::string(bytes - start.size() - rest.size(), 'p') + rest);
  };
  auto settings = [&] {
    return AnswerOf(Get(client, "/Zavotek/persist.js?ZAVO_USER_SESSION_KEY=" + session + "&OP=Read").body);
  };
  const size_t limit = 64 * 1024;
  const HttpReply written = settingsWrite("1", limit);
  EXPECT_EQ(written.status, 200) << written.body;
  EXPECT_EQ(settings().rfind("var d1=\"v=1;p=ppp", 0), 0u) << settings().substr(0, 80);
  const HttpReply refused = settingsWrite("2", limit + 1);
  EXPECT_EQ(refused.status, 431) << refused.body;
  EXPECT_EQ(settings().rfind("var d1=\"v=1;p=ppp", 0), 0u) << settings().substr(0, 80);

  const HttpReply again = Get(client, "/Zavotek/device.js?GUI_NAME_DEPTH=0");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body.rfind("SIGOK", 0), 0u);

  run.Finish();
  EXPECT_EQ(run.ExitCode(), 0) << run.Errors();
  EXPECT_NE(run.Out().find("quillon: stopped"), std::string::npos);
}

// The address quillon prints is the extension's folder: after the key
// exchange it shows the entry page. A template is served only as the page
// it makes, never as its own text.
TEST(EngineEndToEndTest, ThePrintedAddressOpensTheEntryPageAndTemplatesStayInside) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  QuillonTest::QuillonRun run(WriteEngineSite(dir), 0);
  const int port = run.WaitServing();
  ASSERT_GT(port, 0) << run.Errors();
  ASSERT_NE(run.Address().find("/Zavotek/?quillon-key="), std::string::npos) << run.Address();

  const HttpReply opened = Get(port, run.Address().substr(run.Address().find("/Zavotek/")));
  ASSERT_EQ(opened.status, 303) << opened.body;
  const std::string cookie = opened.Header("Set-Cookie");
  const Client client{port, cookie.substr(0, cookie.find(';'))};
  EXPECT_EQ(opened.Header("Location"), "/Zavotek/");
  const HttpReply entry = Get(client, opened.Header("Location"));
  EXPECT_EQ(entry.status, 200) << entry.body;
  EXPECT_EQ(entry.body, "<title>entry</title>");
  EXPECT_EQ(entry.Header("Content-Type"), "text/html; charset=ISO-8859-1");
  EXPECT_EQ(Get(client, "/Zavotek/index.htm").body, entry.body);
  EXPECT_EQ(Get(client, "/Zavotek/page.html").body, "<p>page</p>");

  for (const char* target : {"/Zavotek/index.frm", "/Zavotek/page.frml", "/Zavotek/sub/inner.frm",
                             "/Zavotek/sub/", "/Zavotek/index.frm?ZAVO_LANG=de"}) {
    SCOPED_TRACE(target);
    const HttpReply refused = Get(client, target);
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(refused.body.find("<"), std::string::npos) << refused.body;
  }
  run.Finish();
  EXPECT_EQ(run.ExitCode(), 0) << run.Errors();
}

// "device.js" answers each device of the ids it is asked for once, however
// often the ids name it and whether one named device holds another: no
// request makes a reply larger than the estate's devices, each once.
TEST(EngineEndToEndTest, RepeatedDeviceIdsAreAnsweredOnce) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  QuillonTest::QuillonRun run(WriteEngineSite(dir), 0);
  ASSERT_GT(run.WaitServing(), 0) << run.Errors();
  const Client client = run.OpenPrintedAddress();
  ASSERT_EQ(Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE").status, 200);

  // The whole tree: each device's id with the ids of its subtree.
  const HttpReply tree = Get(client, "/Zavotek/device.js");
  ASSERT_EQ(tree.status, 200);
  const nlohmann::json whole = nlohmann::json::parse(
      WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, AnswerOf(tree.body),
                              "var under = {};"
                              "(function walk(d) { var ids = [d.attrs.ATTR_NAME_UNIQUE_ID];"
                              "  d.children.forEach(function (c) { ids = ids.concat(walk(c)); });"
                              "  return under[d.attrs.ATTR_NAME_UNIQUE_ID] = ids; })(d1);"
                              "console.log(JSON.stringify({root: d1.attrs.ATTR_NAME_UNIQUE_ID,"
                              "  controller: d1.children[0].attrs.ATTR_NAME_UNIQUE_ID, under: under}));"),
      nullptr, false);
  ASSERT_TRUE(whole.is_object()) << tree.body.substr(0, 300);
  const std::vector<std::string> all = whole["under"][whole["root"].get<std::string>()];
  const std::string controller = whole["controller"];
  ASSERT_GE(all.size(), 6u);

  // The listed devices as the page reads them: how many slots the reply's
  // array has, and the ids of the devices it holds, each object once.
  const auto listed = [&](const std::string& ids) {
    const HttpReply reply = Post(client, "/Zavotek/device.js", "GUI_NAME_DEVICE_IDS=" + ids);
    EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 300);
    const nlohmann::json read = nlohmann::json::parse(
        WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, AnswerOf(reply.body),
                                "var seen = new Set(), ids = [];"
                                "ar.forEach(function walk(d) { if (seen.has(d)) return; seen.add(d);"
                                "  ids.push(d.attrs.ATTR_NAME_UNIQUE_ID); d.children.forEach(walk); });"
                                "console.log(JSON.stringify({slots: ar.length, ids: ids.sort()}));"),
        nullptr, false);
    EXPECT_TRUE(read.is_object()) << reply.body.substr(0, 300);
    return std::make_pair(read.value("slots", 0), read.value("ids", std::vector<std::string>()));
  };
  const auto sorted = [](std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  };

  std::string repeated;
  for (int i = 0; i < 2000; ++i) repeated += controller + "|";
  const auto [slots, ids] = listed(repeated);
  EXPECT_EQ(slots, 1);
  EXPECT_EQ(ids, sorted(whole["under"][controller]));

  // Every device, the deepest first and the root last, each many times.
  std::string every;
  for (int i = 0; i < 50; ++i) {
    for (auto id = all.rbegin(); id != all.rend(); ++id) every += *id + "|";
  }
  const auto [everySlots, everyIds] = listed(every);
  EXPECT_EQ(everySlots, static_cast<int>(all.size()));
  EXPECT_EQ(everyIds, sorted(all));
  run.Finish();
  EXPECT_EQ(run.ExitCode(), 0) << run.Errors();
}

// A storage system whose controllers number drives by port (no SAS
// numbering) addresses its tape drive both ways: by SCSI bus and id, as every
// controller in port mode does, and by the box and bay of the system.
TEST(EngineEndToEndTest, AStorageSystemsTapeInPortModeShowsBusIdBoxAndBay) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  const std::string config = WriteEngineSite(dir);
  std::ofstream(dir.Path() + "/estate.json") << R"({
    "fibreAdapters": [{"portWwn": "2100001B32A0B0C0", "nodeWwn": "2000001B32A0B0C0"}],
    "storageSystems": [{
      "productId": "KESTREL 2000", "chassisSerialNumber": "KSXTAPE0001",
      "physicalDrives": [{"port": "1E", "box": 1, "bay": 1}],
      "tapeDrives": [{"port": "1E", "box": 3, "bay": 2, "serialNumber": "KSXTAPE01"}],
      "controllers": [{"serialNumber": "KCTLTAPE01", "sas": false,
                       "paths": [{"host": "fibre:0", "port": 0}]}]}]})";
  QuillonTest::QuillonRun run(config, 0);
  ASSERT_GT(run.WaitServing(), 0) << run.Errors();
  const Client client = run.OpenPrintedAddress();
  ASSERT_EQ(Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE").status, 200);
  const HttpReply reply = Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE");
  ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 300);
  const nlohmann::json tree = WebTest::TreeOf(dir, AnswerOf(reply.body));
  const nlohmann::json* tape = WebTest::FindById(tree, "SS:KSXTAPE0001,TD:1");
  ASSERT_NE(tape, nullptr) << reply.body.substr(0, 2000);
  const nlohmann::json& attrs = tape->at("attrs");
  EXPECT_EQ(attrs.value("ATTR_NAME_SERIAL_NUMBER", ""), "KSXTAPE01");
  EXPECT_EQ(attrs.value("ATTR_NAME_BOX", ""), "3");
  EXPECT_EQ(attrs.value("ATTR_NAME_BAY", ""), "2");
  EXPECT_EQ(attrs.value("ATTR_NAME_SCSI_BUS", "(none)"), "0");
  EXPECT_EQ(attrs.value("ATTR_NAME_SCSI_ID", "(none)"), "1");
  EXPECT_FALSE(attrs.contains("ATTR_NAME_PORT")) << "a port is named only by enclosure numbering";
  run.Finish();
  EXPECT_EQ(run.ExitCode(), 0) << run.Errors();
}

}  // namespace

}  // namespace EngineEndToEndFile
