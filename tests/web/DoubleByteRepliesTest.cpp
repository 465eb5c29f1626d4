// Script replies in Shift-JIS and GB2312, read as a browser reads them: the
// reply's bytes decoded with the charset's TextDecoder, then run. The
// escaper's output for hard byte strings, the charset names browsers treat
// alike, and the default estate's device tree in Japanese and Chinese
// sessions when a storage system keeps a box name that ends in a lone lead
// byte before a quote.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/web/support/EngineSession.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/WebHost.h"
#include "web/ScriptEscape.h"

using Common::ScriptCharset;
using nlohmann::json;

namespace {

// What node's script prints for a script `var v=[...]` of escaped values.
json ValuesInNode(const std::vector<std::string>& values, ScriptCharset charset, bool deviceValues,
                  const std::string& label) {
  std::string script = "var v=[";
  for (const std::string& value : values) {
    script += '"';
    if (deviceValues) {
      ZAVOWEBCORE::AppendScriptValue(script, value, charset);
    } else {
      script += ZAVOWEBCORE::EscapeForScript(value, label);
    }
    script += "\",";
  }
  script += "];";
  ZavoTest::TempDir dir;
  const std::string out = WebTest::EvaluateInNode(dir, "", script, "console.log(JSON.stringify(v));", label);
  json parsed = json::parse(out, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << out;
  return parsed;
}

TEST(DoubleByteReplies, EveryValueReadsBackAsOneStringWithLoneLeadsReplaced) {
  // Each case: the bytes, and what the browser's string holds (UTF-8).
  struct Case {
    std::string bytes;
    std::string reads;
  };
  const Case shiftJis[] = {
      {"\x83\x22", "\xEF\xBF\xBD\""},        // a lead before a quote stands alone
      {"\x83", "\xEF\xBF\xBD"},              // a lead at the end would join the closing quote
      {"\x83\x5C", "\xE3\x82\xBD"},          // "ソ": trail 0x5C, one character
      {"\x83\x5C\x22", "\xE3\x82\xBD\""},    // ... followed by a real quote
      {"\x82\x5C\x22", "\xEF\xBF\xBD\\\""},  // an unassigned cell: the backslash is its own
      {"\x95\x5C\\", "\xE8\xA1\xA8\\"},      // "表" and a backslash
      {"a\x81<\x2F", "a\xEF\xBF\xBD</"},     // a lead before "</"
      {"\xB1\x22", "\xEF\xBD\xB1\""},        // a half-width katakana is one byte
  };
  const Case gbk[] = {
      {"\x83\x22", "\xEF\xBF\xBD\""},
      {"\xB0", "\xEF\xBF\xBD"},
      {"\x81\x5C\x22", "\xE4\xB9\x97\""},      // "乗": GBK trail 0x5C, then a quote
      {"\xB0\xA1\x5C", "\xE5\x95\x8A\\"},      // "啊" and a backslash
      {"\x81\x7F\x22", "\xEF\xBF\xBD\x7F\""},  // 0x7F is no trail
      {"\x81\x30\x22",
       "\xEF\xBF\xBD"
       "0\""},  // nor is a digit
  };
  for (bool deviceValues : {false, true}) {
    SCOPED_TRACE(deviceValues ? "device values" : "texts");
    for (const auto& [cases, count, charset, label] :
         {std::tuple<const Case*, size_t, ScriptCharset, const char*>{shiftJis, std::size(shiftJis),
                                                                      ScriptCharset::kShiftJis, "shift_jis"},
          std::tuple<const Case*, size_t, ScriptCharset, const char*>{gbk, std::size(gbk),
                                                                      ScriptCharset::kGbk, "gbk"}}) {
      SCOPED_TRACE(label);
      std::vector<std::string> values;
      for (size_t i = 0; i < count; ++i) values.push_back(cases[i].bytes);
      const json read = ValuesInNode(values, charset, deviceValues, label);
      ASSERT_TRUE(read.is_array());
      ASSERT_EQ(read.size(), count);
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(read[i], cases[i].reads) << "case " << i;
    }
  }
}

TEST(DoubleByteReplies, CharsetNamesThatBrowsersTreatAlike) {
  const struct {
    const char* name;
    ScriptCharset charset;
  } cases[] = {
      {"x-sjis", ScriptCharset::kShiftJis},
      {"Shift_JIS", ScriptCharset::kShiftJis},
      {"SJIS", ScriptCharset::kShiftJis},
      {"windows-31j", ScriptCharset::kShiftJis},
      {" MS_Kanji ", ScriptCharset::kShiftJis},
      {"csShiftJIS", ScriptCharset::kShiftJis},
      {"GB2312", ScriptCharset::kGbk},
      {"gbk", ScriptCharset::kGbk},
      {"GB18030", ScriptCharset::kGbk},
      {"x-gbk", ScriptCharset::kGbk},
      {"chinese", ScriptCharset::kGbk},
      {"ISO-8859-1", ScriptCharset::kSingleByte},
      {"UTF-8", ScriptCharset::kSingleByte},
      {"", ScriptCharset::kSingleByte},
      {"shift_jis2", ScriptCharset::kSingleByte},
  };
  for (const auto& c : cases) EXPECT_EQ(ZAVOWEBCORE::ScriptCharsetOf(c.name), c.charset) << c.name;
}

json FindDevice(const json& device, const std::string& id) {
  if (device.at("attrs").value("ATTR_NAME_UNIQUE_ID", "") == id) return device;
  for (const json& child : device.at("children")) {
    json found = FindDevice(child, id);
    if (!found.is_null()) return found;
  }
  return json();
}

TEST(DoubleByteReplies, ABoxNameEndingInALeadByteLeavesTheTreeReadable) {
  // The box keeps the name (no write of this engine stores such bytes): the
  // default estate with the byte 0x83 before a quote in its controllers'
  // hardware name.
  std::ifstream in(ZAVO_SOURCE_DIR "/selksim/scenarios/default.json");
  json estate = json::parse(in);
  for (json& controller : estate["storageSystems"][0]["controllers"])
    controller["hardwareName"] = {{"hex", "8322"}};
  WebTest::Engine engine(estate.dump());
  WebTest::WebHost& host = engine.Host();
  const std::string key = "ZAVO_USER_SESSION_KEY=" + engine.Session().Key() + "&";
  const std::string system = "SS:KSX2000A7731";

  for (const auto& [language, decoder] : {std::pair{"ja", "shift_jis"}, std::pair{"zh", "gbk"}}) {
    SCOPED_TRACE(language);
    const WebTest::Reply reply = host.Request("device.js", key, language);
    ASSERT_EQ(WebTest::StatusOf(reply.body), "OK");
    ZavoTest::TempDir dir;
    const std::string out = WebTest::EvaluateInNode(dir, WebTest::kDeviceShim, WebTest::AnswerOf(reply.body),
                                                    "console.log(JSON.stringify(d1));", decoder);
    const json tree = json::parse(out, nullptr, false);
    ASSERT_FALSE(tree.is_discarded()) << out.substr(0, 400);
    const json box = FindDevice(tree, system);
    ASSERT_FALSE(box.is_null());
    EXPECT_EQ(box.at("attrs").value("ATTR_NAME_BOX_NAME", ""), "\xEF\xBF\xBD\"");
  }
}

}  // namespace
