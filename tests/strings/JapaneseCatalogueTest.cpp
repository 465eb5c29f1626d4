// Japanese texts whose exact bytes are fixed, and the Japanese renderings
// that follow from a rule rather than from the wording of one row.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

#include "strings/LanguageRegistry.h"

namespace {

const LanguageTables& Japanese() { return *FindLanguageTables("ja"); }
const LanguageTables& English() { return LanguageRegistry[0]; }

// Shift-JIS bytes of a UTF-8 literal. ASCII is copied as it is (iconv's
// Shift-JIS would turn the backslash into a yen sign); only the runs of
// other characters go through iconv.
std::string ShiftJis(std::string_view utf8) {
  std::string bytes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      bytes += utf8[i++];
      continue;
    }
    std::size_t end = i;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) >= 0x80) ++end;
    std::string run(utf8.substr(i, end - i)), out(run.size() * 2, '\0');
    char* source = run.data();
    char* target = out.data();
    std::size_t left = run.size(), room = out.size();
    iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
    const std::size_t done = iconv(cd, &source, &left, &target, &room);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return "<not Shift-JIS: " + run + ">";
    out.resize(out.size() - room);
    bytes += out;
    i = end;
  }
  return bytes;
}

std::string JapaneseText(int table, const char* key) {
  const StringEntry* row = FindStringEntry(LanguageTable(Japanese(), table), key);
  return row != nullptr ? row->text : "<missing>";
}

struct Case {
  int table;
  const char* key;
  const char* text;  // UTF-8 here; Shift-JIS in the table
};

void ExpectTexts(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(JapaneseText(c->table, c->key), ShiftJis(c->text)) << c->key;
  }
}

TEST(JapaneseCatalogue, OperationTexts) {
  const Case cases[] = {
      {4, "GUI_OPERATION_ZAVO_HELP", "Zavoの概要"},
      {4, "GUI_OPERATION_REDUNDANCY_SETTINGS", "リダンダント設定"},
      {4, "GUI_OP_EXPRESS_CONFIGURATION", "高速設定"},
      {4, "GUI_OP_VIEW_DIAGNOSTIC_REPORT", "診断レポートの表示"},
      {4, "GUI_OP_WRITE_MODIFY_LOGICAL_DRIVE", "論理ドライブの変更"},
      {4, "OPERATION_MODE", "オペレーションモード："},
      {4, "OPERATION_SUCCESS", "操作は正常終了しました。"},
      {4, "OPERATION_READ_SSD_CACHE_STATS", "Vireoの統計情報の表示"},
      {4, "OPERATION_WRITE_CREATE_CACHING_ARRAY", "Velka Vireoの有効"},
      {4, "OPERATION_WRITE_DELETE_ARRAY", "削除"},
      {4, "STR_OP_HINT_GUI_LINK_EXPRESS_CREATE_ARRAYS", "新しいアレイに空き領域を割り当てる"},
      {4, "STR_OP_HINT_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION",
       "このアレイの高速I/Oパスを有効または無効にしてください。"},
      {4, "STR_OP_HINT_WRITE_REORDER_LOGICAL_DRIVE", "論理ドライブ番号の変更"},
      {4, "OPERATION_FAILURE",
       "オペレーションエラー\n\nオペレーションは正常に終了しませんでした。\n<0errorDesc>\n\n"
       "デバイス：<1deviceid>\nオペレーション：<2operationid>\nエラーコード：<3errorcode>"},
  };
  ExpectTexts(std::begin(cases), std::end(cases));
  // The do-not-translate row stays English.
  EXPECT_EQ(FindStringEntry(LanguageTable(Japanese(), 4), "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"), nullptr);
}

TEST(JapaneseCatalogue, TrailByte5CStandsOnce) {
  // 表 is 95 5C: the table holds the pair as it is, nothing added.
  EXPECT_EQ(JapaneseText(4, "GUI_OP_VIEW_DIAGNOSTIC_REPORT").substr(14), "\x95\x5C\x8E\xA6");
  EXPECT_EQ(ShiftJis("再構築中"), "\x8D\xC4\x8D\x5C\x92\x7A\x92\x86");
}

}  // namespace
