// The default simulated estate's "device.js", evaluated in node: every
// written device carries every key of its presenter's property map, and the
// estate shows the presenters of all its device types.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/WebHost.h"
#include "web/LanguageMapper.h"
#include "web/jsproxy/StorageJSProxy.h"

using nlohmann::json;

namespace {

std::string TextOf(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

TEST(DefaultEstateScriptTest, EveryDeviceCarriesItsPresentersKeys) {
  ZavoTest::ScopedRuntimeDir runtime;
  unsetenv("SELKSIM_SCENARIO");
  unsetenv("SELKSIM_STATE");
  WebTest::WebHost host;
  // The start-up finds the top level; a headers-only request of the root
  // re-enumerates everything below it.
  ASSERT_EQ(WebTest::StatusOf(host.Request("device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE").body),
            "OK");
  const WebTest::Reply reply = host.Request("device.js");
  EXPECT_EQ(reply.contentType, "application/x-javascript; charset=ISO-8859-1");
  ZavoTest::TempDir dir;
  const std::string out = WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, WebTest::AnswerOf(reply.body),
                                                  "var seen = new Set(); var all = [];"
                                                  "(function walk(d) { if (seen.has(d)) return; seen.add(d); "
                                                  "all.push(d.attrs); d.children.forEach(walk); })(d1);"
                                                  "console.log(JSON.stringify(all));");
  json devices;
  ASSERT_NO_THROW(devices = json::parse(out)) << out;

  Core::EngineLock lock;
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
  std::set<std::string> types;
  for (const json& attrs : devices) {
    const std::string id = attrs.at("ATTR_NAME_UNIQUE_ID");
    SCOPED_TRACE(id);
    Core::DeviceFinder finder(root);
    finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", id.c_str()));
    const Common::shared_ptr<Core::Device> device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    ASSERT_NE(device.Get(), nullptr);
    types.insert(TextOf(device->GetValueString("ATTR_NAME_TYPE")));
    const auto presenter =
        ZAVOWEBCORE::StorageJSProxy::CreatePresenter(device, ZAVOWEBCORE::GetLanguageMapper("en"));
    for (const auto& [key, value] : presenter->Properties()) {
      EXPECT_TRUE(attrs.contains(TextOf(key))) << TextOf(key);
    }
  }
  // The default estate shows thirteen of the sixteen presenters (failed
  // controllers, paired controllers and remote volumes it has none of) and
  // the base presenter (enclosure processors).
  for (const char* type :
       {"ATTR_VALUE_TYPE_MOD_ROOT", "ATTR_VALUE_TYPE_STORAGE_SYSTEM", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
        "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", "ATTR_VALUE_TYPE_ARRAY", "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
        "ATTR_VALUE_TYPE_DISK_EXTENT", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
        "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE",
        "ATTR_VALUE_TYPE_DRIVE_CAGE", "ATTR_VALUE_TYPE_TAPE_DRIVE", "ATTR_VALUE_TYPE_INITIATOR",
        "ATTR_VALUE_TYPE_SEP"}) {
    EXPECT_EQ(types.count(type), 1u) << type;
  }
}

}  // namespace
