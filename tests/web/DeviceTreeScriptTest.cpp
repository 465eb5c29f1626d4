// "device.js" evaluated in node over a small simulated estate whose serial
// number (and so unique ids) and labels hold quotes, backslashes, "</script>", control
// characters and U+2028: the tree rebuilt from the reply has every device's
// attributes as the engine holds them, its presenter's labels, its children
// in display order, and the texts byte for byte. A request keeps nothing of
// its values and holds its items once.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <map>
#include <set>
#include <string>

#include "core/DeviceFinder.h"
#include "core/DeviceIndex.h"
#include "core/DeviceOperation.h"
#include "core/EngineLock.h"
#include "core/OperationRegistry.h"
#include "discovery/DeviceTree.h"
#include "tables/RequestLimits.h"
#include "tests/web/support/EngineSession.h"
#include "tests/web/support/Node.h"
#include "web/LanguageMapper.h"
#include "web/jsproxy/DisplayOrder.h"
#include "web/jsproxy/StorageJSProxy.h"

// The heap is measured through the hooks of a sanitizer's allocator; a
// build without one has no such hooks, and skips that measure.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZAVO_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZAVO_HEAP_HOOKS 1
#endif
#endif
#if defined(ZAVO_HEAP_HOOKS) && __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#elif defined(ZAVO_HEAP_HOOKS)
// GCC's runtime has the hooks but does not install their header.
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

using nlohmann::json;

namespace {

#ifdef ZAVO_HEAP_HOOKS
// The heap the hooks saw grow since Reset, at most.
struct HeapPeak {
  static void Allocated(const volatile void*, size_t bytes) {
    now += int64_t(bytes);
    if (now > peak) peak = now;
  }
  static void Freed(const volatile void* memory) {
    now -= int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(memory)));
  }
  static void Reset() { now = peak = 0; }
  static inline int64_t now = 0, peak = 0;
};
#endif

// Quote, backslash, "</script>", SOH, tab, CR, LF, U+2028.
const std::string kOdd = "Q\"B\\S</script>\x01\t\r\n\xE2\x80\xA8Z";

std::string Str(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

bool IsSkippedType(const std::string& type) {
  return type == "ATTR_VALUE_TYPE_HBA" || type == "ATTR_VALUE_TYPE_PARITY_GROUP" ||
         type == "ATTR_VALUE_TYPE_MIRROR_GROUP" || type == "ATTR_VALUE_TYPE_PHY";
}

class DeviceTreeScriptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const json scenario = {
        {"controllers",
         {{{"model", "PENRITH"},
           {"serialNumber", kOdd},
           {"physicalDrives", {{{"serialNumber", "D1" + kOdd}}, {{"serialNumber", "D2"}}, json::object()}},
           {"arrays",
            {{{"drives", {0, 1}}, {"logicalDrives", {{{"raid", "1"}, {"label", "L" + kOdd}}}}}}}}}}};
    // The start-up discovers the top level; the session's first request, of
    // the headers only, re-enumerates the root and so brings in everything
    // below.
    engine = new WebTest::Engine(scenario.dump());
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }

  // The reply's answer rebuilt in node: d1 (or ar) as JSON. Requests carry
  // the session's key, as the interface's do.
  json Rebuild(const std::string& query, const char* top = "d1") {
    const WebTest::Reply reply = engine->Session().Request("device.js", query);
    EXPECT_EQ(WebTest::StatusOf(reply.body), "OK");
    const std::string out = WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, WebTest::AnswerOf(reply.body),
                                                    std::string("console.log(JSON.stringify(") + top + "));");
    try {
      return json::parse(out);
    } catch (const std::exception&) {
      ADD_FAILURE() << out;
      return json();
    }
  }

  // Checks one rebuilt device against the engine's device and recurses.
  void CheckDevice(const json& node, const Common::shared_ptr<Core::Device>& device, int& checked,
                   std::multiset<std::string>& values) {
    ++checked;
    const json& attrs = node.at("attrs");
    const std::string type = Str(device->GetValueString("ATTR_NAME_TYPE"));
    SCOPED_TRACE(Str(device->GetValueString("ATTR_NAME_UNIQUE_ID")));
    std::set<std::string> expected;
    for (auto attribute = device->AttributesBegin(); attribute != device->AttributesEnd(); ++attribute) {
      const std::string name = Str(attribute->first);
      if (name.rfind("ATTR_NAME_MNP_", 0) == 0 || name == "ATTR_NAME_MULTI_DOMAIN_PATHS") continue;
      if (!attrs.contains(name)) continue;  // hidden ones are checked by name below
      EXPECT_EQ(attrs.at(name).get<std::string>(), Str(attribute->second.ToString())) << name;
      expected.insert(name);
      values.insert(attrs.at(name).get<std::string>());
    }
    EXPECT_TRUE(attrs.contains("ATTR_NAME_UNIQUE_ID"));
    EXPECT_TRUE(attrs.contains("ATTR_NAME_TYPE"));
    for (const auto& [name, value] : attrs.items()) {
      if (name.rfind("GUI_", 0) == 0 || expected.count(name) != 0) continue;
      // Controllers show a few of their private attributes.
      if (type == "ATTR_VALUE_TYPE_ARRAY_CONTROLLER" && device->HasPrivateAttribute(name.c_str())) {
        EXPECT_EQ(value, Str(device->GetPrivateAttribute(name.c_str()).ToString())) << name;
        continue;
      }
      ADD_FAILURE() << "an attribute the device does not have: " << name;
    }
    // Labels come from the device's presenter; statuses may be rolled up.
    const auto presenter =
        ZAVOWEBCORE::StorageJSProxy::CreatePresenter(device, ZAVOWEBCORE::GetLanguageMapper("en"));
    for (const auto& [key, value] : presenter->Properties()) {
      ASSERT_TRUE(attrs.contains(Str(key))) << Str(key);
      if (Str(key).find("STATUS") == std::string::npos) {
        EXPECT_EQ(attrs.at(Str(key)), Str(value)) << Str(key);
      }
    }
    EXPECT_EQ(attrs.value("GUI_NAME_NEEDS_OPERATIONS", ""), "GUI_VALUE_FALSE");
    // The page asks for a plan before the operations whose preview answers
    // with one, and before no other.
    std::map<std::string, bool> hasPlan;
    if (auto* registry = dynamic_cast<Core::OperationRegistry*>(device.Get())) {
      for (auto it = registry->OperationsBegin(); it != registry->OperationsEnd(); ++it)
        hasPlan[(*it)->Name().CStr()] = (*it)->HasPlan();
    }
    for (const json& op : node.at("ops")) {
      const std::string name = op.at("name").get<std::string>();
      EXPECT_EQ(op.at("plan").get<std::string>(), hasPlan[name] ? "GUI_VALUE_TRUE" : "") << name;
    }

    std::vector<Common::shared_ptr<Core::Device>> shown;
    for (const auto& child : ZAVOWEBCORE::GetDisplayChildren(device)) {
      if (!IsSkippedType(Str(child->GetValueString("ATTR_NAME_TYPE")))) shown.push_back(child);
    }
    const json& children = node.at("children");
    ASSERT_EQ(children.size(), shown.size()) << type;
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(children[i].at("attrs").at("ATTR_NAME_UNIQUE_ID"),
                Str(shown[i]->GetValueString("ATTR_NAME_UNIQUE_ID")));
      CheckDevice(children[i], shown[i], checked, values);
    }
  }

  static inline WebTest::Engine* engine;
  ZavoTest::TempDir dir;
};

TEST_F(DeviceTreeScriptTest, TheRebuiltTreeIsTheEnginesTreeByteForByte) {
  const json tree = Rebuild("");
  Core::EngineLock lock;
  int checked = 0;
  std::multiset<std::string> values;
  CheckDevice(tree, GetDeviceTreeRoot(), checked, values);
  EXPECT_GE(checked, 7);  // root, controller, array, logical drive, three drives
  // The odd texts went through the engine and the reply unchanged.
  // The controller's id holds its serial number.
  EXPECT_EQ(values.count("AC:" + kOdd), 1u);
  EXPECT_EQ(values.count("L" + kOdd), 1u);
}

TEST_F(DeviceTreeScriptTest, DepthDeviceIdsAndModes) {
  // Depth 0: the top device alone, its status still from below.
  const json top = Rebuild("GUI_NAME_DEPTH=0&GUI_NAME_REENUMERATE=GUI_VALUE_FALSE");
  EXPECT_TRUE(top.at("children").empty()) << top.dump();
  EXPECT_EQ(top.at("attrs").at("ATTR_NAME_TYPE"), "ATTR_VALUE_TYPE_MOD_ROOT");

  std::string controller, array;
  {
    Core::EngineLock lock;
    Core::DeviceFinder finder(GetDeviceTreeRoot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    controller =
        Str(finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)->GetValueString("ATTR_NAME_UNIQUE_ID"));
    Core::DeviceFinder arrays(GetDeviceTreeRoot());
    arrays.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"));
    array = Str(arrays.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)->GetValueString("ATTR_NAME_UNIQUE_ID"));
  }
  // A list of ids: one tree each, an unknown and an empty piece skipped.
  const json list = Rebuild("GUI_NAME_DEVICE_IDS=" + array + "|nothing|" + controller + "|", "ar");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].at("attrs").at("ATTR_NAME_UNIQUE_ID"), array);
  EXPECT_EQ(list[1].at("attrs").at("ATTR_NAME_UNIQUE_ID"), controller);

  // No attributes: the id and the property map; controllers keep theirs.
  // (A working device must be a controller, which the session then locks.)
  const json bare =
      Rebuild("GUI_NAME_WORKING_DEVICE_ID=" + controller +
              "&GUI_NAME_INCLUDE_ATTRIBUTES=GUI_VALUE_FALSE&GUI_NAME_REENUMERATE=GUI_VALUE_FALSE");
  EXPECT_EQ(bare.at("attrs").at("ATTR_NAME_TYPE"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_FALSE(bare.at("children").empty());
  for (const json& child : bare.at("children")) {
    for (const auto& [name, value] : child.at("attrs").items()) {
      EXPECT_TRUE(name == "ATTR_NAME_UNIQUE_ID" || name.rfind("GUI_", 0) == 0) << name;
    }
  }

  // Headers only: the controller keeps its operations, the others list none.
  const json headers =
      Rebuild("GUI_NAME_WORKING_DEVICE_ID=" + controller + "&GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE");
  EXPECT_EQ(headers.at("attrs").value("GUI_NAME_NEEDS_OPERATIONS", ""), "GUI_VALUE_FALSE");
  for (const json& child : headers.at("children")) {
    EXPECT_FALSE(child.at("attrs").contains("GUI_NAME_NEEDS_OPERATIONS"));
    EXPECT_TRUE(child.at("attrs").contains("ATTR_NAME_TYPE"));
    EXPECT_TRUE(child.at("ops").empty());
  }

  // Attribute criteria select the working device.
  const json selected = Rebuild("ATTR_NAME_TYPE=ATTR_VALUE_TYPE_ARRAY_CONTROLLER&GUI_NAME_DEPTH=0");
  EXPECT_EQ(selected.at("attrs").at("ATTR_NAME_UNIQUE_ID"), controller);
}

// A search's values are the request's, kept no longer than it: a value no
// device holds, of any attribute the tree is indexed by, selects nothing
// and leaves nothing behind, however large and however often.
TEST_F(DeviceTreeScriptTest, ASearchKeepsNothingOfItsValues) {
  WebTest::WebHost* host = &engine->Host();
  const std::string& key = engine->Session().Key();
  const size_t numbered = [] {
    Core::EngineLock lock;
    return Core::IndexedValues::Count();
  }();
  for (const char* name : Core::IndexedValues::kNames) {
    for (int round = 0; round < 3; ++round) {
      const std::string value = "V" + std::to_string(round) + std::string(1000000, 'x');
      const WebTest::Reply reply = host->Request(
          "device.js", "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_DEPTH=0&" + name + "=" + value);
      EXPECT_EQ(WebTest::StatusOf(reply.body), "OK") << name;
      EXPECT_NE(reply.body.find("ATTR_VALUE_TYPE_MOD_ROOT"), std::string::npos) << name;
    }
  }
  Core::EngineLock lock;
  EXPECT_EQ(Core::IndexedValues::Count(), numbered);
}

// A large request of items as short as they come is held once as the
// engine reads it: its items are handed on, never copied, so the heap it
// takes stays within a small multiple of its size (copied over, it took
// twice as much and more).
TEST_F(DeviceTreeScriptTest, ALargeRequestsItemsAreHeldOnce) {
#ifndef ZAVO_HEAP_HOOKS
  GTEST_SKIP() << "the heap is measured through a sanitizer's allocator hooks, which this build has not";
#else
  WebTest::WebHost* host = &engine->Host();
  const std::string& key = engine->Session().Key();
  const struct {
    const char* path;
    std::string head;
  } cases[] = {
      {"device.js", "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_DEPTH=0"},
      {"persist.js", "ZAVO_USER_SESSION_KEY=" + key + "&OP=Write"},
      {"index.htm", "ZAVO_USER_SESSION_KEY=" + key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string query = c.head;
    for (int n = 0; query.size() < RequestLimits::kMaxRequestBytes / 4; ++n)
      query += "&A" + std::to_string(n) + "=1";
    HeapPeak::Reset();
    __sanitizer_install_malloc_and_free_hooks(HeapPeak::Allocated, HeapPeak::Freed);
    const WebTest::Reply reply = host->Request(c.path, query, "en", "POST");
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
    EXPECT_FALSE(reply.refused) << reply.body.substr(0, 200);
    EXPECT_LE(HeapPeak::peak, int64_t(64 * query.size()));
  }
#endif
}

}  // namespace
