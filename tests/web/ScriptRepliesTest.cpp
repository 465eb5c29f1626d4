// Script replies evaluated in node: the string table and the slot-log
// script give back every text as it was, whatever quotes, line breaks and
// markup it holds.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "tests/support/NodeScripts.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"
#include "web/LanguageMapper.h"
#include "web/ReportService.h"

namespace {

// Runs node over the reply (read as latin1, so bytes stay bytes, unless a
// decoder such as "shift_jis" is named, as a browser would for the reply's
// charset) after the prelude; answers what the epilogue prints.
std::string Evaluate(const ZavoTest::TempDir& dir, const std::string& prelude, const std::string& reply,
                     const std::string& epilogue, const std::string& decoder = "") {
  std::ofstream(dir.Path() + "/reply.js", std::ios::binary) << reply;
  const std::string read = decoder.empty() ? "require('fs').readFileSync(process.argv[2], 'latin1')"
                                           : "new TextDecoder('" + decoder +
                                                 "').decode(require('fs').readFileSync(process.argv[2]))";
  std::ofstream(dir.Path() + "/run.js") << prelude << "\n"
                                        << "eval(" << read << ");\n"
                                        << epilogue << "\n";
  const ZavoTest::NodeRun run = ZavoTest::RunNodeScript(dir.Path() + "/run.js", {dir.Path() + "/reply.js"});
  return run.status == 0 ? run.output : "node failed (" + std::to_string(run.status) + "): " + run.output;
}

// A JSON string as node's JSON.stringify writes it for ASCII text, less the
// carriage returns, which the escaper drops.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\r':
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

class ScriptRepliesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new ZavoTest::ScopedRuntimeDir();
    WebTest::LoadSmallEstate();
    host = new WebTest::WebHost();
  }
  // Also removes the suite's folders; the engine itself lives on until exit.
  static void TearDownTestSuite() {
    delete host;
    host = nullptr;
    delete runtime;
    runtime = nullptr;
  }
  static inline ZavoTest::ScopedRuntimeDir* runtime;
  static inline WebTest::WebHost* host;
  ZavoTest::TempDir dir;
};

TEST_F(ScriptRepliesTest, TheStringTableGivesBackEveryText) {
  // The English texts with characters a script string must escape.
  std::map<std::string, std::string> wanted;
  auto mapper = ZAVOWEBCORE::GetLanguageMapper("en");
  for (auto entry = mapper->StringsBegin(false); entry != mapper->StringsEnd(false); ++entry) {
    const std::string& text = entry->second;
    const bool ascii = text.find_first_of("\x80\xff") == std::string::npos &&
                       std::all_of(text.begin(), text.end(), [](char c) { return c > 0; });
    if (ascii &&
        (text.find_first_of("\"\\\n") != std::string::npos || text.find("</") != std::string::npos)) {
      wanted[entry->first] = text;
    }
  }
  ASSERT_FALSE(wanted.empty());
  std::string epilogue = "console.log(Object.keys(s_t).length);";
  std::string expected =
      std::to_string(std::distance(mapper->StringsBegin(false), mapper->StringsEnd(false))) + "\n";
  for (const auto& [key, text] : wanted) {
    epilogue += "console.log(JSON.stringify(s_t[" + key + "]));";
    expected += Json(text) + "\n";
  }
  epilogue += "console.log(GUI_NAME_WORKING_DEVICE_ID);";
  expected += "GUI_NAME_WORKING_DEVICE_ID\n";
  EXPECT_EQ(Evaluate(dir, "", host->Request("strings.js", "", "en").body, epilogue), expected);
}

TEST_F(ScriptRepliesTest, JapaneseTextsKeepTheirTrailBytes5C) {
  // Rows whose characters end in the byte 0x5C (表 95 5C, 構 8D 5C, 能 94 5C,
  // ソ 83 5C, 予 97 5C), read back by a Shift-JIS decoder as a browser reads
  // the reply; real backslashes and line feeds of a text come back as well.
  const auto reply = host->Request("strings.js", "", "ja");
  EXPECT_EQ(reply.contentType, "application/x-javascript; charset=x-sjis");
  EXPECT_NE(reply.body.find("s_t[STR_SHOW]=\"\x95\x5C\x8E\xA6\";"), std::string::npos);
  EXPECT_NE(reply.body.find("s_t[STR_SORT_BY]=\"\x83\x5C\x81\x5B\x83\x67\";"), std::string::npos);
  EXPECT_NE(reply.body.find("s_t[ATTR_VALUE_STATUS_REBUILDING]=\"\x8D\xC4\x8D\x5C\x92\x7A\x92\x86\";"),
            std::string::npos);
  const char* keys[] = {"STR_SHOW",
                        "STR_SORT_BY",
                        "STR_SELECTABLE",
                        "ATTR_VALUE_STATUS_REBUILDING",
                        "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE",
                        "STR_INVALID_FILE_PATH",
                        "STR_WARNING_SHRINK_ARRAY_SPARE_TOO_SMALL",
                        "STR_ENDL",
                        "LANG_CHARSET",
                        "OPERATION_FAILURE"};
  std::string epilogue;
  for (const char* key : keys) epilogue += "console.log(JSON.stringify(s_t[" + std::string(key) + "]));";
  EXPECT_EQ(Evaluate(dir, "", reply.body, epilogue, "shift_jis"),
            "\"表示\"\n\"ソート\"\n\"選択可能\"\n\"再構築中\"\n\"障害予測\"\n"
            "\"\\\"<0fieldname>\\\"フィールドに使用可能な文字は、\\na-z A-Z 0-9 - _ : . \\\\ /です。\"\n"
            "\"割り当てられたスペアドライブが残りのデータドライブ用には小さすぎるため、アレイを縮小した後に削"
            "除される"
            "ことに注意してください。\\n\\n\"\n"
            "\"\\n\"\n\"x-sjis\"\n"
            "\"オペレーションエラー\\n\\nオペレーションは正常に終了しませんでした。\\n<0errorDesc>\\n\\n"
            "デバイス：<1deviceid>\\nオペレーション：<2operationid>\\nエラーコード：<3errorcode>\"\n");
}

TEST_F(ScriptRepliesTest, ItalianTextsComeBackByteForByte) {
  // Every Italian text, accented letters and no-break spaces included, read back as the bytes of the table.
  const WebTest::Reply reply = host->Request("strings.js", "", "it");
  EXPECT_NE(reply.contentType.find("; charset=ISO-8859-1"), std::string::npos) << reply.contentType;
  const std::string printed = Evaluate(dir, "", reply.body,
                                       "for (const k of Object.keys(s_t).sort()) console.log(k + ' ' + "
                                       "Buffer.from(s_t[k], 'latin1').toString('hex'));");
  std::string expected;
  auto mapper = ZAVOWEBCORE::GetLanguageMapper("it");
  for (auto entry = mapper->StringsBegin(false); entry != mapper->StringsEnd(false); ++entry) {
    expected += entry->first + ' ';
    for (unsigned char c : entry->second) {
      if (c == '\r') continue;  // the escaper drops carriage returns
      static const char digits[] = "0123456789abcdef";
      expected += digits[c >> 4];
      expected += digits[c & 15];
    }
    expected += '\n';
  }
  EXPECT_NE(expected.find("STR_YES 53ec\n"), std::string::npos);
  EXPECT_EQ(printed, expected);
}

TEST_F(ScriptRepliesTest, SlotLogLinesComeBackAsEscapedHtml) {
  std::ofstream(dir.Path() + "/c1.txt", std::ios::binary) << "it's a \"test\" \\ back</script>\r\nline2\n";
  std::ofstream(dir.Path() + "/c1.old", std::ios::binary) << "old\n";
  const std::string folder = dir.Path() + "/";
  ZAVOWEBCORE::RegisterSlotLogFinder([folder](const std::string& id, ZAVOWEBCORE::SlotLogPair& pair) {
    if (id != "c1" && id != "c'\"2") return false;
    pair = {folder, "c1.txt", "c1.old"};
    return true;
  });
  const std::string reply =
      host->Request("beginSOBLog.js", "GUI_VALUE_SELECTED_CONTROLLERS=c1,none,c'\"2").body;
  ASSERT_EQ(reply.rfind("SIGOK", 0), 0u) << reply;
  const std::string logs = Evaluate(dir,
                                    "function CSOBLogs() { this.logs = {}; }\n"
                                    "CSOBLogs.prototype.AL = function(id, text) { this.logs[id] = text; };",
                                    reply.substr(5), "console.log(JSON.stringify(d1.logs));");
  const std::string text =
      "old<br/><br/>it&#39;s a &quot;test&quot; \\\\ back&lt;/script&gt;<br/><br/>line2<br/><br/>";
  EXPECT_EQ(logs, "{\"c1\":\"" + text + "\",\"c'\\\"2\":\"" + text + "\"}\n");
  EXPECT_EQ(host->Request("hasSOBLogs.js", "GUI_VALUE_SELECTED_CONTROLLERS=none,c1").body,
            "SIGOKg_userSessionKey=\"" + WebTest::SessionKeyOf(reply) + "\";var d1=1;");
  ZAVOWEBCORE::RegisterSlotLogFinder(nullptr);
}

}  // namespace
