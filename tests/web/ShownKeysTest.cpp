// Every key that the engine or the pages can put in front of a user has a
// non-empty text in every language: an English text and, unless its row is
// marked do-not-translate, a row in each translated table. The keys come
// from three places:
// - the engine's key literals: interface texts, operation names, failure and
//   unavailable reasons, statuses, and every value key of an attribute that
//   the panel shows (the hidden attributes are those whose name has an empty
//   text; their values never reach a page);
// - the keys the pages' scripts look up;
// - what a simulated estate puts into "device.js" as the pages read it
//   (properties and their values, device types, status messages, operations,
//   their argument names, choices and unavailable reasons), and on the
//   default estate what every listed write operation answers when it fails:
//   without arguments, with each argument refused, and when the first
//   command it sends fails.
// The estate is the default one, or the large one when SHOWN_KEYS_ESTATE is
// "large" (a CTest entry of its own).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "selk/CacheState.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "strings/LanguageRegistry.h"
#include "tests/strings/support/EngineSourceKeys.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/Tree.h"
#include "tests/web/support/WebHost.h"

// Its own names, apart from those of the files it is compiled with.
namespace ShownKeysFile {

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// ---- the catalogue -------------------------------------------------------

const StringEntry* EnglishRow(const std::string& key, int* table = nullptr) {
  for (int number = 1; number <= 4; ++number) {
    if (const StringEntry* row = FindStringEntry(LanguageTable(LanguageRegistry[0], number), key)) {
      if (table != nullptr) *table = number;
      return row;
    }
  }
  return nullptr;
}

bool HasEmptyEnglishText(const std::string& key) {
  const StringEntry* row = EnglishRow(key);
  return row != nullptr && row->text[0] == '\0';
}

// What is wrong with the key's texts: "" when every language has one.
std::string MissingTexts(const std::string& key) {
  int table = 0;
  const StringEntry* english = EnglishRow(key, &table);
  if (english == nullptr) return "no row";
  if (english->text[0] == '\0') return "empty English text";
  if (std::string_view(english->version).starts_with("DNT_")) return "";
  std::string missing;
  for (std::size_t i = 1; i < kLanguageCount; ++i) {
    const StringEntry* row = FindStringEntry(LanguageTable(LanguageRegistry[i], table), key);
    if (row == nullptr || row->text[0] == '\0')
      missing += std::string(missing.empty() ? "no " : ", ") + LanguageRegistry[i].code;
  }
  return missing;
}

bool IsValueKey(const std::string& text) {
  static const std::regex key("(ATTR_VALUE|GUI_VALUE|STR)_[A-Z0-9_]+");
  return std::regex_match(text, key);
}

// The row that labels a property name, as texts.js finds it: the name's own,
// or for a numbered entry without one the row of its stem.
std::string LabelKey(const std::string& name) {
  if (EnglishRow(name) != nullptr) return name;
  static const std::regex ordinal("([A-Z][A-Z0-9_]*?)_?([0-9]+)");
  std::smatch match;
  if (std::regex_match(name, match, ordinal) && EnglishRow(match[1]) != nullptr) return match[1];
  return name;
}

// Property-map entries the panel leaves to the page's header and tree.
bool ShownElsewhere(const std::string& name) {
  static const std::regex elsewhere(
      "GUI_NAME_(LABEL|LABEL_SHORT|ICON_.*|STATUS_.*|OVERLAY_.*|NEEDS_OPERATIONS)");
  return std::regex_match(name, elsewhere);
}

// Key -> why it is shown (one example).
class Shown {
 public:
  void Require(const std::string& key, const std::string& why) { m_keys.emplace(key, why); }

  void Device(const json& device) {
    for (const auto& [name, item] : device.at("attrs").items()) {
      if (!item.is_string()) continue;
      const std::string value = item.get<std::string>();
      if (name == "ATTR_NAME_TYPE") Require(value, "device type");
      if (name == "GUI_NAME_STATUS_TYPE" && !value.empty()) Require(value, "status type");
      if (name == "GUI_NAME_STATUS_MESSAGES") StatusMessages(value);
      if (ShownElsewhere(name) || (value.empty() && name.starts_with("GUI_"))) continue;
      const std::string label = LabelKey(name);
      if (HasEmptyEnglishText(label)) continue;  // hidden from the panel
      Require(label, "property of " + device.at("attrs").value("ATTR_NAME_UNIQUE_ID", "?"));
      if (IsValueKey(value)) Require(value, "value of " + name);
    }
    for (const json& op : device.at("ops")) {
      const std::string name = op.value("name", "");
      Require(name, "operation");
      if (!op.at("cap").is_null()) Capability(op.at("cap"), name, "");
    }
    for (const json& child : device.at("children")) Device(child);
  }

  void Result(const json& result, const std::string& operation) {
    for (const char* name :
         {"ATTR_NAME_STATUS", "ATTR_NAME_OPERATION_FAILURE_REASON", "ATTR_NAME_ARGUMENT_NAME"}) {
      const std::string value = result.value(name, "");
      if (IsValueKey(value) || value.starts_with("ATTR_NAME_")) Require(value, "result of " + operation);
    }
  }

  const std::map<std::string, std::string>& Keys() const { return m_keys; }

 private:
  void StatusMessages(const std::string& text) {
    std::vector<std::string> fields;
    std::stringstream in(text);
    for (std::string field; std::getline(in, field, '&');) fields.push_back(field);
    for (std::size_t i = 0; i + 3 < fields.size(); i += 4) {
      Require(fields[i], "message type");
      Require(fields[i + 2], "status message");
    }
  }

  void Capability(const json& node, const std::string& operation, const std::string& argument) {
    const json& attrs = node.at("attrs");
    std::string name = node.at("meta").value("ATTR_NAME_ATTRIBUTE_NAME", "");
    if (name.empty()) name = attrs.value("ATTR_NAME_ATTRIBUTE_NAME", "");
    if (!name.empty()) Require(name, "argument of " + operation);
    const std::string reason = attrs.value("ATTR_NAME_UNAVAILABLE_REASON", "");
    if (!reason.empty()) Require(reason, "unavailable reason of " + operation);
    if (name.empty() && !argument.empty()) {
      const std::string choice = attrs.value(argument, attrs.value("ATTR_NAME_CAPABILITY_INSTANCE", ""));
      if (IsValueKey(choice)) Require(choice, "choice of " + argument);
    }
    for (const json& child : node.at("children"))
      Capability(child, operation, name.empty() ? argument : name);
  }

  std::map<std::string, std::string> m_keys;
};

// ---- keys named by code ----------------------------------------------------

// The attribute a value key belongs to: the longest attribute name with a
// row whose stem starts the value's ("ATTR_VALUE_RAID_5" -> "ATTR_NAME_RAID").
std::string OwnerOf(const std::string& value) {
  const std::string_view stem = std::string_view(value).substr(std::string_view("ATTR_VALUE_").size());
  std::string_view best;
  for (int number = 1; number <= 4; ++number) {
    for (const StringEntry& row : LanguageTable(LanguageRegistry[0], number)) {
      const std::string_view key = row.key;
      if (!key.starts_with("ATTR_NAME_")) continue;
      const std::string_view name = key.substr(std::string_view("ATTR_NAME_").size());
      if (stem.size() > name.size() && stem.starts_with(name) && stem[name.size()] == '_' &&
          key.size() > best.size()) {
        best = key;
      }
    }
  }
  return std::string(best);
}

void RequireEngineLiterals(Shown& shown) {
  const std::map<std::string, std::set<std::string>> keys = EngineKeys(ZAVO_SOURCE_DIR);
  ASSERT_GT(keys.size(), 300u);
  for (const auto& [key, files] : keys) {
    // The catalogue's own tables name every key; what counts is the code.
    const auto code = std::find_if(files.begin(), files.end(),
                                   [](const std::string& file) { return !file.starts_with("strings/"); });
    if (code == files.end() || InterfaceNames().count(key)) continue;
    const std::string where = "named in " + *code;
    // A stem that code completes with _TRUE or _FALSE.
    if (EnglishRow(key) == nullptr && EnglishRow(key + "_TRUE") && EnglishRow(key + "_FALSE")) continue;
    if (key.starts_with("STR_") || key.starts_with("OPERATION_WRITE_") ||
        key == "OPERATION_READ_STORAGE_SYSTEM_INFO") {
      shown.Require(key, where);
    } else if (key.starts_with("ATTR_VALUE_")) {
      // The action of a capability statement is the form's business.
      if (key.starts_with("ATTR_VALUE_ACTION_")) continue;
      const std::string owner = OwnerOf(key);
      if (owner.empty() || !HasEmptyEnglishText(owner)) shown.Require(key, where + " (" + owner + ")");
    }
  }
}

// t('KEY', ...) and the warnings of forms.js in the pages' scripts.
void RequirePageKeys(Shown& shown) {
  const fs::path scripts = fs::path(ZAVO_SOURCE_DIR) / "web" / "html" / "js";
  static const std::regex lookup(R"(\bt\(\s*'([A-Z][A-Z0-9_]*[A-Z0-9])')");
  static const std::regex warning(R"(\[\s*'OPERATION_[A-Z0-9_]+',\s*'([A-Z][A-Z0-9_]*)'\s*\])");
  std::size_t found = 0;
  for (const fs::directory_entry& file : fs::directory_iterator(scripts)) {
    if (file.path().extension() != ".js") continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (const std::regex* pattern : {&lookup, &warning}) {
      for (auto it = std::sregex_iterator(source.begin(), source.end(), *pattern);
           it != std::sregex_iterator(); ++it) {
        shown.Require((*it)[1], "looked up by " + file.path().filename().string());
        ++found;
      }
    }
  }
  // The size units that app.js composes ("STR_" + unit).
  for (const char* unit : {"STR_TB", "STR_GB", "STR_MB", "STR_KB"})
    shown.Require(unit, "size unit of app.js");
  ASSERT_GT(found, 30u);
}

// ---- the estate as the pages see it ---------------------------------------

std::string ClassName(const json& node) {
  const std::string name = node.at("meta").value("ATTR_NAME_ATTRIBUTE_NAME", "");
  return name.empty() ? node.at("attrs").value("ATTR_NAME_ATTRIBUTE_NAME", "") : name;
}

// The arguments the form sends untouched: each class's default choice (else
// its first; an open class its minimum) and the classes below that choice;
// the class named `refused` gets a value no class accepts.
void FormArguments(const json& node, const std::string& refused, std::string& out) {
  for (const json& klass : node.at("children")) {
    const std::string name = ClassName(klass);
    if (name.empty()) continue;
    const json* chosen = nullptr;
    for (const json& instance : klass.at("children")) {
      if (!ClassName(instance).empty()) continue;
      if (chosen == nullptr ||
          instance.at("attrs").value("ATTR_NAME_DEFAULT_VALUE", "") == "ATTR_VALUE_DEFAULT_VALUE_TRUE") {
        chosen = &instance;
      }
    }
    std::string value =
        chosen != nullptr
            ? chosen->at("attrs").value(name, chosen->at("attrs").value("ATTR_NAME_CAPABILITY_INSTANCE", ""))
            : klass.at("attrs").value("ATTR_NAME_MINIMUM_VALUE", "1");
    if (name == refused) value = "x";
    // As the page's form sends it: a relative choice is added.
    const std::string action = klass.at("meta").value("ATTR_NAME_ACTION", "");
    const bool relative = action == "ATTR_VALUE_ACTION_RELATIVE" || action == "ATTR_VALUE_ACTION_BOTH";
    out += "&" + WebTest::FormEncoded(name) + "=" + WebTest::FormEncoded(value) + "=" +
           (relative ? "GUI_VALUE_OP_TYPE_ADD" : "GUI_VALUE_OP_TYPE_SET");
    if (chosen != nullptr) FormArguments(*chosen, refused, out);
  }
}

// The result attributes of an "action.js" answer: d1.opReturnAttributes["N"]="V";
json ResultOf(const std::string& answer) {
  static const std::regex pair(R"re(opReturnAttributes\["([A-Z0-9_]+)"\]="((?:[^"\\]|\\.)*)";)re");
  json result = json::object();
  for (auto it = std::sregex_iterator(answer.begin(), answer.end(), pair); it != std::sregex_iterator();
       ++it) {
    result[(*it)[1].str()] = (*it)[2].str();
  }
  return result;
}

class ShownKeys : public testing::Test {
 protected:
  void SetUp() override {
    const char* estate = std::getenv("SHOWN_KEYS_ESTATE");
    large_ = estate != nullptr && std::string(estate) == "large";
    // Skipped before the estate is loaded, which is most of a case's time.
    if (large_ && std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) ==
                      "ThePanelLabelsNumberedEntriesAndHidesEmptyNames")
      GTEST_SKIP() << "one estate is enough";
    scenario_ =
        std::string(ZAVO_SOURCE_DIR) + "/selksim/scenarios/" + (large_ ? "large" : "default") + ".json";
    unsetenv("SELKSIM_STATE");
    std::string error;
    ASSERT_TRUE(SelkSim::Control::LoadScenarioFile(scenario_, &error)) << error;
    host_ = std::make_unique<WebTest::WebHost>();
    const std::string first =
        host_->Request("device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE").body;
    key_ = WebTest::SessionKeyOf(first);
    ASSERT_FALSE(key_.empty());
  }

  WebTest::Reply Request(const std::string& path, const std::string& query) {
    return host_->Request(path, "ZAVO_USER_SESSION_KEY=" + key_ + "&" + query);
  }

  // The whole tree with every device's operations, as node reads it.
  json Tree() {
    const WebTest::Reply reply = Request("device.js", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_TRUE");
    EXPECT_EQ(WebTest::StatusOf(reply.body), "OK");
    return WebTest::TreeOf(dir_, WebTest::AnswerOf(reply.body));
  }

  // The same tree's top-level devices and the devices right below them,
  // each with its id only: what TakeLocks reads, without parsing every
  // device's operations here after each write.
  json TopIds() {
    const WebTest::Reply reply = Request("device.js", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_TRUE");
    EXPECT_EQ(WebTest::StatusOf(reply.body), "OK");
    const std::string out = WebTest::EvaluateInNode(
        dir_, WebTest::kDeviceShim, WebTest::AnswerOf(reply.body),
        "const ids = (d) => ({attrs: {ATTR_NAME_UNIQUE_ID: d.attrs.ATTR_NAME_UNIQUE_ID}, ops: [],\n"
        "                     children: d.children.map((c) => ({attrs: {ATTR_NAME_UNIQUE_ID: c.attrs.ATTR_NAME_UNIQUE_ID},\n"
        "                                                       ops: [], children: []}))});\n"
        "console.log(JSON.stringify({attrs: {}, ops: [], children: d1.children.map(ids)}));");
    json tree = json::parse(out, nullptr, false);
    EXPECT_FALSE(tree.is_discarded()) << out.substr(0, 400);
    return tree.is_discarded() ? WebTest::EmptyDevice() : tree;
  }

  // Takes the lock of every top-level device, as selecting it in the page does.
  void TakeLocks(const json& tree) {
    for (const json& top : tree.at("children")) {
      Request("device.js", "GUI_NAME_WORKING_DEVICE_ID=" +
                               WebTest::FormEncoded(top.at("attrs").value("ATTR_NAME_UNIQUE_ID", "")) +
                               "&GUI_NAME_DEPTH=0");
      for (const json& inner : top.at("children")) {
        Request("device.js", "GUI_NAME_WORKING_DEVICE_ID=" +
                                 WebTest::FormEncoded(inner.at("attrs").value("ATTR_NAME_UNIQUE_ID", "")) +
                                 "&GUI_NAME_DEPTH=0");
      }
    }
  }

  json Perform(const std::string& device, const std::string& operation, const std::string& arguments) {
    const WebTest::Reply reply =
        Request("action.js", "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(device) +
                                 "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=" + operation + "=GUI_VALUE_OP_TYPE_SET" +
                                 arguments);
    return ResultOf(WebTest::AnswerOf(reply.body));
  }

  // The estate afresh after an operation changed it: the engine sees the
  // controllers go and come back (new handles), then reads them again.
  void Reload() {
    std::string error;
    for (const std::string& scenario : {std::string("{}"), scenario_}) {
      if (scenario == "{}") {
        ASSERT_TRUE(SelkSim::Control::LoadScenarioText(scenario, &error)) << error;
      } else {
        ASSERT_TRUE(SelkSim::Control::LoadScenarioFile(scenario, &error)) << error;
      }
      Core::EngineLock lock;
      GetDeviceTreeRoot();
      SelkCache::DropAll();
      Core::Device::ReenumeratePredicate everything;
      RescanDeviceTree(false, everything);
    }
    TakeLocks(TopIds());
  }

  // The next command to each controller fails, as a refused command would.
  static void FailNextCommand(const Common::shared_ptr<Core::Device>& device) {
    if (auto* controller = dynamic_cast<ConcreteBMICDevice*>(device.Get())) {
      SelkCache::ClearHandleCaches(controller->GetHandle(), true);
      SelkSim::Control::Fault fault;
      fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
      SelkSim::Control::FailNextCommands(controller->GetHandle(), 1, fault);
    }
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) FailNextCommand(*it);
  }

  // Every listed write operation, failing: leaves on the tree's deepest
  // devices first and the root's last, so that what one changes (and
  // Reload puts back) does not hide the others.
  void PerformFailurePaths(const json& tree, Shown& shown) {
    std::vector<std::pair<std::string, json>> operations;
    std::function<void(const json&)> collect = [&](const json& device) {
      for (const json& child : device.at("children")) collect(child);
      for (const json& op : device.at("ops")) {
        operations.emplace_back(device.at("attrs").value("ATTR_NAME_UNIQUE_ID", ""), op);
      }
    };
    collect(tree);
    for (const auto& [device, op] : operations) {
      const std::string name = op.value("name", "");
      auto note = [&](const json& result) {
        shown.Result(result, name);
        if (result.empty() || result.value("ATTR_NAME_STATUS", "") == "ATTR_VALUE_STATUS_SUCCESS") Reload();
      };
      note(Perform(device, name, ""));
      if (op.at("cap").is_null()) continue;
      for (const json& klass : op.at("cap").at("children")) {
        if (ClassName(klass).empty()) continue;
        std::string arguments;
        FormArguments(op.at("cap"), ClassName(klass), arguments);
        note(Perform(device, name, arguments));
      }
      std::string arguments;
      FormArguments(op.at("cap"), "", arguments);
      {
        Core::EngineLock lock;
        FailNextCommand(GetDeviceTreeRoot());
      }
      note(Perform(device, name, arguments));
    }
  }

  bool large_ = false;
  std::string scenario_;
  ZavoTest::ScopedRuntimeDir runtime_;
  ZavoTest::TempDir dir_;
  std::unique_ptr<WebTest::WebHost> host_;
  std::string key_;
};

TEST_F(ShownKeys, EveryKeyShownHasATextInEveryLanguage) {
  Shown shown;
  RequireEngineLiterals(shown);
  RequirePageKeys(shown);
  const json tree = Tree();
  shown.Device(tree);
  // The tree reached the estate's drives and operations.
  ASSERT_TRUE(shown.Keys().count("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  ASSERT_TRUE(shown.Keys().count("OPERATION_WRITE_CREATE_LOGICAL_DRIVE"));
  if (!large_) {
    TakeLocks(tree);
    PerformFailurePaths(tree, shown);
    shown.Device(Tree());
    ASSERT_TRUE(shown.Keys().count("ATTR_VALUE_STATUS_ARGUMENT_MISSING"));
  }
  std::string missing;
  for (const auto& [key, why] : shown.Keys()) {
    const std::string problem = MissingTexts(key);
    if (!problem.empty()) missing += "\n  " + key + ": " + problem + " (" + why + ")";
  }
  EXPECT_EQ(missing, "") << "keys shown without a text in every language:";
}

// The property panel's rule, in texts.js itself: a numbered entry takes its
// stem's text, a name whose text is empty is hidden, every other name reads
// its catalogue text.
TEST_F(ShownKeys, ThePanelLabelsNumberedEntriesAndHidesEmptyNames) {
  // (Over the large estate, skipped in SetUp.)
  const WebTest::Reply strings = host_->Request("strings.js", "", "de");
  const std::string texts = (fs::path(ZAVO_SOURCE_DIR) / "web" / "html" / "js" / "texts.js").string();
  std::ofstream(dir_.Path() + "/strings.txt", std::ios::binary) << strings.body;
  const std::string out = WebTest::EvaluateInNode(
      dir_, "", "",
      "import('file://" + texts +
          "').then((m) => {\n"
          "  m.loadTexts(new TextDecoder('latin1').decode(fs.readFileSync('" +
          dir_.Path() +
          "/strings.txt')));\n"
          "  console.log(JSON.stringify([m.nameText('GUI_NAME_MG_2'), "
          "m.nameText('GUI_NAME_REDUNDANT_PATH1'),\n"
          "    m.isHidden('GUI_NAME_REDUNDANT_PATH_STATUS0'), m.isHidden('ATTR_NAME_ARRAY_TYPE'),\n"
          "    m.nameText('ATTR_NAME_BUS_RESCAN_TYPE'), m.isHidden('ATTR_NAME_BUS_RESCAN_TYPE')]));\n"
          "});");
  const json read = json::parse(out, nullptr, false);
  ASSERT_FALSE(read.is_discarded()) << out;
  EXPECT_EQ(read, json::parse(
                      R"(["Spiegelgruppe 2", "Redundante/r Pfad/e", true, true, "Bus-Neuabfrage", false])"));
}

}  // namespace

}  // namespace ShownKeysFile
