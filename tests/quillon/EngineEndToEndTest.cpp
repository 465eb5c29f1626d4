// quillon serving the engine itself over HTTP on loopback, as `make run`
// does: the simulated estate's device tree as "device.js" (evaluated in
// node), a page of the web root, malformed requests that each get a clear
// reply while the server keeps serving, and a clean stop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"

using QuillonTest::Client;
using QuillonTest::Exchange;
using QuillonTest::Get;
using QuillonTest::HttpReply;

namespace {

std::string AnswerOf(const std::string& body) {
  const size_t key = body.find("g_userSessionKey=\"");
  return key == 5 ? body.substr(body.find("\";", key + 18) + 2) : body.substr(5);
}

TEST(EngineEndToEndTest, TheEngineServesTheEstateOverHttp) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir dir;
  const std::string root = dir.Path() + "/html";
  ASSERT_EQ(system(("mkdir -p " + root).c_str()), 0);
  std::ofstream(root + "/hello.htm") << "<p>hello</p>";
  std::ofstream(dir.Path() + "/secret.txt") << "secret";
  std::ofstream(dir.Path() + "/estate.json")
      << R"({"controllers": [{"model": "PENRITH", "serialNumber": "E2E1", "physicalDrives": [{}, {}],
             "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1"}]}]}]})";
  std::ofstream(dir.Path() + "/quillon.conf") << "[Apps\\Zavotek]\n"
                                              << "Module = " << ZAVOCORE_LIBRARY << "\n"
                                              << "Entry = QuillonExtensionProc\n"
                                              << "UrlBase = " << root << "\n";
  setenv("SELKSIM_SCENARIO", (dir.Path() + "/estate.json").c_str(), 1);
  unsetenv("SELKSIM_STATE");

  QuillonTest::QuillonRun run(dir.Path() + "/quillon.conf", 0);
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
  EXPECT_EQ(seen.count("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"), 2u);  // each written once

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

}  // namespace
