// Every row of the tree reads differently from its siblings and from its
// parent, in every language: a user can tell which device a row is, and
// which one a task is about. The row reads as the page names it: its label,
// else its short label, else its kind (a disk extent its mount point or
// number and size). Over the default estate, and over the big-drives and
// the large one as CTest entries of their own (ROWS_ESTATE); and over the
// default estate with a storage system reached over several ports of a
// local controller, a row per port.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "selksim/Control.h"
#include "strings/LanguageRegistry.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/WebHost.h"

// Its own names, apart from those of the files it is compiled with.
namespace TreeRowsFile {

using nlohmann::json;

namespace {

// Runs after "strings.js" and "device.js": the pairs of rows that read
// alike, as {parent, rows: [id, id], text}.
const char kAlikeRows[] = R"(
function kindOf(d) {
  var text = s_t[d.attrs.ATTR_NAME_TYPE];
  return typeof text === 'string' ? text : '';
}
function rowOf(d) {
  var a = d.attrs;
  if (a.GUI_NAME_LABEL) return a.GUI_NAME_LABEL;
  if (a.GUI_NAME_LABEL_SHORT) return a.GUI_NAME_LABEL_SHORT;
  var kind = kindOf(d);
  if (a.ATTR_NAME_TYPE === 'ATTR_VALUE_TYPE_DISK_EXTENT') {
    var number = Number(a.ATTR_NAME_DISK_EXTENT_NUMBER);
    var name = a.ATTR_NAME_DISK_EXTENT_MOUNT_POINT ||
               ((kind || 'Disk Extent') + ' ' + (Number.isFinite(number) ? number + 1 : '')).trim();
    kind = a.GUI_NAME_DISK_EXTENT_SIZE ? name + ' (' + a.GUI_NAME_DISK_EXTENT_SIZE + ')' : name;
  }
  return kind || a.ATTR_NAME_UNIQUE_ID || '';
}
var alike = [];
var seen = new Set();
var rows = 0;
(function walk(d) {
  if (seen.has(d)) return;
  seen.add(d);
  var own = rowOf(d);
  var byText = new Map();
  d.children.forEach(function(child) {
    ++rows;
    var text = rowOf(child);
    var id = child.attrs.ATTR_NAME_UNIQUE_ID;
    if (text === own) alike.push({parent: d.attrs.ATTR_NAME_UNIQUE_ID, rows: [d.attrs.ATTR_NAME_UNIQUE_ID, id], text: text});
    if (byText.has(text)) alike.push({parent: d.attrs.ATTR_NAME_UNIQUE_ID, rows: [byText.get(text), id], text: text});
    else byText.set(text, id);
  });
  d.children.forEach(walk);
})(d1);
console.log(JSON.stringify({rows: rows, alike: alike}));
)";

// The charset a reply's content type names.
std::string CharsetOf(const std::string& contentType) {
  const size_t at = contentType.find("charset=");
  return at == std::string::npos ? std::string("utf-8") : contentType.substr(at + 8);
}

// The scenario loaded, its tree read in every language: no two rows read
// alike.
void ExpectRowsReadApart(const std::string& scenario) {
  ZavoTest::ScopedRuntimeDir runtime;
  unsetenv("SELKSIM_STATE");
  std::string error;
  ASSERT_TRUE(SelkSim::Control::LoadScenarioText(scenario, &error)) << error;
  WebTest::WebHost host;
  // The start-up finds the top level; a headers-only request of the root
  // re-enumerates everything below it.
  const std::string first = host.Request("device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE").body;
  const std::string key = "ZAVO_USER_SESSION_KEY=" + WebTest::SessionKeyOf(first);
  ZavoTest::TempDir dir;
  for (const LanguageTables& language : LanguageRegistry) {
    SCOPED_TRACE(language.code);
    const WebTest::Reply strings = host.Request("strings.js", key, language.code);
    const WebTest::Reply tree =
        host.Request("device.js", key + "&GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE", language.code);
    ASSERT_EQ(WebTest::StatusOf(tree.body), "OK");
    const std::string out = WebTest::EvaluateInNode(
        dir, WebTest::kDeviceShim, WebTest::AnswerOf(strings.body) + "\n" + WebTest::AnswerOf(tree.body),
        kAlikeRows, CharsetOf(tree.contentType));
    const json read = json::parse(out, nullptr, false);
    ASSERT_FALSE(read.is_discarded()) << out.substr(0, 400);
    EXPECT_GT(read.at("rows").get<int>(), 20);
    EXPECT_EQ(read.at("alike"), json::array()) << read.at("alike").dump(1);
  }
}

std::string ScenarioText(const std::string& estate) {
  std::ifstream in(std::string(ZAVO_SOURCE_DIR) + "/selksim/scenarios/" + estate + ".json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TreeRows, EveryRowReadsApartFromItsSiblingsAndItsParentInEveryLanguage) {
  const char* chosen = std::getenv("ROWS_ESTATE");
  ExpectRowsReadApart(ScenarioText(chosen != nullptr ? chosen : "default"));
}

// The box's first controller is cabled to two ports of the local
// controller, its second to a third: the box shows the first controller
// once per port, both rows of one serial number.
TEST(TreeRows, AStorageSystemsControllerOnTwoPortsReadsApartOnEach) {
  json scenario = json::parse(ScenarioText("default"));
  json& controllers = scenario.at("storageSystems").at(0).at("controllers");
  controllers.at(0)["paths"] = {{{"host", "controller:0"}, {"port", 0}}, {{"host", "controller:0"}, {"port", 1}}};
  controllers.at(1)["paths"] = {{{"host", "controller:0"}, {"port", 2}}};
  ExpectRowsReadApart(scenario.dump());
}

}  // namespace

}  // namespace TreeRowsFile
